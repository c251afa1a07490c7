// SPDX-License-Identifier: MIT
#include "dl_plus.h"

#include <cstring>

#include "crc16.h"

namespace apad {

namespace {

constexpr uint8_t kCommandDlPlus = 0x2;
constexpr uint8_t kCidTags = 0x0;

// First offset at or after from where needle occurs and that does not
// overlap [avoidStart, avoidEnd), or -1.
long Find(const uint8_t* hay, size_t haySize, const uint8_t* needle, size_t needleSize,
          size_t avoidStart, size_t avoidEnd) {
  if (needleSize == 0 || needleSize > haySize) return -1;
  for (size_t i = 0; i + needleSize <= haySize; ++i) {
    if (i < avoidEnd && i + needleSize > avoidStart) continue;
    if (std::memcmp(hay + i, needle, needleSize) == 0) return static_cast<long>(i);
  }
  return -1;
}

// Characters (code points) of valid UTF-8 text in bytes [from, to): the
// bytes that start one.
uint8_t Characters(const uint8_t* text, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += (text[i] & 0xC0) != 0x80;
  return static_cast<uint8_t>(n);
}

}  // namespace

DlPlusTags FindDlPlusTags(const uint8_t* label, size_t labelSize, const uint8_t* title,
                          size_t titleSize, const uint8_t* artist, size_t artistSize) {
  DlPlusTags tags;
  size_t titleStart = 0, titleEnd = 0;
  const long t = Find(label, labelSize, title, titleSize, 0, 0);
  if (t >= 0) {
    titleStart = static_cast<size_t>(t);
    titleEnd = titleStart + titleSize;
    tags.tag[tags.count++] = {kContentItemTitle, Characters(label, 0, titleStart),
                              Characters(label, titleStart, titleEnd)};
  }
  const long a = Find(label, labelSize, artist, artistSize, titleStart, titleEnd);
  if (a >= 0) {
    const size_t artistStart = static_cast<size_t>(a);
    tags.tag[tags.count++] = {kContentItemArtist, Characters(label, 0, artistStart),
                              Characters(label, artistStart, artistStart + artistSize)};
  }
  return tags;
}

size_t BuildDlPlusCommand(const DlPlusTags& tags, bool labelToggle, bool itemToggle, uint8_t* out) {
  const size_t fieldSize = 1 + 3 * static_cast<size_t>(tags.count);
  // Prefix: toggle, first and last (one data group), C = 1, DL Plus; then
  // the link bit (the label's toggle), rfa, command field length - 1.
  out[0] = static_cast<uint8_t>((labelToggle ? 0x80 : 0) | 0x40 | 0x20 | 0x10 | kCommandDlPlus);
  out[1] = static_cast<uint8_t>((labelToggle ? 0x80 : 0) | (fieldSize - 1));
  // Tags command: CId, item toggle, item running, number of tags - 1.
  out[2] =
      static_cast<uint8_t>((kCidTags << 4) | (itemToggle ? 0x08 : 0) | 0x04 | (tags.count - 1));
  for (int i = 0; i < tags.count; ++i) {
    out[3 + 3 * i] = tags.tag[i].contentType & 0x7F;
    out[4 + 3 * i] = tags.tag[i].start & 0x7F;
    out[5 + 3 * i] = static_cast<uint8_t>((tags.tag[i].length - 1) & 0x7F);
  }
  AppendCrc16(out, 2 + fieldSize);
  return 2 + fieldSize + 2;
}

}  // namespace apad
