// The tuned profile's intensity stereo: the shared signal as in the standard
// stage, but each channel's scalefactors above the bound chosen so that the
// decoder rebuilds that channel with its own energy. The standard stage keeps
// each channel's peak, which gives a channel the energy of the sum scaled to
// that peak: too much where the two channels are out of phase, and with a
// level that follows the sum's crest factor rather than the channel's.
#include <cmath>
#include <limits>

#include "quant/quant.h"
#include "tables/scalefactor_tables.h"

namespace aenc {
namespace {

// Blocks that share one transmitted scalefactor, per SCFSI code (ISO/IEC
// 11172-3 2.4.2.7): the first block of each group, three entries.
constexpr int kGroupOf[4][3] = {{0, 1, 2}, {0, 0, 2}, {0, 0, 0}, {0, 1, 1}};

}  // namespace

void CombineIntensityTuned(Context& c, const FloatPair& subbandSamples,
                           const FloatRowRefs& invScalefactor) {
  if (c.headerMode != 1 || c.jsBound >= c.usedSubbands) return;
  float* left = subbandSamples.channel[0];
  const float* right = subbandSamples.channel[1];
  float* inverse = invScalefactor[0][0];
  const bool layer2 = c.framesPerCall == 1;
  for (int32_t s = c.jsBound; s < c.usedSubbands; ++s) {
    // Per block: each channel's energy, and the energy of the normalised sum.
    double energy[kMaxChannels][kBlocks] = {}, normalised[kBlocks] = {};
    for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
      float peak = 0.0f;
      double sumEnergy = 0.0;
      for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
        const float l = left[t * kSubbands + s], r = right[t * kSubbands + s];
        energy[0][b] += static_cast<double>(l) * l;
        energy[1][b] += static_cast<double>(r) * r;
        const float sum = l + r;
        left[t * kSubbands + s] = sum;
        sumEnergy += static_cast<double>(sum) * sum;
        if (std::fabs(sum) > peak) peak = std::fabs(sum);
      }
      if (peak <= 0.0f || !(1.0f / peak <= std::numeric_limits<float>::max())) peak = 1.0f;
      inverse[b * kSubbands + s] = 1.0f / peak;
      normalised[b] = sumEnergy / (static_cast<double>(peak) * peak);
    }
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      const int code = layer2 ? c.scfsiCode[ch][0][s] : 0;
      int32_t* index = &c.scalefactorIndex[ch][0][s];
      for (uint32_t first = 0; first < c.blocksPerFrame; ++first) {
        if (layer2 && kGroupOf[code][first] != static_cast<int>(first)) continue;
        double own = 0.0, rebuilt = 0.0;
        for (uint32_t b = first; b < c.blocksPerFrame; ++b) {
          if (layer2 ? kGroupOf[code][b] != static_cast<int>(first) : b != first) continue;
          own += energy[ch][b];
          rebuilt += normalised[b];
        }
        if (own <= 0.0 || rebuilt <= 0.0) continue;  // silence keeps its index
        // SF[i] = 2^(1 - i/3): the index nearest the energy-matching factor.
        const double factor = std::sqrt(own / rebuilt);
        long i = std::lround(3.0 * (1.0 - std::log2(factor)));
        if (i < 0) i = 0;
        if (i > 62) i = 62;
        for (uint32_t b = first; b < c.blocksPerFrame; ++b) {
          if (layer2 ? kGroupOf[code][b] != static_cast<int>(first) : b != first) continue;
          index[b * kSubbands] = static_cast<int32_t>(i);
        }
      }
    }
  }
}

}  // namespace aenc
