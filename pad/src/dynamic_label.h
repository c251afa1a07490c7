// SPDX-License-Identifier: MIT
// A Dynamic Label cut into its data groups (EN 300 401 7.4.5.2): up to 8
// segments of up to 16 bytes, then the DL Plus command when there is one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dl_plus.h"

namespace apad {

inline constexpr size_t kMaxLabelBytes = 128;
inline constexpr size_t kMaxSegmentBytes = 16;
inline constexpr int kMaxSegments = 8;
inline constexpr size_t kMaxLabelGroupBytes = 2 + kMaxSegmentBytes + 2;

// The data groups of one label, in the order they are sent in each cycle.
struct LabelGroups {
  int count = 0;  // 0: no label
  uint8_t size[kMaxSegments + 1] = {};
  uint8_t bytes[kMaxSegments + 1][kMaxLabelGroupBytes] = {};
};

// Where the segments of size bytes of valid UTF-8 end: at character
// boundaries when 8 segments suffice so, else every 16 bytes. Fills ends[]
// (exclusive end offsets) and returns the number of segments, 1 to 8.
// size is 1 to 128.
int SegmentLabel(const uint8_t* text, size_t size, size_t ends[kMaxSegments]);

// The label's data groups: its segments with the given toggle bit, then the
// DL Plus command for the tags (none when tags.count is 0).
void BuildLabelGroups(const uint8_t* text, size_t size, bool toggle, const DlPlusTags& tags,
                      bool itemToggle, LabelGroups& out);

}  // namespace apad
