// SPDX-License-Identifier: MIT
// The tuned profile's allocation: one pass of the standard one's search and
// a hand-out of the bits it leaves, on SMRs that weigh the two lowest
// subbands a little more and, in Layer II, the subbands from 13 to 17 kHz,
// and with the joint-stereo bound chosen by what each bound would do to the
// noise.
//
// The standard rule sizes every bound for a target 10 dB above the mask and
// takes the highest bound that fits, which in music switches intensity coding
// on from subband 4 in nearly every frame and smears the stereo image. Here
// plain stereo is kept above 96 kbit/s per channel, and whenever it can code
// every subband down to its mask (in Layer II at 32 kHz above 80 kbit/s per
// channel, and at the lower sampling frequencies); otherwise the one-pass
// allocation is simulated for plain stereo and for bounds 16, 12 and 8 (and 4
// where bits are scarce: up to 32 kbit/s per channel, and at the MPEG-1
// sampling rates 56 in Layer II, 80 in Layer I), and a bound is taken only
// when it lowers the largest noise-to-mask ratio of the frame clearly (by
// more than 1 dB): the highest such bound, or in Layer I and up to 64 kbit/s
// per channel at the MPEG-1 sampling rates (80 at 44.1 and 48 kHz) the one
// that lowers it most, which is in practice the deepest bound tried, and only
// that one is simulated there.
#include <cstring>
#include <limits>

#include "alloc/alloc.h"
#include "alloc/cost_table.h"
#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "tables/frame_config_table.h"

namespace aenc {
namespace {

constexpr float kGainNeededDb = 1.0f;
// Above this rate per channel intensity coding gained nothing measurable
// (256 kbit/s joint against stereo): such frames stay plain stereo.
constexpr uint32_t kIntensityRateLimit = 96000;
// Above this rate per channel in Layer II at 32 kHz (and at the lower
// sampling frequencies at every rate), a frame that plain stereo codes down
// to its mask stays plain stereo without a simulation.
constexpr uint32_t kFitTestRate = 80000;
// Bit rate per channel at and below which bits are scarce (32 kbit/s: the
// lower sampling frequencies' 64 kbit/s stereo, MPEG-1's lowest stereo rate).
constexpr uint32_t kScarceRate = 32000;
// Bit rate per channel at and below which, at the sampling rates of
// ISO/IEC 11172-3, the bound that lowers the largest NMR most is taken rather
// than the highest one that lowers it enough (measured with PEAQ at 112 and
// 128 kbit/s joint stereo, both layers: better on the mean and on nearly
// every item; at the lower sampling frequencies it measured worse), and up
// to kLowestNmrShortFrameRate at 44.1 and 48 kHz (160 kbit/s joint stereo:
// 0.04 better on the mean, 0.06 to 0.1 on four items; the 32 kHz item, whose
// frames are half as long again, lost 0.16 with it).
constexpr uint32_t kLowestNmrRate = 64000;
constexpr uint32_t kLowestNmrShortFrameRate = 80000;
// Bit rates per channel up to which, at the sampling rates of ISO/IEC
// 11172-3, intensity coding from subband 4 is tried: in Layer II with the
// tables that code more than kFewSubbands subbands, in Layer I always.
// Measured with PEAQ: Layer II at 112 kbit/s joint stereo 0.21 better (at
// 128 kbit/s 0.08 worse, and at 96 kbit/s, with 8 or 12 subbands, 0.10
// worse); Layer I 0.1 to 0.6 better from 96 to 160 kbit/s joint stereo, and
// at 192 kbit/s bound 8 alone did 0.12 better.
constexpr uint32_t kLayer2SubbandFourRate = 56000;
constexpr uint32_t kLayer1SubbandFourRate = 80000;
constexpr int32_t kFewSubbands = 12;
// Frames at the start of a stream that keep one channel mode.
constexpr int32_t kSteadyOpeningFrames = 2;
// The lowest subbands (up to 1.5 kHz at 48 kHz) carry the fundamentals that
// coding noise in them unmasks most readily: they are allocated as if their
// SMR were this much higher.
constexpr int32_t kWeightedSubbands = 2;
constexpr float kLowSubbandWeightDb = 3.0f;
// Coding noise from 13 to 17 kHz is where PEAQ's ear model finds the frames'
// worst noise-to-mask ratios at the high rates (the threshold in quiet that
// the model follows rises steeply there): Layer II subbands whose centre lies
// in this range are allocated as if their SMR were this much higher, above
// kTrebleRate per channel and up to kTrebleTopBitsPerSample bits per sample
// and channel (128 kbit/s per channel at 44.1 and 48 kHz, 96 at 32 kHz,
// whose longer frames spend more bits on every subband). Measured: 160
// kbit/s joint +0.03, 192 stereo +0.02, 256 stereo +0.02; at 64 kbit/s mono
// it did worse, and so did the 32 kHz item at 256 kbit/s stereo; Layer I did
// not gain.
constexpr uint32_t kTrebleRate = 64000;
constexpr uint32_t kTrebleTopBitsPerSample = 3;
constexpr float kTrebleLowHz = 13000.0f;
constexpr float kTrebleHighHz = 17000.0f;
constexpr float kTrebleWeightDb = 3.0f;

int32_t CostAt(const AllocCandidate& k, float x) {
  return x > 0.0f ? LadderLookup(*k.subbandAlloc, x).bits : -k.sideBits;
}

// The largest noise-to-mask ratio that the one-pass search would leave: the
// bisection's offset, then each candidate's SMR less its class's SNR (an
// unallocated subband keeps all of its SMR).
// near: where plain stereo's offset lay, or NaN. A bound frees bits, so its
// offset lies a little above: the search starts from a bracket around near
// when its lower end fits, which saves a few halvings.
float LargestNmr(const CandidateList& list, float near, float& offset) {
  // The bisection on the vectorised cost table, to 0.2 dB: the choice
  // compares maxima a decibel apart.
  CostTable table;
  LoadCostTable(table, list.items, list.count);
  int32_t costs[CostTable::kCapacity];
  float lo = -200.0f, hi = 200.0f;
  if (near == near && CostsAt(table, near - 8.0f, costs) <= list.availableBits) {
    lo = near - 8.0f;
    hi = near + 56.0f;
  }
  while (hi - lo > 0.2f) {
    const float mid = (lo + hi) * 0.5f;
    if (CostsAt(table, mid, costs) <= list.availableBits)
      lo = mid;
    else
      hi = mid;
  }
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

// The mode extension to use, or 4 for plain stereo.
int ChooseBoundBySimulation(const Context& c, const CandidateList& list) {
  const uint32_t perChannel = c.bitrate / 2;
  if (perChannel > kIntensityRateLimit) return 4;
  // A frame whose plain stereo codes every subband down to its mask stays
  // plain stereo, except at the MPEG-1 rates in Layer I, in Layer II at 44.1
  // and 48 kHz, and at 32 kHz up to kFitTestRate per channel: there the
  // bounds are simulated for such frames too, as the bits that intensity
  // coding frees lower the noise further (PEAQ: 160 kbit/s joint stereo 0.04
  // better, 192 kbit/s 0.026 and up to 0.1 on an item, Layer I at 96 to 192
  // kbit/s joint stereo 0.03 to 0.04; at 192 kbit/s Layer II the 32 kHz item
  // lost 0.09 with it, and at the lower sampling frequencies one item lost
  // up to 0.25).
  const bool mpeg1 = !IsLowerSamplingRate(c.sampleRate);
  if (!mpeg1 || (c.layer == 2 && c.sampleRate == 32000 && perChannel > kFitTestRate)) {
    int32_t atMask = 0;
    for (int32_t i = 0; i < list.count; ++i) atMask += CostAt(list.items[i], list.items[i].smr);
    if (atMask <= list.availableBits) return 4;
  }

  AllocCandidate copy[kMaxCandidates];
  float plainOffset = 0.0f, trialOffset = 0.0f;
  const float plain = LargestNmr(list, std::numeric_limits<float>::quiet_NaN(), plainOffset);
  // Where the bits are scarcest, and at the MPEG-1 rates up to
  // kLayer2SubbandFourRate per channel with more than kFewSubbands subbands
  // (kLayer1SubbandFourRate in Layer I, whose frames are a third as long),
  // intensity coding from subband 4 is tried too. There, in Layer I at the
  // MPEG-1 rates and up to kLowestNmrRate (kLowestNmrShortFrameRate at 44.1
  // and 48 kHz) at the MPEG-1 rates, the bound that lowers the largest NMR
  // most (by more than kGainNeededDb) is taken; elsewhere the highest bound
  // that lowers it by more than kGainNeededDb.
  const bool layer1 = c.layer == 1 && mpeg1;
  const bool scarce =
      perChannel <= kScarceRate || (layer1 && perChannel <= kLayer1SubbandFourRate) ||
      (mpeg1 && c.layer == 2 && c.sblimit > kFewSubbands && perChannel <= kLayer2SubbandFourRate);
  const uint32_t lowestNmrRate = c.sampleRate >= 44100 ? kLowestNmrShortFrameRate : kLowestNmrRate;
  const bool lowest = scarce || layer1 || (perChannel <= lowestNmrRate && mpeg1);
  // Merging more subbands frees more bits, so where the lowest NMR is taken
  // at the MPEG-1 rates it is in practice the deepest bound's: simulating
  // the deepest bound tried alone (4 where intensity from subband 4 is
  // tried, else 8) kept every PEAQ grade of the corpus, both layers, within
  // 0.001 of simulating every bound, for a third to a quarter of the
  // simulations.
  const int first = lowest && mpeg1 ? (scarce ? 0 : 1) : 3;
  int chosen = 4;
  float best = plain - kGainNeededDb;
  for (int b = first; b >= (scarce ? 0 : 1); --b) {  // bounds 16, 12, 8 (and 4)
    if (boundTable[b] >= c.sblimit) continue;
    for (int32_t i = 0; i < list.count; ++i) copy[i] = list.items[i];
    CandidateList trial{copy, list.count, list.availableBits};
    MergeAboveBound(c, trial, boundTable[b]);
    const float nmr = LargestNmr(trial, plainOffset, trialOffset);
    if (nmr < best) {
      chosen = b;
      if (!lowest) break;
      best = nmr;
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

void AllocateBitsTuned(Context& c, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                       const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                       const BudgetRefs& budgets) {
  CandidateList list = BuildCandidates(c, smr, scfsiWidth, scalefactorWidth, allocation, budgets);
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.items[i].subband < kWeightedSubbands) list.items[i].smr += kLowSubbandWeightDb;
  }
  const uint32_t perChannel = c.bitrate / c.channels;
  if (c.layer == 2 && perChannel > kTrebleRate &&
      perChannel <= kTrebleTopBitsPerSample * c.sampleRate) {
    const float width = static_cast<float>(c.sampleRate) / (2.0f * kSubbands);
    for (int32_t i = 0; i < list.count; ++i) {
      const float centre = (static_cast<float>(list.items[i].subband) + 0.5f) * width;
      if (centre >= kTrebleLowHz && centre < kTrebleHighHz) list.items[i].smr += kTrebleWeightDb;
    }
  }
  // A stream's first two frames stay plain stereo: FFmpeg's MP3 demuxer
  // takes a first frame whose channel mode differs from the next frame's for
  // junk and drops it.
  const bool opening = c.framesAllocated < kSteadyOpeningFrames;
  if (opening) c.framesAllocated += static_cast<int32_t>(c.framesPerCall);
  if (c.mode == 1 && !opening) ApplyJointStereoBound(c, list, ChooseBoundBySimulation(c, list));
  // The bits that one pass of the search leaves unspent are handed out, also
  // where the bounds were simulated (PEAQ: 112 to 160 kbit/s joint stereo
  // +0.01, Layer I 128 joint +0.02); with highQuality the ten-pass search
  // does that.
  if (c.highQuality != 0) {
    SearchAllocation(c, list, allocation, 10);
  } else {
    AllocCandidate items[kMaxCandidates];
    for (int32_t i = 0; i < list.count; ++i) items[i] = list.items[i];
    const int32_t count = list.count, available = list.availableBits;
    SearchAllocation(c, list, allocation, 1);
    HandOutLeftover(c, items, count, available, allocation);
  }
  FinishAllocation(c, scfsiWidth, scalefactorWidth, allocation, budgets);
}

}  // namespace aenc
