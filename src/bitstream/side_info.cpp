// Bit allocation, SCFSI and scalefactor fields, in the order of
// ISO/IEC 11172-3.
#include "bitstream/writers.h"
#include "tables/alloc_tables.h"

namespace aenc {
namespace {

void Submit(Context& c, int32_t count, BitWriter& writer) {
  if (!WriteBits(count, 1, 0, FieldList(c.workList), writer)) InstallNoOpStages(c);
}

}  // namespace

void WriteAllocation(Context& c, const AllocRefs& allocation, BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  int32_t n = 0;
  for (int32_t sb = 0; sb < c.sblimit; ++sb) {
    const int32_t nbal = c.allocTable->subbands[sb]->nbal;
    items[n++] = {nbal, AsWord(&allocation[0][sb]->allocIndex), 0};
    if (sb < c.jsBound) items[n++] = {nbal, AsWord(&allocation[1][sb]->allocIndex), 0};
  }
  Submit(c, n, writer);
}

void WriteScfsi(Context& c, int32_t* const (&width)[kMaxChannels],
                int32_t* const (&code)[kMaxChannels], BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  int32_t n = 0;
  for (int32_t sb = 0; sb < c.sblimit; ++sb) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      items[n++] = {width[ch][sb], AsWord(&code[ch][sb]), 0};
    }
  }
  Submit(c, n, writer);
}

void WriteScalefactors(Context& c, int32_t* const (&width)[kMaxChannels],
                       int32_t* const (&index)[kMaxChannels], BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  int32_t n = 0;
  for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      for (int b = 0; b < kBlocks; ++b) {
        items[n++] = {width[ch][b * kSubbands + sb], AsWord(&index[ch][b * kSubbands + sb]), 0};
      }
    }
  }
  Submit(c, n, writer);
}

void WriteLayer1Scalefactors(Context& c, int32_t* const (&width)[kMaxChannels],
                             int32_t* const (&index)[kMaxChannels], BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  int32_t n = 0;
  for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      items[n++] = {width[ch][sb], AsWord(&index[ch][sb]), 0};
    }
  }
  Submit(c, n, writer);
}

}  // namespace aenc
