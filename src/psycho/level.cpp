#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "psycho/psycho.h"

namespace aenc {
namespace {

constexpr std::array<double, 64> MakeExp2Table() {
  std::array<double, 64> t{};
  for (int j = 0; j < 64; ++j) t[j] = std::exp2(j / 64.0);
  return t;
}
constexpr std::array<double, 64> kExp2 = MakeExp2Table();

}  // namespace

double PowerOfLevel(float v) {
  const double x = static_cast<double>(v) * (1.0 / 16777216.0);
  if (!(x > -1000.0 && x < 1000.0)) return std::pow(2.0, x);
  const double n = std::nearbyint(x * 64.0);
  const double r = x - n * (1.0 / 64.0);  // exact: |r| <= 1/128
  const int64_t k = static_cast<int64_t>(n);
  const int64_t m = k >> 6;  // floor division by 64
  const int j = static_cast<int>(k & 63);
  // 2^r = e^y, y = r ln 2, |y| < 0.0055: Taylor series to y^6.
  const double y = r * 0.6931471805599453;
  const double p =
      1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0 + y * (1.0 / 720.0))))));
  const double scale = std::bit_cast<double>(static_cast<uint64_t>(m + 1023) << 52);
  return kExp2[j] * p * scale;
}

}  // namespace aenc
