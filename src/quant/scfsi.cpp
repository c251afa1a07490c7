// Scalefactor selection information: the three block scalefactors of a
// Layer II subband go out as one of the standard's four patterns.
#include "quant/quant.h"
#include "tables/scalefactor_tables.h"

namespace aenc {
namespace {

// 0 for d <= -3, 1 for -3 < d < 0, 2 for d = 0, 3 for 0 < d < 3, 4 for d >= 3,
// without branches (the differences follow the signal, not a pattern).
int DifferenceClass(int d) {
  return static_cast<int>(d > -3) + static_cast<int>(d >= 0) + static_cast<int>(d > 0) +
         static_cast<int>(d >= 3);
}

}  // namespace

void SelectScfsi(Context& c, const IntRowRefs& scfsiWidth, const IntRowRefs& scfsiCode,
                 const IntRowRefs& scalefactorWidth, const IntRowRefs& scalefactorIndex,
                 const FloatRowRefs& invScalefactor) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    int32_t* index = scalefactorIndex[0][ch];
    int32_t* width = scalefactorWidth[0][ch];
    float* inverse = invScalefactor[0][ch];
    for (int32_t sb = 0; sb < c.sblimit; ++sb) {
      int i[3] = {index[sb], index[kSubbands + sb], index[2 * kSubbands + sb]};
      const ScfsiPattern& r =
          ScfsiPatternTable[DifferenceClass(i[0] - i[1])][DifferenceClass(i[1] - i[2])];
      // i[0] becomes i[2] when the pattern keeps the larger scalefactor and
      // i[2]'s is larger, by a mask: no branch on the pattern, which follows
      // the signal.
      const int larger = -(static_cast<int>(r.keepLarger == 1) & static_cast<int>(i[0] > i[2]));
      i[0] ^= (i[0] ^ i[2]) & larger;
      const int chosen[3] = {i[r.source[0]], i[r.source[1]], i[r.source[2]]};
      for (int b = 0; b < 3; ++b) {
        index[b * kSubbands + sb] = chosen[b];
        inverse[b * kSubbands + sb] = InvScalefactorTable[chosen[b]];
        width[b * kSubbands + sb] = r.width[b];
      }
      scfsiCode[0][ch][sb] = r.scfsi;
      scfsiWidth[0][ch][sb] = 2;
    }
  }
}

void PrepareLayer1Scalefactors(Context& c, const IntRowRefs& scfsiWidth, const IntRowRefs&,
                               const IntRowRefs& scalefactorWidth,
                               const IntRowRefs& scalefactorIndex,
                               const FloatRowRefs& invScalefactor) {
  for (uint32_t ch = 0; ch < c.channels; ++ch) {
    for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
      for (uint32_t f = 0; f < c.framesPerCall; ++f) scfsiWidth[f][ch][sb] = 0;
      for (uint32_t b = 0; b < c.blocksPerFrame; ++b) {
        scalefactorWidth[0][ch][b * kSubbands + sb] = 6;
        invScalefactor[0][ch][b * kSubbands + sb] =
            InvScalefactorTable[scalefactorIndex[0][ch][b * kSubbands + sb]];
      }
    }
  }
}

}  // namespace aenc
