// SPDX-License-Identifier: MIT
// The analysis subband filterbank of ISO/IEC 11172-3: input scaling,
// polyphase windowing and matrixing, in place in the host's buffers.
#pragma once

#include "interface/hot_loop.h"
#include "interface/stage_table.h"

namespace aenc {

void ScaleInput(Context& context, const IntPair& input, const FloatPair& output);
void WindowInput(Context& context, const FloatPair& input, const FloatPair& output);
void MatrixSubbands(Context& context, const FloatPair& input, const FloatPair& output);

// Windows n samples (n / 32 blocks of 32) against the 480-sample history,
// writing 32 folded sums V[0..31] per block over the block's input (n is at
// most 1152). ring is the stage's scratch argument; the working layout needs
// more than the work list holds and lives on the stack, so it is not used.
void WindowChannel(uint32_t n, float* history, const float* input, float* output,
                   const float* window, float* ring);

// S[i] = sum_n V[n] cos((2i+1) n pi / 64), by Lee's factorisation. input and
// output may be the same array; scratch holds 32 floats.
void Dct32(const float* input, float* output, const float* factors, float* scratch);

}  // namespace aenc
