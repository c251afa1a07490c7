// SPDX-License-Identifier: MIT
#include "names.h"

#include <cstdint>
#include <cstdio>

namespace aenc::cli {

// Makes file names presentable in messages. ShownInput and ShownOutput reword "-" and hand other
// names to ShownName, which returns a name unchanged unless NeedsQuoting finds a reason to escape
// it. Both scans advance by Utf8Length, whose 0 marks a byte that starts no valid sequence; its
// index must lie inside the string.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0, min = 0;
  if ((c & 0xE0) == 0xC0) {
    // min is the smallest code point that needs this many bytes, which exposes overlong forms: C0
    // AF decodes to 0x2F, below 0x80, and gives 0.
    n = 2, cp = c & 0x1Fu, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0Fu, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

namespace {

// U+0080 to U+009F are coded as C2 80 to C2 9F, so the second byte equals the code point.
bool IsC1(const std::string& s, size_t i, size_t n) {
  return n == 2 && static_cast<uint8_t>(s[i]) == 0xC2 && static_cast<uint8_t>(s[i + 1]) < 0xA0;
}

bool NeedsQuoting(const std::string& s) {
  // Left plain, such a name could not be told from a quoted one.
  if (s.compare(0, 2, "$'") == 0) return true;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    const size_t n = Utf8Length(s, i);
    if (n == 0 || IsC1(s, i, n)) return true;
    i += n;
  }
  return false;
}

}  // namespace

std::string ShownName(const std::string& s) {
  if (!NeedsQuoting(s)) return s;
  std::string out = "$'";
  char hex[8];
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    const size_t n = Utf8Length(s, i);
    if (n == 0) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
      // Skips just the bad byte, so a valid character right after it is still recognised.
      ++i;
      continue;
    }
    if (IsC1(s, i, n)) {
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<uint8_t>(s[i + 1]));
      out += hex;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  return out + "'";
}

std::string ShownInput(const std::string& name) {
  return name == "-" ? std::string("standard input") : ShownName(name);
}

std::string ShownOutput(const std::string& name) {
  return name == "-" ? std::string("standard output") : ShownName(name);
}

}  // namespace aenc::cli
