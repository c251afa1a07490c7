// The tuned profile's intensity stereo: the shared signal as in the standard
// stage, but each channel's scalefactors above the bound chosen so that the
// decoder rebuilds that channel with its own energy. The standard stage keeps
// each channel's peak, which gives a channel the energy of the sum scaled to
// that peak: too much where the two channels are out of phase, and with a
// level that follows the sum's crest factor rather than the channel's.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "interface/hot_loop.h"
#include "quant/quant.h"
#include "tables/scalefactor_tables.h"

namespace aenc {
namespace {

// Blocks that share one transmitted scalefactor, per SCFSI code (ISO/IEC
// 11172-3 2.4.2.7): the first block of each group, three entries.
constexpr int kGroupOf[4][3] = {{0, 1, 2}, {0, 0, 2}, {0, 0, 0}, {0, 1, 1}};

// log2(x) for x > 0 within 0.0002: the exponent, and a quartic on the
// mantissa in [1, 2). Enough to round to scalefactor steps of 1/3 octave.
inline float Log2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const float exponent = static_cast<float>(static_cast<int32_t>(bits >> 23) - 127);
  bits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float m;
  std::memcpy(&m, &bits, sizeof m);
  const float t = m - 1.0f;
  return exponent + t * (1.4385468f + t * (-0.6780815f + t * (0.3236304f + t * -0.0842851f)));
}

}  // namespace

AENC_HOT_LOOP void CombineIntensityTuned(Context& c, const FloatPair& subbandSamples,
                                         const FloatRowRefs& invScalefactor) {
  if (c.headerMode != 1 || c.jsBound >= c.usedSubbands) return;
  float* left = subbandSamples.channel[0];
  const float* right = subbandSamples.channel[1];
  float* inverse = invScalefactor[0][0];
  const bool layer2 = c.framesPerCall == 1;
  const int32_t bound = c.jsBound, used = c.usedSubbands;
  // Per block and subband: each channel's energy and that of the normalised
  // sum, the time slots outside and the subbands inside so that the loop
  // runs along memory.
  float energy[kMaxChannels][kBlocks][kSubbands], normalised[kBlocks][kSubbands];
  for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
    float peak[kSubbands] = {}, sumEnergy[kSubbands] = {};
    float* el = energy[0][b];
    float* er = energy[1][b];
    for (int32_t s = bound; s < used; ++s) el[s] = er[s] = 0.0f;
    for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
      float* __restrict l = left + t * kSubbands;
      const float* __restrict r = right + t * kSubbands;
      for (int32_t s = bound; s < used; ++s) {
        const float sum = l[s] + r[s];
        el[s] += l[s] * l[s];
        er[s] += r[s] * r[s];
        sumEnergy[s] += sum * sum;
        l[s] = sum;
        const float magnitude = std::fabs(sum);
        peak[s] = magnitude > peak[s] ? magnitude : peak[s];
      }
    }
    for (int32_t s = bound; s < used; ++s) {
      float p = peak[s];
      // A silent block, or one whose reciprocal would overflow, gets 1.
      if (p <= 0.0f || !(1.0f / p <= std::numeric_limits<float>::max())) p = 1.0f;
      inverse[b * kSubbands + s] = 1.0f / p;
      normalised[b][s] = sumEnergy[s] / (p * p);
    }
  }
  for (int32_t s = bound; s < used; ++s) {
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      const int code = layer2 ? c.scfsiCode[ch][0][s] : 0;
      int32_t* index = &c.scalefactorIndex[ch][0][s];
      for (uint32_t first = 0; first < c.blocksPerFrame; ++first) {
        if (layer2 && kGroupOf[code][first] != static_cast<int>(first)) continue;
        double own = 0.0, rebuilt = 0.0;
        for (uint32_t b = first; b < c.blocksPerFrame; ++b) {
          if (layer2 ? kGroupOf[code][b] != static_cast<int>(first) : b != first) continue;
          own += energy[ch][b][s];
          rebuilt += normalised[b][s];
        }
        if (own <= 0.0 || rebuilt <= 0.0) continue;  // silence keeps its index
        // SF[i] = 2^(1 - i/3): the index nearest the energy-matching factor
        // sqrt(own / rebuilt).
        const float exact = 3.0f - 1.5f * Log2(static_cast<float>(own / rebuilt));
        int32_t i = static_cast<int32_t>(exact + 0.5f);
        if (exact < 0.0f) i = 0;
        if (i > 62) i = 62;
        for (uint32_t b = first; b < c.blocksPerFrame; ++b) {
          if (layer2 ? kGroupOf[code][b] != static_cast<int>(first) : b != first) continue;
          index[b * kSubbands] = i;
        }
      }
    }
  }
}

}  // namespace aenc
