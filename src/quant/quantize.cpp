// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstring>
#include <limits>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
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
      // A silent block gets factor 1. So does one whose peak is so small
      // (below 2^-127, from a vanishing input gain) that its reciprocal
      // would overflow to infinity and turn every code into NaN.
      if (peak <= 0.0f || !(1.0f / peak <= std::numeric_limits<float>::max())) peak = 1.0f;
      inverse[b * kSubbands + s] = 1.0f / peak;
    }
  }
}

// The code is the integer part of quantOffset + sample * f, f = 1 / scalefactor
// * quantScale (steps / 2): truncation toward zero by the conversion itself,
// after clamping to 0 .. steps - 1, so no rounding mode is involved. One time
// slot of all subbands is quantised at once; unallocated subbands keep their
// samples.
AENC_HOT_LOOP void QuantizeSamples(Context& c, const AllocRefs& allocation,
                                   const FloatRowRefs& invScalefactor,
                                   const FloatPair& subbandSamples, const FrameSampleRefs&) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    int32_t limit = ch == 0 ? c.sblimit : c.jsBound;
    if (c.usedSubbands < limit) limit = c.usedSubbands;
    float* samples = subbandSamples.channel[ch];
    const float* inverse = invScalefactor[0][ch];
    // Per subband in double: the quantisation scale, the offset, the top
    // code, and whether it is coded (lanes of uncoded subbands keep their
    // samples): cleared for all subbands, then set for the coded ones.
    alignas(32) double offsetD[kSubbands], topD[kSubbands];
    // The factors, per block: an uncoded subband's is 0 (its scale is), and
    // its lane is discarded.
    alignas(32) double f[kSubbands];
    float scale[kSubbands];
    alignas(16) int32_t keep[kSubbands];
    for (int32_t s = 0; s < kSubbands; ++s) {
      scale[s] = 0.0f;
      offsetD[s] = 0.0;
      topD[s] = 0.0;
      keep[s] = -1;
      f[s] = 0.0;
    }
    // By selects rather than branches: which subbands are coded follows the
    // signal.
    for (int32_t s = 0; s < limit; ++s) {
      const AllocEntry* entry = allocation[ch][s];
      const QuantClass& k = *entry->quantClass;
      const bool on = entry->allocIndex != 0;
      scale[s] = on ? k.quantScale : 0.0f;
      offsetD[s] = on ? static_cast<double>(k.quantOffset) : 0.0;
      topD[s] = on ? static_cast<double>(k.steps - 1) : 0.0;
      keep[s] = on ? 0 : -1;
    }
    // Only quads of subbands with a coded one need work: the others keep
    // their samples as they are. In a quad of coded subbands only, no lane
    // keeps its sample.
    int32_t quads[kSubbands / 4];
    bool mixed[kSubbands / 4];
    int32_t quadCount = 0;
    for (int32_t s = 0; s < kSubbands; s += 4) {
      quads[quadCount] = s;
      mixed[quadCount] = (keep[s] | keep[s + 1] | keep[s + 2] | keep[s + 3]) != 0;
      quadCount += (keep[s] & keep[s + 1] & keep[s + 2] & keep[s + 3]) == 0 ? 1 : 0;
    }
    for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
      // (An uncoded subband's factor is 0: its scale is.)
      for (int32_t s = 0; s < limit; ++s) f[s] = inverse[b * kSubbands + s] * scale[s];
      // Quad by quad, its factors held over the block's twelve slots.
      for (int32_t q = 0; q < quadCount; ++q) {
        const int32_t s = quads[q];
        FourDoubles fq, oq, tq;
        std::memcpy(&fq, f + s, sizeof fq);
        std::memcpy(&oq, offsetD + s, sizeof oq);
        std::memcpy(&tq, topD + s, sizeof tq);
        FourInts k;
        std::memcpy(&k, keep + s, sizeof k);
        auto quantize = [&](const FourFloats& x) {
          FourDoubles v = oq + AENC_WIDENED(x) * fq;
          // Negative, and NaN should one ever occur, give 0.
          v = v >= 0.0 ? v : FourDoubles{};
          v = v > tq ? tq : v;
          return __builtin_convertvector(v, FourInts);
        };
        for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
          float* row = samples + t * kSubbands + s;
          FourFloats x;
          std::memcpy(&x, row, sizeof x);
          FourInts out = quantize(x);
          if (mixed[q]) {
            FourInts bits;
            std::memcpy(&bits, &x, sizeof bits);
            out = (bits & k) | (out & ~k);
          }
          std::memcpy(row, &out, sizeof out);
        }
      }
    }
  }
}

}  // namespace aenc
