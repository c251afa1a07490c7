// SPDX-License-Identifier: MIT
#include "tables/level_tables.h"

#include <cmath>
#include <cstdint>
#include <limits>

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

// log(1 / inverse[i]) - logHigh[i], the logarithm rounded to a 64-bit
// significand: what GCC computes where long double is the x87 extended
// format. A 113-bit long double (aarch64, s390x) gives other low bits, and
// with them other levels, so the rests are written out.
constexpr std::array<double, 128> kLogLow = {
    0x0p+0,         0x1.9e43f1p-46, 0x1.f206dp-50,   -0x1.dc7a24p-47, -0x1.8ff66p-47,
    -0x1.39632p-48, -0x1.6e55ap-48, -0x1.c555a8p-46, 0x1.53b0cp-48,   -0x1.47354p-46,
    0x1.dd12ap-48,  -0x1.eb751p-46, -0x1.2cd108p-46, -0x1.2ebabp-46,  0x1.5bf94p-46,
    0x1.d1e578p-46, 0x1.73f4fp-47,  -0x1.513578p-46, -0x1.a5996p-47,  -0x1.611bp-49,
    -0x1.6912p-46,  -0x1.16cp-48,   -0x1.6b845p-46,  -0x1.e42ccp-46,  0x1.ea644p-46,
    0x1.0f7f2p-46,  0x1.09204p-47,  0x1.14d0cp-47,   -0x1.4879cp-47,  -0x1.4c736p-46,
    -0x1.c32p-55,   -0x1.8a393p-46, 0x1.12d61p-46,   0x1.cbcddp-46,   0x1.7374fp-46,
    0x1.4016p-47,   -0x1.bc72ap-47, 0x1.278bp-48,    0x1.dfbfp-47,    -0x1.1e676p-46,
    -0x1.eedc6p-46, 0x1.fc83ap-46,  0x1.69146p-46,   -0x1.5c214p-46,  0x1.30bc2p-46,
    0x1.59564p-46,  0x1.e9e72p-46,  -0x1.b3aap-50,   -0x1.3583p-46,   0x1.41c68p-47,
    0x1.6fdep-49,   -0x1.8beaep-46, 0x1.cf988p-46,   -0x1.757p-48,    0x1.68ec4p-47,
    0x1.ea586p-46,  0x1.379cp-51,   -0x1.60fp-48,    -0x1.e4c9p-49,   -0x1.ca89cp-47,
    -0x1.9c426p-46, -0x1.30416p-46, -0x1.e97bcp-47,  0x1.177bp-47,    0x1.4fcbp-48,
    -0x1.e043cp-47, 0x1.483dp-48,   0x1.cf568p-48,   -0x1.33568p-47,  0x1.fe43p-47,
    -0x1.080d4p-47, 0x1.4e7c4p-46,  -0x1.d9d3ep-46,  -0x1.f44cp-51,   -0x1.42ep-49,
    -0x1.7e068p-47, 0x1.580dcp-47,  0x1.30f6p-49,    -0x1.dd528p-48,  0x1.8377cp-47,
    -0x1.06ccap-46, 0x1.7123cp-47,  -0x1.a808cp-47,  0x1.49ab4p-47,   0x1.ff8d4p-46,
    0x1.a6ac8p-46,  -0x1.765b4p-46, -0x1.be6dcp-46,  0x1.05ed4p-46,   0x1.17fp-46,
    0x1.3e84p-46,   -0x1.df86p-48,  -0x1.1d28p-49,   -0x1.5b38p-47,   -0x1.1d1f8p-46,
    0x1.8105p-48,   0x1.b27bcp-46,  -0x1.1f918p-46,  -0x1.7ada4p-46,  -0x1.69ap-48,
    -0x1.c9a9p-46,  0x1.17d2cp-46,  0x1.2a34cp-46,   0x1.a105p-47,    0x1.7c5f8p-46,
    -0x1.1d94p-46,  -0x1.0f8p-48,   -0x1.16d88p-47,  0x1.9adcp-49,    0x1.69fcp-48,
    -0x1.f316p-46,  -0x1.7561p-46,  0x1.7548cp-46,   0x1.cfca8p-47,   0x1.94ccp-46,
    0x1.c7284p-46,  0x1.92244p-46,  0x1.088e8p-47,   -0x1.248dp-47,   0x1.b893p-47,
    -0x1.4446p-47,  0x1.3bd24p-46,  -0x1.72578p-47,  -0x1.cb3d8p-47,  -0x1.8801cp-46,
    -0x1.28744p-46, 0x1.d6038p-47,  0x1.d1158p-46};

constexpr LogFractionTables MakeLogFractionTables() {
  LogFractionTables t{};
  for (int i = 0; i < 128; ++i) {
    // 1 / c to single precision, so that m times it is exact in double.
    t.inverse[i] = static_cast<float>(1.0 / (1.0 + i / 128.0));
    t.logHigh[i] = High44(cmath::LogExtended(1.0L / t.inverse[i]));
    t.logLow[i] = kLogLow[i];
  }
  return t;
}

constexpr long double kLn2 = 0.693147180559945309417232121458176568L;

// The written-out rests against the computed ones: equal where GCC computes
// with a 64-bit significand; elsewhere within 2^-58 (a few units of that
// significand, far below the 2^-44 steps of the high parts).
constexpr bool Agrees(long double rest, double written) {
#if defined(__GNUC__) && !defined(__clang__)
  if (std::numeric_limits<long double>::digits == 64) return static_cast<double>(rest) == written;
#endif
  const long double d = rest - written;
  return d < 0x1p-58L && -d < 0x1p-58L;
}

constexpr bool RestsAgree(const LogFractionTables& t) {
  for (int i = 0; i < 128; ++i) {
    if (!Agrees(cmath::LogExtended(1.0L / t.inverse[i]) - t.logHigh[i], t.logLow[i])) return false;
  }
  return true;
}

}  // namespace

alignas(64) constexpr LogFractionTables LogFraction = MakeLogFractionTables();
static_assert(kLn2High == High44(kLn2));
static_assert(Agrees(kLn2 - kLn2High, kLn2Low));
static_assert(RestsAgree(LogFraction));

// Defined apart from its users, so that the vectoriser gathers from it.
alignas(64) constexpr std::array<double, 64> Exp2FractionTable = MakeExp2FractionTable();

}  // namespace aenc
