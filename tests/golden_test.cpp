// SPDX-License-Identifier: MIT
// Our output, byte for byte: SHA-256 of a grid of configurations on fixed
// synthesised inputs, for each profile. Optimisations must keep every hash.
// The standard profile's set never changes; the tuned profile's changes only
// with an intended change of its tuning. The lower sampling frequencies have
// a set of their own, for both profiles. To record a set anew, run with
// AENC_WRITE_GOLDEN=tests/data/golden.txt,
// AENC_WRITE_GOLDEN_TUNED=tests/data/golden_tuned.txt,
// AENC_WRITE_GOLDEN_LOWER=tests/data/golden_lower_rates.txt or
// AENC_WRITE_GOLDEN_VBR=tests/data/golden_vbr.txt (variable bit rate and
// free format, both profiles; it changes with the VBR tuning).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "encode_helpers.h"
#include "sha256.h"
#include "signals.h"

namespace aenc {
namespace {

struct GoldenCase {
  std::string name;
  test::Settings settings;
  int signal;
};

// The grid at the MPEG-1 sampling rates, or (lower) at the lower ones.
std::vector<GoldenCase> Cases(int profile = AENC_PROFILE_STANDARD, bool lower = false) {
  std::vector<GoldenCase> v;
  int k = 0;
  // One case; varied: the grid's cases also cycle through the high-quality
  // search, masking off and ancillary data.
  auto add = [&](int layer, int rate, int mode, uint32_t br, bool varied, const char* suffix) {
    test::Settings s;
    s.layer = layer;
    s.sampleRate = rate;
    s.mode = mode;
    s.bitrate = br;
    s.protection = k % 2;
    s.ancillaryUnitBits = 8;
    if (varied) {
      s.highQuality = k % 3 == 0;
      s.maskingOff = k % 7 == 3;
      s.ancillaryUnitsPerCall = k % 5 == 0 ? 6 : 0;
    }
    s.profile = profile;
    s.lowerSamplingRates = lower ? 1 : 0;
    v.push_back({"L" + std::to_string(layer) + "_" + std::to_string(rate) + "_m" +
                     std::to_string(mode) + "_" + std::to_string(br / 1000) + suffix,
                 s, k % 3});
    ++k;
  };
  const std::vector<int> sampleRates =
      lower ? std::vector<int>{16000, 22050, 24000} : std::vector<int>{32000, 44100, 48000};
  for (int layer : {1, 2}) {
    for (int rate : sampleRates) {
      for (int mode = 0; mode < 4; ++mode) {
        std::vector<uint32_t> rates = layer == 2
                                          ? (mode == 3 ? std::vector<uint32_t>{48000, 192000}
                                                       : std::vector<uint32_t>{96000, 256000})
                                          : (mode == 3 ? std::vector<uint32_t>{64000, 224000}
                                                       : std::vector<uint32_t>{128000, 384000});
        if (lower) {
          rates = layer == 2 ? std::vector<uint32_t>{mode == 3 ? 24000u : 40000u, 144000}
                             : std::vector<uint32_t>{mode == 3 ? 48000u : 64000u, 224000};
        }
        for (uint32_t br : rates)
          add(layer, rate, mode, br, true, lower && profile == AENC_PROFILE_TUNED ? "_tuned" : "");
      }
    }
  }
  // The tuned profile's rules change between the grid's rates: a middle rate
  // of each layer (56 and 96 kbit/s per channel) at two sampling rates too,
  // after the grid so that its cases keep their settings.
  if (profile == AENC_PROFILE_TUNED && !lower) {
    for (int layer : {1, 2}) {
      for (int rate : {44100, 48000}) {
        for (int mode = 0; mode < 4; ++mode) {
          add(layer, rate, mode,
              layer == 2 ? (mode == 3 ? 56000u : 112000u) : (mode == 3 ? 96000u : 192000u), false,
              "_mid");
        }
      }
    }
    // And joint stereo at 96 kbit/s per channel, where 44.1 and 48 kHz
    // simulate the bounds of frames that plain stereo codes down to the mask.
    for (int rate : {32000, 44100, 48000}) add(2, rate, 1, 192000u, false, "_top");
  }
  return v;
}

// VBR: the grids' cases at their higher rate as the highest, at levels from
// -10 to 10 and some with a lowest rate; and a few free-format rates.
std::vector<GoldenCase> VbrCases() {
  std::vector<GoldenCase> v;
  int k = 0;
  for (int profile : {AENC_PROFILE_STANDARD, AENC_PROFILE_TUNED}) {
    for (bool lower : {false, true}) {
      std::vector<GoldenCase> grid = Cases(profile, lower);
      for (size_t i = 1; i < grid.size(); i += 2) {
        GoldenCase g = grid[i];
        static constexpr int kLevels[5] = {-10, -4, 0, 3, 10};
        g.settings.vbr = 1;
        g.settings.vbrLevel = kLevels[k % 5];
        // Every third case from the grid's lower rate of the same stream up.
        const test::Settings& below = grid[i - 1].settings;
        if (k % 3 == 1 && below.layer == g.settings.layer &&
            below.sampleRate == g.settings.sampleRate && below.mode == g.settings.mode &&
            below.bitrate < g.settings.bitrate)
          g.settings.vbrMinBitrate = below.bitrate;
        g.name += "_vbr" + std::to_string(g.settings.vbrLevel) + "_" +
                  std::to_string(g.settings.vbrMinBitrate / 1000) +
                  (profile == AENC_PROFILE_TUNED && !lower ? "_tuned" : "");
        v.push_back(g);
        ++k;
      }
    }
  }
  struct Free {
    int layer, rate, mode;
    uint32_t bitrate;
  };
  for (const Free& f :
       {Free{2, 44100, 0, 201000}, Free{2, 48000, 3, 100000}, Free{2, 32000, 1, 150000},
        Free{2, 22050, 0, 77000}, Free{1, 44100, 2, 250000}, Free{1, 24000, 3, 100000}}) {
    for (int profile : {AENC_PROFILE_STANDARD, AENC_PROFILE_TUNED}) {
      GoldenCase g;
      g.settings.layer = f.layer;
      g.settings.sampleRate = f.rate;
      g.settings.mode = f.mode;
      g.settings.bitrate = f.bitrate;
      g.settings.protection = k % 2;
      g.settings.profile = profile;
      g.settings.lowerSamplingRates = f.rate < 32000 ? 1 : 0;
      g.settings.freeFormat = 1;
      g.name = "L" + std::to_string(f.layer) + "_" + std::to_string(f.rate) + "_m" +
               std::to_string(f.mode) + "_" + std::to_string(f.bitrate / 1000) + "_free" +
               (profile == AENC_PROFILE_TUNED ? "_tuned" : "");
      g.signal = k % 3;
      v.push_back(g);
      ++k;
    }
  }
  return v;
}

std::string HashOf(const GoldenCase& g) {
  const int n = 1152 * 12;
  std::vector<int32_t> l, r;
  if (g.signal == 0) {
    l = test::Chord(g.settings.sampleRate, n);
    r = test::Sweep(g.settings.sampleRate, n);
  } else if (g.signal == 1) {
    l = test::BandNoise(n, 9);
    r = test::Transients(g.settings.sampleRate, n);
  } else {
    l = test::Sweep(g.settings.sampleRate, n, 30000.0);
    r = test::Chord(g.settings.sampleRate, n, 12000.0);
  }
  const std::vector<uint32_t> anc = {0xDEADBEEFu, 0x01234567u};
  return test::Sha256(test::EncodeSignal(g.settings, l, r, anc).stream);
}

TEST(Golden, Sha256OfKnownMessages) {
  EXPECT_EQ(test::Sha256({'a', 'b', 'c'}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(test::Sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

void CheckGoldenSet(const std::vector<GoldenCase>& cases, const char* writeVariable,
                    const char* file) {
  const char* write = std::getenv(writeVariable);
  if (write != nullptr) {
    std::ofstream out(write);
    for (const GoldenCase& g : cases) out << g.name << " " << HashOf(g) << "\n";
    GTEST_SKIP() << "golden hashes written to " << write;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::map<std::string, std::string> golden;
  std::string name, hash;
  while (in >> name >> hash) golden[name] = hash;
  ASSERT_EQ(golden.size(), cases.size());
  // (Every case is a stream: none is refused by validation.)
  const std::string nothing = test::Sha256({});
  for (const GoldenCase& g : cases) {
    const std::string got = HashOf(g);
    EXPECT_NE(got, nothing) << g.name;
    EXPECT_EQ(got, golden[g.name]) << g.name;
  }
}

TEST(Golden, EveryConfigurationKeepsItsBytes) {
  CheckGoldenSet(Cases(AENC_PROFILE_STANDARD), "AENC_WRITE_GOLDEN", AENC_GOLDEN_FILE);
}

TEST(Golden, TunedProfileKeepsItsBytes) {
  CheckGoldenSet(Cases(AENC_PROFILE_TUNED), "AENC_WRITE_GOLDEN_TUNED", AENC_GOLDEN_TUNED_FILE);
}

// The option of the lower rates changes no byte at 32, 44.1 and 48 kHz.
TEST(Golden, TheLowerRatesOptionKeepsEveryMpeg1Byte) {
  std::vector<GoldenCase> cases = Cases(AENC_PROFILE_STANDARD);
  for (GoldenCase& g : cases) g.settings.lowerSamplingRates = 1;
  CheckGoldenSet(cases, "AENC_NO_SUCH_VARIABLE", AENC_GOLDEN_FILE);
}

TEST(Golden, LowerRatesKeepTheirBytes) {
  std::vector<GoldenCase> cases = Cases(AENC_PROFILE_STANDARD, true);
  for (GoldenCase& g : Cases(AENC_PROFILE_TUNED, true)) cases.push_back(g);
  CheckGoldenSet(cases, "AENC_WRITE_GOLDEN_LOWER", AENC_GOLDEN_LOWER_FILE);
}

TEST(Golden, VbrAndFreeFormatKeepTheirBytes) {
  CheckGoldenSet(VbrCases(), "AENC_WRITE_GOLDEN_VBR", AENC_GOLDEN_VBR_FILE);
}

}  // namespace
}  // namespace aenc
