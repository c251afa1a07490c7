// SPDX-License-Identifier: MIT
#include "dynamic_label.h"

#include <cstring>

#include "crc16.h"
#include "utf8.h"

namespace apad {

namespace {

// Turns label text into data groups ready to send. SegmentLabel picks the cut points, then
// BuildLabelGroups wraps each piece in a two-byte prefix and a CRC and puts the DL Plus command,
// if there are tags, behind the last one.
constexpr uint8_t kCharsetUtf8 = 0xF;

}  // namespace

int SegmentLabel(const uint8_t* text, size_t size, size_t ends[kMaxSegments]) {
  // Character boundaries first: each segment as long as it can be without
  // splitting a character.
  int count = 0;
  size_t start = 0;
  while (start < size && count < kMaxSegments) {
    size_t end = start + kMaxSegmentBytes < size ? start + kMaxSegmentBytes : size;
    while (end > start + 1 && !IsCharacterStart(text, size, end)) --end;
    ends[count++] = end;
    start = end;
  }
  // Falling short of size means the character-aligned cuts ran out of segments. With 126 bytes of
  // 3-byte characters each segment holds 15 bytes, so eight reach only 120; the plain cuts below
  // then end at 16, 32 and so on up to 126.
  if (start == size) return count;
  // Eight such segments are too few: plain 16-byte cuts.
  count = 0;
  for (start = 0; start < size; start += kMaxSegmentBytes) {
    ends[count++] = start + kMaxSegmentBytes < size ? start + kMaxSegmentBytes : size;
  }
  return count;
}

void BuildLabelGroups(const uint8_t* text, size_t size, bool toggle, const DlPlusTags& tags,
                      bool itemToggle, LabelGroups& out) {
  size_t ends[kMaxSegments];
  const int segments = SegmentLabel(text, size, ends);
  size_t start = 0;
  for (int s = 0; s < segments; ++s) {
    uint8_t* g = out.bytes[s];
    const size_t n = ends[s] - start;
    const bool first = s == 0, last = s == segments - 1;
    g[0] = static_cast<uint8_t>((toggle ? 0x80 : 0) | (first ? 0x40 : 0) | (last ? 0x20 : 0) |
                                (n - 1));
    // The high four bits carry the character set in the first segment and the segment number in
    // later ones.
    g[1] = first ? static_cast<uint8_t>(kCharsetUtf8 << 4) : static_cast<uint8_t>(s << 4);
    std::memcpy(g + 2, text + start, n);
    AppendCrc16(g, 2 + n);
    out.size[s] = static_cast<uint8_t>(2 + n + 2);
    start = ends[s];
  }
  out.count = segments;
  if (tags.count > 0) {
    // With eight segments this is index 8, the reason LabelGroups has kMaxSegments + 1 entries.
    out.size[segments] =
        static_cast<uint8_t>(BuildDlPlusCommand(tags, toggle, itemToggle, out.bytes[segments]));
    ++out.count;
  }
}

}  // namespace apad
