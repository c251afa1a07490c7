#include "alloc/cost_table.h"

#include <bit>
#include <cstring>

#include "interface/hot_loop.h"

namespace aenc {

namespace {

// Padding candidates up to whole vectors never cost anything: SMR + offset
// <= 0, no side bits.
void PadCostTable(CostTable& t) {
  t.padded = (t.count + CostTable::kLanes - 1) / CostTable::kLanes * CostTable::kLanes;
  for (int32_t c = t.count; c < t.padded; ++c) {
    t.smr[c] = -1.0e30f;
    t.side[c] = 0;
    t.row[c] = 0;  // read, never used
  }
}

}  // namespace

// One candidate's cost at offset.
int32_t CandidateCost(const CostTable& t, int32_t c, float offset) {
  const float x = t.smr[c] + offset;
  // Selects rather than branches; x <= 0 (and NaN) reads entry 0.
  const bool positive = x > 0.0f;
  const double scaled = positive ? static_cast<double>(x) * 0.2 : 0.0;
  int i = scaled < kLadderBands - 1 ? static_cast<int>(scaled) : kLadderBands - 1;
  const uint64_t band = t.ladder[t.row[c] + i];
  const float snr = std::bit_cast<float>(static_cast<uint32_t>(band));
  const bool lower = i != 0 && !(x >= snr);
  const int32_t bits = static_cast<int32_t>(band >> (lower ? 48 : 32) & 0xFFFFu);
  return positive ? bits : -t.side[c];
}

void LoadCostTable(CostTable& t, const AllocCandidate* items, int32_t count) {
  t.count = count;
  const SubbandAlloc* loaded[CostTable::kRecords];
  int32_t records = 0;
  for (int32_t c = 0; c < count; ++c) {
    t.smr[c] = items[c].smr;
    t.side[c] = items[c].sideBits;
    const SubbandAlloc* record = items[c].subbandAlloc;
    int32_t r = records - 1;  // neighbouring subbands mostly share a record
    while (r >= 0 && loaded[r] != record) --r;
    if (r < 0) {
      r = records++;
      loaded[r] = record;
      std::memcpy(t.ladder + r * kLadderBands, record->packedLadder,
                  sizeof(uint64_t) * kLadderBands);
    }
    t.row[c] = r * kLadderBands;
  }
  PadCostTable(t);
}

namespace {

#ifdef AENC_X86_INTRINSICS
// The costs of candidates c..c+7 at offset, exactly as CandidateCost.
__attribute__((target("avx2"), always_inline)) inline __m256i Costs8(const CostTable& t, int32_t c,
                                                                     __m256 off) {
  const __m256i top = _mm256_set1_epi32(kLadderBands - 1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256d fifth = _mm256_set1_pd(0.2);
  const __m256 x = _mm256_add_ps(_mm256_loadu_ps(t.smr + c), off);
  // i = (int)(x * 0.2) in double, per half, then clamped to 0..24.
  const __m128i lo =
      _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(x)), fifth));
  const __m128i hi =
      _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(x, 1)), fifth));
  __m256i i = _mm256_set_m128i(hi, lo);
  i = _mm256_max_epi32(_mm256_min_epi32(i, top), zero);
  const __m256i base = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.row + c));
  // Each band word in 64 bits: candidates 0, 1, 4, 5 in one lookup and 2,
  // 3, 6, 7 in the other, so that taking the words' low halves (and high
  // halves) of both, lane by lane, puts the candidates back in order.
  const __m256i at = _mm256_permute4x64_epi64(_mm256_add_epi32(base, i), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256 a = _mm256_castsi256_ps(_mm256_i32gather_epi64(
      reinterpret_cast<const long long*>(t.ladder), _mm256_castsi256_si128(at), 8));
  const __m256 b = _mm256_castsi256_ps(_mm256_i32gather_epi64(
      reinterpret_cast<const long long*>(t.ladder), _mm256_extracti128_si256(at, 1), 8));
  const __m256 s = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256i costs = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  // band = i when i == 0 or x >= snr[i] (the cost in the low 16 bits),
  // else i - 1 (the high 16 bits).
  const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(i, zero),
                                       _mm256_castps_si256(_mm256_cmp_ps(x, s, _CMP_GE_OQ)));
  const __m256i b16 = _mm256_blendv_epi8(_mm256_srli_epi32(costs, 16),
                                         _mm256_and_si256(costs, _mm256_set1_epi32(0xFFFF)), keep);
  const __m256i positive = _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ));
  const __m256i side =
      _mm256_sub_epi32(zero, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.side + c)));
  return _mm256_blendv_epi8(side, b16, positive);
}

__attribute__((target("avx2"))) int32_t CostsAtAvx2(const CostTable& t, float offset,
                                                    int32_t* costs) {
  const __m256 off = _mm256_set1_ps(offset);
  __m256i sum = _mm256_setzero_si256();
  for (int32_t c = 0; c < t.padded; c += CostTable::kLanes) {
    const __m256i cost = Costs8(t, c, off);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(costs + c), cost);
    sum = _mm256_add_epi32(sum, cost);
  }
  alignas(32) int32_t parts[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sum);
  int32_t total = 0;
  for (int32_t p : parts) total += p;
  return total;
}
#endif

}  // namespace

int32_t CostsAt(const CostTable& t, float offset, int32_t* costs) {
#ifdef AENC_X86_INTRINSICS
  if (CpuHasAvx2()) return CostsAtAvx2(t, offset, costs);
#endif
  int32_t sum = 0;
  for (int32_t c = 0; c < t.padded; ++c) {
    costs[c] = CandidateCost(t, c, offset);
    sum += costs[c];
  }
  return sum;
}

int32_t SettleKnown(CostTable& t, int32_t* atLo, int32_t* atHi) {
  int32_t settled = 0, kept = 0;
  for (int32_t c = 0; c < t.count; ++c) {
    if (atHi[c] == atLo[c]) {
      settled += atLo[c];
      continue;
    }
    t.smr[kept] = t.smr[c];
    t.side[kept] = t.side[c];
    t.row[kept] = t.row[c];
    atLo[kept] = atLo[c];
    atHi[kept] = atHi[c];
    ++kept;
  }
  t.count = kept;
  PadCostTable(t);
  return settled;
}

}  // namespace aenc
