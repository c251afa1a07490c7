// SPDX-License-Identifier: MIT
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
// out are below 2^-54 of e^y, and the short chain of dependent steps
// (four products and four sums, against six of each for Horner's form) lets
// many levels be converted at once.
inline double ExpMinusOne(double y) {
  const double y2 = y * y;
  const double low = y * (1.0 / 6.0) + 0.5;
  const double high = y * (1.0 / 120.0) + 1.0 / 24.0;
  return y2 * (y2 * high + low) + y;
}

constexpr double kLevelPerLog = 24204406.32312;  // 2^24 / ln 2, as the level unit has it
constexpr double kLowestLevel = -126.0 * 16777216.0;
constexpr uint32_t kLowestNormal = 0x00800000u;  // bits of the smallest normal float

// The logarithm's polynomial: log1p(r) - r for |r| up to about 2^-8, by its
// Taylor terms to r^7 (the rest is below 2^-58 of r), grouped in pairs.
inline double Log1pMinusR(double r) {
  const double r2 = r * r;
  const double a = r * (1.0 / 3.0) - 0.5;
  const double b = r * 0.2 - 0.25;
  const double c = r * (1.0 / 7.0) - 1.0 / 6.0;
  return r2 * (a + r2 * (b + r2 * c));
}

// ln x for a normal, finite, positive float x. Rounding the mantissa's top
// seven bits (adding half of their last place, which may carry into the
// exponent) gives x = 2^e m with m within 2^-8 of 1 + i/128. With g the
// table's inverse of 1 + i/128 (a float),
//   ln x = e ln2 - ln g + log1p(r),  r = m g - 1, |r| < 2^-8 + 2^-23,
// where m g and so r are exact, and so is hi = e ln2High + logHigh[i]. hi is
// 0 (e = 0, i = 0) or larger than |r|, so t = hi + r and its rounding error
// (hi - t) + r are exact too: only the small terms and the last addition
// round, even where hi and r nearly cancel.
inline double LogOfNormal(uint32_t bits) {
  const uint32_t rounded = bits + 0x8000u;
  const int32_t e = static_cast<int32_t>(rounded >> 23) - 127;
  const uint32_t i = (rounded >> 16) & 127u;
  const uint32_t mBits = bits - (static_cast<uint32_t>(e) << 23);
  float m;
  std::memcpy(&m, &mBits, sizeof m);
  const double r = static_cast<double>(m) * LogFraction.inverse[i] - 1.0;
  const double exponent = e;
  const double hi = exponent * kLn2High + LogFraction.logHigh[i];
  const double lo = exponent * kLn2Low + LogFraction.logLow[i];
  const double t = hi + r;
  const double error = (hi - t) + r;
  return t + (error + (lo + Log1pMinusR(r)));
}

inline double LevelOfBits(uint32_t bits) {
  // Above the smallest normal float and finite; +inf gives +inf, the rest
  // (0, subnormals, negatives, NaN) the lowest level.
  constexpr uint32_t kFirst = kLowestNormal + 1u, kSpan = 0x7f800000u - kFirst;
  if (bits - kFirst < kSpan) return LogOfNormal(bits) * kLevelPerLog;
  return bits == 0x7f800000u ? static_cast<double>(INFINITY) : kLowestLevel;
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

// Entries i of table (four 32-bit indices).
__attribute__((target("avx2"))) inline __m256d Gather(const double* table, __m128i i) {
  return _mm256_i64gather_pd(table, _mm256_cvtepi32_epi64(i), 8);
}

// LevelOfBits for four powers, step by step as there.
__attribute__((target("avx2"))) inline void LevelsAvx2(const float* p, double* out) {
  const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i rounded = _mm_add_epi32(bits, _mm_set1_epi32(0x8000));
  const __m128i e = _mm_sub_epi32(_mm_srli_epi32(rounded, 23), _mm_set1_epi32(127));
  const __m128i i = _mm_and_si128(_mm_srli_epi32(rounded, 16), _mm_set1_epi32(127));
  const __m128 m = _mm_castsi128_ps(_mm_sub_epi32(bits, _mm_slli_epi32(e, 23)));
  const __m256d r =
      _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(m), Gather(LogFraction.inverse.data(), i)),
                    _mm256_set1_pd(1.0));
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d a = _mm256_sub_pd(_mm256_mul_pd(r, _mm256_set1_pd(1.0 / 3.0)), _mm256_set1_pd(0.5));
  const __m256d b = _mm256_sub_pd(_mm256_mul_pd(r, _mm256_set1_pd(0.2)), _mm256_set1_pd(0.25));
  const __m256d cc =
      _mm256_sub_pd(_mm256_mul_pd(r, _mm256_set1_pd(1.0 / 7.0)), _mm256_set1_pd(1.0 / 6.0));
  const __m256d poly = _mm256_mul_pd(
      r2, _mm256_add_pd(a, _mm256_mul_pd(r2, _mm256_add_pd(b, _mm256_mul_pd(r2, cc)))));
  const __m256d exponent = _mm256_cvtepi32_pd(e);
  const __m256d hi = _mm256_add_pd(_mm256_mul_pd(exponent, _mm256_set1_pd(kLn2High)),
                                   Gather(LogFraction.logHigh.data(), i));
  const __m256d lo = _mm256_add_pd(_mm256_mul_pd(exponent, _mm256_set1_pd(kLn2Low)),
                                   Gather(LogFraction.logLow.data(), i));
  const __m256d t = _mm256_add_pd(hi, r);
  const __m256d error = _mm256_add_pd(_mm256_sub_pd(hi, t), r);
  const __m256d log = _mm256_add_pd(t, _mm256_add_pd(error, _mm256_add_pd(lo, poly)));
  __m256d level = _mm256_mul_pd(log, _mm256_set1_pd(kLevelPerLog));
  // The other powers, as in LevelOfBits: the unsigned range test is a
  // signed comparison once both sides are offset by 2^31.
  constexpr uint32_t kFirst = kLowestNormal + 1u, kSpan = 0x7f800000u - kFirst;
  const __m128i sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  const __m128i normal =
      _mm_cmpgt_epi32(_mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(kSpan)), sign),
                      _mm_xor_si128(_mm_sub_epi32(bits, _mm_set1_epi32(kFirst)), sign));
  const __m128i infinite = _mm_cmpeq_epi32(bits, _mm_set1_epi32(0x7f800000));
  const __m256d other = _mm256_blendv_pd(_mm256_set1_pd(kLowestLevel), _mm256_set1_pd(INFINITY),
                                         _mm256_castsi256_pd(_mm256_cvtepi32_epi64(infinite)));
  level = _mm256_blendv_pd(other, level, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(normal)));
  _mm256_storeu_pd(out, level);
}

__attribute__((target("avx2"))) void LevelsOfAvx2(const float* p, double* out, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) LevelsAvx2(p + i, out + i);
  for (; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, p + i, sizeof bits);
    out[i] = LevelOfBits(bits);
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

double LevelOf(float p) {
  uint32_t bits;
  std::memcpy(&bits, &p, sizeof bits);
  return LevelOfBits(bits);
}

void LevelsOf(const float* p, double* out, int n) {
#ifdef AENC_X86_INTRINSICS
  if (CpuHasAvx2()) {
    LevelsOfAvx2(p, out, n);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) out[i] = LevelOf(p[i]);
}

double PowerOfLevel(float v) {
  const double x = static_cast<double>(v) * (1.0 / 16777216.0);
  if (!(x > -1000.0 && x < 1000.0)) return std::pow(2.0, x);
  double out;
  PowersOfLevels(&v, &out, 1);
  return out;
}

}  // namespace aenc
