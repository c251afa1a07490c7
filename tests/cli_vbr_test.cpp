// SPDX-License-Identifier: MIT
// The command's variable bit rate (-v, --vbr-level, -B, --min-bitrate) and
// free format (--freeformat), run as a user runs them and read back by
// decoders and ffprobe.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "decoders.h"

namespace {

using aenc::test::Cli;
using aenc::test::Decoded;
using aenc::test::OnTerminal;
using aenc::test::Outcome;
using aenc::test::StartOnTerminal;

// Frames ffprobe counts when it reads every one.
long FfprobeFrames(const std::string& path) {
  const std::string cmd =
      "ffprobe -v error -count_frames -select_streams a:0 -show_entries "
      "stream=nb_read_frames -of csv=p=0 '" +
      path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  long frames = -1;
  if (std::fscanf(p, "%ld", &frames) != 1) frames = -1;
  pclose(p);
  return frames;
}

class CliVbr : public Cli {
 protected:
  // Silence, a quiet tone and loud noise against a chord: a stream whose
  // frames need different rates.
  std::string Varying(const std::string& name, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const std::string path = Path(name);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    const int n = rate * 3;
    std::vector<float> v(static_cast<size_t>(n) * 2);
    unsigned seed = 1;
    for (int i = 0; i < n; ++i) {
      const int part = 3 * i / n;
      const double t = static_cast<double>(i) / rate;
      seed = seed * 1103515245u + 12345u;
      const double noise = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
      const double tone = std::sin(2 * std::numbers::pi * 440.0 * t);
      const double chord = 0.2 * (tone + std::sin(2 * std::numbers::pi * 1234.5 * t));
      v[2 * static_cast<size_t>(i)] = static_cast<float>(part == 0   ? 0.0
                                                         : part == 1 ? 0.01 * tone
                                                                     : 0.6 * noise);
      v[2 * static_cast<size_t>(i) + 1] = static_cast<float>(part == 0   ? 0.0
                                                             : part == 1 ? 0.01 * tone
                                                                         : chord);
    }
    sf_writef_float(f, v.data(), n);
    sf_close(f);
    return path;
  }
};

// -v between --min-bitrate and -B: every frame's rate in the range, several
// rates used, the decoders and ffprobe read every frame, and --verbose
// states the range and prints a histogram that adds up to the frames.
TEST_F(CliVbr, FramesWithinTheRangeAndAHistogramOfThem) {
  const std::string in = Varying("in.wav", 48000);
  const Outcome r = Aenc("--verbose -v --vbr-level 3 --min-bitrate 96 -B 320 '" + in + "' '" +
                         Path("out.mp2") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("VBR level 3, 96 to 320 kbit/s"), std::string::npos) << r.err;
  const std::vector<uint8_t> s = Read(Path("out.mp2"));
  const Decoded d = aenc::test::DecodeWithMpg123(s);
  ASSERT_EQ(d.errors, 0);
  EXPECT_GE(d.pcm.size() / 2, static_cast<size_t>(3 * 48000 + 481));
  std::map<int, int> used;
  for (const auto& f : d.frames) {
    EXPECT_GE(f.bitrate, 96);
    EXPECT_LE(f.bitrate, 320);
    ++used[f.bitrate];
  }
  EXPECT_GE(used.size(), 2u);
  const aenc::test::MadResult mad = aenc::test::DecodeWithMad(s);
  EXPECT_EQ(mad.frames, static_cast<int>(d.frames.size()));
  EXPECT_EQ(mad.crcErrors, 0);
  EXPECT_EQ(FfprobeFrames(Path("out.mp2")), static_cast<long>(d.frames.size()));
  // One histogram line per rate used, with its frames.
  for (const auto& [kbps, frames] : used) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d kbit/s %8d frames", kbps, frames);
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  // The mean rate: the stream's bits over its duration.
  char mean[64];
  std::snprintf(mean, sizeof mean, "%.1f kbit/s average",
                static_cast<double>(s.size()) * 8.0 * 48000 / (d.frames.size() * 1152.0) / 1000.0);
  EXPECT_NE(r.err.find(mean), std::string::npos) << mean << "\n" << r.err;
}

// With -j the VBR stream is the one-thread stream byte for byte (a VBR
// frame's place and padding follow from every frame before it, so one input
// stays on one thread), and so is a free-format stream, whose pieces do run
// on threads; Layer I too, and at 44.1 kHz, where frames are padded.
TEST_F(CliVbr, SegmentsOnThreadsJoinIntoTheSameStream) {
  for (int rate : {48000, 44100}) {
    const std::string in = Varying("in.wav", rate);
    for (const char* args : {"-v", "--layer 1 -v", "--standard -v", "--freeformat -b 201",
                             "--layer 1 --freeformat -b 300"}) {
      const std::string a = std::string(args) + " -f ";
      ASSERT_EQ(Aenc(a + "-j 1 '" + in + "' '" + Path("one.mp2") + "'").status, 0) << args;
      ASSERT_EQ(Aenc(a + "-j 3 '" + in + "' '" + Path("three.mp2") + "'").status, 0) << args;
      EXPECT_EQ(Read(Path("one.mp2")), Read(Path("three.mp2"))) << args << " " << rate;
    }
  }
}

// The progress line of a VBR encode shows the mean rate so far.
TEST_F(CliVbr, TheProgressLineShowsTheMeanRate) {
  const std::string in = Varying("in.wav", 44100);
  OnTerminal t = StartOnTerminal("-f -v '" + in + "' '" + Path("out.mp2") + "'", {2});
  EXPECT_EQ(t.Wait(), 0);
  EXPECT_NE(t.shown.find("\r["), std::string::npos) << t.shown;
  EXPECT_NE(t.shown.find(" kbit/s "), std::string::npos) << t.shown;
  // And a constant-rate encode's does not.
  OnTerminal c = StartOnTerminal("-f '" + in + "' '" + Path("cbr.mp2") + "'", {2});
  EXPECT_EQ(c.Wait(), 0);
  EXPECT_EQ(c.shown.find(" kbit/s "), std::string::npos) << c.shown;
}

// --freeformat: bit-rate index 0 at a rate no table has, the length right,
// libmad decoding every frame.
TEST_F(CliVbr, FreeFormatAtAnyWholeRate) {
  const std::string in = Wav("in.wav", 44100, 2);
  const Outcome r = Aenc("--verbose --freeformat -b 201 '" + in + "' '" + Path("out.mp2") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("201 kbit/s free format"), std::string::npos) << r.err;
  const std::vector<uint8_t> s = Read(Path("out.mp2"));
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[2] >> 4, 0);
  const aenc::test::MadResult mad = aenc::test::DecodeWithMad(s);
  EXPECT_EQ(mad.otherErrors, 0);
  EXPECT_EQ(mad.crcErrors, 0);
  EXPECT_GE(mad.pcm.size() / 2, static_cast<size_t>(44100 + 481));
  EXPECT_EQ(mad.pcm.size() % (2 * 1152), 0u);
  // 201 kbit/s: 656 or 657 bytes a frame at 44.1 kHz.
  EXPECT_NEAR(static_cast<double>(s.size()) / mad.frames, 144.0 * 201000 / 44100, 1.0);
}

// What the rate options refuse, each with a message naming the option.
TEST_F(CliVbr, RateOptionsRefuseWhatTheyCannotDo) {
  const std::string in = Wav("in.wav", 44100, 2);
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"-B 256", "-B/--max-bitrate is the highest rate of VBR: it needs -v/--vbr"},
      {"--min-bitrate 96", "--min-bitrate is the lowest rate of VBR: it needs -v/--vbr"},
      {"--vbr-level 3", "--vbr-level needs -v/--vbr"},
      {"-v --vbr-level 11", "--vbr-level: invalid value '11' (-10 to 10, higher is better)"},
      {"-v --vbr-level x", "--vbr-level: invalid value 'x'"},
      {"-v -b 192", "-b/--bitrate is a constant rate; with -v/--vbr give the range"},
      {"-v --freeformat", "--freeformat has one rate; it cannot be used with -v/--vbr"},
      {"-v --dab", "--dab: DAB audio frames have one rate; -v/--vbr cannot be used with it"},
      {"--freeformat --dab", "--dab: DAB audio frames have table rates; --freeformat"},
      {"-v --min-bitrate 256 -B 192", "--min-bitrate is above -B/--max-bitrate"},
      {"-v -B 100", "-B/--max-bitrate: 100 kbit/s is not allowed in Layer II joint stereo"},
      {"-v --min-bitrate 32", "--min-bitrate: 32 kbit/s is not allowed in Layer II joint stereo"},
      {"-v -m m -B 384", "-B/--max-bitrate: 384 kbit/s is not allowed in Layer II mono"},
      {"--freeformat -b 385", "-b/--bitrate: 385 kbit/s is outside free format's 64 to 384"},
      {"--freeformat -b 63", "-b/--bitrate: 63 kbit/s is outside free format's 64 to 384"},
  };
  for (const Case& k : cases) {
    const Outcome r = Aenc(std::string(k.args) + " -f '" + in + "' '" + Path("out.mp2") + "'");
    EXPECT_EQ(r.status, 1) << k.args << ": " << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
    EXPECT_FALSE(Exists(Path("out.mp2"))) << k.args;
  }
  // Ancillary data must fit the lowest rate: the message names it and the
  // most that fits there.
  Write(Path("anc.bin"), std::vector<uint8_t>(100, 0x55));
  const Outcome a = Aenc("-v --min-bitrate 64 --ancillary '" + Path("anc.bin") +
                         "' --ancillary-rate 1600 -f '" + in + "' '" + Path("out.mp2") + "'");
  EXPECT_EQ(a.status, 1);
  EXPECT_NE(a.err.find("at 64 kbit/s (the lowest rate of VBR)"), std::string::npos) << a.err;
  EXPECT_EQ(Aenc("-v --min-bitrate 192 --ancillary '" + Path("anc.bin") +
                 "' --ancillary-rate 1600 -f '" + in + "' '" + Path("out.mp2") + "'")
                .status,
            0);
}

}  // namespace
