// SPDX-License-Identifier: MIT
// AENCSetOption_C: settings beyond the five entry points, kept in the
// library's part of the context.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "interface/context.h"
#include "tables/frame_config_table.h"

namespace {

// DAB frames go out one call late; the frame waiting for its ScF-CRC and the
// one being written live at the end of the work buffer, which grows once,
// here, outside any encoding call.
bool HoldRoomForDab(aenc::Context& c) {
  constexpr std::size_t kBytes = aenc::kWorkListBytes + 2 * aenc::kDabSlotBytes;
  if (c.workList == nullptr) return false;
  if (c.workListBytes >= kBytes) return true;
  void* grown = std::realloc(c.workList, kBytes);
  if (grown == nullptr) return false;
  c.workList = grown;
  c.workListBytes = static_cast<uint32_t>(kBytes);
  return true;
}

// 0 (the lowest rate the layer allows for the mode) or a rate of one of the
// four bit-rate lists; validation checks it against the stream's own list.
bool IsListedRate(int value) {
  if (value == 0) return true;
  for (const uint32_t* list : {aenc::Layer1Bitrates, aenc::Layer2Bitrates,
                               aenc::Layer1LowerBitrates, aenc::Layer2LowerBitrates}) {
    for (int i = 1; i < aenc::kBitrateCount; ++i) {
      if (static_cast<int64_t>(list[i]) == value) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int AENCSetOption_C(AENCContext* host, int option, int value) {
  if (host == nullptr) return 0;
  aenc::Context& c = aenc::ContextOf(host);
  switch (option) {
    case AENC_OPTION_PROFILE:
      if (value == AENC_PROFILE_STANDARD || value == AENC_PROFILE_TUNED) {
        c.profile = value;
        return 1;
      }
      break;
    case AENC_OPTION_LOWER_SAMPLING_RATES:
      if (value == 0 || value == 1) {
        c.lowerSamplingRates = value;
        return 1;
      }
      break;
    case AENC_OPTION_DAB:
      if (value == 0 || value == 1) {
        if (value == 1 && !HoldRoomForDab(c)) {
          aenc::SetError(c, AENC_ERROR_NO_MEMORY);
          return 0;
        }
        c.dab = value;
        c.dabHeldBytes = 0;  // a new stream of DAB frames starts
        return 1;
      }
      break;
    case AENC_OPTION_VBR:
      if (value == 0 || value == 1) {
        c.vbr = value;
        return 1;
      }
      break;
    case AENC_OPTION_VBR_LEVEL:
      if (value >= -10 && value <= 10) {
        c.vbrLevel = value;
        return 1;
      }
      break;
    case AENC_OPTION_VBR_MIN_BITRATE:
      if (IsListedRate(value)) {
        c.vbrMinBitrate = static_cast<uint32_t>(value);
        return 1;
      }
      break;
    case AENC_OPTION_FREE_FORMAT:
      if (value == 0 || value == 1) {
        c.freeFormat = value;
        return 1;
      }
      break;
    case AENC_OPTION_FRAME_INDEX:
      if (value >= 0) {
        c.pendingFrameIndex = value;
        return 1;
      }
      break;
    case AENC_OPTION_ATH_LEVEL:
      if (value >= -40 && value <= 40) {
        c.athLevel = value;
        c.athFactor = static_cast<float>(std::pow(10.0, value / 10.0));
        return 1;
      }
      break;
    case AENC_OPTION_PRIVATE_BIT:
      if (value == 0 || value == 1) {
        c.privateBit = value;
        return 1;
      }
      break;
    default:
      break;
  }
  aenc::SetError(c, AENC_ERROR_OPTION);
  return 0;
}
