// SPDX-License-Identifier: MIT
#include "interface/configure.h"

#include "bitstream/scf_crc.h"
#include "interface/stage_table.h"
#include "tables/alloc_tables.h"
#include "tables/frame_config_table.h"
#include "tables/tuned_profile_table.h"

namespace aenc {

namespace {

// The padding accumulator of a stream that has written `frames` frames at
// the configured rate. Each frame adds slots * slotBits * sampleRate and the
// stream's nominal bitrate * frameSamples takes them away; a frame is padded
// while the sum is below zero. With d the nominal length's fraction of a
// slot (in the same units, 0 <= d < S for a slot S), the sum stays within
// [-d, S - d): after n frames it is P * S - n * d, where P, the frames
// padded so far, is the one count that keeps it there.
int32_t PaddingRemainderAfter(const Context& c, uint32_t slots, int64_t frames) {
  const int64_t slot = static_cast<int64_t>(c.slotBits) * c.sampleRate;
  const int64_t fraction = static_cast<int64_t>(c.bitrate) * c.frameSamples - slots * slot;
  if (frames == 0 || fraction == 0) return 0;
  const int64_t owed = (frames - 1) * fraction;  // padded: ceil(owed / slot)
  const int64_t padded = (owed + slot - 1) / slot;
  return static_cast<int32_t>(padded * slot - frames * fraction);
}

void SetupLayer(Context& c, uint32_t slotBits, uint32_t framesPerCall, uint32_t granules,
                const StageTable& stages) {
  c.slotBits = slotBits;
  c.blocksPerFrame = 3;
  c.framesPerCall = framesPerCall;
  c.granules = granules;
  c.stages = &stages;
  ConfigureFrames(c);
}

}  // namespace

// Layer II: one frame of 1152 samples, byte slots.
void SetupLayer2(Context& c) {
  const bool tuned = c.profile == AENC_PROFILE_TUNED;
  const StageTable& stages = c.dab != 0     ? (tuned ? Layer2TunedDabStages : Layer2DabStages)
                             : VbrActive(c) ? (tuned ? Layer2TunedVbrStages : Layer2VbrStages)
                                            : (tuned ? Layer2TunedStages : Layer2Stages);
  SetupLayer(c, 8, 1, 3, stages);
}

// Layer I: three frames of 384 samples, four-byte slots.
void SetupLayer1(Context& c) {
  const bool tuned = c.profile == AENC_PROFILE_TUNED;
  const StageTable& stages = VbrActive(c) ? (tuned ? Layer1TunedVbrStages : Layer1VbrStages)
                                          : (tuned ? Layer1TunedStages : Layer1Stages);
  SetupLayer(c, 32, 3, 1, stages);
}

namespace {

// The allocation's share of a row: the table, the subbands coded, the tuned
// profile's settings and the plain header mode (the joint-stereo bound comes
// with the allocation).
void ConfigureAllocation(Context& c, const FrameConfigRow& row, uint32_t channelRate) {
  const bool tuned = c.profile == AENC_PROFILE_TUNED;
  if (c.freeFormat != 0) {
    // Layer II codes every subband of its table, as every table rate does
    // (the row below a rate between the table's may code fewer: at 48 kHz
    // and 35 kbit/s per channel 8 of 27). Layer I keeps the row's bandwidth,
    // as its table rows do.
    c.allocTable = FreeFormatAllocTable(c.layer, c.sampleRate);
    const int32_t sblimit = c.allocTable->sblimit;
    c.usedSubbands = c.layer == 2 || row.usedSubbands > sblimit ? sblimit : row.usedSubbands;
    c.tunedSettings = tuned ? &FindTunedSettingsNear(c.layer, c.sampleRate, channelRate) : nullptr;
  } else {
    c.allocTable = row.allocTable;
    c.usedSubbands = row.usedSubbands;
    c.tunedSettings = tuned ? &FindTunedSettings(c.layer, c.sampleRate, channelRate) : nullptr;
  }
  // The tuned row's copy of the allocation table, and it may code fewer
  // subbands: the model, the scalefactors and the allocation then stop
  // there, and the subbands above get no bits.
  if (c.tunedSettings != nullptr) {
    c.allocTable = TunedAllocTableOf(c.allocTable, c.tunedSettings->coarse);
    const int32_t coded = CodedSubbandsAt(*c.tunedSettings, c.sampleRate);
    if (coded != 0 && coded < c.usedSubbands) c.usedSubbands = coded;
  }
  c.headerMode = c.mode == 1 ? 0 : c.mode;
  c.modeExtension = 0;
  c.sblimit = c.allocTable->sblimit;
  c.jsBound = c.headerMode == 3 ? 0 : c.sblimit;
}

// The budget of each frame of the call at c.bitrate, the padding accumulator
// starting from remainder and left in it.
void BudgetFrames(Context& c, int32_t& remainder) {
  const uint32_t slots =
      (c.frameSamples * c.bitrate) / (static_cast<uint32_t>(c.sampleRate) * c.slotBits);

  const uint32_t perFrame = c.ancillaryUnitsPerCall / c.framesPerCall;
  const uint32_t extraUnits = c.ancillaryUnitsPerCall % c.framesPerCall;
  int64_t extraBits = static_cast<int64_t>(extraUnits) * c.ancillaryUnitBits;

  for (uint32_t f = 0; f < c.framesPerCall; ++f) {
    FrameBudget& b = c.budgets[f];
    b.paddingBits = remainder < 0 ? static_cast<int32_t>(c.slotBits) : 0;
    b.totalBits = static_cast<int32_t>(slots * c.slotBits) + b.paddingBits;
    b.headerBits = 32;
    b.crcBits = c.protection != 0 ? 16 : 0;
    b.ancillaryBits = static_cast<int32_t>(perFrame * c.ancillaryUnitBits);
    if (extraBits > 0) {
      b.ancillaryBits += static_cast<int32_t>(c.ancillaryUnitBits);
      extraBits -= c.ancillaryUnitBits;
    }
    // Units of 1/sampleRate bits; the products stay far inside 32 bits.
    remainder += b.totalBits * c.sampleRate - static_cast<int32_t>(c.bitrate * c.frameSamples);
  }
}

}  // namespace

void ConfigureFrames(Context& c) {
  c.channels = c.mode == 3 ? 1 : 2;
  const uint32_t channelRate = c.bitrate / c.channels;
  const FrameConfigRow* row =
      IsLowerSamplingRate(c.sampleRate) && c.lowerSamplingRates == 0 && c.dab == 0 ? nullptr
      : c.freeFormat != 0 ? FindFreeFormatConfig(c.layer, c.sampleRate, channelRate)
                          : FindFrameConfig(c.layer, c.sampleRate, channelRate);
  c.framesWritten = 0;
  if (row == nullptr) {
    // Only parameters that validation refuses get here: encode nothing.
    c.framesPerCall = 0;
    InstallNoOpStages(c);
    return;
  }
  c.bitrateCount = row->bitrateCount;
  c.bitrateTable = row->bitrateTable;
  c.fftSize = row->fftSize;
  c.fftWindow = row->fftWindow;
  // The host's level for the threshold in quiet (AENC_OPTION_ATH_LEVEL) on
  // top of the table's; at 0 dB the table's factor is kept as it is.
  c.quietFactor = c.athLevel != 0 ? row->quietFactor * c.athFactor : row->quietFactor;
  c.gridRows = row->gridRows;
  c.gridTable = row->gridTable;
  c.spreadTable = row->spreadTable;
  c.tonalRangeCount = row->tonalRangeCount;
  c.tonalRanges = row->tonalRanges;
  c.noiseBandCount = row->noiseBandCount;
  c.noiseBands = row->noiseBands;
  c.subbandRows = row->subbandRows;
  ConfigureAllocation(c, *row, channelRate);

  c.frameSamples = 384 * c.granules;
  c.maxFrameSamples = 384 * c.blocksPerFrame;

  // The accumulator's debt is counted in the units of the sampling rate and
  // slot size it was built up with. Carried into another rate or layer it
  // would pad frames that never need padding (at 16, 24, 32 and 48 kHz the
  // frames divide exactly) and make a call longer than its output bound.
  if (c.sampleRate != c.paddingSampleRate || c.slotBits != c.paddingSlotBits) {
    c.slotRemainder = 0;
    c.paddingSampleRate = c.sampleRate;
    c.paddingSlotBits = c.slotBits;
  }

  if (c.pendingFrameIndex >= 0) {
    // A stream that continues another context's: the padding where that
    // stream's frame count puts it, and the opening frames behind it.
    const uint32_t slots =
        (c.frameSamples * c.bitrate) / (static_cast<uint32_t>(c.sampleRate) * c.slotBits);
    c.slotRemainder = PaddingRemainderAfter(c, slots, c.pendingFrameIndex);
    c.framesAllocated = c.pendingFrameIndex;
    c.pendingFrameIndex = -1;
  }

  if (VbrActive(c)) {
    // The model and the scalefactors work at the highest rate, the host's;
    // the VBR stage chooses the frames' rate and sets their budgets
    // (ConfigureBitrate), and the call ends with the host's rate put back.
    // (The threshold in quiet of the highest rate measured best: with the
    // higher thresholds of 64, 80, 96 or 112 kbit/s per channel the model
    // left quiet high-frequency content uncoded and the mean grades at
    // every level fell by 0.03 to 0.3.)
    c.vbrHostBitrate = c.bitrate;
    c.configured = 1;
    return;
  }
  BudgetFrames(c, c.slotRemainder);
  if (c.dab != 0) {
    // The frame ends in the host's PAD (X-PAD, then F-PAD) with the ScF-CRC
    // between the two, or in an empty F-PAD when the host gives none.
    FrameBudget& b = c.budgets[0];
    const int32_t padBits = b.ancillaryBits == 0 ? 16 : b.ancillaryBits;
    b.ancillaryBits = padBits + 8 * ScfCrcBytes(c.sblimit);
  }
  c.configured = 1;
}

void ConfigureBitrate(Context& c, uint32_t bitrate, bool keep) {
  c.bitrate = bitrate;
  const uint32_t channelRate = bitrate / c.channels;
  ConfigureAllocation(c, *FindFrameConfig(c.layer, c.sampleRate, channelRate), channelRate);
  int32_t trial = c.slotRemainder;
  BudgetFrames(c, keep ? c.slotRemainder : trial);
}

void RestoreHostBitrate(Context& c) {
  if (c.vbrHostBitrate == 0) return;
  c.bitrate = c.vbrHostBitrate;
  c.vbrHostBitrate = 0;
}

}  // namespace aenc
