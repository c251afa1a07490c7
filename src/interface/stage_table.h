// SPDX-License-Identifier: MIT
// Every stage of the encoder is reached through a StageTable of 20 slots. The
// frame driver never tests the layer: the layer's table holds the layer's
// stages, and the do-nothing table stops the rest of a call's work.
#pragma once

#include <cstdint>

#include "bitstream/bit_writer.h"
#include "interface/context.h"

namespace aenc {

// Channel buffer pairs. The driver's four pairs all name the host's two
// buffers; the element type says what a stage finds there.
struct IntPair {
  int32_t* channel[kMaxChannels];
};
struct FloatPair {
  float* channel[kMaxChannels];
};

using IntRowRefs = int32_t* [kMaxFrames][kMaxChannels];
using FloatRowRefs = float* [kMaxFrames][kMaxChannels];
using ChannelFloatRefs = float* [kMaxChannels];
using ChannelIntRefs = int32_t* [kMaxChannels];
using AllocRefs = const AllocEntry** [kMaxChannels];
using BudgetRefs = FrameBudget* [kMaxFrames];
// Frame f, channel ch: the channel buffer advanced by f * frameSamples words.
using FrameSampleRefs = int32_t* [kMaxFrames][kMaxChannels];

// The ancillary reader's state, carried from frame to frame within one call.
struct AncillaryState {
  uint32_t reservoir;        // unwritten bits of the last word read, left-aligned
  int32_t reservoirBits;     // 0..31
  const uint32_t* nextWord;  // next unread word of the host's buffer
};

struct StageTable {
  using ScaleFn = void (*)(Context&, const IntPair&, const FloatPair&);
  using FilterFn = void (*)(Context&, const FloatPair&, const FloatPair&);
  using ScalefactorFn = void (*)(Context&, const FloatPair&, const IntRowRefs&);
  using SelectFn = void (*)(Context&, const IntRowRefs&, const IntRowRefs&, const IntRowRefs&,
                            const IntRowRefs&, const FloatRowRefs&);
  using ModelFn = void (*)(Context&, const FloatPair&, const ChannelFloatRefs&);
  using SmrFn = void (*)(Context&, const ChannelFloatRefs&, const IntRowRefs&,
                         const ChannelFloatRefs&);
  using AllocateFn = void (*)(Context&, const ChannelFloatRefs&, const IntRowRefs&,
                              const IntRowRefs&, const AllocRefs&, const BudgetRefs&);
  using CombineFn = void (*)(Context&, const FloatPair&, const FloatRowRefs&);
  using QuantizeFn = void (*)(Context&, const AllocRefs&, const FloatRowRefs&, const FloatPair&,
                              const FrameSampleRefs&);
  using BudgetWriteFn = void (*)(Context&, FrameBudget&, BitWriter&);
  using ReserveFn = void (*)(Context&, BitWriter&, BitWriter&);
  using AllocWriteFn = void (*)(Context&, const AllocRefs&, BitWriter&);
  using RowWriteFn = void (*)(Context&, int32_t* const (&)[kMaxChannels],
                              int32_t* const (&)[kMaxChannels], BitWriter&);
  using FillCrcFn = void (*)(Context&, FrameBudget&, BitWriter&, BitWriter&);
  using SampleWriteFn = void (*)(Context&, const AllocRefs&, int32_t* const (&)[kMaxChannels],
                                 BitWriter&);
  using AncillaryFn = void (*)(Context&, FrameBudget&, AncillaryState&, BitWriter&);

  ScaleFn scaleInput;                 // slot 0, once per call, 1st
  FilterFn windowInput;               // slot 1, once per call, 3rd
  FilterFn matrixSubbands;            // slot 2, once per call, 4th
  ScalefactorFn computeScalefactors;  // slot 3, once per call, 5th
  SelectFn selectScalefactors;        // slot 4, once per call, 6th
  ModelFn psychoacousticModel;        // slot 5, once per call, 2nd
  SmrFn computeSmr;                   // slot 6, once per call, 7th
  AllocateFn allocateBits;            // slot 7, once per call, 8th
  CombineFn combineIntensity;         // slot 8, once per call, 9th
  QuantizeFn quantizeSamples;         // slot 9, once per call, 10th
  BudgetWriteFn writeHeader;          // slot 10, per frame
  ReserveFn reserveCrc;               // slot 11, per frame
  AllocWriteFn writeAllocation;       // slot 12, per frame
  RowWriteFn writeScfsi;              // slot 13, per frame
  FillCrcFn fillCrc;                  // slot 14, per frame
  RowWriteFn writeScalefactors;       // slot 15, per frame
  SampleWriteFn writeSamples;         // slot 16, per frame
  BudgetWriteFn writeFill;            // slot 17, per frame
  AncillaryFn writeAncillary;         // slot 18, per frame
  AllocateFn chooseBitrate;           // slot 19, once per call, between slots 6 and 7
};

inline constexpr int kStageSlots = 20;
static_assert(sizeof(StageTable) == kStageSlots * sizeof(void (*)()));

// A stage that accepts the arguments of its slot and does nothing.
template <class Fn>
struct NoOpFor;
template <class... Args>
struct NoOpFor<void (*)(Context&, Args...)> {
  static void Run(Context&, Args...) {}
};
template <class Fn>
inline constexpr Fn NoOpStage = &NoOpFor<Fn>::Run;

extern const StageTable Layer2Stages;
extern const StageTable Layer1Stages;
extern const StageTable NoOpStages;
// The tuned profile's tables (AENC_PROFILE_TUNED).
extern const StageTable Layer2TunedStages;
extern const StageTable Layer1TunedStages;
// DAB audio frames: Layer II whose frames end in the PAD and ScF-CRC.
extern const StageTable Layer2DabStages;
extern const StageTable Layer2TunedDabStages;
// Variable bit rate: each call's frames at the rate that its allocation needs.
extern const StageTable Layer2VbrStages;
extern const StageTable Layer1VbrStages;
extern const StageTable Layer2TunedVbrStages;
extern const StageTable Layer1TunedVbrStages;

// stages = NoOpStages and configured = 0; nothing else changes.
void InstallNoOpStages(Context& context);

}  // namespace aenc
