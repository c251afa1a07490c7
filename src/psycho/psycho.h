// SPDX-License-Identifier: MIT
// The psychoacoustic model: a variant of model 1 of ISO/IEC 11172-3.
#pragma once

#include <cstdint>

#include "interface/stage_table.h"
#include "tables/psycho_tables.h"

namespace aenc {

// Stage slot 5: per channel the power spectrum, the maskers, the global
// masking threshold and its minimum per subband, into thresholds.
void PsychoacousticModel(Context& context, const FloatPair& samples,
                         const ChannelFloatRefs& thresholds);
// The tuned profile's stage slot 5: the same model on a block that lies
// later in the call, with a threshold in quiet that falls with the rate.
void PsychoacousticModelTuned(Context& context, const FloatPair& samples,
                              const ChannelFloatRefs& thresholds);
// Stage slot 6: signal-to-mask ratio in dB per subband, over the threshold.
void ComputeSmr(Context& context, const ChannelFloatRefs& thresholds,
                const IntRowRefs& scalefactorIndex, const ChannelFloatRefs& smr);
// The tuned profile's stage slot 6: the SMR less the level by which the
// noise of the frame's blocks, each at its own scalefactor, lies below the
// loudest block's (Layer II at 32 to 48 kHz).
void ComputeSmrTuned(Context& context, const ChannelFloatRefs& thresholds,
                     const IntRowRefs& scalefactorIndex, const ChannelFloatRefs& smr);

// out receives the DFT of x[n] * window[n], x = first followed by second, in
// half-complex layout: out[k] = Re X[k] (k = 0..N/2), out[N-k] = Im X[k].
void RealFft(const float* window, const float* first, int firstCount, const float* second,
             int secondCount, float* out, const float* sines);
// RealFft, then the power of lines 0..N/2 over spectrum[0..N/2]; binCount
// receives N/2 + 1.
void PowerSpectrum(const float* window, const float* first, int firstCount, const float* second,
                   int secondCount, int& binCount, float* spectrum);

struct Masker {
  int32_t kind;  // 1 tonal, 0 non-tonal
  int32_t row;   // grid row
  float power;   // powerSpectrum units
};
inline constexpr int kMaxMaskers = 75;
inline constexpr int kMaxGridRows = kGridRowsAtMost;

void FindTonalMaskers(float* spectrum, int rangeCount, const TonalRange* ranges, float quietFactor,
                      int gridRows, const GridRow* grid, int& count, Masker* list);
void FindNoiseMaskers(const float* spectrum, int bandCount, const NoiseBand* bands,
                      float quietFactor, const GridRow* grid, int& count, Masker* list);
void SpreadMaskers(int maskerCount, const Masker* maskers, float quietFactor, int gridRows,
                   const GridRow* grid, const SpreadRange* spread, float* threshold,
                   int maskingOff);
// The tuned profile's SpreadMaskers: the same masked levels in single
// precision, within 0.0005 dB, at about half the cost, without the upper
// slope's rows that lie more than 50 dB below the masker's own level.
void SpreadMaskersTuned(int maskerCount, const Masker* maskers, float quietFactor, int gridRows,
                        const GridRow* grid, const SpreadRange* spread, float* threshold,
                        int maskingOff);
using SpreadMaskersFn = void (*)(int maskerCount, const Masker* maskers, float quietFactor,
                                 int gridRows, const GridRow* grid, const SpreadRange* spread,
                                 float* threshold, int maskingOff);
void MinThresholdPerSubband(int count, const SubbandRowRange* ranges, const float* threshold,
                            float* out);

// Both models' work for every coded channel, on the FFT block that takes
// fromHistory samples of the filter history and the rest from the call, with
// the given spreading of the maskers.
void ModelChannels(Context& context, const FloatPair& samples, const ChannelFloatRefs& thresholds,
                   int fromHistory, float quietFactor, SpreadMaskersFn spreadMaskers);

// Level unit: 2^24 * log2(power): ln(p) * 24204406.32312 for p above the
// smallest normal float, -126 * 2^24 for any other p (0, negative, NaN). The
// logarithm is within about half a unit in the last place of a double.
double LevelOf(float p);
// LevelOf of n powers at once.
void LevelsOf(const float* p, double* out, int n);
// 2^(v / 2^24). Evaluated as 2^m * 2^(j/64) * 2^r with |r| <= 1/128 and a
// degree-5 polynomial for 2^r - 1: within two units in the last place of the
// double result, many times faster than pow().
double PowerOfLevel(float v);
// PowerOfLevel of n levels at once, for levels above 2^-1000 in power (lower
// ones give 2^-1000).
void PowersOfLevels(const float* v, double* out, int n);

}  // namespace aenc
