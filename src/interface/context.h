// SPDX-License-Identifier: MIT
// The encoder context as the library sees it: the host's 23 words followed by
// the derived configuration, the working state, references into the context's
// own arrays and the arrays themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aenc.h"

namespace aenc {

struct StageTable;
struct AllocTable;
struct AllocEntry;
struct GridRow;
struct SpreadRange;
struct TonalRange;
struct NoiseBand;
struct SubbandRowRange;
struct TunedSettings;

inline constexpr int kMaxChannels = 2;
inline constexpr int kSubbands = 32;
inline constexpr int kMaxFrames = 3;          // frames per call (Layer I)
inline constexpr int kBlocks = 3;             // 12-sample blocks per call
inline constexpr int kSamplesPerCall = 1152;  // per channel
inline constexpr int kHistorySamples = 480;
inline constexpr std::size_t kWorkListBytes = 4608;
// DAB: the work buffer grows by two frame slots, one for the frame held back
// and one for the frame being written (each as long as any call's output).
inline constexpr std::size_t kDabSlotBytes = AENC_MAX_OUTPUT_BYTES;

// The bit budget of one frame.
struct FrameBudget {
  int32_t totalBits;
  int32_t headerBits;
  int32_t crcBits;
  int32_t allocBits;
  int32_t scfsiBits;
  int32_t scalefactorBits;
  int32_t sampleBits;
  int32_t paddingBits;
  int32_t ancillaryBits;
};

using AllocRow = const AllocEntry* [kSubbands];

struct Context {
  // Host parameters and results (must match AENCContext field by field).
  uint32_t minFrameSamples;
  uint32_t maxFrameSamples;
  uint32_t outWords;
  int32_t configured;
  int32_t protection;
  int32_t copyright;
  int32_t original;
  int32_t layer;
  uint32_t bitrate;
  int32_t sampleRate;
  int32_t emphasis;
  int32_t mode;
  uint32_t reserved;
  float inputGain;
  int32_t highQuality;
  int32_t maskingOff;
  uint32_t ancillaryUnitBits;
  uint32_t ancillaryUnitsPerCall;
  int32_t framesWritten;
  int32_t headerEndBits[3];
  int32_t outBytes;

  // Derived configuration, written at the start of every call.
  uint32_t frameSamples;
  uint32_t granules;
  uint32_t framesPerCall;
  uint32_t blocksPerFrame;
  uint32_t slotBits;
  uint32_t channels;
  int32_t sblimit;
  int32_t jsBound;
  int32_t usedSubbands;
  int32_t fftSize;
  const float* fftWindow;
  float quietFactor;
  int32_t gridRows;
  const GridRow* gridTable;
  const SpreadRange* spreadTable;
  int32_t tonalRangeCount;
  const TonalRange* tonalRanges;
  int32_t noiseBandCount;
  const NoiseBand* noiseBands;
  const SubbandRowRange* subbandRows;
  uint32_t bitrateCount;
  const uint32_t* bitrateTable;
  const AllocTable* allocTable;
  int32_t headerMode;
  int32_t modeExtension;
  // The tuned profile's row of settings (null in the standard profile).
  const TunedSettings* tunedSettings;

  // Working state.
  int32_t slotRemainder;
  // The sampling rate and slot size the padding accumulator counts in: its
  // unit is 1/sampleRate bits and it pays its debt in slots.
  int32_t paddingSampleRate;
  uint32_t paddingSlotBits;
  uint32_t crc;
  uint32_t writerWord;
  int32_t writerFree;
  int32_t error;
  void* workList;
  uint32_t workListBytes;   // kWorkListBytes, or more while DAB frames are held
  int32_t framesAllocated;  // frames the allocation has run for, up to 2

  // Options (AENCSetOption_C), reset by AENCEntry_C.
  int32_t profile;             // AENC_PROFILE_STANDARD or AENC_PROFILE_TUNED
  int32_t lowerSamplingRates;  // 1: 16, 22.05 and 24 kHz make MPEG-2 frames
  int32_t dab;                 // 1: DAB audio frames (ScF-CRC and PAD at the end)
  // AENC_OPTION_FRAME_INDEX waiting for the next call that encodes; -1 none.
  int32_t pendingFrameIndex;
  int32_t athLevel;            // dB added to the threshold in quiet, -40..40
  float athFactor;             // 10^(athLevel / 10), the same as a power ratio
  int32_t privateBit;          // the headers' private bit, 0 or 1
  int32_t vbr;                 // 1: each call's frames at the rate its allocation needs
  int32_t vbrLevel;            // -10..10: the margin under the mask that the rate must buy
  uint32_t vbrMinBitrate;      // bit/s; 0: the layer's lowest rate for the mode
  int32_t freeFormat;          // 1: bit rate index 0, any whole kbit/s

  // VBR: the host's bitrate (the highest rate) while a call runs at the rate
  // it chose, put back in bitrate at the end of the call.
  uint32_t vbrHostBitrate;

  // DAB: the frame of the call before, held in the work buffer until this
  // call's scalefactors give its ScF-CRC.
  int32_t dabHeldBytes;     // 0: none held
  int32_t dabHeldCrcBytes;  // ScF-CRC bytes the held frame reserved
  int32_t dabHeldSlot;      // 0 or 1: the slot that holds it

  // References into the arrays below.
  float* thresholdRefs[kMaxChannels];
  float* smrRefs[kMaxChannels];
  FrameBudget* budgetRefs[kMaxFrames];
  const AllocEntry** allocationRefs[kMaxChannels];
  int32_t* scfsiWidthRefs[kMaxFrames][kMaxChannels];
  int32_t* scfsiCodeRefs[kMaxFrames][kMaxChannels];
  int32_t* scalefactorWidthRefs[kMaxFrames][kMaxChannels];
  int32_t* scalefactorIndexRefs[kMaxFrames][kMaxChannels];
  float* invScalefactorRefs[kMaxFrames][kMaxChannels];
  float* historyRefs[kMaxChannels];
  // The call's subband samples (time slot by time slot, 32 to a slot), from
  // the filter bank on: the tuned allocation weighs intensity coding on them.
  const float* subbandRefs[kMaxChannels];
  const StageTable* stages;

  // Arrays owned by the context.
  float smr[kMaxChannels][kSubbands];
  FrameBudget budgets[kMaxFrames];
  const AllocEntry* allocation[kMaxChannels][kSubbands];
  int32_t scfsiWidth[kMaxChannels][kBlocks][kSubbands];
  int32_t scfsiCode[kMaxChannels][kBlocks][kSubbands];
  int32_t scalefactorWidth[kMaxChannels][kBlocks][kSubbands];
  int32_t scalefactorIndex[kMaxChannels][kBlocks][kSubbands];
  float invScalefactor[kMaxChannels][kBlocks][kSubbands];
  float filterHistory[kMaxChannels][kHistorySamples];
};

static_assert(sizeof(Context) <= sizeof(AENCContext), "public context too small");
static_assert(alignof(Context) <= alignof(AENCContext));
static_assert(offsetof(Context, outBytes) == offsetof(AENCContext, outBytes));
static_assert(offsetof(Context, inputGain) == offsetof(AENCContext, inputGain));
static_assert(offsetof(Context, outBytes) == 88, "host words are bytes 0 to 91");

// Whether the host's calls carry ancillary bits (ancillaryUnitBits *
// ancillaryUnitsPerCall, in 64 bits, is not 0).
inline bool CarriesAncillary(const Context& c) {
  return static_cast<uint64_t>(c.ancillaryUnitBits) * c.ancillaryUnitsPerCall != 0;
}

// Whether the calls choose their rates: VBR on, and neither DAB frames nor
// free format (which validation refuses with it).
inline bool VbrActive(const Context& c) { return c.vbr != 0 && c.dab == 0 && c.freeFormat == 0; }

inline Context& ContextOf(AENCContext* host) { return *reinterpret_cast<Context*>(host); }

// Stores an error code and does nothing else.
void SetError(Context& context, int code);

}  // namespace aenc
