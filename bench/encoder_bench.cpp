// SPDX-License-Identifier: MIT
// Timings per call of the filterbank, the power spectrum and whole encoding
// calls. "x realtime" is the audio duration of one call over its time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "aenc.h"
#include "filterbank/filterbank.h"
#include "interface/configure.h"
#include "interface/context.h"
#include "interface/frame_encode.h"
#include "interface/stage_table.h"
#include "psycho/psycho.h"
#include "tables/fft_tables.h"
#include "tables/filterbank_tables.h"

namespace {

// Builds a repeatable test signal: sines at f and 5.3 f plus a scrambled offset from -306 to 306,
// so values stay within 11306 either side of zero. The phase step assumes 44100 Hz whatever rate
// is benchmarked; at 48000 Hz a 440 tone is about 479 Hz. i * 7919 must fit an int, which limits n
// to about 271,000.
std::vector<int32_t> Music(int n, double f) {
  std::vector<int32_t> v(n);
  for (int i = 0; i < n; ++i) {
    v[i] = static_cast<int32_t>(8000 * std::sin(2 * std::numbers::pi * f * i / 44100) +
                                3000 * std::sin(2 * std::numbers::pi * 5.3 * f * i / 44100) +
                                (i * 7919 % 613) - 306);
  }
  return v;
}

void SetRealtime(benchmark::State& state, int rate) {
  state.counters["x realtime"] = benchmark::Counter(
      1152.0 / rate * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Filterbank(benchmark::State& state) {
  auto host = std::make_unique<AENCContext>();
  AENCEntry_C(host.get());
  aenc::Context& c = aenc::ContextOf(host.get());
  // The filterbank functions are called directly here, so the context has to be set up first.
  aenc::SetupLayer2(c);
  const auto source = Music(1152, 440);
  std::vector<int32_t> l(1152), r(1152);
  for (auto _ : state) {
    // Both channels are refilled on every pass because the stages overwrite them; without this,
    // ScaleInput would read the previous pass's floats as integers. The copies count in the
    // measured time.
    l = source;
    r = source;
    const aenc::IntPair in{{l.data(), r.data()}};
    // The float view shares storage with the integer input, so each stage's result replaces its
    // input.
    const aenc::FloatPair f{
        {reinterpret_cast<float*>(l.data()), reinterpret_cast<float*>(r.data())}};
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
    // work is both the third and the fourth argument below, so it is restored from samples before
    // each call.
    work = samples;
    aenc::WindowChannel(1152, history.data(), work.data(), work.data(), aenc::AnalysisWindowTable,
                        ring.data());
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_WindowChannel);

void BM_PowerSpectrum(benchmark::State& state) {
  std::vector<float> block(1024), spectrum(1024);
  for (int i = 0; i < 1024; ++i) block[i] = static_cast<float>(std::sin(i * 0.1) * 0.5);
  for (auto _ : state) {
    int bins = 0;
    // The 1024-sample block goes in as two pieces, 320 + 704, which here happen to be adjacent.
    aenc::PowerSpectrum(aenc::FftWindowTable.data(), block.data(), 320, block.data() + 320, 704,
                        bins, spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
  }
}
BENCHMARK(BM_PowerSpectrum);

// Every stage of one call timed on its own: counters in ns per call.
void BM_Stages(benchmark::State& state, int layer, int rate, int mode, uint32_t bitrate) {
  using Clock = std::chrono::steady_clock;
  auto host = std::make_unique<AENCContext>();
  AENCEntry_C(host.get());
  // The parameters follow AENCEntry_C, which stores defaults, and precede the setup that uses
  // them.
  host->layer = layer;
  host->sampleRate = rate;
  host->mode = mode;
  host->bitrate = bitrate;
  aenc::Context& c = aenc::ContextOf(host.get());
  const auto a = Music(1152, 440), b = Music(1152, 660);
  std::vector<int32_t> l(1152), r(1152);
  std::vector<uint32_t> out(AENC_LAYER1_OUTPUT_BYTES / 4);
  const char* names[] = {"configure", "scale",        "psychoacoustic", "window",
                         "matrix",    "scalefactors", "scfsi",          "smr",
                         "allocate",  "intensity",    "quantize",       "write frames"};
  // Must equal the number of names and of lap() calls below: each lap advances k, so an extra one
  // would write past total.
  constexpr int kStages = 12;
  double total[kStages] = {};
  for (auto _ : state) {
    l = a;
    r = b;
    // The clock starts after the input copies, so no stage is charged for them.
    auto t = Clock::now();
    int k = 0;
    // Charges the time since the previous lap to stage k, then restarts from the same clock
    // reading, leaving no gap between stages.
    auto lap = [&] {
      const auto now = Clock::now();
      total[k++] += std::chrono::duration<double, std::nano>(now - t).count();
      t = now;
    };
    // Setup is repeated in every pass so that "configure" has a cost to report; that lap also
    // covers wiring the references.
    if (layer == 1)
      aenc::SetupLayer1(c);
    else
      aenc::SetupLayer2(c);
    aenc::FrameSampleRefs refs{};
    aenc::WireFrameReferences(c, l.data(), r.data(), refs);
    const aenc::IntPair in{{l.data(), r.data()}};
    const aenc::FloatPair f{
        {reinterpret_cast<float*>(l.data()), reinterpret_cast<float*>(r.data())}};
    lap();
    c.stages->scaleInput(c, in, f);
    lap();
    // The model has to run before windowInput, which overwrites the scaled time samples in f.
    c.stages->psychoacousticModel(c, f, c.thresholdRefs);
    lap();
    c.stages->windowInput(c, f, f);
    lap();
    c.stages->matrixSubbands(c, f, f);
    lap();
    c.stages->computeScalefactors(c, f, c.scalefactorIndexRefs);
    lap();
    c.stages->selectScalefactors(c, c.scfsiWidthRefs, c.scfsiCodeRefs, c.scalefactorWidthRefs,
                                 c.scalefactorIndexRefs, c.invScalefactorRefs);
    lap();
    c.stages->computeSmr(c, c.thresholdRefs, c.scalefactorIndexRefs, c.smrRefs);
    lap();
    c.stages->allocateBits(c, c.smrRefs, c.scfsiWidthRefs, c.scalefactorWidthRefs, c.allocationRefs,
                           c.budgetRefs);
    lap();
    c.stages->combineIntensity(c, f, c.invScalefactorRefs);
    lap();
    c.stages->quantizeSamples(c, c.allocationRefs, c.invScalefactorRefs, f, refs);
    lap();
    // A new writer at the start of out makes each pass overwrite the last one's frames.
    aenc::BitWriter w{0, 32, out.data(), out.data()};
    aenc::BitWriter crc = w;
    aenc::AncillaryState anc{0, 0, nullptr};
    // w carries on from frame to frame, while budget, scalefactors and samples are picked per
    // frame.
    for (uint32_t fr = 0; fr < c.framesPerCall; ++fr) {
      aenc::FrameBudget& budget = *c.budgetRefs[fr];
      c.stages->writeHeader(c, budget, w);
      // The CRC precedes the fields it protects, so its place is reserved now and filled by
      // fillCrc once the allocation and scfsi are written.
      c.stages->reserveCrc(c, crc, w);
      c.stages->writeAllocation(c, c.allocationRefs, w);
      c.stages->writeScfsi(c, c.scfsiWidthRefs[fr], c.scfsiCodeRefs[fr], w);
      c.stages->fillCrc(c, budget, crc, w);
      c.stages->writeScalefactors(c, c.scalefactorWidthRefs[fr], c.scalefactorIndexRefs[fr], w);
      c.stages->writeSamples(c, c.allocationRefs, refs[fr], w);
      c.stages->writeFill(c, budget, w);
      c.stages->writeAncillary(c, budget, anc, w);
    }
    lap();
    benchmark::DoNotOptimize(out.data());
  }
  for (int k = 0; k < kStages; ++k) {
    state.counters[names[k]] = total[k] / static_cast<double>(state.iterations());
  }
  uint32_t last;
  int bits;
  AENCClose_C(host.get(), &last, &bits);
}
// The arguments are layer, sample rate, mode (0 stereo, 3 mono) and bit rate in bit/s.
BENCHMARK_CAPTURE(BM_Stages, layer2_44k_stereo_192k, 2, 44100, 0, 192000);
BENCHMARK_CAPTURE(BM_Stages, layer1_48k_stereo_384k, 1, 48000, 0, 384000);
BENCHMARK_CAPTURE(BM_Stages, layer2_48k_mono_96k, 2, 48000, 3, 96000);

void BM_Encode(benchmark::State& state, int layer, int rate, int mode, uint32_t bitrate) {
  auto host = std::make_unique<AENCContext>();
  AENCEntry_C(host.get());
  host->layer = layer;
  host->sampleRate = rate;
  host->mode = mode;
  host->bitrate = bitrate;
  // After SkipWithError the timing loop runs no passes, but the code below it still closes the
  // context.
  if (!AENCCheckParameters_C(host.get())) state.SkipWithError("invalid parameters");
  const auto a = Music(1152, 440), b = Music(1152, 660);
  std::vector<int32_t> l(1152), r(1152);
  std::vector<uint32_t> out(AENC_LAYER1_OUTPUT_BYTES / 4);
  for (auto _ : state) {
    l = a;
    r = b;
    // The context lives through all passes, so later calls continue one stream; nullptr means no
    // ancillary data.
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
