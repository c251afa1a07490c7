#include "alloc/alloc.h"

namespace aenc {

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
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t limit = ch == 0 ? c.sblimit : c.jsBound;
    const int32_t n = limit < c.usedSubbands ? limit : c.usedSubbands;
    for (int32_t s = 0; s < n; ++s) {
      int32_t side = 0;
      for (uint32_t f = 0; f < c.framesPerCall; ++f) {
        int32_t bits = scfsiWidth[f][ch][s];
        for (uint32_t g = 0; g < c.granules; ++g)
          bits += scalefactorWidth[f][ch][g * kSubbands + s];
        if (bits > side) side = bits;
      }
      const SubbandAlloc* record = c.allocTable->subbands[s];
      list.items[list.count++] = {static_cast<int32_t>(ch), s, smr[ch][s], side, record};
      budget -= side + record->nbal;
    }
    for (int32_t s = n; s < limit; ++s) {
      const SubbandAlloc* record = c.allocTable->subbands[s];
      allocation[ch][s] = &record->entries[0];
      budget -= record->nbal;
    }
  }
  list.availableBits = budget;
  return list;
}

void FinishAllocation(Context& c, const IntRowRefs& scfsiWidth, const IntRowRefs& scalefactorWidth,
                      const AllocRefs& allocation, const BudgetRefs& budgets) {
  if (c.headerMode == 1) {
    for (int32_t s = c.jsBound; s < c.sblimit; ++s) allocation[1][s] = allocation[0][s];
  }
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    for (int32_t s = 0; s < c.sblimit; ++s) {
      if (allocation[ch][s]->allocIndex != 0) continue;
      for (uint32_t f = 0; f < c.framesPerCall; ++f) scfsiWidth[f][ch][s] = 0;
      for (uint32_t b = 0; b < c.blocksPerFrame; ++b)
        scalefactorWidth[0][ch][b * kSubbands + s] = 0;
    }
  }
  int32_t allocBits = 0, sampleBits = 0;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t limit = ch == 0 ? c.sblimit : c.jsBound;
    for (int32_t s = 0; s < limit; ++s) {
      allocBits += c.allocTable->subbands[s]->nbal;
      sampleBits += 4 * static_cast<int32_t>(c.granules) * allocation[ch][s]->quantClass->groupBits;
    }
  }
  for (uint32_t f = 0; f < c.framesPerCall; ++f) {
    FrameBudget& b = *budgets[f];
    b.allocBits = allocBits;
    b.sampleBits = sampleBits;
    // Summed in locals: the widths could alias the budget for all the
    // compiler knows, which would make every addition a store and a reload.
    int32_t scfsiBits = 0, scalefactorBits = 0;
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      for (int32_t s = 0; s < c.sblimit; ++s) {
        scfsiBits += scfsiWidth[f][ch][s];
        for (uint32_t g = 0; g < c.granules; ++g) {
          scalefactorBits += scalefactorWidth[f][ch][g * kSubbands + s];
        }
      }
    }
    b.scfsiBits = scfsiBits;
    b.scalefactorBits = scalefactorBits;
  }
}

}  // namespace aenc
