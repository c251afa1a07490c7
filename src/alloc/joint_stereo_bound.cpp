// SPDX-License-Identifier: MIT
// The joint-stereo bound: from which subband on both channels share one
// intensity-coded signal. The highest bound whose cost fits is taken.
#include "alloc/alloc.h"

namespace aenc {
namespace {

// Gives 0, not minus the side bits, for an unallocated subband, so the caller can pick whose side
// bits to give back.
int32_t CostAt(const AllocCandidate& candidate, float x) {
  return x > 0.0f ? LadderLookup(*candidate.subbandAlloc, x).bits : 0;
}

}  // namespace

// Totals the cost between neighbouring bounds both ways at a fixed offset of 10, then tries bounds
// from the highest down on those sums.
void ChooseJointStereoBound(Context& c, CandidateList& list) {
  if (c.mode != 1) return;
  int32_t separate[5] = {}, joint[5] = {};
  int32_t start = 0;
  for (int n = 0; n < 5; ++n) {
    const int32_t end = boundTable[n] < c.sblimit ? boundTable[n] : c.sblimit;
    for (int32_t j = start; j < end; ++j) {
      const int32_t nbal = c.allocTable->subbands[j]->nbal;
      if (j >= c.usedSubbands) {
        // No candidate exists here, but sharing still saves one channel's allocation field.
        joint[n] -= nbal;
        continue;
      }
      const AllocCandidate& L = list.items[j];
      const AllocCandidate& R = list.items[c.usedSubbands + j];
      const int32_t bL = CostAt(L, L.smr + 10.0f);
      const int32_t bR = CostAt(R, R.smr + 10.0f);
      separate[n] += (bL > 0 ? bL : -L.sideBits) + (bR > 0 ? bR : -R.sideBits);
      const int32_t m = bL > bR ? bL : bR;
      // With bL 48, bR 36 and nbal 4, separate grows by 84 and joint by 44.
      joint[n] += (m > 0 ? m : -(L.sideBits + R.sideBits)) - nbal;
    }
    if (end > start) start = end;
  }
  // Mode extension 0 is the fallback, taken without checking that it fits.
  int b = 0;
  for (int candidate = 4; candidate >= 1; --candidate) {
    int32_t total = 0;
    for (int n = 0; n <= candidate; ++n) total += separate[n];
    for (int n = candidate + 1; n < 5; ++n) total += joint[n];
    if (total < list.availableBits) {
      b = candidate;
      break;
    }
  }
  ApplyJointStereoBound(c, list, b);
}

void ApplyJointStereoBound(Context& c, CandidateList& list, int b) {
  const int32_t bound = boundTable[b];
  // Nothing is changed here, so the frame stays plain stereo.
  if (bound >= c.sblimit) return;
  c.modeExtension = b;
  c.jsBound = bound;
  c.headerMode = 1;
  MergeAboveBound(c, list, bound);
}

// Needs usedSubbands left candidates followed by as many right ones: the merged right ones are
// then the list's tail, and lowering count drops exactly those.
void MergeAboveBound(const Context& c, CandidateList& list, int32_t bound) {
  for (int32_t j = bound; j < c.usedSubbands; ++j) {
    AllocCandidate& L = list.items[j];
    const AllocCandidate& R = list.items[c.usedSubbands + j];
    if (R.smr > L.smr) L.smr = R.smr;
    L.sideBits += R.sideBits;
    list.count -= 1;
  }
  for (int32_t j = bound; j < c.sblimit; ++j) list.availableBits += c.allocTable->subbands[j]->nbal;
}

}  // namespace aenc
