// SPDX-License-Identifier: MIT
#include "psycho/psycho.h"
#include "tables/scalefactor_tables.h"

namespace aenc {

void ModelChannels(Context& c, const FloatPair& samples, const ChannelFloatRefs& thresholds,
                   int fromHistory, float quietFactor, SpreadMaskersFn spreadMaskers) {
  // Scratch lives on the stack: the call never allocates.
  Masker maskers[kMaxMaskers];
  float globalThreshold[kMaxGridRows];
  float* spectrum = static_cast<float*>(c.workList);
  const int n = c.fftSize;
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    int bins = 0;
    PowerSpectrum(c.fftWindow, c.historyRefs[ch] + kHistorySamples - fromHistory, fromHistory,
                  samples.channel[ch], n - fromHistory, bins, spectrum);
    int tonal = 0, noise = 0;
    FindTonalMaskers(spectrum, c.tonalRangeCount, c.tonalRanges, quietFactor, c.gridRows,
                     c.gridTable, tonal, maskers);
    FindNoiseMaskers(spectrum, c.noiseBandCount, c.noiseBands, quietFactor, c.gridTable, noise,
                     maskers + tonal);
    spreadMaskers(tonal + noise, maskers, quietFactor, c.gridRows, c.gridTable, c.spreadTable,
                  globalThreshold, c.maskingOff);
    MinThresholdPerSubband(c.usedSubbands, c.subbandRows, globalThreshold, thresholds[ch]);
  }
}

void PsychoacousticModel(Context& c, const FloatPair& samples, const ChannelFloatRefs& thresholds) {
  // The block ends 128 samples before the call's last windowed sample: 320
  // history samples and 704 new ones for 1152 samples and N = 1024.
  const int fromHistory = (static_cast<int>(c.maxFrameSamples) + 512 - c.fftSize) / 2;
  ModelChannels(c, samples, thresholds, fromHistory, c.quietFactor, SpreadMaskers);
}

void ComputeSmr(Context& c, const ChannelFloatRefs& thresholds, const IntRowRefs& scalefactorIndex,
                const ChannelFloatRefs& smr) {
  constexpr float kDbPerLevel = -1.7942786e-7f;  // -10 / (2^24 log2 10)
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const int32_t* index = scalefactorIndex[0][ch];
    // Each subband's smallest index (its largest scalefactor), the blocks'
    // rows taken whole so that all subbands are compared side by side.
    const int32_t used = c.usedSubbands;
    int32_t least[kSubbands];
    for (int32_t s = 0; s < used; ++s) least[s] = 63;
    for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
      const int32_t* row = index + b * kSubbands;
      for (int32_t s = 0; s < used; ++s) least[s] = row[s] < least[s] ? row[s] : least[s];
    }
    float arg[kSubbands];
    for (int32_t s = 0; s < used; ++s) {
      const float a = InvScalefactorTable[least[s]] * (1.0f / 32768.0f);
      arg[s] = static_cast<float>(10.0 * a * a * thresholds[ch][s]);
    }
    double level[kSubbands];
    LevelsOf(arg, level, c.usedSubbands);
    for (int32_t s = 0; s < c.usedSubbands; ++s)
      smr[ch][s] = static_cast<float>(level[s] * kDbPerLevel);
  }
}

}  // namespace aenc
