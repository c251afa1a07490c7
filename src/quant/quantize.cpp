#include <cmath>

#include "quant/quant.h"
#include "tables/alloc_tables.h"

namespace aenc {

void CombineIntensity(Context& c, const FloatPair& subbandSamples,
                      const FloatRowRefs& invScalefactor) {
  if (c.headerMode != 1 || c.jsBound >= c.usedSubbands) return;
  float* left = subbandSamples.channel[0];
  const float* right = subbandSamples.channel[1];
  float* inverse = invScalefactor[0][0];
  for (int32_t s = c.jsBound; s < c.usedSubbands; ++s) {
    for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
      float peak = 0.0f;
      for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
        const float sum = left[t * kSubbands + s] + right[t * kSubbands + s];
        left[t * kSubbands + s] = sum;
        const float magnitude = std::fabs(sum);
        if (magnitude > peak) peak = magnitude;
      }
      if (peak <= 0.0f) peak = 1.0f;
      inverse[b * kSubbands + s] = 1.0f / peak;
    }
  }
}

void QuantizeSamples(Context& c, const AllocRefs& allocation, const FloatRowRefs& invScalefactor,
                     const FloatPair& subbandSamples, const FrameSampleRefs&) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    int32_t limit = ch == 0 ? c.sblimit : c.jsBound;
    if (c.usedSubbands < limit) limit = c.usedSubbands;
    float* samples = subbandSamples.channel[ch];
    const float* inverse = invScalefactor[0][ch];
    for (int32_t s = 0; s < limit; ++s) {
      const AllocEntry& entry = *allocation[ch][s];
      if (entry.allocIndex == 0) continue;
      const QuantClass& k = *entry.quantClass;
      const double top = k.steps - 1;
      for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
        const float f = inverse[b * kSubbands + s] * k.quantScale;
        for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
          float* word = samples + t * kSubbands + s;
          double v = k.quantOffset + static_cast<double>(*word) * f;
          // Truncation toward zero; negative values and values past the top
          // clamp to the ends of the range.
          if (v < 0.0) v = 0.0;
          if (v > top) v = top;
          const int32_t code = static_cast<int32_t>(v);
          *reinterpret_cast<int32_t*>(word) = code;
        }
      }
    }
  }
}

}  // namespace aenc
