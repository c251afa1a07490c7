// SPDX-License-Identifier: MIT
// The tuned profile's psychoacoustic model. Two changes to the standard
// model, both measured with PEAQ on real music:
// - the FFT block is the call's first 1024 samples instead of one that takes
//   320 samples of the filter history, which centres it better on the
//   samples that the call's frame codes (the filterbank delays them);
// - the threshold in quiet is lowered further as the rate per channel grows
//   (by the row's offset in TunedSettingsTable): where bits are plentiful,
//   quiet high-frequency content is coded instead of being dropped under a
//   threshold that assumes a loud playback level.
// The maskers are spread in single precision (SpreadMaskersTuned), at about
// half the cost of the standard model's exact spreading; that kept every
// allocation of the tuned golden set.
#include <cmath>

#include "psycho/psycho.h"
#include "tables/tuned_profile_table.h"

namespace aenc {

void PsychoacousticModelTuned(Context& c, const FloatPair& samples,
                              const ChannelFloatRefs& thresholds) {
  constexpr int kFromHistory = 0;
  const float kbps = static_cast<float>(c.bitrate / c.channels) / 1000.0f;
  const TunedSettings& tuned = TunedSettingsOf(c);
  const QuietLine& quiet = c.mode == 1 ? tuned.quietJoint : tuned.quietPlain;
  const float quietFactor = std::pow(10.0f, QuietOffsetDb(quiet, kbps) / 10.0f);
  ModelChannels(c, samples, thresholds, kFromHistory, quietFactor, SpreadMaskersTuned);
}

}  // namespace aenc
