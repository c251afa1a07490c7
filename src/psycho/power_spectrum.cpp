// The windowed 1024-point transform of real input, computed as a 512-point
// complex transform of the even and odd samples and split into the real
// signal's spectrum afterwards.
#include "psycho/psycho.h"
#include "tables/bit_reverse.h"
#include "tables/fft_tables.h"

namespace aenc {
namespace {

constexpr int kHalf = kFftSize / 2;

// sin and cos of 2 pi m / 1024 for m = 0..512, from the 512-entry sine table.
inline float SinOf(const float* sines, int m) { return m < kHalf ? sines[m] : 0.0f; }
inline float CosOf(const float* sines, int m) {
  if (m < 256) return sines[m + 256];
  if (m < kHalf) return -sines[m - 256];
  return -1.0f;
}

}  // namespace

void RealFft(const float* window, const float* first, int firstCount, const float* second,
             int secondCount, float* out, const float* sines) {
  (void)secondCount;
  // z[n] = x[2n] + i x[2n+1], loaded in bit-reversed order of its 9-bit index
  // (BitReverse1024 of 2n is that index).
  float z[kFftSize];
  for (int n = 0; n < kHalf; ++n) {
    const int i0 = 2 * n, i1 = 2 * n + 1;
    const float x0 = i0 < firstCount ? first[i0] : second[i0 - firstCount];
    const float x1 = i1 < firstCount ? first[i1] : second[i1 - firstCount];
    const int r = BitReverse1024[i0];
    z[2 * r] = x0 * window[i0];
    z[2 * r + 1] = x1 * window[i1];
  }
  // Radix-2 decimation in time, twiddles e^(-2 pi i k / span).
  for (int half = 1; half < kHalf; half *= 2) {
    const int step = kFftSize / (2 * half);  // twiddle index step in 1/1024 turns
    for (int k = 0; k < half; ++k) {
      const float wr = CosOf(sines, k * step);
      const float wi = -SinOf(sines, k * step);
      for (int start = k; start < kHalf; start += 2 * half) {
        float* a = z + 2 * start;
        float* b = z + 2 * (start + half);
        const float tr = b[0] * wr - b[1] * wi;
        const float ti = b[0] * wi + b[1] * wr;
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
      }
    }
  }
  // X[k] = E + e^(-2 pi i k / N) O with E = (Z[k] + conj Z[N/2-k]) / 2 and
  // O = -i (Z[k] - conj Z[N/2-k]) / 2.
  for (int k = 0; k <= kHalf; ++k) {
    const int a = k % kHalf, b = (kHalf - k) % kHalf;
    const float zr = z[2 * a], zi = z[2 * a + 1];
    const float cr = z[2 * b], ci = -z[2 * b + 1];
    const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
    const float dr = 0.5f * (zr - cr), di = 0.5f * (zi - ci);
    const float orr = di, oi = -dr;
    const float wr = CosOf(sines, k), wi = -SinOf(sines, k);
    const float xr = er + (wr * orr - wi * oi);
    const float xi = ei + (wr * oi + wi * orr);
    out[k] = xr;
    if (k > 0 && k < kHalf) out[kFftSize - k] = xi;
  }
}

void PowerSpectrum(const float* window, const float* first, int firstCount, const float* second,
                   int secondCount, int& binCount, float* spectrum) {
  RealFft(window, first, firstCount, second, secondCount, spectrum, FftSineTable.data());
  const int n = firstCount + secondCount;
  const double scale = 1073676289.0 / (static_cast<double>(n) * n);  // 32767^2 / N^2
  const int half = n / 2;
  for (int k = 0; k <= half; ++k) {
    const double re = spectrum[k];
    const double im = (k == 0 || k == half) ? 0.0 : static_cast<double>(spectrum[n - k]);
    spectrum[k] = static_cast<float>(scale * (re * re + im * im));
  }
  binCount = half + 1;
}

}  // namespace aenc
