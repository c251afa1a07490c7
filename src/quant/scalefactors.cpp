// SPDX-License-Identifier: MIT
#include <bit>
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "psycho/psycho.h"
#include "quant/quant.h"
#include "tables/scalefactor_tables.h"

namespace aenc {

namespace {

// SF[i] = 2^(1 - i/3) has the same three mantissas in every octave: SF[3j]
// is 2^(1-j), and SF[3j+1], SF[3j+2] are 2^-j times SF[1] and SF[2]. So for
// m = 2^E f, f in [1, 2), the scalefactors not below m are the 3 (-E) of the
// octaves above m's (counted from SF[1]), plus those of its own octave whose
// mantissa is not below f's: 2^E itself only when f = 1. The index of the
// smallest of them is their number, within 0..62.
constexpr uint32_t Mantissa(float x) { return std::bit_cast<uint32_t>(x) & 0x007FFFFFu; }
constexpr int32_t kMantissa1 = static_cast<int32_t>(Mantissa(ScalefactorTable[1]));
constexpr int32_t kMantissa2 = static_cast<int32_t>(Mantissa(ScalefactorTable[2]));

constexpr bool OctavesRepeat() {
  for (int i = 1; i < kScalefactorCount; ++i) {
    const uint32_t want = i % 3 == 0   ? 0u
                          : i % 3 == 1 ? Mantissa(ScalefactorTable[1])
                                       : Mantissa(ScalefactorTable[2]);
    const int octave = static_cast<int>(std::bit_cast<uint32_t>(ScalefactorTable[i]) >> 23) - 127;
    if (Mantissa(ScalefactorTable[i]) != want || octave != (i % 3 == 0 ? 1 - i / 3 : -(i / 3)))
      return false;
  }
  return true;
}
static_assert(OctavesRepeat());

// The count for the bits of m >= 0 (exponent field e, so E = e - 127):
// 3 (127 - e) plus the octave's members, clamped. Above 2, -3E is -3 or less
// and the count clamps to 0. T is int32_t, or a vector of them holding eight
// subbands' bits (passed by reference: the baseline build may not pass
// 32-byte vectors in registers).
template <class T>
inline void IndexOfBits(const T& bits, T& count) {
  const T e = bits >> 23;
  const T mantissa = bits & 0x007FFFFF;
  count = 381 - 3 * e + (mantissa == 0 ? 1 : 0) + (mantissa <= kMantissa1 ? 1 : 0) +
          (mantissa <= kMantissa2 ? 1 : 0);
  count = count < 0 ? 0 : count;
  count = count > 62 ? 62 : count;
}

}  // namespace

int ScalefactorIndexOf(float m) {
  const int32_t bits = std::bit_cast<int32_t>(m) & 0x7FFFFFFF;
  int32_t index;
  IndexOfBits(bits, index);
  return index;
}

// The peaks of the 32 subbands of a block, eight subbands per vector, and
// their indices eight at a time, as IndexOfBits.
AENC_HOT_LOOP void ComputeScalefactors(Context& c, const FloatPair& subbandSamples,
                                       const IntRowRefs& scalefactorIndex) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    const float* s = subbandSamples.channel[ch];
    int32_t* index = scalefactorIndex[0][ch];
    for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
      EightFloats peak[4] = {};
      for (uint32_t t = 12 * b; t < 12 * b + 12; ++t) {
        for (int q = 0; q < 4; ++q) {
          EightInts v;
          std::memcpy(&v, s + t * kSubbands + 8 * q, sizeof v);
          const EightFloats magnitude = reinterpret_cast<EightFloats>(v & 0x7FFFFFFF);
          peak[q] = magnitude > peak[q] ? magnitude : peak[q];
        }
      }
      int32_t found[kSubbands];
      for (int q = 0; q < 4; ++q) {
        const EightInts bits = reinterpret_cast<EightInts>(peak[q]);
        EightInts count;
        IndexOfBits(bits, count);
        std::memcpy(found + 8 * q, &count, sizeof count);
      }
      std::memcpy(index + b * kSubbands, found, sizeof(int32_t) * c.usedSubbands);
    }
  }
}

}  // namespace aenc
