// SPDX-License-Identifier: MIT
#include "bitstream/scf_crc.h"

namespace aenc {

namespace {

// Shifts the top `bits` bits of `value` (left-aligned in a byte) through the
// register, most significant first.
uint8_t Crc8Bits(uint8_t crc, uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    const bool feedback = ((crc >> 7) ^ (value >> i)) & 1u;
    crc = static_cast<uint8_t>(crc << 1);
    if (feedback) crc ^= 0x1D;  // x^4 + x^3 + x^2 + 1; x^8 is the shift
  }
  return crc;
}

}  // namespace

void ComputeScfCrc(const Context& c, uint8_t (&crc)[kScfCrcGroups]) {
  static constexpr int32_t kGroupStart[kScfCrcGroups + 1] = {0, 4, 8, 16, kSubbands};
  for (int g = 0; g < kScfCrcGroups; ++g) {
    uint8_t r = 0;
    const int32_t end = g + 1 < kScfCrcGroups ? kGroupStart[g + 1] : c.sblimit;
    for (int32_t sb = kGroupStart[g]; sb < end && sb < c.usedSubbands; ++sb) {
      for (uint32_t ch = 0; ch < c.channels; ++ch) {
        for (int b = 0; b < kBlocks; ++b) {
          if (c.scalefactorWidth[ch][b][sb] == 0) continue;
          r = Crc8Bits(r, static_cast<uint32_t>(c.scalefactorIndex[ch][b][sb]) >> 3, 3);
        }
      }
    }
    crc[g] = r;
  }
}

}  // namespace aenc
