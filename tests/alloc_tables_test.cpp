// SPDX-License-Identifier: MIT
#include "tables/alloc_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace aenc {
namespace {

// Checks the bit allocation tables against written-out values and against a slow search that
// defines the right answer. A record lists quantizer classes in rising cost, and its ladders let
// LadderLookup turn a required SNR into an entry and its bits without walking that list. The tests
// pin two ladders, compare lookups with CheapestAbove, check records and class arithmetic, then
// compare the tuned tables with the standard ones. The order of this array matters: the sweep test
// pairs its first seven records with group counts by index.
const SubbandAlloc* const kRecords[] = {&AllocRecordL, &AllocRecordA, &AllocRecordB,
                                        &AllocRecordC, &AllocRecordD, &AllocRecordE,
                                        &AllocRecordF, &AllocRecordG, &AllocRecordH};

TEST(AllocTables, ExampleLaddersOfRecordsLAndB) {
  // Rung i covers required SNRs from 5i up to 5(i + 1). It holds the SNR of the entry just before
  // its own, the point from which its own entry is needed. Rung 1 of record L covers 5 to 10 with
  // 7.00 and entry 2, so 6 falls back to entry 1 and 8 takes entry 2.
  const float snrL[25] = {0.00f,  7.00f,  7.00f,  16.00f, 16.00f, 25.28f, 31.59f, 37.75f, 43.84f,
                          49.89f, 49.89f, 55.93f, 61.96f, 67.98f, 74.01f, 74.01f, 80.03f, 86.05f,
                          86.05f, 86.05f, 86.05f, 86.05f, 86.05f, 86.05f, 86.05f};
  const int bitsL[25] = {24,  36,  36,  48,  48,  60,  72,  84,  96,  108, 108, 120, 132,
                         144, 156, 156, 168, 180, 180, 180, 180, 180, 180, 180, 180};
  const int entryL[25] = {1,  2,  2,  3,  3,  4,  5,  6,  7,  8,  8,  9, 10,
                          11, 12, 12, 13, 14, 14, 14, 14, 14, 14, 14, 14};
  const float snrB[16] = {0.00f,  7.00f,  11.00f, 16.00f, 20.84f, 25.28f, 31.59f, 37.75f,
                          43.84f, 49.89f, 49.89f, 55.93f, 61.96f, 67.98f, 74.01f, 74.01f};
  const int bitsB[16] = {60,  84,  108, 120, 144, 180, 216, 252,
                         288, 324, 324, 360, 396, 432, 468, 468};
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(AllocRecordL.snrLadder[i], snrL[i]) << i;
    EXPECT_EQ(AllocRecordL.bitsLadder[i], bitsL[i]) << i;
    EXPECT_EQ(AllocRecordL.entryLadder[i], &AllocRecordL.entries[entryL[i]]) << i;
    // From rung 16 on, record B stays at its top entry: 12 groups of three 16-bit codes are 576
    // bits.
    EXPECT_EQ(AllocRecordB.snrLadder[i], i < 16 ? snrB[i] : 80.03f) << i;
    EXPECT_EQ(AllocRecordB.bitsLadder[i], i < 16 ? bitsB[i] : 576) << i;
  }
}

// The cheapest entry whose class SNR is strictly above x, found by walking
// the entries: the definition the ladders must reproduce.
const AllocEntry* CheapestAbove(const SubbandAlloc& r, float x) {
  // Starting at 1 keeps the uncoded entry 0 from being an answer. The first hit is the cheapest
  // only because the entries rise in both SNR and cost.
  for (int e = 1; e < r.entryCount; ++e) {
    if (r.entries[e].quantClass->snr > x) return &r.entries[e];
  }
  // When no class lies above x, the top entry is the best on offer.
  return &r.entries[r.entryCount - 1];
}

TEST(AllocTables, LadderLookupEqualsTheDefinitionEverywhere) {
  // Groups of three samples per subband and frame, in step with kRecords: 4 for Layer I's 12
  // samples, 12 for Layer II's 36.
  const int groups[] = {4, 12, 12, 12, 12, 12, 12};
  for (int k = 0; k < 7; ++k) {
    const SubbandAlloc& r = *kRecords[k];
    // The sweep runs past 125, where the 25 bands of 5 end, so lookups beyond the last rung are
    // compared too.
    for (float x = 0.001f; x < 130.0f; x += 0.0137f) {
      const LadderResult got = LadderLookup(r, x);
      ASSERT_EQ(got.entry, CheapestAbove(r, x)) << "record " << k << " x " << x;
      ASSERT_EQ(got.bits, got.entry->quantClass->groupBits * groups[k]);
    }
    // The sweep's fractional steps can pass over exact multiples of 5, where a rounding slip would
    // pick the neighbouring rung.
    for (int band = 1; band < 25; ++band) {  // the band edges themselves
      const float x = 5.0f * band;
      ASSERT_EQ(LadderLookup(r, x).entry, CheapestAbove(r, x)) << k << " " << x;
    }
  }
}

TEST(AllocTables, RecordsAndTablesMatchTheStandard) {
  struct Expect {
    const SubbandAlloc* r;
    int nbal, count;
    int steps[16];
  } records[] = {
      {&AllocRecordL,
       4,
       15,
       {1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767}},
      {&AllocRecordA,
       4,
       16,
       {1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535}},
      {&AllocRecordB,
       4,
       16,
       {1, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535}},
      {&AllocRecordC, 3, 8, {1, 3, 5, 7, 9, 15, 31, 65535}},
      {&AllocRecordD, 2, 4, {1, 3, 5, 65535}},
      {&AllocRecordE,
       4,
       16,
       {1, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767}},
      {&AllocRecordF, 3, 8, {1, 3, 5, 9, 15, 31, 63, 127}},
      {&AllocRecordG, 2, 4, {1, 3, 5, 9}},
      {&AllocRecordH,
       4,
       16,
       {1, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383}},
  };
  for (const Expect& e : records) {
    EXPECT_EQ(e.r->nbal, e.nbal);
    EXPECT_EQ(e.r->entryCount, e.count);
    for (int i = 0; i < e.count; ++i) {
      // The index sent in the stream is the entry's position, so an allocIndex of 0 means an
      // uncoded subband.
      EXPECT_EQ(e.r->entries[i].allocIndex, i);
      EXPECT_EQ(e.r->entries[i].quantClass->steps, e.steps[i]);
    }
    // A null class ends the list, so code holding an entry can test the next one to learn whether
    // a higher class exists.
    for (int i = e.count; i < kMaxEntries; ++i) EXPECT_EQ(e.r->entries[i].quantClass, nullptr);
    // The nbal-bit field must be able to number every entry. Record L uses 15 of its 16 values.
    EXPECT_EQ(1 << e.r->nbal >= e.count, true);
  }
  // Layer I codes 3 levels in 2 bits, Layer II groups them in 5.
  EXPECT_EQ(AllocRecordL.entries[1].quantClass->codeBits, 2);
  // Three samples of 3 levels have 27 combinations, which fit in 5 bits, where separate 2-bit
  // codes take 6.
  EXPECT_EQ(AllocRecordA.entries[1].quantClass->codeBits, 5);
  for (const QuantClass& q : QuantClasses) {
    if (q.steps == 1) continue;
    // Scale and offset are both half the level count, so a scaled sample x maps to (x + 1) * steps
    // / 2. With 3 levels, -0.2 gives 1.2 and thus code 1.
    EXPECT_EQ(q.quantScale, q.steps / 2.0f);
    EXPECT_EQ(q.quantOffset, q.steps / 2.0f);
    EXPECT_EQ(q.groupBits, q.grouped ? q.codeBits : 3 * q.codeBits);
    // Ungrouped classes leave the all-ones code unused: 7 levels take codes 0 to 6 in 3 bits.
    if (!q.grouped && q.steps > 3) {
      EXPECT_EQ((1 << q.codeBits) - 1, q.steps);
    }
  }
  // Entries are probed around the record changes, and the first subband at sblimit must be null.
  EXPECT_EQ(Layer2AllocTable27.sblimit, 27);
  EXPECT_EQ(Layer2AllocTable27.subbands[2], &AllocRecordA);
  EXPECT_EQ(Layer2AllocTable27.subbands[3], &AllocRecordB);
  EXPECT_EQ(Layer2AllocTable27.subbands[11], &AllocRecordC);
  EXPECT_EQ(Layer2AllocTable27.subbands[26], &AllocRecordD);
  EXPECT_EQ(Layer2AllocTable27.subbands[27], nullptr);
  EXPECT_EQ(Layer2AllocTable30.subbands[29], &AllocRecordD);
  EXPECT_EQ(Layer2AllocTable8.subbands[1], &AllocRecordE);
  EXPECT_EQ(Layer2AllocTable8.subbands[7], &AllocRecordF);
  EXPECT_EQ(Layer2AllocTable12.subbands[11], &AllocRecordF);
  EXPECT_EQ(Layer1AllocTable.sblimit, 32);
  // ISO/IEC 13818-3 Table B.1: subbands 0-3, 4-10 and 11-29.
  EXPECT_EQ(Layer2AllocTableLower.sblimit, 30);
  EXPECT_EQ(Layer2AllocTableLower.subbands[3], &AllocRecordH);
  EXPECT_EQ(Layer2AllocTableLower.subbands[4], &AllocRecordF);
  EXPECT_EQ(Layer2AllocTableLower.subbands[10], &AllocRecordF);
  EXPECT_EQ(Layer2AllocTableLower.subbands[11], &AllocRecordG);
  EXPECT_EQ(Layer2AllocTableLower.subbands[29], &AllocRecordG);
  EXPECT_EQ(Layer2AllocTableLower.subbands[30], nullptr);
}

TEST(AllocTables, StandardLookupCases) {
  // A class whose SNR only equals the requirement is not enough, so 7.0 already moves on to 5
  // levels.
  EXPECT_EQ(LadderLookup(AllocRecordB, 7.0f).entry, &AllocRecordB.entries[2]);
  // The largest float below 7 shares a rung with 7.0, so the lookup has to step back an entry, to
  // 60 bits instead of 84.
  const LadderResult below = LadderLookup(AllocRecordB, std::nextafter(7.0f, 0.0f));
  EXPECT_EQ(below.entry, &AllocRecordB.entries[1]);
  EXPECT_EQ(below.bits, 60);
  for (const SubbandAlloc* r : kRecords) EXPECT_EQ(LadderLookup(*r, 3.0f).entry, &r->entries[1]);
  EXPECT_EQ(LadderLookup(AllocRecordB, 99.0f).entry, &AllocRecordB.entries[15]);
  EXPECT_EQ(LadderLookup(AllocRecordB, 99.0f).bits, 576);
  EXPECT_EQ(LadderLookup(AllocRecordB, 150.0f).entry, &AllocRecordB.entries[15]);
  // Record D jumps from 5 levels straight to 65535, so a requirement of 11.0 already needs the top
  // entry.
  for (float x : {11.0f, 40.0f, 98.5f})
    EXPECT_EQ(LadderLookup(AllocRecordD, x).entry, &AllocRecordD.entries[3]);
  // 37.75 equals the SNR of 63 levels, which leads to 127 levels: 12 * 3 * 7 = 252 bits.
  EXPECT_EQ(LadderLookup(AllocRecordF, 37.75f).entry, &AllocRecordF.entries[7]);
  EXPECT_EQ(LadderLookup(AllocRecordF, 37.75f).bits, 252);
  // Even a record with all 16 entries in use is followed by a null class.
  EXPECT_EQ(AllocRecordA.entries[16].quantClass, nullptr);
}

// The tuned profile's copies of Tables B.2a and B.2b code exactly what the
// tables code (the same records, entries, levels, code widths and ladder
// bits); only the SNRs of the grouped 3- and 5-level classes differ, and the
// ladders follow them. Any other table is its own tuned table.
TEST(AllocTables, TunedCopiesDifferOnlyInTheCoarseClassesSnr) {
  struct Case {
    const AllocTable* standard;
    CoarseClasses classes;
    const AllocTable* tuned;
    float snr3, snr5;
  };
  // The standard SNRs of these classes are 7.00 and 11.00, so both settings credit them with more.
  const Case cases[] = {
      {&Layer2AllocTable27, CoarseClasses::kCredit, &Layer2TunedAllocTable27, 8.0f, 15.7f},
      {&Layer2AllocTable30, CoarseClasses::kCredit, &Layer2TunedAllocTable30, 8.0f, 15.7f},
      {&Layer2AllocTable27, CoarseClasses::kTopCredit, &Layer2TunedTopAllocTable27, 9.15f, 13.35f},
      {&Layer2AllocTable30, CoarseClasses::kTopCredit, &Layer2TunedTopAllocTable30, 9.15f, 13.35f},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(TunedAllocTableOf(k.standard, k.classes), k.tuned);
    EXPECT_EQ(TunedAllocTableOf(k.standard, CoarseClasses::kStandard), k.standard);
    ASSERT_EQ(k.tuned->sblimit, k.standard->sblimit);
    for (int sb = 0; sb < 32; ++sb) {
      const SubbandAlloc* s = k.standard->subbands[sb];
      const SubbandAlloc* t = k.tuned->subbands[sb];
      ASSERT_EQ(t == nullptr, s == nullptr) << sb;
      if (s == nullptr) continue;
      // The copies need records of their own because the ladders are built from the SNRs.
      EXPECT_NE(t, s) << sb;
      EXPECT_EQ(t->nbal, s->nbal);
      ASSERT_EQ(t->entryCount, s->entryCount);
      EXPECT_EQ(t->firstBits, s->firstBits);
      for (int e = 0; e < s->entryCount; ++e) {
        const QuantClass& a = *s->entries[e].quantClass;
        const QuantClass& b = *t->entries[e].quantClass;
        EXPECT_EQ(t->entries[e].allocIndex, s->entries[e].allocIndex);
        EXPECT_EQ(b.steps, a.steps);
        EXPECT_EQ(b.codeBits, a.codeBits);
        EXPECT_EQ(b.groupBits, a.groupBits);
        EXPECT_EQ(b.grouped, a.grouped);
        EXPECT_EQ(b.quantScale, a.quantScale);
        EXPECT_EQ(b.quantOffset, a.quantOffset);
        const float want = a.steps == 3 ? k.snr3 : a.steps == 5 ? k.snr5 : a.snr;
        EXPECT_EQ(b.snr, want) << sb << " " << e;
      }
      // Where the required SNR lies between the table's and the tuned SNR
      // of the 3-level class, the table asks for the next class, the copy
      // for 3 levels.
      EXPECT_EQ(LadderLookup(*s, 7.5f).entry->quantClass->steps, s->entries[2].quantClass->steps);
      // 7.5 lies below both tuned values, 8.0 and 9.15, so 3 levels still suffice here.
      EXPECT_EQ(LadderLookup(*t, 7.5f).entry->quantClass->steps, 3);
    }
  }
  // For a table without a tuned copy the same pointer comes back, so the caller needs no special
  // case.
  for (const AllocTable* other :
       {&Layer1AllocTable, &Layer2AllocTable8, &Layer2AllocTable12, &Layer2AllocTableLower}) {
    EXPECT_EQ(TunedAllocTableOf(other, CoarseClasses::kCredit), other);
    EXPECT_EQ(TunedAllocTableOf(other, CoarseClasses::kTopCredit), other);
  }
}

}  // namespace
}  // namespace aenc
