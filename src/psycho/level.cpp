#include <cmath>
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "psycho/psycho.h"
#include "tables/level_tables.h"

namespace aenc {

AENC_HOT_LOOP void PowersOfLevels(const float* __restrict v, double* __restrict out, int n) {
  // x * 64 rounded to the nearest integer k by adding 1.5 * 2^52, whose
  // low mantissa bits then hold k; k + 1023 * 64 >= 0 splits into the
  // exponent (k >> 6) + 1023 and the table index k & 63.
  constexpr double kRound = 6755399441055744.0;
  constexpr uint64_t kRoundBits = 0x4338000000000000u;
  const double* __restrict exp2Table = Exp2FractionTable.data();
  for (int i = 0; i < n; ++i) {
    double x = static_cast<double>(v[i]) * (1.0 / 16777216.0);
    // Below 2^-1000 a power is far under half a unit of any threshold it is
    // added to; the clamp keeps the loop free of branches.
    x = x < -1000.0 ? -1000.0 : x;
    x = x > 1000.0 ? 1000.0 : x;
    const double shifted = x * 64.0 + kRound;
    const double nx = shifted - kRound;
    const double r = x - nx * (1.0 / 64.0);
    uint64_t shiftedBits;
    std::memcpy(&shiftedBits, &shifted, sizeof shiftedBits);
    const uint64_t biased = shiftedBits - kRoundBits + 1023u * 64u;
    const double y = r * 0.6931471805599453;
    const double p =
        1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 +
                                                          y * (1.0 / 120.0 + y * (1.0 / 720.0))))));
    const uint64_t exponent = (biased >> 6) << 52;
    double scale;
    std::memcpy(&scale, &exponent, sizeof scale);
    out[i] = exp2Table[biased & 63] * p * scale;
  }
}

double PowerOfLevel(float v) {
  const double x = static_cast<double>(v) * (1.0 / 16777216.0);
  if (!(x > -1000.0 && x < 1000.0)) return std::pow(2.0, x);
  double out;
  PowersOfLevels(&v, &out, 1);
  return out;
}

}  // namespace aenc
