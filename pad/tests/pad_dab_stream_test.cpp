// SPDX-License-Identifier: MIT
// The PAD in real DAB frames: libaenc (AENC_OPTION_DAB) takes each frame's
// PAD from the shared libaencpad as its ancillary data; the frames are cut
// back out of the stream, read by the test reader, and the stream is
// decoded by libmpg123.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "aenc.h"
#include "pad_test_util.h"

namespace padtest {
namespace {

struct Stream {
  Bytes bytes;
  int frames = 0;
};

// Encodes calls of a 1 kHz tone at 48 kHz, stereo, with PAD from enc.
Stream Encode(APadEncoder* enc, int calls, unsigned bitrate) {
  const int padBytes = APadPadBytes(enc);
  auto ctx = std::make_unique<AENCContext>();
  EXPECT_EQ(AENCEntry_C(ctx.get()), 1);
  ctx->layer = 2;
  ctx->sampleRate = 48000;
  ctx->mode = 0;
  ctx->bitrate = bitrate;
  ctx->protection = 1;
  EXPECT_EQ(AENCSetOption_C(ctx.get(), AENC_OPTION_DAB, 1), 1);
  ctx->ancillaryUnitBits = 8;
  ctx->ancillaryUnitsPerCall = static_cast<uint32_t>(padBytes);
  EXPECT_EQ(AENCCheckParameters_C(ctx.get()), 1);
  std::vector<int32_t> l(1152), r(1152);
  std::vector<uint32_t> anc((static_cast<size_t>(padBytes) + 3) / 4);
  std::vector<uint32_t> out(AENC_MAX_OUTPUT_BYTES / 4 + 1);
  Stream s;
  Bytes pad(static_cast<size_t>(padBytes));
  for (int c = 0; c <= calls; ++c) {  // one more call for the last frame
    for (int i = 0; i < 1152; ++i) {
      const double t = (c * 1152 + i) / 48000.0;
      l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] =
          static_cast<int32_t>(8000 * std::sin(2 * M_PI * 1000 * t));
    }
    EXPECT_EQ(APadNextFrame(enc, pad.data()), padBytes);
    std::fill(anc.begin(), anc.end(), 0);
    for (size_t i = 0; i < pad.size(); ++i) anc[i / 4] |= uint32_t{pad[i]} << (24 - 8 * (i % 4));
    AENCFrameEncode_C(ctx.get(), l.data(), r.data(), anc.data(), out.data());
    // The output's first outBytes bytes are the frames in stream order.
    const auto* b = reinterpret_cast<const uint8_t*>(out.data());
    s.bytes.insert(s.bytes.end(), b, b + ctx->outBytes);
    s.frames += ctx->framesWritten;
  }
  AENCClose_C(ctx.get(), nullptr, nullptr);
  return s;
}

// Frames decoded by libmpg123 and its decoding errors.
int DecodedFrames(const Bytes& stream, int* errors) {
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_RESYNC, 0);
  mpg123_open_feed(mh);
  mpg123_feed(mh, stream.data(), stream.size());
  int frames = 0;
  *errors = 0;
  for (;;) {
    off_t num;
    unsigned char* audio;
    size_t bytes;
    const int rc = mpg123_decode_frame(mh, &num, &audio, &bytes);
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc == MPG123_OK) {
      ++frames;
      continue;
    }
    if (rc != MPG123_NEED_MORE && rc != MPG123_DONE) ++*errors;
    break;
  }
  mpg123_delete(mh);
  return frames;
}

TEST(PadDabStream, LabelAndSlideThroughLibaenc) {
  for (int padBytes : {6, 34, 58}) {
    Encoder enc = Open(padBytes);
    const std::string label = "Artist - Title on aenc";
    ASSERT_EQ(APadSetLabel(enc.get(), label.c_str(), "Artist", "Title"), APAD_OK);
    const Bytes pic = Picture(false, 4000);
    if (padBytes > 6) ASSERT_EQ(APadSetSlide(enc.get(), pic.data(), pic.size(), "s.jpg"), APAD_OK);
    const int calls = 400;
    const Stream s = Encode(enc.get(), calls, 128000);
    // 128 kbit/s at 48 kHz: 384-byte frames; the ScF-CRC takes 4 bytes.
    const size_t frameBytes = 384;
    ASSERT_EQ(s.frames, calls);
    ASSERT_EQ(s.bytes.size(), frameBytes * static_cast<size_t>(calls));
    PadReader reader(padBytes);
    for (int f = 0; f < calls; ++f) {
      const uint8_t* frame = s.bytes.data() + frameBytes * static_cast<size_t>(f);
      ASSERT_EQ(frame[0], 0xFF);
      Bytes pad(frame + frameBytes - 6 - static_cast<size_t>(padBytes - 2), frame + frameBytes - 6);
      pad.push_back(frame[frameBytes - 2]);
      pad.push_back(frame[frameBytes - 1]);
      ASSERT_TRUE(reader.Frame(pad.data())) << reader.error();
    }
    ASSERT_FALSE(reader.labels.empty()) << padBytes;
    EXPECT_EQ(reader.labels[0].text, label);
    ASSERT_FALSE(reader.dlPlus.empty());
    EXPECT_EQ(reader.dlPlus[0].tags.size(), 2u);
    if (padBytes > 6) {
      ASSERT_FALSE(reader.objects.empty()) << padBytes;
      EXPECT_EQ(reader.objects[0].body, pic);
    }
    int errors = 0;
    EXPECT_EQ(DecodedFrames(s.bytes, &errors), calls) << padBytes;
    EXPECT_EQ(errors, 0);
  }
}

}  // namespace
}  // namespace padtest
