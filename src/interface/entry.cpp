// SPDX-License-Identifier: MIT
// AENCEntry_C, AENCGetError_C and AENCClose_C.
#include <cstdlib>
#include <cstring>

#include "interface/context.h"
#include "interface/stage_table.h"

namespace aenc {

// Opens an encoder context, hands out its error code and closes it. AENCEntry_C must come first:
// it points the reference arrays at the context's own storage, stores the defaults and allocates
// the work buffer that encoding requires. One error code is kept, so a later error replaces an
// unread one.
void SetError(Context& context, int code) { context.error = code; }

namespace {

void WireReferences(Context& c) {
  for (int ch = 0; ch < kMaxChannels; ++ch) {
    // Thresholds and SMR share a row per channel, so what computeSmr stores through smrRefs
    // overwrites the thresholds it was given.
    c.thresholdRefs[ch] = c.smr[ch];
    c.smrRefs[ch] = c.smr[ch];
    c.allocationRefs[ch] = c.allocation[ch];
    c.historyRefs[ch] = c.filterHistory[ch];
  }
  for (int f = 0; f < kMaxFrames; ++f) c.budgetRefs[f] = &c.budgets[f];
  for (int r = 0; r < kBlocks; ++r) {
    for (int ch = 0; ch < kMaxChannels; ++ch) {
      // Storage is channel first, the references block first: scfsiWidthRefs[2][1] is
      // scfsiWidth[1][2]. The frame driver can then pass one frame's row to writeScfsi.
      c.scfsiWidthRefs[r][ch] = c.scfsiWidth[ch][r];
      c.scfsiCodeRefs[r][ch] = c.scfsiCode[ch][r];
    }
  }
}

void StoreDefaults(Context& c) {
  c.minFrameSamples = 0;
  c.maxFrameSamples = kSamplesPerCall;
  c.outWords = 0;
  c.protection = 1;
  c.copyright = 0;
  c.original = 0;
  c.layer = 2;
  c.bitrate = 224000;
  c.sampleRate = 44100;
  c.emphasis = 0;
  c.mode = 0;
  c.inputGain = 1.0f;
  c.highQuality = 0;
  c.maskingOff = 0;
  c.ancillaryUnitBits = 1;
  c.ancillaryUnitsPerCall = 0;
  c.framesWritten = 0;
  c.slotRemainder = 0;
  c.paddingSampleRate = 0;
  c.paddingSlotBits = 0;
  c.profile = AENC_PROFILE_STANDARD;
  c.lowerSamplingRates = 0;
  c.dab = 0;
  // AENC_OPTION_FRAME_INDEX accepts 0 and up, so -1 cannot be a host's value.
  c.pendingFrameIndex = -1;
  c.athLevel = 0;
  // Matches athLevel 0, since the factor is 10^(level / 10); change both together.
  c.athFactor = 1.0f;
  c.privateBit = 0;
  c.vbr = 0;
  c.vbrLevel = 0;
  c.vbrMinBitrate = 0;
  c.freeFormat = 0;
  c.vbrHostBitrate = 0;
  c.dabHeldBytes = 0;
  c.dabHeldSlot = 0;
  c.dabHeldCrcBytes = 0;
  c.framesAllocated = 0;
}

}  // namespace

}  // namespace aenc

using aenc::Context;
using aenc::ContextOf;

extern "C" int AENCEntry_C(AENCContext* host) {
  if (host == nullptr) return 0;
  Context& c = ContextOf(host);
  c.writerWord = 0;
  c.writerFree = 32;
  aenc::WireReferences(c);
  std::memset(c.filterHistory, 0, sizeof c.filterHistory);
  aenc::StoreDefaults(c);
  aenc::InstallNoOpStages(c);
  // The bit-reversal tables are compile-time constants: nothing to prepare.
  c.error = 0;
  // Without the two DAB slots; AENC_OPTION_DAB grows the buffer when it is switched on.
  c.workList = std::malloc(aenc::kWorkListBytes);
  c.workListBytes = c.workList != nullptr ? static_cast<uint32_t>(aenc::kWorkListBytes) : 0;
  if (c.workList == nullptr) {
    aenc::SetError(c, AENC_ERROR_NO_MEMORY);
    return 0;
  }
  return 1;
}

// Reading clears the code, so a second call returns 0 unless another error came between.
extern "C" int AENCGetError_C(AENCContext* host) {
  if (host == nullptr) return AENC_ERROR_NULL_ARGUMENT;
  Context& c = ContextOf(host);
  const int code = c.error;
  c.error = 0;
  return code;
}

extern "C" void AENCClose_C(AENCContext* host, uint32_t* output, int* bitCount) {
  if (host == nullptr) return;
  Context& c = ContextOf(host);
  // With writerFree 20, used is 12 and the mask keeps the word's top 12 bits. At 32 free bits the
  // mask is bypassed, because shifting a 32-bit value by 32 is undefined.
  const int used = 32 - c.writerFree;
  // Either output may be NULL: the context is released all the same.
  if (output != nullptr) output[0] = used == 0 ? 0u : c.writerWord & ~((1u << c.writerFree) - 1u);
  if (bitCount != nullptr) *bitCount = used;
  c.outWords = 0;
  c.framesWritten = 0;
  // The null pointer makes a second close skip the free, and AENCFrameEncode_C takes it as the
  // sign of a closed context.
  if (c.workList != nullptr) {
    std::free(c.workList);
    c.workList = nullptr;
    c.workListBytes = 0;
    c.dabHeldBytes = 0;
  }
}
