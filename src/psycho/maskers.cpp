// SPDX-License-Identifier: MIT
// Tonal and non-tonal maskers on the frequency grid.
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "psycho/psycho.h"
#include "tables/fft_tables.h"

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

// Bit i set when line k + i (i < 8) may be a tonal masker: a local maximum,
// P[k+i-1] < P[k+i] > P[k+i+1], not ruled out by its neighbours 2 to
// reach lines away (reach at most the range's width). The full test (which
// repeats this one in double) rejects a line when any P[k+i-j], P[k+i+j]
// (j = 2..width) exceeds t = P[k+i] * 0.1995262315 in double. Here the bound
// is a single-precision product with a slightly larger factor: when it is a
// normal float it is above t, so a neighbour above it is above t too. Most
// local maxima fail already there, without the branches of the full test.
// (A range of width below 2 has no such test: then only the maxima count.)
inline uint32_t Candidates(const float* P, int k, int reach) {
  constexpr float kAboveSevenDb = static_cast<float>(0.1995262315 * (1.0 + 0x1p-21));
  EightFloats left, centre, right;
  std::memcpy(&left, P + k - 1, sizeof left);
  std::memcpy(&centre, P + k, sizeof centre);
  std::memcpy(&right, P + k + 1, sizeof right);
  const EightInts peak = (left < centre) & (right < centre);
  const EightFloats bound = centre * kAboveSevenDb;
  EightInts out = EightInts{};
  for (int j = 2; j <= reach; ++j) {
    EightFloats before, after;
    std::memcpy(&before, P + k - j, sizeof before);
    std::memcpy(&after, P + k + j, sizeof after);
    out |= (before > bound) | (after > bound);
  }
  out &= bound >= 1.17549435e-38f;
  return LaneBits(peak & ~out);
}

}  // namespace

// Lines are tested for a local maximum (and the first neighbours of the
// tonal test) eight at a time; the lines found are then examined one by one
// in order, exactly as a line-by-line scan would.
// Only a tonal masker changes P (it clears its neighbours), and the test
// resumes on the changed P after it.
AENC_HOT_LOOP void FindTonalMaskers(float* P, int rangeCount, const TonalRange* ranges,
                                    float quietFactor, int gridRows, const GridRow* grid,
                                    int& count, Masker* list) {
  count = 0;
  // The rows of lines from a table where the grid has one.
  const uint8_t* rowOfLine = RowOfLineTable(grid, gridRows);
  // How far the vector test looks (the range's width where it is smaller).
  constexpr int kReach = 4;
  for (int q = 0; q < rangeCount; ++q) {
    const TonalRange& range = ranges[q];
    const int width = range.width;
    int next = range.firstLine;
    uint32_t candidates = 0;
    int base = next;
    while (true) {
      if (candidates == 0) {
        // The next eight lines not yet examined.
        if (next > range.lastLine) break;
        base = next;
        const int span = range.lastLine - base + 1;
        candidates = Candidates(P, base, width < kReach ? width : kReach);
        if (span < 8) candidates &= (1u << span) - 1u;
        next = base + 8;
        continue;
      }
      const int k = base + __builtin_ctz(candidates);
      candidates &= candidates - 1u;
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
      // The lines after k are tested again on the cleared spectrum.
      candidates = 0;
      next = k + 1;

      const int r = rowOfLine != nullptr ? rowOfLine[k] : RowOfLine(k, gridRows, grid);
      if (quietFactor * grid[r].quietPower > sum) continue;
      if (count > 0 && static_cast<double>(grid[r].z) - 0.5 <= grid[list[count - 1].row].z) {
        if (sum > list[count - 1].power) list[count - 1] = {1, r, static_cast<float>(sum)};
        continue;
      }
      list[count++] = {1, r, static_cast<float>(sum)};
    }
  }
}

// Each band's power is summed line by line in order, from 0. With the plan
// of a standard band table four sums run side by side, so that four chains
// of dependent additions overlap.
AENC_HOT_LOOP void FindNoiseMaskers(const float* P, int bandCount, const NoiseBand* bands,
                                    float quietFactor, const GridRow* grid, int& count,
                                    Masker* list) {
  count = 0;
  double planned[kMaxPlannedBands];
  const NoisePlan* plan = NoisePlanFor(bands, bandCount);
  if (plan != nullptr) {
    double sum[kNoiseLanes] = {0.0, 0.0, 0.0, 0.0};
    for (int g = 0; g < plan->segmentCount; ++g) {
      const NoiseSegment& segment = plan->segments[g];
      const float* line[kNoiseLanes];
      for (int b = 0; b < kNoiseLanes; ++b) line[b] = P + segment.line[b];
      for (int k = 0; k < segment.steps; ++k) {
        for (int b = 0; b < kNoiseLanes; ++b) sum[b] += line[b][k];
      }
      for (int b = 0; b < kNoiseLanes; ++b) {
        if (segment.ends[b] >= 0) {
          planned[segment.ends[b]] = sum[b];
          sum[b] = 0.0;
        }
      }
    }
  }
  for (int n = 0; n < bandCount; ++n) {
    const NoiseBand& band = bands[n];
    double sum = 0.0;
    if (plan != nullptr) {
      sum = planned[n];
    } else {
      for (int k = band.firstLine; k <= band.lastLine; ++k) sum += P[k];
    }
    // Stored in any case and kept only when audible, without a branch
    // (which bands are audible follows the signal). The slot is within the
    // room the list needs anyway: count <= n < bandCount.
    list[count] = {0, band.row, static_cast<float>(sum)};
    count += sum > quietFactor * grid[band.row].quietPower ? 1 : 0;
  }
}

}  // namespace aenc
