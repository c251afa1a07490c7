// SPDX-License-Identifier: MIT
// Pieces of the frame driver that the tests reuse.
#pragma once

#include "interface/stage_table.h"

namespace aenc {

// Points the per-frame references at the call's buffers and at the rows of
// the context's scalefactor arrays: frame f, channel ch starts at
// f * frameSamples words of the channel's buffer and at row granules * f.
void WireFrameReferences(Context& context, int32_t* left, int32_t* right,
                         FrameSampleRefs& frameRefs);

}  // namespace aenc
