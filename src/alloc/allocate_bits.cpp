// Iterative allocation: one global offset d is added to every candidate's
// SMR, each candidate takes the cheapest class whose SNR exceeds SMR + d, and
// d is found by bisection as the largest offset whose total cost fits. The
// candidates at the margin are then fixed; in high-quality mode the search
// repeats on the others with the bits left, up to ten passes.
#include <utility>

#include "alloc/alloc.h"
#include "alloc/cost_table.h"

namespace aenc {
namespace {

// The halving before which settled candidates are set aside: by then the
// interval is under 1 dB wide and only a few candidates in a hundred are left.
// (Setting aside more often, as early as the third halving, measured slower.)
constexpr bool SettleBefore(int step) { return step == 9; }

}  // namespace

int SearchAllocation(Context& c, CandidateList& list, const AllocRefs& allocation) {
  return SearchAllocation(c, list, allocation, c.highQuality != 0 ? 10 : 1);
}

int SearchAllocation(Context& c, CandidateList& list, const AllocRefs& allocation, int maxPasses) {
  const int32_t groups = 4 * static_cast<int32_t>(c.granules);
  int passesLeft = maxPasses;
  int passes = 0;
  float lo = -200.0f;
  int32_t costLo = list.availableBits;
  int32_t available = list.availableBits;
  AllocCandidate* items = list.items;

  while (list.count > 0) {
    --passesLeft;
    ++passes;
    float hi = 200.0f;
    CostTable table;
    LoadCostTable(table, items, list.count);
    // After a few halvings most candidates cost the same at both ends of the
    // interval, and so at every offset tried later: their sum is set aside
    // and only the others are evaluated (the totals are unchanged). Each
    // evaluation keeps every candidate's cost, so once both ends have been
    // evaluated the costs at lo and hi are at hand and setting aside needs
    // no evaluation of its own.
    int32_t costs[3][CostTable::kCapacity];
    int32_t* atLo = costs[0];
    int32_t* atHi = costs[1];
    int32_t* atMid = costs[2];
    bool loKnown = false, hiKnown = false;
    int32_t settled = 0;
    for (int step = 0; hi - lo > 0.0001f; ++step) {
      if (loKnown && hiKnown && SettleBefore(step)) settled += SettleKnown(table, atLo, atHi);
      const float mid = (lo + hi) * 0.5f;
      const int32_t sum = settled + CostsAt(table, mid, atMid);
      if (sum <= available) {
        lo = mid;
        costLo = sum;
        std::swap(atLo, atMid);
        loKnown = true;
      } else {
        hi = mid;
        std::swap(atHi, atMid);
        hiKnown = true;
      }
    }

    int32_t i = 0;
    while (i < list.count) {
      const AllocCandidate& k = items[i];
      const SubbandAlloc& record = *k.subbandAlloc;
      const float xLo = k.smr + lo;
      const float xHi = k.smr + hi;
      const AllocEntry* e;
      int32_t delta;
      bool changed;
      if (xLo > 0.0f) {
        e = LadderLookup(record, xLo).entry;
        delta = groups * e->quantClass->groupBits;
        changed = LadderLookup(record, xHi).entry != e;
      } else {
        e = &record.entries[0];
        delta = -k.sideBits;
        changed = xHi > 0.0f;
      }
      bool fix = changed || passesLeft == 0;
      if (!fix) {
        const AllocEntry* next = e + 1;
        fix = next->quantClass == nullptr ||
              costLo - delta + groups * next->quantClass->groupBits > available;
      }
      if (fix) {
        allocation[k.channel][k.subband] = e;
        items[i] = items[list.count - 1];
        list.count -= 1;
        costLo -= delta;
        available -= delta;
      } else {
        ++i;
      }
    }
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
