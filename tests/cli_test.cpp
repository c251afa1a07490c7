// SPDX-License-Identifier: MIT
// The aenc command, run as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "decoders.h"

namespace {

using aenc::test::Cli;
using aenc::test::Decoded;
using aenc::test::Fed;
using aenc::test::OnTerminal;
using aenc::test::Outcome;
using aenc::test::Rms;
using aenc::test::StartFedFromFifo;
using aenc::test::StartOnTerminal;
using aenc::test::WaitStatus;

// The manual page, read from the source tree beside this file.
std::string ManPage() {
  // The path the compiler was given must contain "/tests/". The last such part is cut off, so
  // /src/tests/cli_test.cpp leads to /src/tools/aenc/aenc.1.
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind("/tests/")) + "/tools/aenc/aenc.1");
  // The failure does not end the function, so the caller gets an empty text after it.
  EXPECT_TRUE(in.good()) << "no aenc.1 beside " << here;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mask can only be read by setting a new one, so it is set to 0 and put back at once. Between
// the two calls the whole process has no mask, and no other thread should be creating files then.
mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST_F(Cli, EncodesWithDefaultsAndDefaultName) {
  const std::string in = Wav("song.wav");
  // No output is named here. The command has to make song.mp2 from song.wav, in the directory of
  // the input.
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
  // The mode uses the header's numbering: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono. A -1
  // means that the mode is not checked. Emphasis is the header's value too, so "-e 5" is expected
  // as 1 and "-e c" as 3.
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
  // The level is compared as a ratio of two encodes, so any small loss that both share cancels
  // out.
  EXPECT_NEAR(Rms(half, 0) / Rms(full, 0), 0.5, 0.01);
  EXPECT_NE(Read(Path("nopsy.mp2")), Read(Path("full.mp2")));
  // These two options may change how the bits are spent but not how loud the result is. For -q
  // only a clean decode and the level are checked, not that its bytes differ.
  for (const char* name : {"nopsy.mp2", "hq.mp2"}) {
    const Decoded d = aenc::test::DecodeWithMpg123(Read(Path(name)));
    EXPECT_EQ(d.errors, 0);
    EXPECT_NEAR(Rms(d, 0), Rms(full, 0), 0.01) << name;
  }
}

TEST_F(Cli, AncillaryBytesInOrder) {
  const std::string in = Wav("in.wav", 48000);
  {
    // The inner block closes the file before the command runs. Without it the bytes might still be
    // in the stream's buffer when the command reads the file.
    std::ofstream a(Path("anc.bin"), std::ios::binary);
    // The pattern gives each of the 64 bytes a value of its own, so a byte that is lost, repeated
    // or moved is noticed.
    for (int i = 0; i < 64; ++i) a.put(static_cast<char>(i * 7 + 1));
  }
  ASSERT_EQ(Aenc("--no-protect --ancillary '" + Path("anc.bin") + "' --ancillary-rate 32 '" + in +
                 "' '" + Path("a.mp2") + "'")
                .status,
            0);
  const std::vector<uint8_t> s = Read(Path("a.mp2"));
  ASSERT_EQ(aenc::test::DecodeWithMpg123(s).errors, 0);
  // A frame lasts 1152 samples, so 192000 bit/s at 48000 Hz gives 144 * 192000 / 48000 bytes. The
  // division leaves no remainder, and the start of frame f can be computed as f * frame.
  const size_t frame = 144 * 192000 / 48000;  // 576 bytes, never padded
  ASSERT_EQ(s.size() % frame, 0u);
  for (size_t f = 0; f < 3; ++f) {
    // At 32 bits a frame, the last 4 bytes of each frame carry the next 4 bytes of the file. Frame
    // 2 at b = 1 must hold byte 4 * 2 + 1 = 9 of the file, whose value is 9 * 7 + 1 = 64.
    for (size_t b = 0; b < 4; ++b)
      EXPECT_EQ(s[f * frame + frame - 4 + b], static_cast<uint8_t>((4 * f + b) * 7 + 1));
  }
  // At 64 kbit/s and 48 kHz a whole frame has 1536 bits, so 9000 ancillary bits cannot fit
  // whatever the audio needs.
  const Outcome bad =
      Aenc("--ancillary '" + Path("anc.bin") + "' --ancillary-rate 9000 -b 64 -m m '" + in + "' '" +
           Path("b.mp2") + "'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--ancillary-rate"), std::string::npos) << bad.err;
}

TEST_F(Cli, AncillaryRateHasOneRuleAndNamesTheMostThatFits) {
  const std::string in = Wav("in.wav", 48000);
  { std::ofstream(Path("anc.bin"), std::ios::binary) << std::string(100000, 'x'); }
  const std::string anc = "--ancillary '" + Path("anc.bin") + "' ";
  const std::string rule = "ancillary bits per 1152 samples, 1 or more";
  // A bad number gets the rule whether or not a file is named with it. A file without a rate, or a
  // valid rate without a file, gets the message that the two go together.
  struct Case {
    std::string args, message;
  } refused[] = {
      {anc + "--ancillary-rate 0", rule},
      {"--ancillary-rate 0", rule},
      {anc + "--ancillary-rate -8", rule},
      {anc + "--ancillary-rate eight", rule},
      {anc, "--ancillary FILE and --ancillary-rate N go together (N: " + rule},
      {"--ancillary-rate 8", "--ancillary FILE and --ancillary-rate N go together (N: " + rule},
  };
  for (const Case& k : refused) {
    const Outcome r = Aenc(k.args + " '" + in + "' '" + Path("r.mp2") + "'");
    EXPECT_EQ(r.status, 1) << k.args << ": " << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
    // No run in this loop may leave a file, which is why none of them needs -f.
    EXPECT_FALSE(Exists(Path("r.mp2"))) << k.args;
  }
  // Too many bits for the frames: the message names the most that fit,
  // which encode, while one more does not.
  for (const std::string settings : {"-b 64 -m m", "--layer 1 -b 64 -m m --no-protect"}) {
    const Outcome r =
        Aenc(anc + "--ancillary-rate 100000 " + settings + " '" + in + "' '" + Path("r.mp2") + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    const size_t at = r.err.find("leaves room for at most ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // The text searched for is 24 characters long, so the number starts right behind it. The
    // conversion stops at the first character that is not a digit.
    const long most = std::strtol(r.err.c_str() + at + 24, nullptr, 10);
    ASSERT_GT(most, 0) << r.err;
    // The number in the message is tried as it stands and then with one added. This ties the
    // message to the encoder's real limit, so that neither can move without the other.
    const Outcome fits = Aenc("-f " + anc + "--ancillary-rate " + std::to_string(most) + " " +
                              settings + " '" + in + "' '" + Path("r.mp2") + "'");
    ASSERT_EQ(fits.status, 0) << settings << ": " << fits.err;
    EXPECT_EQ(aenc::test::DecodeWithMpg123(Read(Path("r.mp2"))).errors, 0) << settings;
    const Outcome over = Aenc("-f " + anc + "--ancillary-rate " + std::to_string(most + 1) + " " +
                              settings + " '" + in + "' '" + Path("r.mp2") + "'");
    EXPECT_EQ(over.status, 1) << settings << ": " << over.err;
    // The semicolon closes the number, so a limit of 12 would not be found in a message that says
    // 128.
    EXPECT_NE(over.err.find("at most " + std::to_string(most) + ";"), std::string::npos)
        << over.err;
  }
}

TEST_F(Cli, InputFormatsDecodeCorrectly) {
  // The extra arguments describe the headerless inputs, whose rate, channels, sample size and byte
  // order cannot be read from the file. The expected rate is the stream's, which differs from the
  // input's where resampling is needed.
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
      {"768k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 768000, 1, "", 48000},  // the highest taken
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
    // The notice has to appear exactly when the two rates differ. This catches a silent resampling
    // as well as a notice for a rate that is kept, such as 22050 Hz.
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
  // The second argument goes to the shell behind the command, so the shell opens both files and
  // the command sees just its standard input and output.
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
    // Half of the file keeps a valid header whose data chunk declares more than is there. This is
    // the truncation case, unlike header.wav below, which stops before any audio.
    std::ofstream t(Path("truncated.wav"), std::ios::binary);
    t.write(reinterpret_cast<const char*>(wav.data()),
            static_cast<std::streamsize>(wav.size() / 2));
    std::ofstream h(Path("header.wav"), std::ios::binary);
    // Twenty bytes end right behind the name and size of the first chunk after "WAVE", so the
    // format itself is missing.
    h.write(reinterpret_cast<const char*>(wav.data()), 20);
  }
  Wav("six.wav", 48000, 6);
  // 100 samples each: at 1 Hz once resampled to 100 s of stream.
  for (int rate : {1, 7999, 768001})
    Wav(std::to_string(rate) + "hz.wav", rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 100.0 / rate);
  // The output is the name the run would have written, and it must not exist afterwards. Most rows
  // give no output and rely on the default name, so good.wav leads to good.mp2. The status tells
  // the kinds of failure apart: 1 for the command line or settings, 2 for reading and 3 for
  // writing. "--no" is ambiguous because --no-protect and --no-psy both begin with it.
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
      {"-O '" + good + "' '" + good + "'", 3, "good.wav exists and is not a directory", "good.mp2"},
      {"-O '" + good + "/sub' '" + good + "'", 3, "good.wav/sub: Not a directory", "good.mp2"},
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
      // Rates no recording has: refused before anything is resampled.
      {"'" + Path("1hz.wav") + "'", 2, "sampling rate 1 Hz is out of range (8000 to 768000 Hz)",
       "1hz.mp2"},
      {"'" + Path("7999hz.wav") + "'", 2, "sampling rate 7999 Hz is out of range (8000 to 768000",
       "7999hz.mp2"},
      {"'" + Path("768001hz.wav") + "'", 2, "sampling rate 768001 Hz is out of range",
       "768001hz.mp2"},
      {"-r -s 7999 -N 1 '" + good + "' '" + Path("raw.mp2") + "'", 1, "8000 to 768000", "raw.mp2"},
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
  // The seven bytes are the text "keep me", so the refused run has neither emptied nor replaced
  // the file.
  EXPECT_EQ(Read(Path("in.mp2")).size(), 7u);
  EXPECT_EQ(Aenc("-f '" + in + "'").status, 0);
  EXPECT_GT(Read(Path("in.mp2")).size(), 1000u);
}

TEST_F(Cli, BatchEncodesTheGoodInputsAndNamesTheBadOne) {
  const std::string a = Wav("a.wav"), b = Wav("b.wav", 48000, 1);
  { std::ofstream(Path("bad.wav")) << "garbage"; }
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  // The bad input stands between two good ones. The one behind it must still be encoded, and the
  // exit status is that of the failure.
  const Outcome r =
      Aenc("-j 3 -O '" + Path("out") + "' '" + a + "' '" + Path("bad.wav") + "' '" + b + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("1 of 3 inputs failed: " + Path("bad.wav")), std::string::npos) << r.err;
  EXPECT_TRUE(Exists(Path("out/a.mp2")));
  EXPECT_TRUE(Exists(Path("out/b.mp2")));
  EXPECT_FALSE(Exists(Path("out/bad.mp2")));
  // Mode 3 is mono, as b.wav has one channel. In a batch the settings are therefore chosen for
  // each input and not once for them all.
  EXPECT_EQ(aenc::test::DecodeWithMpg123(Read(Path("out/b.mp2"))).frames[0].mode, 3);
}

TEST_F(Cli, OutputDirectoryIsCreatedWithItsParents) {
  const std::string a = Wav("a.wav"), b = Wav("b.wav", 48000, 1);
  // The README's example, into a directory that does not exist yet, and
  // into one two levels below the scratch directory.
  for (const std::string& dir : {std::string("out/"), std::string("new/deeper")}) {
    // The first name ends in a slash, which gives out//a.mp2 when the file's name is added below.
    // The system treats this as the same path.
    const Outcome r = Aenc("-j 4 -O '" + Path(dir) + "' '" + a + "' '" + b + "'");
    ASSERT_EQ(r.status, 0) << dir << ": " << r.err;
    for (const char* name : {"/a.mp2", "/b.mp2"}) {
      const Decoded d = aenc::test::DecodeWithMpg123(Read(Path(dir) + name));
      EXPECT_EQ(d.errors, 0) << dir << name;
      EXPECT_GT(d.frames.size(), 30u) << dir << name;
    }
    struct stat st {};
    ASSERT_EQ(stat(Path(dir).c_str(), &st), 0);
    // A new directory gets the usual rights less the user's mask: with a mask of 022 that is 0755.
    // The check is on the directory itself after the parallel jobs have finished.
    EXPECT_EQ(st.st_mode & 0777, 0777u & ~Umask()) << dir;
  }
  // A run refused for another reason creates no directory.
  const Outcome refused = Aenc("-m x -O '" + Path("never") + "' '" + a + "' '" + b + "'");
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_FALSE(Exists(Path("never")));
}

// Music-like input for the segment tests: a chord, band-limited noise and a
// decaying click every 0.3 s, the two channels alike but not the same, so
// that joint stereo, the allocation and the tuned profile's choices move
// from frame to frame.
std::string WriteMusicLike(const std::string& path, int rate, int channels, double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  const int n = static_cast<int>(rate * seconds);
  std::vector<short> v(static_cast<size_t>(n) * channels);
  // The seed is fixed and the generator's arithmetic wraps at 32 bits by definition, so the file
  // is the same in each run and a failure can be repeated.
  uint32_t seed = 12345;
  double lowA = 0, lowB = 0;
  const int clickEvery = rate * 3 / 10;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits are scaled to 0 up to 1 and then centred, giving noise from -0.5 to just
    // under 0.5.
    const double white = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
    // Each line is a simple low-pass filter that moves a part of the way to the new value. The two
    // factors differ, so the left and right noise come out with different spectra.
    lowA += 0.2 * (white - lowA);
    lowB += 0.05 * (white - lowB);
    const double t = static_cast<double>(i) / rate;
    const double chord = 0.12 * std::sin(2 * std::numbers::pi * 220 * t) +
                         0.08 * std::sin(2 * std::numbers::pi * 277.2 * t) +
                         0.05 * std::sin(2 * std::numbers::pi * 3520 * t);
    // The remainder starts again at 0 every clickEvery samples, which restarts the click at full
    // strength. It falls to 1/e within rate / 200 samples, that is 5 ms at any rate.
    const double click = 0.4 * std::exp(-static_cast<double>(i % clickEvery) / (rate / 200.0)) *
                         std::sin(2 * std::numbers::pi * 1800 * t);
    const double left = chord + 0.5 * lowA + click;
    const double right = 0.7 * chord + 0.6 * lowB + 0.5 * click + 0.1 * white;
    // The parts of the left channel add up to at most 0.25 + 0.25 + 0.4 = 0.9, and the factor 0.8
    // brings that to 0.72 of full scale. The conversion to 16 bits therefore cannot overflow.
    // Larger gains above would need this sum checked again.
    v[static_cast<size_t>(i) * channels] = static_cast<short>(std::lround(left * 32767 * 0.8));
    if (channels == 2)
      v[static_cast<size_t>(i) * channels + 1] =
          static_cast<short>(std::lround(right * 32767 * 0.8));
  }
  // This call counts frames and not single samples, so n is right for mono and for stereo.
  EXPECT_EQ(sf_writef_short(f, v.data(), n), n);
  sf_close(f);
  return path;
}

TEST_F(Cli, AnyNumberOfSegmentsGivesTheSingleThreadedStreamByteForByte) {
  // Every sampling rate (22.05 and 44.1 kHz pad some frames), mono and
  // stereo input at the command's default bit rate and mode, Layer I and II,
  // both profiles: -j 2, 3 and 8 split 2.5 s into segments (into 32 and
  // more pieces at -j 8) and must give -j 1's bytes.
  for (int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
    for (int channels : {1, 2}) {
      const std::string in = WriteMusicLike(
          Path("in" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav"), rate,
          channels, 2.5);
      for (const char* settings : {"", "--standard", "--layer 1", "--layer 1 --standard"}) {
        SCOPED_TRACE(testing::Message()
                     << rate << " Hz, " << channels << " channels, '" << settings << "'");
        const Outcome one =
            Aenc(std::string(settings) + " -f -j 1 '" + in + "' '" + Path("one.mp2") + "'");
        ASSERT_EQ(one.status, 0) << one.err;
        // The stream of a single job is the reference. The three job counts are compared with it
        // and not with each other, so an error they share is still found.
        const std::vector<uint8_t> reference = Read(Path("one.mp2"));
        for (int jobs : {2, 3, 8}) {
          const Outcome r = Aenc(std::string(settings) + " -f -j " + std::to_string(jobs) + " '" +
                                 in + "' '" + Path("many.mp2") + "'");
          ASSERT_EQ(r.status, 0) << r.err;
          EXPECT_TRUE(Read(Path("many.mp2")) == reference) << "-j " << jobs;
        }
      }
    }
  }
  // The stream decodes cleanly: one frame per 1152 samples and the delay.
  const Decoded d = aenc::test::DecodeWithMpg123(Read(Path("many.mp2")));
  EXPECT_EQ(d.errors, 0);
  EXPECT_EQ(d.frames.size(), static_cast<size_t>(std::ceil((48000 * 2.5 + 481) / 1152) * 3));
}

TEST_F(Cli, SegmentsJoinedThroughAPipeAndWithAncillaryDataAreTheSingleThreadedStream) {
  // Standard output is no file the segments can write into at their places:
  // they are joined in order. Ancillary bits go on where the segment starts.
  std::string ancillary(5000, '\0');
  // Because 131 is odd, any 256 bytes in a row are all different. A segment that starts at a wrong
  // place in the ancillary file therefore writes visibly wrong bytes.
  for (size_t i = 0; i < ancillary.size(); ++i) ancillary[i] = static_cast<char>(i * 131 + 7);
  { std::ofstream(Path("anc.bin"), std::ios::binary) << ancillary; }
  for (int rate : {22050, 44100}) {
    const std::string in = WriteMusicLike(Path("in" + std::to_string(rate) + ".wav"), rate, 2, 3.0);
    // 100 bits are 12.5 bytes, so a segment may have to begin in the middle of an ancillary byte.
    const std::string withAncillary = "--ancillary '" + Path("anc.bin") + "' --ancillary-rate 100";
    for (const std::string& settings : {std::string(), std::string("--standard"), withAncillary}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, '" << settings << "'");
      ASSERT_EQ(Aenc(settings + " -f -j 1 '" + in + "' '" + Path("one.mp2") + "'").status, 0);
      const std::vector<uint8_t> reference = Read(Path("one.mp2"));
      // With cat behind it, the command's standard output is a pipe. Redirecting it straight to
      // the file would leave it a regular file, where seeking is possible.
      const Outcome piped =
          Aenc(settings + " -j 4 '" + in + "' - | cat > '" + Path("piped.mp2") + "'");
      ASSERT_EQ(piped.status, 0) << piped.err;
      EXPECT_TRUE(Read(Path("piped.mp2")) == reference);
      const Outcome r = Aenc(settings + " -f -j 5 '" + in + "' '" + Path("many.mp2") + "'");
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(Read(Path("many.mp2")) == reference);
    }
  }
}

TEST_F(Cli, InterruptRemovesTheTemporaryFileAndKeepsTheOldOutput) {
  const std::vector<uint8_t> wav =
      Read(Wav("long.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20.0));
  // Every signal whose default action ends the process.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN}) {
    { std::ofstream(Path("keep.mp2")) << "old contents"; }
    // Each signal gets a FIFO of its own name, so nothing left from the round before can be opened
    // by mistake.
    const Fed f = StartFedFromFifo(Path("fifo" + std::to_string(sig)),
                                   "-f - '" + Path("keep.mp2") + "'", Path("err.txt"));
    ASSERT_GT(f.pid, 0);
    ASSERT_GE(f.fifo, 0);
    // The header promises 20 seconds, but just a quarter is sent and the FIFO stays open. The
    // encoder has to wait for more and cannot finish before the signal comes.
    ASSERT_EQ(write(f.fifo, wav.data(), wav.size() / 4), static_cast<ssize_t>(wav.size() / 4));
    // Wait for the encode to be under way: its temporary file exists.
    bool started = false;
    // The wait ends as soon as the file is seen and gives up after 200 * 10 ms, so a run that
    // never starts costs about 2 seconds and does not hang the test.
    for (int i = 0; i < 200 && !started; ++i) {
      started = Leftovers("\\.keep") > 0;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(started);
    kill(f.pid, sig);
    // The expected status follows the shell's convention for a process ended by a signal: SIGINT
    // is 2 and gives 130.
    EXPECT_EQ(WaitStatus(f.pid), 128 + sig);
    // The FIFO is closed only after the process has ended. Closing it earlier would look like the
    // end of the input, and the run could stop with a read error instead of by the signal.
    close(f.fifo);
    EXPECT_EQ(Leftovers("\\.keep"), 0) << "temporary file left after signal " << sig;
    // The old text is 12 bytes long. Even with -f, the existing output may be replaced only by a
    // finished stream.
    EXPECT_EQ(Read(Path("keep.mp2")).size(), 12u);
  }
}

TEST_F(Cli, ASignalEndsTheProgressLine) {
  const std::vector<uint8_t> wav =
      Read(Wav("long.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20.0));
  for (int sig : {SIGINT, SIGTERM}) {
    // Progress is drawn only when standard error is a terminal.
    mkfifo(Path("fifo").c_str(), 0600);
    // Only descriptor 2 is put on the terminal. The input comes from the FIFO, so the run can be
    // held halfway as in the test above.
    OnTerminal t =
        StartOnTerminal("-f - '" + Path("out.mp2") + "'", {2}, "< '" + Path("fifo") + "'");
    // Opening a FIFO for writing blocks until a reader has it open, so the command must be started
    // first.
    const int fifo = open(Path("fifo").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, wav.data(), wav.size() / 4), static_cast<ssize_t>(wav.size() / 4));
    // The signal may be sent only after progress has been drawn. Sent earlier, there would be no
    // line to end and the check below would prove nothing.
    ASSERT_TRUE(t.WaitFor("elapsed")) << t.shown;
    kill(t.pid, sig);
    EXPECT_EQ(t.Wait(), 128 + sig);
    close(fifo);
    // The name is used again in the next round, where mkfifo would fail if it still existed.
    unlink(Path("fifo").c_str());
    ASSERT_FALSE(t.shown.empty());
    // The bar is redrawn in place after a carriage return and leaves the cursor in its line. A
    // newline as the last character puts the shell's prompt on a line of its own.
    EXPECT_EQ(t.shown.back(), '\n') << sig << ": " << t.shown;
    EXPECT_NE(t.shown.find("\r["), std::string::npos) << t.shown;  // the bar was drawn
  }
}

TEST_F(Cli, TerminalsAreNoStreamsUnlessForced) {
  const std::string in = Wav("in.wav");
  ASSERT_EQ(Aenc("'" + in + "' '" + Path("file.mp2") + "'").status, 0);
  const std::vector<uint8_t> file = Read(Path("file.mp2"));
  const std::string err = " 2>'" + Path("err.txt") + "'";
  // The descriptors listed in onTerminal are connected to the terminal, and the redirect sends the
  // messages to a file. What is shown on the terminal can then be nothing but the stream. The
  // typed "\x04" is Ctrl-D, which a terminal turns into an end of file.
  struct Case {
    std::string args;
    std::initializer_list<int> onTerminal;
    std::string redirect, typed;
    int status;
    std::string message;
  } cases[] = {
      {"'" + in + "' -", {1}, err, "", 1, "aenc: standard output is a terminal; refusing"},
      {"-", {0, 1}, err, "", 1, "aenc: standard input is a terminal; refusing"},
      {"- '" + Path("x.mp2") + "'", {0}, err, "", 1, "aenc: standard input is a terminal;"},
      {"-O '" + dir_ + "' -", {0}, err, "", 1, "aenc: standard input is a terminal;"},
      // Forced: the stream goes to the terminal as it is, and what is typed
      // (an end of file at once) is read.
      {"-f '" + in + "' -", {1}, err, "", 0, ""},
      {"-f -r -s 48000 -N 2 - '" + Path("x.mp2") + "'",
       {0},
       err,
       "\x04",
       2,
       "standard input: contains no audio"},
  };
  for (const Case& k : cases) {
    OnTerminal t = StartOnTerminal(k.args, k.onTerminal, k.redirect);
    if (!k.typed.empty()) t.Type(k.typed);
    EXPECT_EQ(t.Wait(), k.status) << k.args;
    const std::vector<uint8_t> e = Read(Path("err.txt"));
    const std::string message(e.begin(), e.end());
    // An empty message is found in any text, so for the forced case that succeeds this check says
    // nothing and the comparison of the stream below does the work.
    EXPECT_NE(message.find(k.message), std::string::npos) << k.args << ": " << message;
    if (k.status == 0) {
      // The terminal must receive the very bytes that were written to a file before, with no line
      // ending or message mixed in.
      EXPECT_EQ(std::vector<uint8_t>(t.shown.begin(), t.shown.end()), file) << k.args;
    } else {
      EXPECT_EQ(t.shown, "") << k.args;  // not a byte of a stream on the terminal
    }
    EXPECT_FALSE(Exists(Path("x.mp2"))) << k.args;
    EXPECT_FALSE(Exists(Path("stdin.mp2"))) << k.args;
  }
}

TEST_F(Cli, InputEndingEarlyIsAReadErrorWithNoOutput) {
  const std::vector<uint8_t> wav =
      Read(Wav("long.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 5.0));
  const Fed f = StartFedFromFifo(Path("fifo"), "- '" + Path("cut.mp2") + "'", Path("err.txt"));
  // The header declares the true length of five seconds, so stopping halfway contradicts it. This
  // differs from the streams of unknown length, whose sizes are markers and whose end is accepted
  // wherever it comes.
  ASSERT_EQ(write(f.fifo, wav.data(), wav.size() / 2), static_cast<ssize_t>(wav.size() / 2));
  // Closing the only writer is what gives the command its end of file. Without this it would wait
  // for more and the next line would not return.
  close(f.fifo);
  EXPECT_EQ(WaitStatus(f.pid), 2);
  std::ifstream in(Path("err.txt"));
  // The extra parentheses around the first iterator are needed. Without them the line would
  // declare a function called err instead of reading the file.
  const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(err.find("standard input: ends after"), std::string::npos) << err;
  EXPECT_FALSE(Exists(Path("cut.mp2")));
  EXPECT_EQ(Leftovers("\\.cut"), 0);
}

TEST_F(Cli, ClosedOutputPipeIsAWriteError) {
  const std::string in = Wav("in.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10.0);
  // A plain shell reports the status of the last command in a pipeline, here head, so bash and its
  // PIPESTATUS are used to get at the first. The backslash keeps the outer shell, started by
  // std::system, from expanding the name itself. Ten seconds at 192 kbit/s are about 240000 bytes,
  // far more than the 100 that head takes before it closes the pipe.
  const std::string cmd = "bash -c \"" + std::string(AENC_CLI) + " '" + in + "' - 2>'" +
                          Path("err.txt") +
                          "' | head -c 100 > /dev/null; exit \\${PIPESTATUS[0]}\"";
  const int raw = std::system(cmd.c_str());
  // A status of 3 also shows that the command handled the broken pipe itself. Had SIGPIPE ended
  // it, bash would report 141.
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
  // This bit of the header's second byte is 1 for MPEG-1 and 0 for the lower sampling frequencies
  // of MPEG-2.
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
  // This ties the help text to the program: a 32 kHz stereo input without -b must really come out
  // at the 128 kbit/s quoted above.
  ASSERT_EQ(Aenc("'" + Wav("low.wav", 32000) + "' '" + Path("low.mp2") + "'").status, 0);
  EXPECT_EQ(aenc::test::DecodeWithMpg123(Read(Path("low.mp2"))).frames[0].bitrate, 128);
  // The short forms print the same.
  const Outcome shortHelp = Aenc("-h", "> '" + Path("h.txt") + "'");
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(Read(Path("h.txt")), Read(Path("help.txt")));
  EXPECT_EQ(Aenc("--version", "> '" + Path("version.txt") + "'").status, 0);
  EXPECT_EQ(Aenc("-V", "> '" + Path("v.txt") + "'").status, 0);
  EXPECT_EQ(Read(Path("v.txt")), Read(Path("version.txt")));
  // The version is the one the manual page states in its title.
  const std::vector<uint8_t> v = Read(Path("version.txt"));
  const std::string version(v.begin(), v.end());
  const std::string man = ManPage();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  ASSERT_EQ(version.rfind("aenc ", 0), 0u) << version;
  // The last character of the output is its newline. It is cut off, and the rest must stand in
  // quotes in the page, as it does in the title line.
  EXPECT_NE(man.find("\"" + version.substr(0, version.size() - 1) + "\""), std::string::npos)
      << version;
}

// The option name (-b, --bitrate) that starts at text[at], or "".
std::string OptionAt(const std::string& text, size_t at) {
  // Up to two dashes are taken, then a letter is required, then letters, digits and dashes follow.
  // "--scale-l N" gives "--scale-l", "-l/--ath" gives "-l", and "-40" gives an empty string
  // because a digit follows the dash.
  size_t end = at;
  while (end < text.size() && end - at < 2 && text[end] == '-') ++end;
  if (end == at || end == text.size() || !std::isalpha(static_cast<unsigned char>(text[end])))
    return "";
  while (end < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
    ++end;
  return text.substr(at, end - at);
}

// Option names in the first column of --help.
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find_first_not_of(' ');
    // Options are indented by at least two spaces. Blank lines, headings and lines of description,
    // which do not begin with a dash, are passed over.
    if (first == std::string::npos || first < 2 || line[first] != '-') continue;
    // The first column ends at the first double space behind its start, so options mentioned in
    // the description are not collected. Without a double space the search finds nothing and the
    // whole line is taken.
    const std::string column = line.substr(0, line.find("  ", first));
    for (size_t at = first; at < column.size(); ++at) {
      // A dash begins a name only at the start or behind a space, comma or slash. In "-l, --ath N"
      // this finds "-l" and "--ath", but neither the second dash of "--ath" nor one inside a
      // longer name.
      if (column[at] == '-' && (at == first || std::strchr(" ,/", column[at - 1]))) {
        const std::string name = OptionAt(column, at);
        if (!name.empty()) names.insert(name);
      }
    }
  }
  return names;
}

// Option names in the tags (.TP) of the manual page's OPTIONS section.
std::set<std::string> ManOptions(const std::string& man) {
  std::set<std::string> names;
  // The section runs to the next heading. The search for it starts one character on, so that it
  // does not find the same heading again.
  const size_t from = man.find(".SH OPTIONS"), to = man.find(".SH", from + 1);
  std::istringstream lines(man.substr(from, to - from));
  bool tag = false;
  for (std::string line; std::getline(lines, line);) {
    if (tag) {
      std::string plain;  // "\-" is a minus
      for (size_t i = 0; i < line.size(); ++i) {
        // The backslash is skipped and the dash behind it copied, so "\-\-force" becomes "--force"
        // and OptionAt can read it. Other escapes, such as the font changes searched for below,
        // stay as they are.
        if (line.compare(i, 2, "\\-") == 0) ++i;
        plain += line[i];
      }
      for (size_t at = plain.find("\\fB"); at != std::string::npos;
           at = plain.find("\\fB", at + 1)) {
        // The name starts behind the three characters of the font change. Bold text that is no
        // option gives an empty string and is left out.
        const std::string name = OptionAt(plain, at + 3);
        if (!name.empty()) names.insert(name);
      }
    }
    // The tag is the line after .TP, so the flag is set at the end of the round and applies to the
    // next line only.
    tag = line == ".TP";
  }
  return names;
}

TEST_F(Cli, HelpAndManualPageListTheSameOptions) {
  ASSERT_EQ(Aenc("--help", "> '" + Path("help.txt") + "'").status, 0);
  const std::vector<uint8_t> h = Read(Path("help.txt"));
  const std::set<std::string> help = HelpOptions(std::string(h.begin(), h.end()));
  const std::set<std::string> man = ManOptions(ManPage());
  // If a change of layout made the parser find almost nothing, the comparisons below would pass on
  // nearly empty sets. This lower bound and the well-known names after it prevent that.
  EXPECT_GT(help.size(), 40u);
  for (const char* name : {"-h", "--help", "-V", "--version", "-f", "--force"}) {
    EXPECT_TRUE(help.count(name)) << name;
    EXPECT_TRUE(man.count(name)) << name;
  }
  // The sets are compared in both directions, so an option missing from either text is reported by
  // name.
  for (const std::string& name : help) EXPECT_TRUE(man.count(name)) << name << " not in aenc.1";
  for (const std::string& name : man) EXPECT_TRUE(help.count(name)) << name << " not in --help";
  // And the command takes every one of them: none is an unknown option.
  for (const std::string& name : help) {
    // The two arguments suit both kinds of option. If it takes a value, "x" is the value and
    // none.wav the input; if not, "x" is the input. Neither file exists and most runs fail, so the
    // status is ignored and only the complaint about an unknown option counts.
    const Outcome r = Aenc(name + " '" + Path("x") + "' '" + Path("none.wav") + "'", "> /dev/null");
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << name << ": " << r.err;
  }
}

}  // namespace
