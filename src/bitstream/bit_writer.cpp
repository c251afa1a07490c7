#include "bitstream/bit_writer.h"

namespace aenc {

int WriteBits(int32_t count, int32_t repeats, int32_t stride, BitField* items,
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

  uint32_t word = writer.word;
  int32_t freeBits = writer.freeBits;
  uint32_t* outNext = writer.outNext;
  for (int32_t r = 0; r < repeats; ++r) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(r) * stride;
    for (int32_t j = 0; j < kept; ++j) {
      const uint32_t v = items[j].value[offset] & items[j].mask;
      freeBits -= items[j].width;
      if (freeBits >= 0) {
        // A shift by 32 happens only for a zero-width field, which was dropped.
        word |= v << freeBits;
      } else {
        word |= v >> -freeBits;
      }
      if (freeBits <= 0) {
        *outNext++ = word;
        freeBits += 32;
        word = freeBits == 32 ? 0u : v << freeBits;
      }
    }
  }
  writer.word = word;
  writer.freeBits = freeBits;
  writer.outNext = outNext;
  return 1;
}

int WriteBitsAt(int32_t count, int32_t repeats, int32_t stride, BitField* items,
                BitWriter& saved, BitWriter& live) {
  if (WriteBits(count, repeats, stride, items, saved) == 0) return 0;
  if (saved.outNext != live.outNext) {
    *saved.outNext |= saved.word;
  } else {
    live.word |= saved.word;
  }
  return 1;
}

}  // namespace aenc
