// SPDX-License-Identifier: MIT
// The psychoacoustic model: transform, tables, maskers, threshold and SMR.
#include "psycho/psycho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "filterbank/filterbank.h"
#include "interface/configure.h"
#include "interface/frame_encode.h"
#include "quant/quant.h"
#include "tables/fft_tables.h"
#include "tables/level_tables.h"
#include "tables/psycho_tables.h"
#include "tables/scalefactor_tables.h"
#include "test_context.h"

namespace aenc {
namespace {

using test::ScopedContext;

std::vector<float> Spectrum(const std::vector<float>& block) {
  std::vector<float> s(1024);
  int bins = 0;
  PowerSpectrum(FftWindowTable.data(), block.data(), 320, block.data() + 320, 704, bins, s.data());
  EXPECT_EQ(bins, 513);
  return s;
}

TEST(Fft, PowerSpectrumEqualsADirectDft) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> block(1024);
  for (float& x : block) x = u(rng);
  const std::vector<float> p = Spectrum(block);
  double peak = 0;
  std::vector<double> ref(513);
  for (int k = 0; k <= 512; ++k) {
    double re = 0, im = 0;
    for (int n = 0; n < 1024; ++n) {
      const double xw = static_cast<double>(block[n] * FftWindowTable[n]);
      re += xw * std::cos(2 * std::numbers::pi * k * n / 1024);
      im -= xw * std::sin(2 * std::numbers::pi * k * n / 1024);
    }
    ref[k] = 1073676289.0 / (1024.0 * 1024.0) * (re * re + im * im);
    peak = std::max(peak, ref[k]);
  }
  for (int k = 0; k <= 512; ++k) ASSERT_NEAR(p[k], ref[k], 2e-5 * peak + 1e-3 * ref[k]) << k;

  std::vector<float> half(1024);
  RealFft(FftWindowTable.data(), block.data(), 1024, nullptr, 0, half.data(), FftSineTable.data());
  double re = 0;
  for (int n = 0; n < 1024; ++n)
    re += static_cast<double>(block[n] * FftWindowTable[n]) *
          std::cos(2 * std::numbers::pi * 3 * n / 1024);
  EXPECT_NEAR(half[3], re, 1e-3);
}

TEST(Fft, WorkedNumbersAndTables) {
  std::vector<float> sine(1024), ones(1024, 1.0f), zeros(1024, 0.0f);
  for (int n = 0; n < 1024; ++n)
    sine[n] = static_cast<float>(std::sin(2 * std::numbers::pi * 64 * n / 1024));
  const auto ps = Spectrum(sine);
  EXPECT_NEAR(ps[64], 1.786e8, 0.002e8);
  EXPECT_NEAR(ps[63], 4.48e7, 0.01e7);
  EXPECT_NEAR(ps[65], 4.48e7, 0.01e7);
  EXPECT_NEAR(10 * std::log10(ps[64]), 82.5, 0.05);
  const auto pc = Spectrum(ones);
  EXPECT_NEAR(pc[0], 7.144e8, 0.002e8);
  EXPECT_NEAR(pc[1], 1.791e8, 0.002e8);
  for (float v : Spectrum(zeros)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(FftWindowTable[0], 0.0f);
  EXPECT_EQ(FftWindowTable[1023], 0.0f);
  EXPECT_FLOAT_EQ(FftWindowTable[511], 1.6329893f);
  EXPECT_EQ(FftWindowTable[512], FftWindowTable[511]);
  EXPECT_EQ(FftSineTable[0], 0.0f);
  EXPECT_EQ(FftSineTable[256], 1.0f);
}

double DbOf(float power) { return 10 * std::log10(static_cast<double>(power)); }

TEST(PsychoTables, TellingRows) {
  struct Row {
    const GridRow* grid;
    int last;
    double z0, db0, zLast, dbLast;
  } rows[] = {{Grid32000.data(), 131, 0.309, 58.23, 23.923, 51.04},
              {Grid44100.data(), 129, 0.425, 45.05, 24.573, 69.13},
              {Grid48000.data(), 125, 0.463, 42.10, 24.597, 68.00}};
  for (const Row& r : rows) {
    EXPECT_FLOAT_EQ(r.grid[0].z, static_cast<float>(r.z0));
    EXPECT_NEAR(DbOf(r.grid[0].quietPower), r.db0, 1e-4);
    EXPECT_FLOAT_EQ(r.grid[r.last].z, static_cast<float>(r.zLast));
    EXPECT_NEAR(DbOf(r.grid[r.last].quietPower), r.dbLast, 1e-4);
    EXPECT_EQ(r.grid[0].startLine, 0);
    EXPECT_EQ(r.grid[48].startLine, 48);
    EXPECT_EQ(r.grid[49].startLine, 50);
  }
  EXPECT_FLOAT_EQ(Grid44100[49].z, 13.825f);
  EXPECT_NEAR(DbOf(Grid44100[61].quietPower), -4.65, 1e-4);
  EXPECT_NEAR(DbOf(Grid48000[115].quietPower), 68.0, 1e-4);

  auto spread = [](const SpreadRange& s) {
    return std::vector<int>{s.firstRow, s.count[0], s.count[1], s.count[2], s.count[3]};
  };
  EXPECT_EQ(spread(Spread32000[0]), (std::vector<int>{0, 0, 0, 4, 26}));
  EXPECT_EQ(spread(Spread44100[60]), (std::vector<int>{45, 10, 5, 8, 48}));
  EXPECT_EQ(spread(Spread48000[125]), (std::vector<int>{93, 14, 18, 1, 0}));

  for (const auto* rows32 : {&SubbandRows32000, &SubbandRows44100, &SubbandRows48000}) {
    const auto& s = *rows32;
    EXPECT_EQ(s[0].firstRow, 0);
    EXPECT_EQ(s[0].lastRow, 14);
    EXPECT_EQ(s[1].firstRow, 15);
    EXPECT_EQ(s[1].lastRow, 30);
    EXPECT_EQ(s[2].firstRow, 31);
    EXPECT_EQ(s[2].lastRow, 46);
    EXPECT_EQ(s[3].firstRow, 47);
    EXPECT_EQ(s[3].lastRow, 54);
    EXPECT_EQ(s[12].firstRow, 95);
    EXPECT_EQ(s[12].lastRow, 96);
  }
  EXPECT_EQ(SubbandRows32000[29].firstRow, 129);
  EXPECT_EQ(SubbandRows32000[29].lastRow, 130);
  EXPECT_EQ(SubbandRows32000[31].firstRow, 131);
  EXPECT_EQ(SubbandRows32000[31].lastRow, 131);
}

// The index of the smallest scalefactor not below m, by search.
int SmallestScalefactorNotBelow(float m) {
  int best = 0;
  for (int i = 0; i < 63; ++i)
    if (ScalefactorTable[static_cast<size_t>(i)] >= m) best = i;
  return best;
}

TEST(PsychoTables, RowOfEveryLineAndTheGridColumns) {
  auto check = [](const auto& grid) {
    const uint8_t* rows = RowOfLineTable(grid.data(), static_cast<int>(grid.size()));
    ASSERT_NE(rows, nullptr);
    for (int k = 0; k <= 512; ++k) {
      size_t want = 0;
      for (size_t r = 0; r < grid.size(); ++r) {
        if (grid[r].startLine <= k) want = r;
      }
      ASSERT_EQ(rows[k], want) << k;
    }
    // Fewer rows than the grid has: no table.
    EXPECT_EQ(RowOfLineTable(grid.data(), static_cast<int>(grid.size()) - 1), nullptr);
    // The grid's columns, and zero rates past its last row.
    const GridColumns* columns = GridColumnsFor(grid.data(), static_cast<int>(grid.size()));
    ASSERT_NE(columns, nullptr);
    for (size_t r = 0; r < grid.size(); ++r) {
      ASSERT_EQ(columns->z[r], static_cast<double>(grid[r].z)) << r;
      ASSERT_EQ(columns->quietPower[r], grid[r].quietPower) << r;
    }
    for (size_t r = grid.size(); r < grid.size() + kGridRatePadding; ++r)
      EXPECT_EQ(columns->z[r], 0.0);
    EXPECT_EQ(GridColumnsFor(grid.data(), static_cast<int>(grid.size()) - 1), nullptr);
  };
  check(Grid32000);
  check(Grid44100);
  check(Grid48000);
  check(Grid16000);
  check(Grid22050);
  check(Grid24000);
}

// The tables of the lower sampling frequencies follow from their rules; the
// rules are checked against the standard's formulas evaluated here and
// against the 32 and 48 kHz tables that the standard lists.
TEST(PsychoTables, LowerRatesFollowTheirRules) {
  struct Rate {
    int rate;
    const std::array<GridRow, kLowerRateGridRows>& grid;
    const std::array<SpreadRange, kLowerRateGridRows>& spread;
    std::span<const TonalRange> tonal;
    std::span<const NoiseBand> bands;
    size_t bandCount;
    int tonalEnds[2];  // lines nearest 3 and 6 kHz
  } rates[] = {{16000, Grid16000, Spread16000, TonalRanges16000, NoiseBands16000, 21, {192, 384}},
               {22050, Grid22050, Spread22050, TonalRanges22050, NoiseBands22050, 23, {139, 279}},
               {24000, Grid24000, Spread24000, TonalRanges24000, NoiseBands24000, 23, {128, 256}}};
  for (const Rate& r : rates) {
    SCOPED_TRACE(r.rate);
    // The grid: the 32 kHz grid's lines, rates and thresholds in quiet by
    // the formulas in double.
    for (int row = 0; row < kLowerRateGridRows; ++row) {
      ASSERT_EQ(r.grid[row].startLine, Grid32000[row].startLine);
      const int line = row + 1 < kLowerRateGridRows ? Grid32000[row + 1].startLine : 480;
      const double f = line * r.rate / 1024.0;
      const double z = 13.0 * std::atan(0.00076 * f) + 3.5 * std::atan(std::pow(f / 7500.0, 2));
      const double k = f / 1000.0;
      const double db = 3.64 * std::pow(k, -0.8) - 6.5 * std::exp(-0.6 * std::pow(k - 3.3, 2)) +
                        0.001 * std::pow(k, 4);
      ASSERT_NEAR(r.grid[row].z, z, 5.1e-4) << row;
      ASSERT_NEAR(DbOf(r.grid[row].quietPower), db, 5.1e-3) << row;
    }
    // Spreading: the rows within -3 to 8 Bark of each row, per region.
    for (int i = 0; i < kLowerRateGridRows; ++i) {
      int first = -1, count[4] = {0, 0, 0, 0};
      for (int j = 0; j < kLowerRateGridRows; ++j) {
        const float dz = r.grid[j].z - r.grid[i].z;
        if (dz < -3.0f || dz >= 8.0f) continue;
        if (first < 0) first = j;
        ++count[dz < -1.0f ? 0 : dz < 0.0f ? 1 : dz < 1.0f ? 2 : 3];
      }
      ASSERT_EQ(r.spread[i].firstRow, first) << i;
      for (int q = 0; q < 4; ++q) ASSERT_EQ(r.spread[i].count[q], count[q]) << i;
    }
    // Tonal ranges: the lines nearest 3 and 6 kHz, then line 500.
    ASSERT_EQ(r.tonal.size(), 3u);
    EXPECT_EQ(r.tonal[0].firstLine, 2);
    EXPECT_EQ(r.tonal[0].lastLine, r.tonalEnds[0]);
    EXPECT_EQ(r.tonal[1].firstLine, r.tonalEnds[0] + 1);
    EXPECT_EQ(r.tonal[1].lastLine, r.tonalEnds[1]);
    EXPECT_EQ(r.tonal[2].firstLine, r.tonalEnds[1] + 1);
    EXPECT_EQ(r.tonal[2].lastLine, 500);
    EXPECT_EQ(r.tonal[0].width, 2);
    EXPECT_EQ(r.tonal[1].width, 3);
    EXPECT_EQ(r.tonal[2].width, 6);
    // Noise bands: one per Bark, every line from 1 to 480 in exactly one,
    // the masker on a row of the band whose line is nearest the band's
    // geometric mean.
    ASSERT_EQ(r.bands.size(), r.bandCount);
    int next = 1;
    for (size_t b = 0; b < r.bands.size(); ++b) {
      const NoiseBand& band = r.bands[b];
      ASSERT_EQ(band.firstLine, next) << b;
      next = band.lastLine + 1;
      const int row = band.row;
      EXPECT_EQ(static_cast<size_t>(r.grid[row].z), b) << b;
      const int line = row + 1 < kLowerRateGridRows ? r.grid[row + 1].startLine : 480;
      EXPECT_GE(line, band.firstLine);
      EXPECT_LE(line, band.lastLine);
      EXPECT_LE(std::abs(line - std::sqrt(1.0 * band.firstLine * band.lastLine)), 4.0) << b;
    }
    EXPECT_EQ(next, 481);
  }
  // The tonal rule gives the 32 and 48 kHz ranges the standard lists.
  for (const auto* t : {&TonalRanges32000, &TonalRanges48000}) {
    const double rate = t == &TonalRanges32000 ? 32000.0 : 48000.0;
    for (int q = 0; q < 3; ++q)
      EXPECT_EQ((*t)[q].lastLine, std::lround(3000.0 * (1 << q) * 1024.0 / rate)) << q;
  }
}

TEST(PsychoTables, NoisePlanAddsEveryBandsLinesOnceInOrder) {
  auto check = [](const auto& bands, const auto& grid) {
    const int n = static_cast<int>(bands.size());
    const NoisePlan* plan = NoisePlanFor(bands.data(), n);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(NoisePlanFor(bands.data(), n - 1), nullptr);
    // Replayed lane by lane, the plan must add each band's lines in order,
    // each once, from a cleared sum, and hand every band over exactly once.
    std::vector<int> nextLine(static_cast<size_t>(n), -1), handed(static_cast<size_t>(n), 0);
    int open[kNoiseLanes] = {-1, -1, -1, -1};
    int steps = 0, lines = 0;
    for (int g = 0; g < plan->segmentCount; ++g) {
      const NoiseSegment& s = plan->segments[g];
      ASSERT_GT(s.steps, 0);
      steps += s.steps;
      for (int l = 0; l < kNoiseLanes; ++l) {
        int band = open[l];
        if (band < 0) {  // a new band starts here, or the lane is idle
          for (int b = 0; b < n && band < 0; ++b) {
            if (nextLine[b] < 0 && bands[b].firstLine == s.line[l] && handed[b] == 0) band = b;
          }
          if (band < 0) {
            ASSERT_EQ(s.ends[l], -1);
            continue;
          }
          nextLine[band] = bands[band].firstLine;
        }
        ASSERT_EQ(s.line[l], nextLine[band]) << band;
        nextLine[band] += s.steps;
        lines += s.steps;
        ASSERT_LE(nextLine[band], bands[band].lastLine + 1) << band;
        if (s.ends[l] >= 0) {
          ASSERT_EQ(s.ends[l], band);
          ASSERT_EQ(nextLine[band], bands[band].lastLine + 1) << band;
          handed[band] += 1;
          open[l] = -1;
        } else {
          ASSERT_LT(nextLine[band], bands[band].lastLine + 1) << band;
          open[l] = band;
        }
      }
    }
    int total = 0;
    for (int b = 0; b < n; ++b) {
      EXPECT_EQ(handed[b], 1) << b;
      total += bands[b].lastLine - bands[b].firstLine + 1;
    }
    EXPECT_EQ(lines, total);
    // Balanced: the longest lane takes at most the longest band more than
    // an even share.
    EXPECT_LE(steps, total / kNoiseLanes + 97);

    // The planned sums equal the plain ones: the same masker list as from a
    // copy of the table, which has no plan.
    const std::vector<NoiseBand> copy(bands.begin(), bands.end());
    std::mt19937 random(7);
    std::exponential_distribution<float> power(1e-3f);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<float> P(513);
      for (float& p : P) p = power(random);
      Masker planned[kMaxMaskers], plain[kMaxMaskers];
      int u = 0, v = 0;
      FindNoiseMaskers(P.data(), n, bands.data(), 1.0f, grid.data(), u, planned);
      FindNoiseMaskers(P.data(), n, copy.data(), 1.0f, grid.data(), v, plain);
      ASSERT_EQ(u, v);
      for (int i = 0; i < u; ++i) {
        ASSERT_EQ(planned[i].row, plain[i].row);
        ASSERT_EQ(planned[i].power, plain[i].power);
      }
    }
  };
  check(NoiseBands32000, Grid32000);
  check(NoiseBands44100, Grid44100);
  check(NoiseBands48000, Grid48000);
  check(NoiseBands16000, Grid16000);
  check(NoiseBands22050, Grid22050);
  check(NoiseBands24000, Grid24000);
}

TEST(Scalefactors, EstimateEqualsTheDefinitionEverywhere) {
  const auto direct = SmallestScalefactorNotBelow;
  for (float m = 1e-7f; m < 2.5f; m *= 1.0001f) ASSERT_EQ(ScalefactorIndexOf(m), direct(m)) << m;
  for (int i = 0; i < 63; ++i) {  // each table value and its neighbours
    const float v = ScalefactorTable[i];
    for (float m : {v, std::nextafter(v, 0.0f), std::nextafter(v, 10.0f)})
      ASSERT_EQ(ScalefactorIndexOf(m), direct(m)) << i;
  }
  for (float m : {0.0f, -0.0f, 1e-40f, std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(ScalefactorIndexOf(m), direct(m)) << m;
  EXPECT_EQ(ScalefactorIndexOf(1.0f), 3);
  EXPECT_EQ(ScalefactorIndexOf(std::nextafter(1.0f, 2.0f)), 2);
  EXPECT_EQ(ScalefactorIndexOf(2.0f), 0);
  EXPECT_EQ(ScalefactorIndexOf(5.0f), 0);
  EXPECT_EQ(ScalefactorIndexOf(1e30f), 0);
  EXPECT_EQ(ScalefactorTable[0], 2.0f);
  EXPECT_EQ(ScalefactorTable[3], 1.0f);
  EXPECT_FLOAT_EQ(ScalefactorTable[62], 1.2015544e-6f);
  EXPECT_EQ(InvScalefactorTable[0], 0.5f);
  EXPECT_FLOAT_EQ(InvScalefactorTable[62], 832255.3f);
}

TEST(Scalefactors, StageGivesTheSmallestScalefactorNotBelowEachBlockPeak) {
  ScopedContext c;
  Context& in = c.internal();
  SetupLayer2(in);
  FrameSampleRefs refs{};
  WireFrameReferences(in, nullptr, nullptr, refs);
  std::vector<float> left(1152), right(1152);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_int_distribution<int> pick(0, 62);
  for (std::vector<float>* samples : {&left, &right}) {
    for (int t = 0; t < 36; ++t) {
      for (int sb = 0; sb < 32; ++sb) {  // magnitudes across the whole table, and its values
        const float scale = ScalefactorTable[static_cast<size_t>(pick(rng))];
        (*samples)[32 * t + sb] = t % 5 == 0 ? -scale : u(rng) * scale;
      }
    }
  }
  for (int sb = 0; sb < 3; ++sb) {  // silence, a subnormal and a peak above 2
    for (int t = 0; t < 12; ++t) left[32 * t + sb] = 0.0f;
  }
  left[32 * 3 + 1] = -1e-40f;
  left[32 * 5 + 2] = 2.5f;
  const FloatPair f{{left.data(), right.data()}};
  ComputeScalefactors(in, f, in.scalefactorIndexRefs);
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<float>& samples = ch == 0 ? left : right;
    for (int b = 0; b < 3; ++b) {
      for (int sb = 0; sb < in.usedSubbands; ++sb) {
        float peak = 0.0f;
        for (int t = 12 * b; t < 12 * b + 12; ++t)
          peak = std::max(peak, std::fabs(samples[static_cast<size_t>(32 * t + sb)]));
        EXPECT_EQ(in.scalefactorIndex[ch][b][sb], SmallestScalefactorNotBelow(peak))
            << ch << " " << b << " " << sb;
      }
    }
  }
}

TEST(Scalefactors, ScfsiPatterns) {
  struct Case {
    int in[3], out[3], scfsi, widths[3];
  } cases[] = {
      {{62, 62, 62}, {62, 62, 62}, 2, {6, 0, 0}}, {{10, 12, 14}, {10, 10, 10}, 2, {6, 0, 0}},
      {{14, 12, 10}, {10, 10, 10}, 2, {0, 0, 6}}, {{12, 13, 10}, {12, 12, 10}, 1, {6, 0, 6}},
      {{12, 13, 11}, {11, 11, 11}, 2, {6, 0, 0}}, {{10, 11, 10}, {10, 10, 10}, 2, {6, 0, 0}},
      {{5, 9, 5}, {5, 9, 5}, 0, {6, 6, 6}},       {{9, 5, 9}, {9, 5, 9}, 0, {6, 6, 6}},
      {{20, 10, 10}, {20, 10, 10}, 3, {6, 6, 0}},
  };
  for (const Case& k : cases) {
    ScopedContext c;
    Context& in = c.internal();
    SetupLayer2(in);
    FrameSampleRefs refs{};
    WireFrameReferences(in, nullptr, nullptr, refs);
    for (int b = 0; b < 3; ++b) in.scalefactorIndex[0][b][5] = k.in[b];
    SelectScfsi(in, in.scfsiWidthRefs, in.scfsiCodeRefs, in.scalefactorWidthRefs,
                in.scalefactorIndexRefs, in.invScalefactorRefs);
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(in.scalefactorIndex[0][b][5], k.out[b]) << k.in[0] << k.in[1] << k.in[2];
      EXPECT_EQ(in.scalefactorWidth[0][b][5], k.widths[b]) << k.in[0] << k.in[1] << k.in[2];
      EXPECT_EQ(in.invScalefactor[0][b][5], InvScalefactorTable[k.out[b]]);
    }
    EXPECT_EQ(in.scfsiCode[0][0][5], k.scfsi);
    EXPECT_EQ(in.scfsiWidth[0][0][5], 2);
  }
}

TEST(Scalefactors, ScfsiOfEverySubbandFollowsThePatternTable) {
  // Random triples near each other (every difference class occurs) in all
  // subbands of both channels, eight at a time and one by one, against the
  // table read directly.
  std::mt19937 rng(4);
  auto classOf = [](int d) { return d <= -3 ? 0 : d < 0 ? 1 : d == 0 ? 2 : d < 3 ? 3 : 4; };
  for (int round = 0; round < 200; ++round) {
    ScopedContext c;
    Context& in = c.internal();
    SetupLayer2(in);
    FrameSampleRefs refs{};
    WireFrameReferences(in, nullptr, nullptr, refs);
    ASSERT_EQ(in.channels, 2u);
    ASSERT_NE(in.sblimit % 8, 0);  // whole groups of eight and a rest
    int given[2][3][kSubbands];
    for (uint32_t ch = 0; ch < in.channels; ++ch) {
      for (int sb = 0; sb < kSubbands; ++sb) {
        const int base = static_cast<int>(rng() % 63);
        for (int b = 0; b < 3; ++b) {
          const int i = std::clamp(base + static_cast<int>(rng() % 9) - 4, 0, 62);
          given[ch][b][sb] = in.scalefactorIndex[ch][b][sb] = i;
        }
      }
    }
    SelectScfsi(in, in.scfsiWidthRefs, in.scfsiCodeRefs, in.scalefactorWidthRefs,
                in.scalefactorIndexRefs, in.invScalefactorRefs);
    for (uint32_t ch = 0; ch < in.channels; ++ch) {
      for (int sb = 0; sb < in.sblimit; ++sb) {
        int i[3] = {given[ch][0][sb], given[ch][1][sb], given[ch][2][sb]};
        const ScfsiPattern& r = ScfsiPatternTable[classOf(i[0] - i[1])][classOf(i[1] - i[2])];
        if (r.keepLarger == 1 && i[2] < i[0]) i[0] = i[2];
        for (int b = 0; b < 3; ++b) {
          const int want = i[r.source[b]];
          ASSERT_EQ(in.scalefactorIndex[ch][b][sb], want) << ch << " " << sb << " " << b;
          ASSERT_EQ(in.scalefactorWidth[ch][b][sb], r.width[b]);
          ASSERT_EQ(in.invScalefactor[ch][b][sb], InvScalefactorTable[static_cast<size_t>(want)]);
        }
        ASSERT_EQ(in.scfsiCode[ch][0][sb], r.scfsi);
        ASSERT_EQ(in.scfsiWidth[ch][0][sb], 2);
      }
    }
  }
}

constexpr float kQuiet = 1.0f;

TEST(Maskers, SinusoidAtLine300At32kHz) {
  std::vector<float> P(513, 0.0f);
  P[300] = 1e7f;
  P[299] = P[301] = 2.5e6f;
  P[298] = P[302] = 1e5f;
  P[294] = 1.0f;  // inside the neighbourhood, outside the tonality test's reach
  Masker list[75];
  int t = 0, u = 0;
  FindTonalMaskers(P.data(), 4, TonalRanges32000.data(), kQuiet, 132, Grid32000.data(), t, list);
  ASSERT_EQ(t, 1);
  EXPECT_EQ(list[0].kind, 1);
  EXPECT_EQ(list[0].row, 109);
  EXPECT_FLOAT_EQ(list[0].power, 1e7f + 5e6f + 2e5f + 1.0f);
  for (int k = 294; k <= 306; ++k) EXPECT_EQ(P[k], 0.0f);
  FindNoiseMaskers(P.data(), 25, NoiseBands32000.data(), kQuiet, Grid32000.data(), u, list + t);
  EXPECT_EQ(u, 0);
}

// The tonal search line by line, as defined, for comparison.
void TonalSearchByLine(std::vector<float>& P, const TonalRange* ranges, int gridRows,
                       const GridRow* grid, std::vector<Masker>& list) {
  for (int q = 0; q < 4; ++q) {
    const TonalRange& range = ranges[q];
    for (int k = range.firstLine; k <= range.lastLine; ++k) {
      if (!(P[k - 1] < P[k] && P[k + 1] < P[k])) continue;
      const double t = static_cast<double>(P[k]) * 0.1995262315;
      bool tonal = true;
      for (int j = 2; j <= range.width && tonal; ++j) tonal = !(P[k + j] > t || P[k - j] > t);
      if (!tonal) continue;
      double sum = P[k];
      for (int j = 1; j <= range.width; ++j) sum += static_cast<double>(P[k - j]) + P[k + j];
      for (int j = -range.width; j <= range.width; ++j) P[k + j] = 0.0f;
      int r = 0;
      while (r + 1 < gridRows && grid[r + 1].startLine <= k) ++r;
      if (kQuiet * grid[r].quietPower > sum) continue;
      if (!list.empty() && static_cast<double>(grid[r].z) - 0.5 <= grid[list.back().row].z) {
        if (sum > list.back().power) list.back() = {1, r, static_cast<float>(sum)};
        continue;
      }
      list.push_back({1, r, static_cast<float>(sum)});
    }
  }
}

TEST(Maskers, TonalSearchEqualsTheLineByLineDefinition) {
  // Random spectra whose peaks have neighbours two lines away on either side
  // of the 7 dB bound t: the float just below t, t's nearest float, the one
  // above, and far from it; at ordinary and at tiny (subnormal) levels.
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int trial = 0; trial < 400; ++trial) {
    const float level = trial % 4 == 3 ? 1e-40f : 1e6f;
    std::vector<float> P(520, 0.0f);
    for (int k = 0; k < 513; ++k) P[static_cast<size_t>(k)] = level * u(rng) * u(rng);
    for (int k = 4; k < 505; k += 3 + static_cast<int>(u(rng) * 9)) {
      const float peak = level * (2.0f + 8.0f * u(rng));
      P[static_cast<size_t>(k)] = peak;
      P[static_cast<size_t>(k - 1)] = P[static_cast<size_t>(k + 1)] = 0.3f * peak;
      const float t = static_cast<float>(static_cast<double>(peak) * 0.1995262315);
      const float choices[] = {std::nextafter(t, 0.0f), t, std::nextafter(t, 1e30f), 0.1f * peak,
                               0.5f * peak};
      for (int side : {-2, 2})
        P[static_cast<size_t>(k + side)] = choices[static_cast<size_t>(u(rng) * 4.99f)];
    }
    for (int rate = 0; rate < 3; ++rate) {
      const TonalRange* ranges = rate == 0   ? TonalRanges32000.data()
                                 : rate == 1 ? TonalRanges44100.data()
                                             : TonalRanges48000.data();
      const GridRow* grid = rate == 0   ? Grid32000.data()
                            : rate == 1 ? Grid44100.data()
                                        : Grid48000.data();
      const int rows = rate == 0 ? 132 : rate == 1 ? 130 : 126;
      std::vector<float> mine = P, theirs = P;
      Masker list[75];
      int count = 0;
      FindTonalMaskers(mine.data(), 4, ranges, kQuiet, rows, grid, count, list);
      std::vector<Masker> want;
      TonalSearchByLine(theirs, ranges, rows, grid, want);
      ASSERT_EQ(count, static_cast<int>(want.size())) << trial << " " << rate;
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].row, want[static_cast<size_t>(i)].row);
        EXPECT_EQ(list[i].power, want[static_cast<size_t>(i)].power);
      }
      ASSERT_EQ(mine, theirs) << trial << " " << rate;
    }
  }
}

TEST(Maskers, MergingAudibilityAndLinesOutsideBands) {
  // Two peaks on rows 109 and 111, less than 0.5 Bark apart: the later
  // replaces the earlier only if strictly stronger.
  ASSERT_LE(Grid44100[111].z - 0.5f, Grid44100[109].z);
  for (float second : {2e9f, 1e9f}) {
    std::vector<float> P(513, 0.0f);
    P[300] = 1e9f;
    P[316] = second;
    Masker list[75];
    int t = 0;
    FindTonalMaskers(P.data(), 4, TonalRanges44100.data(), kQuiet, 130, Grid44100.data(), t, list);
    ASSERT_EQ(t, 1);
    EXPECT_EQ(list[0].row, second > 1e9f ? 111 : 109);
    EXPECT_EQ(P[316], 0.0f);  // cleared even when dropped
  }
  // Audibility: equal to the threshold survives for a tonal candidate, not
  // for a noise band.
  {
    std::vector<float> P(513, 0.0f);
    const float q = Grid44100[10].quietPower;  // line 10 -> row 10
    P[10] = q;
    Masker list[75];
    int t = 0;
    FindTonalMaskers(P.data(), 4, TonalRanges44100.data(), kQuiet, 130, Grid44100.data(), t, list);
    EXPECT_EQ(t, 1);
    std::vector<float> N(513, 0.0f);
    N[11] = N[12] = N[13] = Grid44100[11].quietPower / 3.0f;  // band 6, row 11
    int u = 0;
    const double sum = static_cast<double>(N[11]) * 3;
    FindNoiseMaskers(N.data(), 27, NoiseBands44100.data(), kQuiet, Grid44100.data(), u, list);
    EXPECT_EQ(u, sum > Grid44100[11].quietPower ? 1 : 0);
    N[13] *= 0.5f;
    FindNoiseMaskers(N.data(), 27, NoiseBands44100.data(), kQuiet, Grid44100.data(), u, list);
    EXPECT_EQ(u, 0);
  }
  // Power on line 0, between bands (line 55 at 32 kHz) and above the last
  // band yields no noise masker.
  {
    std::vector<float> P(513, 0.0f);
    P[0] = P[55] = P[490] = 1e9f;
    Masker list[75];
    int u = 0;
    FindNoiseMaskers(P.data(), 25, NoiseBands32000.data(), kQuiet, Grid32000.data(), u, list);
    EXPECT_EQ(u, 0);
  }
}

TEST(Threshold, QuietOnlyAndOwnRowContribution) {
  float T[132];
  SpreadMaskers(0, nullptr, 0.0630957f, 130, Grid44100.data(), Spread44100.data(), T, 0);
  for (int j = 0; j < 130; ++j) ASSERT_EQ(T[j], 0.0630957f * Grid44100[j].quietPower);
  const Masker m{1, 60, 1e8f};
  SpreadMaskers(1, &m, 1.0f, 130, Grid44100.data(), Spread44100.data(), T, 1);  // masking off
  for (int j = 0; j < 130; ++j) ASSERT_EQ(T[j], Grid44100[j].quietPower);
  SpreadMaskers(1, &m, 1.0f, 130, Grid44100.data(), Spread44100.data(), T, 0);
  const double X = 80.0, zm = Grid44100[60].z;
  const double own = DbOf(T[60] - Grid44100[60].quietPower);
  EXPECT_NEAR(own, X - 6.025 - 0.275 * zm, 0.01);
  // Rows beyond 8 Bark above the masker receive nothing.
  for (int j = 0; j < 130; ++j) {
    if (Grid44100[j].z - Grid44100[60].z >= 8.0f) EXPECT_EQ(T[j], Grid44100[j].quietPower) << j;
  }
  float out[32];
  MinThresholdPerSubband(32, SubbandRows44100.data(), T, out);
  EXPECT_EQ(out[31], T[129]);
}

TEST(Threshold, LeftOutRowsChangeNothing) {
  // Every contribution added to every row of its range, against the
  // stage, which leaves out rows where a contribution cannot change the sum:
  // bit for bit, over masker sets from a few loud to many faint ones.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> row(0, 129), count(1, kMaxMaskers);
  std::uniform_real_distribution<float> db(-60.0f, 140.0f);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<Masker> maskers(static_cast<size_t>(count(rng)));
    for (Masker& m : maskers)
      m = {static_cast<int32_t>(rng() & 1u), row(rng), std::pow(10.0f, db(rng) / 10.0f)};
    float T[132], expected[132];
    SpreadMaskers(static_cast<int>(maskers.size()), maskers.data(), 0.0630957f, 130,
                  Grid44100.data(), Spread44100.data(), T, 0);
    for (int j = 0; j < 130; ++j) expected[j] = 0.0630957f * Grid44100[j].quietPower;
    for (const Masker& m : maskers) {
      const double X = LevelOf(m.power), zm = Grid44100[m.row].z;
      const SpreadCoefficients* set = m.kind != 0 ? TonalSpread : NoiseSpread;
      int j = Spread44100[m.row].firstRow;
      for (int q = 0; q < 4; ++q) {
        const float* c = set[q].c;
        const double h = c[2] * X + c[3] * zm + c[4] * X * zm + c[5];
        const double l = c[0] * X + c[1];
        for (int r = 0; r < Spread44100[m.row].count[q]; ++r, ++j) {
          const float v = static_cast<float>(l * static_cast<double>(Grid44100[j].z) + h);
          double power;
          PowersOfLevels(&v, &power, 1);
          expected[j] = static_cast<float>(expected[j] + power);
        }
      }
    }
    for (int j = 0; j < 130; ++j) ASSERT_EQ(T[j], expected[j]) << "trial " << trial << " row " << j;
  }
}

TEST(Threshold, TunedSpreadingMatchesTheFormulasInDouble) {
  // The tuned profile's single-precision spreading, within 1.2 * 10^-4
  // (0.0005 dB), against the masked levels evaluated directly in double (2^(level / 2^24) by exp2),
  // on the grids of all three sampling rates, over masker sets from a few loud to many faint ones.
  // The far end of each upper slope is left out: the threshold lies between the sum over every
  // row and the sum without the upper slope's rows more than 50 dB (less a margin for the
  // rounding of the levels) below the masker's own masked level. With no maskers, or masking
  // off, it is the threshold in quiet; and a lone masker's upper slope no longer reaches the
  // end of its range.
  struct Case {
    const GridRow* grid;
    const SpreadRange* spread;
    int rows;
  } cases[] = {{Grid32000.data(), Spread32000.data(), static_cast<int>(Grid32000.size())},
               {Grid44100.data(), Spread44100.data(), static_cast<int>(Grid44100.size())},
               {Grid48000.data(), Spread48000.data(), static_cast<int>(Grid48000.size())}};
  constexpr double kTail = 16777216.0 * (50.0 + 0.01) / (10.0 * 0.30102999566398120);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> count(1, kMaxMaskers);
  std::uniform_real_distribution<float> db(-60.0f, 140.0f);
  for (const Case& k : cases) {
    std::uniform_int_distribution<int> row(0, k.rows - 1);
    float T[kMaxGridRows];
    const Masker loud{1, k.rows / 2, 1e8f};
    for (int off = 0; off <= 1; ++off) {
      SpreadMaskersTuned(off, &loud, 0.01f, k.rows, k.grid, k.spread, T, off);
      for (int j = 0; j < k.rows; ++j) ASSERT_EQ(T[j], 0.01f * k.grid[j].quietPower);
    }
    // 60 dB: the slope falls 8 dB per Bark, 73 dB below at its far end.
    const Masker lone{0, k.rows / 4, 1e6f};
    SpreadMaskersTuned(1, &lone, 0.01f, k.rows, k.grid, k.spread, T, 0);
    const SpreadRange& lonely = k.spread[lone.row];
    const int last =
        lonely.firstRow + lonely.count[0] + lonely.count[1] + lonely.count[2] + lonely.count[3] - 1;
    ASSERT_GT(lonely.count[3], 16);
    EXPECT_EQ(T[last], 0.01f * k.grid[last].quietPower);
    EXPECT_GT(T[lone.row], 1e4f);
    for (int trial = 0; trial < 100; ++trial) {
      std::vector<Masker> maskers(static_cast<size_t>(count(rng)));
      for (Masker& m : maskers)
        m = {static_cast<int32_t>(rng() & 1u), row(rng), std::pow(10.0f, db(rng) / 10.0f)};
      double all[kMaxGridRows], kept[kMaxGridRows];
      for (int j = 0; j < k.rows; ++j) all[j] = kept[j] = 0.01 * k.grid[j].quietPower;
      for (const Masker& m : maskers) {
        const double X = 16777216.0 * std::log2(static_cast<double>(m.power));
        const double zm = k.grid[m.row].z;
        const SpreadCoefficients* set = m.kind != 0 ? TonalSpread : NoiseSpread;
        const float* own = set[2].c;  // the masked level at zt = zm
        const double peak =
            own[2] * X + own[3] * zm + own[4] * X * zm + own[5] + (own[0] * X + own[1]) * zm;
        int j = k.spread[m.row].firstRow;
        for (int q = 0; q < 4; ++q) {
          const float* c = set[q].c;
          for (int r = 0; r < k.spread[m.row].count[q]; ++r, ++j) {
            const double level = c[2] * X + c[3] * zm + c[4] * X * zm + c[5] +
                                 (c[0] * X + c[1]) * static_cast<double>(k.grid[j].z);
            const double power = std::exp2(level / 16777216.0);
            all[j] += power;
            if (q < 3 || level >= peak - kTail) kept[j] += power;
          }
        }
      }
      SpreadMaskersTuned(static_cast<int>(maskers.size()), maskers.data(), 0.01f, k.rows, k.grid,
                         k.spread, T, 0);
      for (int j = 0; j < k.rows; ++j) {
        ASSERT_LE(T[j] / all[j], 1.0 + 1.2e-4) << "trial " << trial << " row " << j;
        ASSERT_GE(T[j] / kept[j], 1.0 - 1.2e-4) << "trial " << trial << " row " << j;
      }
    }
  }
}

TEST(Smr, WorkedIndices) {
  ScopedContext c;
  Context& in = c.internal();
  SetupLayer2(in);
  FrameSampleRefs refs{};
  WireFrameReferences(in, nullptr, nullptr, refs);
  in.channels = 1;
  in.usedSubbands = 2;
  in.smr[0][0] = 1000.0f;
  in.smr[0][1] = 1000.0f;
  for (int b = 0; b < 3; ++b) {
    in.scalefactorIndex[0][b][0] = b == 1 ? 0 : 30;
    in.scalefactorIndex[0][b][1] = 62;
  }
  ComputeSmr(in, in.thresholdRefs, in.scalefactorIndexRefs, in.smrRefs);
  EXPECT_NEAR(in.smr[0][0], 86.33 - 30.0, 0.01);
  EXPECT_NEAR(in.smr[0][1], -38.10 - 30.0, 0.01);
}

TEST(Model, LoudSinusoidDominatesItsSubband) {
  ScopedContext c;
  c->sampleRate = 48000;
  c->bitrate = 192000;
  Context& in = c.internal();
  const int sb = 2;
  for (int call = 0; call < 2; ++call) {
    SetupLayer2(in);
    std::vector<int32_t> l(1152), r(1152, 0);
    FrameSampleRefs refs{};
    WireFrameReferences(in, l.data(), r.data(), refs);
    for (int i = 0; i < 1152; ++i) {
      l[i] = static_cast<int32_t>(
          std::lround(20000 * std::sin(std::numbers::pi * (sb + 0.5) / 32 * (1152 * call + i))));
    }
    const IntPair ip{{l.data(), r.data()}};
    const FloatPair f{{reinterpret_cast<float*>(l.data()), reinterpret_cast<float*>(r.data())}};
    ScaleInput(in, ip, f);
    PsychoacousticModel(in, f, in.thresholdRefs);
    float quiet[32];
    float T[132];
    SpreadMaskers(0, nullptr, in.quietFactor, in.gridRows, in.gridTable, in.spreadTable, T, 0);
    MinThresholdPerSubband(in.usedSubbands, in.subbandRows, T, quiet);
    const float threshold26 = in.smr[0][26];
    WindowInput(in, f, f);
    MatrixSubbands(in, f, f);
    ComputeScalefactors(in, f, in.scalefactorIndexRefs);
    SelectScfsi(in, in.scfsiWidthRefs, in.scfsiCodeRefs, in.scalefactorWidthRefs,
                in.scalefactorIndexRefs, in.invScalefactorRefs);
    ComputeSmr(in, in.thresholdRefs, in.scalefactorIndexRefs, in.smrRefs);
    if (call == 0) continue;
    EXPECT_EQ(threshold26, quiet[26]);
    for (int s = 0; s < in.usedSubbands; ++s) {
      if (s != sb) EXPECT_GT(in.smr[0][sb], in.smr[0][s] + 20.0f) << s;
    }
  }
}

}  // namespace
}  // namespace aenc

namespace aenc {
namespace {

TEST(Level, PowerOfLevelAgreesWithPowToTheLastBits) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-2.0e9f, 2.0e9f);
  for (int i = 0; i < 200000; ++i) {
    const float v = i < 100 ? static_cast<float>(i - 50) * 16777216.0f : u(rng);
    const double want = std::pow(2.0, static_cast<double>(v) / 16777216.0);
    ASSERT_NEAR(PowerOfLevel(v) / want, 1.0, 2.5e-16) << v;
  }
  EXPECT_EQ(PowerOfLevel(0.0f), 1.0);
  EXPECT_EQ(PowerOfLevel(16777216.0f), 2.0);
  EXPECT_NEAR(LevelOf(1.0f), 0.0, 1e-9);
  EXPECT_NEAR(LevelOf(2.0f), 16777216.0, 1e-3);
  EXPECT_EQ(LevelOf(0.0f), -126.0 * 16777216.0);
}

TEST(Level, ArraysOfLevelsEqualSingleLevels) {
  // Whole quads, a partial last quad, the clamp at 2^-1000 and NaN: every
  // element as if converted alone.
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(-1.6e10f, 1.6e10f);
  for (int n = 1; n <= 23; ++n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = u(rng);
    if (n > 5) v[5] = -2.0e11f;  // below the clamp
    if (n > 7) v[7] = std::numeric_limits<float>::quiet_NaN();
    if (n > 9) v[9] = 2.0e11f;                   // above it
    if (n > 13) v[13] = -1000.0f * 16777216.0f;  // on it

    std::vector<double> out(static_cast<size_t>(n));
    PowersOfLevels(v.data(), out.data(), n);
    for (int i = 0; i < n; ++i) {
      double one;
      PowersOfLevels(&v[static_cast<size_t>(i)], &one, 1);
      if (std::isnan(one)) {
        EXPECT_TRUE(std::isnan(out[static_cast<size_t>(i)]));
      } else {
        EXPECT_EQ(out[static_cast<size_t>(i)], one) << n << " " << i;
      }
    }
    if (n > 5) EXPECT_EQ(out[5], std::ldexp(1.0, -1000));
    if (n > 9) EXPECT_EQ(out[9], std::ldexp(1.0, 1000));
    if (n > 13) EXPECT_EQ(out[13], std::ldexp(1.0, -1000));
  }
}

TEST(Level, LevelOfIsTheLogarithmWithinAnUlp) {
  // Against ln in extended precision, over every binade of positive floats
  // (and densely near 1, where the logarithm is small), arrays equal to
  // single powers, and the powers below the smallest normal float.
  // The reference needs extended precision, which valgrind, for one, does
  // not give: there the test has nothing to compare with.
  volatile long double probe = 1.0L;
  probe = probe + 0x1p-60L;
  if (probe == 1.0L) GTEST_SKIP() << "long double is no wider than double here";
  constexpr long double kUnit = 24204406.32312L;
  std::mt19937 rng(3);
  std::vector<float> p;
  for (int i = 0; i < 400000; ++i) {
    uint32_t bits = i % 2 == 0 ? 0x00800001u + rng() % (0x7f7fffffu - 0x00800000u)
                               : 0x3f7f0000u + rng() % 0x20000u;  // 0.996 .. 1.008
    float x;
    std::memcpy(&x, &bits, sizeof x);
    p.push_back(x);
  }
  for (float x : {1.0f, 2.0f, 0.5f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f),
                  std::numeric_limits<float>::max(), std::nextafter(1.1754944e-38f, 1.0f)})
    p.push_back(x);
  for (float x : p) {
    const long double want = std::log(static_cast<long double>(x)) * kUnit;
    const double got = LevelOf(x);
    // A unit in the last place is 2^-53 to 2^-52 of a value: about half of
    // one for the logarithm and half for the product by the unit, as
    // std::log(x) * 24204406.32312 gives (within 2.35 * 2^-53).
    EXPECT_LE(std::fabs(static_cast<long double>(got) - want), std::fabs(want) * 0x1.4p-52L) << x;
  }
  // The table: minus the logarithm of each inverse, split at 2^-44 so that
  // e ln2High + logHigh is exact; the first entry is exactly 1 and log 1.
  EXPECT_EQ(LogFraction.inverse[0], 1.0);
  EXPECT_EQ(LogFraction.logHigh[0] + LogFraction.logLow[0], 0.0);
  EXPECT_EQ(std::ldexp(kLn2High, 44), std::round(std::ldexp(kLn2High, 44)));
  for (int i = 0; i < 128; ++i) {
    const double g = LogFraction.inverse[static_cast<size_t>(i)];
    EXPECT_EQ(g, static_cast<float>(1.0 / (1.0 + i / 128.0)));
    const double high = LogFraction.logHigh[static_cast<size_t>(i)];
    EXPECT_EQ(std::ldexp(high, 44), std::round(std::ldexp(high, 44)));
    const long double log =
        static_cast<long double>(high) + LogFraction.logLow[static_cast<size_t>(i)];
    EXPECT_NEAR(static_cast<double>(log + std::log(static_cast<long double>(g))), 0.0, 1e-18) << i;
  }
  std::vector<float> special = {0.0f,
                                -0.0f,
                                1.1754944e-38f,
                                1e-40f,
                                -1.0f,
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                3.0f};
  for (float x : special) p.push_back(x);
  std::vector<double> all(p.size());
  LevelsOf(p.data(), all.data(), static_cast<int>(p.size()));
  for (size_t i = 0; i < p.size(); ++i) ASSERT_EQ(all[i], LevelOf(p[i])) << p[i];
  for (size_t i = p.size() - special.size(); i + 2 < p.size(); ++i)
    EXPECT_EQ(all[i], -126.0 * 16777216.0) << p[i];
  EXPECT_EQ(all[p.size() - 2], std::numeric_limits<double>::infinity());
  for (int n = 1; n <= 9; ++n) {  // partial quads
    std::vector<double> out(static_cast<size_t>(n));
    LevelsOf(p.data() + 1, out.data(), n);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(out[static_cast<size_t>(i)], all[static_cast<size_t>(i) + 1]);
  }
}

}  // namespace
}  // namespace aenc
