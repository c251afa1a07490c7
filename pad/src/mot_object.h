// SPDX-License-Identifier: MIT
// A slideshow picture as an MOT object (EN 301 234, TS 101 499): what kind
// of image the bytes are, and the MOT header that describes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace apad {

inline constexpr uint8_t kContentTypeImage = 2;
inline constexpr uint16_t kSubTypeJfif = 1;
inline constexpr uint16_t kSubTypePng = 3;
inline constexpr size_t kMaxSlideBytes = 51200;
inline constexpr size_t kMaxNameBytes = 126;
// Header core (7), ContentName (3 + name), TriggerTime (5).
inline constexpr size_t kMaxMotHeaderBytes = 7 + 3 + kMaxNameBytes + 5;

// The ContentSubType of a JPEG or PNG picture by its magic bytes, or 0.
uint16_t ImageSubType(const uint8_t* data, size_t size);

// The MOT header for a body of bodySize bytes of the given image subtype,
// named name (1 to 126 bytes of UTF-8), in out (kMaxMotHeaderBytes).
// Returns its size, which is also its HeaderSize field.
size_t BuildMotHeader(uint32_t bodySize, uint16_t subType, const uint8_t* name, size_t nameSize,
                      uint8_t* out);

}  // namespace apad
