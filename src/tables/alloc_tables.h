// SPDX-License-Identifier: MIT
// The allocation rules of ISO/IEC 11172-3 as constant data: nineteen quantizer
// classes, the per-subband allocation records that the allocation tables
// share, and per record three ladders and a list of thresholds that turn a
// required SNR into the cheapest allocation that meets it.
#pragma once

#include <cstdint>

namespace aenc {

struct QuantClass {
  int32_t steps;      // quantization levels (1 for the none class)
  int32_t codeBits;   // bits of one written code (a codeword of three when grouped)
  int32_t groupBits;  // bits of three consecutive samples of one subband
  int32_t grouped;    // 1 when three samples share one codeword
  float snr;          // signal-to-noise ratio of the class in dB
  float quantScale;
  float quantOffset;
};

struct AllocEntry {
  int32_t allocIndex;            // value of the allocation field
  const QuantClass* quantClass;  // null in a terminator slot
};

inline constexpr int kLadderBands = 25;  // 5-dB bands of required SNR
inline constexpr int kMaxEntries = 17;   // 16 entries and a terminator

struct SubbandAlloc {
  int32_t nbal;        // width of the allocation field
  int32_t entryCount;  // real entries: 4, 8, 15 or 16
  AllocEntry entries[kMaxEntries];
  int32_t bitsLadder[kLadderBands];
  float snrLadder[kLadderBands];
  const AllocEntry* entryLadder[kLadderBands];
  // The same choice as thresholds, for evaluating many required SNRs x > 0
  // of one record at once: entry 1 costs firstBits, and each threshold j
  // (the class SNR of entry j + 1) that x reaches moves the choice one entry
  // up, adding thresholdRise[j] bits. thresholdCount is entryCount - 2.
  int32_t firstBits;
  int32_t thresholdCount;
  float thresholdSnr[kMaxEntries];
  int32_t thresholdRise[kMaxEntries];
};

struct AllocTable {
  int32_t sblimit;
  const SubbandAlloc* subbands[32];  // null from sblimit on
};

inline constexpr int kQuantClassCount = 19;
extern const QuantClass QuantClasses[kQuantClassCount];

// Records L (Layer I), A to F (Layer II) and G and H (Layer II at the
// lower sampling frequencies of ISO/IEC 13818-3).
extern const SubbandAlloc AllocRecordL, AllocRecordA, AllocRecordB, AllocRecordC, AllocRecordD,
    AllocRecordE, AllocRecordF, AllocRecordG, AllocRecordH;

extern const AllocTable Layer1AllocTable;
extern const AllocTable Layer2AllocTable27;  // ISO/IEC 11172-3 Table B.2a
extern const AllocTable Layer2AllocTable30;  // Table B.2b
extern const AllocTable Layer2AllocTable8;   // Table B.2c
extern const AllocTable Layer2AllocTable12;  // Table B.2d
// ISO/IEC 13818-3 Table B.1: Layer II at 16, 22.05 and 24 kHz.
extern const AllocTable Layer2AllocTableLower;

// The tuned profile's copies of Tables B.2a and B.2b: the same records but
// for the SNRs that its allocation credits the grouped 3- and 5-level classes
// with (8 and 15.7 dB up to 128 kbit/s per channel, 9.15 and 13.35 dB above,
// instead of 7 and 11; alloc_tables.cpp has the measurements).
extern const AllocTable Layer2TunedAllocTable27, Layer2TunedAllocTable30;
extern const AllocTable Layer2TunedTopAllocTable27, Layer2TunedTopAllocTable30;
// Which SNRs the tuned profile credits the grouped 3- and 5-level classes
// with (a column of its table of settings).
enum class CoarseClasses : int32_t {
  kStandard,  // the standard tables' 7 and 11 dB
  kCredit,    // 8 and 15.7 dB (up to 128 kbit/s per channel)
  kTopCredit  // 9.15 and 13.35 dB (above)
};
// The table the tuned profile allocates with in place of table: its copy
// with those SNRs where table is one of the 27- and 30-subband tables, else
// table itself.
const AllocTable* TunedAllocTableOf(const AllocTable* table, CoarseClasses classes);

struct LadderResult {
  const AllocEntry* entry;
  int32_t bits;  // sample bits of one frame of the subband
};

// The cheapest entry whose class SNR is strictly above x dB (x > 0), or the
// top entry when no class reaches x, with its per-frame bit cost.
inline LadderResult LadderLookup(const SubbandAlloc& record, float x) {
  int i = static_cast<int>(static_cast<double>(x) * 0.2);
  i = i < kLadderBands - 1 ? i : kLadderBands - 1;
  // Band i, or i - 1 when x lies below band i's SNR, by arithmetic rather
  // than a branch: which way it goes follows the signal.
  const int down = static_cast<int>(i != 0) & static_cast<int>(x < record.snrLadder[i]);
  const int band = i - down;
  return {record.entryLadder[band], record.bitsLadder[band]};
}

}  // namespace aenc
