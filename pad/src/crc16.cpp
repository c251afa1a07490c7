// SPDX-License-Identifier: MIT
#include "crc16.h"

namespace apad {

// Computes the CRC bit by bit, most significant bit first, and stores it behind the data it
// covers. AppendCrc16 writes two bytes past size, so the buffer needs that room.
uint16_t Crc16(const uint8_t* data, size_t size) {
  uint16_t reg = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    reg ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x8000) ? static_cast<uint16_t>((reg << 1) ^ 0x1021)
                           : static_cast<uint16_t>(reg << 1);
    }
  }
  return static_cast<uint16_t>(~reg);
}

void AppendCrc16(uint8_t* data, size_t size) {
  const uint16_t crc = Crc16(data, size);
  data[size] = static_cast<uint8_t>(crc >> 8);
  data[size + 1] = static_cast<uint8_t>(crc);
}

}  // namespace apad
