// SPDX-License-Identifier: MIT
// aencmp2enc in real pipelines run by gst-launch-1.0, and the registry's
// view of it through gst-inspect-1.0; DAB frames read by aenc-dab-info.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "decoders.h"
#include "gst_test_util.h"

namespace {

using aenc::gsttest::Outcome;
using aenc::gsttest::ReadFile;
using aenc::gsttest::Shell;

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

// VBR through mpegaudioparse into mpegtsmux: FFmpeg finds the audio stream
// in the transport stream and every frame in it, at more than one size, and
// decodes them to every input sample after the delay.
TEST(Pipeline, VbrMuxedIntoMpegTsKeepsEveryFrame) {
  const std::string file = aenc::gsttest::TempFile("pipeline-vbr.ts");
  const Outcome r = Shell(
      "gst-launch-1.0 -q audiotestsrc num-buffers=240 samplesperbuffer=1200 wave=pink-noise ! "
      "audio/x-raw,rate=48000,channels=2 ! aencmp2enc vbr=true ! mpegaudioparse ! mpegtsmux ! "
      "filesink location='" +
      file + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const long calls = (288000 + 481 + 1151) / 1152;
  const Outcome probe = Shell(
      "ffprobe -v error -count_frames -select_streams a:0 -show_entries "
      "stream=codec_name,sample_rate,channels,nb_read_frames -of default=nw=1 '" +
      file + "'");
  EXPECT_NE(probe.out.find("codec_name=mp2"), std::string::npos) << probe.out << probe.err;
  EXPECT_NE(probe.out.find("sample_rate=48000"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("nb_read_frames=" + std::to_string(calls) + "\n"), std::string::npos)
      << probe.out;
  const Outcome sizes = Shell(
      "ffprobe -v error -select_streams a:0 -show_entries frame=pkt_size "
      "-of csv=p=0 '" +
      file + "' | sort -u | wc -l");
  EXPECT_GE(std::stol(sizes.out), 2) << sizes.err;
  const Outcome decoded =
      Shell("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -f s16le -ac 2 - | wc -c");
  std::remove(file.c_str());
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(std::stol(decoded.out), calls * 1152 * 4);
}

// VBR (and free format, which mpegaudioparse also frames) encoded and
// decoded by mpg123audiodec in one pipeline: every input sample after the
// delay, in whole calls.
TEST(Pipeline, VbrAndFreeFormatDecodeInThePipelineToTheRightLength) {
  struct Case {
    int rate, channels;
    std::string settings;
  } cases[] = {
      {44100, 2, "vbr=true"},
      {48000, 2, "vbr=true layer=1 vbr-level=4"},
      {24000, 1, "vbr=true vbr-min-bitrate=16 vbr-max-bitrate=96"},
      {48000, 2, "free-format=true bitrate=201"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.settings + " " + std::to_string(k.rate));
    const std::string raw = aenc::gsttest::TempFile("pipeline-vbr.raw");
    const Outcome r = Shell(
        "gst-launch-1.0 -q audiotestsrc num-buffers=100 samplesperbuffer=1000 wave=pink-noise ! "
        "audio/x-raw,format=S16LE,rate=" +
        std::to_string(k.rate) + ",channels=" + std::to_string(k.channels) + " ! aencmp2enc " +
        k.settings +
        " ! mpegaudioparse ! mpg123audiodec ! audioconvert ! audio/x-raw,format=S16LE ! "
        "filesink location='" +
        raw + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t bytes = ReadFile(raw).size();
    std::remove(raw.c_str());
    EXPECT_EQ(bytes / 2 / static_cast<size_t>(k.channels),
              static_cast<size_t>((100000 + 481 + 1151) / 1152 * 1152));
  }
}

// DAB frames from gst-launch-1.0 into a file read without error, with the
// label of dls, or of the tags that reach the element after its caps. With
// dab on the element offers only the DAB rates, so audioresample converts
// 44.1 kHz to 48 kHz.
TEST(Pipeline, DabFramesIntoAFileReadCleanWithTheirLabel) {
  AENC_REQUIRE_DAB_INFO();
  struct Case {
    std::string input, settings;
    int rate;  // of the frames
    std::string label, dlplus;
  } cases[] = {
      {"audio/x-raw,rate=48000", "'dls=aenc: a \"label\" on DAB'", 48000,
       "\"aenc: a \\\"label\\\" on DAB\"", ""},
      {"audio/x-raw,rate=24000,channels=1 ! taginject tags=artist=Band,title=Song", "", 24000,
       "\"Band - Song\"", "title \"Song\" artist \"Band\""},
      {"audio/x-raw,rate=44100,channels=2 ! audioresample", "dls=Resampled", 48000, "\"Resampled\"",
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input + " " + k.settings);
    const std::string file = aenc::gsttest::TempFile("pipeline-dab.mp2");
    const Outcome r = Shell(
        "gst-launch-1.0 -q audiotestsrc num-buffers=100 samplesperbuffer=1000 volume=0.5 ! " +
        k.input + " ! aencmp2enc dab=true " + k.settings + " ! filesink location='" + file + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const aenc::gsttest::DabReport report = aenc::gsttest::DabInfoOnFile(file);
    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(ReadFile(file));
    std::remove(file.c_str());
    ASSERT_EQ(report.status, 0) << report.err;
    const std::vector<std::string> frames = report.With("frame");
    ASSERT_FALSE(frames.empty());
    for (const std::string& f : frames)
      ASSERT_NE(f.find(" rate " + std::to_string(k.rate) + " "), std::string::npos) << f;
    const std::vector<std::string> labels = report.With("label");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].substr(labels[0].find('"')), k.label);
    const std::vector<std::string> plus = report.With("dlplus");
    ASSERT_EQ(plus.size(), k.dlplus.empty() ? 0u : 1u);
    if (!k.dlplus.empty()) {
      EXPECT_NE(plus[0].find(k.dlplus), std::string::npos) << plus[0];
    }
    // Every input sample after the delay (resampled: about as many).
    ASSERT_EQ(d.errors, 0);
    const double input =
        100000.0 * k.rate / (k.input.find("44100") != std::string::npos ? 44100 : k.rate);
    EXPECT_GE(static_cast<double>(d.pcm.size() / static_cast<size_t>(d.channels)),
              input + 481 - 100);
    EXPECT_EQ(d.pcm.size() / static_cast<size_t>(d.channels), frames.size() * 1152);
  }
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
                           "22050",
                           "dab",
                           "DAB (Eureka-147) audio frames",
                           "pad-length",
                           "Integer. Range: 0 - 198",
                           "dls",
                           "the dynamic label text",
                           "changeable only in NULL or READY state",
                           "changeable in NULL, READY, PAUSED or PLAYING state",
                           "sls",
                           "sls-interval",
                           "Integer. Range: 1 - 3600 Default: 10",
                           "vbr ",
                           "vbr-level",
                           "Integer. Range: -10 - 10 Default: 0",
                           "vbr-max-bitrate",
                           "vbr-min-bitrate",
                           "free-format",
                           "ath-level",
                           "Integer. Range: -40 - 40 Default: 0",
                           "private-bit"}) {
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
