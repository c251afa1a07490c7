// SPDX-License-Identifier: MIT
// The tail of a DAB audio frame, in stream order: the host's X-PAD (as it sits
// in the frame, byte-reversed), the ScF-CRC of the next frame's scalefactors
// (zeros here; the frame driver fills them in once that frame is analysed)
// and the two F-PAD bytes. Without PAD from the host the F-PAD is 0x00 0x00.
#include "bitstream/scf_crc.h"
#include "bitstream/writers.h"

namespace aenc {

namespace {

// `bits` of the host's PAD, continuing its bit stream.
bool WriteHostBits(Context& c, FrameBudget& budget, int32_t bits, AncillaryState& state,
                   BitWriter& writer) {
  FrameBudget part = budget;
  part.ancillaryBits = bits;
  WriteAncillary(c, part, state, writer);
  return c.configured != 0;
}

}  // namespace

void WriteDabTail(Context& c, FrameBudget& budget, AncillaryState& state, BitWriter& writer) {
  constexpr int32_t kFpadBits = 16;
  const int32_t crcBits = 8 * ScfCrcBytes(c.sblimit);
  const int32_t padBits = budget.ancillaryBits - crcBits;
  if (CarriesAncillary(c)) {
    if (!WriteHostBits(c, budget, padBits - kFpadBits, state, writer)) return;
    if (!WriteZeroBits(c, crcBits, writer)) return;
    WriteHostBits(c, budget, kFpadBits, state, writer);
  } else {
    WriteZeroBits(c, budget.ancillaryBits, writer);  // F-PAD and ScF-CRC
  }
}

}  // namespace aenc
