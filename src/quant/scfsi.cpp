// SPDX-License-Identifier: MIT
// Scalefactor selection information: the three block scalefactors of a
// Layer II subband go out as one of the standard's four patterns.
#include <cstdint>

#include "interface/hot_loop.h"
#include "quant/quant.h"
#include "tables/scalefactor_tables.h"

namespace aenc {
namespace {

// 0 for d <= -3, 1 for -3 < d < 0, 2 for d = 0, 3 for 0 < d < 3, 4 for d >= 3,
// without branches (the differences follow the signal, not a pattern).
inline int32_t DifferenceClass(int32_t d) {
  // Each test implies the ones before it, so the number that hold is the class: d = -1 passes only
  // the first and gives 1, d = 2 passes three and gives 3.
  return static_cast<int32_t>(d > -3) + static_cast<int32_t>(d >= 0) + static_cast<int32_t>(d > 0) +
         static_cast<int32_t>(d >= 3);
}

// One subband's pattern, without branches (the patterns follow the signal).
inline void SelectSubband(int32_t* index, int32_t* width, float* inverse, int32_t* code,
                          int32_t* codeWidth, int32_t sb) {
  // All three indices are read before the loop below, which overwrites them in place.
  const int32_t i0 = index[sb], i1 = index[kSubbands + sb], i2 = index[2 * kSubbands + sb];
  // The two classes form a base-5 number in 0..24: indices 10, 12, 12 give differences -2 and 0,
  // classes 1 and 2, and so word 7.
  const uint32_t r = ScfsiPatternWords[static_cast<size_t>(5 * DifferenceClass(i0 - i1) +
                                                           DifferenceClass(i1 - i2))];
  // Block 0 takes block 2's index when the pattern keeps the larger
  // scalefactor and block 2's is larger.
  const int32_t first = (r & kScfsiKeepLarger) != 0 && i0 > i2 ? i2 : i0;
  for (int b = 0; b < 3; ++b) {
    // Two bits per block name the block whose index it takes; 0 means the adjusted first index,
    // not i0 itself.
    const uint32_t source = r >> (kScfsiSourceShift + 2 * b) & 3u;
    const int32_t chosen = source == 0 ? first : source == 1 ? i1 : i2;
    // A block that sends nothing still gets the index and reciprocal it shares, so its samples are
    // quantised with the scalefactor the decoder will use for it.
    index[b * kSubbands + sb] = chosen;
    inverse[b * kSubbands + sb] = InvScalefactorTable[static_cast<size_t>(chosen)];
    width[b * kSubbands + sb] = (r >> (kScfsiSentShift + b) & 1u) != 0 ? 6 : 0;
  }
  code[sb] = static_cast<int32_t>(r >> kScfsiCodeShift & 3u);
  codeWidth[sb] = 2;
}

#ifdef AENC_X86_INTRINSICS
// Minus DifferenceClass of eight differences: each comparison is -1 where it
// holds.
__attribute__((target("avx2"))) inline __m256i MinusClass(__m256i d) {
  // AVX2 compares signed integers only for greater-than, so d >= 0 becomes d > -1 and d >= 3
  // becomes d > 2.
  return _mm256_add_epi32(_mm256_add_epi32(_mm256_cmpgt_epi32(d, _mm256_set1_epi32(-3)),
                                           _mm256_cmpgt_epi32(d, _mm256_set1_epi32(-1))),
                          _mm256_add_epi32(_mm256_cmpgt_epi32(d, _mm256_setzero_si256()),
                                           _mm256_cmpgt_epi32(d, _mm256_set1_epi32(2))));
}

// SelectSubband for subbands sb..sb+7, step by step as there.
__attribute__((target("avx2"))) void SelectEightSubbands(int32_t* index, int32_t* width,
                                                         float* inverse, int32_t* code,
                                                         int32_t* codeWidth, int32_t sb) {
  // As in SelectSubband, the three rows are loaded before any is stored back.
  const __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + sb));
  const __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + kSubbands + sb));
  const __m256i i2 =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + 2 * kSubbands + sb));
  const __m256i c1 = MinusClass(_mm256_sub_epi32(i0, i1));
  const __m256i c2 = MinusClass(_mm256_sub_epi32(i1, i2));
  // Both classes are negated, so subtracting from zero restores the sign: classes 1 and 2 arrive
  // as -1 and -2, and 0 - (-5 - 2) = 7.
  const __m256i pattern = _mm256_sub_epi32(
      _mm256_setzero_si256(), _mm256_add_epi32(_mm256_mullo_epi32(c1, _mm256_set1_epi32(5)), c2));
  // The gathers load a lane only where its mask's top bit is set; all ones loads all eight.
  const __m256i all = _mm256_set1_epi32(-1);
  const __m256i r = _mm256_mask_i32gather_epi32(
      _mm256_setzero_si256(), reinterpret_cast<const int*>(ScfsiPatternWords.data()), pattern, all,
      4);
  // The comparison turns the flag into a full-lane mask, which the bytewise blend below needs. It
  // agrees with the scalar nonzero test as long as kScfsiKeepLarger is a single bit.
  const __m256i keep =
      _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(r, _mm256_set1_epi32(kScfsiKeepLarger)),
                                          _mm256_set1_epi32(kScfsiKeepLarger)),
                       _mm256_cmpgt_epi32(i0, i2));
  const __m256i first = _mm256_blendv_epi8(i0, i2, keep);
  for (int b = 0; b < 3; ++b) {
    const __m256i source =
        _mm256_and_si256(_mm256_srli_epi32(r, kScfsiSourceShift + 2 * b), _mm256_set1_epi32(3));
    const __m256i fromOne = _mm256_cmpeq_epi32(source, _mm256_set1_epi32(1));
    const __m256i fromFirst = _mm256_cmpeq_epi32(source, _mm256_setzero_si256());
    // The inner blend starts from i2 and puts i1 where the source is 1; the outer one then puts
    // first where it is 0. Sources 2 and 3 both leave i2, as in the scalar code.
    const __m256i chosen =
        _mm256_blendv_epi8(_mm256_blendv_epi8(i2, i1, fromOne), first, fromFirst);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + b * kSubbands + sb), chosen);
    _mm256_storeu_ps(inverse + b * kSubbands + sb,
                     _mm256_mask_i32gather_ps(_mm256_setzero_ps(), InvScalefactorTable.data(),
                                              chosen, _mm256_castsi256_ps(all), 4));
    const __m256i sent = _mm256_set1_epi32(1 << (kScfsiSentShift + b));
    // The all-ones or zero mask ANDed with 6 gives the width without a branch.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(width + b * kSubbands + sb),
                        _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_and_si256(r, sent), sent),
                                         _mm256_set1_epi32(6)));
  }
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(code + sb),
      _mm256_and_si256(_mm256_srli_epi32(r, kScfsiCodeShift), _mm256_set1_epi32(3)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(codeWidth + sb), _mm256_set1_epi32(2));
}
#endif

}  // namespace

// Rewrites the indices in place, so they must already hold each block's own peak index. The three
// blocks of a channel lie kSubbands apart from the frame 0 row, and the vector and scalar paths
// give the same result.
void SelectScfsi(Context& c, const IntRowRefs& scfsiWidth, const IntRowRefs& scfsiCode,
                 const IntRowRefs& scalefactorWidth, const IntRowRefs& scalefactorIndex,
                 const FloatRowRefs& invScalefactor) {
  // Only the coded subbands have scalefactors: a tuned row may code fewer
  // than the table has, and the subbands above get no bits.
  const int32_t subbands = c.usedSubbands;
#ifdef AENC_X86_INTRINSICS
  // SelectEightSubbands is compiled for AVX2 whatever the build's baseline, so it may run only
  // where the CPU has it.
  const bool eight = CpuHasAvx2();
#endif
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    int32_t* index = scalefactorIndex[0][ch];
    int32_t* width = scalefactorWidth[0][ch];
    float* inverse = invScalefactor[0][ch];
    int32_t* code = scfsiCode[0][ch];
    int32_t* codeWidth = scfsiWidth[0][ch];
    int32_t sb = 0;
#ifdef AENC_X86_INTRINSICS
    if (eight) {
      // Only whole vectors below the limit are taken, so nothing is written past the coded
      // subbands: with 27, vectors start at 0, 8 and 16, and the scalar loop does 24 to 26.
      for (; sb + 8 <= subbands; sb += 8)
        SelectEightSubbands(index, width, inverse, code, codeWidth, sb);
    }
#endif
    for (; sb < subbands; ++sb) SelectSubband(index, width, inverse, code, codeWidth, sb);
  }
}

void PrepareLayer1Scalefactors(Context& c, const IntRowRefs& scfsiWidth, const IntRowRefs&,
                               const IntRowRefs& scalefactorWidth,
                               const IntRowRefs& scalefactorIndex,
                               const FloatRowRefs& invScalefactor) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
      // The selection width is kept per frame of the call, while the rows below are addressed by
      // block from frame 0's row.
      for (uint32_t f = 0; f < c.framesPerCall; ++f) scfsiWidth[f][ch][sb] = 0;
      for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
        scalefactorWidth[0][ch][b * kSubbands + sb] = 6;
        invScalefactor[0][ch][b * kSubbands + sb] =
            InvScalefactorTable[scalefactorIndex[0][ch][b * kSubbands + sb]];
      }
    }
  }
}

}  // namespace aenc
