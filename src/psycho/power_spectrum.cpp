// SPDX-License-Identifier: MIT
// The windowed 1024-point transform of real input, computed as a 512-point
// complex transform of the even and odd samples and split into the real
// signal's spectrum afterwards.
#include <array>
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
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

// One butterfly on lanes: t = b w, then a + t and a - t.
struct Butterfly {
  EightFloats sumR, sumI, diffR, diffI;
};
// (Vectors go by reference: the baseline build may not pass them in registers.)
inline void Butterfly8(const EightFloats& ar, const EightFloats& ai, const EightFloats& br,
                       const EightFloats& bi, const EightFloats& wr, const EightFloats& wi,
                       Butterfly& f) {
  const EightFloats tr = br * wr - bi * wi;
  const EightFloats ti = br * wi + bi * wr;
  f = {ar + tr, ai + ti, ar - tr, ai - ti};
}

inline void Load(const float* p, EightFloats& v) { std::memcpy(&v, p, sizeof v); }
inline void Store(float* p, const EightFloats& v) { std::memcpy(p, &v, sizeof v); }

// The butterfly of rows a and b with twiddle k of the stage of span 2h, in
// place: a + t into a, a - t into b.
inline void RowButterfly(EightFloats* r, EightFloats* i, int a, int b, int h, int k) {
  const EightFloats wr = EightFloats{} + kTwiddles.stageRe[h - 1 + k];
  const EightFloats wi = EightFloats{} + kTwiddles.stageIm[h - 1 + k];
  Butterfly f;
  Butterfly8(r[a], i[a], r[b], i[b], wr, wi, f);
  r[a] = f.sumR, i[a] = f.sumI, r[b] = f.diffR, i[b] = f.diffI;
}

// The same butterfly where w = 1 or w = -i (the twiddles (1, -0) and
// (-0, -1) of the tables): t is b, or (Im b, -Re b), and the products by 0
// and 1 are left out. They could change only the sign of a zero, which the
// power spectrum squares away: every value is the same real number.
constexpr bool IsOne(int h, int k) {
  return kTwiddles.stageRe[h - 1 + k] == 1.0f && kTwiddles.stageIm[h - 1 + k] == 0.0f;
}
constexpr bool IsMinusI(int h, int k) {
  return kTwiddles.stageRe[h - 1 + k] == 0.0f && kTwiddles.stageIm[h - 1 + k] == -1.0f;
}
static_assert(IsOne(1, 0) && IsOne(2, 0) && IsMinusI(2, 1) && IsOne(4, 0) && IsMinusI(4, 2));
inline void RowButterflyOne(EightFloats* r, EightFloats* i, int a, int b) {
  const EightFloats ar = r[a], ai = i[a];
  r[a] = ar + r[b], i[a] = ai + i[b];
  r[b] = ar - r[b], i[b] = ai - i[b];
}
inline void RowButterflyMinusI(EightFloats* r, EightFloats* i, int a, int b) {
  const EightFloats ar = r[a], ai = i[a], br = r[b], bi = i[b];
  r[a] = ar + bi, i[a] = ai - br;
  r[b] = ar - bi, i[b] = ai + br;
}

// The stages of spans 2h and 4h together, eight butterflies of each at a
// time: per quarter-block position k, the values a, b, c, d at k, k + h,
// k + 2h, k + 3h first pair as (a, b) and (c, d) with twiddle k of span 2h,
// then as (a, c) and (b, d) with twiddles k and k + h of span 4h.
inline void TwoStages(float* re, float* im, int h) {
  const float* w1r = kTwiddles.stageRe + h - 1;
  const float* w1i = kTwiddles.stageIm + h - 1;
  const float* w2r = kTwiddles.stageRe + 2 * h - 1;
  const float* w2i = kTwiddles.stageIm + 2 * h - 1;
  for (int start = 0; start < kHalf; start += 4 * h) {
    float* r = re + start;
    float* i = im + start;
    for (int k = 0; k < h; k += 8) {
      EightFloats ar, ai, br, bi, cr, ci, dr, di, wr, wi;
      Load(r + k, ar), Load(i + k, ai), Load(r + h + k, br), Load(i + h + k, bi);
      Load(r + 2 * h + k, cr), Load(i + 2 * h + k, ci);
      Load(r + 3 * h + k, dr), Load(i + 3 * h + k, di);
      Load(w1r + k, wr), Load(w1i + k, wi);
      Butterfly ab, cd, ac, bd;
      Butterfly8(ar, ai, br, bi, wr, wi, ab);
      Butterfly8(cr, ci, dr, di, wr, wi, cd);
      Load(w2r + k, wr), Load(w2i + k, wi);
      Butterfly8(ab.sumR, ab.sumI, cd.sumR, cd.sumI, wr, wi, ac);
      Load(w2r + h + k, wr), Load(w2i + h + k, wi);
      Butterfly8(ab.diffR, ab.diffI, cd.diffR, cd.diffI, wr, wi, bd);
      Store(r + k, ac.sumR), Store(i + k, ac.sumI);
      Store(r + h + k, bd.sumR), Store(i + h + k, bd.sumI);
      Store(r + 2 * h + k, ac.diffR), Store(i + 2 * h + k, ac.diffI);
      Store(r + 3 * h + k, bd.diffR), Store(i + 3 * h + k, bd.diffI);
    }
  }
}

// The 6-bit reversals of 0..63.
constexpr std::array<int8_t, 64> kReverse6 = [] {
  std::array<int8_t, 64> t{};
  for (int j = 0; j < 64; ++j) {
    int r = 0;
    for (int b = 0; b < 6; ++b) r |= ((j >> b) & 1) << (5 - b);
    t[j] = static_cast<int8_t>(r);
  }
  return t;
}();

}  // namespace

AENC_HOT_LOOP void RealFft(const float* window, const float* first, int firstCount,
                           const float* second, int secondCount, float* out, const float* sines) {
  (void)secondCount;
  (void)sines;  // the twiddle tables hold the entries of FftSineTable
  // The windowed input, contiguous.
  alignas(32) float x[kFftSize];
  const int head = firstCount < kFftSize ? firstCount : kFftSize;
  for (int n = 0; n < head; ++n) x[n] = first[n] * window[n];
  for (int n = head; n < kFftSize; ++n) x[n] = second[n - firstCount] * window[n];

  // z[n] = x[2n] + i x[2n+1] in bit-reversed order of its 9-bit index, with
  // real and imaginary parts in separate arrays. Position 8g + l holds
  // z[j + 64 Reverse3(l)], j = kReverse6[g]. So for eight consecutive j, the
  // rows l = 0..7 of z[j + 64 Reverse3(l)] hold eight groups side by side,
  // one per lane: the first three stages pair rows (l, l + 1), (l, l + 2)
  // and (l, l + 4), and an 8 x 8 transpose then gives the groups.
  alignas(32) float re[kHalf], im[kHalf];
  static constexpr int kRowOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr int kLaneOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (int j0 = 0; j0 < 64; j0 += 8) {
    EightFloats rowR[8], rowI[8], colR[8], colI[8];
    for (int l = 0; l < 8; ++l) {
      const float* p = x + 2 * (j0 + 64 * kRowOrder[l]);
      EightFloats lo, hi;
      Load(p, lo), Load(p + 8, hi);
      // Split within each half of the vectors only (shuffles across the
      // halves are slow on some processors): lane c holds z[j0 +
      // kLaneOrder[c]] of the row, and the transpose below keeps that order.
      rowR[l] = __builtin_shufflevector(lo, hi, 0, 2, 8, 10, 4, 6, 12, 14);
      rowI[l] = __builtin_shufflevector(lo, hi, 1, 3, 9, 11, 5, 7, 13, 15);
    }
    for (int l = 0; l < 8; l += 2) RowButterflyOne(rowR, rowI, l, l + 1);
    for (int l : {0, 4}) RowButterflyOne(rowR, rowI, l, l + 2);
    for (int l : {1, 5}) RowButterflyMinusI(rowR, rowI, l, l + 2);
    RowButterflyOne(rowR, rowI, 0, 4);
    RowButterfly(rowR, rowI, 1, 5, 4, 1);
    RowButterflyMinusI(rowR, rowI, 2, 6);
    RowButterfly(rowR, rowI, 3, 7, 4, 3);
    Transpose8(rowR, colR);
    Transpose8(rowI, colI);
    for (int c = 0; c < 8; ++c) {
      const int g = kReverse6[j0 + kLaneOrder[c]];
      Store(re + 8 * g, colR[c]);
      Store(im + 8 * g, colI[c]);
    }
  }

  // Radix-2 decimation in time; every butterfly computes exactly
  // t = b w, b = a - t, a = a + t, with w from the stage's twiddle table.
  // The remaining six stages run two at a time.
  for (int h = 8; h < kHalf; h *= 4) TwoStages(re, im, h);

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

AENC_HOT_LOOP void PowerSpectrum(const float* window, const float* first, int firstCount,
                                 const float* second, int secondCount, int& binCount,
                                 float* spectrum) {
  RealFft(window, first, firstCount, second, secondCount, spectrum, FftSineTable.data());
  const int n = firstCount + secondCount;
  const double scale = 1073676289.0 / (static_cast<double>(n) * n);  // 32767^2 / N^2
  const int half = n / 2;
  const double r0 = spectrum[0], rh = spectrum[half];
  // Line k's parts are spectrum[k] and spectrum[n - k]; only lines below
  // half are overwritten, so four lines at a time read what they need.
  int k = 1;
  if (n == kFftSize) {
    for (; k + 4 <= half; k += 4) {
      FourFloats f, g;
      std::memcpy(&f, spectrum + k, sizeof f);
      std::memcpy(&g, spectrum + n - k - 3, sizeof g);
      const FourDoubles re = AENC_WIDENED(f);
      const FourFloats h = __builtin_shufflevector(g, g, 3, 2, 1, 0);
      const FourDoubles im = AENC_WIDENED(h);
      const FourFloats p = __builtin_convertvector(scale * (re * re + im * im), FourFloats);
      std::memcpy(spectrum + k, &p, sizeof p);
    }
  }
  for (; k < half; ++k) {
    const double re = spectrum[k];
    const double im = spectrum[n - k];
    spectrum[k] = static_cast<float>(scale * (re * re + im * im));
  }
  spectrum[0] = static_cast<float>(scale * (r0 * r0 + 0.0));
  spectrum[half] = static_cast<float>(scale * (rh * rh + 0.0));
  binCount = half + 1;
}

}  // namespace aenc
