// SPDX-License-Identifier: MIT
// AENCFrameEncode_C: configure, wire the buffers, run the analysis stages
// once and the writing stages once per frame, then hand the frames back as
// big-endian bytes.
#include "interface/frame_encode.h"

#include <cstring>

#include "interface/configure.h"
#include "interface/context.h"
#include "interface/stage_table.h"

namespace aenc {

void WireFrameReferences(Context& c, int32_t* left, int32_t* right, FrameSampleRefs& frameRefs) {
  for (uint32_t f = 0; f < c.framesPerCall; ++f) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      int32_t* buffer = ch == 0 ? left : right;
      frameRefs[f][ch] = buffer + f * c.frameSamples;
      const uint32_t row = c.granules * f;
      c.scalefactorWidthRefs[f][ch] = c.scalefactorWidth[ch][row];
      c.scalefactorIndexRefs[f][ch] = c.scalefactorIndex[ch][row];
      c.invScalefactorRefs[f][ch] = c.invScalefactor[ch][row];
    }
  }
}

namespace {

inline uint32_t ToBigEndian(uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap32(w);
#else
  return w;
#endif
}

unsigned EncodeCall(Context& c, int32_t* left, int32_t* right, const uint32_t* ancillary,
                    uint32_t* output) {
  if (c.layer == 2) {
    SetupLayer2(c);
  } else if (c.layer == 1) {
    SetupLayer1(c);
  } else {
    InstallNoOpStages(c);
    c.framesWritten = 0;
  }

  // DAB frames are written into the work buffer and go out a call later.
  uint32_t* const target = c.dab != 0 ? DabFrameSlot(c) : output;
  BitWriter writer{c.writerWord, c.writerFree, target, target};
  if (c.configured) {
    // The four channel pairs all name the host's buffers; the stage order
    // keeps every stage's input intact until it has been read.
    const IntPair input{{left, right}};
    const FloatPair samples{{reinterpret_cast<float*>(left), reinterpret_cast<float*>(right)}};
    FrameSampleRefs frameRefs{};
    WireFrameReferences(c, left, right, frameRefs);
    BitWriter crcPosition = writer;
    AncillaryState ancillaryState{0, 0, ancillary};

    c.stages->scaleInput(c, input, samples);
    c.stages->psychoacousticModel(c, samples, c.thresholdRefs);
    c.stages->windowInput(c, samples, samples);
    c.stages->matrixSubbands(c, samples, samples);
    c.subbandRefs[0] = samples.channel[0];
    c.subbandRefs[1] = samples.channel[1];
    c.stages->computeScalefactors(c, samples, c.scalefactorIndexRefs);
    c.stages->selectScalefactors(c, c.scfsiWidthRefs, c.scfsiCodeRefs, c.scalefactorWidthRefs,
                                 c.scalefactorIndexRefs, c.invScalefactorRefs);
    c.stages->computeSmr(c, c.thresholdRefs, c.scalefactorIndexRefs, c.smrRefs);
    c.stages->chooseBitrate(c, c.smrRefs, c.scfsiWidthRefs, c.scalefactorWidthRefs,
                            c.allocationRefs, c.budgetRefs);
    c.stages->allocateBits(c, c.smrRefs, c.scfsiWidthRefs, c.scalefactorWidthRefs, c.allocationRefs,
                           c.budgetRefs);
    c.stages->combineIntensity(c, samples, c.invScalefactorRefs);
    c.stages->quantizeSamples(c, c.allocationRefs, c.invScalefactorRefs, samples, frameRefs);

    for (uint32_t f = 0; f < c.framesPerCall; ++f) {
      FrameBudget& budget = *c.budgetRefs[f];
      c.stages->writeHeader(c, budget, writer);
      c.stages->reserveCrc(c, crcPosition, writer);
      c.stages->writeAllocation(c, c.allocationRefs, writer);
      c.stages->writeScfsi(c, c.scfsiWidthRefs[f], c.scfsiCodeRefs[f], writer);
      c.stages->fillCrc(c, budget, crcPosition, writer);
      c.stages->writeScalefactors(c, c.scalefactorWidthRefs[f], c.scalefactorIndexRefs[f], writer);
      c.stages->writeSamples(c, c.allocationRefs, frameRefs[f], writer);
      c.stages->writeFill(c, budget, writer);
      c.stages->writeAncillary(c, budget, ancillaryState, writer);
    }
  }

  RestoreHostBitrate(c);
  c.outWords = static_cast<uint32_t>(writer.outNext - writer.outStart);
  c.outBytes = static_cast<int32_t>(4 * c.outWords + (32 - writer.freeBits) / 8);
  if (c.maxFrameSamples > static_cast<uint32_t>(kSamplesPerCall)) {
    c.maxFrameSamples = kSamplesPerCall;
  } else if (c.maxFrameSamples < c.minFrameSamples) {
    c.maxFrameSamples = c.minFrameSamples;
  }
  *writer.outNext = writer.word;
  c.writerWord = 0;
  c.writerFree = 32;
  // (The count in a local: the output's words could be the context's for all
  // the compiler knows, which would reload it at every step.)
  const uint32_t words = c.outWords + 1;
  for (uint32_t i = 0; i < words; ++i) target[i] = ToBigEndian(target[i]);
  if (c.dab != 0) return PassHeldDabFrame(c, output);
  return words;
}

}  // namespace
}  // namespace aenc

namespace {

// A call refused for a missing buffer writes nothing at all: the host's
// output, its samples and the stream's state stay as they were, so the call
// can be made again with the buffers.
unsigned RefuseMissingBuffer(aenc::Context& c) {
  c.outWords = 0;
  c.outBytes = 0;
  c.framesWritten = 0;
  c.configured = 0;
  aenc::SetError(c, AENC_ERROR_NULL_ARGUMENT);
  return 0;
}

}  // namespace

extern "C" unsigned AENCFrameEncode_C(AENCContext* host, int32_t* left, int32_t* right,
                                      const uint32_t* ancillary, uint32_t* output) {
  if (host == nullptr) return 0;
  aenc::Context& c = aenc::ContextOf(host);
  if (output == nullptr) return RefuseMissingBuffer(c);
  if (c.workList == nullptr) {
    // No work buffer: AENCEntry_C failed or the context was closed.
    aenc::InstallNoOpStages(c);
    c.outWords = 0;
    c.outBytes = 0;
    c.framesWritten = 0;
    output[0] = 0;
    return 1;
  }
  // (A call with an invalid layer encodes nothing and reads no buffer.)
  const bool encodes = c.layer == 1 || c.layer == 2;
  if (encodes && (left == nullptr || (right == nullptr && c.mode != 3) ||
                  (ancillary == nullptr && CarriesAncillary(c)))) {
    return RefuseMissingBuffer(c);
  }
  return aenc::EncodeCall(c, left, right, ancillary, output);
}
