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

// Eight blocks side by side, one per lane.
typedef EightFloats EightBlocks;

AENC_HOT_LOOP void MatrixSubbands(Context& c, const FloatPair& input, const FloatPair& output) {
  float scratch[32];
  const float* factors = DctFactorTable.data();
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const float* in = input.channel[ch];
    float* out = output.channel[ch];
    uint32_t start = 0;
    for (; start + 8 * 32 <= c.maxFrameSamples; start += 8 * 32) {
      EightBlocks v[32], s[32], rows[8];
      for (int tile = 0; tile < 4; ++tile) {
        for (int b = 0; b < 8; ++b)
          std::memcpy(&rows[b], in + start + 32 * b + 8 * tile, sizeof rows[b]);
        Transpose8(rows, v + 8 * tile);
      }
      Lee<32>(v, s, factors);
      for (int tile = 0; tile < 4; ++tile) {
        Transpose8(s + 8 * tile, rows);
        for (int b = 0; b < 8; ++b)
          std::memcpy(out + start + 32 * b + 8 * tile, &rows[b], sizeof rows[b]);
      }
    }
    for (; start < c.maxFrameSamples; start += 32) Dct32(in + start, out + start, factors, scratch);
  }
}

}  // namespace aenc
