// SPDX-License-Identifier: MIT
// Separate contexts on separate threads: the same bytes as one after another.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "encode_helpers.h"
#include "signals.h"

namespace aenc {
namespace {

// Checks that encoders running at the same time do not disturb each other. Reference streams are
// encoded one after another, then the same settings and seeds are encoded on threads and the bytes
// compared. A last test runs only set-up, parameter check and close in parallel.
std::vector<test::Settings> EightConfigurations() {
  std::vector<test::Settings> v(8);
  const int layers[8] = {2, 2, 2, 2, 1, 1, 1, 2};
  const int rates[8] = {44100, 48000, 32000, 44100, 44100, 48000, 32000, 48000};
  const int modes[8] = {0, 1, 2, 3, 0, 1, 3, 1};
  const uint32_t bitrates[8] = {192000, 112000, 256000, 96000, 384000, 128000, 224000, 64000};
  for (int i = 0; i < 8; ++i) {
    v[i].layer = layers[i];
    v[i].sampleRate = rates[i];
    v[i].mode = modes[i];
    v[i].bitrate = bitrates[i];
    v[i].highQuality = i % 2;
    v[i].ancillaryUnitsPerCall = i == 5 ? 40 : 0;
  }
  return v;
}

std::vector<uint8_t> Encode(const test::Settings& s, int seed) {
  const int n = 1152 * 16;
  // The seed changes both channels: seed 3 gives a chord amplitude of 4500 on the left and its own
  // noise on the right.
  const auto l = test::Chord(s.sampleRate, n, 3000.0 + 500 * seed);
  const auto r = test::BandNoise(n, static_cast<unsigned>(seed));
  return test::EncodeSignal(s, l, r, {0x12345678u, 0x9ABCDEF0u}).stream;
}

TEST(Threads, EightContextsOnEightThreadsGiveTheSequentialBytes) {
  const auto configs = EightConfigurations();
  std::vector<std::vector<uint8_t>> sequential(8), parallel(8);
  for (int i = 0; i < 8; ++i) sequential[i] = Encode(configs[i], i);
  std::vector<std::thread> threads;
  // i is captured by value because the loop goes on changing it. Each thread writes only its own
  // element of a vector already at full size, and the joins come before any read.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { parallel[i] = Encode(configs[i], i); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    // Without this, two empty streams would compare equal and pass.
    ASSERT_FALSE(sequential[i].empty()) << i;
    EXPECT_EQ(parallel[i], sequential[i]) << "configuration " << i;
  }
}

TEST(Threads, TwoProfilesOnTwoThreadsGiveTheirOwnSequentialBytes) {
  test::Settings standard, tuned;
  standard.mode = tuned.mode = 1;
  standard.bitrate = tuned.bitrate = 128000;
  tuned.profile = AENC_PROFILE_TUNED;
  const std::vector<uint8_t> a = Encode(standard, 3), b = Encode(tuned, 3);
  // If both profiles gave the same bytes, a mix-up between the threads would go unnoticed below.
  ASSERT_NE(a, b);
  // Thread timing differs from run to run, so the pair is repeated against the same references.
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> pa, pb;
    std::thread ta([&] { pa = Encode(standard, 3); }), tb([&] { pb = Encode(tuned, 3); });
    ta.join();
    tb.join();
    EXPECT_EQ(pa, a);
    EXPECT_EQ(pb, b);
  }
}

TEST(Threads, ConcurrentInitialisationAndClose) {
  // Atomic because all eight threads may increment it; it counts failed rounds out of 8 * 50 =
  // 400.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k) {
        auto c = std::make_unique<AENCContext>();
        if (AENCEntry_C(c.get()) != 1 || AENCCheckParameters_C(c.get()) != 1) ++failures;
        uint32_t last;
        int bits;
        AENCClose_C(c.get(), &last, &bits);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace aenc
