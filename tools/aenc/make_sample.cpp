// SPDX-License-Identifier: MIT
// Synthesises a short stereo WAV for the quick start: a chord with a slow
// tremolo on the left and a rising sweep on the right.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT.wav\n");
    return 1;
  }
  const int rate = 44100, seconds = 5;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(argv[1], SFM_WRITE, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "make_sample: %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  std::vector<float> frames(2 * rate * seconds);
  const double pi = std::numbers::pi;
  for (int i = 0; i < rate * seconds; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double chord = std::sin(2 * pi * 261.63 * t) + std::sin(2 * pi * 329.63 * t) +
                         std::sin(2 * pi * 392.0 * t);
    frames[2 * i] = static_cast<float>(0.2 * chord * (0.75 + 0.25 * std::sin(2 * pi * 0.5 * t)));
    frames[2 * i + 1] = static_cast<float>(0.3 * std::sin(2 * pi * (100.0 * t + 300.0 * t * t)));
  }
  const sf_count_t written = sf_writef_float(f, frames.data(), rate * seconds);
  sf_close(f);
  return written == rate * seconds ? 0 : 1;
}
