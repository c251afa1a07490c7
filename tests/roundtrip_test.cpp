// SPDX-License-Identifier: MIT
// Encoded audio decoded by libmpg123: level and SNR per bit rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "decoders.h"
#include "encode_helpers.h"
#include "signals.h"

namespace aenc {
namespace {

using test::Settings;

// The delay between input and decoded output, found by cross-correlation.
int FindDelay(const std::vector<double>& x, const std::vector<double>& y) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = 0; lag < 1400; ++lag) {
    double s = 0;
    for (size_t i = 2000; i < 2000 + 8192 && i + lag < y.size() && i < x.size(); ++i)
      s += x[i] * y[i + lag];
    if (s > bestScore) {
      bestScore = s;
      best = lag;
    }
  }
  return best;
}

struct Measure {
  double snr = -1e9;  // dB, worst channel
  double levelRatio = 0;
  int delay = -1;
};

Measure Compare(const std::vector<int32_t>& left, const std::vector<int32_t>& right,
                const test::Decoded& d, int channels) {
  Measure m;
  m.snr = 1e9;
  for (int ch = 0; ch < channels; ++ch) {
    const std::vector<int32_t>& in = ch == 0 ? left : right;
    std::vector<double> x(in.begin(), in.end()), y;
    for (auto& v : x) v /= 32768.0;
    for (size_t i = ch; i < d.pcm.size(); i += d.channels) y.push_back(d.pcm[i]);
    const int delay = FindDelay(x, y);
    if (ch == 0) m.delay = delay;
    double signal = 0, noise = 0, out = 0;
    for (size_t i = 1152; i + 1152 < x.size() && i + delay < y.size(); ++i) {
      signal += x[i] * x[i];
      out += y[i + delay] * y[i + delay];
      const double e = x[i] - y[i + delay];
      noise += e * e;
    }
    m.snr = std::min(m.snr, 10 * std::log10(signal / std::max(noise, 1e-30)));
    if (ch == 0) m.levelRatio = std::sqrt(out / signal);
  }
  return m;
}

enum class Signal { kChord, kSweep, kNoise, kTransients, kWideStereo, kMonoCompatible };
const char* const kSignalNames[] = {"chord", "sweep", "noise", "transients", "wide", "mono"};

void MakeSignal(Signal sig, int rate, int n, std::vector<int32_t>& l, std::vector<int32_t>& r) {
  switch (sig) {
    case Signal::kChord:
      l = test::Chord(rate, n);
      r = test::Chord(rate, n, 4000.0);
      break;
    case Signal::kSweep:
      l = test::Sweep(rate, n);
      r = test::Sweep(rate, n, 8000.0);
      break;
    case Signal::kNoise:
      l = test::BandNoise(n, 1);
      r = test::BandNoise(n, 2);
      break;
    case Signal::kTransients:
      l = test::Transients(rate, n);
      r = l;
      break;
    case Signal::kWideStereo:
      l = test::Chord(rate, n);
      r = test::BandNoise(n, 3);
      break;
    case Signal::kMonoCompatible: {
      l = test::Chord(rate, n);
      const auto noise = test::BandNoise(n, 4, 300.0);
      r = l;
      for (int i = 0; i < n; ++i) r[i] = l[i] * 9 / 10 + noise[i];
      break;
    }
  }
}

struct TripCase {
  int layer, rate, mode;
  uint32_t bitrate;
  int level;  // 0 low, 1 middle, 2 top bit rate
  Signal signal;
  int protection, highQuality;
  int profile = AENC_PROFILE_STANDARD;
};

std::string TripName(const TripCase& t) {
  std::string n =
      "L" + std::to_string(t.layer) + "_" + std::to_string(t.rate) + "_m" + std::to_string(t.mode);
  n += "_" + std::to_string(t.bitrate / 1000) + "_" + kSignalNames[static_cast<int>(t.signal)];
  if (t.protection) n += "_crc";
  if (t.highQuality) n += "_hq";
  if (t.profile == AENC_PROFILE_TUNED) n += "_tuned";
  return n;
}

// Test names in listings: the case's name, not its bytes.
void PrintTo(const TripCase& v, std::ostream* os) { *os << TripName(v); }

std::vector<TripCase> TripGrid(int profile = AENC_PROFILE_STANDARD) {
  std::vector<TripCase> v;
  int k = 0;
  for (int layer : {1, 2}) {
    for (int rate : {32000, 44100, 48000}) {
      for (int mode = 0; mode < 4; ++mode) {
        std::vector<uint32_t> rates;
        if (layer == 2)
          rates = mode == 3 ? std::vector<uint32_t>{48000, 96000, 192000}
                            : std::vector<uint32_t>{128000, 224000, 384000};
        else
          rates = mode == 3 ? std::vector<uint32_t>{64000, 128000, 224000}
                            : std::vector<uint32_t>{128000, 256000, 448000};
        for (int level = 0; level < 3; ++level, ++k) {
          v.push_back({layer, rate, mode, rates[level], level, static_cast<Signal>(k % 6), k % 2,
                       (k / 2) % 2, profile});
        }
      }
    }
  }
  return v;
}

// The lower sampling frequencies: both layers, every mode, the lowest, a
// middle and the highest bit rate of the list, each with and without CRC.
std::vector<TripCase> LowerRateGrid(int profile = AENC_PROFILE_STANDARD) {
  std::vector<TripCase> v;
  int k = 0;
  for (int layer : {1, 2}) {
    const std::vector<uint32_t> rates = layer == 1 ? std::vector<uint32_t>{32000, 128000, 256000}
                                                   : std::vector<uint32_t>{8000, 64000, 160000};
    for (int rate : {16000, 22050, 24000}) {
      for (int mode = 0; mode < 4; ++mode) {
        for (int level = 0; level < 3; ++level) {
          for (int protection : {0, 1}) {
            v.push_back({layer, rate, mode, rates[level], level, static_cast<Signal>(k++ % 6),
                         protection, 0, profile});
          }
        }
      }
    }
  }
  return v;
}

// SNR floors in dB, a few dB under what the finished encoder measures. The
// signal decides more than the rate: noise and clicks are the hardest, and
// intensity coding of unrelated channels (joint stereo) costs the most.
// The tuned profile trades SNR for what is heard (it codes quiet high
// frequencies that the standard profile leaves under its threshold in quiet),
// so its floors for sweeps and clicks sit lower.
double Floor(const TripCase& t) {
  const bool tuned = t.profile == AENC_PROFILE_TUNED;
  switch (t.signal) {
    case Signal::kChord:
      return 28.0;
    case Signal::kSweep:
      return tuned ? 28.0 : 35.0;
    case Signal::kNoise:
      return 21.0;
    case Signal::kTransients:
      return tuned ? 6.0 : 12.0;
    case Signal::kWideStereo:
      return t.mode == 1 ? 8.0 : 20.0;
    case Signal::kMonoCompatible:
      return 46.0;
  }
  return 0.0;
}

// The leading frames that FFmpeg's MP3 demuxer skips as junk: it starts at
// the first frame whose channel mode (joint stereo or not) the next frame
// shares.
int FramesFfmpegSkips(const std::vector<uint8_t>& stream) {
  static constexpr int kLayer1[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                      128, 144, 160, 176, 192, 224, 256};
  static constexpr int kLayer2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[3] = {22050, 24000, 16000};
  std::vector<int> modes;
  for (size_t at = 0; at + 4 <= stream.size();) {
    modes.push_back(stream[at + 3] >> 6);
    const bool layer1 = ((stream[at + 1] >> 1) & 3) == 3;
    const int* list = layer1 ? kLayer1 : kLayer2;
    const size_t kbps = static_cast<size_t>(list[stream[at + 2] >> 4]);
    const size_t rate = static_cast<size_t>(kRates[(stream[at + 2] >> 2) & 3]);
    const size_t padding = (stream[at + 2] >> 1) & 1;
    at += layer1 ? 4 * (12000 * kbps / rate + padding) : 144000 * kbps / rate + padding;
  }
  int k = 0;
  while (k + 1 < static_cast<int>(modes.size()) && modes[k] != modes[k + 1]) ++k;
  return k;
}

// SNR floors at the lower sampling frequencies, about 2 dB under what the
// finished encoder measures in the worst mode. The grid pairs each bit rate
// with two signals: chords and sweeps at the lowest (8 kbit/s in Layer II
// leaves two channels about 150 bits a frame for their samples), noise and
// clicks in the middle, and the wide and near-mono pairs at the top, where
// at 16 kHz the two subbands above 7.5 kHz, which the allocation table of
// the lower rates leaves out, hold noise that no decoder gets back.
double LowerRateFloor(const TripCase& t) {
  const bool layer1 = t.layer == 1;
  switch (t.signal) {
    case Signal::kChord:
      return layer1 ? 1.0 : 0.0;
    case Signal::kSweep:
      return layer1 ? 5.0 : 2.0;
    case Signal::kNoise:
      return layer1 ? 7.0 : 5.0;
    case Signal::kTransients:
      return layer1 ? 6.5 : 5.5;
    case Signal::kWideStereo:
      return layer1 ? 30.0 : 24.0;
    case Signal::kMonoCompatible:
      return layer1 ? 55.0 : 24.0;
  }
  return 0.0;
}

// The encoder settings of a case; the lower sampling frequencies with their
// option.
Settings SettingsOf(const TripCase& t) {
  Settings s;
  s.layer = t.layer;
  s.sampleRate = t.rate;
  s.mode = t.mode;
  s.bitrate = t.bitrate;
  s.protection = t.protection;
  s.highQuality = t.highQuality;
  s.profile = t.profile;
  s.lowerSamplingRates = t.rate < 32000 ? 1 : 0;
  return s;
}

class RoundTrip : public ::testing::TestWithParam<TripCase> {};

TEST_P(RoundTrip, DecodesWithTheInputsLevelAndSnr) {
  const TripCase& t = GetParam();
  const Settings s = SettingsOf(t);
  const int n = 1152 * 30;
  std::vector<int32_t> l, r;
  MakeSignal(t.signal, t.rate, n, l, r);
  if (t.mode == 3) r.clear();
  const test::Encoded e = test::EncodeSignal(s, l, r);
  ASSERT_TRUE(e.allConfigured);
  const test::Decoded d = test::DecodeWithMpg123(e.stream);
  ASSERT_EQ(d.errors, 0);
  ASSERT_EQ(d.pcm.size(), static_cast<size_t>(n * (t.mode == 3 ? 1 : 2)));
  const int channels = t.mode == 3 ? 1 : 2;
  const Measure m = Compare(l, r, d, channels);
  // Below about 12 dB of SNR a click train's correlation peak is a sample
  // wide either way.
  EXPECT_NEAR(m.delay, 481, m.snr < 12.0 ? 1 : 0);
  EXPECT_NEAR(m.levelRatio, 1.0, 0.05);
  EXPECT_GT(m.snr, Floor(t)) << "measured " << m.snr;
  RecordProperty("snr", std::to_string(m.snr));
  if (t.protection) {
    const test::MadResult mad = test::DecodeWithMad(e.stream);
    EXPECT_EQ(mad.crcErrors, 0);
    EXPECT_EQ(mad.otherErrors, 0);
  }
  if (std::getenv("AENC_PRINT_SNR"))
    std::printf("SNR %-40s %6.2f dB\n", TripName(t).c_str(), m.snr);
}

// At the lower sampling frequencies FFmpeg's decoder checks the streams too,
// and the frames must add up to the bit rate exactly.
class LowerRateTrip : public ::testing::TestWithParam<TripCase> {};

TEST_P(LowerRateTrip, ThreeDecodersAcceptTheMpeg2Frames) {
  const TripCase& t = GetParam();
  const Settings s = SettingsOf(t);
  const int n = 1152 * 30;
  std::vector<int32_t> l, r;
  MakeSignal(t.signal, t.rate, n, l, r);
  const int channels = t.mode == 3 ? 1 : 2;
  if (channels == 1) r.clear();
  const test::Encoded e = test::EncodeSignal(s, l, r);
  ASSERT_TRUE(e.allConfigured);

  // Every frame an MPEG-2 frame of the layer, rate and bit rate asked for;
  // the bytes exactly what the bit rate gives over the signal's duration,
  // to within one slot.
  const test::Decoded d = test::DecodeWithMpg123(e.stream);
  ASSERT_EQ(d.errors, 0);
  ASSERT_EQ(d.frames.size(), static_cast<size_t>(t.layer == 1 ? 90 : 30));
  for (const test::FrameInfo& f : d.frames) {
    ASSERT_EQ(f.layer, t.layer);
    ASSERT_EQ(f.rate, t.rate);
    ASSERT_EQ(f.bitrate * 1000, static_cast<int>(t.bitrate));
    ASSERT_EQ(f.crc, t.protection == 1);
  }
  EXPECT_EQ(e.stream[1] & 0x08, 0) << "ID bit";
  const double bits = static_cast<double>(t.bitrate) * n / t.rate;
  EXPECT_NEAR(8.0 * static_cast<double>(e.stream.size()), bits, t.layer == 1 ? 32 : 8);
  ASSERT_EQ(d.pcm.size(), static_cast<size_t>(n * channels));

  const test::MadResult mad = test::DecodeWithMad(e.stream);
  EXPECT_EQ(mad.frames, static_cast<int>(d.frames.size()));
  EXPECT_EQ(mad.crcErrors, 0);
  EXPECT_EQ(mad.otherErrors, 0);
  // FFmpeg checks a Layer I CRC over the allocation fields of two full
  // channels even in joint stereo, where ISO/IEC 11172-3 (2.4.3.1) and
  // libmad count one field per subband from the bound on: its check fails
  // on every correct joint stereo frame, so it is left out there.
  const bool ffmpegChecksCrc = !(t.layer == 1 && t.mode == 1);
  const test::FfmpegResult ff = test::DecodeWithFfmpeg(e.stream, channels, ffmpegChecksCrc);
  EXPECT_TRUE(ff.ran);
  EXPECT_EQ(ff.messages, 0) << ff.firstMessage;
  EXPECT_EQ(ff.samples, n - FramesFfmpegSkips(e.stream) * (t.layer == 1 ? 384 : 1152));
  // The tuned profile opens every stream with two frames of one mode.
  if (t.profile == AENC_PROFILE_TUNED) EXPECT_EQ(FramesFfmpegSkips(e.stream), 0);

  const Measure m = Compare(l, r, d, channels);
  if (std::getenv("AENC_PRINT_SNR"))
    std::printf("SNR %-40s %6.2f dB\n", TripName(t).c_str(), m.snr);
  EXPECT_GT(m.snr, LowerRateFloor(t)) << "measured " << m.snr;
  if (m.snr >= 12.0) {
    EXPECT_EQ(m.delay, 481);
    // The standard profile's intensity coding scales the summed channels
    // by their peak and decodes them with each channel's scalefactor,
    // which lies up to one scalefactor step (2 dB) above the channel's peak.
    const bool intensity = t.mode == 1 && t.profile == AENC_PROFILE_STANDARD;
    EXPECT_GT(m.levelRatio, 0.95);
    EXPECT_LT(m.levelRatio, intensity ? 1.26 : 1.05);
  }
}

INSTANTIATE_TEST_SUITE_P(LowerRates, LowerRateTrip, ::testing::ValuesIn(LowerRateGrid()),
                         [](const auto& p) { return TripName(p.param); });
INSTANTIATE_TEST_SUITE_P(TunedLowerRates, LowerRateTrip,
                         ::testing::ValuesIn(LowerRateGrid(AENC_PROFILE_TUNED)),
                         [](const auto& p) { return TripName(p.param); });

INSTANTIATE_TEST_SUITE_P(Grid, RoundTrip, ::testing::ValuesIn(TripGrid()),
                         [](const auto& p) { return TripName(p.param); });
// The tuned profile: the same floors, which catch a broken stage without
// pinning the tuning.
INSTANTIATE_TEST_SUITE_P(TunedGrid, RoundTrip, ::testing::ValuesIn(TripGrid(AENC_PROFILE_TUNED)),
                         [](const auto& p) { return TripName(p.param); });

// The tuned profile's joint stereo starts with two plain stereo frames, so
// that FFmpeg, whose demuxer drops a first frame whose mode differs from the
// next one's, keeps every frame; intensity coding follows from the third.
TEST(JointStereo, TunedStreamsOpenWithTwoFramesOfOneMode) {
  for (int rate : {44100, 24000}) {
    Settings s;
    s.sampleRate = rate;
    s.lowerSamplingRates = 1;
    s.mode = 1;
    s.bitrate = rate == 44100 ? 64000 : 32000;
    s.profile = AENC_PROFILE_TUNED;
    const int n = 1152 * 20;
    std::vector<int32_t> l, r;
    MakeSignal(Signal::kNoise, rate, n, l, r);
    const test::Encoded e = test::EncodeSignal(s, l, r);
    ASSERT_TRUE(e.allConfigured);
    const test::Decoded d = test::DecodeWithMpg123(e.stream);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.frames.size(), 20u);
    EXPECT_EQ(d.frames[0].mode, 0) << rate;
    EXPECT_EQ(d.frames[1].mode, 0) << rate;
    int joint = 0;
    for (const test::FrameInfo& f : d.frames) joint += f.mode == 1 ? 1 : 0;
    EXPECT_GT(joint, 5) << rate;
    const test::FfmpegResult ff = test::DecodeWithFfmpeg(e.stream, 2);
    EXPECT_TRUE(ff.ran);
    EXPECT_EQ(ff.samples, n) << rate;
  }
}

TEST(JointStereo, IntensityTurnsOnWhenTheBudgetIsTight) {
  Settings s;
  s.sampleRate = 48000;
  s.mode = 1;
  s.bitrate = 112000;
  const int n = 1152 * 20;
  std::vector<int32_t> l, r;
  MakeSignal(Signal::kWideStereo, 48000, n, l, r);
  const test::Encoded e = test::EncodeSignal(s, l, r);
  const test::Decoded d = test::DecodeWithMpg123(e.stream);
  ASSERT_EQ(d.errors, 0);
  int joint = 0;
  for (const auto& f : d.frames) joint += f.mode == 1;
  EXPECT_GT(joint, 0);
  const Measure m = Compare(l, r, d, 1);  // the left channel keeps its own level
  EXPECT_GT(m.snr, 3.0);
  EXPECT_EQ(test::DecodeWithMad(e.stream).crcErrors, 0);
}

// The level of a tone of freq Hz in one channel of decoded stereo PCM, in
// dB: a Hann-windowed Goertzel filter over the samples from `from` on.
double ToneLevelDb(const test::Decoded& d, int ch, int rate, double freq, size_t from) {
  const size_t n = d.pcm.size() / 2 - from;
  const double w = 2 * std::numbers::pi * freq / rate, k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
    const double s0 = hann * d.pcm[2 * (from + i) + ch] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 10 * std::log10(s1 * s1 + s2 * s2 - k * s1 * s2 + 1e-30);
}

// A tone in each channel, both in one subband above the joint-stereo bound,
// at rates where plain stereo codes them under their mask: intensity coding
// would rebuild each channel from the sum of both and so give it the other
// channel's tone at nearly its own level. The tuned profile took a bound in
// nearly every frame there, as it frees bits, and music with a wide image
// graded below plain stereo; a frame that plain stereo codes under its mask
// now also weighs what a bound does to the image.
TEST(JointStereo, TunedKeepsEachChannelsToneWherePlainStereoFits) {
  struct Case {
    int rate;
    uint32_t bitrate;
  };
  for (const Case k : {Case{48000, 160000}, Case{48000, 192000}, Case{44100, 160000},
                       Case{44100, 192000}, Case{32000, 128000}, Case{32000, 160000}}) {
    Settings s;
    s.sampleRate = k.rate;
    s.mode = 1;
    s.bitrate = k.bitrate;
    s.profile = AENC_PROFILE_TUNED;
    const int n = 1152 * 40;
    const std::vector<int32_t> l = test::Sine(k.rate, n, 7000.0, 10000.0);
    const std::vector<int32_t> r = test::Sine(k.rate, n, 7300.0, 10000.0);
    const test::Encoded e = test::EncodeSignal(s, l, r);
    ASSERT_TRUE(e.allConfigured);
    const test::Decoded d = test::DecodeWithMpg123(e.stream);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.channels, 2);
    // Past the two plain stereo frames that open a tuned stream.
    const size_t from = 3 * 1152;
    for (int ch = 0; ch < 2; ++ch) {
      const double own = ToneLevelDb(d, ch, k.rate, ch == 0 ? 7000.0 : 7300.0, from);
      const double other = ToneLevelDb(d, ch, k.rate, ch == 0 ? 7300.0 : 7000.0, from);
      EXPECT_LT(other - own, -40.0) << k.rate << " Hz, " << k.bitrate << " bit/s, channel " << ch;
    }
  }
}

// Drum hits after silence, at the lower sampling frequencies: each hit a
// 20-sample noise click and a full-scale tone falling from 150 to 50 Hz, every
// fourth call, starting 48 samples later within the call each time. The
// tuned model's one FFT block lies late in the call, so a hit early in a frame
// was missed there: the subbands of its click asked for 30 dB more than they
// needed and subband 0, which carries the tone, got no bits, so that a whole
// frame of the tone was lost (0 dB in its worst window; the standard profile
// keeps 5 to 14 dB). Every 1152-sample window of every hit must keep 8 dB.
TEST(TunedProfile, DrumHitsAfterSilenceKeepTheirBody) {
  struct Case {
    int rate;
    uint32_t bitrate;
  };
  for (const Case k :
       {Case{24000, 48000}, Case{24000, 64000}, Case{22050, 64000}, Case{16000, 32000}}) {
    constexpr int kHits = 24, kPeriod = 4 * 1152, kHitLength = 4000;
    std::vector<int32_t> x(kHits * kPeriod + 2 * 1152 + kHitLength, 0);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<int> onsets;
    for (int h = 0; h < kHits; ++h) {
      const int onset = 2 * 1152 + h * kPeriod + h * 48;
      onsets.push_back(onset);
      double phase = 0;
      for (int i = 0; i < kHitLength; ++i) {
        const double t = static_cast<double>(i) / k.rate;
        phase += 2 * std::numbers::pi * (50.0 + 100.0 * std::exp(-t / 0.02)) / k.rate;
        const double v =
            std::exp(-t / 0.1) * std::sin(phase) + 0.5 * std::exp(-i / 20.0) * noise(rng);
        x[onset + i] =
            static_cast<int32_t>(std::lround(std::clamp(32767.0 * v, -32768.0, 32767.0)));
      }
    }
    Settings s;
    s.sampleRate = k.rate;
    s.lowerSamplingRates = 1;
    s.mode = 3;
    s.bitrate = k.bitrate;
    s.profile = AENC_PROFILE_TUNED;
    const test::Encoded e = test::EncodeSignal(s, x, {});
    ASSERT_TRUE(e.allConfigured);
    const test::Decoded d = test::DecodeWithMpg123(e.stream);
    ASSERT_EQ(d.errors, 0);
    constexpr int kDelay = 481, kWindow = 1152;  // the codec's delay: filterbank and synthesis
    ASSERT_GE(d.pcm.size(), x.size() + kDelay - kHitLength);
    double worst = 1e9;
    for (const int onset : onsets) {
      for (int w = onset; w + kWindow <= onset + 3000; w += kWindow / 2) {
        double signal = 0, error = 0;
        for (int i = w; i < w + kWindow; ++i) {
          const double a = x[i] / 32768.0, b = d.pcm[i + kDelay];
          signal += a * a;
          error += (a - b) * (a - b);
        }
        worst = std::min(worst, 10.0 * std::log10(signal / error));
      }
    }
    EXPECT_GT(worst, 8.0) << k.rate << " Hz, " << k.bitrate << " bit/s";
  }
}

// The power of a decoded channel (every channels-th sample from first) in
// 1024-point Hann-windowed blocks, summed per line 0..511.
std::vector<double> LinePowers(const std::vector<float>& pcm, int channels, int first) {
  constexpr int kBlock = 1024;
  std::vector<double> cosines(kBlock), sines(kBlock), window(kBlock), power(kBlock / 2, 0.0);
  for (int i = 0; i < kBlock; ++i) {
    cosines[i] = std::cos(2 * std::numbers::pi * i / kBlock);
    sines[i] = std::sin(2 * std::numbers::pi * i / kBlock);
    window[i] = 0.5 - 0.5 * cosines[i];
  }
  const size_t samples = pcm.size() / static_cast<size_t>(channels);
  std::vector<double> x(kBlock);
  // From the third frame on, past the codec's delay and the opening frames.
  for (size_t start = 2 * 1152; start + kBlock <= samples; start += kBlock) {
    for (int i = 0; i < kBlock; ++i)
      x[i] = window[i] * pcm[(start + i) * static_cast<size_t>(channels) + first];
    for (int k = 0; k < kBlock / 2; ++k) {
      double re = 0, im = 0;
      for (int i = 0; i < kBlock; ++i) {
        const int m = (k * i) % kBlock;
        re += x[i] * cosines[m];
        im -= x[i] * sines[m];
      }
      power[k] += re * re + im * im;
    }
  }
  return power;
}

// Where bits are scarce the tuned profile codes fewer subbands at the lower
// rates (the row's coded subbands): the top subbands otherwise got bits in
// some frames and none in the next, which PEAQ marked down more than the
// narrower band. White noise through libmpg123: next to nothing from the
// subband above the last coded one on, the band below it there; 16 kHz at 64
// kbit/s per channel codes every subband.
TEST(TunedProfile, LowerRatesCodeTheRowsSubbandsOnly) {
  struct Case {
    int rate;
    uint32_t bitrate;
    int mode;
    int coded;  // subbands 0 .. coded - 1 carry bits
  };
  for (const Case k :
       {Case{24000, 64000, 1, 22}, Case{22050, 64000, 1, 24}, Case{16000, 32000, 3, 22},
        Case{24000, 96000, 0, 26}, Case{22050, 96000, 1, 28}, Case{24000, 64000, 3, 29},
        Case{16000, 64000, 3, 30}}) {
    const int n = 1152 * 24;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 3000.0);
    const int channels = k.mode == 3 ? 1 : 2;
    std::vector<int32_t> l(n), r;
    for (int32_t& v : l) v = static_cast<int32_t>(std::lround(noise(rng)));
    if (channels == 2) {
      r.resize(n);
      for (int32_t& v : r) v = static_cast<int32_t>(std::lround(noise(rng)));
    }
    Settings s;
    s.sampleRate = k.rate;
    s.lowerSamplingRates = 1;
    s.mode = k.mode;
    s.bitrate = k.bitrate;
    s.profile = AENC_PROFILE_TUNED;
    const test::Encoded e = test::EncodeSignal(s, l, r);
    ASSERT_TRUE(e.allConfigured);
    const test::Decoded d = test::DecodeWithMpg123(e.stream);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.channels, channels);
    std::vector<double> power(512, 0.0);
    for (int ch = 0; ch < channels; ++ch) {
      const std::vector<double> p = LinePowers(d.pcm, channels, ch);
      for (size_t i = 0; i < power.size(); ++i) power[i] += p[i];
    }
    // Subband b spans lines 16 b .. 16 b + 15 of 512.
    auto band = [&](int from, int to) {
      double sum = 0;
      for (int i = 16 * from; i < 16 * to; ++i) sum += power[i];
      return sum;
    };
    const double total = band(0, 32);
    const std::string where = std::to_string(k.rate) + " Hz, " + std::to_string(k.bitrate) +
                              " bit/s, mode " + std::to_string(k.mode);
    EXPECT_GT(10 * std::log10(band(k.coded - 4, k.coded) / total), -30.0) << where;
    if (k.coded < 30) EXPECT_LT(10 * std::log10(band(k.coded + 1, 32) / total), -50.0) << where;
  }
}

// Reads the ancillary bits back from each frame's tail.
TEST(Ancillary, RoundTripsThroughEncodedAudio) {
  for (int layer : {1, 2}) {
    Settings s;
    s.layer = layer;
    s.bitrate = layer == 1 ? 384000 : 192000;
    s.ancillaryUnitBits = 8;
    s.ancillaryUnitsPerCall = 10;
    const int calls = 5;
    std::vector<int32_t> l = test::Chord(44100, 1152 * calls), r = test::Sweep(44100, 1152 * calls);
    const std::vector<uint32_t> anc = {0x01234567u, 0x89ABCDEFu, 0xF0E1D2C3u};
    const test::Encoded e = test::EncodeSignal(s, l, r, anc);
    ASSERT_EQ(test::DecodeWithMpg123(e.stream).errors, 0);
    // Frame lengths from the headers; the ancillary bytes end each frame.
    size_t pos = 0;
    std::vector<uint8_t> got;
    int frame = 0;
    while (pos + 4 <= e.stream.size()) {
      const uint8_t* h = &e.stream[pos];
      ASSERT_EQ(h[0], 0xFF);
      const bool padded = (h[2] >> 1) & 1;
      const size_t length =
          layer == 1 ? (12 * s.bitrate / 44100 + padded) * 4 : 144 * s.bitrate / 44100 + padded;
      const int ancBytes = layer == 1 ? (frame % 3 == 0 ? 4 : 3) : 10;
      got.insert(got.end(), e.stream.begin() + pos + length - ancBytes,
                 e.stream.begin() + pos + length);
      pos += length;
      ++frame;
    }
    EXPECT_EQ(pos, e.stream.size());
    const uint8_t expected[10] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0, 0xE1};
    ASSERT_EQ(got.size(), static_cast<size_t>(10 * calls));
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], expected[i % 10]) << layer << " " << i;
  }
}

}  // namespace
}  // namespace aenc
