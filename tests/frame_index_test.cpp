// SPDX-License-Identifier: MIT
// AENC_OPTION_FRAME_INDEX: a stream cut into pieces, each encoded on its own
// context that starts one call early with the frame index of that call, joins
// into the stream of one context byte for byte, at every sampling rate,
// layer, mode and profile.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "signals.h"
#include "test_context.h"

namespace aenc {
namespace {

using test::ScopedContext;

constexpr int kCalls = 64;
// Piece boundaries: the first pieces a call or two long, the rest spread
// over more than a padding period (49 frames at 44.1 kHz and 192 kbit/s).
constexpr int kBoundaries[] = {1, 2, 3, 5, 17, 30, 49, 50, 63};

struct Case {
  int layer, sampleRate, mode;
  uint32_t bitrate;
};

// Music-like input: a chord, a sweep, band-limited noise and clicks, the two
// channels alike but not the same, so that joint stereo and the tuned
// profile's choices move from frame to frame.
struct Input {
  std::vector<int32_t> left, right;
  explicit Input(int rate) {
    const int n = kCalls * AENC_SAMPLES_PER_CALL;
    const std::vector<int32_t> chord = test::Chord(rate, n), sweep = test::Sweep(rate, n, 6000.0),
                               noiseA = test::BandNoise(n, 7, 3000.0),
                               noiseB = test::BandNoise(n, 11, 3000.0),
                               clicks = test::Transients(rate, n);
    left.resize(n);
    right.resize(n);
    for (int i = 0; i < n; ++i) {
      left[i] = chord[i] + noiseA[i] + clicks[i];
      right[i] = sweep[i] / 2 + chord[i] / 2 + noiseB[i] + clicks[i] / 2;
    }
  }
};

bool Configure(AENCContext* c, const Case& k, int profile) {
  c->layer = k.layer;
  c->sampleRate = k.sampleRate;
  c->mode = k.mode;
  c->bitrate = k.bitrate;
  AENCSetOption_C(c, AENC_OPTION_LOWER_SAMPLING_RATES, 1);
  AENCSetOption_C(c, AENC_OPTION_PROFILE, profile);
  return AENCCheckParameters_C(c) == 1;
}

// Calls [first, last) of the input on one context, whose first `drop` calls'
// frames are left out.
std::vector<uint8_t> Encode(AENCContext* c, const Input& in, int first, int last, int drop) {
  std::vector<uint8_t> stream;
  std::vector<int32_t> l(AENC_SAMPLES_PER_CALL), r(AENC_SAMPLES_PER_CALL);
  std::vector<uint32_t> out(AENC_MAX_OUTPUT_BYTES / 4 + 1);
  for (int call = first; call < last; ++call) {
    const size_t at = static_cast<size_t>(call) * AENC_SAMPLES_PER_CALL;
    std::memcpy(l.data(), in.left.data() + at, sizeof(int32_t) * AENC_SAMPLES_PER_CALL);
    std::memcpy(r.data(), in.right.data() + at, sizeof(int32_t) * AENC_SAMPLES_PER_CALL);
    AENCFrameEncode_C(c, l.data(), r.data(), nullptr, out.data());
    EXPECT_EQ(c->configured, 1);
    if (call < first + drop) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    stream.insert(stream.end(), bytes, bytes + c->outBytes);
  }
  return stream;
}

TEST(FrameIndex, PiecesOnTheirOwnContextsJoinIntoTheStreamOfOne) {
  const Case cases[] = {
      {2, 44100, 1, 192000}, {2, 44100, 0, 256000}, {2, 44100, 3, 96000},  {2, 48000, 1, 192000},
      {2, 32000, 0, 192000}, {2, 22050, 1, 96000},  {2, 22050, 3, 48000},  {2, 24000, 0, 96000},
      {2, 16000, 1, 64000},  {2, 16000, 3, 32000},  {1, 44100, 0, 256000}, {1, 44100, 3, 128000},
      {1, 48000, 1, 256000}, {1, 32000, 3, 128000}, {1, 22050, 1, 128000}, {1, 22050, 3, 64000},
      {1, 24000, 0, 128000}, {1, 16000, 1, 128000},
  };
  for (const Case& k : cases) {
    const Input in(k.sampleRate);
    for (int profile : {AENC_PROFILE_STANDARD, AENC_PROFILE_TUNED}) {
      SCOPED_TRACE(testing::Message()
                   << "Layer " << k.layer << ", " << k.sampleRate << " Hz, mode " << k.mode << ", "
                   << k.bitrate << " bit/s, profile " << profile);
      ScopedContext whole;
      ASSERT_TRUE(Configure(whole.get(), k, profile));
      const std::vector<uint8_t> one = Encode(whole.get(), in, 0, kCalls, 0);

      std::vector<uint8_t> joined;
      int first = 0;
      for (size_t b = 0; b <= std::size(kBoundaries); ++b) {
        const int last = b < std::size(kBoundaries) ? kBoundaries[b] : kCalls;
        ScopedContext piece;
        ASSERT_TRUE(Configure(piece.get(), k, profile));
        const int start = first > 0 ? first - 1 : 0;
        const int framesPerCall = k.layer == 1 ? 3 : 1;
        ASSERT_EQ(AENCSetOption_C(piece.get(), AENC_OPTION_FRAME_INDEX, start * framesPerCall), 1);
        const std::vector<uint8_t> part = Encode(piece.get(), in, start, last, first - start);
        joined.insert(joined.end(), part.begin(), part.end());
        first = last;
      }
      EXPECT_EQ(joined.size(), one.size());
      EXPECT_TRUE(joined == one);
    }
  }
}

TEST(FrameIndex, RefusedWhenNegativeUsedOnceAndResetByEntry) {
  const Case k{2, 44100, 0, 192000};
  const Input in(k.sampleRate);
  ScopedContext fresh;
  ASSERT_TRUE(Configure(fresh.get(), k, AENC_PROFILE_STANDARD));
  const std::vector<uint8_t> one = Encode(fresh.get(), in, 0, 8, 0);

  ScopedContext c;
  for (int value : {-1, INT_MIN}) {
    const AENCContext before = *c.get();
    EXPECT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_FRAME_INDEX, value), 0);
    EXPECT_EQ(AENCGetError_C(c.get()), AENC_ERROR_OPTION);
    EXPECT_EQ(std::memcmp(&before, c.get(), sizeof before), 0) << value;
  }
  // Set, then reset by AENCEntry_C: the stream starts at frame 0.
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_FRAME_INDEX, 1), 1);
  uint32_t last = 0;
  int bits = 0;
  AENCClose_C(c.get(), &last, &bits);
  ASSERT_EQ(AENCEntry_C(c.get()), 1);
  ASSERT_TRUE(Configure(c.get(), k, AENC_PROFILE_STANDARD));
  EXPECT_TRUE(Encode(c.get(), in, 0, 8, 0) == one);

  // At 44.1 kHz and 192 kbit/s a frame is 626 + 32/49 bytes: the padding
  // repeats every 49 frames. A large index applies once and the calls after
  // it go on counting: from frame 49 * 10^6 the standard profile's stream is
  // the one from frame 0.
  ScopedContext later;
  ASSERT_TRUE(Configure(later.get(), k, AENC_PROFILE_STANDARD));
  ASSERT_EQ(AENCSetOption_C(later.get(), AENC_OPTION_FRAME_INDEX, 49 * 1000000), 1);
  EXPECT_TRUE(Encode(later.get(), in, 0, 8, 0) == one);
  ASSERT_EQ(AENCSetOption_C(later.get(), AENC_OPTION_FRAME_INDEX, 49 * 1000000 + 1), 1);
  EXPECT_NE(Encode(later.get(), in, 0, 8, 0).size(), one.size());
}

}  // namespace
}  // namespace aenc
