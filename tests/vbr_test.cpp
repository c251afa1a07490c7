// SPDX-License-Identifier: MIT
// Variable bit rate and free format through the public entry points, checked
// by decoders: libmpg123 decodes every stream, libmad checks the CRCs (and
// decodes free format, which libmpg123 mis-decodes when frames are padded),
// FFmpeg decodes the VBR streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "decoders.h"
#include "encode_helpers.h"
#include "interface/context.h"
#include "signals.h"

namespace aenc {
namespace {

using test::Settings;

constexpr int kDelay = 481;  // the filterbanks' delay in samples

// One frame header as the stream carries it.
struct Header {
  bool mpeg1;
  int layer;
  int bitrateIndex;
  int rateIndex;
  bool padded;
  int mode;
};

Header ReadHeader(const uint8_t* b) {
  return {((b[1] >> 3) & 1) != 0, 4 - ((b[1] >> 1) & 3),  b[2] >> 4,
          (b[2] >> 2) & 3,        ((b[2] >> 1) & 1) != 0, b[3] >> 6};
}

// The rate in bit/s of a header's bit-rate index.
uint32_t RateOf(const Header& h) {
  static constexpr uint32_t kLists[4][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  return 1000 * kLists[(h.mpeg1 ? 0 : 2) + (h.layer == 1 ? 0 : 1)][h.bitrateIndex];
}

// A frame's length in bytes at rate bit/s.
size_t FrameBytes(const Header& h, uint32_t rate, int sampleRate) {
  const uint64_t slots = (h.layer == 1 ? 12ull : 144ull) * rate / static_cast<uint64_t>(sampleRate);
  return static_cast<size_t>((slots + (h.padded ? 1 : 0)) * (h.layer == 1 ? 4 : 1));
}

// Every frame of a stream, its rate from the header, or fixed (free format).
// Empty when the frames do not tile the stream exactly.
std::vector<Header> WalkFrames(const std::vector<uint8_t>& stream, int sampleRate,
                               uint32_t freeRate = 0) {
  std::vector<Header> frames;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    if (stream[at] != 0xFF || (stream[at + 1] & 0xE0) != 0xE0) return {};
    const Header h = ReadHeader(&stream[at]);
    const uint32_t rate = freeRate != 0 ? freeRate : RateOf(h);
    if (rate == 0) return {};
    frames.push_back(h);
    at += FrameBytes(h, rate, sampleRate);
  }
  if (at != stream.size()) return {};
  return frames;
}

// Level and SNR of channel ch of the decoded output against the input, over
// [from, to) input samples, at the codec's delay.
struct Match {
  double snr = 0;
  double levelRatio = 0;
};
Match Compare(const std::vector<int32_t>& in, const std::vector<float>& pcm, int channels, int ch,
              size_t from, size_t to) {
  double signal = 0, noise = 0, out = 0;
  for (size_t i = from; i < to; ++i) {
    const size_t j = (i + kDelay) * static_cast<size_t>(channels) + static_cast<size_t>(ch);
    if (j >= pcm.size()) break;
    const double x = in[i] / 32768.0, y = pcm[j];
    signal += x * x;
    out += y * y;
    noise += (x - y) * (x - y);
  }
  return {10.0 * std::log10(signal / (noise + 1e-30)), std::sqrt(out / (signal + 1e-30))};
}

// A signal whose needs change: silence, a quiet chord, loud noise against a
// sweep, then a loud chord; not a whole number of calls long.
constexpr int kSection = 1152 * 7;
constexpr int kSignalSamples = 4 * kSection - 300;
void MakeVaryingSignal(int rate, std::vector<int32_t>& l, std::vector<int32_t>& r) {
  const std::vector<int32_t> quiet = test::Chord(rate, kSection, 400.0);
  const std::vector<int32_t> noise = test::BandNoise(kSection, 5, 9000.0);
  const std::vector<int32_t> sweep = test::Sweep(rate, kSection, 9000.0);
  const std::vector<int32_t> chord = test::Chord(rate, kSection, 9000.0);
  l.assign(kSection, 0);
  r.assign(kSection, 0);
  l.insert(l.end(), quiet.begin(), quiet.end());
  r.insert(r.end(), quiet.begin(), quiet.end());
  l.insert(l.end(), noise.begin(), noise.end());
  r.insert(r.end(), sweep.begin(), sweep.end());
  l.insert(l.end(), chord.begin(), chord.end());
  r.insert(r.end(), chord.begin(), chord.end());
  l.resize(kSignalSamples);
  r.resize(kSignalSamples);
}

// The calls that bring every input sample out: input plus delay.
int CallsFor(int samples) { return (samples + kDelay + 1151) / 1152; }

// Encodes calls of 1152 samples until input plus delay is out.
test::Encoded Encode(const Settings& s, const std::vector<int32_t>& l,
                     const std::vector<int32_t>& r) {
  std::vector<int32_t> left = l, right = r;
  const size_t total = static_cast<size_t>(CallsFor(static_cast<int>(l.size()))) * 1152;
  left.resize(total, 0);
  if (!right.empty()) right.resize(total, 0);
  return test::EncodeSignal(s, left, right);
}

// Whether validation takes rate as the constant rate of s's stream.
bool IsTableRate(Settings s, uint32_t rate) {
  s.vbr = 0;
  s.bitrate = rate;
  auto c = std::make_unique<AENCContext>();
  if (!AENCEntry_C(c.get())) return false;
  test::Apply(c.get(), s);
  const int ok = AENCCheckParameters_C(c.get());
  AENCClose_C(c.get(), nullptr, nullptr);
  return ok == 1;
}

struct VbrCase {
  int layer, rate, mode;
  uint32_t highest, lowest;  // lowest 0: the option's default
  int level, profile;
};

std::string NameOf(const ::testing::TestParamInfo<VbrCase>& info) {
  const VbrCase& k = info.param;
  return "L" + std::to_string(k.layer) + "_" + std::to_string(k.rate) + "_m" +
         std::to_string(k.mode) + "_" + std::to_string(k.lowest / 1000) + "to" +
         std::to_string(k.highest / 1000) + "_level" + (k.level < 0 ? "M" : "") +
         std::to_string(std::abs(k.level)) + (k.profile == AENC_PROFILE_TUNED ? "_tuned" : "");
}

Settings SettingsOf(const VbrCase& k) {
  Settings s;
  s.layer = k.layer;
  s.sampleRate = k.rate;
  s.mode = k.mode;
  s.bitrate = k.highest;
  s.profile = k.profile;
  s.lowerSamplingRates = k.rate < 32000 ? 1 : 0;
  s.vbr = 1;
  s.vbrLevel = k.level;
  s.vbrMinBitrate = k.lowest;
  return s;
}

class VbrTrip : public ::testing::TestWithParam<VbrCase> {};

// Each frame at a rate of the list within the range, the stream decoded by
// three decoders to the input's length plus the delay, every CRC right, the
// signal back at its level.
TEST_P(VbrTrip, ThreeDecodersAndEveryRateInRange) {
  const VbrCase& k = GetParam();
  const Settings s = SettingsOf(k);
  std::vector<int32_t> l, r;
  MakeVaryingSignal(k.rate, l, r);
  if (k.mode == 3) r.clear();
  const test::Encoded e = Encode(s, l, r);
  ASSERT_TRUE(e.allConfigured);
  const int calls = CallsFor(kSignalSamples);
  const int channels = k.mode == 3 ? 1 : 2;

  const std::vector<Header> frames = WalkFrames(e.stream, k.rate);
  ASSERT_EQ(frames.size(), static_cast<size_t>(calls * (k.layer == 1 ? 3 : 1)));
  const uint32_t lowest = k.lowest;  // (0: any rate of the list that the mode allows)
  std::set<uint32_t> used;
  for (const Header& h : frames) {
    const uint32_t rate = RateOf(h);
    used.insert(rate);
    EXPECT_LE(rate, k.highest);
    EXPECT_GE(rate, lowest);
    EXPECT_TRUE(IsTableRate(s, rate)) << rate;
  }
  // Silence and loud noise do not take one rate (unless the range is one).
  if (k.lowest != k.highest) EXPECT_GE(used.size(), 2u);
  // A Layer I call's three frames share one rate.
  for (size_t f = 0; k.layer == 1 && f + 2 < frames.size(); f += 3) {
    EXPECT_EQ(frames[f].bitrateIndex, frames[f + 1].bitrateIndex);
    EXPECT_EQ(frames[f].bitrateIndex, frames[f + 2].bitrateIndex);
  }
  // No call writes more than the buffer constants allow.
  const int bound = k.rate < 32000 ? AENC_MAX_OUTPUT_BYTES
                    : k.layer == 2 ? AENC_LAYER2_OUTPUT_BYTES
                                   : AENC_LAYER1_OUTPUT_BYTES;
  for (int bytes : e.callBytes) EXPECT_LE(bytes + 4, bound);

  const test::Decoded d = test::DecodeWithMpg123(e.stream);
  ASSERT_EQ(d.errors, 0);
  ASSERT_EQ(d.pcm.size(), static_cast<size_t>(calls) * 1152 * channels);
  ASSERT_GE(d.pcm.size() / channels, static_cast<size_t>(kSignalSamples + kDelay));
  const test::MadResult mad = test::DecodeWithMad(e.stream);
  EXPECT_EQ(mad.frames, static_cast<int>(frames.size()));
  EXPECT_EQ(mad.crcErrors, 0);
  EXPECT_EQ(mad.otherErrors, 0);
  // (FFmpeg's Layer I CRC counts two full channels of allocation fields in
  // joint stereo, where the bound leaves one: its check is left out there.)
  const test::FfmpegResult ff =
      test::DecodeWithFfmpeg(e.stream, channels, !(k.layer == 1 && k.mode == 1));
  EXPECT_TRUE(ff.ran);
  EXPECT_EQ(ff.messages, 0) << ff.firstMessage;
  EXPECT_EQ(ff.samples, static_cast<long>(calls) * 1152);

  // The loud sections come back at their level.
  for (int ch = 0; ch < channels; ++ch) {
    const std::vector<int32_t>& in = ch == 0 ? l : r;
    const Match m = Compare(in, d.pcm, channels, ch, 2 * kSection + 1152, 4 * kSection - 1152);
    EXPECT_NEAR(m.levelRatio, 1.0, 0.1) << "channel " << ch;
    EXPECT_GT(m.snr, k.mode == 1 && ch == 1 ? 3.0 : 8.0) << "channel " << ch;
  }
}

constexpr int kStd = AENC_PROFILE_STANDARD, kTuned = AENC_PROFILE_TUNED;

INSTANTIATE_TEST_SUITE_P(
    Vbr, VbrTrip,
    ::testing::Values(
        VbrCase{2, 48000, 0, 384000, 0, 0, kTuned}, VbrCase{2, 44100, 1, 384000, 0, -10, kTuned},
        VbrCase{2, 44100, 1, 256000, 128000, 10, kStd}, VbrCase{2, 32000, 2, 384000, 0, 5, kStd},
        VbrCase{2, 48000, 3, 192000, 0, 0, kTuned}, VbrCase{2, 44100, 3, 192000, 48000, -5, kStd},
        VbrCase{2, 44100, 0, 192000, 192000, 0, kTuned}, VbrCase{1, 48000, 0, 448000, 0, 0, kTuned},
        VbrCase{1, 44100, 1, 384000, 128000, -10, kStd},
        VbrCase{1, 32000, 3, 224000, 0, 10, kTuned}, VbrCase{2, 24000, 1, 160000, 0, 0, kTuned},
        VbrCase{2, 22050, 0, 160000, 32000, 10, kStd}, VbrCase{2, 16000, 3, 160000, 0, -10, kTuned},
        VbrCase{1, 22050, 2, 256000, 0, 0, kTuned}, VbrCase{1, 16000, 3, 256000, 64000, 5, kStd}),
    NameOf);

// The level buys margin: more bytes and less noise as it rises, in both
// profiles.
TEST(Vbr, HigherLevelsSpendMoreBitsForLessNoise) {
  for (int profile : {kStd, kTuned}) {
    std::vector<int32_t> l, r;
    MakeVaryingSignal(44100, l, r);
    double lastSnr = -1e9;
    size_t lastBytes = 0;
    for (int level : {-10, 0, 10}) {
      const Settings s = SettingsOf({2, 44100, 0, 384000, 0, level, profile});
      const test::Encoded e = Encode(s, l, r);
      const test::Decoded d = test::DecodeWithMpg123(e.stream);
      ASSERT_EQ(d.errors, 0);
      const double snr = Compare(l, d.pcm, 2, 0, 2 * kSection, 4 * kSection - 1152).snr;
      EXPECT_GT(e.stream.size(), lastBytes + lastBytes / 20) << profile << " " << level;
      EXPECT_GT(snr, lastSnr + 1.0) << profile << " " << level;
      lastBytes = e.stream.size();
      lastSnr = snr;
    }
  }
}

// With one rate to choose from, VBR is that rate's constant-rate stream,
// byte for byte: the rate's configuration, budgets and padding are the same.
TEST(Vbr, ARangeOfOneRateIsThatRatesStream) {
  for (int profile : {kStd, kTuned}) {
    for (const auto& [layer, rate, mode, bitrate] :
         std::vector<std::tuple<int, int, int, uint32_t>>{{2, 44100, 0, 192000},
                                                          {2, 48000, 3, 64000},
                                                          {1, 44100, 1, 128000},
                                                          {2, 22050, 1, 56000}}) {
      std::vector<int32_t> l, r;
      MakeVaryingSignal(rate, l, r);
      if (mode == 3) r.clear();
      Settings s = SettingsOf({layer, rate, mode, bitrate, bitrate, 3, profile});
      const test::Encoded vbr = Encode(s, l, r);
      s.vbr = 0;
      const test::Encoded cbr = Encode(s, l, r);
      ASSERT_FALSE(cbr.stream.empty());
      EXPECT_TRUE(vbr.stream == cbr.stream) << layer << " " << rate << " " << bitrate;
    }
  }
}

// A share of ancillary data that the highest rate carries but the lowest does
// not is refused; raising the lowest rate makes room, and every frame then
// carries the host's bits.
TEST(Vbr, AncillaryDataMustFitTheLowestRate) {
  Settings s = SettingsOf({2, 48000, 0, 384000, 0, 0, kStd});
  s.ancillaryUnitBits = 8;
  s.ancillaryUnitsPerCall = 185;  // 1480 bits: more than a 64 kbit/s frame holds beside its fields
  auto c = std::make_unique<AENCContext>();
  ASSERT_EQ(AENCEntry_C(c.get()), 1);
  test::Apply(c.get(), s);
  EXPECT_EQ(AENCCheckParameters_C(c.get()), 0);
  EXPECT_EQ(AENCGetError_C(c.get()), AENC_ERROR_ANCILLARY);
  s.vbr = 0;
  s.bitrate = 64000;
  test::Apply(c.get(), s);
  AENCSetOption_C(c.get(), AENC_OPTION_VBR, 0);
  EXPECT_EQ(AENCCheckParameters_C(c.get()), 0);  // the same share at that constant rate
  AENCClose_C(c.get(), nullptr, nullptr);

  s = SettingsOf({2, 48000, 0, 384000, 128000, 0, kStd});
  s.ancillaryUnitBits = 8;
  s.ancillaryUnitsPerCall = 185;
  std::vector<int32_t> l, r;
  MakeVaryingSignal(48000, l, r);
  std::vector<uint32_t> ancillary(47);
  for (size_t i = 0; i < ancillary.size(); ++i)
    ancillary[i] = 0x5A000000u + static_cast<uint32_t>(i);
  std::vector<int32_t> left = l, right = r;
  left.resize(static_cast<size_t>(CallsFor(kSignalSamples)) * 1152, 0);
  right.resize(left.size(), 0);
  const test::Encoded e = test::EncodeSignal(s, left, right, ancillary);
  ASSERT_TRUE(e.allConfigured);
  const std::vector<Header> frames = WalkFrames(e.stream, 48000);
  ASSERT_FALSE(frames.empty());
  // Each frame ends in the 185 bytes.
  size_t at = 0;
  std::set<uint32_t> used;
  for (const Header& h : frames) {
    const size_t bytes = FrameBytes(h, RateOf(h), 48000);
    used.insert(RateOf(h));
    for (size_t i = 0; i < 185; ++i) {
      const uint32_t word = ancillary[i / 4];
      const uint8_t expected = static_cast<uint8_t>(word >> (24 - 8 * (i % 4)));
      ASSERT_EQ(e.stream[at + bytes - 185 + i], expected) << "frame at " << at;
    }
    at += bytes;
  }
  EXPECT_GE(used.size(), 2u);
  EXPECT_EQ(test::DecodeWithMad(e.stream).crcErrors, 0);
}

// The options' values and validation's refusals, each with its code.
TEST(Vbr, ValidationRefusesWhatTheOptionsCannotDo) {
  struct Case {
    const char* what;
    Settings s;
    int dab;
    int expected;
  };
  auto vbr = [](int layer, int rate, int mode, uint32_t highest, uint32_t lowest) {
    return SettingsOf({layer, rate, mode, highest, lowest, 0, kStd});
  };
  auto free = [](int layer, int rate, int mode, uint32_t bitrate) {
    Settings s;
    s.layer = layer;
    s.sampleRate = rate;
    s.mode = mode;
    s.bitrate = bitrate;
    s.lowerSamplingRates = rate < 32000 ? 1 : 0;
    s.freeFormat = 1;
    return s;
  };
  Settings vbrAndFree = vbr(2, 48000, 0, 384000, 0);
  vbrAndFree.freeFormat = 1;
  const Case cases[] = {
      {"lowest above highest", vbr(2, 48000, 0, 192000, 256000), 0, AENC_ERROR_BITRATE},
      {"lowest not for the mode", vbr(2, 48000, 0, 384000, 32000), 0, AENC_ERROR_BITRATE},
      {"lowest of another list", vbr(2, 48000, 0, 384000, 8000), 0, AENC_ERROR_BITRATE},
      {"highest not for the mode", vbr(2, 48000, 3, 384000, 0), 0, AENC_ERROR_BITRATE},
      {"VBR with DAB frames", vbr(2, 48000, 0, 192000, 0), 1, AENC_ERROR_BITRATE},
      {"VBR with free format", vbrAndFree, 0, AENC_ERROR_BITRATE},
      {"VBR accepted", vbr(1, 32000, 0, 448000, 64000), 0, AENC_ERROR_NONE},
      {"VBR at a lower rate", vbr(2, 24000, 3, 160000, 8000), 0, AENC_ERROR_NONE},
      {"free: not whole kbit/s", free(2, 48000, 0, 100500), 0, AENC_ERROR_BITRATE},
      {"free: above the list", free(2, 48000, 0, 385000), 0, AENC_ERROR_BITRATE},
      {"free: below the mode's lowest", free(2, 48000, 0, 63000), 0, AENC_ERROR_BITRATE},
      {"free: Layer I above its list", free(1, 44100, 0, 449000), 0, AENC_ERROR_BITRATE},
      {"free: lower rates above theirs", free(2, 24000, 0, 161000), 0, AENC_ERROR_BITRATE},
      {"free: with DAB frames", free(2, 48000, 0, 192000), 1, AENC_ERROR_BITRATE},
      {"free: any whole kbit/s", free(2, 44100, 0, 201000), 0, AENC_ERROR_NONE},
      {"free: mono up to the list's top", free(2, 48000, 3, 384000), 0, AENC_ERROR_NONE},
      {"free: Layer I top", free(1, 48000, 0, 448000), 0, AENC_ERROR_NONE},
      {"free: lower rates", free(2, 22050, 3, 9000), 0, AENC_ERROR_NONE},
  };
  for (const Case& k : cases) {
    auto c = std::make_unique<AENCContext>();
    ASSERT_EQ(AENCEntry_C(c.get()), 1);
    test::Apply(c.get(), k.s);
    if (k.dab != 0) ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_DAB, 1), 1);
    const int ok = AENCCheckParameters_C(c.get());
    EXPECT_EQ(ok == 1 ? AENC_ERROR_NONE : AENCGetError_C(c.get()), k.expected) << k.what;
    AENCClose_C(c.get(), nullptr, nullptr);
  }
}

// AENCEntry_C resets every option: the next stream is a constant-rate one.
TEST(Vbr, EntryResetsTheOptions) {
  auto c = std::make_unique<AENCContext>();
  ASSERT_EQ(AENCEntry_C(c.get()), 1);
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_VBR, 1), 1);
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_VBR_LEVEL, -7), 1);
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_VBR_MIN_BITRATE, 128000), 1);
  ASSERT_EQ(AENCSetOption_C(c.get(), AENC_OPTION_FREE_FORMAT, 1), 1);
  AENCClose_C(c.get(), nullptr, nullptr);
  ASSERT_EQ(AENCEntry_C(c.get()), 1);
  const Context& in = ContextOf(c.get());
  EXPECT_EQ(in.vbr, 0);
  EXPECT_EQ(in.vbrLevel, 0);
  EXPECT_EQ(in.vbrMinBitrate, 0u);
  EXPECT_EQ(in.freeFormat, 0);
  // The host's bitrate is what it set, after VBR calls too.
  AENCSetOption_C(c.get(), AENC_OPTION_VBR, 1);
  c->bitrate = 384000;
  ASSERT_EQ(AENCCheckParameters_C(c.get()), 1);
  std::vector<int32_t> l(1152, 0), r(1152, 0);
  std::vector<uint32_t> out(AENC_MAX_OUTPUT_BYTES / 4);
  AENCFrameEncode_C(c.get(), l.data(), r.data(), nullptr, out.data());
  EXPECT_EQ(c->bitrate, 384000u);
  EXPECT_LT(c->outBytes, 384 * 3);  // silence: a lower rate than the highest
  AENCClose_C(c.get(), nullptr, nullptr);
}

struct FreeCase {
  int layer, rate, mode;
  uint32_t bitrate;
  int profile;
};

class FreeFormatTrip : public ::testing::TestWithParam<FreeCase> {};

// What each decoder makes of free format, as measured (libmad 0.15.1b,
// libmpg123 1.31, FFmpeg 5.1); none has to support it.
struct FreeFormatDecoders {
  bool mad;           // libmad: every frame, the sound right
  bool mpg123Length;  // libmpg123: every frame
  bool mpg123Sound;   // and the sound right
};
FreeFormatDecoders WhatDecodersDo(const FreeCase& k, bool padded) {
  FreeFormatDecoders d;
  // libmad finds no Layer I free-format frame after the first at 48 and
  // 24 kHz; everything else it decodes.
  d.mad = k.layer == 2 || (k.rate != 48000 && k.rate != 24000);
  // libmpg123 stops at the first padded Layer I frame, and mis-decodes
  // Layer II at 32 kHz and padded Layer II frames at 44.1 kHz (their length
  // it gets right).
  d.mpg123Length = k.layer == 2 || !padded;
  d.mpg123Sound =
      d.mpg123Length && !(k.layer == 2 && (k.rate == 32000 || (k.rate == 44100 && padded)));
  return d;
}

// Free-format frames: bit-rate index 0 and the length of the rate, padded
// exactly where the mean length is not whole; each decoder's result checked
// against what it is known to do, the sound by the decoders that decode it.
// FFmpeg's demuxer finds no free-format frame at all.
TEST_P(FreeFormatTrip, FramesOfTheRateAndWhatEachDecoderMakesOfThem) {
  const FreeCase& k = GetParam();
  Settings s;
  s.layer = k.layer;
  s.sampleRate = k.rate;
  s.mode = k.mode;
  s.bitrate = k.bitrate;
  s.profile = k.profile;
  s.lowerSamplingRates = k.rate < 32000 ? 1 : 0;
  s.freeFormat = 1;
  std::vector<int32_t> l, r;
  MakeVaryingSignal(k.rate, l, r);
  if (k.mode == 3) r.clear();
  const test::Encoded e = Encode(s, l, r);
  ASSERT_TRUE(e.allConfigured);
  const int calls = CallsFor(kSignalSamples);
  const int channels = k.mode == 3 ? 1 : 2;
  const size_t samples = static_cast<size_t>(calls) * 1152 * channels;
  const std::vector<Header> frames = WalkFrames(e.stream, k.rate, k.bitrate);
  ASSERT_EQ(frames.size(), static_cast<size_t>(calls * (k.layer == 1 ? 3 : 1)));
  bool padded = false;
  for (const Header& h : frames) {
    EXPECT_EQ(h.bitrateIndex, 0);
    padded = padded || h.padded;
  }
  const uint64_t slotBits = k.layer == 1 ? 32 : 8, frameSamples = k.layer == 1 ? 384 : 1152;
  EXPECT_EQ(padded, frameSamples * k.bitrate % (slotBits * static_cast<uint64_t>(k.rate)) != 0);
  const FreeFormatDecoders expected = WhatDecodersDo(k, padded);
  const double floor = k.bitrate / channels >= 64000 ? 10.0 : 4.0;

  const test::MadResult mad = test::DecodeWithMad(e.stream);
  EXPECT_EQ(mad.crcErrors, 0);
  EXPECT_EQ(mad.pcm.size() == samples && mad.otherErrors == 0, expected.mad);
  if (expected.mad) {
    for (int ch = 0; ch < channels; ++ch) {
      const Match m =
          Compare(ch == 0 ? l : r, mad.pcm, channels, ch, 2 * kSection + 1152, 4 * kSection - 1152);
      EXPECT_NEAR(m.levelRatio, 1.0, 0.1) << "channel " << ch;
      EXPECT_GT(m.snr, floor) << "channel " << ch;
    }
  }

  const test::Decoded d = test::DecodeWithMpg123(e.stream);
  EXPECT_EQ(d.pcm.size() == samples && d.errors == 0, expected.mpg123Length);
  if (expected.mpg123Length) {
    const Match m = Compare(l, d.pcm, channels, 0, 2 * kSection + 1152, 4 * kSection - 1152);
    EXPECT_EQ(m.snr > floor, expected.mpg123Sound) << m.snr;
  }

  EXPECT_EQ(test::DecodeWithFfmpeg(e.stream, channels).samples, 0);
}

INSTANTIATE_TEST_SUITE_P(
    FreeFormat, FreeFormatTrip,
    ::testing::Values(FreeCase{2, 48000, 0, 200000, kStd}, FreeCase{2, 44100, 1, 201000, kTuned},
                      FreeCase{2, 44100, 0, 192000, kStd}, FreeCase{2, 44100, 3, 100000, kStd},
                      FreeCase{2, 32000, 3, 100000, kStd}, FreeCase{2, 32000, 0, 384000, kTuned},
                      FreeCase{2, 48000, 3, 384000, kTuned}, FreeCase{2, 48000, 0, 64000, kStd},
                      FreeCase{2, 24000, 0, 100000, kTuned}, FreeCase{2, 22050, 3, 50000, kStd},
                      FreeCase{2, 16000, 1, 37000, kStd}, FreeCase{1, 48000, 0, 300000, kStd},
                      FreeCase{1, 44100, 2, 250000, kTuned}, FreeCase{1, 32000, 3, 100000, kStd},
                      FreeCase{1, 32000, 0, 192000, kTuned}, FreeCase{1, 24000, 0, 100000, kStd},
                      FreeCase{1, 16000, 0, 100000, kTuned}),
    [](const ::testing::TestParamInfo<FreeCase>& p) {
      const FreeCase& k = p.param;
      return "L" + std::to_string(k.layer) + "_" + std::to_string(k.rate) + "_m" +
             std::to_string(k.mode) + "_" + std::to_string(k.bitrate / 1000) +
             (k.profile == kTuned ? "_tuned" : "");
    });

// Streams whose frames code fewer subbands than their allocation table has
// give the same bytes whatever the host's storage held before AENCEntry_C: a
// free-format rate between the table's rates (48 kHz at 35 kbit/s per
// channel: the row of 8 subbands, the table of 27), which codes every
// subband of the table, and the tuned profile's narrower rows at the lower
// sampling rates, constant and variable rate.
TEST(FreeFormat, EveryTableSubbandWhateverTheStorageHeld) {
  struct Case {
    int rate;
    uint32_t bitrate;
    int freeFormat, profile, mode, vbr;
  };
  for (const Case k : {Case{48000, 70000, 1, AENC_PROFILE_STANDARD, 0, 0},
                       Case{44100, 100000, 1, AENC_PROFILE_STANDARD, 0, 0},
                       Case{32000, 100000, 1, AENC_PROFILE_STANDARD, 0, 0},
                       Case{24000, 64000, 0, AENC_PROFILE_TUNED, 1, 0},
                       Case{22050, 96000, 0, AENC_PROFILE_TUNED, 1, 0},
                       Case{16000, 32000, 0, AENC_PROFILE_TUNED, 3, 0},
                       Case{24000, 160000, 0, AENC_PROFILE_TUNED, 1, 1}}) {
    const int rate = k.rate;
    const uint32_t bitrate = k.bitrate;
    std::vector<int32_t> l, r;
    MakeVaryingSignal(rate, l, r);
    std::vector<uint8_t> streams[2];
    for (int fill : {0x00, 0x7F}) {
      auto storage = std::make_unique<AENCContext>();
      std::memset(storage.get(), fill, sizeof(AENCContext));
      AENCContext* c = storage.get();
      ASSERT_EQ(AENCEntry_C(c), 1);
      Settings s;
      s.sampleRate = rate;
      s.bitrate = bitrate;
      s.freeFormat = k.freeFormat;
      s.profile = k.profile;
      s.mode = k.mode;
      s.vbr = k.vbr;
      s.lowerSamplingRates = rate < 32000 ? 1 : 0;
      test::Apply(c, s);
      ASSERT_EQ(AENCCheckParameters_C(c), 1);
      std::vector<uint32_t> out(AENC_MAX_OUTPUT_BYTES / 4);
      std::vector<int32_t> left(1152), right(1152);
      for (size_t at = 0; at + 1152 <= l.size(); at += 1152) {
        std::copy_n(l.begin() + static_cast<long>(at), 1152, left.begin());
        std::copy_n(r.begin() + static_cast<long>(at), 1152, right.begin());
        AENCFrameEncode_C(c, left.data(), right.data(), nullptr, out.data());
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.data());
        streams[fill != 0].insert(streams[fill != 0].end(), bytes, bytes + c->outBytes);
      }
      AENCClose_C(c, nullptr, nullptr);
    }
    EXPECT_TRUE(streams[0] == streams[1]) << rate << " " << bitrate;
    const test::MadResult mad = test::DecodeWithMad(streams[0]);
    EXPECT_EQ(mad.otherErrors, 0);
    EXPECT_EQ(mad.crcErrors, 0);
    if (k.freeFormat == 0) continue;
    // Free format: libmad decodes the treble of the loud noise (the
    // 8-subband table would stop at 12 kHz at 48 kHz).
    const Match m =
        Compare(l, mad.pcm, 2, 0, 2 * kSection + 1152, 3 * kSection - 1152);  // the noise
    EXPECT_GT(m.snr, 4.0) << rate;
  }
}

}  // namespace
}  // namespace aenc
