// SPDX-License-Identifier: MIT
// Sample codes: Layer II granule by granule with grouped codewords, Layer I
// time slot by time slot.
#include "bitstream/writers.h"
#include "tables/alloc_tables.h"

namespace aenc {

namespace {

// Consecutive fields that fit one 32-bit field together are written as one:
// their values side by side (each is below 2^width, as quantised or
// grouped), for each of the 12 repetitions, in packed with the codes'
// stride. The writer then takes one field per group instead of one per
// code, and the host's buffer keeps its codes. Compacts items to the fields
// to write and returns their count. A group has two fields or more, and
// there are at most 2 * kStride fields (three codes per subband of each
// channel in Layer II, one in Layer I), so at most kStride groups: packed
// holds 12 * kStride words.
template <int32_t kStride>
int32_t PackFields(BitField* items, int32_t n, uint32_t* packed) {
  int32_t fields = 0, groups = 0;
  for (int32_t i = 0; i < n;) {
    int32_t width = items[i].width;
    int32_t j = i + 1;
    while (j < n && width + items[j].width <= 32) width += items[j++].width;
    if (j == i + 1 || groups == kStride) {  // (the second never happens: see above)
      for (int32_t f = i; f < j; ++f) items[fields++] = items[f];
    } else {
      uint32_t* to = packed + groups++;
      uint32_t value[12];
      for (int g = 0; g < 12; ++g) value[g] = items[i].value[kStride * g];
      for (int32_t f = i + 1; f < j; ++f) {
        const int32_t w = items[f].width;
        const uint32_t* v = items[f].value;
        for (int g = 0; g < 12; ++g) value[g] = value[g] << w | v[kStride * g];
      }
      for (int g = 0; g < 12; ++g) to[kStride * g] = value[g];
      items[fields++] = {width, to, 0};
    }
    i = j;
  }
  return fields;
}

}  // namespace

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
        // in place of the first. The twelve codewords are formed before any
        // is stored: stored as they were formed, each granule's loads
        // waited on the stores before them (perf cpu-clock samples in this
        // function, 180 s at 192j: 4580 to 2010).
        const int32_t steps = k.steps;
        int32_t word[12];
        for (int g = 0; g < 12; ++g) {
          const int32_t* s = p + 96 * g;
          word[g] = s[0] + steps * (s[32] + steps * s[64]);
        }
        for (int g = 0; g < 12; ++g) p[96 * g] = word[g];
        items[n++] = {k.codeBits, AsWord(p), 0};
      } else {
        items[n++] = {k.codeBits, AsWord(p), 0};
        items[n++] = {k.codeBits, AsWord(p + 32), 0};
        items[n++] = {k.codeBits, AsWord(p + 64), 0};
      }
    }
  }
  uint32_t packed[12 * 96];
  const int32_t fields = PackFields<96>(items, n, packed);
  if (!WriteBits(fields, 12, 96, items, writer)) InstallNoOpStages(c);
}

void WriteLayer1Samples(Context& c, const AllocRefs& allocation,
                        int32_t* const (&codes)[kMaxChannels], BitWriter& writer) {
  BitField* items = FieldList(c.workList);
  int32_t n = 0;
  for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
    const uint32_t channels = sb < c.jsBound ? 2u : 1u;
    for (uint32_t ch = 0; ch < channels; ++ch) {
      // Unallocated subbands (no bits) keep their samples: they are left
      // out before packing.
      const int32_t bits = allocation[ch][sb]->quantClass->codeBits;
      if (bits != 0) items[n++] = {bits, AsWord(codes[ch] + sb), 0};
    }
  }
  uint32_t packed[12 * 32];
  const int32_t fields = PackFields<32>(items, n, packed);
  if (!WriteBits(fields, 12, 32, items, writer)) InstallNoOpStages(c);
}

}  // namespace aenc
