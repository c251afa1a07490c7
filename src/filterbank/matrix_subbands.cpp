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

// Eight (or four) blocks side by side, one per lane.
typedef EightFloats EightBlocks;
typedef FourFloats FourBlocks;

AENC_HOT_LOOP void MatrixSubbands(Context& c, const FloatPair& input, const FloatPair& output) {
  const float* factors = DctFactorTable.data();
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const float* in = input.channel[ch];
    float* out = output.channel[ch];
    const uint32_t blocks = c.maxFrameSamples / 32;
    for (uint32_t first = 0; first < blocks; first += 8) {
      // A last group of fewer than eight blocks fills the other lanes with
      // zeros and keeps only its own results; of four or fewer, it goes
      // four lanes wide, at half the cost.
      const uint32_t count = blocks - first < 8 ? blocks - first : 8;
      const float* from = in + 32 * first;
      if (count <= 4) {
        FourBlocks v[32], s[32], rows[4];
        for (int tile = 0; tile < 8; ++tile) {
          for (uint32_t b = 0; b < 4; ++b) {
            if (b < count)
              std::memcpy(&rows[b], from + 32 * b + 4 * tile, sizeof rows[b]);
            else
              rows[b] = FourFloats{};
          }
          Transpose4(rows, v + 4 * tile);
        }
        Lee<32>(v, s, factors);
        float* to = out + 32 * first;
        for (int tile = 0; tile < 8; ++tile) {
          Transpose4(s + 4 * tile, rows);
          for (uint32_t b = 0; b < count; ++b)
            std::memcpy(to + 32 * b + 4 * tile, &rows[b], sizeof rows[b]);
        }
        continue;
      }
      EightBlocks v[32], s[32], rows[8];
      for (int tile = 0; tile < 4; ++tile) {
        for (uint32_t b = 0; b < 8; ++b) {
          if (b < count)
            std::memcpy(&rows[b], from + 32 * b + 8 * tile, sizeof rows[b]);
          else
            rows[b] = EightFloats{};
        }
        Transpose8(rows, v + 8 * tile);
      }
      Lee<32>(v, s, factors);
      float* to = out + 32 * first;
      for (int tile = 0; tile < 4; ++tile) {
        Transpose8(s + 8 * tile, rows);
        for (uint32_t b = 0; b < count; ++b)
          std::memcpy(to + 32 * b + 8 * tile, &rows[b], sizeof rows[b]);
      }
    }
  }
}

}  // namespace aenc
