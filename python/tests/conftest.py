# SPDX-License-Identifier: MIT
"""Helpers for the package's tests: libmpg123 through ctypes as the
independent decoder, WAV files written here, and the aenc command."""

import ctypes
import ctypes.util
import os
import struct
import subprocess

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))


def _mpg123():
    lib = ctypes.CDLL(ctypes.util.find_library("mpg123") or "libmpg123.so.0")
    lib.mpg123_new.restype = ctypes.c_void_p
    lib.mpg123_new.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    lib.mpg123_open_feed.argtypes = [ctypes.c_void_p]
    lib.mpg123_decode.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                  ctypes.c_void_p, ctypes.c_size_t,
                                  ctypes.POINTER(ctypes.c_size_t)]
    lib.mpg123_getformat.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_long),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    lib.mpg123_format_none.argtypes = [ctypes.c_void_p]
    lib.mpg123_format.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_int, ctypes.c_int]
    lib.mpg123_delete.argtypes = [ctypes.c_void_p]
    lib.mpg123_init()
    return lib


_MPG123 = None
NEED_MORE, NEW_FORMAT, DONE, OK = -10, -11, -12, 0
ENC_SIGNED_16 = 0xD0


def decode(stream: bytes):
    """The stream decoded by libmpg123: (rate, channels, int16 array (n, channels))."""
    global _MPG123
    if _MPG123 is None:
        _MPG123 = _mpg123()
    lib = _MPG123
    error = ctypes.c_int()
    handle = lib.mpg123_new(None, ctypes.byref(error))
    assert handle, error.value
    try:
        lib.mpg123_format_none(handle)
        for rate in (16000, 22050, 24000, 32000, 44100, 48000):
            lib.mpg123_format(handle, rate, 3, ENC_SIGNED_16)
        assert lib.mpg123_open_feed(handle) == OK
        out = ctypes.create_string_buffer(1 << 16)
        done = ctypes.c_size_t()
        pieces = []
        rate, channels, encoding = ctypes.c_long(), ctypes.c_int(), ctypes.c_int()
        feed, size = stream, len(stream)
        while True:
            status = lib.mpg123_decode(handle, feed, size, out, len(out), ctypes.byref(done))
            feed, size = None, 0
            pieces.append(out.raw[: done.value])
            if status == NEW_FORMAT:
                lib.mpg123_getformat(handle, ctypes.byref(rate), ctypes.byref(channels),
                                     ctypes.byref(encoding))
            elif status in (NEED_MORE, DONE):
                break
            else:
                assert status == OK, status
        pcm = np.frombuffer(b"".join(pieces), dtype="<i2")
        return rate.value, channels.value, pcm.reshape(-1, channels.value)
    finally:
        lib.mpg123_delete(handle)


def sine(frames: int, rate: int, channels: int, hz=(997.0, 1499.0), amplitude=0.3):
    """A float64 (frames, channels) array of sines, one frequency per channel."""
    t = np.arange(frames) / rate
    return np.stack([amplitude * np.sin(2 * np.pi * hz[c] * t) for c in range(channels)], axis=1)


def as_dtype(x: np.ndarray, dtype) -> np.ndarray:
    """Full-scale samples of x (float, 1.0 full scale) as dtype."""
    dtype = np.dtype(dtype)
    if dtype == np.int16:
        return np.round(x * 32767).astype(np.int16)
    if dtype == np.int32:
        return np.round(x * 2147483392).astype(np.int32)
    return x.astype(dtype)


def write_wav(path, x: np.ndarray, rate: int, kind: str):
    """x (frames, channels), 1.0 full scale, as a WAV file of kind "16", "24" or "f32"."""
    frames, channels = x.shape
    if kind == "16":
        data = np.round(x * 32767).astype("<i2").tobytes()
        tag, bits = 1, 16
    elif kind == "24":
        v = np.round(x * 8388607).astype("<i4").tobytes()
        data = b"".join(v[i:i + 3] for i in range(0, len(v), 4))
        tag, bits = 1, 24
    else:
        data = x.astype("<f4").tobytes()
        tag, bits = 3, 32
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if tag == 3:
        body += b"fact" + struct.pack("<II", 4, frames)
    body += b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def wav_samples(x: np.ndarray, kind: str) -> np.ndarray:
    """What libsndfile hands the command for a file written by write_wav."""
    if kind == "16":
        return np.round(x * 32767).astype(np.int16)
    if kind == "24":
        return np.round(x * 8388607).astype(np.int32) << 8
    return x.astype(np.float32)


def command():
    path = os.environ.get("AENC_COMMAND") or os.path.join(
        HERE, "..", "..", "build", "default", "tools", "aenc", "aenc")
    if not os.path.exists(path):
        pytest.skip("the aenc command is not built (set AENC_COMMAND)")
    return path


def run_command(args, cwd=None):
    result = subprocess.run([command(), "--quiet", "-f", *args], capture_output=True, cwd=cwd)
    assert result.returncode == 0, result.stderr.decode()
