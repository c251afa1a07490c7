// Timings per call of the filterbank, the power spectrum and whole encoding
// calls. "x realtime" is the audio duration of one call over its time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "aenc.h"
#include "filterbank/filterbank.h"
#include "interface/configure.h"
#include "interface/context.h"
#include "psycho/psycho.h"
#include "tables/fft_tables.h"
#include "tables/filterbank_tables.h"

namespace {

std::vector<int32_t> Music(int n, double f) {
  std::vector<int32_t> v(n);
  for (int i = 0; i < n; ++i) {
    v[i] = static_cast<int32_t>(8000 * std::sin(2 * std::numbers::pi * f * i / 44100) +
                                3000 * std::sin(2 * std::numbers::pi * 5.3 * f * i / 44100) + (i * 7919 % 613) - 306);
  }
  return v;
}

void SetRealtime(benchmark::State& state, int rate) {
  state.counters["x realtime"] = benchmark::Counter(1152.0 / rate * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_Filterbank(benchmark::State& state) {
  auto host = std::make_unique<AENCContext>();
  AENCEntry_C(host.get());
  aenc::Context& c = aenc::ContextOf(host.get());
  aenc::SetupLayer2(c);
  const auto source = Music(1152, 440);
  std::vector<int32_t> l(1152), r(1152);
  for (auto _ : state) {
    l = source;
    r = source;
    const aenc::IntPair in{{l.data(), r.data()}};
    const aenc::FloatPair f{{reinterpret_cast<float*>(l.data()), reinterpret_cast<float*>(r.data())}};
    aenc::ScaleInput(c, in, f);
    aenc::WindowInput(c, f, f);
    aenc::MatrixSubbands(c, f, f);
    benchmark::DoNotOptimize(l.data());
  }
  SetRealtime(state, 44100);
  uint32_t last;
  int bits;
  AENCClose_C(host.get(), &last, &bits);
}
BENCHMARK(BM_Filterbank);

void BM_WindowChannel(benchmark::State& state) {
  std::vector<float> history(480, 0.1f), samples(1152), ring(1022);
  for (int i = 0; i < 1152; ++i) samples[i] = static_cast<float>(std::sin(i * 0.01));
  std::vector<float> work(1152);
  for (auto _ : state) {
    work = samples;
    aenc::WindowChannel(1152, history.data(), work.data(), work.data(), aenc::AnalysisWindowTable, ring.data());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_WindowChannel);

void BM_PowerSpectrum(benchmark::State& state) {
  std::vector<float> block(1024), spectrum(1024);
  for (int i = 0; i < 1024; ++i) block[i] = static_cast<float>(std::sin(i * 0.1) * 0.5);
  for (auto _ : state) {
    int bins = 0;
    aenc::PowerSpectrum(aenc::FftWindowTable.data(), block.data(), 320, block.data() + 320, 704, bins,
                        spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
  }
}
BENCHMARK(BM_PowerSpectrum);

void BM_Encode(benchmark::State& state, int layer, int rate, int mode, uint32_t bitrate) {
  auto host = std::make_unique<AENCContext>();
  AENCEntry_C(host.get());
  host->layer = layer;
  host->sampleRate = rate;
  host->mode = mode;
  host->bitrate = bitrate;
  if (!AENCCheckParameters_C(host.get())) state.SkipWithError("invalid parameters");
  const auto a = Music(1152, 440), b = Music(1152, 660);
  std::vector<int32_t> l(1152), r(1152);
  std::vector<uint32_t> out(AENC_LAYER1_OUTPUT_BYTES / 4);
  for (auto _ : state) {
    l = a;
    r = b;
    AENCFrameEncode_C(host.get(), l.data(), r.data(), nullptr, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  SetRealtime(state, rate);
  uint32_t last;
  int bits;
  AENCClose_C(host.get(), &last, &bits);
}
BENCHMARK_CAPTURE(BM_Encode, layer2_44k_stereo_192k, 2, 44100, 0, 192000);
BENCHMARK_CAPTURE(BM_Encode, layer1_48k_stereo_384k, 1, 48000, 0, 384000);
BENCHMARK_CAPTURE(BM_Encode, layer2_48k_mono_96k, 2, 48000, 3, 96000);

}  // namespace

BENCHMARK_MAIN();
