// SPDX-License-Identifier: MIT
// Bit allocation: the budget and candidates, the joint-stereo bound, the
// bisection on a global signal-to-mask offset, and the per-frame sums.
#pragma once

#include "interface/stage_table.h"
#include "tables/alloc_tables.h"

namespace aenc {

struct AllocCandidate {
  int32_t channel;
  int32_t subband;
  float smr;         // dB; after a joint-stereo merge the larger of both channels
  int32_t sideBits;  // SCFSI and scalefactor bits when allocated
  const SubbandAlloc* subbandAlloc;
};
inline constexpr int kMaxCandidates = 64;

struct CandidateList {
  AllocCandidate* items;  // in the work list
  int32_t count;
  int32_t availableBits;  // bits left for sample codes if every candidate is allocated
};

// The five candidate joint-stereo bounds; the position is the mode extension.
inline constexpr int32_t boundTable[5] = {4, 8, 12, 16, 32};

CandidateList BuildCandidates(Context& context, const ChannelFloatRefs& smr,
                              const IntRowRefs& scfsiWidth, const IntRowRefs& scalefactorWidth,
                              const AllocRefs& allocation, const BudgetRefs& budgets);
void ChooseJointStereoBound(Context& context, CandidateList& list);
// Intensity stereo from boundTable[b] on (nothing when that is at or above
// sblimit): the header fields, and channel 1's candidates above the bound
// merged into channel 0's.
void ApplyJointStereoBound(Context& context, CandidateList& list, int b);
// The candidate side of that, for a bound below sblimit: channel 1's
// candidates from bound on merged into channel 0's, and the allocation
// fields they no longer need given back.
void MergeAboveBound(const Context& context, CandidateList& list, int32_t bound);
void FinishAllocation(Context& context, const IntRowRefs& scfsiWidth,
                      const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                      const BudgetRefs& budgets);

// Stage slot 7.
void AllocateBits(Context& context, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                  const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                  const BudgetRefs& budgets);
// The tuned profile's stage slot 7: the joint-stereo bound chosen by
// simulating the allocation for each bound.
void AllocateBitsTuned(Context& context, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                       const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                       const BudgetRefs& budgets);

// The tuned profile's extra weights on the candidates' SMRs (the row's
// SmrWeights).
void WeighSmrs(const Context& context, CandidateList& list);

// Stage slot 19 (variable bit rate): the lowest rate of the list, from the
// lowest the host allows to its bitrate, whose allocation brings every
// subband's noise under its mask by the VBR level's margin; the call's
// frames are configured at that rate.
void ChooseBitrate(Context& context, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                   const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                   const BudgetRefs& budgets);
// The margin in dB under the mask that VBR level (-10..10) asks for.
float VbrMarginDb(int32_t level);

// The search of AllocateBits on a prepared list: sets allocation for every
// candidate, in at most maxPasses passes (10 with highQuality, else 1 when
// not given). Returns the number of passes made.
int SearchAllocation(Context& context, CandidateList& list, const AllocRefs& allocation,
                     int maxPasses);
int SearchAllocation(Context& context, CandidateList& list, const AllocRefs& allocation);
// The same with the bisection of a simulation of the search on the very same
// list (OffsetBisection, stopped at some width), or nullptr: the first pass
// takes over its cost table, and decides the halvings at offsets that the
// simulation found to fit or not to fit without evaluating them.
struct OffsetBisection;
int SearchAllocation(Context& context, CandidateList& list, const AllocRefs& allocation,
                     int maxPasses, OffsetBisection* simulated);

}  // namespace aenc
