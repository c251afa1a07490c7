// SPDX-License-Identifier: MIT
// AENCSetOption_C: settings beyond the five entry points, kept in the
// library's part of the context.
#include <cmath>
#include <cstdlib>

#include "interface/context.h"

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
