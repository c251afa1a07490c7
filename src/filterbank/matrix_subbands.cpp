// SPDX-License-Identifier: MIT
// Matrixing: the 32 folded sums of each block become 32 subband samples by a
// 32-point cosine transform (DCT-III without normalisation), computed with
// B. G. Lee's factorisation. An M-point problem splits into an M/2-point one
// on the even inputs u[2n] (result g) and one on H[n] = u[2n+1] + u[2n-1]
// (result h); then result[k] = g[k] + h[k] F_M(k) and
// result[M-1-k] = g[k] - h[k] F_M(k), F_M(k) = 1 / (2 cos((2k+1) pi / 2M)).
#include <cstring>

#include "filterbank/filterbank.h"
#include "interface/lanes.h"
#include "tables/bit_reverse.h"
#include "tables/filterbank_tables.h"

namespace aenc {
namespace {

// T is float, or a vector of floats holding the same position of several
// blocks: every lane then goes through exactly the scalar operations.
template <int M, class T>
inline void Lee(const T* u, T* out, const float* factors) {
  if constexpr (M == 1) {
    out[0] = u[0];
  } else {
    T even[M / 2], odd[M / 2], g[M / 2], h[M / 2];
    for (int n = 0; n < M / 2; ++n) {
      even[n] = u[2 * n];
      odd[n] = n == 0 ? u[1] : u[2 * n + 1] + u[2 * n - 1];
    }
    Lee<M / 2>(even, g, factors);
    Lee<M / 2>(odd, h, factors);
    for (int k = 0; k < M / 2; ++k) {
      const T p = h[k] * factors[DctFactorIndex(M, k)];
      out[k] = g[k] + p;
      out[M - 1 - k] = g[k] - p;
    }
  }
}

}  // namespace

void Dct32(const float* input, float* output, const float* factors, float* scratch) {
  for (int n = 0; n < 32; ++n) scratch[n] = input[n];
  Lee<32>(scratch, output, factors);
}

namespace {

inline void Transpose(const EightFloats* in, EightFloats* out) { Transpose8(in, out); }
inline void Transpose(const FourFloats* in, FourFloats* out) { Transpose4(in, out); }

// count (at most L) consecutive blocks matrixed side by side, one per lane
// of T, a vector of L floats; the lanes of missing blocks hold zeros and
// their results are dropped. (Inlined into the caller, whose instruction
// set it takes.)
template <class T, uint32_t L>
__attribute__((always_inline)) inline void MatrixGroup(const float* from, float* to, uint32_t count,
                                                       const float* factors) {
  T v[32], s[32], rows[L];
#pragma GCC unroll 8
  for (uint32_t tile = 0; tile < 32 / L; ++tile) {
    for (uint32_t b = 0; b < L; ++b) {
      if (b < count)
        std::memcpy(&rows[b], from + 32 * b + L * tile, sizeof rows[b]);
      else
        rows[b] = T{};
    }
    Transpose(rows, v + L * tile);
  }
  Lee<32>(v, s, factors);
#pragma GCC unroll 8
  for (uint32_t tile = 0; tile < 32 / L; ++tile) {
    Transpose(s + L * tile, rows);
    for (uint32_t b = 0; b < count; ++b)
      std::memcpy(to + 32 * b + L * tile, &rows[b], sizeof rows[b]);
  }
}

}  // namespace

AENC_HOT_LOOP void MatrixSubbands(Context& c, const FloatPair& input, const FloatPair& output) {
  const float* factors = DctFactorTable.data();
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const float* in = input.channel[ch];
    float* out = output.channel[ch];
    const uint32_t blocks = c.maxFrameSamples / 32;
    // Eight blocks at a time; a last group of four or fewer goes four lanes
    // wide, at half the cost of eight lanes with zeros.
    for (uint32_t first = 0; first < blocks; first += 8) {
      const uint32_t count = blocks - first < 8 ? blocks - first : 8;
      if (count <= 4)
        MatrixGroup<FourFloats, 4>(in + 32 * first, out + 32 * first, count, factors);
      else
        MatrixGroup<EightFloats, 8>(in + 32 * first, out + 32 * first, count, factors);
    }
  }
}

}  // namespace aenc
