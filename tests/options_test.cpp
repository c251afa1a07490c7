// SPDX-License-Identifier: MIT
// AENC_OPTION_ATH_LEVEL and AENC_OPTION_PRIVATE_BIT, checked on the streams
// with a header and allocation reader of the test's own and with libmpg123.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <ostream>
#include <vector>

#include "decoders.h"
#include "encode_helpers.h"
#include "signals.h"
#include "test_context.h"

namespace aenc {
namespace {

using test::Settings;

// One frame as its header describes it.
struct Header {
  bool mpeg1;
  int layer;
  bool crc;
  int bitrateKbps;
  int sampleRate;
  bool padding;
  bool privateBit;
  int mode;
  size_t bytes;  // the whole frame
};

// Reads the header at p (4 bytes); false when there is no valid one.
bool ReadHeader(const uint8_t* p, Header& h) {
  static constexpr int kLayer1[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                      256, 288, 320, 352, 384, 416, 448};
  static constexpr int kLayer2[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                      128, 160, 192, 224, 256, 320, 384};
  static constexpr int kLower1[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                      128, 144, 160, 176, 192, 224, 256};
  static constexpr int kLower2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const uint32_t w = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                     static_cast<uint32_t>(p[2]) << 8 | p[3];
  if ((w >> 21) != 0x7FF || ((w >> 19) & 3) < 2) return false;
  h.mpeg1 = ((w >> 19) & 1) != 0;
  const int layerCode = (w >> 17) & 3;
  if (layerCode != 3 && layerCode != 2) return false;
  h.layer = 4 - layerCode;
  h.crc = ((w >> 16) & 1) == 0;
  const int index = (w >> 12) & 15, rateIndex = (w >> 10) & 3;
  if (index == 0 || index == 15 || rateIndex == 3) return false;
  const int* table = h.layer == 1 ? (h.mpeg1 ? kLayer1 : kLower1) : (h.mpeg1 ? kLayer2 : kLower2);
  h.bitrateKbps = table[index];
  h.sampleRate = kRates[rateIndex] / (h.mpeg1 ? 1 : 2);
  h.padding = ((w >> 9) & 1) != 0;
  h.privateBit = ((w >> 8) & 1) != 0;
  h.mode = (w >> 6) & 3;
  if (h.layer == 1) {
    h.bytes = static_cast<size_t>(12 * 1000 * h.bitrateKbps / h.sampleRate + h.padding) * 4;
  } else {
    h.bytes = static_cast<size_t>(144 * 1000 * h.bitrateKbps / h.sampleRate + h.padding);
  }
  return true;
}

// Every frame header of a stream, walked by the lengths the headers give;
// ok is false when the walk meets anything but a header or the stream's end.
struct Walk {
  std::vector<Header> headers;
  std::vector<size_t> offsets;
  bool ok = true;
};
Walk WalkFrames(const std::vector<uint8_t>& s) {
  Walk w;
  size_t at = 0;
  while (at + 4 <= s.size()) {
    Header h{};
    if (!ReadHeader(s.data() + at, h) || at + h.bytes > s.size()) {
      w.ok = false;
      return w;
    }
    w.headers.push_back(h);
    w.offsets.push_back(at);
    at += h.bytes;
  }
  w.ok = at == s.size();
  return w;
}

// Layer I single channel: the 4-bit allocation of each subband, added up
// over all frames.
std::vector<int> Layer1MonoAllocation(const std::vector<uint8_t>& s) {
  std::vector<int> sum(32, 0);
  const Walk w = WalkFrames(s);
  EXPECT_TRUE(w.ok);
  for (size_t f = 0; f < w.headers.size(); ++f) {
    EXPECT_EQ(w.headers[f].layer, 1);
    EXPECT_EQ(w.headers[f].mode, 3);
    const uint8_t* p = s.data() + w.offsets[f] + 4 + (w.headers[f].crc ? 2 : 0);
    for (int sb = 0; sb < 32; ++sb) sum[sb] += (p[sb / 2] >> (sb % 2 == 0 ? 4 : 0)) & 15;
  }
  return sum;
}

// The amplitude (16-bit scale) of the tone at freq in one channel of
// interleaved decoded samples, past the first 2 * 1152 samples.
double ToneAmplitude(const std::vector<float>& pcm, int channels, int channel, int rate,
                     double freq) {
  double re = 0, im = 0;
  const size_t frames = pcm.size() / static_cast<size_t>(channels);
  const size_t from = 2304;
  for (size_t i = from; i < frames; ++i) {
    const double x = pcm[i * channels + channel] * 32768.0;
    const double a = 2 * std::numbers::pi * freq * static_cast<double>(i) / rate;
    re += x * std::cos(a);
    im += x * std::sin(a);
  }
  const double n = static_cast<double>(frames - from);
  return 2.0 * std::sqrt(re * re + im * im) / n;
}

std::vector<int32_t> ChordAndTreble(int rate, int samples, double trebleHz,
                                    double trebleAmplitude) {
  std::vector<int32_t> x = test::Chord(rate, samples, 3000.0);
  const std::vector<int32_t> treble = test::Sine(rate, samples, trebleHz, trebleAmplitude);
  for (int i = 0; i < samples; ++i) x[i] += treble[i];
  return x;
}

// A loud chord (to 3.5 kHz) and one quiet treble tone, single channel at
// 48 kHz. Raising the threshold in quiet by 40 dB puts a tone that the
// default level codes under it; lowering it by 40 dB lets through one that
// the default level drops.
struct AthCase {
  int layer, profile;
  uint32_t bitrate;
  double trebleHz, trebleAmplitude;
  int athLevel;
};

std::ostream& operator<<(std::ostream& o, const AthCase& k) {
  return o << "Layer " << k.layer << (k.profile == AENC_PROFILE_TUNED ? " tuned " : " standard ")
           << k.bitrate << " bit/s, " << k.trebleHz << " Hz at " << k.trebleAmplitude << ", "
           << k.athLevel << " dB";
}

class AthLevel : public ::testing::TestWithParam<AthCase> {};

TEST_P(AthLevel, MovesTheQuietTrebleAcrossTheThreshold) {
  const AthCase& k = GetParam();
  const int rate = 48000, samples = 1152 * 40;
  const std::vector<int32_t> x = ChordAndTreble(rate, samples, k.trebleHz, k.trebleAmplitude);
  Settings s;
  s.layer = k.layer;
  s.sampleRate = rate;
  s.mode = 3;
  s.bitrate = k.bitrate;
  s.profile = k.profile;
  const test::Encoded plain = test::EncodeSignal(s, x, {});
  s.athLevel = k.athLevel;
  const test::Encoded moved = test::EncodeSignal(s, x, {});
  ASSERT_TRUE(plain.allConfigured && moved.allConfigured);

  const test::Decoded a = test::DecodeWithMpg123(plain.stream);
  const test::Decoded b = test::DecodeWithMpg123(moved.stream);
  ASSERT_EQ(a.errors + b.errors, 0);
  ASSERT_EQ(b.frames.size(), a.frames.size());
  const double before = ToneAmplitude(a.pcm, 1, 0, rate, k.trebleHz);
  const double after = ToneAmplitude(b.pcm, 1, 0, rate, k.trebleHz);
  // The chord's top note is coded either way.
  EXPECT_NEAR(ToneAmplitude(b.pcm, 1, 0, rate, 3520.0), 1500.0, 30.0);
  const double coded = 0.6 * k.trebleAmplitude, dropped = 0.05 * k.trebleAmplitude;
  if (k.athLevel > 0) {
    EXPECT_GT(before, coded);
    EXPECT_LT(after, dropped);
  } else {
    EXPECT_LT(before, dropped);
    EXPECT_GT(after, coded);
  }
  if (k.layer != 1) return;
  // Layer I's allocation is four bits per subband: the treble's subband has
  // fewer bits when the threshold rises, more when it falls; the chord's
  // subbands (0 to 4) the other way round.
  const int sb = static_cast<int>(k.trebleHz / 750.0);
  const std::vector<int> pa = Layer1MonoAllocation(plain.stream);
  const std::vector<int> pb = Layer1MonoAllocation(moved.stream);
  int chordBefore = 0, chordAfter = 0;
  for (int i = 0; i <= 4; ++i) chordBefore += pa[i], chordAfter += pb[i];
  if (k.athLevel > 0) {
    EXPECT_LT(pb[sb], pa[sb]);
    EXPECT_GT(chordAfter, chordBefore);
  } else {
    EXPECT_GT(pb[sb], pa[sb]);
    EXPECT_LT(chordAfter, chordBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AthLevel,
    ::testing::Values(AthCase{1, AENC_PROFILE_STANDARD, 96000, 14625.0, 30.0, 40},
                      AthCase{1, AENC_PROFILE_TUNED, 96000, 14625.0, 30.0, 40},
                      AthCase{2, AENC_PROFILE_STANDARD, 96000, 14625.0, 10.0, 40},
                      AthCase{2, AENC_PROFILE_TUNED, 96000, 14625.0, 10.0, 40},
                      AthCase{1, AENC_PROFILE_STANDARD, 64000, 17625.0, 300.0, -40},
                      AthCase{1, AENC_PROFILE_TUNED, 64000, 17625.0, 300.0, -40},
                      AthCase{2, AENC_PROFILE_STANDARD, 64000, 17625.0, 300.0, -40},
                      AthCase{2, AENC_PROFILE_TUNED, 64000, 17625.0, 300.0, -40}));

// The private bit: set in every header by the test's own reader and by
// libmpg123, the CRC still right for libmad, and nothing else changed (without
// a CRC the streams differ in that one bit of each frame).
struct PrivateCase {
  int layer, sampleRate, mode;
  uint32_t bitrate;
  int protection, profile;
};

std::ostream& operator<<(std::ostream& o, const PrivateCase& k) {
  return o << "Layer " << k.layer << " " << k.sampleRate << " Hz mode " << k.mode << " "
           << k.bitrate << " bit/s CRC " << k.protection
           << (k.profile == AENC_PROFILE_TUNED ? " tuned" : " standard");
}

class PrivateBit : public ::testing::TestWithParam<PrivateCase> {};

TEST_P(PrivateBit, IsSetInEveryHeaderAndCoveredByTheCrc) {
  const PrivateCase& k = GetParam();
  Settings s;
  s.layer = k.layer;
  s.sampleRate = k.sampleRate;
  s.mode = k.mode;
  s.bitrate = k.bitrate;
  s.protection = k.protection;
  s.profile = k.profile;
  s.lowerSamplingRates = k.sampleRate < 32000 ? 1 : 0;
  const int samples = 1152 * 12;
  const std::vector<int32_t> left = test::Chord(k.sampleRate, samples);
  const std::vector<int32_t> right = test::Sweep(k.sampleRate, samples);
  const test::Encoded plain = test::EncodeSignal(s, left, right);
  s.privateBit = 1;
  const test::Encoded marked = test::EncodeSignal(s, left, right);
  ASSERT_TRUE(plain.allConfigured && marked.allConfigured);
  ASSERT_EQ(marked.stream.size(), plain.stream.size());

  const Walk w = WalkFrames(marked.stream);
  ASSERT_TRUE(w.ok);
  ASSERT_EQ(w.headers.size(), static_cast<size_t>(12 * (k.layer == 1 ? 3 : 1)));
  for (const Header& h : w.headers) {
    EXPECT_TRUE(h.privateBit);
    EXPECT_EQ(h.crc, k.protection == 1);
    EXPECT_EQ(h.mpeg1, k.sampleRate >= 32000);
  }
  for (const Header& h : WalkFrames(plain.stream).headers) EXPECT_FALSE(h.privateBit);

  const test::Decoded d = test::DecodeWithMpg123(marked.stream);
  EXPECT_EQ(d.errors, 0);
  ASSERT_EQ(d.frames.size(), w.headers.size());
  for (const test::FrameInfo& f : d.frames) EXPECT_TRUE(f.privateBit);
  const test::MadResult mad = test::DecodeWithMad(marked.stream);
  EXPECT_EQ(mad.frames, static_cast<int>(w.headers.size()));
  EXPECT_EQ(mad.crcErrors + mad.otherErrors, 0);

  // The same frames but for the bit (and, with a CRC, the CRC's two bytes).
  std::vector<uint8_t> cleared = marked.stream;
  for (size_t at : w.offsets) {
    cleared[at + 3 - 1] &= 0xFEu;  // the private bit is the third byte's last
    if (k.protection == 1) {
      cleared[at + 4] = plain.stream[at + 4];
      cleared[at + 5] = plain.stream[at + 5];
      EXPECT_NE(std::memcmp(&marked.stream[at + 4], &plain.stream[at + 4], 2), 0)
          << "the CRC must cover the private bit";
    }
  }
  EXPECT_EQ(cleared, plain.stream);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateBit,
    ::testing::Values(PrivateCase{2, 44100, 0, 192000, 1, AENC_PROFILE_STANDARD},
                      PrivateCase{2, 48000, 1, 128000, 0, AENC_PROFILE_TUNED},
                      PrivateCase{2, 32000, 3, 64000, 1, AENC_PROFILE_TUNED},
                      PrivateCase{2, 22050, 2, 96000, 1, AENC_PROFILE_STANDARD},
                      PrivateCase{1, 44100, 0, 384000, 1, AENC_PROFILE_STANDARD},
                      PrivateCase{1, 48000, 3, 128000, 0, AENC_PROFILE_STANDARD},
                      PrivateCase{1, 16000, 1, 128000, 1, AENC_PROFILE_TUNED}));

// Out-of-range values are refused with AENC_ERROR_OPTION and change nothing;
// each value in range is taken; AENCEntry_C resets both options, so that the
// next stream is the default one byte for byte.
TEST(AthAndPrivateOptions, RangesAndReset) {
  struct Case {
    int option, lowest, highest;
  } cases[] = {{AENC_OPTION_ATH_LEVEL, -40, 40}, {AENC_OPTION_PRIVATE_BIT, 0, 1}};
  test::ScopedContext c;
  for (const Case& k : cases) {
    for (int value :
         {k.lowest - 1, k.highest + 1, k.lowest - 1000, k.highest + 1000, INT32_MIN, INT32_MAX}) {
      const AENCContext before = *c.get();
      EXPECT_EQ(AENCSetOption_C(c.get(), k.option, value), 0) << k.option << " " << value;
      EXPECT_EQ(AENCGetError_C(c.get()), AENC_ERROR_OPTION);
      EXPECT_EQ(std::memcmp(&before, c.get(), sizeof before), 0) << k.option << " " << value;
    }
    for (int value = k.lowest; value <= k.highest; ++value) {
      EXPECT_EQ(AENCSetOption_C(c.get(), k.option, value), 1) << k.option << " " << value;
      EXPECT_EQ(AENCGetError_C(c.get()), AENC_ERROR_NONE);
    }
  }
  // A refused value keeps the one set before.
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_ATH_LEVEL, 12), 1);
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_ATH_LEVEL, 41), 0);
  EXPECT_EQ(c.internal().athLevel, 12);
  AENCGetError_C(c.get());

  const std::vector<int32_t> x = ChordAndTreble(44100, 1152 * 8, 14625.0, 30.0);
  auto encode = [&](AENCContext* host) {
    std::vector<uint8_t> stream;
    std::vector<int32_t> l(1152), r(1152);
    std::vector<uint32_t> out(AENC_MAX_OUTPUT_BYTES / 4);
    EXPECT_EQ(AENCCheckParameters_C(host), 1);
    for (size_t at = 0; at < x.size(); at += 1152) {
      std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(at), 1152, l.begin());
      r = l;
      AENCFrameEncode_C(host, l.data(), r.data(), nullptr, out.data());
      const uint8_t* b = reinterpret_cast<const uint8_t*>(out.data());
      stream.insert(stream.end(), b, b + host->outBytes);
    }
    return stream;
  };
  const std::vector<uint8_t> fresh = encode(c.get());  // ATH 12, private bit 1
  EXPECT_TRUE(WalkFrames(fresh).headers.at(0).privateBit);
  uint32_t last = 0;
  int bits = 0;
  AENCClose_C(c.get(), &last, &bits);
  ASSERT_EQ(AENCEntry_C(c.get()), 1);
  const std::vector<uint8_t> reset = encode(c.get());
  test::ScopedContext d;
  const std::vector<uint8_t> plain = encode(d.get());
  EXPECT_EQ(reset, plain);
  EXPECT_NE(fresh, plain);
  // Setting the defaults explicitly changes no byte either.
  test::ScopedContext e;
  AENCSetOption_C(e.get(), AENC_OPTION_ATH_LEVEL, 0);
  AENCSetOption_C(e.get(), AENC_OPTION_PRIVATE_BIT, 0);
  EXPECT_EQ(encode(e.get()), plain);
}

}  // namespace
}  // namespace aenc
