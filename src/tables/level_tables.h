// 2^(j/64), j = 0..63: the table of the level-to-power conversion.
#pragma once

#include <array>

namespace aenc {

extern const std::array<double, 64> Exp2FractionTable;

}  // namespace aenc
