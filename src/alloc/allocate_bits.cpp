// SPDX-License-Identifier: MIT
// Iterative allocation: one global offset d is added to every candidate's
// SMR, each candidate takes the cheapest class whose SNR exceeds SMR + d, and
// d is found by bisection as the largest offset whose total cost fits. The
// candidates at the margin are then fixed; in high-quality mode the search
// repeats on the others with the bits left, up to ten passes.
#include "alloc/alloc.h"
#include "alloc/cost_table.h"

namespace aenc {
namespace {

// The halving before which settled candidates are set aside: by then the
// interval is under 1 dB wide and only a few candidates in a hundred are left.
// (Setting aside more often, as early as the third halving, measured slower.)
constexpr int kSettleStep = 9;

}  // namespace

int SearchAllocation(Context& c, CandidateList& list, const AllocRefs& allocation) {
  return SearchAllocation(c, list, allocation, c.highQuality != 0 ? 10 : 1);
}

int SearchAllocation(Context& c, CandidateList& list, const AllocRefs& allocation, int maxPasses) {
  return SearchAllocation(c, list, allocation, maxPasses, nullptr);
}

int SearchAllocation(Context& c, CandidateList& list, const AllocRefs& allocation, int maxPasses,
                     OffsetBisection* simulated) {
  const int32_t groups = 4 * static_cast<int32_t>(c.granules);
  int passesLeft = maxPasses;
  int passes = 0;
  float lo = -200.0f;
  int32_t costLo = list.availableBits;
  int32_t available = list.availableBits;
  AllocCandidate* items = list.items;

  OffsetBisection own;
  while (list.count > 0) {
    --passesLeft;
    ++passes;
    OffsetBisection& search = passes == 1 && simulated != nullptr ? *simulated : own;
    if (&search == &own) {
      StartBisection(own, items, list.count, available, lo, 200.0f, costLo, kSettleStep);
    } else {
      RestartBisection(search, available, lo, 200.0f, costLo, kSettleStep);
    }
    Bisect(search, 0.0001f);
    lo = search.lo;
    const float hi = search.hi;
    costLo = CostAtLo(search);

    // The candidates at the margin are fixed: those whose class differs
    // between lo and hi, those without a next class, and those whose next
    // class would not fit in the bits left at lo. As fixing a candidate takes
    // its cost at lo off both the total at lo and the bits available, the
    // bits left, available - costLo, stay the same throughout, so every
    // candidate is decided on its own, without branches. Every candidate's
    // entry at lo is stored; the kept ones are stored again by a later pass.
    const int32_t left = available - costLo;
    const bool last = passesLeft == 0;
    int32_t kept = 0, spent = 0;
    for (int32_t i = 0; i < list.count; ++i) {
      const AllocCandidate k = items[i];
      const SubbandAlloc& record = *k.subbandAlloc;
      const float xLo = k.smr + lo;
      const float xHi = k.smr + hi;
      const bool onLo = xLo > 0.0f, onHi = xHi > 0.0f;
      // (The lookups take 0 for x <= 0, and for NaN, whose results are unused.)
      const LadderResult below = LadderLookup(record, onLo ? xLo : 0.0f);
      const LadderResult above = LadderLookup(record, onHi ? xHi : 0.0f);
      const AllocEntry* e = onLo ? below.entry : &record.entries[0];
      const int32_t delta = onLo ? below.bits : -k.sideBits;
      const bool changed = onHi != onLo || (onLo && above.entry != below.entry);
      const QuantClass* next = e[1].quantClass;
      const int32_t nextBits = next != nullptr ? groups * next->groupBits : 0;
      const bool fix = changed || last || next == nullptr || nextBits - delta > left;
      allocation[k.channel][k.subband] = e;
      items[kept] = k;
      kept += fix ? 0 : 1;
      spent += fix ? delta : 0;
    }
    list.count = kept;
    costLo -= spent;
    available -= spent;
  }
  return passes;
}

void AllocateBits(Context& c, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                  const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                  const BudgetRefs& budgets) {
  CandidateList list = BuildCandidates(c, smr, scfsiWidth, scalefactorWidth, allocation, budgets);
  ChooseJointStereoBound(c, list);
  SearchAllocation(c, list, allocation);
  FinishAllocation(c, scfsiWidth, scalefactorWidth, allocation, budgets);
}

}  // namespace aenc
