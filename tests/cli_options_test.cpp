// SPDX-License-Identifier: MIT
// The command's channel options (--scale-l, --scale-r, -g), --private-ext
// and -l/--ath, checked in what libmpg123 and libmad decode.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "decoders.h"

namespace {

using aenc::test::Cli;
using aenc::test::Decoded;
using aenc::test::DecodeWithMad;
using aenc::test::DecodeWithMpg123;
using aenc::test::Outcome;

// The amplitude (1.0 = full scale) of the tone at freq in one channel of a
// decode, past its first 4096 samples.
double Tone(const Decoded& d, int channel, double freq) {
  // A decode without frames carries no rate, so 44100 stands in and the division by rate below
  // stays defined.
  const long rate = d.frames.empty() ? 44100 : d.frames[0].rate;
  double re = 0, im = 0;
  // The samples of the channels are interleaved in pcm, so dividing by the channel count gives the
  // length of one channel. Sample i of a channel is then at i * channels + channel.
  const size_t frames = d.pcm.size() / static_cast<size_t>(d.channels);
  // The last 4096 samples are left out too, so neither the start nor the padded end of the stream
  // pulls the average down. The window therefore needs a decode of more than 8192 samples per
  // channel.
  const size_t from = 4096, to = frames - 4096;
  for (size_t i = from; i < to; ++i) {
    const double x = d.pcm[i * d.channels + channel];
    // Correlating with both a cosine and a sine makes the result independent of the tone's phase,
    // which the codec's delay shifts.
    const double a = 2 * std::numbers::pi * freq * static_cast<double>(i) / rate;
    re += x * std::cos(a);
    im += x * std::sin(a);
  }
  // A sine of amplitude A summed over N samples gives a magnitude near A * N / 2, and the factor 2
  // / N undoes that. With A = 0.3 and N = 36000 the root is about 5400, and 2 * 5400 / 36000 is
  // 0.3 again.
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

// Unlike Tone, this looks at the whole channel from its first sample to its last and at no
// particular frequency, so it also finds noise or a stray click. Starting at the channel's index
// and stepping by the channel count keeps to one channel of the interleaved samples.
double Peak(const Decoded& d, int channel) {
  double peak = 0;
  for (size_t i = channel; i < d.pcm.size(); i += d.channels)
    peak = std::max(peak, static_cast<double>(std::fabs(d.pcm[i])));
  return peak;
}

// The inputs carry a 440 Hz sine on the left and 550 Hz on the right (further
// channels 660, 770, ... Hz), at 0.3 of full scale: each tone tells which
// input channel a decoded channel holds, and how loud.
TEST_F(Cli, ChannelOptionsMoveAndScaleTheInputsChannels) {
  const std::string stereo = Wav("stereo.wav");
  const std::string mono = Wav("mono.wav", 44100, 1);
  const std::string floats = Wav("float.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::string six = Wav("six.wav", 44100, 6);
  // The scales act on the input's channels before the swap. With "--scale-l 0.5 --scale-r 2" the
  // left tone becomes 0.3 * 0.5 = 0.15 and the right 0.3 * 2 = 0.6. With a mono input and
  // "--scale-l 0 --scale-r 0.5 -g" the one channel feeds both sides, giving 0 and 0.15, and the
  // swap then puts the 0.15 on the left.
  struct Case {
    std::string input, args;
    int channels;
    // Expected amplitudes of 440 and 550 Hz in the stream's left and right.
    double left440, left550, right440, right550;
  } cases[] = {
      {stereo, "--scale-l 0 -m s", 2, 0, 0, 0, 0.3},
      {stereo, "--scale-l 0", 2, 0, 0, 0, 0.3},  // joint stereo
      {stereo, "-g -m s", 2, 0, 0.3, 0.3, 0},
      {stereo, "--swap-channels --layer 1 -b 384 -m s", 2, 0, 0.3, 0.3, 0},
      {stereo, "--scale-l 0.5 --scale-r 2 -m s", 2, 0.15, 0, 0, 0.6},
      {stereo, "-g --scale-l 0 -m s", 2, 0, 0.3, 0, 0},  // the scales name the input's channels
      {stereo, "--scale-r 0 -m m", 1, 0.15, 0, 0, 0},    // a mono stream averages them
      {mono, "--scale-l 0 -m s", 2, 0, 0, 0.3, 0},
      {mono, "--scale-l 0 --scale-r 0.5 -g -m s", 2, 0.15, 0, 0, 0},
      {floats, "--scale-r 0 -g -m s", 2, 0, 0, 0.3, 0},  // the float path
      {floats, "--scale-l 0 --resample 48000 -m s", 2, 0, 0, 0, 0.3},
      {six, "-a --scale-l 0 -m s", 2, 0, 0, 0, -1},  // after the downmix (-1: present)
      {six, "-a -g -m s", 2, 0, -1, -1, 0},
  };
  // The cases share one output name, so the command line needs -f from the second case on.
  for (const Case& k : cases) {
    const std::string out = Path("out.mp2");
    const Outcome r = Aenc("-f " + k.args + " '" + k.input + "' '" + out + "'");
    ASSERT_EQ(r.status, 0) << k.args << ": " << r.err;
    const Decoded d = DecodeWithMpg123(Read(out));
    ASSERT_EQ(d.errors, 0) << k.args;
    // This must hold before the loops below, because they index the interleaved samples by
    // channel.
    ASSERT_EQ(d.channels, k.channels) << k.args;
    EXPECT_EQ(DecodeWithMad(Read(out)).crcErrors, 0) << k.args;
    const double expected[2][2] = {{k.left440, k.left550}, {k.right440, k.right550}};
    // For a mono stream just the first row of expected is compared, so the zeros given for the
    // right channel in the "-m m" case are not read.
    for (int ch = 0; ch < k.channels; ++ch) {
      for (int t = 0; t < 2; ++t) {
        const double a = Tone(d, ch, t == 0 ? 440.0 : 550.0), want = expected[ch][t];
        const std::string where = k.args + (ch == 0 ? ", left " : ", right ") +
                                  (t == 0 ? "440 Hz" : "550 Hz") + " on " + k.input;
        // A negative value asks just for a tone that is clearly there, zero asks for one that is
        // gone, and other values are compared within 2 % plus 0.003. For 0.6 that allows 0.015
        // either way, for 0.15 it allows 0.006.
        if (want < 0)
          EXPECT_GT(a, 0.05) << where;
        else if (want == 0)
          EXPECT_LT(a, 0.002) << where;
        else
          EXPECT_NEAR(a, want, 0.02 * want + 0.003) << where;
      }
    }
    // A channel scaled to silence is silent, not merely without its tone.
    if (k.args.find("--scale-l 0 ") != std::string::npos && k.input != mono &&
        k.args.find("-g") == std::string::npos)
      EXPECT_LT(Peak(d, 0), 0.002) << k.args;
  }
}

TEST_F(Cli, ScaleAboveOneClipsAtFullScale) {
  const std::string in = Wav("in.wav");
  // The tones start at 0.3, so the factors ask for 4 * 0.3 = 1.2 on the left and 2 * 0.3 = 0.6 on
  // the right. Joint coding is kept out with -m s, so the clipped left channel is coded apart from
  // the right.
  ASSERT_EQ(Aenc("--scale-l 4 --scale-r 2 -m s '" + in + "' '" + Path("x.mp2") + "'").status, 0);
  const Decoded d = DecodeWithMpg123(Read(Path("x.mp2")));
  ASSERT_EQ(d.errors, 0);
  // 1.2 of full scale on the left is cut at full scale; 0.6 on the right is
  // not.
  EXPECT_GT(Peak(d, 0), 0.95);
  // A clipped sine has flat tops, and lossy coding does not rebuild them exactly. The decoded peak
  // may therefore pass 1.0 a little, but an unclipped 1.2 would fail here.
  EXPECT_LT(Peak(d, 0), 1.06);
  EXPECT_NEAR(Tone(d, 1, 550.0), 0.6, 0.015);
}

TEST_F(Cli, SwapOnMonoSaysItChangesNothing) {
  const std::string mono = Wav("mono.wav", 44100, 1), stereo = Wav("stereo.wav");
  struct Case {
    std::string input, swap, rest, note;
  } cases[] = {
      {mono, "-g", "", "the stream is mono"},
      {mono, "-g", "-m s", "the input is mono and --scale-l equals --scale-r"},
      {mono, "-g", "--scale-l 0.5 --scale-r 0.5 -m j", "the input is mono and --scale-l equals"},
      {stereo, "--swap-channels", "-m m", "the stream is mono"},
  };
  // Each case is encoded three times: without the swap for reference bytes, with it to see the
  // note, and with it under --quiet to see that the note goes away.
  for (const Case& k : cases) {
    const std::string in = " '" + k.input + "' ";
    ASSERT_EQ(Aenc("-f " + k.rest + in + "'" + Path("plain.mp2") + "'").status, 0);
    const Outcome r = Aenc("-f " + k.swap + " " + k.rest + in + "'" + Path("g.mp2") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // The note in a case may be just the beginning of the message, as in the third one, since the
    // search asks only that it follows the fixed words directly.
    EXPECT_NE(r.err.find("-g/--swap-channels changes nothing: " + k.note), std::string::npos)
        << k.rest << ": " << r.err;
    // Equal bytes are the proof that the swap changed nothing; the message alone would not show
    // it.
    EXPECT_EQ(Read(Path("g.mp2")), Read(Path("plain.mp2"))) << k.rest;
    const Outcome quiet =
        Aenc("-f --quiet " + k.swap + " " + k.rest + in + "'" + Path("q.mp2") + "'");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
  }
}

TEST_F(Cli, PrivateExtAndAthReachTheStream) {
  const std::string in = Wav("in.wav");
  // The stream made without options is the reference for the cases below, both for its bytes and
  // for its decoded samples.
  ASSERT_EQ(Aenc("'" + in + "' '" + Path("plain.mp2") + "'").status, 0);
  const std::vector<uint8_t> plain = Read(Path("plain.mp2"));
  struct Case {
    std::string args;
    bool privateBit, samePcm;  // samePcm: the audio is coded as without options
  } cases[] = {
      {"--private-ext", true, true},
      {"--private-ext --layer 1 -b 384 --no-protect", true, false},
      {"--private-ext --dab", true, false},
      {"-l 0", false, true},
      {"--ath 20", false, false},
      {"-l -40 --standard", false, false},
  };
  for (const Case& k : cases) {
    const Outcome r = Aenc("-f " + k.args + " '" + in + "' '" + Path("x.mp2") + "'");
    ASSERT_EQ(r.status, 0) << k.args << ": " << r.err;
    const std::vector<uint8_t> s = Read(Path("x.mp2"));
    const Decoded d = DecodeWithMpg123(s);
    ASSERT_EQ(d.errors, 0) << k.args;
    ASSERT_FALSE(d.frames.empty());
    // The bit belongs to each frame's header, so checking the first frame alone would miss an
    // encoder that sets it once.
    for (const aenc::test::FrameInfo& f : d.frames) ASSERT_EQ(f.privateBit, k.privateBit) << k.args;
    const aenc::test::MadResult mad = DecodeWithMad(s);
    // Both decoders have to find the same number of frames. A header or frame length that one of
    // them misreads would show up as a lost or an extra frame.
    EXPECT_EQ(mad.frames, static_cast<int>(d.frames.size())) << k.args;
    EXPECT_EQ(mad.crcErrors + mad.otherErrors, 0) << k.args;
    EXPECT_NEAR(Tone(d, 0, 440.0), 0.3, 0.01) << k.args;
    if (k.samePcm) {
      EXPECT_EQ(s.size(), plain.size()) << k.args;
      EXPECT_EQ(DecodeWithMpg123(plain).pcm, d.pcm) << k.args;
      // With the same audio, the bytes may differ from the plain stream only through the private
      // bit. So "--private-ext" must change the stream, while "-l 0" must give exactly the plain
      // one.
      EXPECT_EQ(k.privateBit, s != plain) << k.args;
    } else if (k.args.find("--layer") == std::string::npos &&
               k.args.find("--dab") == std::string::npos) {
      EXPECT_NE(s, plain) << k.args;  // the threshold in quiet moved the allocation
    }
  }
}

TEST_F(Cli, ChannelAndAthValuesAreChecked) {
  const std::string in = Wav("in.wav");
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--scale-l -1", "--scale-l: invalid value '-1' (a factor, 0 or more, for example 0.5)"},
      {"--scale-r abc", "--scale-r: invalid value 'abc' (a factor, 0 or more"},
      {"--scale-l nan", "--scale-l: invalid value 'nan'"},
      {"--scale-r inf", "--scale-r: invalid value 'inf'"},
      {"--scale-l 1e999", "--scale-l: invalid value '1e999'"},
      {"--scale-l ''", "--scale-l: invalid value ''"},
      {"--scale-r 0.5x", "--scale-r: invalid value '0.5x'"},
      {"-l 41", "-l/--ath: invalid value '41' (dB, a whole number from -40 to 40)"},
      {"--ath -41", "-l/--ath: invalid value '-41' (dB, a whole number from -40 to 40)"},
      {"-l 1.5", "-l/--ath: invalid value '1.5'"},
      {"--ath loud", "-l/--ath: invalid value 'loud'"},
      {"--scale-l", "option '--scale-l' needs a value"},
      {"--private-ext=1", "option '--private-ext' takes no value"},
  };
  for (const Case& k : cases) {
    const std::string out = Path("out.mp2");
    // An option that lacks its value has to stand last on the command line. Placed in front,
    // "--scale-l" would take the input's path as its value and a different error would come out.
    const bool needsValue = k.message.find("needs a value") != std::string::npos;
    const Outcome r = needsValue ? Aenc("'" + in + "' '" + out + "' " + k.args)
                                 : Aenc(k.args + " '" + in + "' '" + out + "'");
    EXPECT_EQ(r.status, 1) << k.args;
    EXPECT_NE(r.err.find("aenc: " + k.message), std::string::npos) << k.args << ": " << r.err;
    // The cases share this output name without -f. That works because each run is refused before
    // it leaves a file, which is also what is checked here.
    EXPECT_FALSE(Exists(out)) << k.args;
  }
}

}  // namespace
