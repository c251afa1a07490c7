// SPDX-License-Identifier: MIT
// Encoding whole signals through the public entry points.
#pragma once

#include <cstdint>
#include <vector>

#include "aenc.h"

namespace aenc::test {

struct Settings {
  int layer = 2;
  int sampleRate = 44100;
  int mode = 0;
  uint32_t bitrate = 192000;
  int protection = 1;
  int highQuality = 0;
  int maskingOff = 0;
  float gain = 1.0f;
  uint32_t ancillaryUnitBits = 1;
  uint32_t ancillaryUnitsPerCall = 0;
  int emphasis = 0, copyright = 0, original = 0;
  int profile = AENC_PROFILE_STANDARD;  // set through AENCSetOption_C when not the default
  int lowerSamplingRates = 0;           // likewise
  int athLevel = 0;                     // likewise
  int privateBit = 0;                   // likewise
  // Variable bit rate (bitrate is then the highest rate) and free format,
  // set through AENCSetOption_C when not the default.
  int vbr = 0;
  int vbrLevel = 0;
  uint32_t vbrMinBitrate = 0;
  int freeFormat = 0;
};

struct Encoded {
  std::vector<uint8_t> stream;
  std::vector<int> callBytes;
  bool allConfigured = true;
};

void Apply(AENCContext* c, const Settings& s);

// Encodes left/right (16-bit scale, same length, a multiple of 1152 not
// required: the last call is padded with silence). ancillary is repeated for
// every call.
Encoded EncodeSignal(const Settings& s, const std::vector<int32_t>& left,
                     const std::vector<int32_t>& right,
                     const std::vector<uint32_t>& ancillary = {});

}  // namespace aenc::test
