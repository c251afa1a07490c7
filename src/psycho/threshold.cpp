// The global masking threshold: the threshold in quiet plus every masker's
// spread contribution, added as powers; then its minimum per subband.
#include "interface/hot_loop.h"
#include "psycho/psycho.h"

namespace aenc {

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
    PowersOfLevels(v, power, n);
    float* t = T + first;
    for (int r = 0; r < n; ++r) t[r] = static_cast<float>(t[r] + power[r]);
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
