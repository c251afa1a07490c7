// SPDX-License-Identifier: MIT
// The allocation's decisive details on small constructed cases, and the
// quantizer's clamps.
#include "alloc/alloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "interface/configure.h"
#include "interface/frame_encode.h"
#include "quant/quant.h"
#include "test_context.h"

namespace aenc {
namespace {

using test::ScopedContext;

struct Fixture {
  ScopedContext c;
  std::vector<int32_t> l = std::vector<int32_t>(1152, 0), r = std::vector<int32_t>(1152, 0);
  FrameSampleRefs refs{};
  explicit Fixture(int mode = 0, uint32_t bitrate = 192000, int highQuality = 0) {
    c->mode = mode;
    c->bitrate = bitrate;
    c->highQuality = highQuality;
    SetupLayer2(c.internal());
    WireFrameReferences(c.internal(), l.data(), r.data(), refs);
  }
  Context& in() { return c.internal(); }
  AllocCandidate* Items() { return static_cast<AllocCandidate*>(in().workList); }
};

TEST(Allocate, SingleCandidateEqualityFitsAndTopEntryIsFixed) {
  Fixture f;
  // One candidate of record A whose cheapest class costs 60 bits (3 levels)
  // at any SMR + offset in (0, 7). With exactly 60 bits it is allocated.
  AllocCandidate* items = f.Items();
  items[0] = {0, 0, -190.0f, 8, &AllocRecordA};
  for (int bits : {59, 60}) {
    CandidateList list{items, 1, bits};
    items[0] = {0, 0, -197.0f, 8, &AllocRecordA};
    SearchAllocation(f.in(), list, f.in().allocationRefs);
    EXPECT_EQ(f.in().allocation[0][0]->allocIndex, bits == 60 ? 1 : 0) << bits;
  }
  // A candidate that reaches the top entry within the budget takes it.
  items[0] = {0, 0, 150.0f, 8, &AllocRecordD};
  CandidateList list{items, 1, 100000};
  SearchAllocation(f.in(), list, f.in().allocationRefs);
  EXPECT_EQ(f.in().allocation[0][0], &AllocRecordD.entries[3]);
}

TEST(Allocate, PassesOneWithoutAndAtMostTenWithHighQuality) {
  for (int hq : {0, 1}) {
    Fixture f(0, 192000, hq);
    AllocCandidate* items = f.Items();
    const int n = 40;
    for (int i = 0; i < n; ++i)
      items[i] = {i / 20, i % 20, 5.0f + 2.3f * (i % 17), 14, &AllocRecordB};
    CandidateList list{items, n, 3000};
    const int passes = SearchAllocation(f.in(), list, f.in().allocationRefs);
    if (hq == 0)
      EXPECT_EQ(passes, 1);
    else {
      EXPECT_GE(passes, 1);
      EXPECT_LE(passes, 10);
    }
    EXPECT_EQ(list.count, 0);
    // What the frame uses never exceeds the budget.
    int used = 0;
    for (int i = 0; i < n; ++i) {
      const AllocEntry* e = f.in().allocation[i / 20][i % 20];
      used += e->allocIndex == 0 ? -14 : 12 * e->quantClass->groupBits;
    }
    EXPECT_LE(used, 3000) << hq;
  }
}

// The tuned allocation hands out what one pass of the search leaves: no
// class step that would still fit remains, over budgets from scarce to
// plentiful and SMRs that leave some subbands uncoded, and the frame never
// takes more than its room.
TEST(Allocate, TunedAllocationLeavesNoStepThatFits) {
  constexpr int kScalefactorsOfCode[4] = {3, 2, 1, 2};
  std::mt19937 rng(3);
  std::normal_distribution<float> gauss;
  std::uniform_real_distribution<float> smr(-15.0f, 45.0f);
  for (uint32_t bitrate : {64000u, 128000u, 192000u, 256000u, 384000u}) {
    Fixture f(0, bitrate);
    Context& in = f.in();
    float* channel[2] = {reinterpret_cast<float*>(f.l.data()),
                         reinterpret_cast<float*>(f.r.data())};
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < 1152; ++i) channel[ch][i] = std::ldexp(0.2f, -(i % 32) / 4) * gauss(rng);
      for (int s = 0; s < 32; ++s) in.smrRefs[ch][s] = smr(rng);
    }
    const FloatPair samples{{channel[0], channel[1]}};
    ComputeScalefactors(in, samples, in.scalefactorIndexRefs);
    SelectScfsi(in, in.scfsiWidthRefs, in.scfsiCodeRefs, in.scalefactorWidthRefs,
                in.scalefactorIndexRefs, in.invScalefactorRefs);
    AllocateBitsTuned(in, in.smrRefs, in.scfsiWidthRefs, in.scalefactorWidthRefs, in.allocationRefs,
                      in.budgetRefs);
    const FrameBudget& b = *in.budgetRefs[0];
    const int left = b.totalBits - b.headerBits - b.crcBits - b.ancillaryBits - b.allocBits -
                     b.scfsiBits - b.scalefactorBits - b.sampleBits;
    EXPECT_GE(left, 0) << bitrate;
    int coded = 0;
    for (int ch = 0; ch < 2; ++ch) {
      for (int s = 0; s < in.sblimit; ++s) {
        const AllocEntry* e = in.allocation[ch][s];
        if (e[1].quantClass == nullptr) continue;
        const int side =
            e->allocIndex != 0 ? 0 : 2 + 6 * kScalefactorsOfCode[in.scfsiCode[ch][0][s]];
        const int step = side + 12 * (e[1].quantClass->groupBits - e->quantClass->groupBits);
        EXPECT_GT(step, left) << bitrate << " channel " << ch << " subband " << s;
        coded += e->allocIndex != 0 ? 1 : 0;
      }
    }
    EXPECT_GT(coded, 0) << bitrate;
  }
}

TEST(JointStereoBound, EqualTotalDoesNotQualifyAndMergesFixChannelZero) {
  Fixture f(1, 128000);
  Context& in = f.in();
  for (int ch = 0; ch < 2; ++ch) {
    for (int s = 0; s < 32; ++s) in.smr[ch][s] = 20.0f;
    for (int s = 0; s < 32; ++s) in.scfsiWidth[ch][0][s] = 2;
    for (int b = 0; b < 3; ++b)
      for (int s = 0; s < 32; ++s) in.scalefactorWidth[ch][b][s] = b == 0 ? 6 : 0;
  }
  CandidateList list = BuildCandidates(in, in.smrRefs, in.scfsiWidthRefs, in.scalefactorWidthRefs,
                                       in.allocationRefs, in.budgetRefs);
  ASSERT_EQ(list.count, 2 * in.usedSubbands);
  // Work out total(4): every range coded separately.
  int32_t separate = 0;
  for (int i = 0; i < list.count; ++i)
    separate += LadderLookup(*list.items[i].subbandAlloc, 30.0f).bits;
  for (int32_t budget : {separate, separate + 1}) {
    Fixture g(1, 128000);
    Context& gin = g.in();
    std::copy(list.items, list.items + list.count, g.Items());
    CandidateList gl{g.Items(), list.count, budget};
    ChooseJointStereoBound(gin, gl);
    if (budget == separate) {
      EXPECT_EQ(gin.headerMode, 1);  // equality does not qualify: a lower bound is chosen
      EXPECT_LT(gin.jsBound, gin.sblimit);
      EXPECT_EQ(gl.count, gin.usedSubbands + gin.jsBound);
    } else {
      EXPECT_EQ(gin.headerMode, 0);
      EXPECT_EQ(gin.jsBound, gin.sblimit);
      EXPECT_EQ(gin.modeExtension, 0);
    }
  }
  // After a merge, channel 1 above the bound copies channel 0.
  Fixture h(1, 128000);
  Context& hin = h.in();
  for (int s = 0; s < 32; ++s)
    hin.allocation[0][s] = hin.allocation[1][s] = &AllocRecordA.entries[0];
  hin.headerMode = 1;
  hin.jsBound = 8;
  hin.allocation[0][20] = &AllocRecordC.entries[3];
  FinishAllocation(hin, hin.scfsiWidthRefs, hin.scalefactorWidthRefs, hin.allocationRefs,
                   hin.budgetRefs);
  EXPECT_EQ(hin.allocation[1][20], &AllocRecordC.entries[3]);
  // 27-subband table: channel 0 pays 3x4 + 8x4 + 12x3 + 4x2 = 88 bits of
  // allocation fields, channel 1 only below the bound: 8 x 4 = 32.
  EXPECT_EQ(hin.budgets[0].allocBits, 88 + 32);
}

TEST(Quantize, ClampsAndSilentIntensityBlock) {
  Fixture f(1, 128000);
  Context& in = f.in();
  float* left = reinterpret_cast<float*>(f.l.data());
  float* right = reinterpret_cast<float*>(f.r.data());
  for (int s = 0; s < 32; ++s) in.allocation[0][s] = in.allocation[1][s] = &AllocRecordA.entries[0];
  // Subband 0: 3 levels; samples at -1, +1, just below 0, and beyond.
  in.allocation[0][0] = &AllocRecordA.entries[1];
  for (int b = 0; b < 3; ++b) in.invScalefactor[0][b][0] = 1.0f;
  const float values[6] = {-1.0f, 1.0f, -0.2f, 5.0f, -5.0f, 0.0f};
  for (int t = 0; t < 36; ++t) left[32 * t] = values[t % 6];
  // Subband 10 is intensity coded with silent input: factor 1, middle code.
  in.headerMode = 1;
  in.jsBound = 8;
  in.allocation[0][10] = &AllocRecordB.entries[2];  // 5 levels
  for (int t = 0; t < 36; ++t) left[32 * t + 10] = right[32 * t + 10] = 0.0f;
  left[32 * 0 + 9] = 0.25f;  // unallocated: left as it is
  CombineIntensity(in, FloatPair{{left, right}}, in.invScalefactorRefs);
  EXPECT_EQ(in.invScalefactor[0][0][10], 1.0f);
  QuantizeSamples(in, in.allocationRefs, in.invScalefactorRefs, FloatPair{{left, right}}, f.refs);
  const int32_t expected[6] = {0, 2, 1, 2, 0, 1};
  for (int t = 0; t < 36; ++t) EXPECT_EQ(f.l[32 * t], expected[t % 6]) << t;
  for (int t = 0; t < 36; ++t) EXPECT_EQ(f.l[32 * t + 10], 2) << t;
  EXPECT_EQ(left[9], 0.25f);
}

}  // namespace
}  // namespace aenc

#include <random>

#include "alloc/cost_table.h"

namespace aenc {
namespace {

int32_t TotalCost(const CostTable& table, float offset) {
  int32_t costs[CostTable::kCapacity];
  return CostsAt(table, offset, costs);
}

int32_t SettleCandidates(CostTable& table, float lo, float hi) {
  int32_t atLo[CostTable::kCapacity], atHi[CostTable::kCapacity];
  CostsAt(table, lo, atLo);
  CostsAt(table, hi, atHi);
  return SettleKnown(table, atLo, atHi);
}

TEST(CostTable, TotalCostEqualsTheLadderLookups) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> smr(-60.0f, 120.0f), offset(-200.0f, 200.0f);
  const SubbandAlloc* records[] = {&AllocRecordA, &AllocRecordB, &AllocRecordC, &AllocRecordD,
                                   &AllocRecordE, &AllocRecordF, &AllocRecordL, &AllocRecordH};
  std::vector<AllocCandidate> items(kMaxCandidates);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + trial % kMaxCandidates;
    for (int i = 0; i < n; ++i) {
      items[i] = {0, i % 32, smr(rng), 2 + 6 * (1 + i % 3), records[(trial + i) % 8]};
    }
    CostTable table;
    LoadCostTable(table, items.data(), n);
    for (int k = 0; k < 20; ++k) {
      const float d = k == 0 ? 0.0f : offset(rng);
      int32_t want = 0;
      int32_t costs[CostTable::kCapacity];
      const int32_t total = CostsAt(table, d, costs);
      // Every candidate at exactly one position, padding costing nothing.
      std::vector<int> seen(n, 0);
      for (int p = 0; p < table.padded; ++p) {
        const int i = table.item[p];
        if (i < 0) {
          ASSERT_EQ(costs[p], 0) << "trial " << trial << " padding " << p;
          continue;
        }
        ++seen[i];
        const float x = items[i].smr + d;
        const int32_t cost =
            x > 0.0f ? LadderLookup(*items[i].subbandAlloc, x).bits : -items[i].sideBits;
        ASSERT_EQ(costs[p], cost) << "trial " << trial << " offset " << d << " candidate " << i;
        want += cost;
      }
      ASSERT_EQ(seen, std::vector<int>(n, 1)) << "trial " << trial;
      ASSERT_EQ(total, want) << "trial " << trial << " offset " << d;
      ASSERT_EQ(TotalCost(table, d), want);
    }
    // Setting aside the candidates that cost the same at both ends of an
    // interval keeps every total inside it (and the remaining ladders found).
    float lo = offset(rng), hi = offset(rng);
    if (lo > hi) std::swap(lo, hi);
    if (trial % 3 == 0) hi = std::nextafter(lo, 1000.0f) + 0.5f * static_cast<float>(trial % 7);
    CostTable settledTable = table;
    const int32_t settled = SettleCandidates(settledTable, lo, hi);
    EXPECT_LE(settledTable.count, n);
    for (int k = 0; k <= 20; ++k) {
      const float d = lo + (hi - lo) * static_cast<float>(k) / 20.0f;
      ASSERT_EQ(settled + TotalCost(settledTable, d), TotalCost(table, d)) << trial << " " << d;
    }
  }
}

// The search may take over a simulation's bisection on the same list (as the
// tuned allocation does for the mode it chose): the halvings it decides from
// what the simulation found must be the ones it would have evaluated, so the
// allocation, the passes and the bits are those of a search on its own.
TEST(Allocate, SearchTakingOverASimulationAllocatesAsAFreshSearch) {
  struct Case {
    int highQuality;
    bool bracket;  // the simulation starts from a bracket around a guess
    float guess;
  };
  const Case cases[] = {{0, false, 0.0f}, {0, true, 4.0f},  {0, true, -30.0f},
                        {1, false, 0.0f}, {1, true, 12.0f}, {0, true, 150.0f}};
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> smr(-40.0f, 90.0f);
  std::uniform_int_distribution<int> budget(200, 9000);
  const SubbandAlloc* records[] = {&AllocRecordA, &AllocRecordB, &AllocRecordC, &AllocRecordD};
  for (const Case& k : cases) {
    for (int trial = 0; trial < 200; ++trial) {
      Fixture fresh(0, 192000, k.highQuality), taken(0, 192000, k.highQuality);
      const int n = 2 + trial % (kMaxCandidates - 2);
      std::vector<AllocCandidate> items(n);
      for (int i = 0; i < n; ++i)
        items[i] = {i / 32, i % 32, smr(rng), 2 + 6 * (i % 3), records[(i / 3 + trial) % 4]};
      const int32_t available = budget(rng);
      std::copy(items.begin(), items.end(), fresh.Items());
      std::copy(items.begin(), items.end(), taken.Items());
      CandidateList freshList{fresh.Items(), n, available}, takenList{taken.Items(), n, available};

      OffsetBisection simulation;
      StartBisection(simulation, taken.Items(), n, available, -200.0f, 200.0f, available,
                     kNeverSettle);
      if (k.bracket) {
        const int32_t atGuess = CostsAt(simulation.table, k.guess, simulation.atLo);
        if (atGuess <= available) {
          simulation.lo = k.guess;
          simulation.hi = k.guess + 64.0f;
          simulation.costLo = atGuess;
          simulation.loEvaluated = true;
        }
      }
      Bisect(simulation, 0.2f);

      const int freshPasses = SearchAllocation(fresh.in(), freshList, fresh.in().allocationRefs);
      const int takenPasses = SearchAllocation(taken.in(), takenList, taken.in().allocationRefs,
                                               k.highQuality != 0 ? 10 : 1, &simulation);
      ASSERT_EQ(takenPasses, freshPasses) << "trial " << trial << " guess " << k.guess;
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(taken.in().allocation[i / 32][i % 32], fresh.in().allocation[i / 32][i % 32])
            << "trial " << trial << " guess " << k.guess << " candidate " << i;
      }
    }
  }

  // The total jumps past the budget just above offset 0, which the
  // simulation evaluated: the search's lo stays 0, decided from what the
  // simulation found, and the bits left there (enough for the second
  // candidate's next class) keep that candidate for a second pass.
  Fixture fresh(0, 192000, 1), taken(0, 192000, 1);
  AllocCandidate items[2] = {{0, 0, AllocRecordD.thresholdSnr[1] - 1e-5f, 8, &AllocRecordD},
                             {0, 1, 20.0f, 8, &AllocRecordA}};
  CostTable table;
  LoadCostTable(table, items, 2);
  int32_t costs[CostTable::kCapacity];
  const LadderResult second = LadderLookup(AllocRecordA, 20.0f);
  const int32_t step =
      12 * (second.entry[1].quantClass->groupBits - second.entry->quantClass->groupBits);
  const int32_t available = CostsAt(table, 0.0f, costs) + step;
  ASSERT_GT(CostsAt(table, 1e-4f, costs), available);
  std::copy(items, items + 2, fresh.Items());
  std::copy(items, items + 2, taken.Items());
  CandidateList freshList{fresh.Items(), 2, available}, takenList{taken.Items(), 2, available};
  OffsetBisection simulation;
  StartBisection(simulation, taken.Items(), 2, available, -200.0f, 200.0f, available, kNeverSettle);
  Bisect(simulation, 0.2f);
  ASSERT_EQ(simulation.lo, 0.0f);
  const int freshPasses = SearchAllocation(fresh.in(), freshList, fresh.in().allocationRefs);
  EXPECT_EQ(freshPasses, 2);
  EXPECT_EQ(SearchAllocation(taken.in(), takenList, taken.in().allocationRefs, 10, &simulation),
            freshPasses);
  EXPECT_EQ(taken.in().allocation[0][0], fresh.in().allocation[0][0]);
  EXPECT_EQ(taken.in().allocation[0][1], fresh.in().allocation[0][1]);
}

}  // namespace
}  // namespace aenc

#include "decoders.h"
#include "encode_helpers.h"

namespace aenc {
namespace {

// Found by the fuzzer: with a vanishing input gain the intensity-coded
// sum's peak is subnormal, its reciprocal overflowed to infinity and the
// quantizer converted NaN to an integer.
TEST(Regression, TinyInputGainInIntensityStereo) {
  test::Settings s;
  s.mode = 1;
  s.bitrate = 224000;
  s.gain = 1.8e-38f;
  std::vector<int32_t> l(1152 * 4), r(1152 * 4);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = (i % 64 < 32 ? 1 : -1) * (2 << 16);
    r[i] = l[i] ^ static_cast<int32_t>(i * 77);
  }
  const test::Encoded e = test::EncodeSignal(s, l, r);
  ASSERT_TRUE(e.allConfigured);
  EXPECT_EQ(test::DecodeWithMpg123(e.stream).errors, 0);
  // The quantizer on such a block directly: every factor finite, every code
  // in range.
  ScopedContext c;
  c->mode = 1;
  Context& in = c.internal();
  SetupLayer2(in);
  std::vector<int32_t> left(1152, 0), right(1152, 0);
  FrameSampleRefs refs{};
  WireFrameReferences(in, left.data(), right.data(), refs);
  float* fl = reinterpret_cast<float*>(left.data());
  float* fr = reinterpret_cast<float*>(right.data());
  for (int t = 0; t < 36; ++t) fl[32 * t + 20] = fr[32 * t + 20] = 1e-44f;  // subnormal
  for (int s2 = 0; s2 < 32; ++s2)
    in.allocation[0][s2] = in.allocation[1][s2] = &AllocRecordA.entries[0];
  in.allocation[0][20] = &AllocRecordC.entries[3];
  in.headerMode = 1;
  in.jsBound = 8;
  CombineIntensity(in, FloatPair{{fl, fr}}, in.invScalefactorRefs);
  EXPECT_EQ(in.invScalefactor[0][0][20], 1.0f);
  QuantizeSamples(in, in.allocationRefs, in.invScalefactorRefs, FloatPair{{fl, fr}}, refs);
  for (int t = 0; t < 36; ++t) EXPECT_EQ(left[32 * t + 20], 3) << t;  // 7 levels: the middle code
}

}  // namespace
}  // namespace aenc

#include <cmath>
#include <cstring>

#include "tables/scalefactor_tables.h"

namespace aenc {
namespace {

// The squared error of quantising n samples, a stride apart, with scalefactor
// index i and a class of the given steps, evaluated in double from the
// standard's definitions: SF = 2^(1 - i/3), the code is the integer part of
// (x / SF + 1) steps / 2 within 0 .. steps - 1, and the decoder rebuilds
// SF (2 code + 1 - steps) / steps.
double GroupError(const std::vector<float>& x, int first, int blocks, int s, int i, int steps) {
  const double sf = std::exp2(1.0 - i / 3.0);
  double error = 0.0;
  for (int t = 12 * first; t < 12 * (first + blocks); ++t) {
    const double v = x[static_cast<size_t>(32 * t + s)];
    double code = std::floor((v / sf + 1.0) * steps / 2.0);
    code = code < 0.0 ? 0.0 : code > steps - 1 ? steps - 1 : code;
    const double d = v - sf * (2.0 * code + 1.0 - steps) / steps;
    error += d * d;
  }
  return error;
}

// The tuned quantizer's scalefactors: each transmitted one is the peak's or a
// neighbour, shared by its SCFSI group, and quantises its group's samples with
// no more squared error than the peak's.
TEST(Quantize, TunedScalefactorsNeverQuantizeWorse) {
  Fixture f(0, 128000);
  Context& in = f.in();
  float* channel[2] = {reinterpret_cast<float*>(f.l.data()), reinterpret_cast<float*>(f.r.data())};
  std::mt19937 rng(7);
  std::normal_distribution<float> gauss;
  std::vector<float> original[2];
  for (int ch = 0; ch < 2; ++ch) {
    for (int t = 0; t < 36; ++t) {
      for (int s = 0; s < 32; ++s) {
        // A level per subband and block, and a transient in some blocks.
        const float level = std::ldexp(0.3f, -(s % 7) - t / 12 * (s % 2));
        const float spike = t % 12 == 5 && s % 3 == 0 ? 4.0f : 1.0f;
        channel[ch][32 * t + s] = level * spike * gauss(rng);
      }
    }
    original[ch].assign(channel[ch], channel[ch] + 36 * 32);
  }
  const FloatPair samples{{channel[0], channel[1]}};
  ComputeScalefactors(in, samples, in.scalefactorIndexRefs);
  SelectScfsi(in, in.scfsiWidthRefs, in.scfsiCodeRefs, in.scalefactorWidthRefs,
              in.scalefactorIndexRefs, in.invScalefactorRefs);
  // Classes of 3 to 63 levels across the subbands, some left uncoded.
  for (int ch = 0; ch < 2; ++ch) {
    for (int s = 0; s < 32; ++s) {
      const SubbandAlloc* record = s < in.sblimit ? in.allocTable->subbands[s] : nullptr;
      const int choice = (s + ch) % 7;
      in.allocation[ch][s] = record == nullptr || choice == 6
                                 ? &AllocRecordA.entries[0]
                                 : &record->entries[1 + choice % (record->entryCount - 2)];
    }
  }
  int32_t peak[2][3][32];
  std::memcpy(peak, in.scalefactorIndex, sizeof peak);
  QuantizeSamplesTuned(in, in.allocationRefs, in.invScalefactorRefs, samples, f.refs);
  constexpr int kGroupOf[4][3] = {{0, 1, 2}, {0, 0, 2}, {0, 0, 0}, {0, 1, 1}};
  int changed = 0, groups = 0;
  for (int ch = 0; ch < 2; ++ch) {
    for (int s = 0; s < in.sblimit; ++s) {
      const AllocEntry* entry = in.allocation[ch][s];
      if (entry->allocIndex == 0) {
        for (int b = 0; b < 3; ++b) EXPECT_EQ(in.scalefactorIndex[ch][b][s], peak[ch][b][s]);
        continue;
      }
      const int steps = entry->quantClass->steps;
      const int code = in.scfsiCode[ch][0][s];
      for (int first = 0; first < 3; ++first) {
        if (kGroupOf[code][first] != first) continue;
        int blocks = 1;
        while (first + blocks < 3 && kGroupOf[code][first + blocks] == first) ++blocks;
        const int chosen = in.scalefactorIndex[ch][first][s];
        const int own = peak[ch][first][s];
        for (int b = first; b < first + blocks; ++b) {
          EXPECT_EQ(in.scalefactorIndex[ch][b][s], chosen) << ch << " " << s << " " << b;
          EXPECT_EQ(in.invScalefactor[ch][b][s], InvScalefactorTable[chosen]);
        }
        EXPECT_LE(std::abs(chosen - own), 1) << ch << " " << s;
        const double before = GroupError(original[ch], first, blocks, s, own, steps);
        const double after = GroupError(original[ch], first, blocks, s, chosen, steps);
        EXPECT_LE(after, before * (1.0 + 1e-4)) << ch << " " << s << " " << first;
        changed += chosen != own ? 1 : 0;
        ++groups;
      }
    }
  }
  // Not vacuous: some groups move, and most keep the peak's.
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, groups);
}

}  // namespace
}  // namespace aenc
