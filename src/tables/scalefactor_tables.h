// SPDX-License-Identifier: MIT
// The 63 scalefactors of ISO/IEC 11172-3 Layers I and II, their reciprocals,
// and the SCFSI transmission patterns.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "tables/constexpr_math.h"

namespace aenc {

inline constexpr int kScalefactorCount = 63;

// SF[i] = 2^(1 - i/3).
constexpr std::array<float, kScalefactorCount> MakeScalefactorTable() {
  std::array<float, kScalefactorCount> t{};
  for (int i = 0; i < kScalefactorCount; ++i) t[i] = static_cast<float>(cmath::Exp2(1.0 - i / 3.0));
  return t;
}
inline constexpr std::array<float, kScalefactorCount> ScalefactorTable = MakeScalefactorTable();

// 2^(i/3 - 1), the reciprocal of SF[i].
constexpr std::array<float, kScalefactorCount> MakeInvScalefactorTable() {
  std::array<float, kScalefactorCount> t{};
  for (int i = 0; i < kScalefactorCount; ++i) t[i] = static_cast<float>(cmath::Exp2(i / 3.0 - 1.0));
  return t;
}
inline constexpr std::array<float, kScalefactorCount> InvScalefactorTable =
    MakeInvScalefactorTable();

struct ScfsiPattern {
  int32_t keepLarger;  // 1: blocks 0 and 2 first share the larger scalefactor
  int32_t width[3];    // 6 on the blocks whose scalefactor is transmitted
  int32_t source[3];   // the block whose index each block takes
  int32_t scfsi;       // 0..3, the transmitted selection information
};

// Indexed by the classes of d1 = i0 - i1 and d2 = i1 - i2:
// 0 for d <= -3, 1 for -2..-1, 2 for 0, 3 for 1..2, 4 for d >= 3.
extern const ScfsiPattern ScfsiPatternTable[5][5];

// The same patterns one word each, indexed 5 * class(d1) + class(d2), so that
// a subband's pattern is a single lookup: two bits per block from
// kScfsiSourceShift on for its source, kScfsiKeepLarger, two bits of scfsi
// from kScfsiCodeShift, and one bit per block from kScfsiSentShift set when
// its width is 6 (every width is 6 or 0).
inline constexpr int kScfsiSourceShift = 0;
inline constexpr uint32_t kScfsiKeepLarger = 1u << 6;
inline constexpr int kScfsiCodeShift = 7;
inline constexpr int kScfsiSentShift = 9;
extern const std::array<uint32_t, 25> ScfsiPatternWords;

}  // namespace aenc
