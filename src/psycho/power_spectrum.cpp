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

typedef EightFloats Lanes8;
typedef float FloatQuad __attribute__((vector_size(16)));
typedef double DoubleQuad __attribute__((vector_size(32)));

// One butterfly on lanes: t = b w, then a + t and a - t.
struct Butterfly {
  Lanes8 sumR, sumI, diffR, diffI;
};
// (Vectors go by reference: the baseline build may not pass them in registers.)
inline void Butterfly8(const Lanes8& ar, const Lanes8& ai, const Lanes8& br, const Lanes8& bi,
                       const Lanes8& wr, const Lanes8& wi, Butterfly& f) {
  const Lanes8 tr = br * wr - bi * wi;
  const Lanes8 ti = br * wi + bi * wr;
  f = {ar + tr, ai + ti, ar - tr, ai - ti};
}

// The twiddles of the stages of spans 2, 4 and 8 as seen by the eight lanes
// of one group: lane l's butterfly in the stage of span 2h uses k = l mod h.
struct GroupTwiddles {
  float re[3][8], im[3][8];
};
constexpr GroupTwiddles MakeGroupTwiddles() {
  GroupTwiddles g{};
  for (int s = 0, half = 1; s < 3; ++s, half *= 2) {
    for (int l = 0; l < 8; ++l) {
      g.re[s][l] = kTwiddles.stageRe[half - 1 + l % half];
      g.im[s][l] = kTwiddles.stageIm[half - 1 + l % half];
    }
  }
  return g;
}

// The stages of spans 2, 4 and 8 on one group of eight values held in
// registers. Each lane pairs with the lane h away; the lower lane of a pair
// keeps a + t, the upper a - t.
#define AENC_GROUP_STAGE(s, A0, A1, A2, A3, A4, A5, A6, A7, B0, B1, B2, B3, B4, B5, B6, B7, K0, \
                         K1, K2, K3, K4, K5, K6, K7)                                            \
  do {                                                                                          \
    Lanes8 wr, wi;                                                                              \
    std::memcpy(&wr, kGroup.re[s], sizeof wr);                                                  \
    std::memcpy(&wi, kGroup.im[s], sizeof wi);                                                  \
    Butterfly f;                                                                                \
    Butterfly8(__builtin_shufflevector(r, r, A0, A1, A2, A3, A4, A5, A6, A7),                   \
               __builtin_shufflevector(i, i, A0, A1, A2, A3, A4, A5, A6, A7),                   \
               __builtin_shufflevector(r, r, B0, B1, B2, B3, B4, B5, B6, B7),                   \
               __builtin_shufflevector(i, i, B0, B1, B2, B3, B4, B5, B6, B7), wr, wi, f);       \
    r = __builtin_shufflevector(f.sumR, f.diffR, K0, K1, K2, K3, K4, K5, K6, K7);               \
    i = __builtin_shufflevector(f.sumI, f.diffI, K0, K1, K2, K3, K4, K5, K6, K7);               \
  } while (0)

inline void FirstThreeStages(Lanes8 r, Lanes8 i, float* reOut, float* imOut) {
  static constexpr GroupTwiddles kGroup = MakeGroupTwiddles();
  AENC_GROUP_STAGE(0, 0, 0, 2, 2, 4, 4, 6, 6, 1, 1, 3, 3, 5, 5, 7, 7, 0, 9, 2, 11, 4, 13, 6, 15);
  AENC_GROUP_STAGE(1, 0, 1, 0, 1, 4, 5, 4, 5, 2, 3, 2, 3, 6, 7, 6, 7, 0, 1, 10, 11, 4, 5, 14, 15);
  AENC_GROUP_STAGE(2, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15);
  std::memcpy(reOut, &r, sizeof r);
  std::memcpy(imOut, &i, sizeof i);
}
#undef AENC_GROUP_STAGE

inline void Load(const float* p, Lanes8& v) { std::memcpy(&v, p, sizeof v); }
inline void Store(float* p, const Lanes8& v) { std::memcpy(p, &v, sizeof v); }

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
      Lanes8 ar, ai, br, bi, cr, ci, dr, di, wr, wi;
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
  // z[kReverse6[g] + 64 Reverse3(l)]: for j = kReverse6[g], the eight values of
  // a group are z[j + 64m], so an 8 x 8 transpose of rows m (taken in the
  // order 0, 4, 2, 6, 1, 5, 3, 7) of eight consecutive z gives eight groups,
  // and the first three stages run on each before it is stored.
  alignas(32) float re[kHalf], im[kHalf];
  static constexpr int kRowOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int j0 = 0; j0 < 64; j0 += 8) {
    Lanes8 rowR[8], rowI[8], colR[8], colI[8];
    for (int l = 0; l < 8; ++l) {
      const float* p = x + 2 * (j0 + 64 * kRowOrder[l]);
      Lanes8 lo, hi;
      Load(p, lo), Load(p + 8, hi);
      rowR[l] = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
      rowI[l] = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
    }
    Transpose8(rowR, colR);
    Transpose8(rowI, colI);
    for (int c = 0; c < 8; ++c) {
      const int g = kReverse6[j0 + c];
      FirstThreeStages(colR[c], colI[c], re + 8 * g, im + 8 * g);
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
      FloatQuad f, g;
      std::memcpy(&f, spectrum + k, sizeof f);
      std::memcpy(&g, spectrum + n - k - 3, sizeof g);
      const DoubleQuad re = __builtin_convertvector(f, DoubleQuad);
      const DoubleQuad im =
          __builtin_convertvector(__builtin_shufflevector(g, g, 3, 2, 1, 0), DoubleQuad);
      const FloatQuad p = __builtin_convertvector(scale * (re * re + im * im), FloatQuad);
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
