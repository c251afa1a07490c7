// SPDX-License-Identifier: MIT
// UTF-8 checks for labels and names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace apad {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(const uint8_t* text, size_t size);

// True when byte i of valid UTF-8 text starts a character (or i == size).
inline bool IsCharacterStart(const uint8_t* text, size_t size, size_t i) {
  return i >= size || (text[i] & 0xC0) != 0x80;
}

}  // namespace apad
