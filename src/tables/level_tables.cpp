#include "tables/level_tables.h"

#include <cmath>

#include "tables/constexpr_math.h"

namespace aenc {
namespace {

constexpr std::array<double, 64> MakeExp2FractionTable() {
  std::array<double, 64> t{};
  for (int j = 0; j < 64; ++j) t[j] = cmath::Exp2(j / 64.0);
  return t;
}

}  // namespace

// Defined apart from its users, so that the vectoriser gathers from it.
alignas(64) constexpr std::array<double, 64> Exp2FractionTable = MakeExp2FractionTable();

}  // namespace aenc
