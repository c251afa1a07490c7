// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstring>

#include "filterbank/filterbank.h"
#include "interface/lanes.h"

namespace aenc {

// Integer PCM, 16-bit full scale, becomes floats with full scale at 1.0,
// times inputGain: the double product v * g rounded to float. Values beyond
// 16 bits are scaled alike, without clipping.
//
// When g is a float (inputGain / 32768 is exact in single precision) and
// |v| <= 2^24 (so v is a float too), that product of two floats is exact in
// double, and a single-precision multiplication, which rounds the exact
// product once, gives the same float: a channel takes that path when all
// its samples allow it. The conversion runs in place: each group of samples
// is read as integers before it is written as floats.
AENC_HOT_LOOP void ScaleInput(Context& c, const IntPair& input, const FloatPair& output) {
  const double g = static_cast<double>(c.inputGain) * (1.0 / 32768.0);
  const float gf = static_cast<float>(g);
  const bool singleGain = static_cast<double>(gf) == g;
  constexpr int32_t kExact = 1 << 24;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t* in = input.channel[ch];
    float* out = output.channel[ch];
    const uint32_t n = c.maxFrameSamples;
    // Whether the channel's samples all allow the single-precision path.
    bool exact = singleGain;
    if (exact) {
      int32_t low = 0, high = 0;
      for (uint32_t k = 0; k < n; ++k) {
        int32_t v;
        std::memcpy(&v, in + k, sizeof v);
        low = v < low ? v : low;
        high = v > high ? v : high;
      }
      exact = low >= -kExact && high <= kExact;
    }
    uint32_t i = 0;
    if (exact) {
      for (; i + 8 <= n; i += 8) {
        EightInts v;
        std::memcpy(&v, in + i, sizeof v);
        const EightFloats p = __builtin_convertvector(v, EightFloats) * gf;
        std::memcpy(out + i, &p, sizeof p);
      }
    } else {
      for (; i + 4 <= n; i += 4) {
        FourInts v;
        std::memcpy(&v, in + i, sizeof v);
        const FourFloats p = __builtin_convertvector(AENC_WIDENED(v) * g, FourFloats);
        std::memcpy(out + i, &p, sizeof p);
      }
    }
    for (; i < n; ++i) {
      int32_t v;
      std::memcpy(&v, in + i, sizeof v);
      const float f = static_cast<float>(v * g);
      std::memcpy(out + i, &f, sizeof f);
    }
  }
}

}  // namespace aenc
