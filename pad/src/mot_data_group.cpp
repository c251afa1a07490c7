// SPDX-License-Identifier: MIT
#include "mot_data_group.h"

#include <cstring>

#include "crc16.h"

namespace apad {

size_t BuildMotDataGroup(const MotSegment& s, uint8_t* out) {
  // Data group header: extension flag 0, CRC flag 1, segment flag 1, user
  // access flag 1, data group type; continuity index, repetition index 0.
  out[0] = static_cast<uint8_t>(0x40 | 0x20 | 0x10 | (s.type & 0xF));
  out[1] = static_cast<uint8_t>((s.continuity & 0xF) << 4);
  // Session header: last flag and segment number; user access field: rfa,
  // transport id flag 1, length indicator 2 (the transport id alone).
  out[2] = static_cast<uint8_t>((s.last ? 0x80 : 0) | ((s.number >> 8) & 0x7F));
  out[3] = static_cast<uint8_t>(s.number);
  out[4] = 0x10 | 0x2;
  out[5] = static_cast<uint8_t>(s.transportId >> 8);
  out[6] = static_cast<uint8_t>(s.transportId);
  // Segmentation header: repetition count 0, segment size (13 bits).
  out[7] = static_cast<uint8_t>((s.size >> 8) & 0x1F);
  out[8] = static_cast<uint8_t>(s.size);
  if (s.size > 0) std::memcpy(out + 9, s.data, s.size);
  AppendCrc16(out, 9 + s.size);
  return 9 + s.size + 2;
}

void BuildDgli(size_t length, uint8_t* out) {
  out[0] = static_cast<uint8_t>((length >> 8) & 0x3F);
  out[1] = static_cast<uint8_t>(length);
  AppendCrc16(out, 2);
}

}  // namespace apad
