// SPDX-License-Identifier: MIT
// The aenc command, run as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "decoders.h"

namespace {

using aenc::test::Cli;
using aenc::test::Decoded;
using aenc::test::Fed;
using aenc::test::Outcome;
using aenc::test::Rms;
using aenc::test::StartFedFromFifo;
using aenc::test::WaitStatus;

TEST_F(Cli, EncodesWithDefaultsAndDefaultName) {
  const std::string in = Wav("song.wav");
  const Outcome r = Aenc("'" + in + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<uint8_t> s = Read(Path("song.mp2"));
  const Decoded d = aenc::test::DecodeWithMpg123(s);
  EXPECT_EQ(d.errors, 0);
  ASSERT_FALSE(d.frames.empty());
  EXPECT_EQ(d.frames[0].layer, 2);
  EXPECT_EQ(d.frames[0].bitrate, 192);
  // Auto with the tuned profile: joint stereo, intensity coding where it pays.
  EXPECT_TRUE(d.frames[0].mode == 0 || d.frames[0].mode == 1) << d.frames[0].mode;
  EXPECT_TRUE(d.frames[0].crc);
  EXPECT_EQ(s[3] & 0x04, 0x04);  // original by default
  // Every input sample is in the stream: 44100 + 481 samples need 39 frames.
  EXPECT_GE(d.pcm.size() / 2, 44100u + 481u);
  EXPECT_NEAR(Rms(d, 0), 0.3 / std::sqrt(2.0), 0.01);
}

TEST_F(Cli, OptionsReachTheStream) {
  const std::string in = Wav("in.wav");
  struct Case {
    std::string args;
    int layer, bitrate, mode;
    bool crc;
    int copyright, original, emphasis;
  } cases[] = {
      {"-b 256 -m j", 2, 256, -1, true, 0, 1, 0},
      {"-b 96 --standard", 2, 96, 1, true, 0, 1, 0},  // auto: joint stereo at 96 kbit/s
      {"-b 96", 2, 96, -1, true, 0, 1, 0},            // tuned: intensity only where it pays
      {"-m d --no-protect", 2, 192, 2, false, 0, 1, 0},
      {"-m m -b 64", 2, 64, 3, true, 0, 1, 0},
      {"--layer 1 -b 384 -m s", 1, 384, 0, true, 0, 1, 0},
      {"-c -o -e 5", 2, 192, -1, true, 1, 0, 1},
      {"-p --original -e c", 2, 192, -1, true, 0, 1, 3},
      {"--standard", 2, 192, 0, true, 0, 1, 0},  // auto above 96 kbit/s: stereo
  };
  for (const Case& k : cases) {
    const std::string out = Path("out.mp2");
    const Outcome r = Aenc("-f " + k.args + " '" + in + "' '" + out + "'");
    ASSERT_EQ(r.status, 0) << k.args << ": " << r.err;
    const std::vector<uint8_t> s = Read(out);
    const Decoded d = aenc::test::DecodeWithMpg123(s);
    EXPECT_EQ(d.errors, 0) << k.args;
    ASSERT_FALSE(d.frames.empty()) << k.args;
    EXPECT_EQ(d.frames[0].layer, k.layer) << k.args;
    EXPECT_EQ(d.frames[0].bitrate, k.bitrate) << k.args;
    if (k.mode >= 0) EXPECT_EQ(d.frames[0].mode == 1 ? 1 : d.frames[0].mode, k.mode) << k.args;
    EXPECT_EQ(d.frames[0].crc, k.crc) << k.args;
    EXPECT_EQ((s[3] >> 3) & 1, k.copyright) << k.args;
    EXPECT_EQ((s[3] >> 2) & 1, k.original) << k.args;
    EXPECT_EQ(s[3] & 3, k.emphasis) << k.args;
  }
}

TEST_F(Cli, SignalOptions) {
  const std::string in = Wav("in.wav");
  ASSERT_EQ(Aenc("'" + in + "' '" + Path("full.mp2") + "'").status, 0);
  ASSERT_EQ(Aenc("--scale 0.5 '" + in + "' '" + Path("half.mp2") + "'").status, 0);
  ASSERT_EQ(Aenc("--no-psy '" + in + "' '" + Path("nopsy.mp2") + "'").status, 0);
  ASSERT_EQ(Aenc("-q '" + in + "' '" + Path("hq.mp2") + "'").status, 0);
  const Decoded full = aenc::test::DecodeWithMpg123(Read(Path("full.mp2")));
  const Decoded half = aenc::test::DecodeWithMpg123(Read(Path("half.mp2")));
  EXPECT_NEAR(Rms(half, 0) / Rms(full, 0), 0.5, 0.01);
  EXPECT_NE(Read(Path("nopsy.mp2")), Read(Path("full.mp2")));
  for (const char* name : {"nopsy.mp2", "hq.mp2"}) {
    const Decoded d = aenc::test::DecodeWithMpg123(Read(Path(name)));
    EXPECT_EQ(d.errors, 0);
    EXPECT_NEAR(Rms(d, 0), Rms(full, 0), 0.01) << name;
  }
}

TEST_F(Cli, AncillaryBytesInOrder) {
  const std::string in = Wav("in.wav", 48000);
  {
    std::ofstream a(Path("anc.bin"), std::ios::binary);
    for (int i = 0; i < 64; ++i) a.put(static_cast<char>(i * 7 + 1));
  }
  ASSERT_EQ(Aenc("--no-protect --ancillary '" + Path("anc.bin") + "' --ancillary-rate 32 '" + in +
                 "' '" + Path("a.mp2") + "'")
                .status,
            0);
  const std::vector<uint8_t> s = Read(Path("a.mp2"));
  ASSERT_EQ(aenc::test::DecodeWithMpg123(s).errors, 0);
  const size_t frame = 144 * 192000 / 48000;  // 576 bytes, never padded
  ASSERT_EQ(s.size() % frame, 0u);
  for (size_t f = 0; f < 3; ++f) {
    for (size_t b = 0; b < 4; ++b)
      EXPECT_EQ(s[f * frame + frame - 4 + b], static_cast<uint8_t>((4 * f + b) * 7 + 1));
  }
  const Outcome bad =
      Aenc("--ancillary '" + Path("anc.bin") + "' --ancillary-rate 9000 -b 64 -m m '" + in + "' '" +
           Path("b.mp2") + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--ancillary-rate"), std::string::npos) << bad.err;
}

TEST_F(Cli, InputFormatsDecodeCorrectly) {
  struct Case {
    std::string name;
    int format, rate, channels;
    std::string extra;
    int expectedRate;
  } cases[] = {
      {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, "", 44100},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, "", 48000},
      {"24bit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 32000, 1, "", 32000},
      {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, "", 44100},
      // The lower sampling frequencies are encoded as they are (MPEG-2);
      // 8, 11.025 and 12 kHz are resampled to twice their rate, other rates
      // to the nearest supported rate above.
      {"low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, "", 22050},
      {"16k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, "", 16000},
      {"24k.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 24000, 2, "", 24000},
      {"11k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 2, "", 22050},
      {"8k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, "", 16000},
      {"12k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 12000, 2, "", 24000},
      {"20k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20000, 2, "", 22050},
      {"96k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 2, "", 48000},
      {"raw16.raw", SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 48000, 2,
       "-r -s 48000 -N 2", 48000},
      {"raw24be.raw", SF_FORMAT_RAW | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 44100, 1,
       "-r -s 44100 -N 1 --samplesize 24 -x", 44100},
      {"raw32.raw", SF_FORMAT_RAW | SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE, 32000, 2,
       "-r -s 32000 -N 2 --samplesize 32", 32000},
  };
  for (const Case& k : cases) {
    const std::string in = Wav(k.name, k.rate, k.channels, k.format);
    const std::string out = Path(k.name + ".mp2");
    const Outcome r = Aenc(k.extra + " '" + in + "' '" + out + "'");
    ASSERT_EQ(r.status, 0) << k.name << ": " << r.err;
    const std::string notice =
        "resampling " + std::to_string(k.rate) + " Hz to " + std::to_string(k.expectedRate) + " Hz";
    EXPECT_EQ(r.err.find(notice) != std::string::npos, k.rate != k.expectedRate)
        << k.name << ": " << r.err;
    const Decoded d = aenc::test::DecodeWithMpg123(Read(out));
    EXPECT_EQ(d.errors, 0) << k.name;
    ASSERT_FALSE(d.frames.empty()) << k.name;
    EXPECT_EQ(d.frames[0].rate, k.expectedRate) << k.name;
    EXPECT_EQ(d.channels, k.channels) << k.name;
    EXPECT_NEAR(Rms(d, 0), 0.3 / std::sqrt(2.0), 0.015) << k.name;
  }
}

TEST_F(Cli, StandardInputAndOutput) {
  const std::string in = Wav("in.wav");
  const Outcome r = Aenc("- -", "< '" + in + "' > '" + Path("piped.mp2") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded d = aenc::test::DecodeWithMpg123(Read(Path("piped.mp2")));
  EXPECT_EQ(d.errors, 0);
  EXPECT_GT(d.frames.size(), 30u);
}

TEST_F(Cli, BadInputsGiveAMessageTheStatusAndNoOutput) {
  const std::string good = Wav("good.wav");
  {
    std::ofstream(Path("empty.wav"));
    std::ofstream(Path("text.wav")) << "this is not audio, just some text\n";
    const std::vector<uint8_t> wav = Read(good);
    std::ofstream t(Path("truncated.wav"), std::ios::binary);
    t.write(reinterpret_cast<const char*>(wav.data()),
            static_cast<std::streamsize>(wav.size() / 2));
    std::ofstream h(Path("header.wav"), std::ios::binary);
    h.write(reinterpret_cast<const char*>(wav.data()), 20);
  }
  Wav("six.wav", 48000, 6);
  struct Case {
    std::string args;
    int status;
    std::string message;
    std::string output;
  } cases[] = {
      {"'" + Path("missing.wav") + "'", 2, "missing.wav", "missing.mp2"},
      {"'" + Path("empty.wav") + "'", 2, "empty.wav", "empty.mp2"},
      {"'" + Path("text.wav") + "'", 2, "text.wav", "text.mp2"},
      {"'" + Path("truncated.wav") + "'", 2, "truncated", "truncated.mp2"},
      {"'" + Path("header.wav") + "'", 2, "header.wav", "header.mp2"},
      {"'" + Path("six.wav") + "'", 1, "--downmix", "six.mp2"},
      {"--frobnicate '" + good + "'", 1, "unknown option '--frobnicate'", "good.mp2"},
      {"-b 448 '" + good + "'", 1, "choose one of: 64, 96, 112", "good.mp2"},
      {"--layer 1 -b 40 '" + good + "'", 1, "-b/--bitrate", "good.mp2"},
      {"-m x '" + good + "'", 1, "-m/--mode", "good.mp2"},
      {"--scale 2 '" + good + "'", 1, "--scale", "good.mp2"},
      {"-O '" + Path("nodir") + "' '" + good + "'", 3, "not a directory", "good.mp2"},
      {"'" + good + "' /dev/full", 3, "/dev/full", "good.mp2"},
      {"", 1, "no input", "good.mp2"},
      {"'" + dir_ + "'", 2, "is a directory", "good.mp2"},
      {"--ancillary '" + dir_ + "' --ancillary-rate 8 '" + good + "'", 2, "is a directory",
       "good.mp2"},
      {"-s 44100 '" + good + "'", 1, "need -r/--raw-input", "good.mp2"},
      {"-N 2 '" + good + "'", 1, "need -r/--raw-input", "good.mp2"},
      {"-x '" + good + "'", 1, "need -r/--raw-input", "good.mp2"},
      {"--samplesize 24 '" + good + "'", 1, "need -r/--raw-input", "good.mp2"},
      {"-j 1025 '" + good + "'", 1, "1 to 1024", "good.mp2"},
      {"--no '" + good + "'", 1, "'--no' is ambiguous", "good.mp2"},
      {"--quiet=1 '" + good + "'", 1, "'--quiet' takes no value", "good.mp2"},
  };
  for (const Case& k : cases) {
    const Outcome r = Aenc(k.args);
    EXPECT_EQ(r.status, k.status) << k.args << ": " << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
    EXPECT_FALSE(Exists(Path(k.output))) << k.args;
    EXPECT_EQ(Leftovers("\\."), 0) << k.args;  // no temporary file left behind
  }
  // Six channels encode with --downmix.
  EXPECT_EQ(Aenc("-a '" + Path("six.wav") + "'").status, 0);
  EXPECT_TRUE(Exists(Path("six.mp2")));
}

TEST_F(Cli, ExistingOutputNeedsForce) {
  const std::string in = Wav("in.wav");
  { std::ofstream(Path("in.mp2")) << "keep me"; }
  const Outcome r = Aenc("'" + in + "'");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("--force"), std::string::npos);
  EXPECT_EQ(Read(Path("in.mp2")).size(), 7u);
  EXPECT_EQ(Aenc("-f '" + in + "'").status, 0);
  EXPECT_GT(Read(Path("in.mp2")).size(), 1000u);
}

TEST_F(Cli, BatchEncodesTheGoodInputsAndNamesTheBadOne) {
  const std::string a = Wav("a.wav"), b = Wav("b.wav", 48000, 1);
  { std::ofstream(Path("bad.wav")) << "garbage"; }
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  const Outcome r =
      Aenc("-j 3 -O '" + Path("out") + "' '" + a + "' '" + Path("bad.wav") + "' '" + b + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("1 of 3 inputs failed: " + Path("bad.wav")), std::string::npos) << r.err;
  EXPECT_TRUE(Exists(Path("out/a.mp2")));
  EXPECT_TRUE(Exists(Path("out/b.mp2")));
  EXPECT_FALSE(Exists(Path("out/bad.mp2")));
  EXPECT_EQ(aenc::test::DecodeWithMpg123(Read(Path("out/b.mp2"))).frames[0].mode, 3);
}

TEST_F(Cli, SegmentsOnSeveralThreadsJoinIntoOneStream) {
  // 48 kHz is never padded: the joined stream is byte for byte the
  // single-threaded one.
  const std::string in48 = Wav("long48.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 12.0);
  ASSERT_EQ(Aenc("'" + in48 + "' '" + Path("one.mp2") + "'").status, 0);
  for (int jobs : {2, 3, 8}) {
    const Outcome r =
        Aenc("-f -j " + std::to_string(jobs) + " '" + in48 + "' '" + Path("many.mp2") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(Path("many.mp2")), Read(Path("one.mp2"))) << jobs;
  }
  // 44.1 kHz: each segment restarts the padding rule; the stream still
  // decodes cleanly and keeps the nominal rate within a byte per segment.
  const std::string in44 = Wav("long44.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 12.0);
  const int jobs = 4;
  ASSERT_EQ(
      Aenc("-j " + std::to_string(jobs) + " '" + in44 + "' '" + Path("joined.mp2") + "'").status,
      0);
  const std::vector<uint8_t> s = Read(Path("joined.mp2"));
  const Decoded d = aenc::test::DecodeWithMpg123(s);
  EXPECT_EQ(d.errors, 0);
  const double calls = std::ceil((44100.0 * 12 + 481) / 1152);
  EXPECT_EQ(d.frames.size(), static_cast<size_t>(calls));
  const double nominal = calls * 1152 * 192000 / 8 / 44100;
  EXPECT_LE(std::fabs(static_cast<double>(s.size()) - nominal), jobs);
}

TEST_F(Cli, InterruptRemovesTheTemporaryFileAndKeepsTheOldOutput) {
  const std::vector<uint8_t> wav =
      Read(Wav("long.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20.0));
  // Every signal whose default action ends the process.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN}) {
    { std::ofstream(Path("keep.mp2")) << "old contents"; }
    const Fed f = StartFedFromFifo(Path("fifo" + std::to_string(sig)),
                                   "-f - '" + Path("keep.mp2") + "'", Path("err.txt"));
    ASSERT_GT(f.pid, 0);
    ASSERT_GE(f.fifo, 0);
    ASSERT_EQ(write(f.fifo, wav.data(), wav.size() / 4), static_cast<ssize_t>(wav.size() / 4));
    // Wait for the encode to be under way: its temporary file exists.
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
      started = Leftovers("\\.keep") > 0;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(started);
    kill(f.pid, sig);
    EXPECT_EQ(WaitStatus(f.pid), 128 + sig);
    close(f.fifo);
    EXPECT_EQ(Leftovers("\\.keep"), 0) << "temporary file left after signal " << sig;
    EXPECT_EQ(Read(Path("keep.mp2")).size(), 12u);
  }
}

TEST_F(Cli, InputEndingEarlyIsAReadErrorWithNoOutput) {
  const std::vector<uint8_t> wav =
      Read(Wav("long.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 5.0));
  const Fed f = StartFedFromFifo(Path("fifo"), "- '" + Path("cut.mp2") + "'", Path("err.txt"));
  ASSERT_EQ(write(f.fifo, wav.data(), wav.size() / 2), static_cast<ssize_t>(wav.size() / 2));
  close(f.fifo);
  EXPECT_EQ(WaitStatus(f.pid), 2);
  std::ifstream in(Path("err.txt"));
  const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(err.find("standard input: ends after"), std::string::npos) << err;
  EXPECT_FALSE(Exists(Path("cut.mp2")));
  EXPECT_EQ(Leftovers("\\.cut"), 0);
}

TEST_F(Cli, ClosedOutputPipeIsAWriteError) {
  const std::string in = Wav("in.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10.0);
  const std::string cmd = "bash -c \"" + std::string(AENC_CLI) + " '" + in + "' - 2>'" +
                          Path("err.txt") +
                          "' | head -c 100 > /dev/null; exit \\${PIPESTATUS[0]}\"";
  const int raw = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
  std::ifstream e(Path("err.txt"));
  const std::string err((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
  EXPECT_NE(err.find("standard output: write error: Broken pipe"), std::string::npos) << err;
}

TEST_F(Cli, ResampleQuietAndVerbose) {
  const std::string in = Wav("in.wav");
  const Outcome r = Aenc("--resample 48000 --quiet '" + in + "' '" + Path("r.mp2") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // --quiet: nothing but errors, not even the notice
  const Decoded d = aenc::test::DecodeWithMpg123(Read(Path("r.mp2")));
  ASSERT_FALSE(d.frames.empty());
  EXPECT_EQ(d.frames[0].rate, 48000);
  EXPECT_NEAR(Rms(d, 0), 0.3 / std::sqrt(2.0), 0.015);
  const Outcome v = Aenc("--verbose -f '" + in + "' '" + Path("v.mp2") + "'");
  ASSERT_EQ(v.status, 0);
  // Auto mode with the tuned profile: joint stereo, intensity only where it pays.
  EXPECT_NE(v.err.find("Layer II, 192 kbit/s, 44100 Hz, joint stereo, CRC on, tuned profile"),
            std::string::npos)
      << v.err;
  EXPECT_NE(v.err.find("192.0 kbit/s average"), std::string::npos) << v.err;
  // At the lower rates: MPEG-2, half the default bit rate at 22.05 kHz.
  const std::string low = Wav("low.wav", 22050, 2);
  const Outcome m2 = Aenc("--verbose '" + low + "' '" + Path("low.mp2") + "'");
  ASSERT_EQ(m2.status, 0) << m2.err;
  EXPECT_NE(m2.err.find("MPEG-2 Layer II, 96 kbit/s, 22050 Hz, joint stereo"), std::string::npos)
      << m2.err;
  EXPECT_NE(m2.err.find("96.0 kbit/s average"), std::string::npos) << m2.err;
  const std::vector<uint8_t> stream = Read(Path("low.mp2"));
  ASSERT_GT(stream.size(), 4u);
  EXPECT_EQ(stream[1] & 0x08, 0) << "MPEG-2 header ID";
  // A bit rate the lower rates lack gets their list.
  const Outcome bad = Aenc("-b 192 '" + low + "' '" + Path("bad.mp2") + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("192 kbit/s is not allowed in MPEG-2 Layer II joint stereo at 22050 Hz; "
                         "choose one of: 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, "
                         "160"),
            std::string::npos)
      << bad.err;
  // --resample to a lower rate, Layer I at a rate only the lower rates have.
  const Outcome resampled =
      Aenc("--resample 24000 -b 144 --layer 1 '" + in + "' '" + Path("r24.mp1") + "'");
  ASSERT_EQ(resampled.status, 0) << resampled.err;
  const Decoded d24 = aenc::test::DecodeWithMpg123(Read(Path("r24.mp1")));
  EXPECT_EQ(d24.errors, 0);
  ASSERT_FALSE(d24.frames.empty());
  EXPECT_EQ(d24.frames[0].layer, 1);
  EXPECT_EQ(d24.frames[0].rate, 24000);
  EXPECT_EQ(d24.frames[0].bitrate, 144);
  EXPECT_NEAR(Rms(d24, 0), 0.3 / std::sqrt(2.0), 0.015);
  const Outcome q = Aenc("--quiet -f '" + in + "' '" + Path("v.mp2") + "'");
  EXPECT_EQ(q.err, "");
}

TEST_F(Cli, HelpAndVersion) {
  const Outcome h = Aenc("--help", "> '" + Path("help.txt") + "'");
  EXPECT_EQ(h.status, 0);
  std::ifstream in(Path("help.txt"));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Exit status"), std::string::npos);
  EXPECT_NE(text.find("Layer II  8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160"),
            std::string::npos);
  // The default rate at 32 kHz is the one the text gives.
  EXPECT_NE(text.find("at\n                           32 kHz 128 and 64"), std::string::npos)
      << text;
  ASSERT_EQ(Aenc("'" + Wav("low.wav", 32000) + "' '" + Path("low.mp2") + "'").status, 0);
  EXPECT_EQ(aenc::test::DecodeWithMpg123(Read(Path("low.mp2"))).frames[0].bitrate, 128);
  EXPECT_EQ(Aenc("--version", "> /dev/null").status, 0);
}

}  // namespace
