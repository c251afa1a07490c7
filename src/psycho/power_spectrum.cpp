// The windowed 1024-point transform of real input, computed as a 512-point
// complex transform of the even and odd samples and split into the real
// signal's spectrum afterwards.
#include <cstring>

#include "interface/hot_loop.h"
#include "psycho/psycho.h"
#include "tables/bit_reverse.h"
#include "tables/fft_tables.h"

namespace aenc {
namespace {

constexpr int kHalf = kFftSize / 2;

// sin and cos of 2 pi m / 1024 for m = 0..512, from the 512-entry sine table.
constexpr float SinOf(int m) { return m < kHalf ? FftSineTable[m] : 0.0f; }
constexpr float CosOf(int m) {
  if (m < 256) return FftSineTable[m + 256];
  if (m < kHalf) return -FftSineTable[m - 256];
  return -1.0f;
}

// The twiddles e^(-2 pi i k / (2 half)) of every stage, k = 0..half-1,
// stored from position half - 1 on; and those of the final split,
// e^(-2 pi i k / 1024) for k = 0..512. All are entries of FftSineTable.
struct Twiddles {
  float stageRe[kHalf], stageIm[kHalf];
  float splitRe[kHalf + 1], splitIm[kHalf + 1];
};

constexpr Twiddles MakeTwiddles() {
  Twiddles t{};
  for (int half = 1; half < kHalf; half *= 2) {
    const int step = kFftSize / (2 * half);
    for (int k = 0; k < half; ++k) {
      t.stageRe[half - 1 + k] = CosOf(k * step);
      t.stageIm[half - 1 + k] = -SinOf(k * step);
    }
  }
  for (int k = 0; k <= kHalf; ++k) {
    t.splitRe[k] = CosOf(k);
    t.splitIm[k] = -SinOf(k);
  }
  return t;
}

constexpr Twiddles kTwiddles = MakeTwiddles();

typedef float Lanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));

// One radix-2 stage of span 2 * half, sizeof(V) / 4 butterflies at a time:
// t = b w, b = a - t, a = a + t.
template <class V>
inline void Stage(float* re, float* im, int half) {
  constexpr int kLanes = sizeof(V) / sizeof(float);
  const float* wr = kTwiddles.stageRe + half - 1;
  const float* wi = kTwiddles.stageIm + half - 1;
  for (int start = 0; start < kHalf; start += 2 * half) {
    for (int k = 0; k < half; k += kLanes) {
      V war, wai, ar, ai, br, bi;
      std::memcpy(&war, wr + k, sizeof war);
      std::memcpy(&wai, wi + k, sizeof wai);
      std::memcpy(&ar, re + start + k, sizeof ar);
      std::memcpy(&ai, im + start + k, sizeof ai);
      std::memcpy(&br, re + start + half + k, sizeof br);
      std::memcpy(&bi, im + start + half + k, sizeof bi);
      const V tr = br * war - bi * wai;
      const V ti = br * wai + bi * war;
      br = ar - tr;
      bi = ai - ti;
      ar = ar + tr;
      ai = ai + ti;
      std::memcpy(re + start + k, &ar, sizeof ar);
      std::memcpy(im + start + k, &ai, sizeof ai);
      std::memcpy(re + start + half + k, &br, sizeof br);
      std::memcpy(im + start + half + k, &bi, sizeof bi);
    }
  }
}

}  // namespace

AENC_HOT_LOOP void RealFft(const float* window, const float* first, int firstCount,
                           const float* second, int secondCount, float* out, const float* sines) {
  (void)secondCount;
  (void)sines;  // the twiddle tables hold the entries of FftSineTable
  // z[n] = x[2n] + i x[2n+1], loaded in bit-reversed order of its 9-bit index
  // (BitReverse1024 of 2n is that index). Real and imaginary parts are kept
  // in separate arrays so that the butterflies vectorise.
  alignas(32) float re[kHalf], im[kHalf];
  const int splitPairs = (firstCount < kFftSize ? firstCount : kFftSize) / 2;
  for (int n = 0; n < splitPairs; ++n) {
    const int r = BitReverse1024[2 * n];
    re[r] = first[2 * n] * window[2 * n];
    im[r] = first[2 * n + 1] * window[2 * n + 1];
  }
  if (firstCount % 2 != 0 && splitPairs < kHalf) {
    const int n = splitPairs, r = BitReverse1024[2 * n];
    re[r] = first[2 * n] * window[2 * n];
    im[r] = second[0] * window[2 * n + 1];
  }
  for (int n = splitPairs + (firstCount % 2); n < kHalf; ++n) {
    const int r = BitReverse1024[2 * n];
    re[r] = second[2 * n - firstCount] * window[2 * n];
    im[r] = second[2 * n + 1 - firstCount] * window[2 * n + 1];
  }

  // Radix-2 decimation in time; every butterfly computes exactly
  // t = b w, b = a - t, a = a + t, with w from the stage's twiddle table.
  // The first two stages (spans 2 and 4) run together per group of four.
  {
    const float w1r = kTwiddles.stageRe[0], w1i = kTwiddles.stageIm[0];
    const float w2r0 = kTwiddles.stageRe[1], w2i0 = kTwiddles.stageIm[1];
    const float w2r1 = kTwiddles.stageRe[2], w2i1 = kTwiddles.stageIm[2];
    for (int g = 0; g < kHalf; g += 4) {
      float r0 = re[g], i0 = im[g], r1 = re[g + 1], i1 = im[g + 1];
      float r2 = re[g + 2], i2 = im[g + 2], r3 = re[g + 3], i3 = im[g + 3];
      float tr = r1 * w1r - i1 * w1i, ti = r1 * w1i + i1 * w1r;
      r1 = r0 - tr, i1 = i0 - ti, r0 = r0 + tr, i0 = i0 + ti;
      tr = r3 * w1r - i3 * w1i, ti = r3 * w1i + i3 * w1r;
      r3 = r2 - tr, i3 = i2 - ti, r2 = r2 + tr, i2 = i2 + ti;
      tr = r2 * w2r0 - i2 * w2i0, ti = r2 * w2i0 + i2 * w2r0;
      re[g + 2] = r0 - tr, im[g + 2] = i0 - ti, re[g] = r0 + tr, im[g] = i0 + ti;
      tr = r3 * w2r1 - i3 * w2i1, ti = r3 * w2i1 + i3 * w2r1;
      re[g + 3] = r1 - tr, im[g + 3] = i1 - ti, re[g + 1] = r1 + tr, im[g + 1] = i1 + ti;
    }
  }
  // Spans of 8 (four lanes) and of 16 and more (eight lanes; the vector type
  // splits in two without AVX), each lane the same butterfly.
  Stage<Lanes4>(re, im, 4);
  for (int half = 8; half < kHalf; half *= 2) Stage<Lanes8>(re, im, half);

  // X[k] = E + e^(-2 pi i k / N) O with E = (Z[k] + conj Z[N/2-k]) / 2 and
  // O = -i (Z[k] - conj Z[N/2-k]) / 2; Z[N/2] is Z[0].
  auto line = [&](int k, int a, int b, float& xr, float& xi) {
    const float zr = re[a], zi = im[a];
    const float cr = re[b], ci = -im[b];
    const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
    const float dr = 0.5f * (zr - cr), di = 0.5f * (zi - ci);
    const float orr = di, oi = -dr;
    const float wr = kTwiddles.splitRe[k], wi = kTwiddles.splitIm[k];
    xr = er + (wr * orr - wi * oi);
    xi = ei + (wr * oi + wi * orr);
  };
  float xr, xi;
  line(0, 0, 0, xr, xi);
  out[0] = xr;
  line(kHalf, 0, 0, xr, xi);
  out[kHalf] = xr;
  for (int k = 1; k < kHalf; ++k) {
    line(k, k, kHalf - k, xr, xi);
    out[k] = xr;
    out[kFftSize - k] = xi;
  }
}

void PowerSpectrum(const float* window, const float* first, int firstCount, const float* second,
                   int secondCount, int& binCount, float* spectrum) {
  RealFft(window, first, firstCount, second, secondCount, spectrum, FftSineTable.data());
  const int n = firstCount + secondCount;
  const double scale = 1073676289.0 / (static_cast<double>(n) * n);  // 32767^2 / N^2
  const int half = n / 2;
  const double r0 = spectrum[0], rh = spectrum[half];
  for (int k = 1; k < half; ++k) {
    const double re = spectrum[k];
    const double im = spectrum[n - k];
    spectrum[k] = static_cast<float>(scale * (re * re + im * im));
  }
  spectrum[0] = static_cast<float>(scale * (r0 * r0 + 0.0));
  spectrum[half] = static_cast<float>(scale * (rh * rh + 0.0));
  binCount = half + 1;
}

}  // namespace aenc
