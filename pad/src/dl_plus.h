// SPDX-License-Identifier: MIT
// DL Plus (ETSI TS 102 980): ITEM.TITLE and ITEM.ARTIST tags into the label
// text, sent as a DL command data group after the label's segments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace apad {

inline constexpr uint8_t kContentItemTitle = 1;
inline constexpr uint8_t kContentItemArtist = 4;

struct DlPlusTag {
  uint8_t contentType;
  uint8_t start;   // characters (code points) of the label before the tagged text
  uint8_t length;  // characters, 1 or more
};

struct DlPlusTags {
  int count = 0;  // 0 to 2
  DlPlusTag tag[2] = {};
};

// The tags for title and artist (either may be empty) as found in the label
// (valid UTF-8): the title's first occurrence, then the artist's first
// occurrence that does not overlap the title. The texts are matched byte for
// byte; start and length are counted in characters, as TS 102 980 counts
// them.
DlPlusTags FindDlPlusTags(const uint8_t* label, size_t labelSize, const uint8_t* title,
                          size_t titleSize, const uint8_t* artist, size_t artistSize);

// The DL Plus command data group (prefix, tags command, CRC) for one or two
// tags, in out (at most 2 + 7 + 2 bytes). Returns its size.
size_t BuildDlPlusCommand(const DlPlusTags& tags, bool labelToggle, bool itemToggle, uint8_t* out);

}  // namespace apad
