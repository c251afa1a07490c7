// SPDX-License-Identifier: MIT
#include "bitstream/bit_writer.h"

namespace aenc {

namespace {

// kLive: writer is the live writer, whose outNext slot holds nothing yet (it
// is stored when its word fills, or when the call ends, which always stores
// the unfinished word). Then each field stores the word it may have completed
// without a branch (whether a word fills follows the data, so that branch is
// mispredicted often): when it did not, the store lands in that free slot
// and is overwritten later. A writer saved earlier must not do that: its
// slot holds stream bits already.
template <bool kLive>
int WriteFields(int32_t count, int32_t repeats, int32_t stride, BitField* items,
                BitWriter& writer) {
  if (repeats == 0) return 0;
  if (count == 0) return 1;

  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t width = items[i].width;
    if (width == 0) continue;
    items[kept].width = width;
    items[kept].value = items[i].value;
    items[kept].mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
    ++kept;
  }
  if (kept == 0) return 1;

  // The unfinished word's bits, right-aligned in a 64-bit accumulator: with
  // fewer than 32 pending and at most 32 added, nothing overflows.
  int32_t pending = 32 - writer.freeBits;
  uint64_t bits = pending == 0 ? 0u : writer.word >> writer.freeBits;
  uint32_t* outNext = writer.outNext;
  for (int32_t r = 0; r < repeats; ++r) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(r) * stride;
    for (int32_t j = 0; j < kept; ++j) {
      const uint32_t v = items[j].value[offset] & items[j].mask;
      bits = (bits << items[j].width) | v;
      pending += items[j].width;
      if constexpr (kLive) {
        const int32_t full = pending >> 5;  // pending is below 64
        pending &= 31;
        *outNext = static_cast<uint32_t>(bits >> pending);
        outNext += full;
      } else if (pending >= 32) {
        pending -= 32;
        *outNext++ = static_cast<uint32_t>(bits >> pending);
      }
    }
  }
  writer.freeBits = 32 - pending;
  writer.word = pending == 0 ? 0u : static_cast<uint32_t>(bits << (32 - pending));
  writer.outNext = outNext;
  return 1;
}

}  // namespace

int WriteBits(int32_t count, int32_t repeats, int32_t stride, BitField* items, BitWriter& writer) {
  return WriteFields<true>(count, repeats, stride, items, writer);
}

int WriteBitsAt(int32_t count, int32_t repeats, int32_t stride, BitField* items, BitWriter& saved,
                BitWriter& live) {
  if (WriteFields<false>(count, repeats, stride, items, saved) == 0) return 0;
  if (saved.outNext != live.outNext) {
    *saved.outNext |= saved.word;
  } else {
    live.word |= saved.word;
  }
  return 1;
}

}  // namespace aenc
