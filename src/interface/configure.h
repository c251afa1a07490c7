// SPDX-License-Identifier: MIT
// Per-call configuration: frame geometry, the layer's stage table, the
// configuration row and one FrameBudget per frame.
#pragma once

#include "interface/context.h"

namespace aenc {

void SetupLayer2(Context& context);
void SetupLayer1(Context& context);
void ConfigureFrames(Context& context);

}  // namespace aenc
