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

inline constexpr int kFrameConfigRows = 18;
extern const FrameConfigRow FrameConfigTable[kFrameConfigRows];

// The first row for layer, sampling rate and bit rate per channel, or null.
const FrameConfigRow* FindFrameConfig(int32_t layer, int32_t sampleRate, uint32_t channelRate);

}  // namespace aenc
