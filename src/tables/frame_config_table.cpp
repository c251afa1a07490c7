#include "tables/frame_config_table.h"

#include <bit>

#include "tables/alloc_tables.h"
#include "tables/fft_tables.h"
#include "tables/psycho_tables.h"

namespace aenc {

constexpr uint32_t Layer1Bitrates[kBitrateCount] = {0,      32000,  64000,  96000,  128000,
                                                    160000, 192000, 224000, 256000, 288000,
                                                    320000, 352000, 384000, 416000, 448000};
constexpr uint32_t Layer2Bitrates[kBitrateCount] = {0,      32000,  48000,  56000,  64000,
                                                    80000,  96000,  112000, 128000, 160000,
                                                    192000, 224000, 256000, 320000, 384000};

namespace {

// 10^-1.2: the threshold in quiet lowered by 12 dB at the top rates.
constexpr float kLowQuiet = std::bit_cast<float>(0x3D813856u);

// The psychoacoustic tables of one sampling rate.
struct PsychoTables {
  int32_t gridRows;
  const GridRow* grid;
  const SpreadRange* spread;
  const TonalRange* tonalRanges;
  int32_t noiseBandCount;
  const NoiseBand* noiseBands;
  const SubbandRowRange* subbandRows;
};

constexpr PsychoTables Psycho32000 = {
    132, Grid32000.data(),       Spread32000.data(),     TonalRanges32000.data(),
    25,  NoiseBands32000.data(), SubbandRows32000.data()};
constexpr PsychoTables Psycho44100 = {
    130, Grid44100.data(),       Spread44100.data(),     TonalRanges44100.data(),
    27,  NoiseBands44100.data(), SubbandRows44100.data()};
constexpr PsychoTables Psycho48000 = {
    126, Grid48000.data(),       Spread48000.data(),     TonalRanges48000.data(),
    27,  NoiseBands48000.data(), SubbandRows48000.data()};

constexpr FrameConfigRow Row(int layer, int rate, uint32_t lo, uint32_t hi, int used,
                             const AllocTable* table, float quiet, const PsychoTables& p) {
  return {layer,
          rate,
          lo,
          hi,
          kBitrateCount,
          layer == 1 ? Layer1Bitrates : Layer2Bitrates,
          used,
          table,
          kFftSize,
          FftWindowTable.data(),
          quiet,
          p.gridRows,
          p.grid,
          p.spread,
          4,
          p.tonalRanges,
          p.noiseBandCount,
          p.noiseBands,
          p.subbandRows};
}

}  // namespace

constexpr FrameConfigRow FrameConfigTable[kFrameConfigRows] = {
    Row(1, 32000, 32000, 48000, 12, &Layer1AllocTable, 1.0f, Psycho32000),
    Row(1, 32000, 56000, 80000, 27, &Layer1AllocTable, 1.0f, Psycho32000),
    Row(1, 32000, 96000, 224000, 30, &Layer1AllocTable, kLowQuiet, Psycho32000),
    Row(1, 44100, 32000, 48000, 8, &Layer1AllocTable, 1.0f, Psycho44100),
    Row(1, 44100, 56000, 80000, 27, &Layer1AllocTable, 1.0f, Psycho44100),
    Row(1, 44100, 96000, 224000, 30, &Layer1AllocTable, kLowQuiet, Psycho44100),
    Row(1, 48000, 32000, 48000, 8, &Layer1AllocTable, 1.0f, Psycho48000),
    Row(1, 48000, 56000, 80000, 27, &Layer1AllocTable, 1.0f, Psycho48000),
    Row(1, 48000, 96000, 224000, 27, &Layer1AllocTable, kLowQuiet, Psycho48000),
    Row(2, 32000, 32000, 48000, 12, &Layer2AllocTable12, 1.0f, Psycho32000),
    Row(2, 32000, 56000, 80000, 27, &Layer2AllocTable27, 1.0f, Psycho32000),
    Row(2, 32000, 96000, 384000, 30, &Layer2AllocTable30, kLowQuiet, Psycho32000),
    Row(2, 44100, 32000, 48000, 8, &Layer2AllocTable8, 1.0f, Psycho44100),
    Row(2, 44100, 56000, 80000, 27, &Layer2AllocTable27, 1.0f, Psycho44100),
    Row(2, 44100, 96000, 384000, 30, &Layer2AllocTable30, kLowQuiet, Psycho44100),
    Row(2, 48000, 32000, 48000, 8, &Layer2AllocTable8, 1.0f, Psycho48000),
    Row(2, 48000, 56000, 80000, 27, &Layer2AllocTable27, 1.0f, Psycho48000),
    Row(2, 48000, 96000, 384000, 27, &Layer2AllocTable27, kLowQuiet, Psycho48000),
};

const FrameConfigRow* FindFrameConfig(int32_t layer, int32_t sampleRate, uint32_t channelRate) {
  for (const FrameConfigRow& row : FrameConfigTable) {
    if (row.layer == layer && row.sampleRate == sampleRate && row.minChannelRate <= channelRate &&
        channelRate <= row.maxChannelRate) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace aenc
