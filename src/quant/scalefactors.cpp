#include <cmath>

#include "psycho/psycho.h"
#include "quant/quant.h"
#include "tables/scalefactor_tables.h"

namespace aenc {

int ScalefactorIndexOf(float m) {
  const float x = m * 0.5f;
  // 3 log2(2/m): the estimate is within one step of the exact index.
  const double estimate = LevelOf(x) * -1.788139343e-7;
  int c = estimate < 1.0 ? 1 : estimate > 61.0 ? 61 : static_cast<int>(estimate);
  if (m <= ScalefactorTable[c + 1]) return c + 1;
  if (m <= ScalefactorTable[c]) return c;
  return c - 1;
}

void ComputeScalefactors(Context& c, const FloatPair& subbandSamples,
                         const IntRowRefs& scalefactorIndex) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const float* s = subbandSamples.channel[ch];
    int32_t* index = scalefactorIndex[0][ch];
    for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
      float peak[kSubbands] = {};
      for (int t = 12 * static_cast<int>(b); t < 12 * static_cast<int>(b) + 12; ++t) {
        for (int sb = 0; sb < kSubbands; ++sb) {
          const float v = std::fabs(s[t * kSubbands + sb]);
          if (v > peak[sb]) peak[sb] = v;
        }
      }
      for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
        index[b * kSubbands + sb] = ScalefactorIndexOf(peak[sb]);
      }
    }
  }
}

}  // namespace aenc
