// SPDX-License-Identifier: MIT
// The tuned profile's quantizer: before the samples are quantised, each
// transmitted scalefactor of a coded subband is chosen again, now that the
// subband's quantization class is known: of the scalefactor found from the
// peak and its two neighbours (or the larger one only, where the row of
// TunedSettingsTable says so: in Layer I), the one that quantises the samples
// it scales with the least squared error.
//
// The smallest scalefactor not below the peak keeps every sample inside the
// quantizer's range, but it is not always the best one: a step smaller
// shrinks the step size for every sample at the cost of clipping the peak a
// little, and with few levels a step larger can put a reconstruction level
// nearer to where most samples lie. The decoder scales by whatever
// scalefactor is sent, and the frame's bits do not change. (Candidates
// further away were measured with PEAQ and did no better.)
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "quant/quant.h"
#include "quant/scfsi_groups.h"
#include "tables/alloc_tables.h"
#include "tables/scalefactor_tables.h"
#include "tables/tuned_profile_table.h"

namespace aenc {
namespace {

constexpr int32_t kLastIndex = kScalefactorCount - 1;

// The candidates: the peak's own scalefactor (k = 0), the next smaller one
// (k = 1; SF[i + 1] = SF[i] 2^(-1/3)) and the next larger one (k = 2).
constexpr int kCandidates = 3;
constexpr float kStepInverseRatio = 1.25992105f;  // 2^(1/3)
constexpr float kStepPowerRatio = 1.58740105f;    // 2^(2/3)
constexpr float kNever = 3.0e38f;                 // an error no candidate reaches

// The change of index that the least of the three errors asks for: 0 for
// the peak's own unless a neighbour is strictly less, +1 for the smaller
// scalefactor, -1 for the larger. (By reference: the baseline build may not
// pass 32-byte vectors in registers.)
inline void Least(const EightFloats* e, EightInts& move) {
  move = e[1] < e[0] ? 1 : 0;
  const EightFloats least = e[1] < e[0] ? e[1] : e[0];
  move = e[2] < least ? -1 : move;
}

// The sums of (u - v - 1/2)^2 over a block's 12 slots for the candidates
// (the smaller one where asked for), x at the block's first slot. In a
// refined lane |x| is at most the peak's scalefactor, so u stays within
// 0 .. steps for it and within 0 .. steps - 1 for the larger one: only the
// smaller one needs both clamps.
template <bool Smaller>
__attribute__((always_inline)) inline void BlockSums(const float* x, const EightFloats& half,
                                                     const EightFloats& top,
                                                     const EightFloats* factor, EightFloats* sum) {
  for (int32_t t = 0; t < 12; ++t) {
    EightFloats v;
    std::memcpy(&v, x + t * kSubbands, sizeof v);
    {
      const EightFloats u = half + v * factor[0];
      EightFloats code =
          __builtin_convertvector(__builtin_convertvector(u, EightInts), EightFloats);
      code = code > top ? top : code;
      const EightFloats r = (u - code) - 0.5f;
      sum[0] += r * r;
    }
    if (Smaller) {
      const EightFloats u = half + v * factor[1];
      EightFloats code = u < 0.0f ? EightFloats{} : u;
      code = __builtin_convertvector(__builtin_convertvector(code, EightInts), EightFloats);
      code = code > top ? top : code;
      const EightFloats r = (u - code) - 0.5f;
      sum[1] += r * r;
    }
    {
      const EightFloats u = half + v * factor[2];
      const EightFloats code =
          __builtin_convertvector(__builtin_convertvector(u, EightInts), EightFloats);
      const EightFloats r = (u - code) - 0.5f;
      sum[2] += r * r;
    }
  }
}

// One channel's subbands 0 .. subbands - 1 (a whole number of vectors of
// eight) of the blocks of a call. steps: each subband's class (0 where it is
// not refined); code: its SCFSI code (0 in Layer I, where every block has its
// own scalefactor); smaller: whether the smaller neighbour is a candidate
// (the larger one always is).
// As the standard quantizer does, a sample's code v is the integer part of
// u = (x / SF + 1) steps / 2, clamped to 0 .. steps - 1, and the decoder
// rebuilds SF (2 v + 1 - steps) / steps, so the error is
// (u - v - 1/2) 2 SF / steps. The squared errors of the blocks that share a
// scalefactor are added, each group takes the candidate with the least, and
// the indices and their reciprocal scalefactors are rewritten.
AENC_HOT_LOOP void RefineChannel(const float* samples, const int32_t* steps, const int32_t* code,
                                 int32_t subbands, int32_t blocks, bool smaller, int32_t* index,
                                 float* inverse) {
  for (int32_t q = 0; q < subbands; q += 8) {
    EightInts n, scfsi;
    std::memcpy(&n, steps + q, sizeof n);
    std::memcpy(&scfsi, code + q, sizeof scfsi);
    const EightInts refined = n != 0;
    if (LaneBits(refined) == 0) continue;
    // A lane that is not refined is computed as if it had three steps.
    const EightFloats levels = __builtin_convertvector(refined ? n : EightInts{} + 3, EightFloats);
    const EightFloats half = 0.5f * levels;
    const EightFloats top = levels - 1.0f;
    EightFloats error[kBlocks][kCandidates] = {};
    for (int32_t b = 0; b < blocks; ++b) {
      // A refined lane's factor is already its index's reciprocal
      // scalefactor.
      EightInts i;
      EightFloats reciprocal;
      std::memcpy(&i, index + b * kSubbands + q, sizeof i);
      std::memcpy(&reciprocal, inverse + b * kSubbands + q, sizeof reciprocal);
      EightFloats factor[kCandidates];
      factor[0] = reciprocal * half;
      factor[1] = factor[0] * kStepInverseRatio;
      factor[2] = factor[0] * (1.0f / kStepInverseRatio);
      EightFloats sum[kCandidates] = {};
      const float* x = samples + 12 * b * kSubbands + q;
      if (smaller) {
        BlockSums<true>(x, half, top, factor, sum);
      } else {
        BlockSums<false>(x, half, top, factor, sum);
      }
      // In units of (2 / steps)^2, the same for all candidates: SF^2 times
      // the sums.
      const EightFloats power = 1.0f / (reciprocal * reciprocal);
      error[b][0] = sum[0] * power;
      error[b][1] = sum[1] * (power * (1.0f / kStepPowerRatio));
      error[b][2] = sum[2] * (power * kStepPowerRatio);
      // The last scalefactor has no smaller one, the first no larger one.
      error[b][1] = i >= kLastIndex || !smaller ? EightFloats{} + kNever : error[b][1];
      error[b][2] = i <= 0 ? EightFloats{} + kNever : error[b][2];
    }
    ScfsiGroups<EightInts> groups;
    GroupsOf(scfsi, groups);
    EightFloats total[3][kCandidates];
    for (int k = 0; k < kCandidates; ++k) {
      const EightFloats e1 = blocks > 1 ? error[1][k] : EightFloats{};
      const EightFloats e2 = blocks > 2 ? error[2][k] : EightFloats{};
      total[0][k] = error[0][k] + (groups.oneJoinsZero ? e1 : EightFloats{}) +
                    (groups.twoJoinsZero ? e2 : EightFloats{});
      total[1][k] = e1 + (groups.twoJoinsOne ? e2 : EightFloats{});
      total[2][k] = e2;
    }
    EightInts best[3], move[kBlocks];
    for (int g = 0; g < 3; ++g) Least(total[g], best[g]);
    for (int b = 0; b < kBlocks; ++b) {
      const EightInts& head = groups.head[b];
      move[b] = head == 0 ? best[0] : head == 1 ? best[1] : best[2];
    }
    // Lanes that are not refined keep their index and factor: past the
    // joint-stereo bound the factor is the shared signal's, not a table
    // entry. (A refined lane's move stays within 0..62: the candidates past
    // either end never win.)
    for (int32_t b = 0; b < blocks; ++b) {
      EightInts i;
      std::memcpy(&i, index + b * kSubbands + q, sizeof i);
      const EightInts moved = refined ? i + move[b] : i;
      std::memcpy(index + b * kSubbands + q, &moved, sizeof moved);
      // (Lanes that are not refined look up index 0, and keep their factor:
      // past the used subbands the rows may hold nothing.)
      const EightInts look = refined ? moved : EightInts{};
      float* row = inverse + b * kSubbands + q;
      for (int lane = 0; lane < 8; ++lane) {
        const float chosen = InvScalefactorTable[static_cast<size_t>(look[lane])];
        row[lane] = refined[lane] != 0 ? chosen : row[lane];
      }
    }
  }
}

}  // namespace

void QuantizeSamplesTuned(Context& c, const AllocRefs& allocation,
                          const FloatRowRefs& invScalefactor, const FloatPair& subbandSamples,
                          const FrameSampleRefs& sampleCodes) {
  const bool layer2 = c.framesPerCall == 1;
  // The refinement costs about 5 % of the profile's time, and pays at every
  // rate and in every mode.
  const bool smaller = TunedSettingsOf(c).refineSmaller;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    int32_t limit = ch == 0 ? c.sblimit : c.jsBound;
    // Above the joint-stereo bound the shared signal is scaled by its own
    // peak, and each channel's scalefactor carries that channel's level.
    if (c.headerMode == 1 && c.jsBound < limit) limit = c.jsBound;
    if (c.usedSubbands < limit) limit = c.usedSubbands;
    // Whole vectors of eight subbands; the lanes from the limit on are
    // uncoded and kept.
    const int32_t subbands = (limit + 7) / 8 * 8;
    alignas(32) int32_t steps[kSubbands], code[kSubbands];
    for (int32_t s = 0; s < subbands; ++s) {
      const AllocEntry* entry = s < limit ? allocation[ch][s] : nullptr;
      steps[s] = entry != nullptr && entry->allocIndex != 0 ? entry->quantClass->steps : 0;
      code[s] = layer2 && s < limit ? c.scfsiCode[ch][0][s] : 0;
    }
    RefineChannel(subbandSamples.channel[ch], steps, code, subbands,
                  static_cast<int32_t>(c.blocksPerFrame), smaller, c.scalefactorIndex[ch][0],
                  invScalefactor[0][ch]);
  }
  QuantizeSamples(c, allocation, invScalefactor, subbandSamples, sampleCodes);
}

}  // namespace aenc
