#include "alloc/cost_table.h"

#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(AENC_PORTABLE)
#define AENC_COST_AVX2 1
#include <immintrin.h>
#endif

namespace aenc {

void LoadCostTable(CostTable& t, const AllocCandidate* items, int32_t count) {
  t.count = count;
  t.padded = (count + CostTable::kLanes - 1) / CostTable::kLanes * CostTable::kLanes;
  for (int32_t c = 0; c < count; ++c) {
    t.smr[c] = items[c].smr;
    t.side[c] = items[c].sideBits;
    std::memcpy(t.snr + c * kLadderBands, items[c].subbandAlloc->snrLadder,
                sizeof(float) * kLadderBands);
    std::memcpy(t.bits + c * kLadderBands, items[c].subbandAlloc->bitsLadder,
                sizeof(int32_t) * kLadderBands);
  }
  // Padding candidates never cost anything: SMR + offset <= 0, no side bits.
  for (int32_t c = count; c < t.padded; ++c) {
    t.smr[c] = -1.0e30f;
    t.side[c] = 0;
    std::memset(t.snr + c * kLadderBands, 0, sizeof(float) * kLadderBands);
    std::memset(t.bits + c * kLadderBands, 0, sizeof(int32_t) * kLadderBands);
  }
}

namespace {

int32_t TotalCostScalar(const CostTable& t, float offset) {
  int32_t sum = 0;
  for (int32_t c = 0; c < t.count; ++c) {
    const float x = t.smr[c] + offset;
    if (!(x > 0.0f)) {
      sum -= t.side[c];
      continue;
    }
    int i = static_cast<int>(static_cast<double>(x) * 0.2);
    if (i > kLadderBands - 1) i = kLadderBands - 1;
    const int base = c * kLadderBands;
    const int band = (i == 0 || x >= t.snr[base + i]) ? i : i - 1;
    sum += t.bits[base + band];
  }
  return sum;
}

#ifdef AENC_COST_AVX2
__attribute__((target("avx2"))) int32_t TotalCostAvx2(const CostTable& t, float offset) {
  const __m256 off = _mm256_set1_ps(offset);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i bandCount = _mm256_set1_epi32(kLadderBands);
  const __m256i top = _mm256_set1_epi32(kLadderBands - 1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi32(1);
  const __m256d fifth = _mm256_set1_pd(0.2);
  __m256i sum = zero;
  for (int32_t c = 0; c < t.padded; c += CostTable::kLanes) {
    const __m256 x = _mm256_add_ps(_mm256_loadu_ps(t.smr + c), off);
    // i = (int)(x * 0.2) in double, per half, then clamped to 0..24.
    const __m128i lo =
        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), fifth));
    const __m128i hi =
        _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), fifth));
    __m256i i = _mm256_set_m128i(hi, lo);
    i = _mm256_max_epi32(_mm256_min_epi32(i, top), zero);
    const __m256i base =
        _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(c), lanes), bandCount);
    const __m256 s = _mm256_i32gather_ps(t.snr, _mm256_add_epi32(base, i), 4);
    // band = i when i == 0 or x >= snr[i], else i - 1.
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(i, zero),
                                         _mm256_castps_si256(_mm256_cmp_ps(x, s, _CMP_GE_OQ)));
    const __m256i band = _mm256_blendv_epi8(_mm256_sub_epi32(i, one), i, keep);
    const __m256i b = _mm256_i32gather_epi32(t.bits, _mm256_add_epi32(base, band), 4);
    const __m256i positive = _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ));
    const __m256i side =
        _mm256_sub_epi32(zero, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.side + c)));
    sum = _mm256_add_epi32(sum, _mm256_blendv_epi8(side, b, positive));
  }
  alignas(32) int32_t parts[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sum);
  int32_t total = 0;
  for (int32_t p : parts) total += p;
  return total;
}
#endif

}  // namespace

int32_t TotalCost(const CostTable& t, float offset) {
#ifdef AENC_COST_AVX2
  if (__builtin_cpu_supports("avx2")) return TotalCostAvx2(t, offset);
#endif
  return TotalCostScalar(t, offset);
}

}  // namespace aenc
