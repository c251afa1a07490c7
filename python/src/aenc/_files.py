# SPDX-License-Identifier: MIT
"""aenc.encode_file: audio files in, MPEG audio out, through the library only.

The package does not carry the command's reader. Files are read with
libsndfile, the library the ``aenc`` command reads with, loaded at run time
through ctypes when it is installed, and samples reach the encoder as the
command hands them on (16-bit and narrower PCM as 16-bit samples, 24- and
32-bit PCM as 32-bit ones, everything else as floats), so that a file gives
the command's bytes. Without libsndfile, WAV files (integer PCM of 8 to 32
bits and floats, WAVE_FORMAT_EXTENSIBLE too) are read by the package itself.
Neither resamples nor downmixes: the file must have one or two channels at a
rate the encoder takes (``aenc.SAMPLE_RATES``).
"""

from __future__ import annotations

import array
import ctypes
import ctypes.util
import os
import struct
import sys
from typing import Any, BinaryIO, Iterator, Optional, Union

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

_BLOCK = 1152 * 16  # frames read at a time


class _SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int),
                ("channels", ctypes.c_int), ("format", ctypes.c_int),
                ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def _load_sndfile() -> Optional[ctypes.CDLL]:
    name = ctypes.util.find_library("sndfile") or "libsndfile.so.1"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        return None
    lib.sf_open.restype = ctypes.c_void_p
    lib.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_SfInfo)]
    lib.sf_strerror.restype = ctypes.c_char_p
    lib.sf_strerror.argtypes = [ctypes.c_void_p]
    lib.sf_error.argtypes = [ctypes.c_void_p]
    lib.sf_close.argtypes = [ctypes.c_void_p]
    for read in ("sf_readf_short", "sf_readf_int", "sf_readf_float"):
        getattr(lib, read).restype = ctypes.c_int64
        getattr(lib, read).argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    return lib


# Loaded on first use; False until then, None when it is not installed.
_sndfile: Any = False


def _sndfile_library() -> Optional[ctypes.CDLL]:
    global _sndfile
    if _sndfile is False:
        _sndfile = _load_sndfile()
    return _sndfile


class _SndfileReader:
    SFM_READ = 0x10
    SUBMASK = 0x0000FFFF
    SHORT = {0x0001, 0x0002, 0x0005}  # PCM_S8, PCM_16, PCM_U8
    INT = {0x0003, 0x0004}  # PCM_24, PCM_32

    def __init__(self, lib: ctypes.CDLL, path: bytes) -> None:
        self._lib = lib
        info = _SfInfo()
        self._file = lib.sf_open(path, self.SFM_READ, ctypes.byref(info))
        if not self._file:
            raise OSError(f"{os.fsdecode(path)}: cannot read audio: "
                          f"{lib.sf_strerror(None).decode(errors='replace')}")
        self.sample_rate = info.samplerate
        self.channels = info.channels
        sub = info.format & self.SUBMASK
        if sub in self.SHORT:
            self._type, self._read, self._code = ctypes.c_int16, lib.sf_readf_short, "h"
        elif sub in self.INT:
            self._type, self._read, self._code = ctypes.c_int32, lib.sf_readf_int, "i"
        else:
            self._type, self._read, self._code = ctypes.c_float, lib.sf_readf_float, "f"

    def blocks(self) -> Iterator[memoryview]:
        buffer = (self._type * (_BLOCK * self.channels))()
        view = memoryview(buffer).cast("B").cast(self._code)
        while True:
            got = self._read(self._file, buffer, _BLOCK)
            if got < 0 or self._lib.sf_error(self._file) != 0:
                raise OSError("read error: " +
                              self._lib.sf_strerror(self._file).decode(errors="replace"))
            if got == 0:
                return
            yield view[: got * self.channels]

    def close(self) -> None:
        if self._file:
            self._lib.sf_close(self._file)
            self._file = None


class _WavReader:
    """WAV (RIFF) files: integer PCM of 8, 16, 24 and 32 bits, 32- and 64-bit
    floats, read as libsndfile would hand them to the command."""

    def __init__(self, path: bytes) -> None:
        self._file: Optional[BinaryIO] = open(path, "rb")
        name = os.fsdecode(path)
        try:
            riff = self._file.read(12)
            if len(riff) < 12 or riff[:4] != b"RIFF" or riff[8:12] != b"WAVE":
                raise OSError(f"{name}: not a WAV file (and libsndfile is not installed)")
            fmt = None
            while True:
                header = self._file.read(8)
                if len(header) < 8:
                    raise OSError(f"{name}: no data chunk")
                chunk, size = header[:4], struct.unpack("<I", header[4:])[0]
                if chunk == b"fmt ":
                    fmt = self._file.read(size + (size & 1))
                elif chunk == b"data":
                    self._left = size
                    break
                else:
                    self._file.seek(size + (size & 1), 1)
            if fmt is None or len(fmt) < 16:
                raise OSError(f"{name}: no format chunk before the data")
            tag, self.channels, self.sample_rate = struct.unpack("<HHI", fmt[:8])
            bits = struct.unpack("<H", fmt[14:16])[0]
            if tag == 0xFFFE and len(fmt) >= 26:
                tag = struct.unpack("<H", fmt[24:26])[0]
            kinds = {(1, 8): "u8", (1, 16): "h", (1, 24): "i24", (1, 32): "i", (3, 32): "f",
                     (3, 64): "d"}
            if (tag, bits) not in kinds or self.channels < 1:
                raise OSError(f"{name}: WAV format {tag} with {bits}-bit samples is not read "
                              "without libsndfile")
            self._kind = kinds[(tag, bits)]
            self._width = bits // 8
        except BaseException:
            self.close()
            raise

    def blocks(self) -> Iterator[memoryview]:
        assert self._file is not None
        frame = self._width * self.channels
        while self._left >= frame:
            data = self._file.read(min(self._left, _BLOCK * frame) // frame * frame)
            if not data:
                return
            self._left -= len(data)
            data = data[: len(data) // frame * frame]
            if self._kind == "u8":  # to 16 bits: (b - 128) << 8
                out = bytearray(2 * len(data))
                out[1::2] = data.translate(bytes((b - 128) & 0xFF for b in range(256)))
                yield memoryview(out).cast("h")
            elif self._kind == "i24":  # to 32 bits, left-justified
                out = bytearray(len(data) // 3 * 4)
                out[1::4], out[2::4], out[3::4] = data[0::3], data[1::3], data[2::3]
                yield memoryview(out).cast("i")
            elif self._kind == "d":  # libsndfile hands the command floats
                yield memoryview(array.array("f", memoryview(data).cast("d")))
            else:
                yield memoryview(data).cast(self._kind)

    def close(self) -> None:
        if self._file is not None:
            self._file.close()
            self._file = None


def _open(path: bytes) -> Any:
    lib = _sndfile_library()
    return _SndfileReader(lib, path) if lib is not None else _WavReader(path)


def encode_file(input: PathLike, output: Union[PathLike, BinaryIO], **settings: Any) -> int:
    """Encodes the audio file ``input`` into ``output`` (a file name or a
    binary file object) and returns the bytes written.

    ``settings`` are ``aenc.Encoder``'s (all but ``sample_rate`` and
    ``channels``, which are the file's), with the same defaults as the
    ``aenc`` command; VBR, free format, the channel factors and the swap,
    the private bit and the threshold in quiet included, each giving the
    command's bytes for the same file. The file is read with libsndfile when it is installed
    (any format it reads), else as WAV by the package; it is never
    resampled or downmixed, so it must have one or two channels at one of
    ``aenc.SAMPLE_RATES``. The stream holds every sample of the file (the
    codec delay drained), as the command's does.

    Raises OSError when the file cannot be read or written, SettingError
    for settings (or a sampling rate, or a channel count) that cannot be used.
    """
    from . import Encoder, SettingError

    for fixed in ("sample_rate", "channels"):
        if fixed in settings:
            raise TypeError(f"encode_file: {fixed} is the input's; it cannot be given")
    if sys.byteorder != "little":
        raise OSError("encode_file reads little-endian samples only")
    reader = _open(os.fsencode(input))
    try:
        if reader.channels not in (1, 2):
            raise SettingError("channels", reader.channels, "1 or 2 (downmix the file first)",
                               None, f"{os.fsdecode(input)}: {reader.channels} channels; the "
                               "encoder takes 1 or 2 (downmix the file first)")
        encoder = Encoder(reader.sample_rate, reader.channels, **settings)
        owned = not hasattr(output, "write")
        sink: Any = open(output, "wb") if owned else output  # type: ignore[arg-type]
        written = 0
        samples = 0
        try:
            with encoder:
                for block in reader.blocks():
                    samples += len(block)
                    frames = encoder.encode(block)
                    sink.write(frames)
                    written += len(frames)
                if samples == 0:
                    raise OSError(f"{os.fsdecode(input)}: contains no audio")
                frames = encoder.flush()
                sink.write(frames)
                written += len(frames)
        finally:
            if owned:
                sink.close()
        return written
    finally:
        reader.close()

