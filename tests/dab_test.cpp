// SPDX-License-Identifier: MIT
// DAB audio frames through the public entry points: what validation refuses,
// the one-call delay, where the host's PAD lands, and three decoders that
// still decode the audio to its length. (The ScF-CRC and the PAD's content
// are checked end to end by the independent DAB reader in tests/dab/.)
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "aenc.h"
#include "decoders.h"
#include "signals.h"

namespace {

struct DabCase {
  int layer, sampleRate, mode, protection, emphasis;
  uint32_t bitrate, unitBits, units;
  int error;  // 0: valid
};

class DabContext {
 public:
  DabContext() {
    EXPECT_EQ(AENCEntry_C(&c_), 1);
    EXPECT_EQ(AENCSetOption_C(&c_, AENC_OPTION_DAB, 1), 1);
  }
  ~DabContext() {
    uint32_t last;
    int bits;
    AENCClose_C(&c_, &last, &bits);
  }
  AENCContext* operator->() { return &c_; }
  AENCContext* get() { return &c_; }

 private:
  AENCContext c_;
};

TEST(Dab, ValidationRefusesWhatDabForbidsWithTheParametersCode) {
  const DabCase cases[] = {
      {2, 48000, 0, 1, 0, 128000, 1, 0, 0},
      {2, 24000, 3, 1, 0, 64000, 8, 6, 0},  // 24 kHz without the lower rates option
      {2, 24000, 0, 1, 0, 8000, 1, 0, 0},   // every Layer II rate of 24 kHz
      {2, 48000, 3, 1, 0, 32000, 8, 2, 0},  // an F-PAD alone
      {2, 48000, 0, 1, 0, 384000, 8, 58, 0},
      {1, 48000, 0, 1, 0, 128000, 1, 0, AENC_ERROR_LAYER},
      {2, 44100, 0, 1, 0, 128000, 1, 0, AENC_ERROR_SAMPLE_RATE},
      {2, 32000, 0, 1, 0, 128000, 1, 0, AENC_ERROR_SAMPLE_RATE},
      {2, 22050, 0, 1, 0, 64000, 1, 0, AENC_ERROR_SAMPLE_RATE},
      {2, 48000, 0, 0, 0, 128000, 1, 0, AENC_ERROR_PROTECTION},
      {2, 48000, 0, 1, 1, 128000, 1, 0, AENC_ERROR_EMPHASIS},
      {2, 48000, 0, 1, 3, 128000, 1, 0, AENC_ERROR_EMPHASIS},
      {2, 48000, 3, 1, 0, 224000, 1, 0, AENC_ERROR_BITRATE},
      {2, 48000, 0, 1, 0, 128000, 8, 1, AENC_ERROR_ANCILLARY},   // no room for the F-PAD
      {2, 48000, 0, 1, 0, 128000, 1, 20, AENC_ERROR_ANCILLARY},  // not whole bytes
      {2, 24000, 3, 1, 0, 8000, 8, 40, AENC_ERROR_ANCILLARY},    // more than the frame
  };
  for (const DabCase& k : cases) {
    DabContext c;
    c->layer = k.layer;
    c->sampleRate = k.sampleRate;
    c->mode = k.mode;
    c->protection = k.protection;
    c->emphasis = k.emphasis;
    c->bitrate = k.bitrate;
    c->ancillaryUnitBits = k.unitBits;
    c->ancillaryUnitsPerCall = k.units;
    SCOPED_TRACE(testing::Message() << "layer " << k.layer << ", " << k.sampleRate << " Hz, "
                                    << k.bitrate << " bit/s, PAD " << k.unitBits * k.units);
    EXPECT_EQ(AENCCheckParameters_C(c.get()), k.error == 0 ? 1 : 0);
    EXPECT_EQ(AENCGetError_C(c.get()), k.error);
  }
}

// Encodes `calls` calls of a chord with the given PAD bytes per call (the
// X-PAD as it sits in the frame, then the F-PAD) and returns each call's
// output.
std::vector<std::vector<uint8_t>> EncodeDab(int sampleRate, int mode, uint32_t bitrate,
                                            const std::vector<uint8_t>& pad, int calls) {
  DabContext c;
  c->sampleRate = sampleRate;
  c->mode = mode;
  c->bitrate = bitrate;
  c->ancillaryUnitBits = 8;
  c->ancillaryUnitsPerCall = static_cast<uint32_t>(pad.size());
  EXPECT_EQ(AENCCheckParameters_C(c.get()), 1);
  const std::vector<int32_t> left = aenc::test::Chord(sampleRate, 1152 * calls);
  const std::vector<int32_t> right = aenc::test::Sweep(sampleRate, 1152 * calls);
  std::vector<std::vector<uint8_t>> out;
  for (int call = 0; call < calls; ++call) {
    int32_t l[1152], r[1152];
    std::memcpy(l, &left[1152 * call], sizeof l);
    std::memcpy(r, &right[1152 * call], sizeof r);
    // The call's PAD: its bytes, the last one numbered by the call.
    std::vector<uint32_t> words((pad.size() + 3) / 4, 0);
    for (size_t i = 0; i < pad.size(); ++i) {
      const uint8_t b = i + 1 == pad.size() ? static_cast<uint8_t>(call) : pad[i];
      words[i / 4] |= static_cast<uint32_t>(b) << (24 - 8 * (i % 4));
    }
    uint32_t buffer[AENC_LAYER2_OUTPUT_BYTES / 4];
    const unsigned stored =
        AENCFrameEncode_C(c.get(), l, r, words.empty() ? nullptr : words.data(), buffer);
    EXPECT_EQ(stored, c->outWords + 1);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer);
    out.emplace_back(bytes, bytes + c->outBytes);
  }
  return out;
}

TEST(Dab, FramesGoOutOneCallLateWithTheirPadAroundTheScfCrc) {
  struct Rate {
    int sampleRate, mode;
    uint32_t bitrate;
    size_t crcBytes;
  };
  const Rate rates[] = {{48000, 0, 128000, 4}, {48000, 3, 48000, 2}, {48000, 1, 96000, 2},
                        {48000, 2, 384000, 4}, {24000, 3, 64000, 4}, {24000, 1, 160000, 4}};
  const std::vector<uint8_t> pad = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x20, 0x00};
  for (const Rate& k : rates) {
    SCOPED_TRACE(testing::Message() << k.sampleRate << " Hz, mode " << k.mode << ", " << k.bitrate);
    const auto calls = EncodeDab(k.sampleRate, k.mode, k.bitrate, pad, 6);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_TRUE(calls[0].empty());
    const size_t frameBytes = 144 * k.bitrate / static_cast<uint32_t>(k.sampleRate);
    for (size_t i = 1; i < calls.size(); ++i) {
      const std::vector<uint8_t>& f = calls[i];
      ASSERT_EQ(f.size(), frameBytes);
      EXPECT_EQ(f[0], 0xFF);
      EXPECT_EQ(f[1], k.sampleRate == 48000 ? 0xFC : 0xF4);  // ID, Layer II, CRC on
      EXPECT_EQ(f[2] & 0x02, 0);                             // never padded
      // F-PAD last, with the number of the call that gave it: call i returns
      // call i - 1's frame. Before the ScF-CRC, the X-PAD as given.
      EXPECT_EQ(f[frameBytes - 1], i - 1);
      EXPECT_EQ(f[frameBytes - 2], 0x20);
      const size_t xpadEnd = frameBytes - 2 - k.crcBytes;
      EXPECT_EQ(std::vector<uint8_t>(f.begin() + static_cast<long>(xpadEnd) - 6,
                                     f.begin() + static_cast<long>(xpadEnd)),
                std::vector<uint8_t>(pad.begin(), pad.begin() + 6));
    }
  }
}

TEST(Dab, DecodersDecodeTheAudioToItsLength) {
  for (const int rate : {48000, 24000}) {
    SCOPED_TRACE(rate);
    const auto calls = EncodeDab(rate, 0, rate == 48000 ? 192000 : 112000,
                                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x20, 0x00}, 41);
    std::vector<uint8_t> stream;
    for (const auto& c : calls) stream.insert(stream.end(), c.begin(), c.end());
    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(stream);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.frames.size(), 40u);
    EXPECT_EQ(d.pcm.size(), 40u * 1152 * 2);
    const aenc::test::MadResult mad = aenc::test::DecodeWithMad(stream);
    EXPECT_EQ(mad.frames, 40);
    EXPECT_EQ(mad.crcErrors + mad.otherErrors, 0);
    const aenc::test::FfmpegResult ff = aenc::test::DecodeWithFfmpeg(stream, 2);
    if (ff.ran) {
      EXPECT_EQ(ff.samples, 40 * 1152);
      EXPECT_EQ(ff.messages, 0) << ff.firstMessage;
    }
  }
}

TEST(Dab, SettingTheOptionStartsAFreshStreamAndStandardFramesAreUnchanged) {
  // The same calls with and without DAB: the plain stream keeps its frames in
  // its own call, and switching DAB on again drops the held frame.
  AENCContext c;
  ASSERT_EQ(AENCEntry_C(&c), 1);
  c.sampleRate = 48000;
  c.bitrate = 128000;
  ASSERT_EQ(AENCCheckParameters_C(&c), 1);
  int32_t l[1152], r[1152];
  uint32_t out[AENC_LAYER2_OUTPUT_BYTES / 4];
  const auto signal = aenc::test::Chord(48000, 1152);
  std::memcpy(l, signal.data(), sizeof l);
  std::memcpy(r, signal.data(), sizeof r);
  AENCFrameEncode_C(&c, l, r, nullptr, out);
  EXPECT_EQ(c.outBytes, 384);
  ASSERT_EQ(AENCSetOption_C(&c, AENC_OPTION_DAB, 1), 1);
  ASSERT_EQ(AENCCheckParameters_C(&c), 1);
  std::memcpy(l, signal.data(), sizeof l);
  std::memcpy(r, signal.data(), sizeof r);
  AENCFrameEncode_C(&c, l, r, nullptr, out);
  EXPECT_EQ(c.outBytes, 0);
  EXPECT_EQ(AENCSetOption_C(&c, AENC_OPTION_DAB, 1), 1);
  AENCFrameEncode_C(&c, l, r, nullptr, out);
  EXPECT_EQ(c.outBytes, 0) << "the held frame survived a new start";
  ASSERT_EQ(AENCSetOption_C(&c, AENC_OPTION_DAB, 0), 1);
  AENCFrameEncode_C(&c, l, r, nullptr, out);
  EXPECT_EQ(c.outBytes, 384);
  EXPECT_EQ(AENCSetOption_C(&c, AENC_OPTION_DAB, 2), 0);
  EXPECT_EQ(AENCGetError_C(&c), AENC_ERROR_OPTION);
  uint32_t last;
  int bits;
  AENCClose_C(&c, &last, &bits);
  // A closed context has no work buffer to hold a frame in.
  EXPECT_EQ(AENCSetOption_C(&c, AENC_OPTION_DAB, 1), 0);
  EXPECT_EQ(AENCGetError_C(&c), AENC_ERROR_NO_MEMORY);
}

}  // namespace
