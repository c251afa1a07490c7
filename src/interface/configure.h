// SPDX-License-Identifier: MIT
// Per-call configuration: frame geometry, the layer's stage table, the
// configuration row and one FrameBudget per frame.
#pragma once

#include "interface/context.h"

namespace aenc {

void SetupLayer2(Context& context);
void SetupLayer1(Context& context);
void ConfigureFrames(Context& context);
// VBR: the frames of the call at bitrate (a rate of the list that the mode
// allows): its allocation table, subbands and tuned settings, and the frame
// budgets. keep: the padding accumulator moves on (the rate is the call's);
// otherwise it stays as it was (a trial).
void ConfigureBitrate(Context& context, uint32_t bitrate, bool keep);
// The end of a VBR call: bitrate is the host's again.
void RestoreHostBitrate(Context& context);

}  // namespace aenc
