// SPDX-License-Identifier: MIT
// Bit allocation, SCFSI and scalefactor fields, in the order of
// ISO/IEC 11172-3.
#include "bitstream/writers.h"
#include "tables/alloc_tables.h"

namespace aenc {
namespace {

// The most fields of one request: three scalefactors per subband and channel.
constexpr int32_t kMaxFields = kBlocks * kSubbands * kMaxChannels;

// Collects a writer's fields, each cut to its width as the writer would cut
// it, into whole 32-bit words of stream bits (the last one partial), and
// hands those to the writer as its request: the same bits, one field per
// word. Adding a field takes no branch.
class FieldPacker {
 public:
  void Add(int32_t width, uint32_t value) {
    bits_ = bits_ << width | (value & ((uint64_t{1} << width) - 1u));
    held_ += width;
    // With 32 bits or more held, the oldest 32 are a whole word; otherwise
    // the store is overwritten later.
    words_[count_] = static_cast<uint32_t>(bits_ >> ((held_ - 32) & 63));
    count_ += held_ >> 5;
    held_ &= 31;
  }
  void Write(Context& c, BitWriter& writer) {
    BitField* items = FieldList(c.workList);
    int32_t fields = static_cast<int32_t>(count_);
    for (int32_t i = 0; i < fields; ++i) items[i] = {32, words_ + i, 0};
    words_[count_] = static_cast<uint32_t>(bits_);
    if (held_ > 0) items[fields++] = {static_cast<int32_t>(held_), words_ + count_, 0};
    if (!WriteBits(fields, 1, 0, items, writer)) InstallNoOpStages(c);
  }

 private:
  // (The counts are 64-bit so that the compiler knows the word stores
  // cannot change them, and keeps them in registers.)
  uint64_t bits_ = 0;               // the held bits, the newest lowest (older ones above are stale)
  int64_t held_ = 0;                // 0..31 between fields
  int64_t count_ = 0;               // whole words in words_
  uint32_t words_[kMaxFields + 1];  // every field is at most 32 bits
};

}  // namespace

void WriteAllocation(Context& c, const AllocRefs& allocation, BitWriter& writer) {
  FieldPacker fields;
  for (int32_t sb = 0; sb < c.sblimit; ++sb) {
    const int32_t nbal = c.allocTable->subbands[sb]->nbal;
    fields.Add(nbal, static_cast<uint32_t>(allocation[0][sb]->allocIndex));
    if (sb < c.jsBound) fields.Add(nbal, static_cast<uint32_t>(allocation[1][sb]->allocIndex));
  }
  fields.Write(c, writer);
}

void WriteScfsi(Context& c, int32_t* const (&width)[kMaxChannels],
                int32_t* const (&code)[kMaxChannels], BitWriter& writer) {
  FieldPacker fields;
  for (int32_t sb = 0; sb < c.sblimit; ++sb) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      fields.Add(width[ch][sb], static_cast<uint32_t>(code[ch][sb]));
    }
  }
  fields.Write(c, writer);
}

void WriteScalefactors(Context& c, int32_t* const (&width)[kMaxChannels],
                       int32_t* const (&index)[kMaxChannels], BitWriter& writer) {
  FieldPacker fields;
  for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      for (int b = 0; b < kBlocks; ++b) {
        fields.Add(width[ch][b * kSubbands + sb],
                   static_cast<uint32_t>(index[ch][b * kSubbands + sb]));
      }
    }
  }
  fields.Write(c, writer);
}

void WriteLayer1Scalefactors(Context& c, int32_t* const (&width)[kMaxChannels],
                             int32_t* const (&index)[kMaxChannels], BitWriter& writer) {
  FieldPacker fields;
  for (int32_t sb = 0; sb < c.usedSubbands; ++sb) {
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
      fields.Add(width[ch][sb], static_cast<uint32_t>(index[ch][sb]));
    }
  }
  fields.Write(c, writer);
}

}  // namespace aenc
