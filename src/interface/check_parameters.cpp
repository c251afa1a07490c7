// AENCCheckParameters_C: the tests run in a fixed order and the first failure
// names the parameter.
#include <cmath>

#include "interface/context.h"

namespace aenc {
namespace {

bool IsFlag(int32_t v) { return v == 0 || v == 1; }

bool Layer2AllowsRate(uint32_t bitrate, int32_t mode) {
  switch (bitrate) {
    case 64000: case 96000: case 112000: case 128000: case 160000: case 192000:
      return true;
    case 32000: case 48000: case 56000: case 80000:
      return mode == 3;
    case 224000: case 256000: case 320000: case 384000:
      return mode != 3;
    default:
      return false;
  }
}

int FirstInvalidParameter(const Context& c) {
  if (c.layer != 1 && c.layer != 2) return AENC_ERROR_LAYER;
  if (c.mode < 0 || c.mode > 3) return AENC_ERROR_MODE;
  if (c.bitrate == 0 || c.bitrate < 32000 || c.bitrate > 448000 || c.bitrate % 8000 != 0)
    return AENC_ERROR_BITRATE;
  if (c.layer == 2 && !Layer2AllowsRate(c.bitrate, c.mode)) return AENC_ERROR_BITRATE;
  if (c.sampleRate != 32000 && c.sampleRate != 44100 && c.sampleRate != 48000)
    return AENC_ERROR_SAMPLE_RATE;
  if (!IsFlag(c.protection)) return AENC_ERROR_PROTECTION;
  if (c.emphasis < 0 || c.emphasis > 3) return AENC_ERROR_EMPHASIS;
  if (!IsFlag(c.copyright)) return AENC_ERROR_COPYRIGHT;
  if (!IsFlag(c.original)) return AENC_ERROR_ORIGINAL;
  if (!(c.inputGain >= 0.0f && c.inputGain <= 1.0f)) return AENC_ERROR_INPUT_GAIN;
  if (!IsFlag(c.highQuality)) return AENC_ERROR_HIGH_QUALITY;
  if (!IsFlag(c.maskingOff)) return AENC_ERROR_MASKING_OFF;
  return AENC_ERROR_NONE;
}

}  // namespace
}  // namespace aenc

extern "C" int AENCCheckParameters_C(AENCContext* host) {
  aenc::Context& c = aenc::ContextOf(host);
  const int code = aenc::FirstInvalidParameter(c);
  if (code == AENC_ERROR_NONE) return 1;
  aenc::SetError(c, code);
  return 0;
}
