#include <cmath>
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "psycho/psycho.h"
#include "quant/quant.h"
#include "tables/scalefactor_tables.h"

namespace aenc {

namespace {

// log2(x) for normal positive x to within 0.02: the exponent and a cubic in
// the mantissa. The estimate below needs only to land within one step.
inline double FastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
  bits = (bits & 0x007FFFFFu) | 0x3F800000u;  // mantissa in [1, 2)
  float f;
  std::memcpy(&f, &bits, sizeof f);
  const double t = f - 1.0;
  return exponent + t * (1.4425449 + t * (-0.7181452 + t * 0.2760166));
}

}  // namespace

int ScalefactorIndexOf(float m) {
  float x = m * 0.5f;
  if (!(x > 1.1754943508e-38f)) x = 1.1754943508e-38f;
  // 3 log2(2/m): within one step of the exact index, which the comparisons
  // then find.
  const double estimate = -3.0 * FastLog2(x);
  int c = estimate < 1.0 ? 1 : estimate > 61.0 ? 61 : static_cast<int>(estimate);
  if (m <= ScalefactorTable[c + 1]) return c + 1;
  if (m <= ScalefactorTable[c]) return c;
  return c - 1;
}

// The peaks of the 32 subbands of a block, eight subbands per vector.
AENC_HOT_LOOP void ComputeScalefactors(Context& c, const FloatPair& subbandSamples,
                                       const IntRowRefs& scalefactorIndex) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const float* s = subbandSamples.channel[ch];
    int32_t* index = scalefactorIndex[0][ch];
    for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
      EightFloats peak[4] = {};
      for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
        for (int q = 0; q < 4; ++q) {
          EightFloats v;
          std::memcpy(&v, s + t * kSubbands + 8 * q, sizeof v);
          const EightFloats magnitude = v < 0 ? -v : v;
          peak[q] = magnitude > peak[q] ? magnitude : peak[q];
        }
      }
      float peaks[kSubbands];
      std::memcpy(peaks, peak, sizeof peaks);
      for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
        index[b * kSubbands + sb] = ScalefactorIndexOf(peaks[sb]);
      }
    }
  }
}

}  // namespace aenc
