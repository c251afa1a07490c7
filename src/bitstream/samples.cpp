// Sample codes: Layer II granule by granule with grouped codewords, Layer I
// time slot by time slot.
#include "bitstream/writers.h"
#include "tables/alloc_tables.h"

namespace aenc {

void WriteSamples(Context& c, const AllocRefs& allocation, int32_t* const (&codes)[kMaxChannels],
                  BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  int32_t n = 0;
  for (int32_t sb = 0; sb < c.sblimit; ++sb) {
    const uint32_t channels = sb < c.jsBound ? 2u : 1u;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const QuantClass& k = *allocation[ch][sb]->quantClass;
      if (k.codeBits == 0) continue;
      int32_t* p = codes[ch] + sb;
      if (k.grouped) {
        // Three consecutive codes of a granule become one codeword, stored
        // in place of the first.
        for (int g = 0; g < 12; ++g) {
          int32_t* s = p + 96 * g;
          s[0] = s[0] + k.steps * (s[32] + k.steps * s[64]);
        }
        items[n++] = {k.codeBits, AsWord(p), 0};
      } else if (3 * k.codeBits <= 32) {
        // Three codes (each below 2^codeBits, as quantised) are written as
        // one field of their bits side by side, stored in place of the first.
        for (int g = 0; g < 12; ++g) {
          int32_t* s = p + 96 * g;
          s[0] = (((s[0] << k.codeBits) | s[32]) << k.codeBits) | s[64];
        }
        items[n++] = {3 * k.codeBits, AsWord(p), 0};
      } else {
        items[n++] = {k.codeBits, AsWord(p), 0};
        items[n++] = {k.codeBits, AsWord(p + 32), 0};
        items[n++] = {k.codeBits, AsWord(p + 64), 0};
      }
    }
  }
  if (!WriteBits(n, 12, 96, items, writer)) InstallNoOpStages(c);
}

void WriteLayer1Samples(Context& c, const AllocRefs& allocation,
                        int32_t* const (&codes)[kMaxChannels], BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  int32_t n = 0;
  for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
    const uint32_t channels = sb < c.jsBound ? 2u : 1u;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      items[n++] = {allocation[ch][sb]->quantClass->codeBits, AsWord(codes[ch] + sb), 0};
    }
  }
  if (!WriteBits(n, 12, 32, items, writer)) InstallNoOpStages(c);
}

}  // namespace aenc
