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

// DAB: where the call writes its frame (the slot that holds no frame).
uint32_t* DabFrameSlot(Context& context);
// DAB: the call's frame, written big-endian into DabFrameSlot, is held back,
// and the one held before goes to output in its place, its ScF-CRC filled in
// from the scalefactors of the call's frame. Returns the words stored.
unsigned PassHeldDabFrame(Context& context, uint32_t* output);

}  // namespace aenc
