// SPDX-License-Identifier: MIT
// DAB frames go out one call late: the last bytes of a DAB audio frame hold
// the ScF-CRC of the next frame's scalefactors (ETSI EN 300 401, 7.4.5), which
// exist only once the next call has been analysed. Two slots at the end of the
// work buffer take turns: one holds the frame waiting for its ScF-CRC, the
// call writes its own frame into the other.
#include <cstring>

#include "bitstream/scf_crc.h"
#include "interface/frame_encode.h"

namespace aenc {

namespace {

uint8_t* Slot(Context& c, int32_t i) {
  return static_cast<uint8_t*>(c.workList) + kWorkListBytes +
         static_cast<std::size_t>(i) * kDabSlotBytes;
}

}  // namespace

uint32_t* DabFrameSlot(Context& c) {
  return reinterpret_cast<uint32_t*>(Slot(c, 1 - c.dabHeldSlot));
}

unsigned PassHeldDabFrame(Context& c, uint32_t* output) {
  uint8_t* const held = Slot(c, c.dabHeldSlot);
  const bool made = c.configured != 0 && c.framesWritten == 1 &&
                    static_cast<std::size_t>(c.outBytes) < kDabSlotBytes;
  int32_t given = 0;
  if (made) {
    uint8_t crc[kScfCrcGroups];
    ComputeScfCrc(c, crc);
    given = c.dabHeldBytes;
    // ScF-CRC[0] sits next to the two F-PAD bytes, the later groups before it.
    const int32_t count = ScfCrcBytes(c.sblimit);
    const int32_t groups = c.dabHeldCrcBytes < count ? c.dabHeldCrcBytes : count;
    for (int32_t g = 0; g < groups && given > 0; ++g) held[given - 3 - g] = crc[g];
    std::memcpy(output, held, static_cast<std::size_t>(given));
    c.dabHeldBytes = c.outBytes;
    c.dabHeldCrcBytes = count;
    c.dabHeldSlot = 1 - c.dabHeldSlot;
  }
  // DAB frames are whole words (144 * bitrate / sampleRate bytes, a multiple
  // of 24), so the trailing word is zero; the bytes after the frame are
  // cleared all the same.
  c.outBytes = given;
  c.outWords = static_cast<uint32_t>(given) / 4;
  c.framesWritten = given > 0 ? 1 : 0;
  uint8_t* const out = reinterpret_cast<uint8_t*>(output);
  for (uint32_t i = static_cast<uint32_t>(given); i < 4 * (c.outWords + 1); ++i) out[i] = 0;
  return c.outWords + 1;
}

}  // namespace aenc
