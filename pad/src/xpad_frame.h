// SPDX-License-Identifier: MIT
// One frame's PAD (EN 300 401 7.4): the X-PAD, short or of variable size,
// filled with the scheduler's data groups, byte-reversed into the frame's
// reservation, and the F-PAD after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scheduler.h"

namespace apad {

// X-PAD lengths of a subfield, by length index.
inline constexpr uint8_t kSubfieldLengths[8] = {4, 6, 8, 12, 16, 24, 32, 48};

// The data bytes one variable X-PAD of xpadBytes carries when a single long
// data group fills it (its subfields, without the CI list).
size_t VariableXPadPayload(size_t xpadBytes);

// Writes padBytes bytes at out: the X-PAD reservation, then the F-PAD.
void WriteShortXPadFrame(Scheduler& scheduler, uint8_t* out);
void WriteVariableXPadFrame(Scheduler& scheduler, size_t padBytes, uint8_t* out);

}  // namespace apad
