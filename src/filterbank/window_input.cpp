// Polyphase windowing. For each block of 32 new samples, with X[0] the newest
// of the last 512 samples, Y[k] = sum_j W[k + 64j] X[k + 64j] and the 64 sums
// fold into the 32 inputs of the matrixing:
//   V[0] = Y[16], V[n] = Y[16 + n] + Y[16 - n] (n = 1..16),
//   V[n] = Y[16 + n] - Y[80 - n] (n = 17..31).
// Y[48] is not needed. The call's samples and the 480 kept from earlier
// calls are laid out once, newest first, as doubles: block b then reads its
// X[t] at position 1120 - 32b + t, so every sum runs over aligned,
// consecutive memory and no sample is converted twice.
#include <array>
#include <cstring>

#include "filterbank/filterbank.h"
#include "tables/filterbank_tables.h"

namespace aenc {
namespace {

constexpr int kMaxCallSamples = kSamplesPerCall;

}  // namespace

typedef float FloatQuad __attribute__((vector_size(16)));
typedef double DoubleQuad __attribute__((vector_size(32)));
// The four lanes of a quad in reverse order.
#define AENC_REVERSED(q) __builtin_shufflevector((q), (q), 3, 2, 1, 0)

// out[count - 1 - i] = in[i] as doubles, count a multiple of four.
inline void ReverseToDoubles(const float* in, int count, double* out) {
  for (int i = 0; i < count; i += 4) {
    FloatQuad f;
    std::memcpy(&f, in + i, sizeof f);
    const DoubleQuad d = AENC_REVERSED(__builtin_convertvector(f, DoubleQuad));
    std::memcpy(out + count - 4 - i, &d, sizeof d);
  }
}

AENC_HOT_LOOP void WindowChannel(uint32_t n, float* history, const float* input, float* output,
                                 const float* window, float* ring) {
  (void)ring;  // the layout above needs 13 KB: it lives on the stack
  if (n > static_cast<uint32_t>(kMaxCallSamples)) n = kMaxCallSamples;
  n -= n % 32;
  alignas(32) double x[kMaxCallSamples + kHistorySamples + 32];
  // The standard window is also kept as doubles; any other window is
  // converted here.
  alignas(32) double own[512];
  const double* w = AnalysisWindowDouble.data();
  if (window != AnalysisWindowTable) {
    for (int i = 0; i < 512; ++i) own[i] = window[i];
    w = own;
  }
  const int newest = static_cast<int>(n) - 1;
  // Newest first: the call's samples, then the history (both counts are
  // multiples of four, so whole reversed quads fill the layout).
  ReverseToDoubles(input, static_cast<int>(n), x);
  ReverseToDoubles(history, kHistorySamples, x + n);
  // The last 480 inputs become the next call's history before the outputs
  // overwrite them.
  float kept[kHistorySamples];
  if (n >= static_cast<uint32_t>(kHistorySamples)) {
    std::memcpy(kept, input + n - kHistorySamples, sizeof kept);
  } else {
    for (int k = 0; k < kHistorySamples; ++k)
      kept[k] = static_cast<float>(x[kHistorySamples - 1 - k]);
  }

  for (uint32_t b = 0; b < n / 32; ++b) {
    const double* __restrict X = x + (newest - 31 - 32 * static_cast<int>(b));
    float* out = output + 32 * b;
    // Y[k] = sum over j = 0..7, in order, of X[k + 64j] W[k + 64j]. The
    // products of two floats are exact in double; only the additions round.
    // Sixteen sums at a time stay in registers through their eight taps.
    alignas(32) double y[64];
    for (int k0 = 0; k0 < 64; k0 += 16) {
      double a[16];
      for (int k = 0; k < 16; ++k) a[k] = X[k0 + k] * w[k0 + k];
      for (int j = 1; j < 8; ++j) {
        for (int k = 0; k < 16; ++k) a[k] += X[k0 + k + 64 * j] * w[k0 + k + 64 * j];
      }
      for (int k = 0; k < 16; ++k) y[k0 + k] = a[k];
    }
    // Fold to the 32 inputs of the matrixing; each first term is rounded to
    // single precision before the second is added. Four outputs at a time:
    // the second terms run backwards through y.
    out[0] = static_cast<float>(y[16]);
    for (int m = 1; m <= 13; m += 4) {  // V[m] = Y[16 + m] + Y[16 - m]
      DoubleQuad first, second;
      std::memcpy(&first, y + 16 + m, sizeof first);
      std::memcpy(&second, y + (13 - m), sizeof second);
      const DoubleQuad rounded =
          __builtin_convertvector(__builtin_convertvector(first, FloatQuad), DoubleQuad);
      const FloatQuad v = __builtin_convertvector(rounded + AENC_REVERSED(second), FloatQuad);
      std::memcpy(out + m, &v, sizeof v);
    }
    // The last quad reaches m = 32 (Y[48], computed but unused); its fourth
    // lane is dropped. (Scalar code for these three would be no better: GCC
    // 12's straight-line vectoriser drops the intermediate rounding there.)
    float tail[4];
    for (int m = 17; m <= 29; m += 4) {  // V[m] = Y[16 + m] - Y[80 - m]
      DoubleQuad first, second;
      std::memcpy(&first, y + 16 + m, sizeof first);
      std::memcpy(&second, y + (77 - m), sizeof second);
      const DoubleQuad rounded =
          __builtin_convertvector(__builtin_convertvector(first, FloatQuad), DoubleQuad);
      const FloatQuad v = __builtin_convertvector(rounded - AENC_REVERSED(second), FloatQuad);
      std::memcpy(m < 29 ? out + m : tail, &v, sizeof v);
    }
    std::memcpy(out + 29, tail, 3 * sizeof(float));
  }
  std::memcpy(history, kept, sizeof kept);
}

void WindowInput(Context& c, const FloatPair& input, const FloatPair& output) {
  float* ring = static_cast<float*>(c.workList);
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    WindowChannel(c.maxFrameSamples, c.historyRefs[ch], input.channel[ch], output.channel[ch],
                  AnalysisWindowTable, ring);
  }
}

}  // namespace aenc
