// SPDX-License-Identifier: MIT
// The tuned profile's global masking threshold: the masked levels of
// SpreadMaskers, evaluated and summed in single precision eight rows at a
// time, with 2^x from a short polynomial. The standard profile's threshold is
// fixed to the last bit and pays for that with double-precision powers and
// sums; the allocation needs it to a fraction of a decibel, and this one is
// within 0.0005 dB of the masked levels that it sums. It leaves out the far
// end of each masker's upper slope, more than kTailDb below the masker.
#include <cstdint>
#include <cstring>

#include "interface/hot_loop.h"
#include "interface/lanes.h"
#include "psycho/psycho.h"

namespace aenc {
namespace {

constexpr int kLanes = 8;
constexpr double kPerLevel = 1.0 / 16777216.0;  // level units to log2 of power
// The upper slope's rows are spread down to this far below the masker's own
// masked level. Many maskers' far tails together still set the threshold
// where nothing louder masks: cut at 30 or 40 dB, PEAQ on music was level
// (within 0.004), but the SNR fell below what the tests ask of VBR's higher
// levels (30 and 40 dB) and of Layer I at the lower rates (30 dB). At 50 dB:
// PEAQ, six music items at 128j 192s 192j 256s and the drum loops at 192j,
// every mean within 0.001 of the whole slope's, no item 0.005 lower; the
// spreading's instructions for 20 s at 192j 16.4M to 14.4M (12.5M at 30 dB).
constexpr float kTailDb = 50.0f;
constexpr float kTailLog2 = kTailDb / 3.0103f;  // 10 log10(2) dB per unit

// 2^x for eight x: 2^floor(x) from the exponent bits, 2^f for the fraction
// by Taylor's series about f = 1/2 to degree 4 (relative error below
// 5 * 10^-5, 0.0002 dB). Arguments below -126 give 2^-126, far below any
// threshold in quiet; none reaches 128, as a masked level lies below its
// masker's power. (By reference: the baseline build may not pass 32-byte
// vectors in registers.)
__attribute__((always_inline)) inline void Exp2(const EightFloats& in, EightFloats& out) {
  const EightFloats x = in < -126.0f ? EightFloats{} - 126.0f : in;
  const EightFloats shifted = x + 127.0f;  // at least 1, so truncation floors it
  const EightInts whole = __builtin_convertvector(shifted, EightInts);
  const EightFloats f = shifted - __builtin_convertvector(whole, EightFloats) - 0.5f;
  // 2^(f + 1/2) = sqrt(2) e^(f ln 2): coefficients sqrt(2) (ln 2)^k / k!.
  EightFloats p = 0.0136021f * f + 0.0784947f;
  p = p * f + 0.3397316f;
  p = p * f + 0.9802581f;
  p = p * f + 1.4142136f;
  const EightInts bits = whole << 23;
  EightFloats scale;
  std::memcpy(&scale, &bits, sizeof scale);
  out = scale * p;
}

}  // namespace

AENC_HOT_LOOP void SpreadMaskersTuned(int maskerCount, const Masker* maskers, float quietFactor,
                                      int gridRows, const GridRow* grid, const SpreadRange* spread,
                                      float* T, int maskingOff) {
  // The rows and the threshold padded by one vector of zeros, so that every
  // region is done in whole vectors; the lanes past a region's end add
  // nothing.
  float z[kMaxGridRows + kLanes];
  float t[kMaxGridRows + kLanes];
  for (int j = 0; j < gridRows; ++j) {
    z[j] = grid[j].z;
    t[j] = quietFactor * grid[j].quietPower;
  }
  for (int j = gridRows; j < gridRows + kLanes; ++j) z[j] = t[j] = 0.0f;
  if (maskingOff != 1 && maskerCount > 0) {
    float powers[kMaxMaskers] = {};
    double levels[kMaxMaskers];
    for (int m = 0; m < maskerCount; ++m) powers[m] = maskers[m].power;
    LevelsOf(powers, levels, maskerCount);
    // The coefficients of the four regions side by side, widened, for the
    // tonal (1) and the noise (0) spreading.
    FourDoubles coefficient[2][6];
    for (int kind = 0; kind < 2; ++kind) {
      const SpreadCoefficients* set = kind != 0 ? TonalSpread : NoiseSpread;
      for (int k = 0; k < 6; ++k) {
        coefficient[kind][k] = FourDoubles{set[0].c[k], set[1].c[k], set[2].c[k], set[3].c[k]};
      }
    }
    EightFloats lane;
    for (int k = 0; k < kLanes; ++k) lane[k] = static_cast<float>(k);
    for (int m = 0; m < maskerCount; ++m) {
      const Masker& masker = maskers[m];
      const FourDoubles X = FourDoubles{} + levels[m];
      const FourDoubles zm = FourDoubles{} + static_cast<double>(grid[masker.row].z);
      const FourDoubles* c = coefficient[masker.kind != 0 ? 1 : 0];
      // log2 of the masked power at rate zt in region q: h[q] + l[q] zt,
      // the four regions' side by side.
      const FourFloats h = __builtin_convertvector(
          (c[2] * X + c[3] * zm + c[4] * X * zm + c[5]) * kPerLevel, FourFloats);
      const FourFloats l = __builtin_convertvector((c[0] * X + c[1]) * kPerLevel, FourFloats);
      const SpreadRange& range = spread[masker.row];
      // The upper slope is cut where it lies kTailDb below the masked level
      // at the masker's own rate (zt = zm): from the first vector of its
      // rows that starts below on. (Below 113 dB the slope falls with the
      // rate; above, it rises and no row lies that far below.)
      const float tail = h[2] + l[2] * z[masker.row] - kTailLog2;
      int row = range.firstRow;
      for (int q = 0; q < 4; ++q) {
        const int count = range.count[q];
        if (count == 0) continue;
        for (int r = 0; r < count; r += kLanes) {
          EightFloats rate, sum;
          std::memcpy(&rate, z + row + r, sizeof rate);
          std::memcpy(&sum, t + row + r, sizeof sum);
          const EightFloats level = rate * l[q] + h[q];
          if (q == 3 && level[0] < tail) break;
          EightFloats power;
          Exp2(level, power);
          const EightFloats inside = lane < static_cast<float>(count - r) ? power : EightFloats{};
          sum += inside;
          std::memcpy(t + row + r, &sum, sizeof sum);
        }
        row += count;
      }
    }
  }
  std::memcpy(T, t, sizeof(float) * static_cast<size_t>(gridRows));
}

}  // namespace aenc
