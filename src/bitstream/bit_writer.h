// SPDX-License-Identifier: MIT
// Packs fields of 0 to 32 bits, most significant bit first, into 32-bit words.
#pragma once

#include <cstdint>

namespace aenc {

struct BitWriter {
  uint32_t word;       // word being assembled; stream bits fill it from bit 31 down
  int32_t freeBits;    // bits still free in word, 1..32 between requests
  uint32_t* outNext;   // where word is stored once full
  uint32_t* outStart;  // first output word of the current call
};

// One request item. WriteBits fills in mask; the caller's value is ignored.
struct BitField {
  int32_t width;          // 0..32; 0 writes nothing
  const uint32_t* value;  // repetition r reads the word r * stride after it
  uint32_t mask;
};

// Writes the count items of list, repeats times, the values of repetition r
// being stride * r words after those of repetition 0. Compacts the list in
// place (items of width 0 are dropped). Returns 0, writing nothing, when
// repeats is 0; otherwise 1.
int WriteBits(int32_t count, int32_t repeats, int32_t stride, BitField* items, BitWriter& writer);

// Writes like WriteBits through saved, a copy of the writer taken earlier in
// the same call, then ORs the bits into the output word at saved's position:
// the stored word, or live's pending word when it is still being assembled.
int WriteBitsAt(int32_t count, int32_t repeats, int32_t stride, BitField* items, BitWriter& saved,
                BitWriter& live);

// The work list seen as BitField requests.
inline BitField* FieldList(void* workList) { return static_cast<BitField*>(workList); }

}  // namespace aenc
