// SPDX-License-Identifier: MIT
#include "downmix.h"

namespace aenc::cli {
namespace {

// Turns a channel layout into two lists of mixing weights, one for each output side. The layout
// comes from the file's channel map, or from a fixed table chosen by channel count when there is
// no usable map. Each entry is looked up as a pair of left and right gains, and the gains of each
// side are then scaled by their sum. No samples are mixed here, and nothing is kept between calls.
constexpr float k3dB = 0.70710678f;

struct Pan {
  float left, right;
};

// Where a speaker of libsndfile's channel map goes, or false for a map
// entry that names no speaker (invalid, Ambisonic components).
bool PanOf(int speaker, Pan& p) {
  switch (speaker) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
      p = {1.0f, 0.0f};
      return true;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
      p = {0.0f, 1.0f};
      return true;
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
      p = {k3dB, k3dB};
      return true;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:  // half way to the centre, constant power
      // These are the cosine and sine of 22.5 degrees, whose squares add up to 1.
      p = {0.92387953f, 0.38268343f};
      return true;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
      p = {0.38268343f, 0.92387953f};
      return true;
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
      p = {k3dB, 0.0f};
      return true;
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
      p = {0.0f, k3dB};
      return true;
    case SF_CHANNEL_MAP_REAR_CENTER:  // a -3 dB surround, shared by both sides
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
      p = {0.5f, 0.5f};
      return true;
    case SF_CHANNEL_MAP_LFE:
      // Zero gains with a true result keep the channel silent without making the whole map
      // unusable.
      p = {0.0f, 0.0f};
      return true;
    default:
      return false;
  }
}

// PanOf must know every speaker used here, since WeightsFor has no further layout to fall back on.
std::vector<int> DefaultLayout(int channels) {
  using L = std::vector<int>;
  constexpr int FL = SF_CHANNEL_MAP_FRONT_LEFT, FR = SF_CHANNEL_MAP_FRONT_RIGHT,
                FC = SF_CHANNEL_MAP_FRONT_CENTER, LFE = SF_CHANNEL_MAP_LFE,
                RL = SF_CHANNEL_MAP_REAR_LEFT, RR = SF_CHANNEL_MAP_REAR_RIGHT,
                RC = SF_CHANNEL_MAP_REAR_CENTER, SL = SF_CHANNEL_MAP_SIDE_LEFT,
                SR = SF_CHANNEL_MAP_SIDE_RIGHT;
  L layout;
  switch (channels) {
    case 1:
      return L{SF_CHANNEL_MAP_MONO};
    case 2:
      return L{FL, FR};
    case 3:
      return L{FL, FR, FC};
    case 4:
      return L{FL, FR, RL, RR};
    case 5:
      return L{FL, FR, FC, RL, RR};
    case 6:
      return L{FL, FR, FC, LFE, RL, RR};
    case 7:
      return L{FL, FR, FC, LFE, RC, SL, SR};
    default:
      layout = L{FL, FR, FC, LFE, RL, RR, SL, SR};
      // With 10 channels, channel 8 becomes a left surround and channel 9 a right one.
      for (int ch = 8; ch < channels; ++ch) layout.push_back(ch % 2 == 0 ? SL : SR);
      return layout;
  }
}

}  // namespace

DownmixWeights WeightsFor(SNDFILE* file, int channels) {
  std::vector<int> layout(static_cast<size_t>(channels));
  bool known =
      file != nullptr && sf_command(file, SFC_GET_CHANNEL_MAP_INFO, layout.data(),
                                    static_cast<int>(layout.size() * sizeof(int))) == SF_TRUE;
  DownmixWeights w;
  // The second pass runs only if the file's own map proves unusable.
  for (int pass = 0; pass < 2; ++pass) {
    if (!known) layout = DefaultLayout(channels);
    w.left.assign(layout.size(), 0.0f);
    w.right.assign(layout.size(), 0.0f);
    bool usable = true;
    // One entry without a speaker ends the loop and drops the whole map; the next pass overwrites
    // the weights set so far.
    for (size_t ch = 0; ch < layout.size() && usable; ++ch) {
      Pan p{};
      usable = PanOf(layout[ch], p);
      w.left[ch] = p.left;
      w.right[ch] = p.right;
    }
    if (usable) break;
    known = false;  // a map that names no speakers: the usual layout instead
  }
  float sumLeft = 0.0f, sumRight = 0.0f;
  // Both sums must be complete before any weight is divided. For the usual six channels the left
  // sum is 1 + 0.707 + 0.707 = 2.414, so front left ends at 0.414 and centre and left surround at
  // 0.293 each.
  for (size_t ch = 0; ch < w.left.size(); ++ch) {
    sumLeft += w.left[ch];
    sumRight += w.right[ch];
  }
  for (size_t ch = 0; ch < w.left.size(); ++ch) {
    // A side that no channel feeds has a sum of 0 and keeps its zero weights instead of becoming
    // NaN.
    if (sumLeft > 0.0f) w.left[ch] /= sumLeft;
    if (sumRight > 0.0f) w.right[ch] /= sumRight;
  }
  return w;
}

}  // namespace aenc::cli
