// SPDX-License-Identifier: MIT
// The psychoacoustic model's conversions between powers and levels over a
// sweep of inputs, one hash of the results' bits per conversion. Their tables
// are built at compile time, some of them in long double, whose width
// differs between processors; the golden streams need not show a difference
// in their last bits, so scripts/cross-check.sh compares these hashes with
// those of a native x86-64 build instead.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "psycho/psycho.h"

namespace {

uint32_t BitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

float FloatOf(uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// FNV-1a over the bits of each double.
uint64_t Hash(const std::vector<double>& v) {
  uint64_t h = 14695981039346656037u;
  for (double d : v) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    h = (h ^ b) * 1099511628211u;
  }
  return h;
}

// Every step-th float bit pattern from first to last.
std::vector<float> Sweep(uint32_t first, uint32_t last, uint32_t step) {
  std::vector<float> v;
  for (uint64_t b = first; b <= last; b += step) v.push_back(FloatOf(static_cast<uint32_t>(b)));
  // A multiple of eight, as the batch conversions take them.
  while (v.size() % 8 != 0) v.push_back(FloatOf(first));
  return v;
}

}  // namespace

int main() {
  // Powers: zero, subnormals and every binade of the positive floats, and
  // infinity.
  const std::vector<float> powers = Sweep(0u, BitsOf(__builtin_inff()), 997);
  std::vector<double> one(powers.size()), batch(powers.size());
  for (size_t i = 0; i < powers.size(); ++i) one[i] = aenc::LevelOf(powers[i]);
  aenc::LevelsOf(powers.data(), batch.data(), static_cast<int>(batch.size()));
  std::printf("LevelOf %016" PRIx64 "\n", Hash(one));
  std::printf("LevelsOf %016" PRIx64 "\n", Hash(batch));

  // Levels from 2^-1000 to 2^1000 in power, negative and positive.
  std::vector<float> levels = Sweep(0u, BitsOf(1000.0f * 16777216.0f), 499);
  for (size_t i = 0, n = levels.size(); i < n; ++i) levels.push_back(-levels[i]);
  one.resize(levels.size());
  batch.resize(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) one[i] = aenc::PowerOfLevel(levels[i]);
  aenc::PowersOfLevels(levels.data(), batch.data(), static_cast<int>(batch.size()));
  std::printf("PowerOfLevel %016" PRIx64 "\n", Hash(one));
  std::printf("PowersOfLevels %016" PRIx64 "\n", Hash(batch));
  return 0;
}
