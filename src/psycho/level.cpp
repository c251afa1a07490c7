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

// e^y - 1 for |y| <= ln2 / 128, by its Taylor polynomial of degree 5 in
// Estrin's form: y + y^2 (1/2 + y/6) + y^4 (1/24 + y/120). The terms left
// out are below 2^-58 of the result, and the short chain of dependent steps
// (four products and four sums, against six of each for Horner's form) lets
// many levels be converted at once.
inline double ExpMinusOne(double y) {
  const double y2 = y * y;
  const double low = y * (1.0 / 6.0) + 0.5;
  const double high = y * (1.0 / 120.0) + 1.0 / 24.0;
  return y2 * (y2 * high + low) + y;
}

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
    const uint64_t exponent = (biased >> 6) << 52;
    double scale;
    std::memcpy(&scale, &exponent, sizeof scale);
    const double fs = exp2Table[biased & 63] * scale;
    out[i] = fs * ExpMinusOne(y) + fs;
  }
}

#ifdef AENC_X86_INTRINSICS
// The portable loop's values by a shorter chain of dependent steps, Q quads
// of levels side by side (each level's steps form one long chain, so the
// throughput depends on how many chains run at once). With u = v * 2^-18 =
// 64x, exact:
// - shifted = u + kRound is one fused multiply-add, as the product is exact;
// - d = u - nx is exact (a fraction of u's bits), so it too is a fused
//   multiply-add, and r = d / 64 exactly;
// - y = r * ln2 equals d * (ln2 / 64): scaling by a power of two commutes
//   with rounding;
// - the table entry times 2^m is exact, as in the portable loop.
// The clamp applies to the levels themselves, exactly: +-1000 * 2^24 is a
// float. max and min return their second operand, v, when either is NaN,
// as the portable comparisons do.
template <int Q>
__attribute__((target("avx2,fma"))) inline void PowersAvx2(const float* v, double* out) {
  const __m256d round = _mm256_set1_pd(kRound);
  const __m256d toU = _mm256_set1_pd(1.0 / 262144.0);
  const __m256d y0 = _mm256_set1_pd(kLn2 / 64.0);
  __m256d u[Q], shifted[Q], p[Q], y[Q], fs[Q];
  for (int q = 0; q < Q; ++q) {
    __m128 level = _mm_max_ps(_mm_set1_ps(-1000.0f * 16777216.0f), _mm_loadu_ps(v + 4 * q));
    level = _mm_min_ps(_mm_set1_ps(1000.0f * 16777216.0f), level);
    u[q] = _mm256_cvtps_pd(level);
    shifted[q] = _mm256_fmadd_pd(u[q], toU, round);
  }
  for (int q = 0; q < Q; ++q) {
    const __m256d nx = _mm256_sub_pd(shifted[q], round);
    y[q] = _mm256_mul_pd(_mm256_fmsub_pd(u[q], toU, nx), y0);
    const __m256i biased =
        _mm256_add_epi64(_mm256_castpd_si256(shifted[q]),
                         _mm256_set1_epi64x(static_cast<long long>(1023u * 64u - kRoundBits)));
    const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_srli_epi64(biased, 6), 52));
    const __m256d fraction = _mm256_i64gather_pd(
        Exp2FractionTable.data(), _mm256_and_si256(biased, _mm256_set1_epi64x(63)), 8);
    fs[q] = _mm256_mul_pd(fraction, scale);
  }
  // ExpMinusOne, step by step (no fused multiply-adds: these products round).
  for (int q = 0; q < Q; ++q) {
    const __m256d y2 = _mm256_mul_pd(y[q], y[q]);
    const __m256d low =
        _mm256_add_pd(_mm256_mul_pd(y[q], _mm256_set1_pd(1.0 / 6.0)), _mm256_set1_pd(0.5));
    const __m256d high =
        _mm256_add_pd(_mm256_mul_pd(y[q], _mm256_set1_pd(1.0 / 120.0)), _mm256_set1_pd(1.0 / 24.0));
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(y2, high), low);
    p[q] = _mm256_add_pd(_mm256_mul_pd(y2, t), y[q]);
  }
  for (int q = 0; q < Q; ++q)
    _mm256_storeu_pd(out + 4 * q, _mm256_add_pd(_mm256_mul_pd(fs[q], p[q]), fs[q]));
}

__attribute__((target("avx2,fma"))) void PowersOfLevelsAvx2(const float* v, double* out, int n) {
  int i = 0;
  // Two quads side by side measured fastest: with four the registers run
  // out and values are spilled.
  for (; i + 8 <= n; i += 8) PowersAvx2<2>(v + i, out + i);
  for (; i + 4 <= n; i += 4) PowersAvx2<1>(v + i, out + i);
  if (i < n) {
    // The last partial quad by masked loads and stores (the other lanes read
    // as 0 and are not stored), without a call to copy a few bytes.
    const int rest = n - i;
    const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
    const __m128i in = _mm_cmpgt_epi32(_mm_set1_epi32(rest), lanes);
    alignas(16) float part[4];
    _mm_store_ps(part, _mm_maskload_ps(v + i, in));
    alignas(32) double result[4];
    PowersAvx2<1>(part, result);
    _mm256_maskstore_pd(out + i, _mm256_cvtepi32_epi64(in), _mm256_load_pd(result));
  }
}
#endif

}  // namespace

void PowersOfLevels(const float* v, double* out, int n) {
#ifdef AENC_X86_INTRINSICS
  if (CpuHasAvx2Fma()) {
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
