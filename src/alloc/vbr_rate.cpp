// SPDX-License-Identifier: MIT
// Variable bit rate: each call's frames take the lowest rate of the list
// whose allocation can bring every subband's noise under its mask by the
// level's margin. The model and the scalefactors do not depend on the rate,
// so they run once, at the highest rate's configuration (its subbands include
// those of every lower rate). What a rate can do is one evaluation of the
// allocation's cost table: at the offset of the margin each subband takes the
// cheapest class whose SNR exceeds its SMR plus the margin, and the rate
// suffices when the total fits in its frame. The rates are bisected: a higher
// rate never has fewer bits for the same subbands.
#include "alloc/alloc.h"
#include "alloc/cost_table.h"
#include "interface/bitrates.h"
#include "interface/configure.h"
#include "tables/frame_config_table.h"

namespace aenc {
namespace {

// Whether the call's frames at rate can be coded to the margin: the subbands
// that this rate does not code (those of the highest rate above its own) are
// already that far under their masks (and under them at least, whatever the
// margin: a rate whose table drops audible subbands band-limits the frame,
// which at the low levels cost 0.1 to 0.2 of the mean grade), and the classes
// of the others fit.
bool Suffices(Context& c, uint32_t rate, float margin, int32_t codedAtMost,
              const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
              const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
              const BudgetRefs& budgets) {
  ConfigureBitrate(c, rate, false);
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    for (int32_t s = c.usedSubbands; s < codedAtMost; ++s) {
      if (smr[ch][s] + (margin > 0.0f ? margin : 0.0f) > 0.0f) return false;
    }
  }
  CandidateList list = BuildCandidates(c, smr, scfsiWidth, scalefactorWidth, allocation, budgets);
  // The tuned allocation weighs some subbands' SMRs: so does its margin.
  if (c.tunedSettings != nullptr) WeighSmrs(c, list);
  CostTable table;
  LoadCostTable(table, list.items, list.count);
  int32_t costs[CostTable::kCapacity];
  return CostsAt(table, margin, costs) <= list.availableBits;
}

}  // namespace

// The margin at levels -10, -5, 0, 5 and 10, straight between them. Measured
// with PEAQ on the tuning corpus (bench/vbr-quality.sh, tuned profile, joint
// stereo, 64 to 384 kbit/s): from -6 dB up a decibel of margin costs about
// 9 kbit/s, below it ever less (the subbands that must stay under their
// masks keep the mean above 120 kbit/s), and the mean rates of the five
// levels land just under 128, 160, 192, 224 and 256 kbit/s.
float VbrMarginDb(int32_t level) {
  static constexpr float kPoints[5] = {-12.0f, -3.6f, 0.4f, 4.5f, 7.4f};
  const int32_t clamped = level < -10 ? -10 : level > 10 ? 10 : level;
  const int32_t step = (clamped + 10) / 5;
  if (step == 4) return kPoints[4];
  const float t = static_cast<float>((clamped + 10) % 5) / 5.0f;
  return kPoints[step] + t * (kPoints[step + 1] - kPoints[step]);
}

void ChooseBitrate(Context& c, const ChannelFloatRefs& smr, const IntRowRefs& scfsiWidth,
                   const IntRowRefs& scalefactorWidth, const AllocRefs& allocation,
                   const BudgetRefs& budgets) {
  const uint32_t highest = c.vbrHostBitrate;
  const uint32_t lowest = VbrLowestRate(c);
  uint32_t rates[kBitrateCount];
  int32_t count = 0;
  for (uint32_t i = 1; i < c.bitrateCount; ++i) {
    const uint32_t r = c.bitrateTable[i];
    if (r >= lowest && r <= highest && TableRateAllowed(c, r)) rates[count++] = r;
  }
  if (count == 0) rates[count++] = highest;  // (only parameters validation refuses)
  const float margin = VbrMarginDb(c.vbrLevel);
  const int32_t codedAtMost = c.usedSubbands;
  int32_t lo = 0, hi = count - 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (Suffices(c, rates[mid], margin, codedAtMost, smr, scfsiWidth, scalefactorWidth, allocation,
                 budgets)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  ConfigureBitrate(c, rates[lo], true);
}

}  // namespace aenc
