// SPDX-License-Identifier: MIT
// The tuned profile's psychoacoustic model. Two changes to the standard
// model, both measured with PEAQ on real music:
// - the FFT block is the call's first 1024 samples instead of one that takes
//   320 samples of the filter history, which centres it better on the
//   samples that the call's frame codes (the filterbank delays them);
// - the threshold in quiet is lowered further as the rate per channel grows:
//   where bits are plentiful, quiet high-frequency content is coded instead
//   of being dropped under a threshold that assumes a loud playback level.
// The maskers are spread in single precision (SpreadMaskersTuned), at about
// half the cost of the standard model's exact spreading; that kept every
// allocation of the tuned golden set.
#include <cmath>

#include "psycho/psycho.h"

namespace aenc {
namespace {

// The threshold-in-quiet offset in dB for a rate per channel in kbit/s:
// piecewise linear through the measured points, constant beyond them. Layer I
// spends its bits less efficiently and takes a smaller step at 96 kbit/s,
// and without the bits that intensity coding frees (plain stereo, dual
// channel, mono) none at 64 kbit/s (PEAQ: 128 kbit/s stereo 0.07 better, 64
// mono 0.05; in joint stereo the step measured better).
float QuietOffsetDb(float kbpsPerChannel, int32_t layer, bool joint) {
  constexpr float kRate[] = {48.0f, 64.0f, 96.0f, 128.0f};
  constexpr float kLayer2Offset[] = {0.0f, -9.0f, -20.0f, -40.0f};
  constexpr float kLayer1Offset[] = {0.0f, -9.0f, -14.0f, -40.0f};
  constexpr float kLayer1PlainOffset[] = {0.0f, 0.0f, -14.0f, -40.0f};
  const float* offset = layer == 2 ? kLayer2Offset : joint ? kLayer1Offset : kLayer1PlainOffset;
  if (kbpsPerChannel <= kRate[0]) return offset[0];
  for (int i = 1; i < 4; ++i) {
    if (kbpsPerChannel <= kRate[i]) {
      const float t = (kbpsPerChannel - kRate[i - 1]) / (kRate[i] - kRate[i - 1]);
      return offset[i - 1] + t * (offset[i] - offset[i - 1]);
    }
  }
  return offset[3];
}

}  // namespace

void PsychoacousticModelTuned(Context& c, const FloatPair& samples,
                              const ChannelFloatRefs& thresholds) {
  constexpr int kFromHistory = 0;
  const float kbps = static_cast<float>(c.bitrate / c.channels) / 1000.0f;
  const float quietFactor = std::pow(10.0f, QuietOffsetDb(kbps, c.layer, c.mode == 1) / 10.0f);
  ModelChannels(c, samples, thresholds, kFromHistory, quietFactor, SpreadMaskersTuned);
}

}  // namespace aenc
