// SPDX-License-Identifier: MIT
// The analysis filterbank against the standard's formulas evaluated directly
// in double precision.
#include "filterbank/filterbank.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "interface/configure.h"
#include "tables/bit_reverse.h"
#include "tables/filterbank_tables.h"
#include "test_context.h"

namespace aenc {
namespace {

using test::ScopedContext;

// Checks scaling, windowing and the 32-point transform, first one by one and then chained, against
// direct double-precision sums. The stages work in place: a channel's buffer of 1152 integers
// becomes scaled floats, then folded sums, then 36 blocks of 32 subband samples. The filter
// history in the context links one call to the next, so tests over several calls must feed the
// blocks in order. Where the rounding is part of the contract the comparison is exact; elsewhere a
// small tolerance applies.
TEST(AnalysisWindow, TellingValuesSymmetryAndGrid) {
  const float* W = AnalysisWindowTable;
  EXPECT_EQ(W[0], 0.0f);
  EXPECT_EQ(W[1], -0.000000477f);
  EXPECT_EQ(W[64], 0.000101566f);
  EXPECT_EQ(W[128], 0.000971317f);
  EXPECT_EQ(W[192], 0.003134727f);
  EXPECT_EQ(W[256], 0.035780907f);
  EXPECT_EQ(W[31], -0.000012398f);
  for (int i = 0; i < 512; ++i) {
    EXPECT_LE(std::fabs(W[i]), W[256]) << i;
    // Each value is k * 2^-21 rounded to nine decimals.
    const double k = std::round(W[i] * 2097152.0);
    // For W[1], k is -1: 2^-21 is 0.00000047684, and nine decimals leave 0.000000477.
    EXPECT_EQ(W[i], static_cast<float>(std::round(k / 2097152.0 * 1e9) / 1e9)) << i;
    // The window is odd about its centre except at multiples of 64, where the sign does not flip.
    // Those are left out here and checked just below, for example W[448] against W[64].
    if (i > 0 && i % 64 != 0) EXPECT_EQ(W[512 - i], -W[i]) << i;
  }
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(W[512 - 64 * j], W[64 * j]);
  // The reversed double copy of the windowing holds the same values.
  for (int i = 0; i < 512; ++i) EXPECT_EQ(AnalysisWindowReversed[i], W[511 - i]) << i;
}

TEST(Dct32, MatchesTheCosineSumAndKnownCases) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  float scratch[32];
  // The generator has a fixed seed, so a failing trial number can be reproduced.
  for (int trial = 0; trial < 200; ++trial) {
    float v[32], s[32];
    for (float& x : v) x = u(rng);
    Dct32(v, s, DctFactorTable.data(), scratch);
    for (int i = 0; i < 32; ++i) {
      double ref = 0;
      for (int n = 0; n < 32; ++n) ref += v[n] * std::cos((2 * i + 1) * n * std::numbers::pi / 64);
      ASSERT_NEAR(s[i], ref, 2e-5) << "trial " << trial << " subband " << i;
    }
  }
  for (int n = 0; n < 32; ++n) {  // unit impulses, in place
    // A unit impulse at n makes the output column n of the cosine matrix, which pins an error to a
    // single input. Passing v twice also shows that the transform may overwrite its own input.
    float v[32] = {};
    v[n] = 1.0f;
    Dct32(v, v, DctFactorTable.data(), scratch);
    for (int i = 0; i < 32; ++i) {
      ASSERT_NEAR(v[i], std::cos((2 * i + 1) * n * std::numbers::pi / 64), 8e-7) << n << " " << i;
    }
  }
  // The factors are of the form 1 / (2 cos x): x = pi/64 gives 0.5006, 31 pi/64 gives 10.19 and
  // pi/4 gives 0.7071.
  EXPECT_FLOAT_EQ(DctFactorTable[0], 0.50060302f);
  EXPECT_FLOAT_EQ(DctFactorTable[1], 10.190008f);
  EXPECT_FLOAT_EQ(DctFactorTable[30], 0.70710677f);
}

// The standard's analysis filter on a whole stream: subband samples of
// block b from the 512 samples ending at sample 32b + 31.
std::vector<double> ReferenceSubbands(const std::vector<double>& x, int blocks) {
  std::vector<double> out(32 * blocks);
  for (int b = 0; b < blocks; ++b) {
    double Y[64] = {};
    for (int i = 0; i < 512; ++i) {
      // Index i counts backwards from the newest sample. In block 0, i = 0 is sample 31 and i = 32
      // is sample -1, which lies before the stream and counts as silence.
      const long t = 32L * b + 31 - i;
      const double X = t >= 0 ? x[t] : 0.0;
      // Windowed samples 64 apart share a cosine up to the sign already contained in the window,
      // so 512 products fold into 64 sums.
      Y[i % 64] += static_cast<double>(AnalysisWindowTable[i]) * X;
    }
    for (int i = 0; i < 32; ++i) {
      double s = 0;
      for (int k = 0; k < 64; ++k)
        s += std::cos((2 * i + 1) * (k - 16) * std::numbers::pi / 64) * Y[k];
      out[32 * b + i] = s;
    }
  }
  return out;
}

// Runs scaling, windowing and matrixing of one call in place.
void Analyse(Context& c, int32_t* left, int32_t* right) {
  // The setup runs again on every call and must leave the filter history alone, or the test over
  // several calls would lose its continuity.
  SetupLayer2(c);
  const IntPair in{{left, right}};
  // Both views name the same memory. After scaling, the integers are gone and the buffers may only
  // be read as floats.
  const FloatPair f{{reinterpret_cast<float*>(left), reinterpret_cast<float*>(right)}};
  ScaleInput(c, in, f);
  WindowInput(c, f, f);
  MatrixSubbands(c, f, f);
}

TEST(Filterbank, ScalingIsTheDoubleProductRoundedOnce) {
  // Every sample, within single precision's integers or beyond, for gains
  // that are floats after the division by 32768 and one that is not.
  std::mt19937 rng(5);
  // Up to 2^24 each integer is exactly a float; beyond that a conversion to single precision may
  // round.
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX), near(-(1 << 24), 1 << 24);
  for (float gain : {1.0f, 0.1f, 3.3f, 1.0e-30f, 1.0e-38f, 65536.0f}) {
    ScopedContext c;
    Context& in = c.internal();
    SetupLayer2(in);
    in.inputGain = gain;
    std::vector<int32_t> left(1152), right(1152);
    // The left channel stays within 2^24 (its ends included; but for one
    // gain), the right one does not.
    for (size_t i = 0; i < 1152; ++i) {
      left[i] = near(rng);
      // Every 97th sample, 12 in all, may take any 32-bit value, so large ones are scattered among
      // small ones.
      right[i] = i % 97 == 0 ? any(rng) : near(rng);
    }
    left[3] = 1 << 24, left[4] = -(1 << 24), right[5] = (1 << 24) + 1, right[7] = INT32_MIN;
    if (gain == 3.3f) left[9] = -(1 << 24) - 1;  // just beyond: not a float
    // The scaling overwrites its input, so the expected values need these copies.
    const std::vector<int32_t> l0 = left, r0 = right;
    const double g = static_cast<double>(gain) * (1.0 / 32768.0);
    ScaleInput(
        in, IntPair{{left.data(), right.data()}},
        FloatPair{{reinterpret_cast<float*>(left.data()), reinterpret_cast<float*>(right.data())}});
    for (size_t i = 0; i < 1152; ++i) {
      float l, r;
      std::memcpy(&l, &left[i], sizeof l);
      std::memcpy(&r, &right[i], sizeof r);
      // The product is formed in double and rounded to float once. Converting the sample first
      // would round twice: 2^24 + 1 would already have become 2^24 before the multiplication.
      ASSERT_EQ(l, static_cast<float>(l0[i] * g)) << gain << " " << i;
      ASSERT_EQ(r, static_cast<float>(r0[i] * g)) << gain << " " << i;
    }
  }
}

TEST(Filterbank, EqualsTheStandardFilterOverSeveralCalls) {
  ScopedContext c;
  c->mode = 0;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> pcm(-32768, 32767);
  const int calls = 4;
  std::vector<double> x[2];
  std::vector<float> got[2];
  for (int call = 0; call < calls; ++call) {
    std::vector<int32_t> l(1152), r(1152);
    for (int i = 0; i < 1152; ++i) {
      l[i] = pcm(rng);
      // The right channel gets its own, quieter noise, so swapped channels cannot pass.
      r[i] = pcm(rng) / 3;
      x[0].push_back(l[i] / 32768.0);
      x[1].push_back(r[i] / 32768.0);
    }
    Analyse(c.internal(), l.data(), r.data());
    for (int ch = 0; ch < 2; ++ch) {
      const float* s = reinterpret_cast<const float*>(ch == 0 ? l.data() : r.data());
      got[ch].insert(got[ch].end(), s, s + 1152);
    }
  }
  for (int ch = 0; ch < 2; ++ch) {
    // Each call holds 1152 / 32 = 36 blocks. The reference filters the whole stream at once, so a
    // break at a call boundary would show as a mismatch.
    const std::vector<double> ref = ReferenceSubbands(x[ch], 36 * calls);
    for (size_t i = 0; i < ref.size(); ++i) {
      ASSERT_NEAR(got[ch][i], ref[i], 3e-6)
          << "channel " << ch << " slot " << i / 32 << " subband " << i % 32;
    }
    // The history holds the last 480 scaled samples.
    for (int k = 0; k < 480; ++k) {
      // A block needs 512 samples, of which 32 are new, so 480 carry over. Equality is exact
      // because a 16-bit sample divided by 32768 fits a float.
      ASSERT_EQ(c.internal().filterHistory[ch][k],
                static_cast<float>(x[ch][x[ch].size() - 480 + k]));
    }
  }
}

TEST(Filterbank, ImpulseGivesWindowTapAndMonoLeavesRightAlone) {
  ScopedContext c;
  c->mode = 3;
  Context& in = c.internal();
  SetupLayer2(in);
  // The right buffer holds a recognisable pattern, so any write to it in mono would be seen.
  std::vector<int32_t> l(1152, 0), r(1152, 0x5A5A5A5A);
  l[0] = 32768;  // X[31] = 1 in block 0
  const IntPair ip{{l.data(), r.data()}};
  const FloatPair f{{reinterpret_cast<float*>(l.data()), reinterpret_cast<float*>(r.data())}};
  ScaleInput(in, ip, f);
  WindowInput(in, f, f);
  const float* v = reinterpret_cast<const float*>(l.data());
  // Tap 31 contributes to Y[31] alone, and V[n] starts from Y[16 + n], so the impulse appears at n
  // = 15 and nowhere else.
  for (int n = 0; n < 32; ++n) EXPECT_EQ(v[n], n == 15 ? AnalysisWindowTable[31] : 0.0f) << n;
  EXPECT_EQ(v[15], -0.000012398f);
  for (int32_t w : r) ASSERT_EQ(w, 0x5A5A5A5A);
  for (float h : in.filterHistory[1]) ASSERT_EQ(h, 0.0f);
}

// Halving changes only the exponent of a float, so every rounding falls the same way in both runs
// and the results may be compared exactly.
TEST(Filterbank, HalfGainHalvesEveryFoldedSumExactly) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> pcm(-32768, 32767);
  std::vector<int32_t> a(1152), b(1152), right(1152, 0);
  for (auto& s : a) s = pcm(rng);
  b = a;
  ScopedContext full, half;
  half->inputGain = 0.5f;
  for (auto* ctx : {&full, &half}) {
    Context& in = ctx->internal();
    SetupLayer2(in);
    std::vector<int32_t>& buf = ctx == &full ? a : b;
    const IntPair ip{{buf.data(), right.data()}};
    const FloatPair f{
        {reinterpret_cast<float*>(buf.data()), reinterpret_cast<float*>(right.data())}};
    ScaleInput(in, ip, f);
    WindowInput(in, f, f);
  }
  const float* fa = reinterpret_cast<const float*>(a.data());
  const float* fb = reinterpret_cast<const float*>(b.data());
  for (int i = 0; i < 1152; ++i) ASSERT_EQ(fb[i], fa[i] * 0.5f) << i;
}

TEST(Filterbank, SubbandCentreFrequencyLandsInItsSubband) {
  for (int sb = 0; sb < 32; ++sb) {
    ScopedContext c;
    c->mode = 3;
    double energy[32] = {};
    for (int call = 0; call < 2; ++call) {
      std::vector<int32_t> l(1152), r(1152, 0);
      for (int i = 0; i < 1152; ++i) {
        const int t = 1152 * call + i;
        // The tone sits in the middle of subband sb: each subband is pi/32 wide, so subband 0 gets
        // pi/64 radians per sample.
        l[i] = static_cast<int32_t>(
            std::lround(16000 * std::sin(std::numbers::pi * (sb + 0.5) / 32 * t)));
      }
      Analyse(c.internal(), l.data(), r.data());
      // The first call starts from an empty history and contains the onset of the tone, which
      // spreads into other subbands. Only the settled second call is measured.
      if (call == 0) continue;
      const float* s = reinterpret_cast<const float*>(l.data());
      for (int i = 0; i < 1152; ++i) energy[i % 32] += s[i] * s[i];
    }
    double total = 0;
    for (double e : energy) total += e;
    EXPECT_GT(energy[sb] / total, 0.99) << sb;
  }
}

}  // namespace
}  // namespace aenc

namespace aenc {
namespace {

// The folding's rounding rule, bit for bit: each eight-term sum in double,
// the first sum of V[n] (n >= 1) rounded to single precision before the
// second is added. volatile keeps the compiler from eliding that rounding.
TEST(Filterbank, FoldedSumsRoundTheFirstTermToSinglePrecision) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> history(480), block(1152), copy;
  for (float& h : history) h = u(rng);
  for (float& s : block) s = u(rng);
  // History and block are joined into one line of samples, so the reference can index backwards
  // without caring where the block begins.
  std::vector<float> x(history);
  x.insert(x.end(), block.begin(), block.end());  // oldest first
  copy = block;
  std::vector<float> ring(1022);
  std::vector<float> h = history;
  WindowChannel(1152, h.data(), copy.data(), copy.data(), AnalysisWindowTable, ring.data());
  for (int b = 0; b < 36; ++b) {
    // For b = 0 this is 511, and the furthest tap, 63 + 448 = 511 samples back, lands on index 0,
    // the oldest history sample.
    const int newest = 480 + 32 * b + 31;
    double Y[64];
    for (int k = 0; k < 64; ++k) {
      double s = 0;
      for (int j = 0; j < 8; ++j)
        s += static_cast<double>(x[newest - (k + 64 * j)]) * AnalysisWindowTable[k + 64 * j];
      Y[k] = s;
    }
    for (int n = 0; n < 32; ++n) {
      volatile float first = static_cast<float>(Y[16 + n]);
      // The 64 sums fold to 32 by the symmetry of the cosine: n = 16 adds Y[0] to Y[32], n = 17
      // subtracts Y[63] from Y[33]. Y[16] stands alone at n = 0, and Y[48] is not used because its
      // cosine is zero in every subband.
      float v;
      if (n == 0)
        v = first;
      else if (n <= 16)
        v = static_cast<float>(first + Y[16 - n]);
      else
        v = static_cast<float>(first - Y[80 - n]);
      ASSERT_EQ(copy[32 * b + n], v) << "block " << b << " n " << n;
    }
  }
}

}  // namespace
}  // namespace aenc
