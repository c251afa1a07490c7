# SPDX-License-Identifier: MIT
# The extension module's interface; aenc.Encoder is the one to use.
from typing import Any, Optional, Tuple

SAMPLES_PER_CALL: int
DELAY: int

def check(layer: int, mode: int, sample_rate: int, bitrate: int, protection: int,
          copyright: int, original: int, emphasis: int, high_quality: int, masking_off: int,
          scale: float, profile: int, ancillary_rate: int, vbr: int, vbr_level: int,
          vbr_min_bitrate: int, free_format: int, ath_level: int,
          private_bit: int) -> Tuple[int, int]: ...

class _Encoder:
    def __init__(self, layer: int, mode: int, sample_rate: int, bitrate: int, protection: int,
                 copyright: int, original: int, emphasis: int, high_quality: int,
                 masking_off: int, scale: float, profile: int, ancillary_rate: int, vbr: int,
                 vbr_level: int, vbr_min_bitrate: int, free_format: int, ath_level: int,
                 private_bit: int, channels: int, ancillary: Optional[bytes],
                 scale_left: float, scale_right: float, swap_channels: int) -> None: ...
    def encode(self, samples: Any) -> bytes: ...
    def flush(self) -> bytes: ...
    def close(self) -> None: ...
    @property
    def ended(self) -> bool: ...
    @property
    def closed(self) -> bool: ...
