// SPDX-License-Identifier: MIT
// Bit-reversal permutations of the FFT (1024 entries) and of the subband
// matrixing (32 entries). Built at compile time, so they are complete before
// any context exists and are never written at run time.
#pragma once

#include <array>
#include <cstdint>

namespace aenc {

// For size 8, 16, ..., 1024 writes table[i] = i with its log2(size) low bits
// reversed and returns 1; for any other size writes nothing and returns 0.
constexpr int BuildBitReverseTable(int16_t size, int16_t* table) {
  int bits = 0;
  switch (size) {
    case 8:
      bits = 3;
      break;
    case 16:
      bits = 4;
      break;
    case 32:
      bits = 5;
      break;
    case 64:
      bits = 6;
      break;
    case 128:
      bits = 7;
      break;
    case 256:
      bits = 8;
      break;
    case 512:
      bits = 9;
      break;
    case 1024:
      bits = 10;
      break;
    default:
      return 0;
  }
  for (int i = 0; i < size; ++i) {
    int from = i;
    int reversed = 0;
    for (int b = 0; b < bits; ++b) {
      reversed = (reversed << 1) | (from & 1);
      from >>= 1;
    }
    table[i] = static_cast<int16_t>(reversed);
  }
  return 1;
}

template <int16_t Size>
constexpr std::array<int16_t, Size> MakeBitReverseTable() {
  std::array<int16_t, Size> table{};
  BuildBitReverseTable(Size, table.data());
  return table;
}

inline constexpr std::array<int16_t, 1024> BitReverse1024 = MakeBitReverseTable<1024>();
inline constexpr std::array<int16_t, 32> BitReverse32 = MakeBitReverseTable<32>();

}  // namespace aenc
