// SPDX-License-Identifier: MIT
// The total cost of the remaining candidates at one global offset, the
// inner loop of the bisection: for each candidate, LadderLookup's bits when
// SMR + offset > 0, else -sideBits. The bits are counted from the record's
// thresholds (SubbandAlloc::thresholdSnr). The candidates are grouped by
// record, each group padded to whole vectors, so that the lanes of a vector
// share one record and compare with the same thresholds: no lane looks
// anything up. Padding lanes never cost anything (SMR + offset <= 0, no side
// bits).
#pragma once

#include <cstdint>

#include "alloc/alloc.h"

namespace aenc {

struct CostTable {
  static constexpr int kLanes = 8;
  static constexpr int kRecords = 8;  // distinct records in one table, at most
  // Every candidate, and the padding of each record's group.
  static constexpr int kCapacity = kMaxCandidates + kRecords * (kLanes - 1);
  int32_t count = 0;   // candidates
  int32_t padded = 0;  // positions in use: whole vectors
  float smr[kCapacity];
  int32_t side[kCapacity];
  int32_t item[kCapacity];  // the candidate's index in the loaded list; -1 for padding
  const SubbandAlloc* record[kCapacity / kLanes];  // per vector
};

// Loads count (at most kMaxCandidates) candidates whose records are at most
// kRecords distinct ones.
void LoadCostTable(CostTable& table, const AllocCandidate* items, int32_t count);
// The total cost at offset; the cost at each position goes to
// costs[0 .. padded).
int32_t CostsAt(const CostTable& table, float offset, int32_t* costs);
// Removes the candidates whose cost is the same at lo and at hi (atLo and
// atHi as CostsAt stored them, compacted along with the table), and returns
// the sum of those costs. As no cost decreases when the offset grows, each
// removed candidate costs exactly that at every offset between lo and hi.
int32_t SettleKnown(CostTable& table, int32_t* atLo, int32_t* atHi);

// The bisection on the offset of one pass of the search: the largest offset
// in [lo, hi] whose total cost fits in available, halving the interval.
// After a few halvings most candidates cost the same at both ends of the
// interval, and so at every offset tried later: from halving settleStep on
// (counted from the start), once the costs at both ends are at hand, their
// sum is set aside and only the others are evaluated (the totals are
// unchanged). Each evaluation keeps every candidate's cost, so setting aside
// needs no evaluation of its own.
// As no total decreases when the offset grows, offsets known to fit (up to
// fitsUpTo) or not to fit (from failsFrom on), from an earlier bisection on
// the same candidates, are decided without an evaluation: the halvings are
// the same, only cheaper.
struct OffsetBisection {
  CostTable table;
  int32_t costs[3][CostTable::kCapacity];
  int32_t* atLo;
  int32_t* atHi;
  int32_t* atMid;
  float lo, hi;
  int32_t costLo;  // the total at lo, when loEvaluated
  int32_t available;
  int32_t settled;  // the sum set aside
  bool loEvaluated, hiEvaluated, setAside;
  bool loFromHint;  // lo was decided without an evaluation
  int step, settleStep;
  float fitsUpTo, failsFrom;
};
inline constexpr int kNeverSettle = 1 << 30;
// Loads the candidates; costLo is the total at lo when that is known (else
// any value), and is kept until an evaluation replaces it.
void StartBisection(OffsetBisection& search, const AllocCandidate* items, int32_t count,
                    int32_t available, float lo, float hi, int32_t costLo, int settleStep);
// Starts again on the candidates already loaded (and not set aside), with
// what the bisection so far found as known offsets.
void RestartBisection(OffsetBisection& search, int32_t available, float lo, float hi,
                      int32_t costLo, int settleStep);
// Halves the interval until hi - lo is no more than width.
void Bisect(OffsetBisection& search, float width);
// The total at lo, evaluated when lo was decided without an evaluation.
int32_t CostAtLo(OffsetBisection& search);

}  // namespace aenc
