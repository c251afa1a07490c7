// SPDX-License-Identifier: MIT
#include "tables/level_tables.h"

#include <cmath>
#include <cstdint>

#include "tables/constexpr_math.h"

namespace aenc {
namespace {

constexpr std::array<double, 64> MakeExp2FractionTable() {
  std::array<double, 64> t{};
  for (int j = 0; j < 64; ++j) t[j] = cmath::Exp2(j / 64.0);
  return t;
}

// A multiple of 2^-44 nearest to x, for x in [0, 1).
constexpr double High44(long double x) {
  constexpr long double kScale = 17592186044416.0L;  // 2^44
  return static_cast<double>(static_cast<long double>(static_cast<int64_t>(x * kScale + 0.5L)) /
                             kScale);
}

constexpr LogFractionTables MakeLogFractionTables() {
  LogFractionTables t{};
  for (int i = 0; i < 128; ++i) {
    // 1 / c to single precision, so that m times it is exact in double.
    t.inverse[i] = static_cast<float>(1.0 / (1.0 + i / 128.0));
    const long double log = cmath::LogExtended(1.0L / t.inverse[i]);
    t.logHigh[i] = High44(log);
    t.logLow[i] = static_cast<double>(log - t.logHigh[i]);
  }
  return t;
}

}  // namespace

alignas(64) constexpr LogFractionTables LogFraction = MakeLogFractionTables();
static_assert(kLn2High == High44(0.693147180559945309417232121458176568L));

// Defined apart from its users, so that the vectoriser gathers from it.
alignas(64) constexpr std::array<double, 64> Exp2FractionTable = MakeExp2FractionTable();

}  // namespace aenc
