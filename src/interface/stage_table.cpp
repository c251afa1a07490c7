// SPDX-License-Identifier: MIT
#include "interface/stage_table.h"

#include "alloc/alloc.h"
#include "bitstream/writers.h"
#include "filterbank/filterbank.h"
#include "psycho/psycho.h"
#include "quant/quant.h"

namespace aenc {

namespace {
using T = StageTable;
}  // namespace

// Each slot holds a callable function, so the frame driver calls through a table without testing
// for null. Entries are matched by position, in slot order rather than call order: the
// psychoacoustic model is slot 5 but runs second, and chooseBitrate is last but runs before
// allocateBits.
const StageTable NoOpStages = {
    NoOpStage<T::ScaleFn>,       NoOpStage<T::FilterFn>,      NoOpStage<T::FilterFn>,
    NoOpStage<T::ScalefactorFn>, NoOpStage<T::SelectFn>,      NoOpStage<T::ModelFn>,
    NoOpStage<T::SmrFn>,         NoOpStage<T::AllocateFn>,    NoOpStage<T::CombineFn>,
    NoOpStage<T::QuantizeFn>,    NoOpStage<T::BudgetWriteFn>, NoOpStage<T::ReserveFn>,
    NoOpStage<T::AllocWriteFn>,  NoOpStage<T::RowWriteFn>,    NoOpStage<T::FillCrcFn>,
    NoOpStage<T::RowWriteFn>,    NoOpStage<T::SampleWriteFn>, NoOpStage<T::BudgetWriteFn>,
    NoOpStage<T::AncillaryFn>,   NoOpStage<T::AllocateFn>,
};

// Some slots share a function type, such as windowInput and matrixSubbands, or writeScfsi and
// writeScalefactors, so swapping their entries would still compile. The no-op in slot 19 leaves
// the configured rate alone.
constexpr StageTable kLayer2 = {
    ScaleInput,       WindowInput,         MatrixSubbands, ComputeScalefactors,
    SelectScfsi,      PsychoacousticModel, ComputeSmr,     AllocateBits,
    CombineIntensity, QuantizeSamples,     WriteHeader,    ReserveCrc,
    WriteAllocation,  WriteScfsi,          FillCrc,        WriteScalefactors,
    WriteSamples,     WriteFill,           WriteAncillary, NoOpStage<T::AllocateFn>,
};

// Differs from the Layer II table in slots 4, 13, 15 and 16.
constexpr StageTable kLayer1 = {
    ScaleInput,
    WindowInput,
    MatrixSubbands,
    ComputeScalefactors,
    PrepareLayer1Scalefactors,
    PsychoacousticModel,
    ComputeSmr,
    AllocateBits,
    CombineIntensity,
    QuantizeSamples,
    WriteHeader,
    ReserveCrc,
    WriteAllocation,
    NoOpStage<T::RowWriteFn>,
    FillCrc,
    WriteLayer1Scalefactors,
    WriteLayer1Samples,
    WriteFill,
    WriteAncillary,
    NoOpStage<T::AllocateFn>,
};

// The tuned profile: a layer's table with its own model (slot 5), SMR
// (slot 6), allocation (slot 7), intensity coding (slot 8) and quantizer
// (slot 9).
constexpr StageTable WithTunedStages(StageTable table) {
  // The table is a by-value copy, so the base table keeps its own stages. The writing slots stay
  // as they were: both profiles share the same writers.
  table.psychoacousticModel = PsychoacousticModelTuned;
  table.computeSmr = ComputeSmrTuned;
  table.allocateBits = AllocateBitsTuned;
  table.combineIntensity = CombineIntensityTuned;
  table.quantizeSamples = QuantizeSamplesTuned;
  return table;
}

// DAB: the frame's tail holds the host's PAD around the ScF-CRC (slot 18).
constexpr StageTable WithDabTail(StageTable table) {
  // The ScF-CRC bytes of this tail are filled in one call later, by PassHeldDabFrame.
  table.writeAncillary = WriteDabTail;
  return table;
}

// Variable bit rate: the call's rate chosen before the allocation (slot 19).
constexpr StageTable WithVbr(StageTable table) {
  // It takes the same arguments as allocateBits, which still runs after it.
  table.chooseBitrate = ChooseBitrate;
  return table;
}

// The extern declarations in the header give these constants external linkage; kLayer2 and
// kLayer1, being constexpr, stay local to this source.
const StageTable Layer2Stages = kLayer2;
const StageTable Layer1Stages = kLayer1;
const StageTable Layer2TunedStages = WithTunedStages(kLayer2);
const StageTable Layer1TunedStages = WithTunedStages(kLayer1);
const StageTable Layer2DabStages = WithDabTail(kLayer2);
// The wrappers change separate slots (5 to 9, 18 and 19), so their nesting order does not affect
// the result.
const StageTable Layer2TunedDabStages = WithDabTail(WithTunedStages(kLayer2));
const StageTable Layer2VbrStages = WithVbr(kLayer2);
const StageTable Layer1VbrStages = WithVbr(kLayer1);
const StageTable Layer2TunedVbrStages = WithVbr(WithTunedStages(kLayer2));
const StageTable Layer1TunedVbrStages = WithVbr(WithTunedStages(kLayer1));

// With configured at 0, EncodeCall skips the stages and PassHeldDabFrame releases no held frame.
// framesWritten is not touched, so the frame driver clears it itself.
void InstallNoOpStages(Context& context) {
  context.stages = &NoOpStages;
  context.configured = 0;
}

}  // namespace aenc
