// SPDX-License-Identifier: MIT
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
#include "interface/lanes.h"
#include "quant/quant.h"
#include "quant/scfsi_groups.h"
#include "tables/scalefactor_tables.h"

namespace aenc {
namespace {

// log2(x) of four x > 0 within 0.0002: the exponent, and a quartic on the
// mantissa in [1, 2). Enough to round to scalefactor steps of 1/3 octave.
inline FourFloats Log2Lanes(const FourFloats& x) {
  FourInts bits;
  std::memcpy(&bits, &x, sizeof bits);
  const FourFloats exponent = __builtin_convertvector(((bits >> 23) & 0xff) - 127, FourFloats);
  bits = (bits & 0x007FFFFF) | 0x3F800000;
  FourFloats m;
  std::memcpy(&m, &bits, sizeof m);
  const FourFloats t = m - 1.0f;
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
  // runs along memory, in whole vectors of eight subbands from the one that
  // holds the bound. A lane outside the bound..used range keeps its samples,
  // and its sums are never read (its energies are cleared below).
  float energy[kMaxChannels][kBlocks][kSubbands], normalised[kBlocks][kSubbands];
  constexpr int kLanes = 8;
  const int32_t first = bound / kLanes * kLanes;
  const int vectors = (used - first + kLanes - 1) / kLanes;  // at most 4
  EightInts shared[kSubbands / kLanes];
  for (int v = 0; v < vectors; ++v) {
    const EightInts lane = EightInts{0, 1, 2, 3, 4, 5, 6, 7} + (first + kLanes * v);
    shared[v] = (lane >= bound) & (lane < used);
  }
  for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
    EightFloats el[kSubbands / kLanes] = {}, er[kSubbands / kLanes] = {};
    EightFloats sumEnergy[kSubbands / kLanes] = {}, peak[kSubbands / kLanes] = {};
    for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
      float* l = left + t * kSubbands + first;
      const float* r = right + t * kSubbands + first;
      for (int v = 0; v < vectors; ++v) {
        EightFloats x, y;
        std::memcpy(&x, l + kLanes * v, sizeof x);
        std::memcpy(&y, r + kLanes * v, sizeof y);
        const EightFloats sum = x + y;
        el[v] += x * x;
        er[v] += y * y;
        sumEnergy[v] += sum * sum;
        const EightFloats stored = shared[v] ? sum : x;
        std::memcpy(l + kLanes * v, &stored, sizeof stored);
        EightInts bits;
        std::memcpy(&bits, &sum, sizeof bits);
        bits &= 0x7FFFFFFF;
        EightFloats magnitude;
        std::memcpy(&magnitude, &bits, sizeof magnitude);
        peak[v] = magnitude > peak[v] ? magnitude : peak[v];
      }
    }
    float peaks[kSubbands], sums[kSubbands];
    for (int v = 0; v < vectors; ++v) {
      const int32_t at = first + kLanes * v;
      std::memcpy(&energy[0][b][at], &el[v], sizeof el[v]);
      std::memcpy(&energy[1][b][at], &er[v], sizeof er[v]);
      std::memcpy(&peaks[at], &peak[v], sizeof peak[v]);
      std::memcpy(&sums[at], &sumEnergy[v], sizeof sumEnergy[v]);
    }
    for (int32_t s = bound; s < used; ++s) {
      float p = peaks[s];
      // A silent block, or one whose reciprocal would overflow, gets 1.
      if (p <= 0.0f || !(1.0f / p <= std::numeric_limits<float>::max())) p = 1.0f;
      inverse[b * kSubbands + s] = 1.0f / p;
      normalised[b][s] = sums[s] / (p * p);
    }
  }
  // Four subbands at a time, each lane computing exactly what one subband's
  // groups need. The lanes past the used subbands see no energy and are not
  // written.
  for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
    for (int32_t s = used; s < kSubbands; ++s) {
      energy[0][b][s] = energy[1][b][s] = 0.0f;
      normalised[b][s] = 0.0f;
    }
  }
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    for (int32_t s = bound; s < used; s += 4) {
      const FourInts lane = FourInts{0, 1, 2, 3} + s;
      const FourInts inside = lane < used;
      // The codes of subbands past the used ones were never set in this
      // stream (a context may come from malloc): their lanes group as code 0.
      FourInts code{};
      if (layer2) std::memcpy(&code, &c.scfsiCode[ch][0][s], sizeof code);
      code &= inside;
      FourDoubles own[kBlocks], rebuilt[kBlocks];
      for (uint32_t b = 0; b < kBlocks; ++b) {
        FourFloats e{}, n{};
        if (b < c.blocksPerFrame) {
          std::memcpy(&e, &energy[ch][b][s], sizeof e);
          std::memcpy(&n, &normalised[b][s], sizeof n);
        }
        own[b] = AENC_WIDENED(e);
        rebuilt[b] = AENC_WIDENED(n);
      }
      // The sums run over a group's blocks in order, as 0 + first + ...
      ScfsiGroups<FourInts> groups;
      GroupsOf(code, groups);
      const FourLongs oneJoinsZero = __builtin_convertvector(groups.oneJoinsZero, FourLongs);
      const FourLongs twoJoinsZero = __builtin_convertvector(groups.twoJoinsZero, FourLongs);
      const FourLongs twoJoinsOne = __builtin_convertvector(groups.twoJoinsOne, FourLongs);
      const FourDoubles zero{};
      FourDoubles groupOwn[3], groupRebuilt[3];
      groupOwn[0] =
          (zero + own[0] + (oneJoinsZero ? own[1] : zero)) + (twoJoinsZero ? own[2] : zero);
      groupRebuilt[0] = (zero + rebuilt[0] + (oneJoinsZero ? rebuilt[1] : zero)) +
                        (twoJoinsZero ? rebuilt[2] : zero);
      groupOwn[1] = (zero + own[1]) + (twoJoinsOne ? own[2] : zero);
      groupRebuilt[1] = (zero + rebuilt[1]) + (twoJoinsOne ? rebuilt[2] : zero);
      groupOwn[2] = zero + own[2];
      groupRebuilt[2] = zero + rebuilt[2];
      FourInts found[3], heard[3];
      for (int g = 0; g < 3; ++g) {
        // Silence keeps its index.
        const FourLongs sound = (groupOwn[g] > 0.0) & (groupRebuilt[g] > 0.0);
        const FourDoubles ratio = sound ? groupOwn[g] / groupRebuilt[g] : FourDoubles{} + 1.0;
        FourFloats x = __builtin_convertvector(ratio, FourFloats);
        // SF[i] = 2^(1 - i/3): the index nearest the energy-matching factor
        // sqrt(own / rebuilt).
        const FourFloats exact = 3.0f - 1.5f * Log2Lanes(x);
        FourInts i = __builtin_convertvector(exact + 0.5f, FourInts);
        i = exact < 0.0f ? FourInts{} : i;
        i = i > 62 ? FourInts{} + 62 : i;
        found[g] = i;
        heard[g] = __builtin_convertvector(sound, FourInts) & inside;
      }
      for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
        int32_t* index = &c.scalefactorIndex[ch][b][s];
        for (int k = 0; k < 4; ++k) {
          const int g = groups.head[b][k];
          if (heard[g][k] != 0) index[k] = found[g][k];
        }
      }
    }
  }
}

}  // namespace aenc
