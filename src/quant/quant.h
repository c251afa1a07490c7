// SPDX-License-Identifier: MIT
// Scalefactors, scalefactor selection, intensity combining and quantization.
#pragma once

#include "interface/stage_table.h"

namespace aenc {

// Slot 3: per channel, subband and 12-sample block, the index of the
// smallest scalefactor not below the block's peak.
void ComputeScalefactors(Context& context, const FloatPair& subbandSamples,
                         const IntRowRefs& scalefactorIndex);
// Slot 4, Layer II: SCFSI patterns, field widths and reciprocal scalefactors.
void SelectScfsi(Context& context, const IntRowRefs& scfsiWidth, const IntRowRefs& scfsiCode,
                 const IntRowRefs& scalefactorWidth, const IntRowRefs& scalefactorIndex,
                 const FloatRowRefs& invScalefactor);
// Slot 4, Layer I: every scalefactor is transmitted.
void PrepareLayer1Scalefactors(Context& context, const IntRowRefs& scfsiWidth,
                               const IntRowRefs& scfsiCode, const IntRowRefs& scalefactorWidth,
                               const IntRowRefs& scalefactorIndex,
                               const FloatRowRefs& invScalefactor);
// Slot 8: intensity stereo above the joint-stereo bound.
void CombineIntensity(Context& context, const FloatPair& subbandSamples,
                      const FloatRowRefs& invScalefactor);
// The tuned profile's slot 8: the same shared signal, with scalefactors above
// the bound that keep each channel's energy.
void CombineIntensityTuned(Context& context, const FloatPair& subbandSamples,
                           const FloatRowRefs& invScalefactor);
// Slot 9: sample codes 0..steps-1 over the subband samples.
void QuantizeSamples(Context& context, const AllocRefs& allocation,
                     const FloatRowRefs& invScalefactor, const FloatPair& subbandSamples,
                     const FrameSampleRefs& sampleCodes);
// The tuned profile's slot 9: each transmitted scalefactor of a coded
// subband chosen again for the least quantization error, then the samples
// quantised as in the standard stage.
void QuantizeSamplesTuned(Context& context, const AllocRefs& allocation,
                          const FloatRowRefs& invScalefactor, const FloatPair& subbandSamples,
                          const FrameSampleRefs& sampleCodes);

// The index of the smallest scalefactor not below the peak m >= 0, from m's
// exponent and mantissa.
int ScalefactorIndexOf(float m);

}  // namespace aenc
