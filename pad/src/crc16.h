// SPDX-License-Identifier: MIT
// The CRC of DAB data groups, labels and DGLIs: polynomial x^16 + x^12 +
// x^5 + 1, register preset to all ones, result inverted (EN 300 401).
#pragma once

#include <cstddef>
#include <cstdint>

namespace apad {

// The CRC over size bytes at data, as it is sent (already inverted).
uint16_t Crc16(const uint8_t* data, size_t size);

// Appends the CRC of data[0, size) at data[size], most significant byte first.
void AppendCrc16(uint8_t* data, size_t size);

}  // namespace apad
