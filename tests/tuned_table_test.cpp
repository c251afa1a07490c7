// SPDX-License-Identifier: MIT
// The tuned profile's table of settings: every layer, sampling rate and bit
// rate per channel that validation accepts (asked through the public API) has
// exactly one row, the lookup finds that row, no row is dead, and the rows
// hold the values the stages used to hard-code.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "aenc.h"
#include "tables/tuned_profile_table.h"

namespace aenc {
namespace {

// The family a sampling rate belongs to, by the rates themselves.
uint32_t FamilyBitOf(int32_t sampleRate) {
  if (sampleRate == 32000) return kRates32;
  if (sampleRate == 44100 || sampleRate == 48000) return kRates44And48;
  return kRatesLower;
}

bool Accepted(int32_t layer, int32_t sampleRate, int32_t mode, uint32_t bitrate) {
  auto host = std::make_unique<AENCContext>();
  AENCEntry_C(host.get());
  AENCSetOption_C(host.get(), AENC_OPTION_PROFILE, AENC_PROFILE_TUNED);
  AENCSetOption_C(host.get(), AENC_OPTION_LOWER_SAMPLING_RATES, 1);
  host->layer = layer;
  host->sampleRate = sampleRate;
  host->mode = mode;
  host->bitrate = bitrate;
  const bool ok = AENCCheckParameters_C(host.get()) != 0;
  AENCClose_C(host.get(), nullptr, nullptr);
  return ok;
}

TEST(TunedTable, EveryAcceptedSettingHasExactlyOneRow) {
  std::set<const TunedSettings*> used;
  int accepted = 0;
  for (int32_t layer : {1, 2}) {
    for (int32_t rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
      for (int32_t mode = 0; mode < 4; ++mode) {
        // Every bit rate of every list is a multiple of 8 kbit/s.
        for (uint32_t bitrate = 8000; bitrate <= 448000; bitrate += 8000) {
          if (!Accepted(layer, rate, mode, bitrate)) continue;
          ++accepted;
          const uint32_t perChannel = bitrate / (mode == 3 ? 1 : 2);
          const std::string where = "layer " + std::to_string(layer) + ", " + std::to_string(rate) +
                                    " Hz, " + std::to_string(perChannel) + " bit/s per channel";
          const TunedSettings* match = nullptr;
          int matches = 0;
          for (const TunedSettings& row : TunedSettingsTable) {
            if (row.layer == layer && (row.rates & FamilyBitOf(rate)) != 0 &&
                row.minChannelRate <= perChannel && perChannel <= row.maxChannelRate) {
              ++matches;
              match = &row;
            }
          }
          ASSERT_EQ(matches, 1) << where;
          EXPECT_EQ(&FindTunedSettings(layer, rate, perChannel), match) << where;
          used.insert(match);
        }
      }
    }
  }
  EXPECT_GT(accepted, 500);
  for (const TunedSettings& row : TunedSettingsTable) {
    EXPECT_EQ(used.count(&row), 1u) << "row from " << row.minChannelRate << " bit/s never used";
    const JointStereoSettings& js = row.jointStereo;
    if (js.rule == BoundRule::kPlainStereo) continue;
    for (int32_t bound : {js.highestBound, js.deepestBound}) {
      EXPECT_TRUE(bound == 4 || bound == 8 || bound == 12 || bound == 16) << bound;
    }
    EXPECT_GE(js.highestBound, js.deepestBound);
  }
}

// What the stages hard-coded before the table, by the old constants' names.
struct BoundCase {
  int32_t layer;
  int32_t rate;
  uint32_t perChannel;
  BoundRule rule;
  int32_t highestBound;  // 0 with kPlainStereo
  int32_t deepestBound;
  bool fitStaysPlain;
  const char* what;
};

TEST(TunedTable, JointStereoRowsKeepTheOldLimits) {
  using enum BoundRule;
  const BoundCase cases[] = {
      {2, 48000, 96000, kHighestGain, 16, 8, false, "kIntensityRateLimit 96000: bounds up to it"},
      {2, 48000, 112000, kPlainStereo, 0, 0, false, "kIntensityRateLimit: plain above it"},
      {1, 44100, 112000, kPlainStereo, 0, 0, false, "kIntensityRateLimit in Layer I"},
      {2, 24000, 112000, kPlainStereo, 0, 0, true, "kIntensityRateLimit at the lower rates"},
      {2, 32000, 80000, kHighestGain, 16, 8, false, "kFitTestRate 80000: simulated up to it"},
      {2, 32000, 96000, kHighestGain, 16, 8, true, "kFitTestRate: fitting frames plain above"},
      {2, 44100, 96000, kHighestGain, 16, 8, false, "no fit test at 44.1 kHz"},
      {2, 22050, 48000, kHighestGain, 12, 8, true, "fit test at every lower rate"},
      {2, 16000, 32000, kLowestNmr, 4, 4, true, "kScarceRate 32000: bound 4 alone, lowest NMR"},
      {1, 24000, 40000, kHighestGain, 16, 8, true, "kScarceRate: above it no bound 4"},
      {2, 32000, 64000, kLowestNmr, 8, 8, false, "kLowestNmrRate 64000 at 32 kHz"},
      {2, 32000, 80000, kHighestGain, 16, 8, false, "kLowestNmrRate: highest gain above"},
      {2, 48000, 80000, kLowestNmr, 8, 8, false, "kLowestNmrShortFrameRate 80000"},
      {2, 44100, 56000, kLowestNmr, 4, 4, false, "kLayer2SubbandFourRate 56000"},
      {2, 44100, 64000, kLowestNmr, 8, 8, false, "kLayer2SubbandFourRate: bound 8 above"},
      {2, 32000, 48000, kLowestNmr, 8, 8, false, "kFewSubbands: 12 subbands, no bound 4"},
      {1, 48000, 80000, kLowestNmr, 4, 4, false, "kLayer1SubbandFourRate 80000"},
      {1, 32000, 96000, kLowestNmr, 8, 8, false, "kLayer1SubbandFourRate: bound 8 above"},
  };
  for (const BoundCase& k : cases) {
    const JointStereoSettings& js = FindTunedSettings(k.layer, k.rate, k.perChannel).jointStereo;
    EXPECT_EQ(js.rule, k.rule) << k.what;
    if (k.rule != kPlainStereo) {
      EXPECT_EQ(js.highestBound, k.highestBound) << k.what;
      EXPECT_EQ(js.deepestBound, k.deepestBound) << k.what;
      EXPECT_EQ(js.gainNeededDb, 1.0f) << k.what;  // kGainNeededDb
    }
    EXPECT_EQ(js.fitStaysPlain, k.fitStaysPlain) << k.what;
  }
}

TEST(TunedTable, WeightsQuietOffsetsAndRefinementKeepTheOldValues) {
  // Layer II above kTrebleRate 64000, at 32 kHz only up to
  // kTrebleTopBitsPerSample 3 bits per sample: 3 dB (kTrebleWeightDb) on 13
  // to 17 kHz.
  struct Treble {
    int32_t layer, rate;
    uint32_t perChannel;
    float db;
  };
  for (const Treble& k : {Treble{2, 48000, 64000, 0.0f}, Treble{2, 48000, 80000, 3.0f},
                          Treble{2, 44100, 128000, 3.0f}, Treble{2, 44100, 160000, 3.0f},
                          Treble{2, 32000, 96000, 3.0f}, Treble{2, 32000, 112000, 0.0f},
                          Treble{2, 48000, 192000, 3.0f}, Treble{1, 48000, 96000, 0.0f}}) {
    const TunedSettings& row = FindTunedSettings(k.layer, k.rate, k.perChannel);
    EXPECT_EQ(row.weights.trebleDb, k.db) << k.layer << " " << k.rate << " " << k.perChannel;
    // kWeightedSubbands 2, kLowSubbandWeightDb 3.
    EXPECT_EQ(row.weights.lowSubbands, 2);
    EXPECT_EQ(row.weights.lowDb, 3.0f);
    EXPECT_TRUE(row.handOutLeftover);
    EXPECT_EQ(row.refineSmaller, k.layer == 2);
  }
  // The earliest block is analysed too in Layer II at the lower rates only.
  for (int32_t layer : {1, 2}) {
    for (int32_t rate : {16000, 24000, 32000, 48000}) {
      EXPECT_EQ(FindTunedSettings(layer, rate, 64000).earlyBlock, layer == 2 && rate < 32000)
          << layer << " " << rate;
    }
  }
  EXPECT_EQ(kTrebleLowHz, 13000.0f);
  EXPECT_EQ(kTrebleHighHz, 17000.0f);

  // QuietOffsetDb's points: kLayer2Offset {0, -9, -20, -40}, kLayer1Offset
  // {0, -9, -14, -40}, kLayer1PlainOffset {0, 0, -14, -40} at 48, 64, 96 and
  // 128 kbit/s per channel, constant beyond (Layer II at 32 kHz: -30 at 128);
  // halfway between two points the mean.
  struct Quiet {
    int32_t layer, rate;
    uint32_t perChannel;
    bool joint;
    float db;
  };
  for (const Quiet& k :
       {Quiet{2, 48000, 48000, true, 0.0f}, Quiet{2, 48000, 64000, true, -9.0f},
        Quiet{2, 48000, 80000, false, -14.5f}, Quiet{2, 24000, 96000, true, -20.0f},
        Quiet{2, 32000, 112000, false, -25.0f}, Quiet{2, 32000, 128000, true, -30.0f},
        Quiet{2, 32000, 192000, false, -30.0f}, Quiet{2, 44100, 128000, true, -40.0f},
        Quiet{2, 44100, 192000, false, -40.0f}, Quiet{1, 44100, 64000, true, -9.0f},
        Quiet{1, 44100, 64000, false, 0.0f}, Quiet{1, 22050, 80000, false, -7.0f},
        Quiet{1, 32000, 96000, true, -14.0f}, Quiet{1, 48000, 224000, true, -40.0f},
        Quiet{1, 16000, 32000, false, 0.0f}, Quiet{2, 24000, 32000, true, -10.0f},
        Quiet{2, 16000, 24000, false, -10.0f}}) {
    const TunedSettings& row = FindTunedSettings(k.layer, k.rate, k.perChannel);
    const float kbps = static_cast<float>(k.perChannel) / 1000.0f;
    EXPECT_EQ(QuietOffsetDb(k.joint ? row.quietJoint : row.quietPlain, kbps), k.db)
        << k.layer << " " << k.rate << " " << k.perChannel << (k.joint ? " joint" : "");
  }
}

TEST(TunedTable, SettingsThatValidationRefusesGetNoRow) {
  // No row for a rate per channel off the 4 kbit/s grid or a layer that does
  // not exist: the untuned fallback, which never simulates a bound.
  for (const TunedSettings* row :
       {&FindTunedSettings(2, 48000, 50000), &FindTunedSettings(3, 48000, 64000),
        &FindTunedSettings(2, 48000, 1000000), &FindTunedSettings(2, 48000, 0)}) {
    EXPECT_EQ(row->layer, 0);
    EXPECT_EQ(row->jointStereo.rule, BoundRule::kPlainStereo);
  }
}

}  // namespace
}  // namespace aenc
