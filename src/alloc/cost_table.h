// The total cost of the remaining candidates at one global offset, the
// inner loop of the bisection: for each candidate, LadderLookup's bits when
// SMR + offset > 0, else -sideBits. The ladders of the candidates' records
// are copied side by side once per pass (each record once: there are seven),
// so that the AVX2 path can gather from them (each band one 64-bit word);
// each candidate names its ladder's row. Both paths compute exactly the same
// integer sum.
#pragma once

#include <cstdint>

#include "alloc/alloc.h"

namespace aenc {

struct CostTable {
  static constexpr int kLanes = 8;
  static constexpr int kCapacity = kMaxCandidates + kLanes;  // padded to whole vectors
  int32_t count = 0;
  int32_t padded = 0;
  float smr[kCapacity];
  int32_t side[kCapacity];
  int32_t row[kCapacity];             // where the candidate's ladder starts in ladder
  static constexpr int kRecords = 8;  // room for the seven allocation records
  // The records' packedLadder rows.
  uint64_t ladder[kRecords * kLadderBands];
};

void LoadCostTable(CostTable& table, const AllocCandidate* items, int32_t count);
// One candidate's cost at offset.
int32_t CandidateCost(const CostTable& table, int32_t candidate, float offset);
// The total cost at offset; each candidate's cost goes to costs[0 .. padded).
int32_t CostsAt(const CostTable& table, float offset, int32_t* costs);
// Removes the candidates whose cost is the same at lo and at hi (atLo and
// atHi as CostsAt stored them, compacted along with the table), and returns
// the sum of those costs. As no cost decreases when the offset grows, each
// removed candidate costs exactly that at every offset between lo and hi.
int32_t SettleKnown(CostTable& table, int32_t* atLo, int32_t* atHi);

}  // namespace aenc
