// SPDX-License-Identifier: MIT
#include "mot_object.h"

#include <cstring>

namespace apad {

namespace {

constexpr uint8_t kParamTriggerTime = 5;
constexpr uint8_t kParamContentName = 12;
constexpr uint8_t kPli4Bytes = 0x2;
constexpr uint8_t kPliVariable = 0x3;
constexpr uint8_t kCharsetUtf8 = 0xF;

}  // namespace

uint16_t ImageSubType(const uint8_t* data, size_t size) {
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= sizeof kPng && std::memcmp(data, kPng, sizeof kPng) == 0) return kSubTypePng;
  if (size >= sizeof kJpeg && std::memcmp(data, kJpeg, sizeof kJpeg) == 0) return kSubTypeJfif;
  return 0;
}

size_t BuildMotHeader(uint32_t bodySize, uint16_t subType, const uint8_t* name, size_t nameSize,
                      uint8_t* out) {
  const size_t headerSize = 7 + 3 + nameSize + 5;
  // Header core: BodySize (28 bits), HeaderSize (13), ContentType (6),
  // ContentSubType (9).
  out[0] = static_cast<uint8_t>(bodySize >> 20);
  out[1] = static_cast<uint8_t>(bodySize >> 12);
  out[2] = static_cast<uint8_t>(bodySize >> 4);
  out[3] = static_cast<uint8_t>(((bodySize & 0xF) << 4) | (headerSize >> 9));
  out[4] = static_cast<uint8_t>(headerSize >> 1);
  out[5] =
      static_cast<uint8_t>(((headerSize & 1) << 7) | (kContentTypeImage << 1) | (subType >> 8));
  out[6] = static_cast<uint8_t>(subType);
  // ContentName: PLI 11, a data field length byte (extension bit 0), the
  // character set indicator and the name.
  size_t p = 7;
  out[p++] = static_cast<uint8_t>((kPliVariable << 6) | kParamContentName);
  out[p++] = static_cast<uint8_t>(1 + nameSize);
  out[p++] = static_cast<uint8_t>(kCharsetUtf8 << 4);
  std::memcpy(out + p, name, nameSize);
  p += nameSize;
  // TriggerTime "now": validity flag 0, and every other bit 0.
  out[p++] = static_cast<uint8_t>((kPli4Bytes << 6) | kParamTriggerTime);
  for (int i = 0; i < 4; ++i) out[p++] = 0;
  return p;
}

}  // namespace apad
