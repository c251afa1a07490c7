// Encoded audio decoded by libmpg123: level and SNR per bit rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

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
    for (size_t i = 2000; i < 2000 + 8192 && i + lag < y.size() && i < x.size(); ++i) s += x[i] * y[i + lag];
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

TEST(RoundTrip, Smoke) {
  Settings s;
  const int n = 1152 * 40;
  auto l = test::Chord(44100, n), r = test::Sweep(44100, n);
  auto e = test::EncodeSignal(s, l, r);
  ASSERT_TRUE(e.allConfigured);
  auto d = test::DecodeWithMpg123(e.stream);
  EXPECT_EQ(d.errors, 0);
  EXPECT_EQ(d.frames.size(), 40u);
  auto m = Compare(l, r, d, 2);
  printf("snr %.2f level %.3f delay %d\n", m.snr, m.levelRatio, m.delay);
  auto mad = test::DecodeWithMad(e.stream);
  EXPECT_EQ(mad.crcErrors, 0);
  EXPECT_EQ(mad.frames, 40);
}

}  // namespace
}  // namespace aenc
