// SPDX-License-Identifier: MIT
// Constant tables of the psychoacoustic model's 1024-point transform.
#pragma once

#include <array>
#include <cmath>
#include <numbers>

#include "tables/constexpr_math.h"

namespace aenc {

inline constexpr int kFftSize = 1024;

// w[i] = sqrt(8/3) * (1 - cos(2 pi i / 1023)) / 2: a Hann window over N - 1,
// scaled for unit power gain.
constexpr std::array<float, kFftSize> MakeFftWindowTable() {
  std::array<float, kFftSize> w{};
  for (int i = 0; i < kFftSize; ++i) {
    w[i] = static_cast<float>(cmath::Sqrt(8.0 / 3.0) * 0.5 *
                              (1.0 - cmath::Cos(2.0 * std::numbers::pi * i / (kFftSize - 1))));
  }
  return w;
}
inline constexpr std::array<float, kFftSize> FftWindowTable = MakeFftWindowTable();

// sin(2 pi i / 1024), i = 0..511; cos(2 pi i / 1024) is entry i + 256.
constexpr std::array<float, kFftSize / 2> MakeFftSineTable() {
  std::array<float, kFftSize / 2> s{};
  for (int i = 0; i < kFftSize / 2; ++i) {
    s[i] = static_cast<float>(cmath::Sin(2.0 * std::numbers::pi * i / kFftSize));
  }
  return s;
}
inline constexpr std::array<float, kFftSize / 2> FftSineTable = MakeFftSineTable();

}  // namespace aenc
