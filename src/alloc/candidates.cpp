// SPDX-License-Identifier: MIT
#include "alloc/alloc.h"

namespace aenc {

// Turns the widths of the side information into a candidate list with a bit budget, and after the
// search turns the chosen allocation back into per-frame bit counts. A single allocation serves
// all frames of the call, so the budget comes from the frame with the least room and each
// candidate's side bits from the frame that needs most. The list lives in the context's work list,
// so it holds only until that storage is reused. FinishAllocation must run after the search,
// because it reads the chosen entries and zeroes widths in place.
CandidateList BuildCandidates(Context& c, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                              const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                              const BudgetRefs& budgets) {
  int32_t budget = 0;
  for (uint32_t f = 0; f < c.framesPerCall; ++f) {
    const FrameBudget& b = *budgets[f];
    const int32_t room = b.totalBits - b.headerBits - b.crcBits - b.ancillaryBits;
    if (f == 0 || room < budget) budget = room;
  }
  CandidateList list{static_cast<AllocCandidate*>(c.workList), 0, 0};
  const SubbandAlloc* const* records = c.allocTable->subbands;
  const uint32_t frames = c.framesPerCall, granules = c.granules;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t limit = ch == 0 ? c.sblimit : c.jsBound;
    const int32_t n = limit < c.usedSubbands ? limit : c.usedSubbands;
    // The side bits of each subband first (the widest frame's), over
    // arrays the candidate list cannot alias.
    int32_t side[kSubbands];
    for (int32_t s = 0; s < n; ++s) side[s] = 0;
    for (uint32_t f = 0; f < frames; ++f) {
      const int32_t* __restrict scfsi = scfsiWidth[f][ch];
      const int32_t* __restrict widths = scalefactorWidth[f][ch];
      int32_t bits[kSubbands];
      for (int32_t s = 0; s < n; ++s) bits[s] = scfsi[s];
      for (uint32_t g = 0; g < granules; ++g) {
        const int32_t* __restrict row = widths + g * kSubbands;
        for (int32_t s = 0; s < n; ++s) bits[s] += row[s];
      }
      // The maximum is taken over whole-frame sums, not per field: a subband needing 40 bits in
      // one frame and 46 in the next reserves 46.
      for (int32_t s = 0; s < n; ++s) side[s] = bits[s] > side[s] ? bits[s] : side[s];
    }
    const float* levels = smr[ch];
    for (int32_t s = 0; s < n; ++s) {
      const SubbandAlloc* record = records[s];
      list.items[list.count++] = {static_cast<int32_t>(ch), s, levels[s], side[s], record};
      // Side bits are charged up front as if the subband were allocated; the search credits them
      // back by counting a candidate left at entry 0 as -sideBits.
      budget -= side[s] + record->nbal;
    }
    // Subbands at or above usedSubbands never reach the search, so their entry is set here. Their
    // allocation field still costs nbal bits, as FinishAllocation counts it too.
    for (int32_t s = n; s < limit; ++s) {
      const SubbandAlloc* record = records[s];
      allocation[ch][s] = &record->entries[0];
      budget -= record->nbal;
    }
  }
  list.availableBits = budget;
  return list;
}

void FinishAllocation(Context& c, const IntRowRefs& scfsiWidth, const IntRowRefs& scalefactorWidth,
                      const AllocRefs& allocation, const BudgetRefs& budgets) {
  const int32_t sblimit = c.sblimit;
  const uint32_t frames = c.framesPerCall, granules = c.granules, blocks = c.blocksPerFrame;
  const SubbandAlloc* const* records = c.allocTable->subbands;
  if (c.headerMode == 1) {
    // This must precede the loops below, which read channel 1's entries up to sblimit for the
    // masks.
    for (int32_t s = c.jsBound; s < sblimit; ++s) allocation[1][s] = allocation[0][s];
  }
  // Unallocated subbands send no SCFSI and no scalefactors; the allocation
  // and sample bits are summed on the way.
  int32_t allocBits = 0, sampleBits = 0;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const AllocEntry* const* chosen = allocation[ch];
    // Above the bound the channels share allocation and samples, so these count once: with sblimit
    // 27 and jsBound 8, channel 0 adds 27 subbands and channel 1 adds 8.
    const int32_t limit = ch == 0 ? sblimit : c.jsBound;
    for (int32_t s = 0; s < limit; ++s) {
      allocBits += records[s]->nbal;
      sampleBits += chosen[s]->quantClass->groupBits;
    }
    // By masks rather than branches: which subbands are allocated follows
    // the signal.
    int32_t keep[kSubbands];
    // The masks run to sblimit for both channels, since channel 1 keeps its own SCFSI and
    // scalefactors above the bound.
    for (int32_t s = 0; s < sblimit; ++s) keep[s] = chosen[s]->allocIndex != 0 ? -1 : 0;
    for (uint32_t f = 0; f < frames; ++f) {
      int32_t* __restrict scfsi = scfsiWidth[f][ch];
      for (int32_t s = 0; s < sblimit; ++s) scfsi[s] &= keep[s];
    }
    int32_t* __restrict widths = scalefactorWidth[0][ch];
    for (uint32_t b = 0; b < blocks; ++b) {
      int32_t* __restrict row = widths + b * kSubbands;
      for (int32_t s = 0; s < sblimit; ++s) row[s] &= keep[s];
    }
  }
  // The same factor as in SearchAllocation: with 3 granules, a class of 5 groupBits costs 60 bits.
  sampleBits *= 4 * static_cast<int32_t>(granules);
  for (uint32_t f = 0; f < frames; ++f) {
    // Summed in locals over restrict pointers: the widths could alias the
    // budget for all the compiler knows, which would make every addition a
    // store and a reload.
    int32_t scfsiBits = 0, scalefactorBits = 0;
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      const int32_t* __restrict scfsi = scfsiWidth[f][ch];
      const int32_t* __restrict widths = scalefactorWidth[f][ch];
      for (int32_t s = 0; s < sblimit; ++s) scfsiBits += scfsi[s];
      for (uint32_t g = 0; g < granules; ++g) {
        const int32_t* __restrict row = widths + g * kSubbands;
        for (int32_t s = 0; s < sblimit; ++s) scalefactorBits += row[s];
      }
    }
    FrameBudget& b = *budgets[f];
    b.allocBits = allocBits;
    b.sampleBits = sampleBits;
    b.scfsiBits = scfsiBits;
    b.scalefactorBits = scalefactorBits;
  }
}

}  // namespace aenc
