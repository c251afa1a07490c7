// SPDX-License-Identifier: MIT
// Elementary functions for building tables at compile time. GCC evaluates
// the standard functions in constant expressions (correctly rounded); other
// compilers get series evaluations accurate to a few units in the last place
// of a double, which round to the same single-precision table entries.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace aenc::cmath {

#if defined(__GNUC__) && !defined(__clang__)

constexpr double Sin(double x) { return std::sin(x); }
constexpr double Cos(double x) { return std::cos(x); }
constexpr double Atan(double x) { return std::atan(x); }
constexpr double Exp(double x) { return std::exp(x); }
constexpr double Pow(double a, double b) { return std::pow(a, b); }
constexpr double Exp2(double x) { return std::exp2(x); }
constexpr double Sqrt(double x) { return std::sqrt(x); }
constexpr double Round(double x) { return std::round(x); }
// The natural logarithm in extended precision, for x in [1, 2].
constexpr long double LogExtended(long double x) { return std::log(x); }

#else

constexpr double Round(double x) {
  const auto i = static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
  return static_cast<double>(i);
}

constexpr double Sqrt(double x) {
  if (x <= 0) return 0;
  double r = x > 1 ? x : 1;
  for (int i = 0; i < 200; ++i) r = 0.5 * (r + x / r);
  return r;
}

constexpr double SinSeries(double x) {  // |x| <= pi/4
  double term = x, sum = x;
  for (int n = 1; n < 15; ++n) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

constexpr double CosSeries(double x) {  // |x| <= pi/4
  double term = 1, sum = 1;
  for (int n = 1; n < 15; ++n) {
    term *= -x * x / ((2 * n - 1) * (2 * n));
    sum += term;
  }
  return sum;
}

constexpr double Sin(double x) {
  const double q = Round(x / (std::numbers::pi / 2));
  const double r = x - q * (std::numbers::pi / 2);
  switch (static_cast<int64_t>(q) & 3) {
    case 0:
      return SinSeries(r);
    case 1:
      return CosSeries(r);
    case 2:
      return -SinSeries(r);
    default:
      return -CosSeries(r);
  }
}

constexpr double Cos(double x) { return Sin(x + std::numbers::pi / 2); }

constexpr double Atan(double x) {
  if (x < 0) return -Atan(-x);
  if (x > 1) return std::numbers::pi / 2 - Atan(1 / x);
  if (x > 0.25) return 2 * Atan(x / (1 + Sqrt(1 + x * x)));
  double term = x, sum = x;
  for (int n = 1; n < 40; ++n) {
    term *= -x * x;
    sum += term / (2 * n + 1);
  }
  return sum;
}

constexpr double Exp(double x) {
  const double k = Round(x / std::numbers::ln2);
  const double r = x - k * std::numbers::ln2;
  double term = 1, sum = 1;
  for (int n = 1; n < 30; ++n) {
    term *= r / n;
    sum += term;
  }
  for (int64_t i = 0; i < static_cast<int64_t>(k); ++i) sum *= 2;
  for (int64_t i = 0; i < -static_cast<int64_t>(k); ++i) sum /= 2;
  return sum;
}

constexpr double Log(double x) {
  int e = 0;
  while (x > 1.5) x /= 2, ++e;
  while (x < 0.75) x *= 2, --e;
  const double s = (x - 1) / (x + 1);
  double term = s, sum = 0;
  for (int n = 0; n < 40; ++n) {
    sum += term / (2 * n + 1);
    term *= s * s;
  }
  return 2 * sum + e * std::numbers::ln2;
}

constexpr double Pow(double a, double b) { return Exp(b * Log(a)); }

// The natural logarithm in extended precision, for x in [1, 2]: 2 atanh(s)
// with s = (x - 1) / (x + 1) <= 1/3.
constexpr long double LogExtended(long double x) {
  const long double s = (x - 1) / (x + 1);
  long double term = s, sum = 0;
  for (int n = 0; n < 40; ++n) {
    sum += term / (2 * n + 1);
    term *= s * s;
  }
  return 2 * sum;
}
constexpr double Exp2(double x) { return Exp(x * std::numbers::ln2); }

#endif

}  // namespace aenc::cmath
