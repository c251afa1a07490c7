// SPDX-License-Identifier: MIT
// AENCSetOption_C: settings beyond the five entry points, kept in the
// library's part of the context.
#include "interface/context.h"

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
    default:
      break;
  }
  aenc::SetError(c, AENC_ERROR_OPTION);
  return 0;
}
