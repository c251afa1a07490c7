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
// - in Layer II at the lower rates (the row's earlyBlock) a second block takes
//   the filter history's 480 samples and the call's first 544, and each
//   subband keeps the higher of the two blocks' thresholds, in the calls
//   whose early stretch holds a transient (EarlyTransient). PEAQ on the
//   tuning corpus at 16 to 24 kHz, 32 to 128 kbit/s: the mean 0.02 to 0.05
//   better, the jungle drum loop 0.06 to 0.16. Run in every call it gained
//   about as much (0.01 more at some rates, 0.03 less at 24 kHz 128 kbit/s
//   joint stereo) for 30 to 50 % more time. Gated at 2.25 times the energy
//   rather than 2 it runs in 4 % fewer calls of the drum loop, for at most
//   0.005 on any mean of the corpus at the lower rates.
// The maskers are spread in single precision (SpreadMaskersTuned), at about
// half the cost of the standard model's exact spreading (that kept every
// allocation of the tuned golden set), and without the far end of each
// masker's upper slope.
#include <cmath>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "psycho/psycho.h"
#include "tables/scalefactor_tables.h"
#include "tables/tuned_profile_table.h"

namespace aenc {

namespace {

// The energy of the first differences x[i] - x[i - 1] for i from first to
// end, in eight partial sums (the lanes of one vector), added lane by lane
// at the end.
AENC_HOT_LOOP float DifferenceEnergy(const float* x, int first, int end) {
  EightFloats sum{};
  int i = first;
  for (; i + 8 <= end; i += 8) {
    EightFloats now, before;
    std::memcpy(&now, x + i, sizeof now);
    std::memcpy(&before, x + i - 1, sizeof before);
    const EightFloats d = now - before;
    sum += d * d;
  }
  float total = 0.0f;
  for (int k = 0; k < 8; ++k) total += sum[k];
  for (; i < end; ++i) total += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
  return total;
}

// Whether the stretch that the call's block barely sees (the filter history
// and the call's first 288 samples) holds a transient: its first differences
// (the high band, where a drum's click lies) carry more than 2.25 times the
// energy of those of the rest of the block.
bool EarlyTransient(const Context& c, const FloatPair& samples) {
  constexpr int kEarly = 288, kBlockEnd = 1024;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const float* h = c.historyRefs[ch];
    const float* x = samples.channel[ch];
    const float step = x[0] - h[kHistorySamples - 1];
    const float early =
        DifferenceEnergy(h, 1, kHistorySamples) + step * step + DifferenceEnergy(x, 1, kEarly);
    if (early > 2.25f * DifferenceEnergy(x, kEarly, kBlockEnd)) return true;
  }
  return false;
}

}  // namespace

void PsychoacousticModelTuned(Context& c, const FloatPair& samples,
                              const ChannelFloatRefs& thresholds) {
  constexpr int kFromHistory = 0;
  const float kbps = static_cast<float>(c.bitrate / c.channels) / 1000.0f;
  const TunedSettings& tuned = TunedSettingsOf(c);
  const QuietLine& quiet = c.mode == 1 ? tuned.quietJoint : tuned.quietPlain;
  // The row's offset, and the host's level (AENC_OPTION_ATH_LEVEL) on top.
  const float quietDb = QuietOffsetDb(quiet, kbps) + static_cast<float>(c.athLevel);
  const float quietFactor = std::pow(10.0f, quietDb / 10.0f);
  ModelChannels(c, samples, thresholds, kFromHistory, quietFactor, SpreadMaskersTuned);
  if (!tuned.earlyBlock || !EarlyTransient(c, samples)) return;
  // The earliest block and the call's own together span the input that the
  // frame's subband samples are filtered from. From the later block alone, a
  // drum hit in the frame's first few hundred samples left the subbands its
  // click spreads into with SMRs some 30 dB too high, and they took the bits
  // of the low subbands that carry the drum's body (subband 0 got none, and
  // the error there was the whole signal).
  float early[kMaxChannels][kSubbands];
  const ChannelFloatRefs earlyRefs = {early[0], early[1]};
  ModelChannels(c, samples, earlyRefs, kHistorySamples, quietFactor, SpreadMaskersTuned);
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    for (int32_t s = 0; s < c.usedSubbands; ++s) {
      if (early[ch][s] > thresholds[ch][s]) thresholds[ch][s] = early[ch][s];
    }
  }
}

void ComputeSmrTuned(Context& c, const ChannelFloatRefs& thresholds,
                     const IntRowRefs& scalefactorIndex, const ChannelFloatRefs& smr) {
  ComputeSmr(c, thresholds, scalefactorIndex, smr);
  // The SMR takes the largest of the frame's three scalefactors, as if every
  // block's noise were the loudest block's; but each block's noise scales
  // with its own scalefactor, and the mask, from one block of the spectrum
  // over the frame, weighs the frame's noise as a whole. So the SMR falls by
  // 1.5 times the level of the blocks' mean noise below the loudest block's
  // (10 log10 of the mean of (SF_b / SF_max)^2). PEAQ, tuned profile, six
  // music items (factor 0.5, 1, 1.5): 128 kbit/s joint stereo -1.189 to
  // -1.181, -1.174, -1.180; 192 stereo -0.444 to -0.438, -0.433, -0.435;
  // 192 joint -0.368 to -0.358, -0.356, -0.357; 256 stereo -0.073 to -0.081,
  // -0.074, -0.071; 320 stereo 0.016 to 0.028, 0.033, 0.031; 384 stereo
  // 0.057 to 0.041, 0.032, 0.056; the drum loops at 44.1 kHz level or up
  // to 0.01 better. Measured in Layer II at 32 to 48 kHz only (a Layer I
  // call's three blocks are three frames, each with its own scalefactor):
  // the table's smrOverBlocks.
  if (!TunedSettingsOf(c).smrOverBlocks) return;
  constexpr float kWeight = 1.5f;
  // (The counts in locals: the stores into smr could alias the context.)
  const uint32_t blockCount = c.blocksPerFrame;
  const int32_t used = c.usedSubbands;
  const float blocks = static_cast<float>(blockCount);
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t* index = scalefactorIndex[0][ch];
    float* out = smr[ch];
    for (int32_t s = 0; s < used; ++s) {
      int32_t least = 63;
      for (uint32_t b = 0; b < blockCount; ++b) {
        const int32_t i = index[b * kSubbands + s];
        least = i < least ? i : least;
      }
      // A block at the loudest scalefactor has r = 1 exactly; when every
      // block has it, the SMR stays as it is (log10 of 1 is 0).
      const float top = InvScalefactorTable[static_cast<size_t>(least)];
      float sum = 0.0f;
      bool level = true;
      for (uint32_t b = 0; b < blockCount; ++b) {
        const int32_t i = index[b * kSubbands + s];
        if (i == least) {
          sum += 1.0f;
          continue;
        }
        level = false;
        const float r = top / InvScalefactorTable[static_cast<size_t>(i)];
        sum += r * r;
      }
      if (level) continue;
      out[s] += kWeight * 10.0f * std::log10(sum / blocks);
    }
  }
}

}  // namespace aenc
