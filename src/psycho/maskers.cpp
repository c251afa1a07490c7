// Tonal and non-tonal maskers on the frequency grid.
#include "psycho/psycho.h"

namespace aenc {
namespace {

// The last row whose startLine is at most k.
int RowOfLine(int k, int gridRows, const GridRow* grid) {
  int lo = 0, hi = gridRows;  // grid[lo].startLine <= k < grid[hi].startLine
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (grid[mid].startLine <= k)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

void FindTonalMaskers(float* P, int rangeCount, const TonalRange* ranges, float quietFactor,
                      int gridRows, const GridRow* grid, int& count, Masker* list) {
  count = 0;
  for (int q = 0; q < rangeCount; ++q) {
    const TonalRange& range = ranges[q];
    const int width = range.width;
    for (int k = range.firstLine; k <= range.lastLine; ++k) {
      if (!(P[k - 1] < P[k] && P[k + 1] < P[k])) continue;
      // Tonal only when every neighbour from 2 lines away is at least 7 dB down.
      const double t = static_cast<double>(P[k]) * 0.1995262315;
      bool tonal = true;
      for (int j = 2; j <= width && tonal; ++j) {
        if (P[k + j] > t || P[k - j] > t) tonal = false;
      }
      if (!tonal) continue;

      double sum = P[k];
      for (int j = 1; j <= width; ++j) sum += static_cast<double>(P[k - j]) + P[k + j];
      for (int j = -width; j <= width; ++j) P[k + j] = 0.0f;

      const int r = RowOfLine(k, gridRows, grid);
      if (quietFactor * grid[r].quietPower > sum) continue;
      if (count > 0 && static_cast<double>(grid[r].z) - 0.5 <= grid[list[count - 1].row].z) {
        if (sum > list[count - 1].power) list[count - 1] = {1, r, static_cast<float>(sum)};
        continue;
      }
      list[count++] = {1, r, static_cast<float>(sum)};
    }
  }
}

void FindNoiseMaskers(const float* P, int bandCount, const NoiseBand* bands, float quietFactor,
                      const GridRow* grid, int& count, Masker* list) {
  count = 0;
  for (int n = 0; n < bandCount; ++n) {
    const NoiseBand& band = bands[n];
    double sum = 0.0;
    for (int k = band.firstLine; k <= band.lastLine; ++k) sum += P[k];
    if (sum > quietFactor * grid[band.row].quietPower) {
      list[count++] = {0, band.row, static_cast<float>(sum)};
    }
  }
}

}  // namespace aenc
