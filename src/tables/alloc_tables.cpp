// SPDX-License-Identifier: MIT
#include "tables/alloc_tables.h"

#include <initializer_list>

namespace aenc {

constexpr QuantClass QuantClasses[kQuantClassCount] = {
    // steps, codeBits, groupBits, grouped, snr, quantScale, quantOffset
    {1, 0, 0, 0, 0.00f, 0.5f, 0.0f},                 // 0: none
    {3, 2, 6, 0, 7.00f, 1.5f, 1.5f},                 // 1: 3 levels, Layer I
    {3, 5, 5, 1, 7.00f, 1.5f, 1.5f},                 // 2: 3 levels grouped
    {5, 7, 7, 1, 11.00f, 2.5f, 2.5f},                // 3: 5 grouped
    {7, 3, 9, 0, 16.00f, 3.5f, 3.5f},                // 4
    {9, 10, 10, 1, 20.84f, 4.5f, 4.5f},              // 5: 9 grouped
    {15, 4, 12, 0, 25.28f, 7.5f, 7.5f},              // 6
    {31, 5, 15, 0, 31.59f, 15.5f, 15.5f},            // 7
    {63, 6, 18, 0, 37.75f, 31.5f, 31.5f},            // 8
    {127, 7, 21, 0, 43.84f, 63.5f, 63.5f},           // 9
    {255, 8, 24, 0, 49.89f, 127.5f, 127.5f},         // 10
    {511, 9, 27, 0, 55.93f, 255.5f, 255.5f},         // 11
    {1023, 10, 30, 0, 61.96f, 511.5f, 511.5f},       // 12
    {2047, 11, 33, 0, 67.98f, 1023.5f, 1023.5f},     // 13
    {4095, 12, 36, 0, 74.01f, 2047.5f, 2047.5f},     // 14
    {8191, 13, 39, 0, 80.03f, 4095.5f, 4095.5f},     // 15
    {16383, 14, 42, 0, 86.05f, 8191.5f, 8191.5f},    // 16
    {32767, 15, 45, 0, 92.01f, 16383.5f, 16383.5f},  // 17
    {65535, 16, 48, 0, 98.01f, 32767.5f, 32767.5f},  // 18
};

// The tuned profile's classes: the same codes, with the SNRs that its
// allocation credits the grouped classes of 3 and 5 levels with. The table's
// 7 and 11 dB lie 4.3 and 4.7 dB below the uniform quantization noise of
// those steps (Delta^2 / 12 against a full-scale sine, 11.3 and 15.7 dB);
// credited with more, the allocation stops paying for a finer class than the
// subband's mask asks. PEAQ, tuned profile, means of the six music items
// (3 and 5 levels in dB: 128 kbit/s joint stereo, 192 stereo, 192 joint,
// 256 stereo, 320 stereo, 384 stereo):
//   7, 11 (the table's)   -1.253 -0.481 -0.426 -0.089 0.014 0.050
//   9.15, 13.35           -1.204 -0.456 -0.414 -0.084 0.016 0.057
//   9.15, 14.5            -1.192 -0.448 -0.412 -0.088 0.013 0.051
//   8, 15.7               -1.189 -0.444 -0.400 -0.073 -0.001 0.043
//   11.3, 15.7            -1.237 -0.455 -0.429 -0.097 -0.015 0.050
// (a 7-level class at 17.35 or 18.7 dB instead of 16 did no better). So
// 8 and 15.7 dB up to 128 kbit/s per channel, 9.15 and 13.35 above.
// The standard classes with other SNRs for the grouped 3- and 5-level ones.
struct QuantClassTable {
  QuantClass classes[kQuantClassCount];
};
constexpr QuantClassTable WithCoarseClassSnr(float threeLevels, float fiveLevels) {
  QuantClassTable t{};
  for (int32_t i = 0; i < kQuantClassCount; ++i) t.classes[i] = QuantClasses[i];
  t.classes[2].snr = threeLevels;
  t.classes[3].snr = fiveLevels;
  return t;
}
constexpr QuantClassTable TunedQuantClassTable = WithCoarseClassSnr(8.0f, 15.7f);
constexpr QuantClassTable TunedTopQuantClassTable = WithCoarseClassSnr(9.15f, 13.35f);
constexpr const QuantClass* TunedQuantClasses = TunedQuantClassTable.classes;
constexpr const QuantClass* TunedTopQuantClasses = TunedTopQuantClassTable.classes;

namespace {

// Builds a record from its classes (indices into QuantClasses, entry order)
// and derives the ladders: band i covers required SNRs 5i <= x < 5(i+1); its
// lower entry k is the highest entry not above entryCount - 2 whose class SNR
// is below 5(i+1), and its upper entry is k + 1. groups is the number of
// three-sample groups of one frame (4 in Layer I, 12 in Layer II). self is the
// record being built, so that the entry ladder can point into its entries;
// classTable holds the classes (the tuned profile's for its records).
constexpr SubbandAlloc MakeRecord(const SubbandAlloc* self, int nbal, int groups,
                                  std::initializer_list<int> classes,
                                  const QuantClass* classTable = QuantClasses) {
  SubbandAlloc r{};
  r.nbal = nbal;
  r.entryCount = static_cast<int32_t>(classes.size());
  int k = 0;
  for (int c : classes) {
    r.entries[k] = {k, &classTable[c]};
    ++k;
  }
  for (; k < kMaxEntries; ++k) r.entries[k] = {0, nullptr};
  const int* cls = classes.begin();
  for (int band = 0; band < kLadderBands; ++band) {
    const float limit = static_cast<float>(5 * (band + 1));
    int lower = 0;
    for (int e = 0; e <= r.entryCount - 2; ++e) {
      if (classTable[cls[e]].snr < limit) lower = e;
    }
    r.snrLadder[band] = classTable[cls[lower]].snr;
    r.entryLadder[band] = &self->entries[lower + 1];
    r.bitsLadder[band] = classTable[cls[lower + 1]].groupBits * groups;
  }
  r.firstBits = classTable[cls[1]].groupBits * groups;
  r.thresholdCount = r.entryCount - 2;
  for (int j = 0; j < r.thresholdCount; ++j) {
    r.thresholdSnr[j] = classTable[cls[j + 1]].snr;
    r.thresholdRise[j] =
        (classTable[cls[j + 2]].groupBits - classTable[cls[j + 1]].groupBits) * groups;
  }
  return r;
}

}  // namespace

constexpr SubbandAlloc AllocRecordL =
    MakeRecord(&AllocRecordL, 4, 4, {0, 1, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
constexpr SubbandAlloc AllocRecordA =
    MakeRecord(&AllocRecordA, 4, 12, {0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
constexpr SubbandAlloc AllocRecordB =
    MakeRecord(&AllocRecordB, 4, 12, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18});
constexpr SubbandAlloc AllocRecordC = MakeRecord(&AllocRecordC, 3, 12, {0, 2, 3, 4, 5, 6, 7, 18});
constexpr SubbandAlloc AllocRecordD = MakeRecord(&AllocRecordD, 2, 12, {0, 2, 3, 18});
constexpr SubbandAlloc AllocRecordE =
    MakeRecord(&AllocRecordE, 4, 12, {0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
constexpr SubbandAlloc AllocRecordF = MakeRecord(&AllocRecordF, 3, 12, {0, 2, 3, 5, 6, 7, 8, 9});
constexpr SubbandAlloc AllocRecordG = MakeRecord(&AllocRecordG, 2, 12, {0, 2, 3, 5});
constexpr SubbandAlloc AllocRecordH =
    MakeRecord(&AllocRecordH, 4, 12, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

// Records A to D with the tuned classes (Tuned*) and with the tuned classes
// above 128 kbit/s per channel (TunedTop*).
constexpr SubbandAlloc TunedRecordA =
    MakeRecord(&TunedRecordA, 4, 12, {0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
               TunedQuantClasses);
constexpr SubbandAlloc TunedRecordB =
    MakeRecord(&TunedRecordB, 4, 12, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18},
               TunedQuantClasses);
constexpr SubbandAlloc TunedRecordC =
    MakeRecord(&TunedRecordC, 3, 12, {0, 2, 3, 4, 5, 6, 7, 18}, TunedQuantClasses);
constexpr SubbandAlloc TunedRecordD =
    MakeRecord(&TunedRecordD, 2, 12, {0, 2, 3, 18}, TunedQuantClasses);
constexpr SubbandAlloc TunedTopRecordA =
    MakeRecord(&TunedTopRecordA, 4, 12, {0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
               TunedTopQuantClasses);
constexpr SubbandAlloc TunedTopRecordB =
    MakeRecord(&TunedTopRecordB, 4, 12, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18},
               TunedTopQuantClasses);
constexpr SubbandAlloc TunedTopRecordC =
    MakeRecord(&TunedTopRecordC, 3, 12, {0, 2, 3, 4, 5, 6, 7, 18}, TunedTopQuantClasses);
constexpr SubbandAlloc TunedTopRecordD =
    MakeRecord(&TunedTopRecordD, 2, 12, {0, 2, 3, 18}, TunedTopQuantClasses);

// The thresholds count the entries a required SNR reaches, which takes the
// class SNRs rising from entry to entry.
constexpr bool ThresholdsRise(const SubbandAlloc& r) {
  for (int j = 1; j < r.thresholdCount; ++j) {
    if (!(r.thresholdSnr[j] > r.thresholdSnr[j - 1]) || r.thresholdRise[j] <= 0) return false;
  }
  return r.thresholdCount >= 1 && r.thresholdRise[0] > 0 && r.firstBits > 0;
}
static_assert(ThresholdsRise(AllocRecordL) && ThresholdsRise(AllocRecordA) &&
              ThresholdsRise(AllocRecordB) && ThresholdsRise(AllocRecordC) &&
              ThresholdsRise(AllocRecordD) && ThresholdsRise(AllocRecordE) &&
              ThresholdsRise(AllocRecordF) && ThresholdsRise(AllocRecordG) &&
              ThresholdsRise(AllocRecordH) && ThresholdsRise(TunedRecordA) &&
              ThresholdsRise(TunedRecordB) && ThresholdsRise(TunedRecordC) &&
              ThresholdsRise(TunedRecordD) && ThresholdsRise(TunedTopRecordA) &&
              ThresholdsRise(TunedTopRecordB) && ThresholdsRise(TunedTopRecordC) &&
              ThresholdsRise(TunedTopRecordD));

namespace {

struct Span {
  int first, last;
  const SubbandAlloc* record;
};

constexpr AllocTable MakeTable(int sblimit, std::initializer_list<Span> spans) {
  AllocTable t{};
  t.sblimit = sblimit;
  for (int sb = 0; sb < 32; ++sb) t.subbands[sb] = nullptr;
  for (const Span& s : spans) {
    for (int sb = s.first; sb <= s.last; ++sb) t.subbands[sb] = s.record;
  }
  return t;
}

}  // namespace

constexpr AllocTable Layer1AllocTable = MakeTable(32, {{0, 31, &AllocRecordL}});
constexpr AllocTable Layer2AllocTable27 = MakeTable(27, {{0, 2, &AllocRecordA},
                                                         {3, 10, &AllocRecordB},
                                                         {11, 22, &AllocRecordC},
                                                         {23, 26, &AllocRecordD}});
constexpr AllocTable Layer2AllocTable30 = MakeTable(30, {{0, 2, &AllocRecordA},
                                                         {3, 10, &AllocRecordB},
                                                         {11, 22, &AllocRecordC},
                                                         {23, 29, &AllocRecordD}});
constexpr AllocTable Layer2TunedAllocTable27 = MakeTable(27, {{0, 2, &TunedRecordA},
                                                              {3, 10, &TunedRecordB},
                                                              {11, 22, &TunedRecordC},
                                                              {23, 26, &TunedRecordD}});
constexpr AllocTable Layer2TunedAllocTable30 = MakeTable(30, {{0, 2, &TunedRecordA},
                                                              {3, 10, &TunedRecordB},
                                                              {11, 22, &TunedRecordC},
                                                              {23, 29, &TunedRecordD}});
constexpr AllocTable Layer2TunedTopAllocTable27 = MakeTable(27, {{0, 2, &TunedTopRecordA},
                                                                 {3, 10, &TunedTopRecordB},
                                                                 {11, 22, &TunedTopRecordC},
                                                                 {23, 26, &TunedTopRecordD}});
constexpr AllocTable Layer2TunedTopAllocTable30 = MakeTable(30, {{0, 2, &TunedTopRecordA},
                                                                 {3, 10, &TunedTopRecordB},
                                                                 {11, 22, &TunedTopRecordC},
                                                                 {23, 29, &TunedTopRecordD}});
constexpr AllocTable Layer2AllocTable8 =
    MakeTable(8, {{0, 1, &AllocRecordE}, {2, 7, &AllocRecordF}});
constexpr AllocTable Layer2AllocTable12 =
    MakeTable(12, {{0, 1, &AllocRecordE}, {2, 11, &AllocRecordF}});
constexpr AllocTable Layer2AllocTableLower =
    MakeTable(30, {{0, 3, &AllocRecordH}, {4, 10, &AllocRecordF}, {11, 29, &AllocRecordG}});

const AllocTable* TunedAllocTableOf(const AllocTable* table, CoarseClasses classes) {
  if (classes == CoarseClasses::kStandard) return table;
  const bool top = classes == CoarseClasses::kTopCredit;
  if (table == &Layer2AllocTable27)
    return top ? &Layer2TunedTopAllocTable27 : &Layer2TunedAllocTable27;
  if (table == &Layer2AllocTable30)
    return top ? &Layer2TunedTopAllocTable30 : &Layer2TunedAllocTable30;
  return table;
}

}  // namespace aenc
