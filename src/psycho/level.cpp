#include <cmath>
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "psycho/psycho.h"
#include "tables/level_tables.h"

namespace aenc {

namespace {

// x * 64 rounded to the nearest integer k by adding 1.5 * 2^52, whose low
// mantissa bits then hold k; k + 1023 * 64 >= 0 splits into the exponent
// (k >> 6) + 1023 and the table index k & 63.
constexpr double kRound = 6755399441055744.0;
constexpr uint64_t kRoundBits = 0x4338000000000000u;
constexpr double kLn2 = 0.6931471805599453;

void PowersOfLevelsPortable(const float* __restrict v, double* __restrict out, int n) {
  const double* __restrict exp2Table = Exp2FractionTable.data();
  for (int i = 0; i < n; ++i) {
    double x = static_cast<double>(v[i]) * (1.0 / 16777216.0);
    // Below 2^-1000 a power is far under half a unit of any threshold it is
    // added to; the clamp keeps the loop free of branches.
    x = x < -1000.0 ? -1000.0 : x;
    x = x > 1000.0 ? 1000.0 : x;
    const double shifted = x * 64.0 + kRound;
    const double nx = shifted - kRound;
    const double r = x - nx * (1.0 / 64.0);
    uint64_t shiftedBits;
    std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
    const uint64_t biased = shiftedBits - kRoundBits + 1023u * 64u;
    const double y = r * kLn2;
    const double p =
        1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 +
                                                          y * (1.0 / 120.0 + y * (1.0 / 720.0))))));
    const uint64_t exponent = (biased >> 6) << 52;
    double scale;
    std::memcpy(&scale, &exponent, sizeof scale);
    out[i] = exp2Table[biased & 63] * p * scale;
  }
}

#ifdef AENC_X86_INTRINSICS
// Q quads of levels side by side. Each level's operations form one long
// chain of dependent steps, so the throughput depends on how many chains run
// at once.
template <int Q>
__attribute__((target("avx2"))) inline void PowersAvx2(const float* v, double* out) {
  const __m256d c0 = _mm256_set1_pd(1.0);
  const __m256d round = _mm256_set1_pd(kRound);
  __m256d x[Q], shifted[Q], p[Q], y[Q];
  __m256i biased[Q];
  for (int q = 0; q < Q; ++q) {
    x[q] =
        _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(v + 4 * q)), _mm256_set1_pd(1.0 / 16777216.0));
    x[q] = _mm256_max_pd(_mm256_set1_pd(-1000.0), x[q]);
    x[q] = _mm256_min_pd(_mm256_set1_pd(1000.0), x[q]);
    shifted[q] = _mm256_add_pd(_mm256_mul_pd(x[q], _mm256_set1_pd(64.0)), round);
    const __m256d nx = _mm256_sub_pd(shifted[q], round);
    const __m256d r = _mm256_sub_pd(x[q], _mm256_mul_pd(nx, _mm256_set1_pd(1.0 / 64.0)));
    biased[q] =
        _mm256_add_epi64(_mm256_castpd_si256(shifted[q]),
                         _mm256_set1_epi64x(static_cast<long long>(1023u * 64u - kRoundBits)));
    y[q] = _mm256_mul_pd(r, _mm256_set1_pd(kLn2));
    p[q] = _mm256_add_pd(_mm256_set1_pd(1.0 / 120.0),
                         _mm256_mul_pd(y[q], _mm256_set1_pd(1.0 / 720.0)));
  }
  for (int q = 0; q < Q; ++q)
    p[q] = _mm256_add_pd(_mm256_set1_pd(1.0 / 24.0), _mm256_mul_pd(y[q], p[q]));
  for (int q = 0; q < Q; ++q)
    p[q] = _mm256_add_pd(_mm256_set1_pd(1.0 / 6.0), _mm256_mul_pd(y[q], p[q]));
  for (int q = 0; q < Q; ++q) p[q] = _mm256_add_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(y[q], p[q]));
  for (int q = 0; q < Q; ++q) p[q] = _mm256_add_pd(c0, _mm256_mul_pd(y[q], p[q]));
  for (int q = 0; q < Q; ++q) p[q] = _mm256_add_pd(c0, _mm256_mul_pd(y[q], p[q]));
  for (int q = 0; q < Q; ++q) {
    const __m256d scale =
        _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_srli_epi64(biased[q], 6), 52));
    const __m256d fraction = _mm256_i64gather_pd(
        Exp2FractionTable.data(), _mm256_and_si256(biased[q], _mm256_set1_epi64x(63)), 8);
    _mm256_storeu_pd(out + 4 * q, _mm256_mul_pd(_mm256_mul_pd(fraction, p[q]), scale));
  }
}

// The same operations as the portable loop, on quads of levels. The clamps
// keep NaN as the comparisons do: max and min return their second operand,
// x, when either is NaN.
__attribute__((target("avx2"))) void PowersOfLevelsAvx2(const float* v, double* out, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) PowersAvx2<4>(v + i, out + i);
  for (; i + 8 <= n; i += 8) PowersAvx2<2>(v + i, out + i);
  for (; i + 4 <= n; i += 4) PowersAvx2<1>(v + i, out + i);
  if (i < n) {  // the last partial quad through a padded copy
    float part[4] = {};
    double result[4];
    std::memcpy(part, v + i, sizeof(float) * static_cast<size_t>(n - i));
    PowersAvx2<1>(part, result);
    std::memcpy(out + i, result, sizeof(double) * static_cast<size_t>(n - i));
  }
}
#endif

}  // namespace

void PowersOfLevels(const float* v, double* out, int n) {
#ifdef AENC_X86_INTRINSICS
  if (CpuHasAvx2()) {
    PowersOfLevelsAvx2(v, out, n);
    return;
  }
#endif
  PowersOfLevelsPortable(v, out, n);
}

double PowerOfLevel(float v) {
  const double x = static_cast<double>(v) * (1.0 / 16777216.0);
  if (!(x > -1000.0 && x < 1000.0)) return std::pow(2.0, x);
  double out;
  PowersOfLevels(&v, &out, 1);
  return out;
}

}  // namespace aenc
