// SPDX-License-Identifier: MIT
// The psychoacoustic model's per-sampling-rate tables: the frequency grid
// with its threshold in quiet, the tonal search ranges, the noise bands, the
// spreading ranges of every grid row and the grid rows of every subband.
#pragma once

#include <array>
#include <cstdint>

namespace aenc {

struct GridRow {
  float z;            // critical-band rate of the row's line, Bark
  int32_t startLine;  // first spectral line the tonal search assigns to the row
  float quietPower;   // threshold in quiet as a power, powerSpectrum units
};

struct TonalRange {
  int32_t firstLine;
  int32_t lastLine;
  int32_t width;  // neighbourhood half-width in lines
  int32_t reserved;
};

struct NoiseBand {
  int32_t firstLine;
  int32_t lastLine;  // inclusive
  int32_t reserved;
  int32_t row;  // grid row of the band's masker
};

// Target rows of a masker: firstRow on, count[q] consecutive rows per
// spreading region q (dz in [-3,-1), [-1,0), [0,1), [1,8)).
struct SpreadRange {
  int32_t firstRow;
  int32_t count[4];
};

struct SubbandRowRange {
  int32_t firstRow;
  int32_t lastRow;  // inclusive
  int32_t reserved0;
  int32_t reserved1;
};

// The grids: 132 rows at 32 kHz, 130 at 44.1 kHz, 126 at 48 kHz.
inline constexpr int kGridRowsAtMost = 132;
extern const std::array<GridRow, 132> Grid32000;
extern const std::array<GridRow, 130> Grid44100;
extern const std::array<GridRow, 126> Grid48000;
extern const std::array<SpreadRange, 132> Spread32000;
extern const std::array<SpreadRange, 130> Spread44100;
extern const std::array<SpreadRange, 126> Spread48000;
extern const std::array<SubbandRowRange, 32> SubbandRows32000;
extern const std::array<SubbandRowRange, 32> SubbandRows44100;
extern const std::array<SubbandRowRange, 32> SubbandRows48000;
extern const std::array<TonalRange, 4> TonalRanges32000;
extern const std::array<TonalRange, 4> TonalRanges44100;
extern const std::array<TonalRange, 4> TonalRanges48000;
extern const std::array<NoiseBand, 25> NoiseBands32000;
extern const std::array<NoiseBand, 27> NoiseBands44100;
extern const std::array<NoiseBand, 27> NoiseBands48000;

// The lower sampling frequencies of ISO/IEC 13818-3 (16, 22.05 and 24 kHz),
// whose tables follow from rules alone:
// - the grid takes the lines of the 32 kHz grid, up to line 480 (the end of
//   subband 29, the last one the allocation codes), with the same rate and
//   threshold in quiet formulas;
// - the tonal ranges end at the lines nearest 3, 6 and 12 kHz (the rule
//   that gives the 32 and 48 kHz ranges) and at line 500, with half-widths
//   2, 3, 6 and 12 lines;
// - the noise bands are the critical bands: band b holds the grid rows of
//   rate b to b + 1 Bark and every line up to the next band's first; its
//   masker sits on the row nearest the geometric mean of its end lines.
// Their grid lines are those of the 32 kHz grid, and so are the subbands'
// rows (SubbandRows32000).
inline constexpr int kLowerRateGridRows = 132;
extern const std::array<GridRow, kLowerRateGridRows> Grid16000;
extern const std::array<GridRow, kLowerRateGridRows> Grid22050;
extern const std::array<GridRow, kLowerRateGridRows> Grid24000;
extern const std::array<SpreadRange, kLowerRateGridRows> Spread16000;
extern const std::array<SpreadRange, kLowerRateGridRows> Spread22050;
extern const std::array<SpreadRange, kLowerRateGridRows> Spread24000;
// Three tonal ranges at each lower rate (the 12 kHz line lies past line
// 500); critical bands up to line 480: 21 at 16 kHz, 23 at 22.05 and 24 kHz.
// The rules' results must have these sizes (checked where they are built).
extern const std::array<TonalRange, 3> TonalRanges16000;
extern const std::array<TonalRange, 3> TonalRanges22050;
extern const std::array<TonalRange, 3> TonalRanges24000;
extern const std::array<NoiseBand, 21> NoiseBands16000;
extern const std::array<NoiseBand, 23> NoiseBands22050;
extern const std::array<NoiseBand, 23> NoiseBands24000;

// A plan for summing the noise bands' powers four bands at a time with the
// lanes kept busy: each lane takes whole bands one after another (the longest
// first, each to the lane with the fewest lines so far), and the plan is cut
// into segments at every band's end. In a segment each lane adds `steps`
// consecutive lines from `line` on, and then hands its sum to band `ends`
// (or keeps adding, for -1). A lane past its last band reads lines from 0 on
// and hands nothing.
inline constexpr int kNoiseLanes = 4;
inline constexpr int kMaxPlannedBands = 27;
struct NoiseSegment {
  int16_t steps;
  int16_t line[kNoiseLanes];
  int8_t ends[kNoiseLanes];
};
struct NoisePlan {
  int32_t segmentCount;
  NoiseSegment segments[kMaxPlannedBands];  // a band ends at each segment's end
};
// The plan of one of the band tables above; nullptr for any other table, or
// for fewer bands than it has.
const NoisePlan* NoisePlanFor(const NoiseBand* bands, int bandCount);

// For each spectral line k = 0..512 of one of the grids above, the last row
// whose startLine is at most k; nullptr for any other grid, or for fewer
// rows than it has.
const uint8_t* RowOfLineTable(const GridRow* grid, int gridRows);

// The rates (widened to double, and four zero rates past the last row) and
// the powers in quiet of one of the grids above, each contiguous; nullptr for
// any other grid, or for fewer rows than it has.
inline constexpr int kGridRatePadding = 4;
struct GridColumns {
  double z[kGridRowsAtMost + kGridRatePadding];
  float quietPower[kGridRowsAtMost];
};
const GridColumns* GridColumnsFor(const GridRow* grid, int gridRows);

// Spreading coefficients of one region: the masked level, in level units, of
// a masker of level X on rate zm at target rate zt is
// (c2 X + c3 zm + c4 X zm + c5) + (c0 X + c1) zt.
struct SpreadCoefficients {
  float c[6];
};

extern const SpreadCoefficients TonalSpread[4];
extern const SpreadCoefficients NoiseSpread[4];

}  // namespace aenc
