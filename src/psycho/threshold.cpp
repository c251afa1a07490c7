// SPDX-License-Identifier: MIT
// The global masking threshold: the threshold in quiet plus every masker's
// spread contribution, added as powers; then its minimum per subband.
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "psycho/psycho.h"

namespace aenc {
namespace {

// Whether adding the power of level v to t (in double, then rounded to
// float) certainly gives t again. With t in [2^e, 2^(e+1)) (or subnormal,
// e = -127), a power below 2^(e - 27), even a few units in the last place
// too large, is under a quarter of t's unit in the last place: the double sum
// lies in [t, t + 2^(e-26)] and rounds back to t. NaN levels are never
// negligible.
inline bool Negligible(float v, float t) {
  uint32_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  const int e = static_cast<int>((bits >> 23) & 0xffu) - 127;
  return v < static_cast<float>(e - 27) * 16777216.0f;
}

}  // namespace

AENC_HOT_LOOP void SpreadMaskers(int maskerCount, const Masker* maskers, float quietFactor,
                                 int gridRows, const GridRow* grid, const SpreadRange* spread,
                                 float* T, int maskingOff) {
  // The rows' rates and powers in quiet, contiguous, from the tables where the
  // grid has them; the rates are padded so that the level loop can run whole
  // quads past a region's last row.
  const GridColumns* columns = GridColumnsFor(grid, gridRows);
  if (columns != nullptr) {
    const float* quiet = columns->quietPower;
    for (int j = 0; j < gridRows; ++j) T[j] = quietFactor * quiet[j];
  } else {
    for (int j = 0; j < gridRows; ++j) T[j] = quietFactor * grid[j].quietPower;
  }
  if (maskingOff == 1) return;
  double rates[kMaxGridRows + kGridRatePadding];
  const double* z = rates;
  if (columns != nullptr) {
    z = columns->z;
  } else {
    for (int j = 0; j < gridRows; ++j) rates[j] = grid[j].z;
    for (int j = gridRows; j < gridRows + kGridRatePadding; ++j) rates[j] = 0.0;
  }
  // The spreading coefficients widened to double once (exactly).
  double coefficients[2][4][6];
  for (int q = 0; q < 4; ++q) {
    for (int k = 0; k < 6; ++k) {
      coefficients[0][q][k] = NoiseSpread[q].c[k];
      coefficients[1][q][k] = TonalSpread[q].c[k];
    }
  }
  // The masked levels of several maskers are collected, their powers taken
  // in one long pass, and then added masker by masker, in order. Rows at
  // either end of a masker's range where its contribution cannot change the
  // sum are left out; the test uses the sums before the earlier maskers of
  // the batch are added, which only ever leaves out fewer rows, as sums never
  // decrease.
  constexpr int kBatch = 128;
  float v[kBatch + kMaxGridRows + 4];
  double power[kBatch + kMaxGridRows];
  struct Segment {
    int firstRow, count;
  };
  Segment segments[kMaxMaskers];
  int segmentCount = 0, pending = 0;
  // The maskers' levels, all at once. (powers is cleared first only because
  // the sanitizer builds' flow analysis cannot see that the loop fills it.)
  float powers[kMaxMaskers] = {};
  double levels[kMaxMaskers];
  for (int m = 0; m < maskerCount; ++m) powers[m] = maskers[m].power;
  LevelsOf(powers, levels, maskerCount);
  for (int m = 0; m < maskerCount; ++m) {
    const Masker& masker = maskers[m];
    const double X = levels[m];
    const int i = masker.row;
    const double zm = z[i];
    const double(*set)[6] = coefficients[masker.kind != 0 ? 1 : 0];
    const int first = spread[i].firstRow;
    float* level = v + pending;
    int n = 0;
    for (int q = 0; q < 4; ++q) {
      const int count = spread[i].count[q];
      if (count == 0) continue;
      const double* c = set[q];
      const double h = c[2] * X + c[3] * zm + c[4] * X * zm + c[5];
      const double l = c[0] * X + c[1];
      // Whole quads: the rows past the region's last are overwritten by the
      // next region, or lie past the masker's range and are never read.
      for (int r = 0; r < count; r += 4) {
        FourDoubles rate;
        std::memcpy(&rate, z + first + n + r, sizeof rate);
        const FourFloats quad = __builtin_convertvector(rate * l + h, FourFloats);
        std::memcpy(level + n + r, &quad, sizeof quad);
      }
      n += count;
    }
    const float* t = T + first;
    int lo = 0, hi = n;
    while (lo < hi && Negligible(level[lo], t[lo])) ++lo;
    while (hi > lo && Negligible(level[hi - 1], t[hi - 1])) --hi;
    if (lo > 0) {
      for (int r = lo; r < hi; ++r) level[r - lo] = level[r];
    }
    segments[segmentCount++] = {first + lo, hi - lo};
    pending += hi - lo;
    if (pending < kBatch && m + 1 < maskerCount) continue;
    PowersOfLevels(v, power, pending);
    const double* p = power;
    for (int g = 0; g < segmentCount; ++g) {
      float* row = T + segments[g].firstRow;
      for (int r = 0; r < segments[g].count; ++r) row[r] = static_cast<float>(row[r] + p[r]);
      p += segments[g].count;
    }
    segmentCount = 0;
    pending = 0;
  }
}

void MinThresholdPerSubband(int count, const SubbandRowRange* ranges, const float* T, float* out) {
  for (int s = 0; s < count; ++s) {
    float least = T[ranges[s].firstRow];
    for (int j = ranges[s].firstRow + 1; j <= ranges[s].lastRow; ++j) {
      if (T[j] < least) least = T[j];
    }
    out[s] = least;
  }
}

}  // namespace aenc
