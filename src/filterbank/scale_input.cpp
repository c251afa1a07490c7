#include <cstring>

#include "filterbank/filterbank.h"

namespace aenc {

// Integer PCM, 16-bit full scale, becomes floats with full scale at 1.0,
// times inputGain. Values beyond 16 bits are scaled alike, without clipping.
// The conversion runs in place through small local blocks, which keeps the
// integer and float views of the buffer apart and lets the loop vectorise.
AENC_HOT_LOOP void ScaleInput(Context& c, const IntPair& input, const FloatPair& output) {
  const double g = static_cast<double>(c.inputGain) * (1.0 / 32768.0);
  constexpr uint32_t kBlock = 32;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t* in = input.channel[ch];
    float* out = output.channel[ch];
    const uint32_t n = c.maxFrameSamples;
    uint32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      int32_t v[kBlock];
      float f[kBlock];
      std::memcpy(v, in + i, sizeof v);
      for (uint32_t k = 0; k < kBlock; ++k) f[k] = static_cast<float>(v[k] * g);
      std::memcpy(out + i, f, sizeof f);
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
