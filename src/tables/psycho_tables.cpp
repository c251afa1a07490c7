// SPDX-License-Identifier: MIT
#include "tables/psycho_tables.h"

#include <array>
#include <cmath>

#include "tables/constexpr_math.h"

namespace aenc {
namespace {

// Spectral line of grid row r in a 1024-point transform.
constexpr int GridLine(int r) {
  if (r < 48) return r + 1;
  if (r < 72) return 50 + 2 * (r - 48);
  if (r < 96) return 100 + 4 * (r - 72);
  return 200 + 8 * (r - 96);
}

// No ceiling on the threshold in quiet: at 32 kHz and below the grids end
// where the formula is still far below it.
constexpr double kNoCeiling = 1e9;

// scale is the reciprocal of the step: 1000 keeps three decimals, 100 keeps two.
constexpr double RoundTo(double v, double scale) { return cmath::Round(v * scale) / scale; }

// Critical-band rate in Bark, rounded to three decimals.
constexpr double BarkOf(double f) {
  return RoundTo(13.0 * cmath::Atan(0.00076 * f) + 3.5 * cmath::Atan((f / 7500.0) * (f / 7500.0)),
                 1000.0);
}

// Threshold in quiet in dB, rounded to two decimals.
constexpr double QuietDbOf(double f) {
  const double k = f / 1000.0;
  return RoundTo(3.64 * cmath::Pow(k, -0.8) - 6.5 * cmath::Exp(-0.6 * (k - 3.3) * (k - 3.3)) +
                     0.001 * k * k * k * k,
                 100.0);
}

// A replacement for one grid row, in the unit of the list that holds it: Bark for rates, dB for
// thresholds.
struct Override {
  int row;
  double value;
};

// The 44.1 kHz grid holds these values instead of the rule's.
constexpr Override kBark44100[] = {
    {48, 13.577},  {49, 13.825},  {56, 15.283},  {59, 15.795},  {63, 16.405}, {69, 17.204},
    {73, 17.904},  {77, 18.730},  {80, 19.288},  {91, 20.971},  {94, 21.341}, {96, 21.676},
    {101, 22.575}, {108, 23.414}, {118, 24.124}, {128, 24.541}, {129, 24.573}};
// These are dB values, so they still pass the ceiling and the conversion to power in MakeGrid. The
// largest, 63.48, stays under that grid's ceiling of 69.13.
constexpr Override kQuiet44100[] = {{49, -1.37},  {61, -4.65},  {73, -1.33},  {84, 2.45},
                                    {103, 15.30}, {105, 19.33}, {110, 33.04}, {111, 36.51},
                                    {112, 40.24}, {113, 44.26}, {114, 48.58}, {115, 53.21},
                                    {116, 58.17}, {117, 63.48}};

// Builds a row in a fixed order: formula, listed replacement, ceiling, conversion to power. The
// ceiling is in dB and so has to come before the conversion.
template <int Rows>
constexpr std::array<GridRow, Rows> MakeGrid(int sampleRate, double quietCeiling, bool listed) {
  std::array<GridRow, Rows> grid{};
  for (int r = 0; r < Rows; ++r) {
    const double f = GridLine(r) * static_cast<double>(sampleRate) / 1024.0;
    double z = BarkOf(f);
    double db = QuietDbOf(f);
    if (listed) {
      for (const Override& o : kBark44100)
        if (o.row == r) z = o.value;
      for (const Override& o : kQuiet44100)
        if (o.row == r) db = o.value;
    }
    if (db > quietCeiling) db = quietCeiling;
    grid[r].z = static_cast<float>(z);
    grid[r].startLine = r == 0 ? 0 : GridLine(r - 1);
    grid[r].quietPower = static_cast<float>(cmath::Pow(10.0, db / 10.0));
  }
  return grid;
}

// For a masker on row i, counts the target rows in each region of rate distance. A first row and
// four counts can describe them only if the rates do not fall from row to row, so that the rows of
// a region are consecutive and the regions follow one another.
template <std::size_t Rows>
constexpr std::array<SpreadRange, Rows> MakeSpread(const std::array<GridRow, Rows>& grid) {
  std::array<SpreadRange, Rows> spread{};
  for (std::size_t i = 0; i < Rows; ++i) {
    // Rows stands for "no row found". It does not survive the loop, because row i itself has
    // distance 0 and falls in region 2.
    SpreadRange s{static_cast<int32_t>(Rows), {0, 0, 0, 0}};
    bool found = false;
    for (std::size_t j = 0; j < Rows; ++j) {
      const float dz = grid[j].z - grid[i].z;
      if (dz < -3.0f || dz >= 8.0f) continue;
      if (!found) {
        s.firstRow = static_cast<int32_t>(j);
        found = true;
      }
      // Lower edges are inclusive: a distance of exactly -1 is region 1, 0 is region 2 and 1 is
      // region 3. The distances are float differences of the stored rates, so a row on an edge
      // depends on their rounding.
      const int region = dz < -1.0f ? 0 : dz < 0.0f ? 1 : dz < 1.0f ? 2 : 3;
      ++s.count[region];
    }
    spread[i] = s;
  }
  return spread;
}

template <int Rows>
constexpr std::array<SubbandRowRange, 32> MakeSubbandRows() {
  std::array<SubbandRowRange, 32> ranges{};
  for (int s = 0; s < 32; ++s) {
    int first = -1, last = -1;
    for (int r = 0; r < Rows; ++r) {
      const int line = GridLine(r);
      if (line >= 16 * s && line <= 16 * s + 15) {
        if (first < 0) first = r;
        last = r;
      }
    }
    // Subbands above the grid's last line borrow its last row, so that the range is never empty.
    // With 126 rows the last line is 432, in subband 27, and subbands 28 to 31 all get row 125.
    if (first < 0) first = last = Rows - 1;
    ranges[s] = {first, last, 0, 0};
  }
  return ranges;
}

// One dB in level units: 2^24 * log2(10) / 10.
constexpr double kLevelPerDb = 16777216.0 * 3.321928094887362 / 10.0;

// c1, c3 and c5 are given in dB (per Bark where they multiply a rate) and
// stored in level units.
constexpr SpreadCoefficients Coefficients(double c0, double c1, double c2, double c3, double c4,
                                          double c5) {
  // c0, c2 and c4 multiply a masker level that is already in level units, so they stay unscaled.
  // One dB is about 5573270 units.
  return {{static_cast<float>(c0), static_cast<float>(c1 * kLevelPerDb), static_cast<float>(c2),
           static_cast<float>(c3 * kLevelPerDb), static_cast<float>(c4),
           static_cast<float>(c5 * kLevelPerDb)}};
}

}  // namespace

constexpr std::array<GridRow, 132> Grid32000 = MakeGrid<132>(32000, kNoCeiling, false);
constexpr std::array<GridRow, 130> Grid44100 = MakeGrid<130>(44100, 69.13, true);
// The ceiling matters at the top: the last row lies at 20250 Hz, where the formula gives about 168
// dB, and is held at 68.00 dB.
constexpr std::array<GridRow, 126> Grid48000 = MakeGrid<126>(48000, 68.00, false);
namespace {

// A rule's rows, at most N, and how many it made.
template <class T, size_t N>
struct RuleRows {
  // Rows from count on stay zero.
  size_t count;
  std::array<T, N> rows;
};

// The first M rows of what a rule made.
template <size_t M, class T, size_t N>
constexpr std::array<T, M> FirstRows(const RuleRows<T, N>& made) {
  // M has to equal made.count: a larger M would append zero rows, a smaller one would drop ranges.
  // The assertions on the counts below tie the two together.
  std::array<T, M> out{};
  for (size_t i = 0; i < M; ++i) out[i] = made.rows[i];
  return out;
}

// The lines nearest 3, 6 and 12 kHz end the first three tonal ranges, line
// 500 the last; ranges past line 500 are left out.
constexpr RuleRows<TonalRange, 4> MakeTonalRanges(int sampleRate) {
  RuleRows<TonalRange, 4> t{};
  constexpr int kWidths[4] = {2, 3, 6, 12};
  int first = 2;
  for (int q = 0; q < 4 && first <= 500; ++q) {
    int last = 500;
    if (q < 3) {
      // At 22.05 kHz the ends come to 139.3, 278.6 and 557.3, which gives the ranges 2..139,
      // 140..279 and 280..500. The third reaches 500, first becomes 501 and the loop stops after
      // three ranges.
      const double line = 3000.0 * (1 << q) * 1024.0 / sampleRate;
      last = static_cast<int>(cmath::Round(line));
      if (last > 500) last = 500;
    }
    t.rows[t.count++] = {first, last, kWidths[q], 0};
    first = last + 1;
  }
  return t;
}

// The critical bands of a grid: band b holds the rows of rate b <= z < b + 1
// (row 0 on, every row in one band) and every line from its first row's line
// up to the next band's first line; the last band ends at the last row's
// line. The masker row is the row whose line is nearest the geometric mean
// of the band's end lines (the lower one of two as near).
template <size_t Rows>
constexpr RuleRows<NoiseBand, kMaxPlannedBands> MakeNoiseBands(
    const std::array<GridRow, Rows>& grid) {
  RuleRows<NoiseBand, kMaxPlannedBands> t{};
  size_t first = 0;
  while (first < Rows) {
    // The cast truncates, which is the floor for these non-negative rates. The band number comes
    // from a row, so a rate interval without rows makes no band, and each pass takes at least one
    // row.
    const int band = static_cast<int>(grid[first].z);
    size_t end = first;
    while (end < Rows && static_cast<int>(grid[end].z) == band) ++end;
    const int firstLine = GridLine(static_cast<int>(first));
    const int lastLine =
        end < Rows ? GridLine(static_cast<int>(end)) - 1 : GridLine(static_cast<int>(Rows) - 1);
    const double mean = cmath::Sqrt(static_cast<double>(firstLine) * lastLine);
    size_t row = first;
    for (size_t r = first; r < end; ++r) {
      const double d = GridLine(static_cast<int>(r)) - mean;
      const double best = GridLine(static_cast<int>(row)) - mean;
      // The strict comparison keeps the lower row on a tie.
      if ((d < 0 ? -d : d) < (best < 0 ? -best : best)) row = r;
    }
    t.rows[t.count++] = {firstLine, lastLine, 0, static_cast<int32_t>(row)};
    first = end;
  }
  return t;
}

}  // namespace

// The lower rates use neither replacements nor a ceiling. The same 132 lines now end at 7500 Hz
// here, 10335.9 Hz at 22.05 kHz and 11250 Hz at 24 kHz.
constexpr std::array<GridRow, kLowerRateGridRows> Grid16000 =
    MakeGrid<kLowerRateGridRows>(16000, kNoCeiling, false);
constexpr std::array<GridRow, kLowerRateGridRows> Grid22050 =
    MakeGrid<kLowerRateGridRows>(22050, kNoCeiling, false);
constexpr std::array<GridRow, kLowerRateGridRows> Grid24000 =
    MakeGrid<kLowerRateGridRows>(24000, kNoCeiling, false);
// The sizes in the header are the rules' counts.
static_assert(MakeTonalRanges(16000).count == 3 && MakeTonalRanges(22050).count == 3 &&
              MakeTonalRanges(24000).count == 3);
static_assert(MakeNoiseBands(Grid16000).count == 21 && MakeNoiseBands(Grid22050).count == 23 &&
              MakeNoiseBands(Grid24000).count == 23);
constexpr std::array<TonalRange, 3> TonalRanges16000 = FirstRows<3>(MakeTonalRanges(16000));
constexpr std::array<TonalRange, 3> TonalRanges22050 = FirstRows<3>(MakeTonalRanges(22050));
constexpr std::array<TonalRange, 3> TonalRanges24000 = FirstRows<3>(MakeTonalRanges(24000));
constexpr std::array<NoiseBand, 21> NoiseBands16000 = FirstRows<21>(MakeNoiseBands(Grid16000));
constexpr std::array<NoiseBand, 23> NoiseBands22050 = FirstRows<23>(MakeNoiseBands(Grid22050));
constexpr std::array<NoiseBand, 23> NoiseBands24000 = FirstRows<23>(MakeNoiseBands(Grid24000));

namespace {

// A table and the number of its rows.
template <class Row>
struct Extent {
  // Points into a table with static storage; owns nothing.
  const Row* rows;
  int count;
};

// The position of rows among the tables of every sampling rate (32, 44.1,
// 48, 16, 22.05, 24 kHz), or -1 for any other table or for fewer rows.
template <class Row>
int RateOfTable(const Row* rows, int count, const Extent<Row> (&tables)[6]) {
  for (int i = 0; i < 6; ++i) {
    // Compares addresses, not contents: a copy of a table is not recognised. The count must match
    // exactly, too.
    if (rows == tables[i].rows && count == tables[i].count) return i;
  }
  return -1;
}

// The order fixes the rate index. kRowOfLine, kGridColumns, kBandTables and kNoisePlans must keep
// the same order, or a lookup would return another rate's data.
constexpr Extent<GridRow> kGrids[6] = {{Grid32000.data(), 132}, {Grid44100.data(), 130},
                                       {Grid48000.data(), 126}, {Grid16000.data(), 132},
                                       {Grid22050.data(), 132}, {Grid24000.data(), 132}};

template <size_t Rows>
constexpr std::array<uint8_t, 513> MakeRowOfLine(const std::array<GridRow, Rows>& grid) {
  // Row numbers are stored in a byte.
  static_assert(Rows <= 256);
  std::array<uint8_t, 513> t{};
  size_t r = 0;
  for (int k = 0; k <= 512; ++k) {
    while (r + 1 < Rows && grid[r + 1].startLine <= k) ++r;
    t[static_cast<size_t>(k)] = static_cast<uint8_t>(r);
  }
  return t;
}

// Per rate, in kGrids' order.
constexpr std::array<uint8_t, 513> kRowOfLine[6] = {
    MakeRowOfLine(Grid32000), MakeRowOfLine(Grid44100), MakeRowOfLine(Grid48000),
    MakeRowOfLine(Grid16000), MakeRowOfLine(Grid22050), MakeRowOfLine(Grid24000)};

}  // namespace

const uint8_t* RowOfLineTable(const GridRow* grid, int gridRows) {
  const int rate = RateOfTable(grid, gridRows, kGrids);
  return rate < 0 ? nullptr : kRowOfLine[rate].data();
}

namespace {

template <size_t Rows>
constexpr GridColumns MakeGridColumns(const std::array<GridRow, Rows>& grid) {
  static_assert(Rows <= kGridRowsAtMost);
  // The zeroes matter: they supply the padding after the last rate. Grids with fewer than 132 rows
  // have more of them, from z[126] on at 48 kHz.
  GridColumns t{};
  for (size_t r = 0; r < Rows; ++r) {
    t.z[r] = grid[r].z;
    t.quietPower[r] = grid[r].quietPower;
  }
  return t;
}

constexpr GridColumns kGridColumns[6] = {MakeGridColumns(Grid32000), MakeGridColumns(Grid44100),
                                         MakeGridColumns(Grid48000), MakeGridColumns(Grid16000),
                                         MakeGridColumns(Grid22050), MakeGridColumns(Grid24000)};

}  // namespace

const GridColumns* GridColumnsFor(const GridRow* grid, int gridRows) {
  const int rate = RateOfTable(grid, gridRows, kGrids);
  return rate < 0 ? nullptr : &kGridColumns[rate];
}

constexpr std::array<SpreadRange, 132> Spread32000 = MakeSpread(Grid32000);
constexpr std::array<SpreadRange, 130> Spread44100 = MakeSpread(Grid44100);
constexpr std::array<SpreadRange, 126> Spread48000 = MakeSpread(Grid48000);
constexpr std::array<SubbandRowRange, 32> SubbandRows32000 = MakeSubbandRows<132>();
constexpr std::array<SubbandRowRange, 32> SubbandRows44100 = MakeSubbandRows<130>();
constexpr std::array<SubbandRowRange, 32> SubbandRows48000 = MakeSubbandRows<126>();
constexpr std::array<SpreadRange, kLowerRateGridRows> Spread16000 = MakeSpread(Grid16000);
constexpr std::array<SpreadRange, kLowerRateGridRows> Spread22050 = MakeSpread(Grid22050);
constexpr std::array<SpreadRange, kLowerRateGridRows> Spread24000 = MakeSpread(Grid24000);

constexpr std::array<TonalRange, 4> TonalRanges32000 = {
    {{2, 96, 2, 0}, {97, 192, 3, 0}, {193, 384, 6, 0}, {385, 500, 12, 0}}};
// Written out because MakeTonalRanges would give other ends here: 70, 139 and 279 instead of 64,
// 128 and 256. The last range stops at 464, the line of this grid's last row.
constexpr std::array<TonalRange, 4> TonalRanges44100 = {
    {{2, 64, 2, 0}, {65, 128, 3, 0}, {129, 256, 6, 0}, {257, 464, 12, 0}}};
constexpr std::array<TonalRange, 4> TonalRanges48000 = {
    {{2, 64, 2, 0}, {65, 128, 3, 0}, {129, 256, 6, 0}, {257, 500, 12, 0}}};

// The written-out bands end on grid lines, so where the grid skips lines some fall between two
// bands: 55, 65 and 75 here belong to none. The bands made by rule at the lower rates have no such
// gaps.
constexpr std::array<NoiseBand, 25> NoiseBands32000 = {
    {{1, 1, 0, 0},      {2, 3, 0, 1},       {4, 6, 0, 4},       {7, 10, 0, 7},
     {11, 13, 0, 11},   {14, 17, 0, 14},    {18, 21, 0, 18},    {22, 25, 0, 22},
     {26, 30, 0, 27},   {31, 35, 0, 32},    {36, 41, 0, 37},    {42, 47, 0, 43},
     {48, 54, 0, 48},   {56, 64, 0, 53},    {66, 74, 0, 58},    {76, 88, 0, 64},
     {90, 104, 0, 71},  {108, 124, 0, 76},  {128, 148, 0, 81},  {152, 176, 0, 88},
     {180, 208, 0, 95}, {216, 248, 0, 100}, {256, 296, 0, 105}, {304, 368, 0, 113},
     {376, 480, 0, 124}}};
constexpr std::array<NoiseBand, 27> NoiseBands44100 = {
    {{1, 1, 0, 0},       {2, 2, 0, 1},       {3, 3, 0, 2},      {4, 5, 0, 3},
     {6, 7, 0, 5},       {8, 10, 0, 8},      {11, 13, 0, 11},   {14, 16, 0, 14},
     {17, 19, 0, 17},    {20, 22, 0, 20},    {23, 26, 0, 23},   {27, 30, 0, 27},
     {31, 35, 0, 32},    {36, 40, 0, 37},    {41, 46, 0, 42},   {47, 54, 0, 48},
     {56, 64, 0, 53},    {66, 74, 0, 58},    {76, 90, 0, 64},   {92, 104, 0, 71},
     {108, 124, 0, 76},  {128, 148, 0, 81},  {152, 176, 0, 88}, {180, 216, 0, 96},
     {224, 264, 0, 101}, {272, 360, 0, 110}, {368, 464, 0, 122}}};
constexpr std::array<NoiseBand, 27> NoiseBands48000 = {
    {{1, 1, 0, 0},       {2, 2, 0, 1},      {3, 3, 0, 2},      {4, 5, 0, 3},      {6, 7, 0, 5},
     {8, 9, 0, 7},       {10, 12, 0, 10},   {13, 14, 0, 12},   {15, 17, 0, 15},   {18, 20, 0, 18},
     {21, 24, 0, 21},    {25, 27, 0, 25},   {28, 32, 0, 29},   {33, 37, 0, 34},   {38, 42, 0, 39},
     {43, 50, 0, 45},    {52, 58, 0, 50},   {60, 70, 0, 55},   {72, 82, 0, 61},   {84, 100, 0, 69},
     {104, 116, 0, 74},  {120, 136, 0, 79}, {140, 164, 0, 85}, {168, 200, 0, 93}, {208, 248, 0, 99},
     {256, 328, 0, 107}, {336, 432, 0, 118}}};

namespace {

// Works in two stages: the bands are first shared out among the lanes, then the lanes are replayed
// on a common clock that counts lines, and a segment is cut whenever a band ends.
template <size_t Bands>
constexpr NoisePlan MakeNoisePlan(const std::array<NoiseBand, Bands>& bands) {
  static_assert(Bands <= kMaxPlannedBands);
  int length[Bands] = {};
  for (size_t b = 0; b < Bands; ++b) length[b] = bands[b].lastLine - bands[b].firstLine + 1;
  // Longest first (the lower band first among equals), each to the least
  // loaded lane (the lowest among equals): laneBand[l][..] in the lane's order.
  bool placed[Bands] = {};
  // laneBands[l] is the number of bands in lane l, load[l] the sum of their lines.
  int laneBand[kNoiseLanes][Bands] = {}, laneBands[kNoiseLanes] = {}, load[kNoiseLanes] = {};
  for (size_t n = 0; n < Bands; ++n) {
    size_t pick = 0;
    while (placed[pick]) ++pick;
    for (size_t b = pick + 1; b < Bands; ++b) {
      if (!placed[b] && length[b] > length[pick]) pick = b;
    }
    placed[pick] = true;
    int lane = 0;
    for (int l = 1; l < kNoiseLanes; ++l) {
      if (load[l] < load[lane]) lane = l;
    }
    laneBand[lane][laneBands[lane]++] = static_cast<int>(pick);
    load[lane] += length[pick];
  }
  // Segments end where some band ends, in time order.
  NoisePlan plan{};
  // next[l] is the position in lane l's list of the band being summed, start[l] the time at which
  // that band began.
  int next[kNoiseLanes] = {}, start[kNoiseLanes] = {};
  int time = 0;
  for (;;) {
    int end = -1;
    for (int l = 0; l < kNoiseLanes; ++l) {
      if (next[l] < laneBands[l]) {
        // The earliest end among the running bands closes the segment. At 48 kHz the lanes begin
        // with bands of 97, 73, 41 and 33 lines, so the first segment has 33 steps and ends band
        // 23 in lane 3. The second runs to time 41, with 8 steps, and ends band 24 in lane 2.
        const int e = start[l] + length[laneBand[l][next[l]]];
        end = end < 0 || e < end ? e : end;
      }
    }
    if (end < 0) break;
    // At least one band ends per segment, so there are no more segments than bands and the array
    // of kMaxPlannedBands holds them.
    NoiseSegment& g = plan.segments[plan.segmentCount++];
    g.steps = static_cast<int16_t>(end - time);
    for (int l = 0; l < kNoiseLanes; ++l) {
      g.line[l] = 0;
      g.ends[l] = -1;
      if (next[l] == laneBands[l]) continue;
      const int band = laneBand[l][next[l]];
      g.line[l] =
          static_cast<int16_t>(bands[static_cast<size_t>(band)].firstLine + time - start[l]);
      if (start[l] + length[band] == end) {
        g.ends[l] = static_cast<int8_t>(band);
        start[l] = end;
        ++next[l];
      }
    }
    time = end;
  }
  return plan;
}

// The band tables of every rate, in kGrids' order.
template <size_t N>
constexpr Extent<NoiseBand> ExtentOf(const std::array<NoiseBand, N>& bands) {
  return {bands.data(), static_cast<int>(N)};
}
constexpr Extent<NoiseBand> kBandTables[6] = {ExtentOf(NoiseBands32000), ExtentOf(NoiseBands44100),
                                              ExtentOf(NoiseBands48000), ExtentOf(NoiseBands16000),
                                              ExtentOf(NoiseBands22050), ExtentOf(NoiseBands24000)};

constexpr NoisePlan kNoisePlans[6] = {
    MakeNoisePlan(NoiseBands32000), MakeNoisePlan(NoiseBands44100), MakeNoisePlan(NoiseBands48000),
    MakeNoisePlan(NoiseBands16000), MakeNoisePlan(NoiseBands22050), MakeNoisePlan(NoiseBands24000)};

}  // namespace

const NoisePlan* NoisePlanFor(const NoiseBand* bands, int bandCount) {
  const int rate = RateOfTable(bands, bandCount, kBandTables);
  return rate < 0 ? nullptr : &kNoisePlans[rate];
}

// Indexed by the regions of MakeSpread. In each row c4 is -c0, so the level multiplies the
// distance zt - zm, and c1 + c3 is -0.275 dB per Bark of the masker's rate. Neighbouring regions
// give the same level at distances -1, 0 and 1; changing one row alone would open a step there. At
// distance 0 a 60 dB masker at 10 Bark gives 60 - 2.75 - 6.025 = 51.225 dB.
constexpr SpreadCoefficients TonalSpread[4] = {
    Coefficients(0.0, 17.0, 0.6, -17.275, 0.0, 4.975),
    Coefficients(0.4, 6.0, 1.0, -6.275, -0.4, -6.025),
    Coefficients(0.0, -17.0, 1.0, 16.725, 0.0, -6.025),
    Coefficients(0.15, -17.0, 0.85, 16.725, -0.15, -6.025),
};
// The same slopes as for tones, but with -0.175 dB per Bark and a constant 4 dB higher: the 60 dB
// masker at 10 Bark gives 56.225 dB at distance 0.
constexpr SpreadCoefficients NoiseSpread[4] = {
    Coefficients(0.0, 17.0, 0.6, -17.175, 0.0, 8.975),
    Coefficients(0.4, 6.0, 1.0, -6.175, -0.4, -2.025),
    Coefficients(0.0, -17.0, 1.0, 16.825, 0.0, -2.025),
    Coefficients(0.15, -17.0, 0.85, 16.825, -0.15, -2.025),
};

}  // namespace aenc
