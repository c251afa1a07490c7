#include "interface/stage_table.h"

namespace aenc {

namespace {
using T = StageTable;
}  // namespace

const StageTable NoOpStages = {
    NoOpStage<T::ScaleFn>,       NoOpStage<T::FilterFn>,      NoOpStage<T::FilterFn>,
    NoOpStage<T::ScalefactorFn>, NoOpStage<T::SelectFn>,      NoOpStage<T::ModelFn>,
    NoOpStage<T::SmrFn>,         NoOpStage<T::AllocateFn>,    NoOpStage<T::CombineFn>,
    NoOpStage<T::QuantizeFn>,    NoOpStage<T::BudgetWriteFn>, NoOpStage<T::ReserveFn>,
    NoOpStage<T::AllocWriteFn>,  NoOpStage<T::RowWriteFn>,    NoOpStage<T::FillCrcFn>,
    NoOpStage<T::RowWriteFn>,    NoOpStage<T::SampleWriteFn>, NoOpStage<T::BudgetWriteFn>,
    NoOpStage<T::AncillaryFn>,
};

const StageTable Layer2Stages = NoOpStages;
const StageTable Layer1Stages = NoOpStages;

void InstallNoOpStages(Context& context) {
  context.stages = &NoOpStages;
  context.configured = 0;
}

}  // namespace aenc
