// The global masking threshold: the threshold in quiet plus every masker's
// spread contribution, added as powers; then its minimum per subband.
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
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
  for (int j = 0; j < gridRows; ++j) T[j] = quietFactor * grid[j].quietPower;
  if (maskingOff == 1) return;
  // The rows' rates, contiguous, for the contribution loops.
  double z[kMaxGridRows];
  for (int j = 0; j < gridRows; ++j) z[j] = grid[j].z;
  for (int m = 0; m < maskerCount; ++m) {
    const Masker& masker = maskers[m];
    const double X = LevelOf(masker.power);
    const int i = masker.row;
    const double zm = z[i];
    const SpreadCoefficients* set = masker.kind != 0 ? TonalSpread : NoiseSpread;
    // The masked levels of all target rows, region by region, then their
    // powers in one pass and the sums row by row.
    const int first = spread[i].firstRow;
    float v[kMaxGridRows];
    double power[kMaxGridRows];
    int n = 0;
    for (int q = 0; q < 4; ++q) {
      const int count = spread[i].count[q];
      if (count == 0) continue;
      const float* c = set[q].c;
      const double h = c[2] * X + c[3] * zm + c[4] * X * zm + c[5];
      const double l = c[0] * X + c[1];
      for (int r = 0; r < count; ++r, ++n) v[n] = static_cast<float>(l * z[first + n] + h);
    }
    // Rows at either end where the contribution cannot change the sum are
    // left out; rows between them are added even where they change nothing.
    float* t = T + first;
    int lo = 0, hi = n;
    while (lo < hi && Negligible(v[lo], t[lo])) ++lo;
    while (hi > lo && Negligible(v[hi - 1], t[hi - 1])) --hi;
    PowersOfLevels(v + lo, power + lo, hi - lo);
    for (int r = lo; r < hi; ++r) t[r] = static_cast<float>(t[r] + power[r]);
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
