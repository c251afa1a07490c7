// SPDX-License-Identifier: MIT
// aencmp2enc in real pipelines run by gst-launch-1.0, and the registry's
// view of it through gst-inspect-1.0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoders.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs a shell command, capturing its standard output and error.
Outcome Shell(const std::string& command) {
  const std::string errFile = testing::TempDir() + "aenc-gst-stderr.txt";
  Outcome r;
  FILE* p = popen((command + " 2>'" + errFile + "'").c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream e(errFile);
  r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  std::remove(errFile.c_str());
  return r;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Pipeline, AudioTestSrcIntoAFileDecodesToTheRightLengthAndLevel) {
  struct Case {
    int rate, channels;
    std::string settings;
  } cases[] = {{48000, 2, "bitrate=192"}, {22050, 1, ""}, {44100, 2, "layer=1 bitrate=384"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.settings + " " + std::to_string(k.rate));
    const std::string file = testing::TempDir() + "aenc-pipeline.mp2";
    // 100 buffers of 1000 samples of a sine at amplitude 0.5.
    const Outcome r = Shell(
        "gst-launch-1.0 -q audiotestsrc num-buffers=100 samplesperbuffer=1000 "
        "volume=0.5 ! audio/x-raw,format=S16LE,rate=" +
        std::to_string(k.rate) + ",channels=" + std::to_string(k.channels) + " ! aencmp2enc " +
        k.settings + " ! filesink location='" + file + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(ReadFile(file));
    std::remove(file.c_str());
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.channels, k.channels);
    const size_t samples = d.pcm.size() / static_cast<size_t>(d.channels);
    // Every input sample after the 481-sample delay, in whole calls.
    EXPECT_EQ(samples, static_cast<size_t>((100000 + 481 + 1151) / 1152 * 1152));
    double sum = 0;
    for (size_t i = 481 * d.channels; i < (481 + 100000) * static_cast<size_t>(d.channels); ++i)
      sum += d.pcm[i] * d.pcm[i];
    EXPECT_NEAR(std::sqrt(sum / (100000.0 * d.channels)), 0.5 / std::sqrt(2.0), 0.01);
  }
}

// From an Ogg Vorbis file, whose demuxer's segment stops at the last sample:
// the frames after it (the delay and the last call) reach the file, and a
// decoder after the encoder in the same pipeline keeps their samples.
TEST(Pipeline, FromAnOggFileEveryInputSampleIsInTheOutput) {
  const std::string dir = testing::TempDir();
  const std::string ogg = dir + "aenc-pipeline.ogg", raw = dir + "aenc-pipeline.raw";
  const std::string out = dir + "aenc-pipeline-ogg.mp2";
  // 37 buffers of 1234 samples, so that the last call is a partial one.
  Outcome r = Shell(
      "gst-launch-1.0 -q audiotestsrc num-buffers=37 samplesperbuffer=1234 volume=0.5 ! "
      "audio/x-raw,rate=44100,channels=2 ! vorbisenc ! oggmux ! filesink location='" +
      ogg + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string toS16 = " ! audioconvert ! audio/x-raw,format=S16LE,channels=2 ! filesink ";
  // What the decoder gives without us: the input's length.
  r = Shell("gst-launch-1.0 -q filesrc location='" + ogg + "' ! decodebin" + toS16 + "location='" +
            raw + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t input = ReadFile(raw).size() / 4;
  ASSERT_GT(input, 44000u);
  const size_t calls = (input + 481 + 1151) / 1152;
  for (const char* source : {"decodebin", "oggdemux ! vorbisdec"}) {
    SCOPED_TRACE(source);
    r = Shell("gst-launch-1.0 -q filesrc location='" + ogg + "' ! " + source +
              " ! audioconvert ! aencmp2enc ! filesink location='" + out + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(ReadFile(out));
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.channels, 2);
    EXPECT_GE(d.pcm.size() / 2, input + 481);
    EXPECT_EQ(d.pcm.size() / 2, calls * 1152);
    // Encoded and decoded in one pipeline: the decoder clips to the segment
    // that reaches it.
    r = Shell("gst-launch-1.0 -q filesrc location='" + ogg + "' ! " + source +
              " ! audioconvert ! aencmp2enc ! mpegaudioparse ! mpg123audiodec" + toS16 +
              "location='" + raw + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(ReadFile(raw).size() / 4, input + 481);
  }
  std::remove(ogg.c_str());
  std::remove(raw.c_str());
  std::remove(out.c_str());
}

TEST(Pipeline, MuxedIntoMpegTsFfmpegReadsAnMp2StreamOfTheRightDuration) {
  const std::string file = testing::TempDir() + "aenc-pipeline.ts";
  const Outcome r = Shell(
      "gst-launch-1.0 -q audiotestsrc num-buffers=240 samplesperbuffer=1200 ! "
      "audio/x-raw,rate=48000,channels=2 ! aencmp2enc bitrate=256 ! mpegaudioparse ! mpegtsmux ! "
      "filesink location='" +
      file + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const Outcome probe = Shell(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=codec_name,sample_rate,channels -of default=nw=1 '" +
      file + "'");
  EXPECT_NE(probe.out.find("codec_name=mp2"), std::string::npos) << probe.out << probe.err;
  EXPECT_NE(probe.out.find("sample_rate=48000"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("channels=2"), std::string::npos) << probe.out;
  // The decoded duration: 288000 samples (6 s) and the frames the delay adds.
  const Outcome decoded =
      Shell("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -f s16le -ac 2 - | wc -c");
  std::remove(file.c_str());
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const double seconds = std::stod(decoded.out) / 4.0 / 48000.0;
  EXPECT_NEAR(seconds, (288000 + 481 + 1151) / 1152 * 1152 / 48000.0, 0.03);
}

TEST(Pipeline, InspectListsTheElementAndItsPropertiesWithoutWarnings) {
  const Outcome r = Shell("gst-inspect-1.0 aencmp2enc");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* text : {"Codec/Encoder/Audio",
                           "GstAudioEncoder",
                           "bitrate",
                           "Integer. Range: 0 - 448",
                           "mode",
                           "\"auto\"",
                           "joint",
                           "error-protection",
                           "copyright",
                           "original",
                           "emphasis",
                           "(1): 5                - 50/15 \u00b5s",
                           "(3): ccit             - CCITT J.17",
                           "layer",
                           "Integer. Range: 1 - 2",
                           "high-quality",
                           "profile",
                           "tuned",
                           "standard",
                           "mpegaudioversion",
                           "F32LE",
                           "22050"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(r.out.find("50/15 ms"), std::string::npos);
  // The plugin's licence is MIT in GStreamer's words, and its origin the
  // project; a fresh registry warns when it loads a licence it does not know.
  const std::string registry = testing::TempDir() + "aenc-fresh-registry.bin";
  std::remove(registry.c_str());
  const Outcome all =
      Shell("GST_REGISTRY='" + registry + "' GST_DEBUG=GST_PLUGIN_LOADING:2 gst-inspect-1.0 aenc");
  std::remove(registry.c_str());
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find("aencmp2enc"), std::string::npos) << all.out;
  for (const char* field : {"License                  MIT/X11", "Source module            aenc",
                            "Binary package           aenc", "Origin URL               aenc\n"})
    EXPECT_NE(all.out.find(field), std::string::npos) << field << "\n" << all.out;
  EXPECT_EQ(all.out.find("unknown"), std::string::npos) << all.out;
  EXPECT_EQ(all.err, "");
}

}  // namespace
