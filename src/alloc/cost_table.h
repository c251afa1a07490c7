// The total cost of the remaining candidates at one global offset, the
// inner loop of the bisection: for each candidate, LadderLookup's bits when
// SMR + offset > 0, else -sideBits. The candidates' ladders are copied side by
// side once per pass, so that the AVX2 path can gather from them; both paths
// compute exactly the same integer sum.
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
  float snr[kCapacity * kLadderBands];
  int32_t bits[kCapacity * kLadderBands];
};

void LoadCostTable(CostTable& table, const AllocCandidate* items, int32_t count);
int32_t TotalCost(const CostTable& table, float offset);

}  // namespace aenc
