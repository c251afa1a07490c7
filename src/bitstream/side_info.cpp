// Bit allocation, SCFSI and scalefactor fields, in the order of
// ISO/IEC 11172-3.
#include "bitstream/writers.h"
#include "tables/alloc_tables.h"

namespace aenc {
namespace {

// The most fields of one request: three scalefactors per subband and channel.
constexpr int32_t kMaxFields = kBlocks * kSubbands * kMaxChannels;

// Consecutive fields that fit one 32-bit field together go out as one, their
// values (each cut to its width, as the writer would) side by side in a
// local word, so that the writer takes one field per group.
void Submit(Context& c, int32_t count, BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  uint32_t packed[kMaxFields];
  int32_t fields = 0, width = 0;
  uint64_t value = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t w = items[i].width;
    const uint64_t v = *items[i].value & ((uint64_t{1} << w) - 1u);
    if (width + w > 32) {
      packed[fields] = static_cast<uint32_t>(value);
      items[fields] = {width, packed + fields, 0};
      ++fields;
      width = 0;
      value = 0;
    }
    value = value << w | v;
    width += w;
  }
  if (width > 0) {
    packed[fields] = static_cast<uint32_t>(value);
    items[fields] = {width, packed + fields, 0};
    ++fields;
  }
  if (!WriteBits(fields, 1, 0, items, writer)) InstallNoOpStages(c);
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
