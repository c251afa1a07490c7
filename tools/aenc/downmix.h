// SPDX-License-Identifier: MIT
// Mixing more than two channels down to stereo.
#pragma once

#include <sndfile.h>

#include <vector>

namespace aenc::cli {

// Each input channel's weight in the left and the right output.
struct DownmixWeights {
  std::vector<float> left, right;
};

// The weights for the channel layout that file reports, or, when it reports
// none, for the usual layout of that many channels: 3 L R C, 4 L R Ls Rs,
// 5 L R C Ls Rs, 6 L R C LFE Ls Rs, 7 L R C LFE Cs Ls Rs, 8 L R C LFE Ls Rs
// Lss Rss, further channels alternately left and right surrounds. The
// coefficients are those of ITU-R BS.775: front left and right as they are,
// centre and surrounds at -3 dB, the LFE channel left out; each side is
// then divided by its total weight, so that a full-scale input cannot clip.
DownmixWeights WeightsFor(SNDFILE* file, int channels);

}  // namespace aenc::cli
