// SPDX-License-Identifier: MIT
// Constant tables of the analysis filterbank.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

#include "tables/constexpr_math.h"

namespace aenc {

// ISO/IEC 11172-3 Table C.1, as single-precision floats. W[0] = 0, which the
// windowing relies on.
extern const float AnalysisWindowTable[512];
extern const std::array<double, 512> AnalysisWindowReversed;

// 1 / (2 cos((2k+1) pi / (2M))) for the butterflies of Lee's 32-point
// cosine transform: entries 0..15 for M = 32 with k = 0, 15, 1, 14, ..., 7, 8;
// 16..23 for M = 16 (k = 0, 7, 1, 6, ...); 24..27 for M = 8; 28..29 for M = 4;
// 30 for M = 2.
constexpr std::array<float, 31> MakeDctFactorTable() {
  std::array<float, 31> t{};
  int pos = 0;
  for (int m = 32; m >= 2; m /= 2) {
    for (int i = 0; i < m / 2; ++i) {
      const int k = (i % 2 == 0) ? i / 2 : m / 2 - 1 - i / 2;
      t[pos++] =
          static_cast<float>(1.0 / (2.0 * cmath::Cos((2 * k + 1) * std::numbers::pi / (2.0 * m))));
    }
  }
  return t;
}
inline constexpr std::array<float, 31> DctFactorTable = MakeDctFactorTable();

// Position in DctFactorTable of the factor for size m and index k.
constexpr int DctFactorIndex(int m, int k) {
  int offset = 0;
  for (int size = 32; size > m; size /= 2) offset += size / 2;
  const int pos = (k < m / 4 || m == 2) ? 2 * k : 2 * (m / 2 - 1 - k) + 1;
  return offset + pos;
}

}  // namespace aenc
