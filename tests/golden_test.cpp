// Our output, byte for byte: SHA-256 of a grid of configurations on fixed
// synthesised inputs, for each profile. Optimisations must keep every hash.
// The standard profile's set never changes; the tuned profile's changes only
// with an intended change of its tuning. To record a set anew, run with
// AENC_WRITE_GOLDEN=tests/data/golden.txt or
// AENC_WRITE_GOLDEN_TUNED=tests/data/golden_tuned.txt.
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

std::vector<GoldenCase> Cases(int profile = AENC_PROFILE_STANDARD) {
  std::vector<GoldenCase> v;
  int k = 0;
  for (int layer : {1, 2}) {
    for (int rate : {32000, 44100, 48000}) {
      for (int mode = 0; mode < 4; ++mode) {
        const std::vector<uint32_t> rates =
            layer == 2 ? (mode == 3 ? std::vector<uint32_t>{48000, 192000}
                                    : std::vector<uint32_t>{96000, 256000})
                       : (mode == 3 ? std::vector<uint32_t>{64000, 224000}
                                    : std::vector<uint32_t>{128000, 384000});
        for (uint32_t br : rates) {
          test::Settings s;
          s.layer = layer;
          s.sampleRate = rate;
          s.mode = mode;
          s.bitrate = br;
          s.highQuality = k % 3 == 0;
          s.protection = k % 2;
          s.maskingOff = k % 7 == 3;
          s.ancillaryUnitBits = 8;
          s.ancillaryUnitsPerCall = k % 5 == 0 ? 6 : 0;
          s.profile = profile;
          v.push_back({"L" + std::to_string(layer) + "_" + std::to_string(rate) + "_m" +
                           std::to_string(mode) + "_" + std::to_string(br / 1000),
                       s, k % 3});
          ++k;
        }
      }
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

void CheckGoldenSet(int profile, const char* writeVariable, const char* file) {
  const char* write = std::getenv(writeVariable);
  if (write != nullptr) {
    std::ofstream out(write);
    for (const GoldenCase& g : Cases(profile)) out << g.name << " " << HashOf(g) << "\n";
    GTEST_SKIP() << "golden hashes written to " << write;
  }
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::map<std::string, std::string> golden;
  std::string name, hash;
  while (in >> name >> hash) golden[name] = hash;
  const std::vector<GoldenCase> cases = Cases(profile);
  ASSERT_EQ(golden.size(), cases.size());
  for (const GoldenCase& g : cases) EXPECT_EQ(HashOf(g), golden[g.name]) << g.name;
}

TEST(Golden, EveryConfigurationKeepsItsBytes) {
  CheckGoldenSet(AENC_PROFILE_STANDARD, "AENC_WRITE_GOLDEN", AENC_GOLDEN_FILE);
}

TEST(Golden, TunedProfileKeepsItsBytes) {
  CheckGoldenSet(AENC_PROFILE_TUNED, "AENC_WRITE_GOLDEN_TUNED", AENC_GOLDEN_TUNED_FILE);
}

}  // namespace
}  // namespace aenc
