// Polyphase windowing. For each block of 32 new samples, with X[0] the newest
// of the last 512 samples, Y[k] = sum_j W[k + 64j] X[k + 64j] and the 64 sums
// fold into the 32 inputs of the matrixing:
//   V[0] = Y[16], V[n] = Y[16 + n] + Y[16 - n] (n = 1..16),
//   V[n] = Y[16 + n] - Y[80 - n] (n = 17..31).
// Since W[0] = 0 the newest sample never contributes to its own block, so a
// block needs X[1..511]: 480 older samples and 31 new ones, kept in a ring of
// 511 slots. Every slot is stored twice, at s and s + 511, so that the eight
// taps of any sum read consecutive memory without wrapping.
#include <array>

#include "filterbank/filterbank.h"
#include "tables/filterbank_tables.h"

namespace aenc {
namespace {

// The ring holds doubles, each slot twice (at s and s + 511), so that the
// eight taps of every sum read consecutive memory without wrapping and no
// sample is converted more than once. It lives on the stack: 8 KB, more
// than the work list holds.
struct Ring {
  alignas(32) double slot[2 * kRingSlots];
  void Store(int s, float v) {
    slot[s] = v;
    slot[s + kRingSlots] = v;
  }
};

inline int Wrap(int slot) { return slot < 0 ? slot + kRingSlots : slot; }

}  // namespace

AENC_HOT_LOOP void WindowChannel(uint32_t n, float* history, const float* input, float* output,
                                 const float* window, float* ring) {
  (void)ring;
  Ring r;
  alignas(32) double w[512];
  for (int i = 0; i < 512; ++i) w[i] = window[i];
  r.Store(0, history[0]);
  for (int k = 1; k < kHistorySamples; ++k) r.Store(kRingSlots - k, history[k]);
  int p = 31;

  for (uint32_t b = 0; b < n / 32; ++b) {
    const float* s = input + 32 * b;
    float* out = output + 32 * b;
    for (int i = 0; i < 31; ++i) r.Store(Wrap(p - i), s[i]);
    const float held = s[31];
    const int base = Wrap(p - 31);
    // Slot base + t holds X[t] for t = 1..510 and slot base holds X[511]
    // (weighted by W[0] = 0 where X[0] would be).
    const double* __restrict x = r.slot + base;

    // Y[k] = sum over j = 0..7, in order, of X[k + 64j] W[k + 64j]. The
    // products of two floats are exact in double; only the additions round.
    // Sixteen sums at a time stay in registers through their eight taps.
    alignas(32) double y[64];
    for (int k0 = 0; k0 < 64; k0 += 16) {
      double a[16];
      for (int k = 0; k < 16; ++k) a[k] = x[k0 + k] * w[k0 + k];
      for (int j = 1; j < 8; ++j) {
        for (int k = 0; k < 16; ++k) a[k] += x[k0 + k + 64 * j] * w[k0 + k + 64 * j];
      }
      for (int k = 0; k < 16; ++k) y[k0 + k] = a[k];
    }
    // Fold to the 32 inputs of the matrixing; each first term is rounded to
    // single precision before the second is added.
    out[0] = static_cast<float>(y[16]);
    for (int m = 1; m <= 16; ++m) {
      out[m] = static_cast<float>(static_cast<float>(y[16 + m]) + y[16 - m]);
    }
    for (int m = 17; m < 32; ++m) {
      out[m] = static_cast<float>(static_cast<float>(y[16 + m]) - y[80 - m]);
    }

    r.Store(base, held);
    p = Wrap(base - 1);
  }

  for (int k = 0; k < kHistorySamples; ++k) {
    int slot = p + kHistorySamples - k;
    if (slot >= kRingSlots) slot -= kRingSlots;
    history[k] = static_cast<float>(r.slot[slot]);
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
