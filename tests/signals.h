// SPDX-License-Identifier: MIT
// Synthesised test signals, 16-bit scale.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace aenc::test {

// Generates repeatable integer test signals, one channel per call. Each function computes a sample
// in double, scales it to the 16-bit range and rounds it into int32_t without clamping, so the
// amplitude decides the peak. They share no state, so several threads can call them at once.
inline std::vector<int32_t> Chord(int rate, int samples, double amplitude = 6000.0) {
  const double freqs[] = {261.63, 329.63, 392.0, 523.25, 1318.5, 3520.0};
  std::vector<int32_t> v(samples);
  for (int i = 0; i < samples; ++i) {
    double s = 0;
    for (double f : freqs) s += std::sin(2 * std::numbers::pi * f * i / rate);
    v[i] = static_cast<int32_t>(std::lround(amplitude * s / 2.0));
  }
  return v;
}

inline std::vector<int32_t> Sweep(int rate, int samples, double amplitude = 12000.0) {
  std::vector<int32_t> v(samples);
  const double f0 = 50, f1 = rate * 0.4, T = static_cast<double>(samples) / rate;
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Integral of a frequency rising exponentially from f0 to f1, which keeps the phase
    // continuous. At 48000 Hz the sweep ends near 19200 Hz, below half the rate.
    const double phase = 2 * std::numbers::pi * f0 * T / std::log(f1 / f0) *
                         (std::exp(t / T * std::log(f1 / f0)) - 1);
    v[i] = static_cast<int32_t>(std::lround(amplitude * std::sin(phase)));
  }
  return v;
}

// Noise low-passed by a few one-pole stages.
inline std::vector<int32_t> BandNoise(int samples, unsigned seed, double amplitude = 8000.0) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0.0, 1.0);
  std::vector<int32_t> v(samples);
  double a = 0, b = 0;
  for (int i = 0; i < samples; ++i) {
    // Both states carry over between samples; each stage has gain 0.3 / (1 - 0.7) = 1 at 0 Hz.
    a = 0.7 * a + 0.3 * n(rng);
    b = 0.7 * b + 0.3 * a;
    v[i] = static_cast<int32_t>(std::lround(amplitude * 2.0 * b));
  }
  return v;
}

// Decaying clicks every 4410 samples.
inline std::vector<int32_t> Transients(int rate, int samples) {
  std::vector<int32_t> v(samples);
  for (int i = 0; i < samples; ++i) {
    // Only the envelope restarts with k; the sine follows i, so at 48000 Hz later clicks can start
    // mid-cycle.
    const int k = i % 4410;
    v[i] = static_cast<int32_t>(std::lround(16000.0 * std::exp(-k / 200.0) *
                                            std::sin(2 * std::numbers::pi * 1500.0 * i / rate)));
  }
  return v;
}

inline std::vector<int32_t> Sine(int rate, int samples, double freq, double amplitude) {
  std::vector<int32_t> v(samples);
  for (int i = 0; i < samples; ++i) {
    v[i] = static_cast<int32_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * freq * i / rate)));
  }
  return v;
}

}  // namespace aenc::test
