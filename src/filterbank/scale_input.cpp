#include <cstring>

#include "filterbank/filterbank.h"

namespace aenc {

// Integer PCM, 16-bit full scale, becomes floats with full scale at 1.0,
// times inputGain. Values beyond 16 bits are scaled alike, without clipping.
void ScaleInput(Context& c, const IntPair& input, const FloatPair& output) {
  const double g = static_cast<double>(c.inputGain) * (1.0 / 32768.0);
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t* in = input.channel[ch];
    float* out = output.channel[ch];
    for (uint32_t i = 0; i < c.maxFrameSamples; ++i) {
      int32_t v;
      std::memcpy(&v, in + i, sizeof v);
      const float f = static_cast<float>(v * g);
      std::memcpy(out + i, &f, sizeof f);
    }
  }
}

}  // namespace aenc
