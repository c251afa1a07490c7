// Matrixing: the 32 folded sums of each block become 32 subband samples by a
// 32-point cosine transform (DCT-III without normalisation), computed with
// B. G. Lee's factorisation. An M-point problem splits into an M/2-point one
// on the even inputs u[2n] (result g) and one on H[n] = u[2n+1] + u[2n-1]
// (result h); then result[k] = g[k] + h[k] F_M(k) and
// result[M-1-k] = g[k] - h[k] F_M(k), F_M(k) = 1 / (2 cos((2k+1) pi / 2M)).
#include "filterbank/filterbank.h"
#include "tables/bit_reverse.h"
#include "tables/filterbank_tables.h"

namespace aenc {
namespace {

template <int M>
inline void Lee(const float* u, float* out, const float* factors) {
  if constexpr (M == 1) {
    out[0] = u[0];
  } else {
    float even[M / 2], odd[M / 2], g[M / 2], h[M / 2];
    for (int n = 0; n < M / 2; ++n) {
      even[n] = u[2 * n];
      odd[n] = n == 0 ? u[1] : u[2 * n + 1] + u[2 * n - 1];
    }
    Lee<M / 2>(even, g, factors);
    Lee<M / 2>(odd, h, factors);
    for (int k = 0; k < M / 2; ++k) {
      const float p = h[k] * factors[DctFactorIndex(M, k)];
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

void MatrixSubbands(Context& c, const FloatPair& input, const FloatPair& output) {
  float scratch[32];
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    for (uint32_t start = 0; start < c.maxFrameSamples; start += 32) {
      Dct32(input.channel[ch] + start, output.channel[ch] + start, DctFactorTable.data(), scratch);
    }
  }
}

}  // namespace aenc
