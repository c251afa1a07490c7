// SPDX-License-Identifier: MIT
// Which bit rates a stream may take: the table rates of its layer, sampling
// rate and mode, the range that variable bit rate chooses from, and the rates
// of free format. Validation and the VBR stage share them.
#pragma once

#include <cstdint>

#include "interface/context.h"

namespace aenc {

// Whether the stream's frames are MPEG-2 frames of the lower sampling
// frequencies (with the option, or for DAB at 24 kHz).
bool UsesLowerRates(const Context& c);
// The bit-rate list of the context's layer and sampling rate (15 entries,
// position 0 free format).
const uint32_t* BitrateListOf(const Context& c);
// Whether bitrate is a rate of that list that the mode allows.
bool TableRateAllowed(const Context& c, uint32_t bitrate);
// The lowest rate of the list that the mode allows (0 when none does).
uint32_t LowestAllowedRate(const Context& c);
// Free format: a whole number of kbit/s from the lowest rate the mode allows
// to the highest rate of the layer's list.
bool FreeFormatRateAllowed(const Context& c, uint32_t bitrate);
// The lowest rate VBR may choose: vbrMinBitrate, or the lowest allowed rate
// when that is 0.
uint32_t VbrLowestRate(const Context& c);

}  // namespace aenc
