// SPDX-License-Identifier: MIT
#include "alloc/cost_table.h"

#include <cstring>
#include <limits>

#include "interface/hot_loop.h"
#include "interface/lanes.h"

namespace aenc {

namespace {

constexpr float kPaddingSmr = -1.0e30f;

void Pad(CostTable& t, int32_t position) {
  t.smr[position] = kPaddingSmr;
  t.side[position] = 0;
  t.item[position] = -1;
}

}  // namespace

void LoadCostTable(CostTable& t, const AllocCandidate* items, int32_t count) {
  // The candidates come in runs of one record (neighbouring subbands mostly
  // share one): the runs, the distinct records in order of appearance, and
  // the size of each record's group.
  struct Run {
    int32_t first, end, group;
  };
  Run runs[kMaxCandidates];
  const SubbandAlloc* records[CostTable::kRecords];
  int32_t members[CostTable::kRecords] = {};
  int32_t runCount = 0, distinct = 0;
  for (int32_t c = 0; c < count;) {
    const SubbandAlloc* record = items[c].subbandAlloc;
    int32_t end = c + 1;
    while (end < count && items[end].subbandAlloc == record) ++end;
    int32_t r = distinct - 1;
    while (r >= 0 && records[r] != record) --r;
    if (r < 0) {
      r = distinct++;
      records[r] = record;
    }
    members[r] += end - c;
    runs[runCount++] = {c, end, r};
    c = end;
  }
  // Each group from a whole vector on, its padding after it.
  int32_t next[CostTable::kRecords];
  int32_t position = 0;
  for (int32_t r = 0; r < distinct; ++r) {
    next[r] = position;
    const int32_t end =
        position + (members[r] + CostTable::kLanes - 1) / CostTable::kLanes * CostTable::kLanes;
    for (int32_t p = position + members[r]; p < end; ++p) Pad(t, p);
    for (int32_t v = position / CostTable::kLanes; v < end / CostTable::kLanes; ++v)
      t.record[v] = records[r];
    position = end;
  }
  for (int32_t k = 0; k < runCount; ++k) {
    const Run& run = runs[k];
    const int32_t at = next[run.group] - run.first;
    for (int32_t c = run.first; c < run.end; ++c) {
      t.smr[at + c] = items[c].smr;
      t.side[at + c] = items[c].sideBits;
      t.item[at + c] = c;
    }
    next[run.group] += run.end - run.first;
  }
  t.count = count;
  t.padded = position;
}

// Eight positions of one record at a time: the bits of entry 1, plus the rise
// at each threshold that SMR + offset reaches, when that is above 0 (NaN is
// not), else minus the side bits.
AENC_HOT_LOOP int32_t CostsAt(const CostTable& t, float offset, int32_t* costs) {
  EightInts total = {};
  for (int32_t p = 0; p < t.padded; p += CostTable::kLanes) {
    const SubbandAlloc& r = *t.record[p / CostTable::kLanes];
    EightFloats smr;
    EightInts side;
    std::memcpy(&smr, t.smr + p, sizeof smr);
    std::memcpy(&side, t.side + p, sizeof side);
    const EightFloats x = smr + offset;
    EightInts bits = EightInts{} + r.firstBits;
    for (int32_t j = 0; j < r.thresholdCount; ++j)
      bits += (x >= r.thresholdSnr[j]) & r.thresholdRise[j];
    const EightInts positive = x > 0.0f;
    const EightInts cost = (bits & positive) | (-side & ~positive);
    std::memcpy(costs + p, &cost, sizeof cost);
    total += cost;
  }
  int32_t sum = 0;
  for (int l = 0; l < CostTable::kLanes; ++l) sum += total[l];
  return sum;
}

int32_t SettleKnown(CostTable& t, int32_t* atLo, int32_t* atHi) {
  // Group by group (runs of vectors of one record), the kept candidates move
  // to the front and the group is padded to whole vectors again; padding
  // costs 0 at both ends and goes with the settled ones.
  int32_t settled = 0, out = 0, removed = 0, start = 0;
  const SubbandAlloc* record = nullptr;
  auto close = [&] {
    while (out % CostTable::kLanes != 0) {
      Pad(t, out);
      atLo[out] = atHi[out] = 0;
      ++out;
    }
    for (int32_t v = start / CostTable::kLanes; v < out / CostTable::kLanes; ++v)
      t.record[v] = record;
  };
  for (int32_t v = 0; v < t.padded / CostTable::kLanes; ++v) {
    if (t.record[v] != record) {
      close();
      start = out;
      record = t.record[v];
    }
    // Without branches (which candidates settle follows the signal): each
    // position is copied to the next free place, which only a kept one keeps.
    for (int32_t p = v * CostTable::kLanes; p < (v + 1) * CostTable::kLanes; ++p) {
      const int32_t lo = atLo[p], hi = atHi[p], item = t.item[p];
      const bool same = hi == lo;
      settled += same ? lo : 0;
      removed += same && item >= 0 ? 1 : 0;
      t.smr[out] = t.smr[p];
      t.side[out] = t.side[p];
      t.item[out] = item;
      atLo[out] = lo;
      atHi[out] = hi;
      out += same ? 0 : 1;
    }
  }
  close();
  t.count -= removed;
  t.padded = out;
  return settled;
}

namespace {

void Reset(OffsetBisection& s, int32_t available, float lo, float hi, int32_t costLo,
           int settleStep) {
  s.atLo = s.costs[0];
  s.atHi = s.costs[1];
  s.atMid = s.costs[2];
  s.lo = lo;
  s.hi = hi;
  s.costLo = costLo;
  s.available = available;
  s.settled = 0;
  s.loEvaluated = s.hiEvaluated = s.setAside = s.loFromHint = false;
  s.step = 0;
  s.settleStep = settleStep;
}

}  // namespace

void StartBisection(OffsetBisection& s, const AllocCandidate* items, int32_t count,
                    int32_t available, float lo, float hi, int32_t costLo, int settleStep) {
  LoadCostTable(s.table, items, count);
  Reset(s, available, lo, hi, costLo, settleStep);
  s.fitsUpTo = -std::numeric_limits<float>::infinity();
  s.failsFrom = std::numeric_limits<float>::infinity();
}

void RestartBisection(OffsetBisection& s, int32_t available, float lo, float hi, int32_t costLo,
                      int settleStep) {
  // Every offset up to an evaluated lo fits, every one from an evaluated hi
  // on does not.
  if (s.loEvaluated && s.lo > s.fitsUpTo) s.fitsUpTo = s.lo;
  if (s.hiEvaluated && s.hi < s.failsFrom) s.failsFrom = s.hi;
  Reset(s, available, lo, hi, costLo, settleStep);
}

void Bisect(OffsetBisection& s, float width) {
  for (; s.hi - s.lo > width; ++s.step) {
    if (!s.setAside && s.loEvaluated && s.hiEvaluated && s.step >= s.settleStep) {
      s.settled += SettleKnown(s.table, s.atLo, s.atHi);
      s.setAside = true;
    }
    const float mid = (s.lo + s.hi) * 0.5f;
    if (mid <= s.fitsUpTo) {
      s.lo = mid;
      s.loEvaluated = false;
      s.loFromHint = true;
      continue;
    }
    if (mid >= s.failsFrom) {
      s.hi = mid;
      s.hiEvaluated = false;
      continue;
    }
    const int32_t sum = s.settled + CostsAt(s.table, mid, s.atMid);
    // Selects rather than a branch, whose way follows the signal: mid
    // becomes lo when the total fits and hi otherwise, its costs take that
    // end's array, and the other array is reused.
    const bool fits = sum <= s.available;
    s.lo = fits ? mid : s.lo;
    s.hi = fits ? s.hi : mid;
    s.costLo = fits ? sum : s.costLo;
    int32_t* const freed = fits ? s.atLo : s.atHi;
    s.atLo = fits ? s.atMid : s.atLo;
    s.atHi = fits ? s.atHi : s.atMid;
    s.atMid = freed;
    s.loEvaluated = s.loEvaluated || fits;
    s.loFromHint = s.loFromHint && !fits;
    s.hiEvaluated = s.hiEvaluated || !fits;
  }
}

int32_t CostAtLo(OffsetBisection& s) {
  if (s.loFromHint) {
    s.costLo = s.settled + CostsAt(s.table, s.lo, s.atMid);
  }
  return s.costLo;
}

}  // namespace aenc
