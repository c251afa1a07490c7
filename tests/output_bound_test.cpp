// SPDX-License-Identifier: MIT
// The header's output bounds hold for every call, whatever validated changes
// of rate, layer, mode and profile came before it: every call here writes
// into a buffer of exactly the bound the header names for its configuration,
// placed so that it ends at an unmapped page.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "aenc.h"

namespace {

// `bytes` (a multiple of 4) that end where an inaccessible page starts: a
// write one byte past them faults.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    mapped_ = (bytes + page - 1) / page * page + page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(p);
    if (mprotect(base_ + mapped_ - page, page, PROT_NONE) != 0) return;
    data_ = reinterpret_cast<uint32_t*>(base_ + mapped_ - page - bytes);
  }
  ~GuardedBuffer() {
    if (base_ != nullptr) munmap(base_, mapped_);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  uint32_t* data() { return data_; }

 private:
  uint8_t* base_ = nullptr;
  size_t mapped_ = 0;
  uint32_t* data_ = nullptr;
};

struct Config {
  int layer, sampleRate, mode;
  uint32_t bitrate;
};

// What the header promises for a configuration.
size_t BoundOf(const Config& k) {
  if (k.layer == 2) return AENC_LAYER2_OUTPUT_BYTES;
  const bool mpeg1 = k.sampleRate == 32000 || k.sampleRate == 44100 || k.sampleRate == 48000;
  return mpeg1 ? AENC_LAYER1_OUTPUT_BYTES : AENC_MAX_OUTPUT_BYTES;
}

// Frame length in bytes without padding, by ISO/IEC 11172-3 2.4.3.1: slots of
// 4 bytes in Layer I, 1 byte in Layer II; at 16, 24, 32 and 48 kHz the
// division is exact and no frame is ever padded.
bool Divides(const Config& k) {
  const uint64_t samples = k.layer == 1 ? 384 : 1152;
  const uint64_t slotBits = k.layer == 1 ? 32 : 8;
  return samples * k.bitrate % (slotBits * static_cast<uint64_t>(k.sampleRate)) == 0;
}

size_t PlainFrameBytes(const Config& k) {
  const uint64_t samples = k.layer == 1 ? 384 : 1152;
  const uint64_t slotBytes = k.layer == 1 ? 4 : 1;
  return samples * k.bitrate / (8 * slotBytes * static_cast<uint64_t>(k.sampleRate)) * slotBytes;
}

void Apply(AENCContext* c, const Config& k) {
  c->layer = k.layer;
  c->sampleRate = k.sampleRate;
  c->mode = k.mode;
  c->bitrate = k.bitrate;
}

// Every configuration that validation accepts with the lower sampling
// frequencies open.
std::vector<Config> ValidConfigs() {
  std::vector<Config> all;
  AENCContext c;
  AENCEntry_C(&c);
  AENCSetOption_C(&c, AENC_OPTION_LOWER_SAMPLING_RATES, 1);
  for (int layer : {1, 2}) {
    for (int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
      for (int mode = 0; mode < 4; ++mode) {
        for (uint32_t bitrate = 8000; bitrate <= 448000; bitrate += 8000) {
          const Config k{layer, rate, mode, bitrate};
          Apply(&c, k);
          if (AENCCheckParameters_C(&c)) all.push_back(k);
        }
      }
    }
  }
  AENCGetError_C(&c);
  uint32_t last;
  int bits;
  AENCClose_C(&c, &last, &bits);
  return all;
}

class BoundedStream {
 public:
  BoundedStream() {
    EXPECT_EQ(AENCEntry_C(&c_), 1);
    AENCSetOption_C(&c_, AENC_OPTION_LOWER_SAMPLING_RATES, 1);
  }
  ~BoundedStream() {
    uint32_t last;
    int bits;
    AENCClose_C(&c_, &last, &bits);
  }
  AENCContext* get() { return &c_; }

  // One call into a buffer of exactly the configuration's bound, checked
  // against the frame lengths of the padding rule.
  void Encode(const Config& k, uint32_t seed) {
    Apply(&c_, k);
    ASSERT_EQ(AENCCheckParameters_C(&c_), 1);
    for (int i = 0; i < AENC_SAMPLES_PER_CALL; ++i) {
      seed = seed * 1664525u + 1013904223u;
      left_[i] = static_cast<int32_t>(seed >> 16) - 32768;
      right_[i] = static_cast<int32_t>((seed >> 3) & 0x3FFF) - 8192;
    }
    const size_t bound = BoundOf(k);
    GuardedBuffer out(bound);
    ASSERT_NE(out.data(), nullptr);
    const unsigned words = AENCFrameEncode_C(&c_, left_, right_, nullptr, out.data());
    const size_t frames = k.layer == 1 ? 3 : 1;
    const size_t plain = frames * PlainFrameBytes(k);
    SCOPED_TRACE(testing::Message() << "layer " << k.layer << ", " << k.sampleRate << " Hz, mode "
                                    << k.mode << ", " << k.bitrate << " bit/s");
    EXPECT_EQ(c_.configured, 1);
    EXPECT_LE(4 * words, bound);
    if (Divides(k)) {
      EXPECT_EQ(static_cast<size_t>(c_.outBytes), plain) << "a frame padded where none needs it";
    } else {
      EXPECT_GE(static_cast<size_t>(c_.outBytes), plain);
      EXPECT_LE(static_cast<size_t>(c_.outBytes), plain + frames * (k.layer == 1 ? 4 : 1));
    }
  }

 private:
  AENCContext c_;
  int32_t left_[AENC_SAMPLES_PER_CALL];
  int32_t right_[AENC_SAMPLES_PER_CALL];
};

TEST(OutputBound, HoldsAfterTheChangeThatCarriedPaddingAcrossRates) {
  // 44.1 kHz leaves the padding rule owing part of a slot; carried into a
  // rate whose frames divide exactly, it padded a frame there and the call
  // ran four bytes past AENC_MAX_OUTPUT_BYTES.
  BoundedStream s;
  for (uint32_t call = 0; call < 10; ++call) s.Encode({2, 44100, 0, 384000}, call);
  s.Encode({1, 16000, 0, 256000}, 10);
  s.Encode({1, 16000, 0, 256000}, 11);
  // And into the largest Layer II and Layer I frames at the MPEG-1 rates.
  for (uint32_t call = 0; call < 3; ++call) s.Encode({1, 44100, 0, 448000}, 20 + call);
  s.Encode({2, 32000, 0, 384000}, 30);
  for (uint32_t call = 0; call < 3; ++call) s.Encode({1, 22050, 0, 256000}, 40 + call);
  s.Encode({1, 32000, 0, 448000}, 50);
}

TEST(OutputBound, HoldsForEveryCallOfRandomReconfigurations) {
  const std::vector<Config> configs = ValidConfigs();
  ASSERT_GT(configs.size(), 300u);
  std::mt19937 random(27);
  BoundedStream s;
  for (int step = 0; step < 400; ++step) {
    if (random() % 16 == 0) {
      AENCSetOption_C(s.get(), AENC_OPTION_PROFILE,
                      random() % 2 ? AENC_PROFILE_TUNED : AENC_PROFILE_STANDARD);
    }
    const Config& k = configs[random() % configs.size()];
    const int calls = 1 + static_cast<int>(random() % 3);
    for (int call = 0; call < calls; ++call) s.Encode(k, static_cast<uint32_t>(random()));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
