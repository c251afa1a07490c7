// SPDX-License-Identifier: MIT
// Fill bits and ancillary data: the frame ends exactly at its budget, with
// the host's ancillary bits as its last bits.
#include "bitstream/writers.h"

namespace aenc {

bool WriteZeroBits(Context& c, int32_t bits, BitWriter& writer) {
  const int32_t words = bits / 32;
  const int32_t rest = bits - 32 * words;
  static constexpr uint32_t kZero = 0;
  BitField* items = FieldList(c.workList);
  // For 70 bits, words is 2 and rest 6. A multiple of 32 gives a zero-width item, which WriteBits
  // drops and still accepts.
  items[0] = {rest, &kZero, 0};
  if (!WriteBits(1, 1, 0, items, writer)) {
    InstallNoOpStages(c);
    return false;
  }
  // WriteBits returns 0 for zero repeats, which would install the no-op stages, so short runs skip
  // this request.
  if (words > 0) {
    items[0] = {32, &kZero, 0};
    if (!WriteBits(1, words, 0, items, writer)) {
      InstallNoOpStages(c);
      return false;
    }
  }
  return true;
}

void WriteFill(Context& c, FrameBudget& budget, BitWriter& writer) {
  const int32_t fill = budget.totalBits - budget.headerBits - budget.crcBits - budget.allocBits -
                       budget.scfsiBits - budget.scalefactorBits - budget.sampleBits -
                       budget.ancillaryBits;
  WriteZeroBits(c, fill, writer);
}

// With 8 bits in the reservoir, a request for 50 takes those 8, one whole word, then the top 10
// bits of the next word, leaving 22 in the reservoir.
void WriteAncillary(Context& c, FrameBudget& budget, AncillaryState& state, BitWriter& writer) {
  int32_t a = budget.ancillaryBits;
  if (a <= 0) return;
  BitField* items = FieldList(c.workList);
  // The reservoir holds the unsent bits of the last split word, left-aligned; they precede
  // nextWord in the stream.
  if (state.reservoirBits > 0) {
    const int32_t w = a < state.reservoirBits ? a : state.reservoirBits;
    const uint32_t v = state.reservoir >> (32 - w);
    items[0] = {w, &v, 0};
    if (!WriteBits(1, 1, 0, items, writer)) {
      InstallNoOpStages(c);
      return;
    }
    // Shifting a 32-bit value by 32 is undefined, hence the separate case.
    state.reservoir = w == 32 ? 0u : state.reservoir << w;
    state.reservoirBits -= w;
    a -= w;
  }
  // Bits still wanted here mean the reservoir is drained.
  if (a >= 32) {
    const int32_t n = a / 32;
    items[0] = {32, state.nextWord, 0};
    if (!WriteBits(1, n, 1, items, writer)) {
      InstallNoOpStages(c);
      return;
    }
    state.nextWord += n;
    a -= 32 * n;
  }
  if (a > 0) {
    const uint32_t word = *state.nextWord++;
    const uint32_t v = word >> (32 - a);
    items[0] = {a, &v, 0};
    if (!WriteBits(1, 1, 0, items, writer)) {
      InstallNoOpStages(c);
      return;
    }
    state.reservoir = word << a;
    state.reservoirBits = 32 - a;
  }
}

}  // namespace aenc
