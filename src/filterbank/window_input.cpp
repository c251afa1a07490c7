// SPDX-License-Identifier: MIT
// Polyphase windowing. For each block of 32 new samples, with X[0] the newest
// of the last 512 samples, Y[k] = sum_j W[k + 64j] X[k + 64j] and the 64 sums
// fold into the 32 inputs of the matrixing:
//   V[0] = Y[16], V[n] = Y[16 + n] + Y[16 - n] (n = 1..16),
//   V[n] = Y[16 + n] - Y[80 - n] (n = 17..31).
// Y[48] is not needed. The 480 samples kept from earlier calls and the call's
// samples are laid out once, oldest first, as doubles s[], and the window is
// kept reversed, Wr[i] = W[511 - i]. With R[q] = Y[63 - q], block b's sums are
//   R[q] = sum over j = 0..7, in order, of S[q - 64j] Wr[448 + q - 64j],
// S = s + 448 + 32b: every sum runs over aligned, consecutive memory in the
// same direction, and no sample is converted twice.
#include <array>
#include <cstring>

#include "filterbank/filterbank.h"
#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "tables/filterbank_tables.h"

namespace aenc {
namespace {

constexpr int kMaxCallSamples = kSamplesPerCall;
constexpr int kReach = 448;  // how far behind its block's sums a block reaches

// The four lanes of a quad in reverse order.
#define AENC_REVERSED(q) __builtin_shufflevector((q), (q), 3, 2, 1, 0)

// R for B consecutive blocks (block i's samples at S + 32i), so that each
// window quad is loaded once for all of them. The products of two floats are
// exact in double, so only the additions round, and a fused multiply-add
// rounds exactly as the addition alone does: both forms give the same sums.
template <int B>
inline void PlainSums(const double* S, const double* W, double (*r)[64]) {
  if constexpr (B > 4) {  // more accumulators than the baseline's registers hold
    PlainSums<4>(S, W, r);
    PlainSums<B - 4>(S + 32 * 4, W, r + 4);
    return;
  }
  for (int q = 0; q < 64; q += 4) {
    FourDoubles a[B];
    FourDoubles wq;
    std::memcpy(&wq, W + q, sizeof wq);
    for (int i = 0; i < B; ++i) {
      FourDoubles sq;
      std::memcpy(&sq, S + 32 * i + q, sizeof sq);
      a[i] = sq * wq;
    }
    for (int j = 1; j < 8; ++j) {
      std::memcpy(&wq, W + q - 64 * j, sizeof wq);
      for (int i = 0; i < B; ++i) {
        FourDoubles sq;
        std::memcpy(&sq, S + 32 * i + q - 64 * j, sizeof sq);
        a[i] += sq * wq;
      }
    }
    for (int i = 0; i < B; ++i) std::memcpy(r[i] + q, a + i, sizeof a[i]);
  }
}

#ifdef AENC_X86_INTRINSICS
inline bool FusedSumsAvailable() { return CpuHasAvx2Fma(); }

// The same sums with multiply-adds, Q quads of each of B blocks at a time:
// each sum is a chain of eight dependent steps, and B * Q chains run at once.
template <int B, int Q>
__attribute__((target("avx2,fma"))) void FusedSums(const double* S, const double* W,
                                                   double (*r)[64]) {
  for (int q = 0; q < 64; q += 4 * Q) {
    __m256d a[B][Q], w[Q];
    for (int u = 0; u < Q; ++u) w[u] = _mm256_load_pd(W + q + 4 * u);
    for (int i = 0; i < B; ++i) {
      for (int u = 0; u < Q; ++u)
        a[i][u] = _mm256_mul_pd(_mm256_load_pd(S + 32 * i + q + 4 * u), w[u]);
    }
    for (int j = 1; j < 8; ++j) {
      for (int u = 0; u < Q; ++u) w[u] = _mm256_load_pd(W + q - 64 * j + 4 * u);
      for (int i = 0; i < B; ++i) {
        for (int u = 0; u < Q; ++u)
          a[i][u] = _mm256_fmadd_pd(_mm256_load_pd(S + 32 * i + q - 64 * j + 4 * u), w[u], a[i][u]);
      }
    }
    for (int i = 0; i < B; ++i) {
      for (int u = 0; u < Q; ++u) _mm256_store_pd(r[i] + q + 4 * u, a[i][u]);
    }
  }
}
#else
inline bool FusedSumsAvailable() { return false; }
template <int B, int Q>
inline void FusedSums(const double* S, const double* W, double (*r)[64]) {
  PlainSums<B>(S, W, r);
}
#endif

// Eight floats from one place to another, through a register (a loop of
// these is not turned into a call to copy memory).
inline void CopyEight(const float* from, float* to) {
  EightFloats v;
  std::memcpy(&v, from, sizeof v);
  std::memcpy(to, &v, sizeof v);
}

// Folds one block's sums R[q] = Y[63 - q] to the 32 inputs of the matrixing;
// each first term is rounded to single precision before the second is added.
// Four outputs at a time: the first terms run backwards through R.
inline void Fold(const double* r, float* out) {
  out[0] = static_cast<float>(r[47]);
  for (int m = 1; m <= 13; m += 4) {  // V[m] = Y[16 + m] + Y[16 - m]
    FourDoubles first, second;
    std::memcpy(&first, r + (44 - m), sizeof first);
    std::memcpy(&second, r + 47 + m, sizeof second);
    const FourFloats firstRounded = AENC_REVERSED(__builtin_convertvector(first, FourFloats));
    const FourDoubles rounded = AENC_WIDENED(firstRounded);
    const FourFloats v = __builtin_convertvector(rounded + second, FourFloats);
    std::memcpy(out + m, &v, sizeof v);
  }
  // The last quad reaches m = 32 (Y[48], computed but unused); its fourth
  // lane is dropped. (Scalar code for these three would be no better: GCC
  // 12's straight-line vectoriser drops the intermediate rounding there.)
  float tail[4];
  for (int m = 17; m <= 29; m += 4) {  // V[m] = Y[16 + m] - Y[80 - m]
    FourDoubles first, second;
    std::memcpy(&first, r + (44 - m), sizeof first);
    std::memcpy(&second, r + (m - 17), sizeof second);
    const FourFloats firstRounded = AENC_REVERSED(__builtin_convertvector(first, FourFloats));
    const FourDoubles rounded = AENC_WIDENED(firstRounded);
    const FourFloats v = __builtin_convertvector(rounded - second, FourFloats);
    std::memcpy(m < 29 ? out + m : tail, &v, sizeof v);
  }
  std::memcpy(out + 29, tail, 3 * sizeof(float));
}

}  // namespace

AENC_HOT_LOOP void WindowChannel(uint32_t n, float* history, const float* input, float* output,
                                 const float* window, float* ring) {
  (void)ring;  // the layout above needs 13 KB: it lives on the stack
  if (n > static_cast<uint32_t>(kMaxCallSamples)) n = kMaxCallSamples;
  n -= n % 32;
  alignas(32) double s[kHistorySamples + kMaxCallSamples];
  // The standard window is kept reversed as doubles; any other window is
  // converted here.
  alignas(32) double own[512];
  const double* w = AnalysisWindowReversed.data();
  if (window != AnalysisWindowTable) {
    for (int i = 0; i < 512; ++i) own[i] = window[511 - i];
    w = own;
  }
  for (int i = 0; i < kHistorySamples; ++i) s[i] = history[i];
  for (uint32_t i = 0; i < n; ++i) s[kHistorySamples + i] = input[i];
  // The last 480 samples become the next call's history before the outputs
  // (which may overwrite the input) are written: copied as floats, by plain
  // vector moves (the conversions back from the layout would queue behind
  // the layout's own on the processor's conversion unit).
  const int kept = kHistorySamples - static_cast<int>(n);  // old samples still kept
  int h = 0;
  for (; h + 8 <= kept; h += 8) CopyEight(history + h + n, history + h);
  for (; h < kept; ++h) history[h] = history[h + n];
  for (; h + 8 <= kHistorySamples; h += 8) CopyEight(input + n - kHistorySamples + h, history + h);
  for (; h < kHistorySamples; ++h) history[h] = input[n - kHistorySamples + h];

  // Eight blocks at a time share each window quad; what is left goes four
  // at a time, then one by one.
  const uint32_t blocks = n / 32;
  const bool fma = FusedSumsAvailable();
  const double* W = w + kReach;
  uint32_t b = 0;
  while (b < blocks) {
    const double* S = s + kReach + 32 * b;
    alignas(32) double sums[8][64];
    uint32_t count;
    if (blocks - b >= 8) {
      count = 8;
      fma ? FusedSums<8, 1>(S, W, sums) : PlainSums<8>(S, W, sums);
    } else if (blocks - b >= 4) {
      count = 4;
      fma ? FusedSums<4, 2>(S, W, sums) : PlainSums<4>(S, W, sums);
    } else {
      count = 1;
      fma ? FusedSums<1, 2>(S, W, sums) : PlainSums<1>(S, W, sums);
    }
    for (uint32_t i = 0; i < count; ++i) Fold(sums[i], output + 32 * (b + i));
    b += count;
  }
}

void WindowInput(Context& c, const FloatPair& input, const FloatPair& output) {
  float* ring = static_cast<float*>(c.workList);
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    WindowChannel(c.maxFrameSamples, c.historyRefs[ch], input.channel[ch], output.channel[ch],
                  AnalysisWindowTable, ring);
  }
}

}  // namespace aenc
