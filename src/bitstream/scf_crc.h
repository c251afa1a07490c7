// SPDX-License-Identifier: MIT
// The scalefactor check of DAB audio frames (ETSI EN 300 401, 7.4.5; TS 103
// 466): one CRC-8 byte per group of subbands over the three most significant
// bits of every transmitted scalefactor.
#pragma once

#include <cstdint>

#include "interface/context.h"

namespace aenc {

// Groups, and so bytes, in a frame's ScF-CRC: 2 where the allocation table
// codes 8 subbands (48 kHz at 32 and 48 kbit/s per channel), else 4.
constexpr int32_t ScfCrcBytes(int32_t sblimit) { return sblimit == 8 ? 2 : 4; }

inline constexpr int kScfCrcGroups = 4;

// The ScF-CRC of the frame just written (Layer II): crc[g] covers group g,
// subbands 0-3, 4-7, 8-15 and 16 to the table's last, in bitstream order
// (subband, channel, transmitted scalefactors). Polynomial x^8 + x^4 + x^3 +
// x^2 + 1, register starting at 0, most significant bit first.
void ComputeScfCrc(const Context& context, uint8_t (&crc)[kScfCrcGroups]);

}  // namespace aenc
