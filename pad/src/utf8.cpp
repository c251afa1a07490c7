// SPDX-License-Identifier: MIT
#include "utf8.h"

namespace apad {

// Decodes each sequence from its lead byte and checks the resulting code point; empty text is
// valid.
bool IsValidUtf8(const uint8_t* text, size_t size) {
  size_t i = 0;
  while (i < size) {
    const uint8_t b = text[i];
    size_t more;
    uint32_t code, min;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, code = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, code = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, code = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // Keeps the loop below from reading past the end when the last sequence is cut short.
    if (size - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((text[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (text[i + k] & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, so it fails.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace apad
