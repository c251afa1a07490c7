// SPDX-License-Identifier: MIT
// MOT data groups (EN 300 401 5.3.3, EN 301 234) and the data group length
// indicator that announces each one in X-PAD (EN 300 401 7.4.5.1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace apad {

inline constexpr uint8_t kDataGroupMotHeader = 3;
inline constexpr uint8_t kDataGroupMotBody = 4;
// Data group header (2), segment field (2), user access field (3),
// segmentation header (2), CRC (2).
inline constexpr size_t kMotDataGroupOverhead = 11;
inline constexpr size_t kDgliBytes = 4;

struct MotSegment {
  uint8_t type;        // kDataGroupMotHeader or kDataGroupMotBody
  uint8_t continuity;  // 0..15
  uint16_t transportId;
  uint16_t number;  // segment number, 0..32767
  bool last;
  const uint8_t* data;
  size_t size;  // segment size, 0..8191
};

// The data group carrying one segment, in out (size + 11 bytes). Returns its
// size.
size_t BuildMotDataGroup(const MotSegment& segment, uint8_t* out);

// The 4-byte DGLI data group announcing a data group of length bytes
// (below 16384).
void BuildDgli(size_t length, uint8_t* out);

}  // namespace apad
