// SPDX-License-Identifier: MIT
// One slide as the carousel sends it: its MOT header and body.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mot_object.h"

namespace apad {

struct Slide {
  bool active = false;
  uint16_t transportId = 0;
  size_t headerSize = 0;
  size_t bodySize = 0;
  uint8_t header[kMaxMotHeaderBytes];
  uint8_t body[kMaxSlideBytes];
};

}  // namespace apad
