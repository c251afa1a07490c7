// SPDX-License-Identifier: MIT
// The stream configurations: one row per layer, sampling rate and range of
// bit rate per channel, and the two bit-rate lists.
#pragma once

#include <cstdint>

namespace aenc {

struct AllocTable;
struct GridRow;
struct SpreadRange;
struct TonalRange;
struct NoiseBand;
struct SubbandRowRange;

inline constexpr int kBitrateCount = 15;
// ISO/IEC 11172-3 bit-rate index tables; position 0 is free format.
extern const uint32_t Layer1Bitrates[kBitrateCount];
extern const uint32_t Layer2Bitrates[kBitrateCount];
// ISO/IEC 13818-3 tables of the lower sampling frequencies (16, 22.05 and
// 24 kHz); Layer II shares its table with Layer III.
extern const uint32_t Layer1LowerBitrates[kBitrateCount];
extern const uint32_t Layer2LowerBitrates[kBitrateCount];

// 16000, 22050 or 24000: the sampling frequencies of MPEG-2 frames.
constexpr bool IsLowerSamplingRate(int32_t sampleRate) {
  return sampleRate == 16000 || sampleRate == 22050 || sampleRate == 24000;
}

struct FrameConfigRow {
  int32_t layer;
  int32_t sampleRate;
  uint32_t minChannelRate;  // inclusive
  uint32_t maxChannelRate;  // inclusive
  uint32_t bitrateCount;
  const uint32_t* bitrateTable;
  int32_t usedSubbands;
  const AllocTable* allocTable;
  // Psychoacoustic configuration.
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
};

inline constexpr int kFrameConfigRows = 30;
extern const FrameConfigRow FrameConfigTable[kFrameConfigRows];

// The first row for layer, sampling rate and bit rate per channel, or null.
// Rows of the lower sampling frequencies exist for 16, 22.05 and 24 kHz
// only; callers decide whether those rates are allowed.
const FrameConfigRow* FindFrameConfig(int32_t layer, int32_t sampleRate, uint32_t channelRate);

// Free format: the row whose range holds the rate per channel, else the
// nearest one below it, else the lowest row of the layer and sampling rate;
// null only for a layer or sampling rate without rows.
const FrameConfigRow* FindFreeFormatConfig(int32_t layer, int32_t sampleRate, uint32_t channelRate);
// The allocation table of a free-format frame: Layer II at 32, 44.1 and
// 48 kHz takes the table of the rates from 96 kbit/s per channel (ISO/IEC
// 11172-3 lists free format beside them), every other case its only table.
const AllocTable* FreeFormatAllocTable(int32_t layer, int32_t sampleRate);

}  // namespace aenc
