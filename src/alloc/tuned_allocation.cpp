// SPDX-License-Identifier: MIT
// The tuned profile's allocation: one pass of the standard one's search and
// a hand-out of the bits it leaves, on SMRs that weigh the two lowest
// subbands a little more and, in Layer II, the subbands from 13 to 17 kHz,
// and with the joint-stereo bound chosen by what each bound would do to the
// noise.
//
// Which bounds are simulated, how one is taken, the weights and where they
// apply are the row's settings in TunedSettingsTable (by layer, sampling rate
// and bit rate per channel), with what each rests on.
#include <cmath>
#include <cstring>
#include <limits>

#include "alloc/alloc.h"
#include "alloc/cost_table.h"
#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "tables/tuned_profile_table.h"

namespace aenc {
namespace {

// Frames at the start of a stream that keep one channel mode.
constexpr int32_t kSteadyOpeningFrames = 2;

int32_t CostAt(const AllocCandidate& k, float x) {
  return x > 0.0f ? LadderLookup(*k.subbandAlloc, x).bits : -k.sideBits;
}

// The largest noise-to-mask ratio that the one-pass search would leave: the
// bisection's offset, then each candidate's SMR less its class's SNR (an
// unallocated subband keeps all of its SMR).
// near: where plain stereo's offset lay, or NaN. A bound frees bits, so its
// offset lies a little above: the search starts from a bracket around near
// when its lower end fits, which saves a few halvings. search is left as it
// stopped, its cost table whole.
float LargestNmr(const CandidateList& list, float near, float& offset, OffsetBisection& search) {
  // The bisection on the vectorised cost table, to 0.2 dB: the choice
  // compares maxima a decibel apart. (Setting settled candidates aside
  // measured slower at this width.)
  StartBisection(search, list.items, list.count, list.availableBits, -200.0f, 200.0f,
                 list.availableBits, kNeverSettle);
  if (near == near) {
    const int32_t atNear = CostsAt(search.table, near - 8.0f, search.atLo);
    if (atNear <= list.availableBits) {
      search.lo = near - 8.0f;
      search.hi = near + 56.0f;
      search.costLo = atNear;
      search.loEvaluated = true;
    }
  }
  Bisect(search, 0.2f);
  const float lo = search.lo;
  float worst = -1000.0f;
  for (int32_t i = 0; i < list.count; ++i) {
    const AllocCandidate& k = list.items[i];
    const float x = k.smr + lo;
    const float snr = x > 0.0f ? LadderLookup(*k.subbandAlloc, x).entry->quantClass->snr : 0.0f;
    const float nmr = k.smr - snr;
    if (nmr > worst) worst = nmr;
  }
  offset = lo;
  return worst;
}

// Where plain stereo codes a frame further than this under its mask, the
// image that intensity coding changes is what a bound would be heard by
// (ImageWeighing: over the frame, over each block).
constexpr float kImageWeighedUnderDb[] = {0.0f, -2.0f, -1.5f};
// The intensity error is noise shaped like the music it comes from, heard
// less than coding noise of the same level: it counts this much less.
constexpr float kImageAllowanceDb = 6.0f;
// In such frames the bounds above the row's up to this one are simulated
// too where the row's were not taken by their coding noise alone: the image
// often changes most in the lower subbands that the deeper bounds merge.
constexpr int32_t kImageHighestBound = 16;

// Over a run of subband samples, for each subband: each channel's energy,
// its product with the sum of both channels, and the sum's energy.
struct ImageSums {
  float own[2][kSubbands];
  float with[2][kSubbands];
  float sum[kSubbands];
};

AENC_HOT_LOOP void SumImage(const float* left, const float* right, int32_t slots, ImageSums& sums) {
  for (int32_t j = 0; j < kSubbands; ++j) {
    sums.own[0][j] = sums.own[1][j] = sums.with[0][j] = sums.with[1][j] = sums.sum[j] = 0.0f;
  }
  for (int32_t t = 0; t < slots; ++t) {
    const float* __restrict l = left + t * kSubbands;
    const float* __restrict r = right + t * kSubbands;
    for (int32_t j = 0; j < kSubbands; ++j) {
      const float both = l[j] + r[j];
      sums.own[0][j] += l[j] * l[j];
      sums.own[1][j] += r[j] * r[j];
      sums.with[0][j] += l[j] * both;
      sums.with[1][j] += r[j] * both;
      sums.sum[j] += both * both;
    }
  }
}

// For each subband from `from` to the used ones, what intensity coding would
// do to the stereo image, as a noise-to-mask ratio less kImageAllowanceDb:
// the larger over the two channels of the channel's SMR and the energy that
// coding the subband as the sum of both channels, scaled to the channel's own
// energy, changes in it relative to that energy, 2 (1 - r) with r the
// correlation of the channel with the sum over the call's samples. That is
// nothing where the channels are alike and -2.3 dB where they are unrelated.
// With perBlock, r is taken over each scalefactor block's samples and the
// largest change counts: a transient that both channels share (the cut at a
// stream's end was one) outweighs the rest of the frame in sums over the
// whole call, and makes channels look alike whose music in the other blocks
// is not.
void ImageNmr(const Context& c, const CandidateList& list, int32_t from, bool perBlock,
              float* nmr) {
  double changed[2][kSubbands];
  for (int32_t j = from; j < c.usedSubbands; ++j) changed[0][j] = changed[1][j] = -1.0;
  const int32_t slots = 12 * static_cast<int32_t>(c.blocksPerFrame);
  const int32_t runSlots = perBlock ? 12 : slots;
  for (int32_t first = 0; first < slots; first += runSlots) {
    ImageSums sums;
    SumImage(c.subbandRefs[0] + first * kSubbands, c.subbandRefs[1] + first * kSubbands, runSlots,
             sums);
    for (int32_t j = from; j < c.usedSubbands; ++j) {
      for (int ch = 0; ch < 2; ++ch) {
        const double own = sums.own[ch][j], sum = sums.sum[j];
        // A silent channel stays silent.
        if (!(own > 0.0)) continue;
        // A channel that the sum cancels is lost whole.
        double v = sum > 0.0 ? 2.0 * (1.0 - sums.with[ch][j] / std::sqrt(own * sum)) : 1.0;
        if (v < 1e-5) v = 1e-5;
        if (v > changed[ch][j]) changed[ch][j] = v;
      }
    }
  }
  for (int32_t j = from; j < c.usedSubbands; ++j) {
    float worst = -1000.0f;
    for (int ch = 0; ch < 2; ++ch) {
      if (changed[ch][j] < 0.0) continue;
      const float n = list.items[ch * c.usedSubbands + j].smr +
                      10.0f * static_cast<float>(std::log10(changed[ch][j]));
      if (n > worst) worst = n;
    }
    nmr[j] = worst - kImageAllowanceDb;
  }
}

// The mode extension to use, or 4 for plain stereo: the allocation
// simulated for plain stereo and for the row's bounds, and a bound taken only
// when it lowers the largest NMR by more than the gain needed. Where the row
// weighs the image and plain stereo codes the frame under its mask, a
// bound's largest NMR also counts its image NMR above the bound. The
// simulations run in the three bisections of slots; chosen receives the one
// of the chosen mode, or nullptr when nothing was simulated.
int ChooseBoundBySimulation(const Context& c, const JointStereoSettings& js,
                            const CandidateList& list, OffsetBisection (&slots)[3],
                            OffsetBisection*& chosenSearch) {
  chosenSearch = nullptr;
  if (js.rule == BoundRule::kPlainStereo) return 4;
  if (js.fitStaysPlain) {
    int32_t atMask = 0;
    for (int32_t i = 0; i < list.count; ++i) atMask += CostAt(list.items[i], list.items[i].smr);
    if (atMask <= list.availableBits) return 4;
  }

  AllocCandidate copy[kMaxCandidates];
  float plainOffset = 0.0f, trialOffset = 0.0f;
  const float plain =
      LargestNmr(list, std::numeric_limits<float>::quiet_NaN(), plainOffset, slots[0]);
  chosenSearch = &slots[0];
  OffsetBisection* trialSearch = &slots[1];
  const bool lowest = js.rule == BoundRule::kLowestNmr;
  const auto weighing = static_cast<int32_t>(js.weighImage);
  const bool image = weighing != 0 && plain < kImageWeighedUnderDb[weighing];
  // The image NMR above each subband from the deepest bound on, as a
  // running maximum from the top.
  float imageAbove[kSubbands + 1];
  imageAbove[c.usedSubbands] = -1000.0f;
  if (image) {
    ImageNmr(c, list, js.deepestBound, js.weighImage == ImageWeighing::kEachBlock, imageAbove);
    for (int32_t j = c.usedSubbands - 1; j >= js.deepestBound; --j) {
      if (imageAbove[j + 1] > imageAbove[j]) imageAbove[j] = imageAbove[j + 1];
    }
  }
  int chosen = 4;
  bool imageDecided = false;  // the chosen bound's NMR is its image NMR
  float best = plain - js.gainNeededDb;
  // Tries mode extension b; true when it is taken and the search ends.
  auto consider = [&](int b) {
    if (boundTable[b] >= c.sblimit) return false;
    // A bound whose image alone misses the mark needs no simulation.
    const bool weighed = image && boundTable[b] < c.usedSubbands;
    const float imageNmr = weighed ? imageAbove[boundTable[b]] : -1000.0f;
    if (!(imageNmr < best)) return false;
    for (int32_t i = 0; i < list.count; ++i) copy[i] = list.items[i];
    CandidateList trial{copy, list.count, list.availableBits};
    MergeAboveBound(c, trial, boundTable[b]);
    const float coded = LargestNmr(trial, plainOffset, trialOffset, *trialSearch);
    const float nmr = imageNmr > coded ? imageNmr : coded;
    if (!(nmr < best)) return false;
    chosen = b;
    // The next trial takes a slot that is not the chosen one's.
    OffsetBisection* const spare = chosenSearch == &slots[0] ? &slots[2] : chosenSearch;
    chosenSearch = trialSearch;
    trialSearch = spare;
    imageDecided = imageNmr > coded;
    best = nmr;
    return !lowest;
  };
  // Mode extensions: bound 4 is 0, 16 is 3.
  const int rowFirst = js.highestBound / 4 - 1, last = js.deepestBound / 4 - 1;
  for (int b = rowFirst; b >= last; --b) {
    if (consider(b)) return chosen;
  }
  // In a frame that weighs the image, the bounds above the row's too, unless
  // a bound was taken by its coding noise: those free fewer bits.
  if (image && (chosen == 4 || imageDecided)) {
    for (int b = kImageHighestBound / 4 - 1; b > rowFirst; --b) {
      if (consider(b)) break;
    }
  }
  return chosen;
}

// The index of the least key among the candidates whose step fits in left
// (the first of equal ones), or -1; count is a multiple of eight.
AENC_HOT_LOOP int32_t LeastAffordable(const float* key, const int32_t* step, int32_t count,
                                      int32_t left) {
  constexpr float kNone = std::numeric_limits<float>::infinity();
  EightFloats least = EightFloats{} + kNone;
  EightInts index = {0, 1, 2, 3, 4, 5, 6, 7}, best = EightInts{} - 1;
  for (int32_t i = 0; i < count; i += 8) {
    EightFloats k;
    EightInts bits;
    std::memcpy(&k, key + i, sizeof k);
    std::memcpy(&bits, step + i, sizeof bits);
    const EightInts better = (bits <= left) & (k < least);
    least = better ? k : least;
    best = better ? index : best;
    index += 8;
  }
  float value = kNone;
  int32_t chosen = -1;
  for (int lane = 0; lane < 8; ++lane) {
    const bool earlier = least[lane] == value && best[lane] < chosen;
    if (least[lane] < value || earlier) {
      value = least[lane];
      chosen = best[lane];
    }
  }
  return chosen;
}

// The bits that one pass of the search leaves unspent, handed out a class at
// a time: each time to the candidate whose next class's SNR exceeds its SMR
// least (the one that a higher offset would move up first) among those whose
// next class fits in the bits left. The further passes of the ten-pass search
// spend them the same way (the same PEAQ grades on the corpus at 160 to 384
// kbit/s), but repeat the whole bisection for the few classes each one moves:
// at 256 kbit/s stereo they took an eighth of the standard profile's time.
void HandOutLeftover(const Context& c, const AllocCandidate* items, int32_t count,
                     int32_t availableBits, const AllocRefs& allocation) {
  const int32_t groups = 4 * static_cast<int32_t>(c.granules);
  // Padded to whole vectors with candidates that never fit.
  const int32_t padded = (count + 7) / 8 * 8;
  alignas(32) int32_t step[kMaxCandidates];
  alignas(32) float key[kMaxCandidates];
  for (int32_t i = count; i < padded; ++i) {
    step[i] = std::numeric_limits<int32_t>::max();
    key[i] = std::numeric_limits<float>::infinity();
  }
  // Candidate i's bits now, and its next class's extra bits and key.
  auto load = [&](int32_t i) {
    const AllocCandidate& k = items[i];
    const AllocEntry* e = allocation[k.channel][k.subband];
    const int32_t bits = e->allocIndex != 0 ? groups * e->quantClass->groupBits : -k.sideBits;
    const QuantClass* next = e[1].quantClass;
    step[i] =
        next != nullptr ? groups * next->groupBits - bits : std::numeric_limits<int32_t>::max();
    key[i] = next != nullptr ? next->snr - k.smr : std::numeric_limits<float>::infinity();
    return bits;
  };
  int32_t left = availableBits;
  for (int32_t i = 0; i < count; ++i) left -= load(i);
  for (int32_t best; (best = LeastAffordable(key, step, padded, left)) >= 0;) {
    left -= step[best];
    ++allocation[items[best].channel][items[best].subband];
    load(best);
  }
}

}  // namespace

void WeighSmrs(const Context& c, CandidateList& list) {
  const SmrWeights& w = TunedSettingsOf(c).weights;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.items[i].subband < w.lowSubbands) list.items[i].smr += w.lowDb;
  }
  if (w.trebleDb != 0.0f) {
    const float width = static_cast<float>(c.sampleRate) / (2.0f * kSubbands);
    for (int32_t i = 0; i < list.count; ++i) {
      const float centre = (static_cast<float>(list.items[i].subband) + 0.5f) * width;
      if (centre >= kTrebleLowHz && centre < kTrebleHighHz) list.items[i].smr += w.trebleDb;
    }
  }
}

void AllocateBitsTuned(Context& c, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                       const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                       const BudgetRefs& budgets) {
  const TunedSettings& tuned = TunedSettingsOf(c);
  CandidateList list = BuildCandidates(c, smr, scfsiWidth, scalefactorWidth, allocation, budgets);
  WeighSmrs(c, list);
  // A stream's first two frames stay plain stereo: FFmpeg's MP3 demuxer
  // takes a first frame whose channel mode differs from the next frame's for
  // junk and drops it.
  const bool opening = c.framesAllocated < kSteadyOpeningFrames;
  if (opening) c.framesAllocated += static_cast<int32_t>(c.framesPerCall);
  // The search's first pass takes over the simulation of the chosen mode,
  // which ran on the same list.
  OffsetBisection slots[3];
  OffsetBisection* simulated = nullptr;
  if (c.mode == 1 && !opening) {
    ApplyJointStereoBound(c, list,
                          ChooseBoundBySimulation(c, tuned.jointStereo, list, slots, simulated));
  }
  // The bits that one pass of the search leaves unspent are handed out where
  // the row says so; with highQuality the ten-pass search does that.
  if (c.highQuality != 0) {
    SearchAllocation(c, list, allocation, 10, simulated);
  } else if (!tuned.handOutLeftover) {
    SearchAllocation(c, list, allocation, 1, simulated);
  } else {
    AllocCandidate items[kMaxCandidates];
    for (int32_t i = 0; i < list.count; ++i) items[i] = list.items[i];
    const int32_t count = list.count, available = list.availableBits;
    SearchAllocation(c, list, allocation, 1, simulated);
    HandOutLeftover(c, items, count, available, allocation);
  }
  FinishAllocation(c, scfsiWidth, scalefactorWidth, allocation, budgets);
}

}  // namespace aenc
