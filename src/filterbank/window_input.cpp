// Polyphase windowing. For each block of 32 new samples, with X[0] the newest
// of the last 512 samples, Y[k] = sum_j W[k + 64j] X[k + 64j] and the 64 sums
// fold into the 32 inputs of the matrixing:
//   V[0] = Y[16], V[n] = Y[16 + n] + Y[16 - n] (n = 1..16),
//   V[n] = Y[16 + n] - Y[80 - n] (n = 17..31).
// Since W[0] = 0 the newest sample never contributes to its own block, so a
// block needs X[1..511]: 480 older samples and 31 new ones, kept in a ring of
// 511 slots. Every slot is stored twice, at s and s + 511, so that the eight
// taps of any sum read consecutive memory without wrapping.
#include "filterbank/filterbank.h"
#include "tables/filterbank_tables.h"

namespace aenc {
namespace {

inline void Store(float* ring, int slot, float v) {
  ring[slot] = v;
  ring[slot + kRingSlots] = v;
}

inline int Wrap(int slot) { return slot < 0 ? slot + kRingSlots : slot; }

// Eight taps 64 apart, summed in order at double precision.
inline double Taps(const float* x, const float* w) {
  double s = 0.0;
  for (int j = 0; j < 8; ++j) s += static_cast<double>(x[64 * j]) * w[64 * j];
  return s;
}

}  // namespace

void WindowChannel(uint32_t n, float* history, const float* input, float* output,
                   const float* window, float* ring) {
  Store(ring, 0, history[0]);
  for (int k = 1; k < kHistorySamples; ++k) Store(ring, kRingSlots - k, history[k]);
  int p = 31;

  for (uint32_t b = 0; b < n / 32; ++b) {
    const float* s = input + 32 * b;
    float* out = output + 32 * b;
    for (int i = 0; i < 31; ++i) Store(ring, Wrap(p - i), s[i]);
    const float held = s[31];
    const int w = Wrap(p - 31);
    // Slot w + t holds X[t] for t = 1..510 and slot w holds X[511].
    const float* x = ring + w;

    float v[32];
    for (int m = 0; m < 32; ++m) v[m] = static_cast<float>(Taps(x + 16 + m, window + 16 + m));
    for (int m = 0; m < 16; ++m) {
      v[1 + m] = static_cast<float>(v[1 + m] + Taps(x + 15 - m, window + 15 - m));
    }
    for (int m = 0; m < 15; ++m) {
      v[17 + m] = static_cast<float>(v[17 + m] - Taps(x + 63 - m, window + 63 - m));
    }
    for (int m = 0; m < 32; ++m) out[m] = v[m];

    Store(ring, w, held);
    p = Wrap(w - 1);
  }

  for (int k = 0; k < kHistorySamples; ++k) {
    int slot = p + kHistorySamples - k;
    if (slot >= kRingSlots) slot -= kRingSlots;
    history[k] = ring[slot];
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
