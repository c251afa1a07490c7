// SPDX-License-Identifier: MIT
// The command's input: streams of unknown length, MPEG audio, containers
// cut short, and the downmix of more than two channels.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "decoders.h"

namespace {

using aenc::test::Cli;
using aenc::test::Decoded;
using aenc::test::DecodeWithMpg123;
using aenc::test::Outcome;
using aenc::test::Rms;

// Frames of a Layer II stream that holds `samples` input samples: the
// encoder goes on until the filterbank's 481-sample delay has passed.
size_t CallsFor(size_t samples) { return (samples + 481 + 1151) / 1152; }

// Where the bytes of a WAV file's data chunk start.
size_t DataOffset(const std::vector<uint8_t>& wav) {
  // The scan starts behind the 12 bytes of "RIFF", size and "WAVE" and moves by 2, because chunks
  // begin at even offsets. It looks for the name and does not follow chunk sizes. The result skips
  // the four bytes of the name and the four of the size.
  for (size_t at = 12; at + 8 <= wav.size(); at += 2) {
    if (wav[at] == 'd' && wav[at + 1] == 'a' && wav[at + 2] == 't' && wav[at + 3] == 'a')
      return at + 8;
  }
  // The failure is recorded but does not stop the test, so a caller goes on with offset 0.
  ADD_FAILURE() << "no data chunk";
  return 0;
}

// The lowest byte goes first, as RIFF stores numbers: 0x7F000024 becomes 24 00 00 7F. The four
// bytes from at onward must already exist, as the vector is not grown.
void SetLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A WAV file with its RIFF and data sizes replaced.
std::vector<uint8_t> WithSizes(std::vector<uint8_t> wav, uint32_t riff, uint32_t data) {
  // The RIFF size sits right behind the four letters at the start. The vector is taken by value,
  // so the caller's file stays as it was and can be patched again with other sizes.
  SetLe32(wav, 4, riff);
  // DataOffset gives the first byte of audio, and the chunk's size field is the four bytes just
  // before it.
  SetLe32(wav, DataOffset(wav) - 4, data);
  return wav;
}

TEST_F(Cli, StreamsOfUnknownLengthAreReadToTheirEnd) {
  const size_t samples = 88200;  // two seconds at 44.1 kHz
  const std::vector<uint8_t> wav =
      Read(Wav("in.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0));
  // The raw case gets the same samples with the header cut away, so rate and channel count have to
  // come from the options.
  const std::vector<uint8_t> pcm(wav.begin() + static_cast<std::ptrdiff_t>(DataOffset(wav)),
                                 wav.end());
  struct Case {
    const char* name;
    std::string args;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"raw PCM", "-r -s 44100 -N 2 - -", pcm},
      // What FFmpeg writes to a pipe.
      {"WAV sized 0xFFFFFFFF", "- -", WithSizes(wav, 0xFFFFFFFF, 0xFFFFFFFF)},
      {"WAV sized 0", "- -", WithSizes(wav, 0, 0)},
      // What SoX and others write when they cannot seek back: 2 GiB or more.
      {"WAV sized 0x7F000000", "- -", WithSizes(wav, 0x7F000024, 0x7F000000)},
  };
  for (const Case& k : cases) {
    const Outcome r = AencPiped(k.args, k.bytes, Path("out.mp2"));
    ASSERT_EQ(r.status, 0) << k.name << ": " << r.err;
    const Decoded d = DecodeWithMpg123(Read(Path("out.mp2")));
    EXPECT_EQ(d.errors, 0) << k.name;
    // For 88200 samples CallsFor gives (88200 + 481 + 1151) / 1152 = 77 frames. A reader that
    // stops at a wrong declared size, or drops its last partial block, gives fewer.
    EXPECT_EQ(d.frames.size(), CallsFor(samples)) << k.name;  // the last frames are there
    // The RMS of a sine is its amplitude over the square root of 2, here about 0.212.
    EXPECT_NEAR(Rms(d, 0), 0.3 / std::sqrt(2.0), 0.01) << k.name;
  }
  // The same markers in files saved from such a pipe.
  for (uint32_t size : {0xFFFFFFFFu, 0u}) {
    // A regular file has a length the reader can look up, unlike the pipe above, so these sizes
    // are tested again by this other way in.
    Write(Path("saved.wav"), WithSizes(wav, size, size));
    const Outcome r = Aenc("-f '" + Path("saved.wav") + "' '" + Path("saved.mp2") + "'");
    ASSERT_EQ(r.status, 0) << size << ": " << r.err;
    EXPECT_EQ(DecodeWithMpg123(Read(Path("saved.mp2"))).frames.size(), CallsFor(samples)) << size;
  }
}

TEST_F(Cli, EveryFormatReadFromAFileIsReadFromAPipe) {
  struct Case {
    const char* name;
    int format, rate, channels;
  } cases[] = {
      // Readers that seek, or need the file's length: read from a copy.
      {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
      {"in24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1},
      {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 44100, 2},
      {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 48000, 2},
      {"in.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 44100, 1},
      {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
      {"in.xi", SF_FORMAT_XI | SF_FORMAT_DPCM_16, 44100, 1},
      {"in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 32000, 2},
      // Readers that stream.
      {"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2},
      {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 2},
      {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2},
  };
  for (const Case& k : cases) {
    // The name's extension and the format code are given separately, and the files stay in the
    // scratch directory, where the end of this test uses one of them again.
    const std::string in = Wav(k.name, k.rate, k.channels, k.format);
    const Outcome file = Aenc("--quiet -f '" + in + "' '" + Path("file.mp2") + "'");
    ASSERT_EQ(file.status, 0) << k.name << ": " << file.err;
    // The pipe gets exactly the bytes of the file just encoded. Comparing the two streams shows
    // that the way in makes no difference, even for formats whose reader has to seek.
    const Outcome pipe = AencPiped("--quiet - -", Read(in), Path("pipe.mp2"));
    ASSERT_EQ(pipe.status, 0) << k.name << ": " << pipe.err;
    EXPECT_EQ(pipe.err, "") << k.name;
    const std::vector<uint8_t> fromFile = Read(Path("file.mp2")), fromPipe = Read(Path("pipe.mp2"));
    EXPECT_EQ(fromPipe, fromFile) << k.name;
    const Decoded d = DecodeWithMpg123(fromPipe);
    EXPECT_EQ(d.errors, 0) << k.name;
    EXPECT_EQ(d.channels, k.channels) << k.name;
    // The tolerance is wider than for plain PCM, because some of these inputs, such as GSM, Vorbis
    // and IMA ADPCM, are lossy before the encoder sees them.
    EXPECT_NEAR(Rms(d, 0), 0.3 / std::sqrt(2.0), 0.02) << k.name;
  }
  // Cut short on a pipe, a copied container is a truncated file too.
  std::vector<uint8_t> cut = Read(Path("in.caf"));
  // This is the CAF file left by the loop above. Its header still declares the full length while
  // half of the bytes are gone, and the message must name standard input, not any copy made of it.
  cut.resize(cut.size() / 2);
  const Outcome r = AencPiped("- -", cut, Path("cut.mp2"));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("standard input: truncated file"), std::string::npos) << r.err;
}

TEST_F(Cli, MpegInputIsDecodedToItsEndWithoutTheDecodersNotes) {
  const std::string in = Wav("in.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0);
  for (const char* layer : {"2", "1"}) {
    // Our own 44.1 kHz stream, whose length libsndfile only estimates.
    ASSERT_EQ(
        Aenc("-f --layer " + std::string(layer) + " '" + in + "' '" + Path("a.mpa") + "'").status,
        0);
    std::vector<uint8_t> first = Read(Path("a.mpa"));
    // The decode is stereo, so half the values are the samples per channel. The second encode is
    // measured against this length and not against the original two seconds, because the first
    // pass has padded the signal to whole frames.
    const size_t decodedSamples = DecodeWithMpg123(first).pcm.size() / 2;
    // Some bytes of garbage between two frames make libmpg123 resync.
    std::vector<uint8_t> damaged = first;
    // A run of 0x55 cannot be taken for a frame header, which begins with a byte of 0xFF. The
    // decoder has to search through it for the next real frame.
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(first.size() / 2), 300, 0x55);
    Write(Path("damaged.mpa"), damaged);
    struct Run {
      const char* name;
      Outcome outcome;
    } runs[] = {
        {"file", Aenc("-f '" + Path("a.mpa") + "' '" + Path("b.mp2") + "'")},
        {"pipe", AencPiped("- -", first, Path("b.mp2"))},
    };
    for (const Run& run : runs) {
      ASSERT_EQ(run.outcome.status, 0) << layer << " " << run.name << ": " << run.outcome.err;
      // No --quiet is given, so an empty standard error means that neither the command nor the
      // MPEG decoder had anything to say about a sound stream.
      EXPECT_EQ(run.outcome.err, "") << layer << " " << run.name;
      const Decoded d = DecodeWithMpg123(Read(Path("b.mp2")));
      EXPECT_EQ(d.frames.size(), CallsFor(decodedSamples)) << layer << " " << run.name;
      EXPECT_NEAR(Rms(d, 0), 0.3 / std::sqrt(2.0), 0.015) << layer << " " << run.name;
    }
    const Outcome r = Aenc("-f '" + Path("damaged.mpa") + "' '" + Path("c.mp2") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // For the damaged stream other messages are allowed. Only the decoder library's own wording,
    // which begins with these words, must not get through to the user.
    EXPECT_EQ(r.err.find("Note:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Warning:"), std::string::npos) << r.err;
  }
}

TEST_F(Cli, EveryContainerCutShortIsAReadError) {
  struct Case {
    const char* name;
    int format;
    bool counted;  // the message gives the declared count
  } cases[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, true},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
      {"aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, true},  // floats make it AIFF-C
      {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, true},
      {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, true},
      {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, true},
      {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, true},
      {"avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16, true},
      {"mpc", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16, true},
      {"mat", SF_FORMAT_MAT4 | SF_FORMAT_PCM_16, true},
      {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, false},
  };
  for (const Case& k : cases) {
    const std::string full = Wav(std::string("full.") + k.name, 44100, 2, k.format);
    // The whole file has to encode first. Otherwise a format that cannot be read at all would pass
    // for one whose truncation was noticed.
    ASSERT_EQ(Aenc("-f '" + full + "' '" + Path("full.mp2") + "'").status, 0) << k.name;
    std::vector<uint8_t> bytes = Read(full);
    // Six tenths keeps the header and part of the audio. Of the 176400 bytes that one second of
    // 16-bit stereo takes, roughly 105800 are left, so reading starts well and fails only later.
    bytes.resize(bytes.size() * 6 / 10);
    const std::string cut = Path(std::string("cut.") + k.name);
    Write(cut, bytes);
    const Outcome r = Aenc("'" + cut + "' '" + Path("cut.mp2") + "'");
    EXPECT_EQ(r.status, 2) << k.name << ": " << r.err;
    EXPECT_NE(r.err.find(cut + ": truncated file"), std::string::npos) << k.name << ": " << r.err;
    // The 44100 is the length of the full file, one second at this rate. The message must quote
    // what the header says and not what was found.
    if (k.counted)
      EXPECT_NE(r.err.find("44100 frames its header declares"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(Path("cut.mp2"))) << k.name;
  }
}

// The amplitude of the sine of f Hz in a decoded channel.
double ToneAmplitude(const Decoded& d, int channel, double f, int rate) {
  std::complex<double> sum = 0;
  size_t n = 0;
  // The window leaves out 4096 samples at both ends. The margin is added to i and not taken from
  // the length, because the length is unsigned and a subtraction would wrap on a short decode.
  for (size_t i = 4096; i + 4096 < d.pcm.size() / d.channels; ++i, ++n) {
    const double phase = 2 * std::numbers::pi * f * static_cast<double>(i) / rate;
    sum += static_cast<double>(d.pcm[i * d.channels + channel]) *
           std::complex<double>(std::cos(phase), -std::sin(phase));
  }
  // The magnitude of the complex sum does not depend on the phase. It is near amplitude * n / 2
  // for a steady sine, so 2 / n brings back the amplitude.
  return 2.0 * std::abs(sum) / static_cast<double>(n);
}

TEST_F(Cli, DownmixFollowsTheChannelLayout) {
  constexpr double k = 0.70710678;
  constexpr double a = 0.3;  // every channel's amplitude; channel c is 440 + 110 c Hz
  // (libsndfile writes WAVE_FORMAT_EXTENSIBLE masks for these names.)
  constexpr int FL = SF_CHANNEL_MAP_LEFT, FR = SF_CHANNEL_MAP_RIGHT, FC = SF_CHANNEL_MAP_CENTER,
                LFE = SF_CHANNEL_MAP_LFE, RL = SF_CHANNEL_MAP_REAR_LEFT,
                RR = SF_CHANNEL_MAP_REAR_RIGHT;
  // Centre and rear channels are mixed in with k, and each side is divided by the sum of its gains
  // so that it cannot clip. For quad that gives 0.3 / 1.7071 = 0.176 from the front and 0.124 from
  // the rear, together 0.3. For 5.1 the divisor is 2.4142, giving 0.124 from the front and 0.088
  // each from centre and rear. The LFE channel is dropped.
  struct Case {
    const char* name;
    int format;
    std::vector<int> map;
    std::vector<double> left, right;  // each channel's expected amplitude
  } cases[] = {
      {"quad",
       SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
       {FL, FR, RL, RR},
       {a / (1 + k), 0, a * k / (1 + k), 0},
       {0, a / (1 + k), 0, a * k / (1 + k)}},
      {"four without a layout",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       {},
       {a / (1 + k), 0, a * k / (1 + k), 0},
       {0, a / (1 + k), 0, a * k / (1 + k)}},
      {"2.1", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, {FL, FR, LFE}, {a, 0, 0}, {0, a, 0}},
      {"5.1",
       SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
       {FL, FR, FC, LFE, RL, RR},
       {a / (1 + 2 * k), 0, a * k / (1 + 2 * k), 0, a * k / (1 + 2 * k), 0},
       {0, a / (1 + 2 * k), a * k / (1 + 2 * k), 0, 0, a * k / (1 + 2 * k)}},
  };
  for (const Case& c : cases) {
    // The channel count comes from the table, so left and right need one entry per input channel,
    // in the order of map.
    const int channels = static_cast<int>(c.left.size());
    const std::string in = Wav("multi.wav", 48000, channels, c.format, 1.0, a, c.map);
    const Outcome r = Aenc("-f -a -b 384 '" + in + "' '" + Path("mix.mp2") + "'");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const Decoded d = DecodeWithMpg123(Read(Path("mix.mp2")));
    ASSERT_EQ(d.channels, 2) << c.name;
    for (int ch = 0; ch < channels; ++ch) {
      // Each input channel has a frequency of its own, from 440 Hz for the first to 990 Hz for the
      // sixth. A tone in the mix therefore names the channel it came from.
      const double f = 440.0 + 110.0 * ch;
      // Channels expected at 0 are measured as well, so a rear channel that leaks to the wrong
      // side fails and not just a wrong gain.
      EXPECT_NEAR(ToneAmplitude(d, 0, f, 48000), c.left[ch], 0.006) << c.name << " left " << ch;
      EXPECT_NEAR(ToneAmplitude(d, 1, f, 48000), c.right[ch], 0.006) << c.name << " right " << ch;
    }
  }
}

}  // namespace
