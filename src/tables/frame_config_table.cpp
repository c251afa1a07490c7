// SPDX-License-Identifier: MIT
#include "tables/frame_config_table.h"

#include <bit>

#include "tables/alloc_tables.h"
#include "tables/fft_tables.h"
#include "tables/psycho_tables.h"

namespace aenc {

// Gathers what an encoder configuration needs into one constant table, and finds rows in it by
// layer, sampling rate and bit rate per channel. Row() joins a rate range and an allocation table
// with the psychoacoustic set of the sampling rate and picks the bit-rate list itself. The lookups
// scan that table linearly and hand out pointers into it, so callers own nothing and no call has
// to come first. A normal lookup may fail on a rate between two ranges, while the free-format one
// falls back to a neighbouring row.
constexpr uint32_t Layer1Bitrates[kBitrateCount] = {0,      32000,  64000,  96000,  128000,
                                                    160000, 192000, 224000, 256000, 288000,
                                                    320000, 352000, 384000, 416000, 448000};
// The extern declarations in the header give these constexpr arrays external linkage; without that
// header included first they would be local to this translation unit.
constexpr uint32_t Layer2Bitrates[kBitrateCount] = {0,      32000,  48000,  56000,  64000,
                                                    80000,  96000,  112000, 128000, 160000,
                                                    192000, 224000, 256000, 320000, 384000};

constexpr uint32_t Layer1LowerBitrates[kBitrateCount] = {0,      32000,  48000,  56000,  64000,
                                                         80000,  96000,  112000, 128000, 144000,
                                                         160000, 176000, 192000, 224000, 256000};
constexpr uint32_t Layer2LowerBitrates[kBitrateCount] = {0,     8000,   16000,  24000,  32000,
                                                         40000, 48000,  56000,  64000,  80000,
                                                         96000, 112000, 128000, 144000, 160000};

namespace {

// 10^-1.2: the threshold in quiet lowered by 12 dB at the top rates.
constexpr float kLowQuiet = std::bit_cast<float>(0x3D813856u);

// The psychoacoustic tables of one sampling rate.
struct PsychoTables {
  // Row count of grid. The lower-rate sets take the same count for spread, as LowerRateTables
  // accepts both only at that length.
  int32_t gridRows;
  const GridRow* grid;
  const SpreadRange* spread;
  const TonalRange* tonalRanges;
  int32_t noiseBandCount;
  const NoiseBand* noiseBands;
  const SubbandRowRange* subbandRows;
  // Length of tonalRanges. It stands last here but before the pointer in FrameConfigRow, so Row()
  // has to reorder it.
  int32_t tonalRangeCount;
};

// The counts in these three sets are written by hand, and .data() drops the array length, so a
// changed array needs its count changed here too.
constexpr PsychoTables Psycho32000 = {
    132, Grid32000.data(),       Spread32000.data(),      TonalRanges32000.data(),
    25,  NoiseBands32000.data(), SubbandRows32000.data(), 4};
constexpr PsychoTables Psycho44100 = {
    130, Grid44100.data(),       Spread44100.data(),      TonalRanges44100.data(),
    27,  NoiseBands44100.data(), SubbandRows44100.data(), 4};
constexpr PsychoTables Psycho48000 = {
    126, Grid48000.data(),       Spread48000.data(),      TonalRanges48000.data(),
    27,  NoiseBands48000.data(), SubbandRows48000.data(), 4};

// The tables of a lower rate: the 32 kHz grid's lines and subband rows.
template <size_t Tonal, size_t Bands>
constexpr PsychoTables LowerRateTables(const std::array<GridRow, kLowerRateGridRows>& grid,
                                       const std::array<SpreadRange, kLowerRateGridRows>& spread,
                                       const std::array<TonalRange, Tonal>& tonal,
                                       const std::array<NoiseBand, Bands>& noise) {
  // The noise and tonal counts come from the array types, so they follow the arrays. Only pointers
  // are kept, so the arguments must be objects of static storage duration.
  return {kLowerRateGridRows,      grid.data(), spread.data(), tonal.data(), Bands, noise.data(),
          SubbandRows32000.data(), Tonal};
}
constexpr PsychoTables Psycho16000 =
    LowerRateTables(Grid16000, Spread16000, TonalRanges16000, NoiseBands16000);
constexpr PsychoTables Psycho22050 =
    LowerRateTables(Grid22050, Spread22050, TonalRanges22050, NoiseBands22050);
constexpr PsychoTables Psycho24000 =
    LowerRateTables(Grid24000, Spread24000, TonalRanges24000, NoiseBands24000);

// Both ends of lo to hi are inclusive, in bit/s per channel. Any layer other than 1 gets the Layer
// II lists.
constexpr FrameConfigRow Row(int layer, int rate, uint32_t lo, uint32_t hi, int used,
                             const AllocTable* table, float quiet, const PsychoTables& p) {
  const bool lower = IsLowerSamplingRate(rate);
  // Initialization is by position, so this order must match FrameConfigRow; two swapped int32_t
  // counts would still compile.
  return {layer,
          rate,
          lo,
          hi,
          kBitrateCount,
          layer == 1 ? (lower ? Layer1LowerBitrates : Layer1Bitrates)
                     : (lower ? Layer2LowerBitrates : Layer2Bitrates),
          used,
          table,
          kFftSize,
          FftWindowTable.data(),
          quiet,
          p.gridRows,
          p.grid,
          p.spread,
          p.tonalRangeCount,
          p.tonalRanges,
          p.noiseBandCount,
          p.noiseBands,
          p.subbandRows};
}

}  // namespace

// Ranges of one layer and sampling rate don't overlap, so row order doesn't affect a lookup. Some
// leave gaps, such as 48000 to 56000. With fewer rows than kFrameConfigRows the rest would be
// zero-filled and still be scanned.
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
    // ISO/IEC 13818-3: one allocation table for every bit rate, every mode
    // at every rate of the lists; the threshold in quiet as above.
    Row(1, 16000, 16000, 88000, 30, &Layer1AllocTable, 1.0f, Psycho16000),
    Row(1, 16000, 96000, 256000, 30, &Layer1AllocTable, kLowQuiet, Psycho16000),
    Row(1, 22050, 16000, 88000, 30, &Layer1AllocTable, 1.0f, Psycho22050),
    Row(1, 22050, 96000, 256000, 30, &Layer1AllocTable, kLowQuiet, Psycho22050),
    Row(1, 24000, 16000, 88000, 30, &Layer1AllocTable, 1.0f, Psycho24000),
    Row(1, 24000, 96000, 256000, 30, &Layer1AllocTable, kLowQuiet, Psycho24000),
    Row(2, 16000, 4000, 88000, 30, &Layer2AllocTableLower, 1.0f, Psycho16000),
    Row(2, 16000, 96000, 160000, 30, &Layer2AllocTableLower, kLowQuiet, Psycho16000),
    Row(2, 22050, 4000, 88000, 30, &Layer2AllocTableLower, 1.0f, Psycho22050),
    Row(2, 22050, 96000, 160000, 30, &Layer2AllocTableLower, kLowQuiet, Psycho22050),
    Row(2, 24000, 4000, 88000, 30, &Layer2AllocTableLower, 1.0f, Psycho24000),
    Row(2, 24000, 96000, 160000, 30, &Layer2AllocTableLower, kLowQuiet, Psycho24000),
};

// At Layer II and 44100 Hz, 64000 falls in the 56000 to 80000 row, while 88000 lies between that
// row and the one from 96000 and gives null.
const FrameConfigRow* FindFrameConfig(int32_t layer, int32_t sampleRate, uint32_t channelRate) {
  for (const FrameConfigRow& row : FrameConfigTable) {
    if (row.layer == layer && row.sampleRate == sampleRate && row.minChannelRate <= channelRate &&
        channelRate <= row.maxChannelRate) {
      return &row;
    }
  }
  return nullptr;
}

const FrameConfigRow* FindFreeFormatConfig(int32_t layer, int32_t sampleRate,
                                           uint32_t channelRate) {
  const FrameConfigRow* below = nullptr;
  const FrameConfigRow* lowest = nullptr;
  for (const FrameConfigRow& row : FrameConfigTable) {
    // When no row passes this test, both candidates stay null and so does the result.
    if (row.layer != layer || row.sampleRate != sampleRate) continue;
    if (row.minChannelRate <= channelRate && channelRate <= row.maxChannelRate) return &row;
    // Keeps the row with the highest upper end still under the rate, whatever the table order. For
    // Layer II at 44100 Hz and 88000, the row ending at 48000 is replaced by the one ending at
    // 80000.
    if (row.maxChannelRate < channelRate &&
        (below == nullptr || row.maxChannelRate > below->maxChannelRate))
      below = &row;
    if (lowest == nullptr || row.minChannelRate < lowest->minChannelRate) lowest = &row;
  }
  // lowest decides only when the rate is under every range: 20000 at Layer II and 44100 Hz gives
  // the row that starts at 32000.
  return below != nullptr ? below : lowest;
}

const AllocTable* FreeFormatAllocTable(int32_t layer, int32_t sampleRate) {
  // 96000 is the lower end of the top range for each layer and sampling rate in the table, so
  // moving that edge would change or lose the result. Layer II gets the 30-subband table at 32000
  // and 44100 Hz, but the 27-subband one at 48000 Hz.
  const FrameConfigRow* row = FindFrameConfig(layer, sampleRate, 96000);
  return row != nullptr ? row->allocTable : nullptr;
}

}  // namespace aenc
