// SPDX-License-Identifier: MIT
// The tables of the conversions between powers and levels.
#pragma once

#include <array>

namespace aenc {

// 2^(j/64), j = 0..63: the table of the level-to-power conversion.
extern const std::array<double, 64> Exp2FractionTable;

// The power-to-level conversion's logarithm splits a power into 2^e m with m
// within 2^-8 of 1 + i/128, i = 0..127. Per i: the inverse of 1 + i/128 to
// single precision, and minus its logarithm as a high part, a multiple of
// 2^-44, and the rest.
struct LogFractionTables {
  std::array<double, 128> inverse;
  std::array<double, 128> logHigh;
  std::array<double, 128> logLow;
};
extern const LogFractionTables LogFraction;
// ln 2 as a multiple of 2^-44 (so that e ln2High + logHigh is exact for any
// float exponent e) and the rest. The logarithms behind logLow and kLn2Low
// are those of a 64-bit significand, the x87 extended format they were
// first computed in; both are written out, so that targets whose long double
// is wider (aarch64, s390x) or narrower get the same values
// (level_tables.cpp checks them).
inline constexpr double kLn2High = 0x1.62e42fefa3ap-1;
inline constexpr double kLn2Low = -0x1.0ca8p-49;

}  // namespace aenc
