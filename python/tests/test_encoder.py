# SPDX-License-Identifier: MIT
"""aenc.Encoder: round trips through libmpg123, the command's bytes, the
settings' messages, chunking, the end of a stream and threads."""

import array
import math
import os
import threading
import time

import numpy as np
import pytest

import aenc
from conftest import as_dtype, decode, run_command, sine, wav_samples, write_wav


def level_db(x):
    return 20 * math.log10(math.sqrt(np.mean(np.square(x.astype(np.float64)))) / 32768)


# dtype, shape ("2d" (n, channels) or "flat"), channels, rate
ROUND_TRIPS = [
    ("int16", "2d", 2, 44100),
    ("int16", "flat", 2, 48000),
    ("int32", "2d", 2, 32000),
    ("int32", "flat", 1, 44100),
    ("float32", "2d", 1, 48000),
    ("float32", "flat", 2, 44100),
    ("float64", "2d", 2, 24000),
    ("float64", "flat", 1, 16000),
]


@pytest.mark.parametrize("dtype,shape,channels,rate", ROUND_TRIPS)
def test_round_trip_through_libmpg123(dtype, shape, channels, rate):
    frames = rate * 2 + 333
    x = sine(frames, rate, channels)
    samples = as_dtype(x, dtype)
    if shape == "flat":
        samples = samples.reshape(-1)
    with aenc.Encoder(rate, channels) as encoder:
        stream = encoder.encode(samples) + encoder.flush()
    got_rate, got_channels, pcm = decode(stream)
    assert (got_rate, got_channels) == (rate, channels)
    # Every input sample is in the stream: whole calls until the delay is drained.
    calls = -(-(frames + aenc.DELAY) // 1152)
    assert len(pcm) == calls * 1152
    aligned = pcm[aenc.DELAY:aenc.DELAY + frames]
    for c in range(channels):
        # A sine at 0.3 of full scale: -13.5 dBFS RMS.
        assert level_db(aligned[2000:-2000, c]) == pytest.approx(20 * math.log10(0.3 / 2 ** 0.5),
                                                                 abs=0.3)
        error = aligned[:, c] / 32768 - x[:, c]
        snr = 10 * math.log10(np.mean(x[:, c] ** 2) / np.mean(error[2000:-2000] ** 2))
        assert snr > 20
    # Silence after the signal.
    assert np.abs(pcm[aenc.DELAY + frames + 300:]).max(initial=0) < 200


def test_delay_and_frame_samples():
    # A click lands in the decoded signal delay samples later.
    for layer, frame_samples in ((2, 1152), (1, 384)):
        x = np.zeros(20000, dtype=np.float32)
        x[5000] = 0.9
        with aenc.Encoder(48000, 1, layer=layer, bitrate=192,
                          profile="standard") as encoder:
            assert (encoder.delay, encoder.frame_samples) == (481, frame_samples)
            stream = encoder.encode(x) + encoder.flush()
        _, _, pcm = decode(stream)
        assert int(np.argmax(np.abs(pcm[:, 0]))) == 5000 + encoder.delay
        header = stream[:4]
        # Layer bits of the first header, and the frame count per call.
        assert (header[1] >> 1) & 3 == (2 if layer == 2 else 3)


def command_args(settings):
    flags = {"bitrate": "-B" if settings.get("vbr") else "-b", "mode": "-m", "layer": "--layer",
             "emphasis": "-e", "scale": "--scale", "ancillary_rate": "--ancillary-rate",
             "vbr_level": "--vbr-level", "min_bitrate": "--min-bitrate", "scale_left": "--scale-l",
             "scale_right": "--scale-r", "ath": "--ath"}
    switches = {"vbr": "-v", "free_format": "--freeformat", "swap_channels": "-g",
                "private_ext": "--private-ext"}
    words = {"mode": {"stereo": "s", "joint": "j", "dual": "d", "mono": "m"},
             "emphasis": {"50/15": "5", "ccitt": "c"}}
    args = []
    for key, value in settings.items():
        if key in flags:
            args += [flags[key], str(words.get(key, {}).get(value, value))]
        elif key == "profile":
            args += ["--standard"] if value == "standard" else []
        elif key == "crc":
            args += [] if value else ["--no-protect"]
        elif key == "copyright":
            args += ["-c"] if value else []
        elif key == "original":
            args += [] if value else ["-o"]
        elif key == "high_quality":
            args += ["-q"] if value else []
        elif key == "psy":
            args += [] if value else ["--no-psy"]
        elif key in switches:
            args += [switches[key]] if value else []
        elif key != "ancillary":
            raise KeyError(key)
    return args


# rate, channels, WAV kind, settings
COMMAND_CASES = [
    (44100, 2, "16", {}),
    (48000, 2, "24", {"bitrate": 256, "mode": "stereo", "profile": "standard"}),
    (44100, 1, "f32", {}),
    (32000, 2, "f32", {"mode": "mono"}),
    (48000, 2, "16", {"mode": "mono", "bitrate": 64}),
    (44100, 1, "16", {"mode": "dual"}),
    (22050, 2, "24", {}),
    (16000, 1, "16", {"layer": 1}),
    (48000, 2, "16", {"layer": 1, "bitrate": 384, "mode": "joint", "profile": "standard"}),
    (44100, 2, "16", {"crc": False, "copyright": True, "original": False, "emphasis": "50/15",
                      "high_quality": True, "scale": 0.5, "psy": False}),
    (48000, 1, "24", {"emphasis": "ccitt", "ancillary": bytes(range(256)) * 8,
                      "ancillary_rate": 200}),
    # VBR: bitrate is the highest rate.
    (44100, 2, "16", {"vbr": True}),
    (48000, 2, "24", {"vbr": True, "vbr_level": 6, "bitrate": 256, "min_bitrate": 112,
                      "profile": "standard"}),
    (22050, 1, "f32", {"vbr": True, "vbr_level": -8, "layer": 1}),
    (44100, 2, "16", {"vbr": True, "layer": 1, "mode": "dual", "min_bitrate": 128,
                      "ancillary": bytes(range(256)) * 8, "ancillary_rate": 300}),
    # Free format: any whole kbit/s.
    (48000, 2, "16", {"free_format": True, "bitrate": 203}),
    (44100, 1, "24", {"free_format": True, "bitrate": 77, "layer": 1}),
    (32000, 2, "f32", {"free_format": True, "profile": "standard"}),
    # The channels' factors and the swap: on integer and float samples,
    # clipped above full scale (the signal peaks near 0.5), before the mix of
    # a mono stream; a single channel counts as both.
    (44100, 2, "16", {"scale_left": 0.5, "scale_right": 4.0, "swap_channels": True}),
    (48000, 2, "24", {"scale_left": 3.0, "scale_right": 0.3, "mode": "mono"}),
    (48000, 2, "f32", {"scale_left": 3.5, "scale_right": 0.25, "mode": "mono"}),
    (32000, 2, "f32", {"scale_left": 2.5, "swap_channels": True, "mode": "stereo"}),
    (44100, 1, "16", {"scale_left": 0.8, "scale_right": 0.3, "swap_channels": True}),
    (44100, 1, "f32", {"scale_left": 2.0, "scale_right": 0.5}),
    (24000, 1, "24", {"scale_right": 0.0, "mode": "stereo"}),
    # A swap in a mono stream changes nothing: the plain integer mix stays.
    (48000, 2, "24", {"mode": "mono", "swap_channels": True}),
    # The header's private bit and the threshold in quiet.
    (44100, 2, "16", {"private_ext": True, "ath": 12, "crc": False}),
    (16000, 2, "f32", {"ath": -40, "psy": False, "private_ext": True, "layer": 1}),
    (48000, 2, "24", {"ath": 25, "vbr": True, "profile": "standard"}),
]


@pytest.mark.parametrize("rate,channels,kind,settings", COMMAND_CASES)
def test_bytes_equal_the_command(tmp_path, rate, channels, kind, settings):
    frames = rate + 2345
    rng = np.random.default_rng(rate + channels)
    x = sine(frames, rate, channels) + 0.05 * rng.standard_normal((frames, channels))
    wav = tmp_path / "in.wav"
    write_wav(wav, x, rate, kind)
    args = command_args(settings)
    if "ancillary" in settings:
        (tmp_path / "anc.bin").write_bytes(settings["ancillary"])
        args += ["--ancillary", str(tmp_path / "anc.bin")]
    run_command(args + [str(wav), str(tmp_path / "cmd.mp2")])
    expected = (tmp_path / "cmd.mp2").read_bytes()
    assert len(expected) > 1000
    with aenc.Encoder(rate, channels, **settings) as encoder:
        stream = encoder.encode(wav_samples(x, kind)) + encoder.flush()
    assert stream == expected
    # encode_file, with libsndfile and with the package's own WAV reader.
    assert aenc.encode_file(wav, tmp_path / "file.mp2", **settings) == len(expected)
    assert (tmp_path / "file.mp2").read_bytes() == expected


def test_encode_file_without_libsndfile(tmp_path, monkeypatch):
    from aenc import _files
    monkeypatch.setattr(_files, "_sndfile", None)
    for kind, channels in (("16", 2), ("24", 1), ("f32", 2)):
        x = sine(30000, 44100, channels)
        write_wav(tmp_path / "in.wav", x, 44100, kind)
        run_command(["--standard", str(tmp_path / "in.wav"), str(tmp_path / "cmd.mp2")])
        with open(tmp_path / "out.mp2", "wb") as out:
            aenc.encode_file(tmp_path / "in.wav", out, profile="standard")
        assert (tmp_path / "out.mp2").read_bytes() == (tmp_path / "cmd.mp2").read_bytes(), kind


def test_encode_file_refusals(tmp_path):
    write_wav(tmp_path / "six.wav", sine(2000, 48000, 2).repeat(3, axis=1), 48000, "16")
    with pytest.raises(aenc.SettingError, match="6 channels; the encoder takes 1 or 2"):
        aenc.encode_file(tmp_path / "six.wav", tmp_path / "out.mp2")
    write_wav(tmp_path / "low.wav", sine(2000, 8000, 1), 8000, "16")
    with pytest.raises(aenc.SettingError, match="^sample_rate: 8000 is not allowed"):
        aenc.encode_file(tmp_path / "low.wav", tmp_path / "out.mp2")
    write_wav(tmp_path / "empty.wav", np.zeros((0, 2)), 44100, "16")
    with pytest.raises(OSError, match="contains no audio"):
        aenc.encode_file(tmp_path / "empty.wav", tmp_path / "out.mp2")
    with pytest.raises(OSError):
        aenc.encode_file(tmp_path / "missing.wav", tmp_path / "out.mp2")
    with pytest.raises(TypeError, match="sample_rate is the input's"):
        aenc.encode_file(tmp_path / "low.wav", tmp_path / "out.mp2", sample_rate=48000)


L2 = "64, 96, 112, 128, 160, 192, 224, 256, 320, 384"
L2_MONO = "32, 48, 56, 64, 80, 96, 112, 128, 160, 192"
YES_NO = "choose True or False"

# settings, setting named, library code, message
INVALID = [
    ({"channels": 3}, "channels", None, "channels: 3 is not allowed; choose 1 or 2"),
    ({"sample_rate": 8000}, "sample_rate", 4,
     "sample_rate: 8000 is not allowed; choose one of 16000, 22050, 24000, 32000, 44100, 48000"
     " (Hz)"),
    ({"sample_rate": "44100"}, "sample_rate", 4,
     "sample_rate: '44100' is not allowed; choose one of 16000, 22050, 24000, 32000, 44100, "
     "48000 (Hz)"),
    ({"layer": 3}, "layer", 1, "layer: 3 is not allowed; choose 1 or 2"),
    ({"mode": "surround"}, "mode", 2,
     "mode: 'surround' is not allowed; choose None (auto), 'stereo', 'joint', 'dual' or 'mono'"),
    ({"bitrate": 500}, "bitrate", 3,
     f"bitrate: 500 kbit/s is not allowed in Layer II joint stereo at 44100 Hz; choose one of "
     f"{L2}"),
    ({"bitrate": 192000}, "bitrate", 3,
     f"bitrate: 192000 kbit/s is not allowed in Layer II joint stereo at 44100 Hz; choose one "
     f"of {L2}"),
    ({"channels": 1, "bitrate": 384}, "bitrate", 3,
     f"bitrate: 384 kbit/s is not allowed in Layer II mono at 44100 Hz; choose one of "
     f"{L2_MONO}"),
    ({"sample_rate": 24000, "bitrate": 192, "mode": "stereo"}, "bitrate", 3,
     "bitrate: 192 kbit/s is not allowed in MPEG-2 Layer II stereo at 24000 Hz; choose one of "
     "8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160"),
    ({"layer": 1, "bitrate": 32, "mode": "stereo"}, "bitrate", 3,
     "bitrate: 32 kbit/s is not allowed in Layer I stereo at 44100 Hz; choose one of 64, 96, "
     "128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448"),
    ({"crc": 2}, "crc", 5, f"crc: 2 is not allowed; {YES_NO}"),
    ({"high_quality": "yes"}, "high_quality", 6, f"high_quality: 'yes' is not allowed; {YES_NO}"),
    ({"psy": None}, "psy", 7, f"psy: None is not allowed; {YES_NO}"),
    ({"emphasis": "50/16"}, "emphasis", 8,
     "emphasis: '50/16' is not allowed; choose None, '50/15' or 'ccitt'"),
    ({"copyright": -1}, "copyright", 9, f"copyright: -1 is not allowed; {YES_NO}"),
    ({"original": 0.5}, "original", 10, f"original: 0.5 is not allowed; {YES_NO}"),
    ({"scale": 1.5}, "scale", 11, "scale: 1.5 is not allowed; choose a number from 0 to 1"),
    ({"scale": float("nan")}, "scale", 11,
     "scale: nan is not allowed; choose a number from 0 to 1"),
    ({"profile": "best"}, "profile", 13,
     "profile: 'best' is not allowed; choose 'tuned' or 'standard'"),
    ({"ancillary": b"x"}, "ancillary_rate", None,
     "ancillary and ancillary_rate go together (ancillary_rate: ancillary bits per 1152 "
     "samples, 1 or more)"),
    ({"ancillary": b"x", "ancillary_rate": 0}, "ancillary_rate", 12,
     "ancillary_rate: 0 is not allowed; choose ancillary bits per 1152 samples, 1 or more"),
    ({"ancillary": 5, "ancillary_rate": 8}, "ancillary", None,
     "ancillary: 5 is not allowed; choose bytes or another bytes-like object"),
    ({"ancillary": b"x", "ancillary_rate": 100000, "bitrate": 64}, "ancillary_rate", 12,
     "ancillary_rate: 100000 bits per 1152 samples do not fit: Layer II joint stereo at 64 "
     "kbit/s and 44100 Hz with CRC leaves room for at most"),
    ({"vbr": True, "ancillary": b"x", "ancillary_rate": 3000}, "ancillary_rate", 12,
     "ancillary_rate: 3000 bits per 1152 samples do not fit: Layer II joint stereo at 64 "
     "kbit/s (the lowest rate of VBR) and 44100 Hz with CRC leaves room for at most"),
    ({"vbr": "yes"}, "vbr", 13, f"vbr: 'yes' is not allowed; {YES_NO}"),
    ({"vbr": True, "vbr_level": 11}, "vbr_level", 13,
     "vbr_level: 11 is not allowed; choose a whole number from -10 to 10 (higher sounds better "
     "and takes more bits)"),
    ({"vbr": True, "vbr_level": 2.5}, "vbr_level", 13,
     "vbr_level: 2.5 is not allowed; choose a whole number from -10 to 10"),
    ({"vbr_level": 3}, "vbr_level", None, "vbr_level: 3 is a setting of VBR and needs vbr=True"),
    ({"min_bitrate": 96}, "min_bitrate", None,
     "min_bitrate: 96 is a setting of VBR and needs vbr=True"),
    ({"vbr": True, "min_bitrate": 100}, "min_bitrate", 13,
     f"min_bitrate: 100 kbit/s is not allowed in Layer II joint stereo at 44100 Hz; choose one "
     f"of {L2}"),
    ({"vbr": True, "min_bitrate": 48, "bitrate": 256}, "min_bitrate", 3,
     "min_bitrate: 48 kbit/s is not allowed in Layer II joint stereo at 44100 Hz; choose one of "
     "64, 96, 112, 128, 160, 192, 224, 256"),
    ({"vbr": True, "bitrate": 128, "min_bitrate": 192}, "min_bitrate", 3,
     "min_bitrate: 192 kbit/s is above bitrate, the highest rate of VBR, 128 kbit/s"),
    ({"vbr": True, "bitrate": 200}, "bitrate", 3,
     f"bitrate: 200 kbit/s is not allowed in Layer II joint stereo at 44100 Hz; choose one of "
     f"{L2}"),
    ({"vbr": True, "mode": "surround", "min_bitrate": 100}, "mode", 2,
     "mode: 'surround' is not allowed; choose None (auto), 'stereo', 'joint', 'dual' or 'mono'"),
    ({"vbr": True, "free_format": True}, "free_format", 3,
     "free_format: free format has one rate; it cannot be used with vbr=True"),
    ({"free_format": 2}, "free_format", 13, f"free_format: 2 is not allowed; {YES_NO}"),
    ({"free_format": True, "bitrate": 400}, "bitrate", 3,
     "bitrate: 400 kbit/s is not allowed in free format, Layer II joint stereo at 44100 Hz; "
     "choose a whole number from 64 to 384"),
    ({"free_format": True, "channels": 1, "bitrate": 170, "sample_rate": 24000}, "bitrate", 3,
     "bitrate: 170 kbit/s is not allowed in free format, MPEG-2 Layer II mono at 24000 Hz; "
     "choose a whole number from 8 to 160"),
    ({"free_format": True, "layer": 1, "bitrate": 449, "sample_rate": 48000}, "bitrate", 3,
     "bitrate: 449 kbit/s is not allowed in free format, Layer I joint stereo at 48000 Hz; "
     "choose a whole number from 64 to 448"),
    ({"scale_left": -0.5}, "scale_left", None,
     "scale_left: -0.5 is not allowed; choose a finite number, 0 or more (1 leaves the channel "
     "as it is; what a factor above 1 takes past full scale is clipped)"),
    ({"scale_right": float("inf")}, "scale_right", None,
     "scale_right: inf is not allowed; choose a finite number, 0 or more"),
    ({"scale_right": "1"}, "scale_right", None,
     "scale_right: '1' is not allowed; choose a finite number, 0 or more"),
    ({"scale_left": None}, "scale_left", None,
     "scale_left: None is not allowed; choose a finite number, 0 or more"),
    ({"swap_channels": 2}, "swap_channels", None, f"swap_channels: 2 is not allowed; {YES_NO}"),
    ({"private_ext": "on"}, "private_ext", 13, f"private_ext: 'on' is not allowed; {YES_NO}"),
    ({"ath": 41}, "ath", 13, "ath: 41 is not allowed; choose a whole number of dB from -40 to 40"),
    ({"ath": -41}, "ath", 13, "ath: -41 is not allowed; choose a whole number of dB from -40"),
    ({"ath": 1.5}, "ath", 13, "ath: 1.5 is not allowed; choose a whole number of dB from -40"),
]


@pytest.mark.parametrize("settings,setting,code,message", INVALID)
def test_invalid_settings_are_named(settings, setting, code, message):
    arguments = {"sample_rate": 44100, "channels": 2, **settings}
    with pytest.raises(aenc.SettingError) as raised:
        aenc.Encoder(**arguments)
    error = raised.value
    assert isinstance(error, ValueError)
    assert str(error).startswith(message)
    assert (error.setting, error.code) == (setting, code)
    if code == 12 and "at most" in message:
        # The most that fits, which the encoder then takes.
        most = int(str(error).split("at most ")[1].split(";")[0])
        aenc.Encoder(**{**arguments, "ancillary_rate": most})
        with pytest.raises(aenc.SettingError):
            aenc.Encoder(**{**arguments, "ancillary_rate": most + 1})


def test_defaults_are_the_commands():
    cases = [((44100, 2), (192, "joint")), ((48000, 1), (96, "mono")), ((32000, 2), (128, "joint")),
             ((32000, 1), (64, "mono")), ((24000, 2), (96, "joint")), ((22050, 1), (48, "mono")),
             ((16000, 2), (64, "joint")), ((16000, 1), (32, "mono"))]
    for (rate, channels), (kbps, mode) in cases:
        encoder = aenc.Encoder(rate, channels)
        assert (encoder.bitrate, encoder.mode, encoder.layer, encoder.profile, encoder.crc,
                encoder.original, encoder.copyright) == (kbps, mode, 2, "tuned", True, True,
                                                         False)
    assert aenc.Encoder(44100, 2, profile="standard").mode == "stereo"
    assert aenc.Encoder(44100, 2, profile="standard", bitrate=96).mode == "joint"
    assert aenc.Encoder(44100, 1, layer=1).bitrate == 96


def whole(settings, x):
    with aenc.Encoder(**settings) as encoder:
        return encoder.encode(x) + encoder.flush()


@pytest.mark.parametrize("channels,more", [
    (1, {}), (2, {}),
    # Through the channel map, whose frames are taken one by one.
    (2, {"scale_left": 0.5, "scale_right": 1.5, "swap_channels": True}),
    (2, {"scale_left": 2.0, "mode": "mono"}),
])
def test_chunk_sizes_give_the_same_bytes(channels, more):
    settings = {"sample_rate": 44100, "channels": channels, **more}
    x = as_dtype(sine(1152 * 7 + 100, 44100, channels), "int16")
    expected = whole(settings, x)
    for chunk in (1, 1151, 1152, 1153):
        with aenc.Encoder(**settings) as encoder:
            out = [encoder.encode(x[i:i + chunk]) for i in range(0, len(x), chunk)]
            # Frames come out as soon as a call is complete.
            sizes = np.cumsum([len(o) for o in out])
            done = np.minimum(np.arange(1, len(out) + 1) * chunk, len(x)) // 1152
            assert (sizes > 0).tolist() == (done > 0).tolist()
            assert b"".join(out) + encoder.flush() == expected, chunk
    # Flat chunks that split stereo pairs.
    flat = x.reshape(-1)
    for chunk in (1, 3, 2303):
        with aenc.Encoder(**settings) as encoder:
            out = b"".join(encoder.encode(flat[i:i + chunk]) for i in range(0, len(flat), chunk))
            assert out + encoder.flush() == expected, chunk


def test_buffers_of_any_kind_and_layout():
    x = as_dtype(sine(5000, 48000, 2), "int16")
    settings = {"sample_rate": 48000, "channels": 2}
    expected = whole(settings, x)
    assert whole(settings, np.asfortranarray(x)) == expected
    assert whole(settings, np.repeat(x, 2, axis=0)[::2]) == expected  # strided
    assert whole(settings, array.array("h", x.reshape(-1).tobytes())) == expected
    assert whole(settings, memoryview(x.tobytes()).cast("h")) == expected
    with aenc.Encoder(**settings) as encoder:
        with pytest.raises(TypeError, match="int16, int32, float32 or float64"):
            encoder.encode(x.astype(np.int64))
        with pytest.raises(TypeError, match=r"memoryview\(data\).cast\('h'\)"):
            encoder.encode(x.tobytes())
        with pytest.raises(TypeError, match="in native byte order"):
            encoder.encode(x.astype(">i2"))
        with pytest.raises(TypeError, match="buffer protocol"):
            encoder.encode([1, 2, 3])
        with pytest.raises(ValueError, match=r"shape \(n, 2\)"):
            encoder.encode(np.zeros((10, 3), np.int16))
        with pytest.raises(ValueError, match=r"shape \(n, 2\)"):
            encoder.encode(np.zeros((10, 2, 1), np.int16))
        # A refused call leaves the stream as it was.
        assert encoder.encode(x) + encoder.flush() == expected


def test_end_of_stream():
    x = as_dtype(sine(3000, 44100, 2), "float32")
    encoder = aenc.Encoder(44100, 2)
    first = encoder.encode(x)
    last = encoder.flush()
    assert len(first) > 0 and len(last) > 0
    assert encoder.flush() == b""
    with pytest.raises(RuntimeError, match="the stream has ended"):
        encoder.encode(x)
    assert encoder.flush() == b""
    encoder.close()
    assert encoder.closed
    with pytest.raises(ValueError, match="encoder is closed"):
        encoder.encode(x)
    with pytest.raises(ValueError, match="encoder is closed"):
        encoder.flush()
    encoder.close()
    # Nothing in, nothing out.
    with aenc.Encoder(44100, 2) as empty:
        assert empty.flush() == b""
    assert empty.closed


def test_two_threads_equal_sequential_encodes():
    jobs = []
    for i, (rate, channels, dtype) in enumerate([(44100, 2, "int16"), (48000, 1, "float32"),
                                                (32000, 2, "float64"), (24000, 2, "int32")]):
        x = as_dtype(sine(rate * 3, rate, channels, hz=(300.0 + 100 * i, 2000.0)), dtype)
        jobs.append(({"sample_rate": rate, "channels": channels}, x))
    sequential = [whole(s, x) for s, x in jobs]
    results = [None] * len(jobs)

    def work(indices):
        for i in indices:
            settings, x = jobs[i]
            with aenc.Encoder(**settings) as encoder:
                # In pieces, so that the threads interleave.
                parts = [encoder.encode(x[j:j + 4000]) for j in range(0, len(x), 4000)]
                results[i] = b"".join(parts) + encoder.flush()

    threads = [threading.Thread(target=work, args=(r,)) for r in ((0, 2), (1, 3))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == sequential


def test_the_gil_is_released_while_encoding():
    x = as_dtype(sine(44100 * 120, 44100, 2), "int16")
    encoder = aenc.Encoder(44100, 2, profile="standard")
    running = threading.Event()
    span = []

    def work():
        running.set()
        start = time.perf_counter()
        encoder.encode(x)
        span.extend([start, time.perf_counter()])

    thread = threading.Thread(target=work)
    thread.start()
    running.wait()
    ticks = []
    while thread.is_alive():
        ticks.append(time.perf_counter())
    thread.join()
    start, end = span
    inside = [t for t in ticks if start < t < end]
    # This thread kept running while the other one encoded: with the GIL
    # held, one gap would cover nearly the whole encode. Gaps under 20 ms
    # are the scheduler's on a loaded machine and are not counted.
    gaps = np.diff([start] + inside + [end])
    stalled = gaps[gaps > 0.02].sum()
    assert end - start > 0.02
    assert stalled < (end - start) / 2, (stalled, end - start)


def test_encoder_in_use_by_another_thread_is_refused():
    x = as_dtype(sine(44100 * 60, 44100, 2), "int16")
    encoder = aenc.Encoder(44100, 2)
    errors = []
    thread = threading.Thread(target=encoder.encode, args=(x,))
    thread.start()
    while thread.is_alive():
        try:
            encoder.encode(x[:10])
        except RuntimeError as error:
            errors.append(str(error))
            break
    thread.join()
    assert errors == ["encode: the encoder is in use by another thread"]
    encoder.close()


@pytest.mark.skipif(not os.environ.get("AENC_SPEED"), reason="set AENC_SPEED=1 to time")
def test_speed(tmp_path):
    x = as_dtype(sine(44100 * 600, 44100, 2), "int16")
    start = time.perf_counter()
    whole({"sample_rate": 44100, "channels": 2}, x)
    seconds = time.perf_counter() - start
    print(f"\n600 s of 44.1 kHz stereo in {seconds:.2f} s ({600 / seconds:.0f}x real time)")
