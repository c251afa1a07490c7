// SPDX-License-Identifier: MIT
// The vector types of the stages whose vector code keeps every lane's
// operations exactly those of the scalar definition, the widening of a quad
// to double, lane masks as bits, and an 8 x 8 transpose.
#pragma once

#include <cstdint>
#include <cstring>

namespace aenc {

typedef float FourFloats __attribute__((vector_size(16)));
typedef int32_t FourInts __attribute__((vector_size(16)));
typedef double FourDoubles __attribute__((vector_size(32)));
typedef int64_t FourLongs __attribute__((vector_size(32)));
typedef float EightFloats __attribute__((vector_size(32)));
typedef int32_t EightInts __attribute__((vector_size(32)));

// The four lanes of a float or int quad widened to double. GCC 12 lowers
// __builtin_convertvector to four doubles in two halves; built lane by lane,
// the same conversion becomes one instruction. (A macro: a function
// returning a 32-byte vector changes the baseline ABI.) q is evaluated four
// times, so it should be a plain variable.
#define AENC_WIDENED(q)                                                          \
  (::aenc::FourDoubles{static_cast<double>((q)[0]), static_cast<double>((q)[1]), \
                       static_cast<double>((q)[2]), static_cast<double>((q)[3])})

typedef int8_t EightBytes __attribute__((vector_size(8)));
typedef int8_t ThirtyTwoBytes __attribute__((vector_size(32)));

// Bit i set when byte i is -1 (the others 0): one multiply gathers the low
// bit of each byte into the top byte, bit 56 + i, without carries. That takes
// byte i as the integer's bits 8i to 8i + 7, so a big-endian processor swaps
// the bytes first.
inline uint32_t ByteBits(EightBytes b) {
  uint64_t v;
  std::memcpy(&v, &b, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return static_cast<uint32_t>(((v & 0x0101010101010101u) * 0x0102040810204080u) >> 56);
}
// Bit i set when lane i of a comparison result is true. (By reference: the
// baseline build may not pass 32-byte vectors in registers.) On x86 each
// half's sign bits come out in one instruction, which every x86-64 has.
inline uint32_t LaneBits(const EightInts& m) {
#if defined(__SSE__) && defined(__GNUC__)
  FourFloats low, high;
  std::memcpy(&low, &m, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&m) + sizeof low, sizeof high);
  return static_cast<uint32_t>(__builtin_ia32_movmskps(low) | __builtin_ia32_movmskps(high) << 4);
#else
  const ThirtyTwoBytes b = reinterpret_cast<ThirtyTwoBytes>(m);
  return ByteBits(__builtin_shufflevector(b, b, 0, 4, 8, 12, 16, 20, 24, 28));
#endif
}

// out[k][b] = in[b][k] for a 4 x 4 tile, in two rounds of shuffles.
inline void Transpose4(const FourFloats* in, FourFloats* out) {
  const FourFloats t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 1, 5);
  const FourFloats t1 = __builtin_shufflevector(in[0], in[1], 2, 6, 3, 7);
  const FourFloats t2 = __builtin_shufflevector(in[2], in[3], 0, 4, 1, 5);
  const FourFloats t3 = __builtin_shufflevector(in[2], in[3], 2, 6, 3, 7);
  out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  out[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// out[k][b] = in[b][k] for an 8 x 8 tile, in three rounds of shuffles.
inline void Transpose8(const EightFloats* in, EightFloats* out) {
  EightFloats t[8], u[8];
  for (int r = 0; r < 8; r += 2) {
    t[r] = __builtin_shufflevector(in[r], in[r + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[r + 1] = __builtin_shufflevector(in[r], in[r + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int r = 0; r < 8; r += 4) {
    u[r] = __builtin_shufflevector(t[r], t[r + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[r + 1] = __builtin_shufflevector(t[r], t[r + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[r + 2] = __builtin_shufflevector(t[r + 1], t[r + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[r + 3] = __builtin_shufflevector(t[r + 1], t[r + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int k = 0; k < 4; ++k) {
    out[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    out[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

}  // namespace aenc
