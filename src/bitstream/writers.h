// SPDX-License-Identifier: MIT
// The writing stages, slots 10 to 18: header and CRC, side information,
// sample codes, fill bits and ancillary data.
#pragma once

#include "interface/stage_table.h"

namespace aenc {

// Header and CRC.
void WriteHeader(Context& context, FrameBudget& budget, BitWriter& writer);
void ReserveCrc(Context& context, BitWriter& crcPosition, BitWriter& writer);
void FillCrc(Context& context, FrameBudget& budget, BitWriter& crcPosition, BitWriter& writer);
// CRC-16 of ISO/IEC 11172-3 (x^16 + x^15 + x^2 + 1) over the last n bits
// written through writer in this call, starting from initial.
void UpdateCrc(const BitWriter& writer, int32_t n, uint32_t initial, uint32_t& result);

// Side information.
void WriteAllocation(Context& context, const AllocRefs& allocation, BitWriter& writer);
void WriteScfsi(Context& context, int32_t* const (&width)[kMaxChannels],
                int32_t* const (&code)[kMaxChannels], BitWriter& writer);
void WriteScalefactors(Context& context, int32_t* const (&width)[kMaxChannels],
                       int32_t* const (&index)[kMaxChannels], BitWriter& writer);
void WriteLayer1Scalefactors(Context& context, int32_t* const (&width)[kMaxChannels],
                             int32_t* const (&index)[kMaxChannels], BitWriter& writer);

// Sample codes.
void WriteSamples(Context& context, const AllocRefs& allocation,
                  int32_t* const (&codes)[kMaxChannels], BitWriter& writer);
void WriteLayer1Samples(Context& context, const AllocRefs& allocation,
                        int32_t* const (&codes)[kMaxChannels], BitWriter& writer);

// Fill and ancillary data. WriteZeroBits writes `bits` zero bits, the
// remainder first and the whole words after it; a refused request installs
// the no-op stages and gives false.
bool WriteZeroBits(Context& context, int32_t bits, BitWriter& writer);
void WriteFill(Context& context, FrameBudget& budget, BitWriter& writer);
void WriteAncillary(Context& context, FrameBudget& budget, AncillaryState& state,
                    BitWriter& writer);

// DAB: the host's X-PAD, the ScF-CRC's place (zeros until the next frame's
// scalefactors are known) and the F-PAD.
void WriteDabTail(Context& context, FrameBudget& budget, AncillaryState& state, BitWriter& writer);

// Points a BitField at a signed value.
inline const uint32_t* AsWord(const int32_t* v) { return reinterpret_cast<const uint32_t*>(v); }

}  // namespace aenc
