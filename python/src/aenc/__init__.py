# SPDX-License-Identifier: MIT
"""MPEG-1 Audio Layer I and Layer II encoding with libaenc.

``Encoder`` turns PCM samples (NumPy arrays or any other object with the
buffer protocol: int16, int32, float32 or float64, interleaved, flat or of
shape ``(n, channels)``) into MPEG audio frames, with the settings and
defaults of the ``aenc`` command. ``encode_file`` encodes an audio file.
At 16, 22.05 and 24 kHz the frames are MPEG-2 Audio (ISO/IEC 13818-3).

The package needs nothing at run time but libaenc (NumPy is optional). The
library encodes with the GIL released, so encoders on separate threads run
in parallel; one encoder is used by one thread at a time.
"""

from __future__ import annotations

import math
import operator
from typing import Any, Optional, Sequence, Tuple

from . import _aenc
from ._files import encode_file

__all__ = [
    "Encoder",
    "SettingError",
    "bitrates",
    "encode_file",
    "SAMPLE_RATES",
    "DELAY",
    "ERROR_LAYER",
    "ERROR_MODE",
    "ERROR_BITRATE",
    "ERROR_SAMPLE_RATE",
    "ERROR_PROTECTION",
    "ERROR_HIGH_QUALITY",
    "ERROR_MASKING_OFF",
    "ERROR_EMPHASIS",
    "ERROR_COPYRIGHT",
    "ERROR_ORIGINAL",
    "ERROR_INPUT_GAIN",
    "ERROR_ANCILLARY",
    "ERROR_OPTION",
]

__version__ = "0.1.0"

# The library's error codes (include/aenc.h), as SettingError.code gives them.
ERROR_LAYER = 1
ERROR_MODE = 2
ERROR_BITRATE = 3
ERROR_SAMPLE_RATE = 4
ERROR_PROTECTION = 5
ERROR_HIGH_QUALITY = 6
ERROR_MASKING_OFF = 7
ERROR_EMPHASIS = 8
ERROR_COPYRIGHT = 9
ERROR_ORIGINAL = 10
ERROR_INPUT_GAIN = 11
ERROR_ANCILLARY = 12
ERROR_OPTION = 13

#: Sampling rates in Hz; 16000, 22050 and 24000 make MPEG-2 frames.
SAMPLE_RATES: Tuple[int, ...] = (16000, 22050, 24000, 32000, 44100, 48000)
#: Samples per channel by which the frames lag the input (the filterbanks').
DELAY: int = _aenc.DELAY

_MODES = {"stereo": 0, "joint": 1, "dual": 2, "mono": 3}
_MODE_NAMES = {0: "stereo", 1: "joint stereo", 2: "dual channel", 3: "mono"}
_EMPHASIS = {None: 0, "none": 0, "50/15": 1, "ccitt": 3}
_PROFILES = {"standard": 0, "tuned": 1}
_INVALID = -1  # a value the library refuses, for a setting it cannot name


class SettingError(ValueError):
    """An encoder setting that cannot be used.

    ``setting`` names the keyword argument, ``value`` is what was given,
    ``allowed`` describes what may be given, and ``code`` is the library's
    error code (``aenc.ERROR_...``, the values of include/aenc.h) behind the
    refusal, or None for a setting the library does not see (``channels``,
    ``ancillary`` given without ``ancillary_rate``, the channel factors and
    the swap, a VBR setting given without ``vbr``).
    """

    def __init__(self, setting: str, value: Any, allowed: str, code: Optional[int],
                 message: Optional[str] = None) -> None:
        self.setting = setting
        self.value = value
        self.allowed = allowed
        self.code = code
        super().__init__(message or f"{setting}: {value!r} is not allowed; choose {allowed}")


def _integer(value: Any) -> Optional[int]:
    if isinstance(value, bool):
        return None
    try:
        return operator.index(value)
    except TypeError:
        return None


def _flag(value: Any) -> int:
    """0 or 1 for True, False, 0 and 1; a value the library refuses otherwise."""
    if isinstance(value, bool):
        return int(value)
    number = _integer(value)
    return number if number in (0, 1) else _INVALID


def _c_int(number: Optional[int]) -> int:
    return number if number is not None and -(2**31) <= number < 2**31 else _INVALID


def _layer_name(layer: int, sample_rate: int) -> str:
    return ("MPEG-2 " if sample_rate in (16000, 22050, 24000) else "") + (
        "Layer I" if layer == 1 else "Layer II")


def _fields(layer: int, mode: int, sample_rate: int, bitrate_bps: int, protection: int = 1,
            copyright: int = 0, original: int = 1, emphasis: int = 0, high_quality: int = 0,
            masking_off: int = 0, scale: float = 1.0, profile: int = 1,
            ancillary_rate: int = 0, vbr: int = 0, vbr_level: int = 0, vbr_min_bps: int = 0,
            free_format: int = 0, ath: int = 0, private_bit: int = 0) -> Tuple[Any, ...]:
    return (layer, mode, sample_rate, bitrate_bps, protection, copyright, original, emphasis,
            high_quality, masking_off, scale, profile, ancillary_rate, vbr, vbr_level,
            vbr_min_bps, free_format, ath, private_bit)


# Places in the fields.
_SCALE, _ANCILLARY_RATE, _VBR, _VBR_MIN, _FREE_FORMAT = 10, 12, 13, 15, 16

# The library's options (include/aenc.h) and the settings that give them.
_OPTION_SETTINGS = {1: "profile", 4: "vbr", 5: "vbr_level", 6: "min_bitrate", 7: "free_format",
                    8: "ath", 10: "private_ext"}


def _code(fields: Sequence[Any]) -> int:
    return _aenc.check(*fields)[0]


def _valid_kbps(layer: int, mode: int, sample_rate: int) -> list:
    return [kbps for kbps in range(8, 449, 8)
            if _code(_fields(layer, mode, sample_rate, kbps * 1000)) == 0]


def _free_format_kbps(layer: int, mode: int, sample_rate: int) -> Tuple[int, int]:
    """The lowest and highest free-format rate in kbit/s, by the library's check."""
    valid = [kbps for kbps in range(1, 449)
             if _code(_fields(layer, mode, sample_rate, kbps * 1000, free_format=1)) == 0]
    return (valid[0], valid[-1]) if valid else (0, 0)


def _setting_int(value: Any, low: int, high: int, refused: int) -> int:
    """value as an int when it is a whole number from low to high, else refused
    (a value the library refuses)."""
    number = _integer(value)
    return number if number is not None and low <= number <= high else refused


def _factor(name: str, value: Any) -> float:
    """A channel's factor: a finite number, 0 or more."""
    try:
        factor = float(value) if not isinstance(value, (bool, str, bytes)) else math.nan
    except (TypeError, ValueError):
        factor = math.nan
    if not (math.isfinite(factor) and factor >= 0.0):
        raise SettingError(name, value, "a finite number, 0 or more (1 leaves the channel as it "
                           "is; what a factor above 1 takes past full scale is clipped)", None)
    return factor


def bitrates(sample_rate: int, mode: str = "stereo", layer: int = 2) -> list:
    """The bit rates in kbit/s that ``layer`` allows in ``mode`` at ``sample_rate``.

    >>> aenc.bitrates(48000, "mono")
    [32, 48, 56, 64, 80, 96, 112, 128, 160, 192]
    """
    return _valid_kbps(_c_int(_integer(layer)), _MODES.get(mode, _INVALID) if isinstance(
        mode, str) else _INVALID, _c_int(_integer(sample_rate)))


def _default_kbps(layer: int, mode: int, sample_rate: int) -> int:
    """The command's default: 192 kbit/s stereo and 96 mono at 44.1 and 48 kHz,
    two thirds at 32 kHz, half at 22.05 and 24 kHz, a third at 16 kHz; the
    nearest rate the layer allows (the higher of two as near)."""
    target = 96 if mode == 3 else 192
    if sample_rate == 32000:
        target = target * 2 // 3
    elif sample_rate in (22050, 24000):
        target //= 2
    elif sample_rate == 16000:
        target //= 3
    valid = _valid_kbps(layer, mode, sample_rate)
    if not valid:
        return 0
    return min(valid, key=lambda kbps: (abs(kbps - target), -kbps))


class Encoder:
    """An MPEG audio encoder for one stream.

    ``Encoder(sample_rate, channels, bitrate=None, mode=None, layer=2,
    profile="tuned", crc=True, copyright=False, original=True,
    emphasis=None, high_quality=False, scale=1.0, psy=True, ancillary=None,
    ancillary_rate=None, vbr=False, vbr_level=0, min_bitrate=None,
    free_format=False, scale_left=1.0, scale_right=1.0, swap_channels=False,
    private_ext=False, ath=0)``; the defaults are the ``aenc`` command's:

    - ``sample_rate``: 16000, 22050, 24000 (MPEG-2), 32000, 44100 or 48000 Hz.
    - ``channels``: 1 or 2, the input's.
    - ``bitrate``: kbit/s, all channels together; None takes 192 stereo and
      96 mono at 44.1 and 48 kHz, 128 and 64 at 32 kHz, 96 and 48 at 22.05
      and 24 kHz, 64 and 32 at 16 kHz (the nearest valid rate where that
      one is not allowed). ``aenc.bitrates()`` lists the allowed ones. With
      ``vbr`` it is the highest rate (None: the highest the layer and mode
      allow), with ``free_format`` any whole number of kbit/s in range.
    - ``mode``: "stereo", "joint", "dual", "mono", or None (auto: mono for
      one channel, else joint stereo; with the standard profile joint stereo
      at 96 kbit/s and below, stereo above, the highest rate deciding with
      ``vbr``, 384 when it is None). Two channels in "mono" are mixed; one
      channel in a two-channel mode is sent in both.
    - ``layer``: 2 or 1.
    - ``profile``: "tuned" (better sound; its bytes may change between
      releases) or "standard" (the original model, fixed byte for byte).
    - ``crc``: a CRC-16 in every frame. ``copyright``, ``original``: the
      header's bits.
    - ``emphasis``: None (or "none"), "50/15" (50/15 µs) or "ccitt" (CCITT J.17).
    - ``high_quality``: the ten-pass bit allocation.
    - ``scale``: input gain, 0 to 1.
    - ``psy``: False uses the threshold in quiet only (the command's --no-psy).
    - ``ancillary``, ``ancillary_rate``: bytes carried as ancillary data, most
      significant bit first, ``ancillary_rate`` bits per 1152 samples (zeros
      once the bytes are used up); the two go together. With ``vbr`` they
      must fit in a frame at ``min_bitrate``.
    - ``vbr``: variable bit rate: each frame takes the lowest rate of the
      layer's list, from ``min_bitrate`` up to ``bitrate``, whose bits bring
      its noise under the mask by the margin of ``vbr_level`` (the command's
      -v, -B and --min-bitrate).
    - ``vbr_level``: -10 to 10; higher sounds better and takes more bits.
      Only with ``vbr``.
    - ``min_bitrate``: kbit/s, the lowest rate VBR uses; None: the lowest the
      layer and mode allow. Only with ``vbr``.
    - ``free_format``: frames of bit-rate index 0, ``bitrate`` any whole
      kbit/s from the layer and mode's lowest rate to the layer's highest
      (not every decoder plays them). Not with ``vbr``.
    - ``scale_left``, ``scale_right``: factors, 0 or more, for the input's
      left and right channel (a single channel counts as both); what a
      factor above 1 takes past full scale is clipped. They apply before
      two channels are mixed into a "mono" stream.
    - ``swap_channels``: the input's left channel is coded on the right and
      its right on the left, after the factors. In a "mono" stream it
      changes nothing.
    - ``private_ext``: the private bit of every frame header.
    - ``ath``: dB, a whole number from -40 to 40, by which the threshold in
      quiet moves: up gives quiet sounds fewer bits, down keeps faint treble.

    Invalid settings raise ``SettingError`` (a ``ValueError``) naming the
    setting and what it allows, with the library's error code.

    ``encode(samples)`` takes any number of samples and returns the frames
    they complete; ``flush()`` returns the rest. Use it as a context
    manager, or call ``close()``, to free the library's context at once.
    """

    #: Samples per channel by which the output lags the input.
    delay: int = DELAY

    def __init__(self, sample_rate: int, channels: int, bitrate: Optional[int] = None,
                 mode: Optional[str] = None, layer: int = 2, profile: str = "tuned",
                 crc: bool = True, copyright: bool = False, original: bool = True,
                 emphasis: Optional[str] = None, high_quality: bool = False,
                 scale: float = 1.0, psy: bool = True, ancillary: Optional[bytes] = None,
                 ancillary_rate: Optional[int] = None, vbr: bool = False, vbr_level: int = 0,
                 min_bitrate: Optional[int] = None, free_format: bool = False,
                 scale_left: float = 1.0, scale_right: float = 1.0, swap_channels: bool = False,
                 private_ext: bool = False, ath: int = 0) -> None:
        if _integer(channels) not in (1, 2):
            raise SettingError("channels", channels, "1 or 2", None)
        channels = operator.index(channels)
        rate = _c_int(_integer(sample_rate))
        if _code(_fields(2, 0, rate, 64000)) != 0:
            raise SettingError("sample_rate", sample_rate,
                               "one of " + ", ".join(map(str, SAMPLE_RATES)) + " (Hz)",
                               ERROR_SAMPLE_RATE)
        lib_layer = _c_int(_integer(layer))
        lib_profile = _PROFILES.get(profile, 99) if isinstance(profile, str) else 99
        lib_vbr, lib_free_format = _flag(vbr), _flag(free_format)
        for name, value, flag in (("vbr", vbr, lib_vbr), ("free_format", free_format,
                                                          lib_free_format)):
            if flag == _INVALID:
                raise SettingError(name, value, "True or False", ERROR_OPTION)
        if lib_vbr and lib_free_format:
            raise SettingError("free_format", free_format, "False with vbr=True", ERROR_BITRATE,
                               "free_format: free format has one rate; it cannot be used with "
                               "vbr=True")
        if not lib_vbr:
            for name, value, unset in (("vbr_level", vbr_level, _integer(vbr_level) == 0),
                                       ("min_bitrate", min_bitrate, min_bitrate is None)):
                if not unset:
                    raise SettingError(name, value, "the default without vbr=True", None,
                                       f"{name}: {value!r} is a setting of VBR and needs "
                                       "vbr=True")
        scale_left = _factor("scale_left", scale_left)
        scale_right = _factor("scale_right", scale_right)
        lib_swap = _flag(swap_channels)
        if lib_swap == _INVALID:
            raise SettingError("swap_channels", swap_channels, "True or False", None)
        if mode is None or mode == "auto":
            lib_mode = None
        elif isinstance(mode, str) and mode in _MODES:
            lib_mode = _MODES[mode]
        else:
            lib_mode = _INVALID
        kbps = None
        if bitrate is not None:
            kbps = _integer(bitrate)
            if kbps is None or not 0 < kbps <= 10000:
                kbps = 0
        if lib_mode is None:
            if channels == 1:
                lib_mode = 3
            else:
                if kbps is None and not lib_vbr:
                    kbps = _default_kbps(lib_layer, 0, rate)
                # Intensity coding pays only up to 96 kbit/s with the
                # standard profile's rule; the tuned profile uses it where
                # it pays. VBR decides at its highest rate.
                top = 384 if kbps is None else kbps
                lib_mode = 0 if lib_profile == 0 and top > 96 else 1
        lib_min_bps = 0
        if lib_vbr:
            valid = _valid_kbps(lib_layer, lib_mode, rate)
            if kbps is None:
                kbps = valid[-1] if valid else 0
            if min_bitrate is None:
                lib_min_bps = valid[0] * 1000 if valid else 0
            else:
                # 1 bit/s is no rate: the library refuses it.
                lib_min_bps = _setting_int(min_bitrate, 1, 10000, 0) * 1000 or 1
        if kbps is None:
            kbps = _default_kbps(lib_layer, lib_mode, rate)
        if isinstance(emphasis, str) or emphasis is None:
            lib_emphasis = _EMPHASIS.get(emphasis, _INVALID)
        else:
            lib_emphasis = _INVALID
        try:
            lib_scale = float(scale) if not isinstance(scale, bool) else math.nan
        except (TypeError, ValueError):
            lib_scale = math.nan
        if (ancillary is None) != (ancillary_rate is None):
            raise SettingError("ancillary_rate", ancillary_rate,
                               "ancillary bits per 1152 samples, 1 or more, with ancillary",
                               None, "ancillary and ancillary_rate go together (ancillary_rate:"
                               " ancillary bits per 1152 samples, 1 or more)")
        lib_ancillary_rate = 0
        if ancillary is not None:
            try:
                ancillary = bytes(memoryview(ancillary))
            except TypeError:
                raise SettingError("ancillary", ancillary, "bytes or another bytes-like object",
                                   None) from None
            rate_bits = _integer(ancillary_rate)
            if rate_bits is None or not 1 <= rate_bits < 2**32:
                raise SettingError("ancillary_rate", ancillary_rate,
                                   "ancillary bits per 1152 samples, 1 or more", ERROR_ANCILLARY)
            lib_ancillary_rate = rate_bits
        fields = list(_fields(lib_layer, lib_mode, rate, kbps * 1000, _flag(crc), _flag(copyright),
                              _flag(original), lib_emphasis, _flag(high_quality),
                              1 - _flag(psy) if _flag(psy) != _INVALID else _INVALID, lib_scale,
                              lib_profile, lib_ancillary_rate, lib_vbr,
                              _setting_int(vbr_level, -10, 10, 1000), lib_min_bps,
                              lib_free_format, _setting_int(ath, -40, 40, 1000),
                              _flag(private_ext)))
        code, option = _aenc.check(*fields)
        if code == 0:
            # The library takes an input gain of 0 to 1, and the samples
            # arrive at 256 times its scale (2^23 full scale): it is asked
            # about the gain that scale would be at its own scale.
            unscaled = list(fields)
            unscaled[_SCALE] = lib_scale * 256.0
            code = ERROR_INPUT_GAIN if _code(unscaled) == ERROR_INPUT_GAIN else 0
        if code != 0:
            raise self._refusal(code, option, fields, locals())
        self._encoder = _aenc._Encoder(*fields, channels, ancillary, scale_left, scale_right,
                                       lib_swap)
        self.sample_rate: int = rate
        self.channels: int = channels
        self.layer: int = lib_layer
        self.bitrate: int = kbps
        self.mode: str = [name for name, code in _MODES.items() if code == lib_mode][0]
        self.profile: str = profile
        self.crc: bool = bool(fields[4])
        self.copyright: bool = bool(fields[5])
        self.original: bool = bool(fields[6])
        self.emphasis: Optional[str] = {0: None, 1: "50/15", 3: "ccitt"}[lib_emphasis]
        self.high_quality: bool = bool(fields[8])
        self.scale: float = lib_scale
        self.psy: bool = not fields[9]
        self.ancillary_rate: int = lib_ancillary_rate
        self.vbr: bool = bool(lib_vbr)
        self.vbr_level: int = fields[14]
        #: With ``vbr`` the lowest rate in kbit/s (``bitrate`` is the highest), else None.
        self.min_bitrate: Optional[int] = lib_min_bps // 1000 if lib_vbr else None
        self.free_format: bool = bool(lib_free_format)
        self.scale_left: float = scale_left
        self.scale_right: float = scale_right
        self.swap_channels: bool = bool(lib_swap)
        self.private_ext: bool = bool(fields[18])
        self.ath: int = fields[17]
        #: Samples per channel in one frame: 1152 (Layer II) or 384 (Layer I).
        self.frame_samples: int = 384 if lib_layer == 1 else 1152

    @staticmethod
    def _refusal(code: int, option: int, fields: Sequence[Any], given: dict) -> SettingError:
        layer, mode, rate, bitrate_bps = fields[0], fields[1], fields[2], fields[3]
        yes_no = "True or False"
        vbr = bool(fields[_VBR])
        simple = {
            ERROR_LAYER: ("layer", "1 or 2"),
            ERROR_MODE: ("mode", "None (auto), 'stereo', 'joint', 'dual' or 'mono'"),
            ERROR_PROTECTION: ("crc", yes_no),
            ERROR_HIGH_QUALITY: ("high_quality", yes_no),
            ERROR_MASKING_OFF: ("psy", yes_no),
            ERROR_EMPHASIS: ("emphasis", "None, '50/15' or 'ccitt'"),
            ERROR_COPYRIGHT: ("copyright", yes_no),
            ERROR_ORIGINAL: ("original", yes_no),
            ERROR_INPUT_GAIN: ("scale", "a number from 0 to 1"),
        }
        options = {
            "profile": "'tuned' or 'standard'",
            "vbr_level": "a whole number from -10 to 10 (higher sounds better and takes more bits)",
            "ath": "a whole number of dB from -40 to 40",
            "private_ext": yes_no,
        }
        if code in simple:
            name, allowed = simple[code]
            return SettingError(name, given[name], allowed, code)
        name = _OPTION_SETTINGS.get(option)
        if code == ERROR_OPTION and name in options:
            return SettingError(name, given[name], options[name], code)
        if code == ERROR_OPTION and name == "min_bitrate":
            # The option is set before the rest is validated: what the rest
            # is refused for comes first.
            probe = list(fields)
            probe[_VBR_MIN] = 0
            first, first_option = _aenc.check(*probe)
            if first != 0:
                return Encoder._refusal(first, first_option, probe, given)
        stream = f"{_layer_name(layer, rate)} {_MODE_NAMES[mode]} at {rate} Hz"
        if code in (ERROR_OPTION, ERROR_BITRATE) and vbr and (
                name == "min_bitrate" or _code(
                    [*fields[:_VBR], 0, 0, 0, *fields[_VBR + 3:]]) != ERROR_BITRATE):
            # The highest rate is one of the stream's: the lowest is not, or
            # lies above it.
            shown = given["min_bitrate"]
            low = fields[_VBR_MIN] // 1000
            valid = _valid_kbps(layer, mode, rate)
            if low in valid:
                return SettingError(
                    "min_bitrate", shown, f"at most {bitrate_bps // 1000}", code,
                    f"min_bitrate: {shown!r} kbit/s is above bitrate, the highest rate of VBR, "
                    f"{bitrate_bps // 1000} kbit/s")
            allowed = "one of " + ", ".join(str(k) for k in valid if k <= bitrate_bps // 1000)
            return SettingError("min_bitrate", shown, allowed, code,
                                f"min_bitrate: {shown!r} kbit/s is not allowed in {stream}; "
                                f"choose {allowed}")
        if code == ERROR_BITRATE and fields[_FREE_FORMAT]:
            low, high = _free_format_kbps(layer, mode, rate)
            allowed = f"a whole number from {low} to {high}"
            shown = given["bitrate"]
            value = f"{shown!r} kbit/s" if shown is not None else "the default"
            return SettingError(
                "bitrate", shown, allowed, code,
                f"bitrate: {value} is not allowed in free format, {stream}; choose {allowed}")
        lowest = fields[_VBR_MIN] if vbr else bitrate_bps
        where = (f"{_layer_name(layer, rate)} {_MODE_NAMES[mode]} at {lowest // 1000} kbit/s"
                 f"{' (the lowest rate of VBR)' if vbr else ''} and {rate} Hz")
        if code == ERROR_BITRATE:
            valid = _valid_kbps(layer, mode, rate)
            allowed = "one of " + ", ".join(map(str, valid))
            shown = given["bitrate"]
            value = f"{shown!r} kbit/s" if shown is not None else "the default"
            return SettingError(
                "bitrate", shown, allowed, code,
                f"bitrate: {value} is not allowed in {_layer_name(layer, rate)} "
                f"{_MODE_NAMES[mode]} at {rate} Hz; choose {allowed}")
        if code == ERROR_ANCILLARY:
            # The most that fits, by the library's own check (the share a
            # frame carries only grows with the rate).
            low, high = 0, fields[_ANCILLARY_RATE]
            probe = list(fields)
            while low + 1 < high:
                middle = (low + high) // 2
                probe[_ANCILLARY_RATE] = middle
                if _code(probe) == 0:
                    low = middle
                else:
                    high = middle
            crc = " with CRC" if fields[4] else ""
            return SettingError(
                "ancillary_rate", fields[12], f"at most {low}", code,
                f"ancillary_rate: {fields[12]} bits per 1152 samples do not fit: {where}{crc}"
                f" leaves room for at most {low}; choose at most that, or a higher bitrate")
        return SettingError("sample_rate", rate, ", ".join(map(str, SAMPLE_RATES)), code,
                            f"invalid encoder parameters (library error {code})")

    def encode(self, samples: Any) -> bytes:
        """Encodes samples and returns the frames they complete (maybe none).

        ``samples``: int16 (full scale 32768), int32 (full scale 2^31: 24-bit
        audio in the upper 24 bits, as libsndfile gives it; the lowest 8 bits
        are dropped), float32 or float64 (full scale 1.0; larger values are
        not clipped), in native byte order, interleaved: flat or of shape
        ``(n, channels)``; any object with the buffer protocol. Samples are
        held until 1152 per channel complete a call: a flat chunk may even
        end in the middle of a stereo pair. Raw PCM bytes must be cast first
        (``memoryview(data).cast("h")``). The GIL is released while the
        library encodes.
        """
        return self._encoder.encode(samples)

    def flush(self) -> bytes:
        """Ends the stream: returns its last frames, with every sample given
        to ``encode`` in them (the codec delay drained with silence, as the
        command does). A second call returns b""; ``encode`` is refused
        after it (RuntimeError)."""
        return self._encoder.flush()

    def close(self) -> None:
        """Frees the library's context; later calls raise ValueError."""
        self._encoder.close()

    @property
    def closed(self) -> bool:
        """Whether ``close()`` was called."""
        return self._encoder.closed

    def __enter__(self) -> "Encoder":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        vbr = f", vbr=True, min_bitrate={self.min_bitrate}" if self.vbr else ""
        free = ", free_format=True" if self.free_format else ""
        return (f"aenc.Encoder({self.sample_rate}, {self.channels}, bitrate={self.bitrate}, "
                f"mode={self.mode!r}, layer={self.layer}, profile={self.profile!r}{vbr}{free})")
