// SPDX-License-Identifier: MIT
#include "bitstream/bit_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tables/bit_reverse.h"

namespace aenc {
namespace {

// Each test starts from an empty writer: no pending bits, 32 free, and both output pointers at the
// start of a zeroed 64-word buffer. Tests pass w to WriteBits, then compare full words in out, the
// pending word and freeBits. The out member must stay declared before w, because w's initializer
// takes out.data(). Copying a whole Writer would leave the copy's pointers in the first one's
// buffer.
struct Writer {
  std::vector<uint32_t> out = std::vector<uint32_t>(64, 0);
  BitWriter w{0, 32, out.data(), out.data()};
  int stored() const { return static_cast<int>(w.outNext - w.outStart); }
};

TEST(BitWriter, HeaderFieldsFillExactlyOneWord) {
  // The widths add up to 32. Thirteen ones, then 10, 0 and 1011 give 0xFFFCB in the top 20 bits,
  // and the zero fields fill the rest.
  const int32_t widths[12] = {13, 2, 1, 4, 2, 1, 1, 2, 2, 1, 1, 2};
  const uint32_t values[12] = {0x1FFF, 2, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0};
  BitField items[12];
  for (int i = 0; i < 12; ++i) items[i] = {widths[i], &values[i], 0};
  Writer wr;
  ASSERT_EQ(WriteBits(12, 1, 0, items, wr.w), 1);
  EXPECT_EQ(wr.stored(), 1);
  EXPECT_EQ(wr.out[0], 0xFFFCB000u);
  EXPECT_EQ(wr.w.freeBits, 32);
  EXPECT_EQ(wr.w.word, 0u);
}

TEST(BitWriter, FieldStraddlingAWordBoundary) {
  Writer wr;
  const uint32_t first = 0x1FFFFFFF;  // 29 bits of ones, 3 bits free after
  const uint32_t second = 0b10110;    // top 3 bits end the word, low 2 start the next
  BitField items[2] = {{29, &first, 0}, {5, &second, 0}};
  ASSERT_EQ(WriteBits(2, 1, 0, items, wr.w), 1);
  EXPECT_EQ(wr.stored(), 1);
  EXPECT_EQ(wr.out[0], 0xFFFFFFF8u | 0b101u);
  EXPECT_EQ(wr.w.freeBits, 30);
  // Pending bits are left-justified: the two leftover bits 10 sit at bits 31 and 30, with zeros
  // below.
  EXPECT_EQ(wr.w.word, 0b10u << 30);
}

TEST(BitWriter, ExactFillStoresAndEmpties) {
  Writer wr;
  const uint32_t a = 0xABC, b = 0xFFFFF;
  BitField items[2] = {{12, &a, 0}, {20, &b, 0}};
  ASSERT_EQ(WriteBits(2, 1, 0, items, wr.w), 1);
  EXPECT_EQ(wr.out[0], 0xABCFFFFFu);
  // 12 + 20 bits end on the boundary, so the word is stored at once and freeBits goes back to 32;
  // it does not rest at 0.
  EXPECT_EQ(wr.w.freeBits, 32);
  EXPECT_EQ(wr.w.word, 0u);
}

TEST(BitWriter, RefusesZeroRepeatsAndSkipsZeroWidths) {
  Writer wr;
  const uint32_t v = 0xF;
  BitField items[2] = {{4, &v, 0}, {0, &v, 0}};
  // Zero repeats return 0 and leave the writer as it was, whereas an empty list or one of only
  // zero widths counts as success and writes nothing.
  EXPECT_EQ(WriteBits(2, 0, 0, items, wr.w), 0);
  EXPECT_EQ(wr.w.freeBits, 32);
  BitField zeros[2] = {{0, &v, 0}, {0, &v, 0}};
  EXPECT_EQ(WriteBits(2, 1, 0, zeros, wr.w), 1);
  EXPECT_EQ(WriteBits(0, 1, 0, zeros, wr.w), 1);
  EXPECT_EQ(wr.w.freeBits, 32);
  EXPECT_EQ(wr.stored(), 0);
}

TEST(BitWriter, CompactsTheListAndSetsMasks) {
  const uint32_t a = 0x1F, b = 0xFFFFFFFF;
  BitField items[3] = {{0, &a, 123}, {4, &a, 0}, {32, &b, 0}};
  Writer wr;
  ASSERT_EQ(WriteBits(3, 1, 0, items, wr.w), 1);
  // WriteBits edits the caller's array: the zero-width entry is dropped and the later ones move
  // down, so old indexes no longer hold after the call.
  EXPECT_EQ(items[0].width, 4);
  EXPECT_EQ(items[0].mask, 0xFu);
  EXPECT_EQ(items[1].width, 32);
  EXPECT_EQ(items[1].mask, 0xFFFFFFFFu);
  // 0x1F in a 4-bit field writes only 0xF.
  EXPECT_EQ(wr.out[0], 0xFFFFFFFFu);
  EXPECT_EQ(wr.w.word, 0xF0000000u);
  // 4 + 32 bits fill one word and leave four ones pending, hence 28 free.
  EXPECT_EQ(wr.w.freeBits, 28);
}

TEST(BitWriter, RepeatsWithStrideCopyAndWithoutStrideRepeat) {
  const uint32_t words[4] = {0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0x00000001};
  Writer wr;
  BitField copy = {32, words, 0};
  // The stride counts 32-bit words: repeat r reads words[r * 1], so four repeats copy the array.
  ASSERT_EQ(WriteBits(1, 4, 1, &copy, wr.w), 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(wr.out[i], words[i]);
  // Stride 0 writes the same value again and again; two fields per repeat.
  const uint32_t pair[2] = {0x3, 0x0};
  BitField items[2] = {{2, &pair[0], 0}, {2, &pair[1], 0}};
  ASSERT_EQ(WriteBits(2, 8, 0, items, wr.w), 1);
  // Each repeat adds 11 then 00, the nibble 0xC; eight repeats make the fifth stored word.
  EXPECT_EQ(wr.out[4], 0xCCCCCCCCu);
  EXPECT_EQ(wr.stored(), 5);
  EXPECT_EQ(wr.w.freeBits, 32);
}

TEST(BitWriter, RepeatedFieldsEqualABitByBitWriter) {
  // Random lists (widths 0..32, values wider than their fields), 1 to 13
  // repeats with and without stride, from every starting bit: the words and
  // the writer's state as a writer of one bit at a time gives them.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    const int count = 1 + static_cast<int>(rng() % 6);
    const int repeats = 1 + static_cast<int>(rng() % 13);
    const int stride = static_cast<int>(rng() % 3);
    // The highest index read is count - 1 + stride * (repeats - 1), which stays inside this size.
    std::vector<uint32_t> values(static_cast<size_t>(count + stride * repeats + 1));
    for (uint32_t& v : values) v = static_cast<uint32_t>(rng());
    BitField items[6];
    for (int i = 0; i < count; ++i) {
      // In one trial out of seven all widths are zero, so the stream must stay at its lead bits.
      const int32_t width = trial % 7 == 0 ? 0 : static_cast<int32_t>(rng() % 33);
      items[i] = {width, &values[static_cast<size_t>(i)], 0};
    }
    // Built before the call to WriteBits, which may compact items and so change the widths read
    // here.
    std::vector<int> want;  // the stream, bit by bit
    // At most 31 lead bits, so the writer starts with 1 to 32 free bits and never with a full
    // pending word.
    const int lead = static_cast<int>(rng() % 32);
    for (int k = 0; k < lead; ++k) want.push_back(static_cast<int>(rng() & 1));
    for (int r = 0; r < repeats; ++r) {
      for (int i = 0; i < count; ++i) {
        const uint32_t v = values[static_cast<size_t>(i + r * stride)];
        for (int b = items[i].width - 1; b >= 0; --b) want.push_back(static_cast<int>(v >> b & 1));
      }
    }
    // That is at most 2527 bits, or 79 words once rounded up, so 96 suffice.
    std::vector<uint32_t> out(96, 0);  // room for 6 * 32 * 13 + 31 bits
    uint32_t leadWord = 0;
    for (int k = 0; k < lead; ++k)
      leadWord |= static_cast<uint32_t>(want[static_cast<size_t>(k)]) << (31 - k);
    BitWriter w{leadWord, 32 - lead, out.data(), out.data()};
    ASSERT_EQ(WriteBits(count, repeats, stride, items, w), 1);
    const int words = static_cast<int>(want.size() / 32);
    ASSERT_EQ(w.outNext - out.data(), words) << trial;
    // The extra pass at k == words checks the pending word; bits past the end of want are expected
    // to be zero.
    for (int k = 0; k <= words; ++k) {
      uint32_t expect = 0;
      for (int b = 0; b < 32 && 32 * k + b < static_cast<int>(want.size()); ++b)
        expect |= static_cast<uint32_t>(want[static_cast<size_t>(32 * k + b)]) << (31 - b);
      EXPECT_EQ(k < words ? out[static_cast<size_t>(k)] : w.word, expect) << trial << " " << k;
    }
    EXPECT_EQ(w.freeBits, 32 - static_cast<int>(want.size() % 32)) << trial;
  }
}

TEST(BitWriter, WriteBitsAtIntoLiveAndIntoStoredWord) {
  const uint32_t gap = 0, check = 0xBEEF, filler = 0x1234, more = 0xFFFFFFFF;
  // Live writer still in the saved word: OR into the pending word.
  {
    Writer wr;
    // The copy keeps the position before the gap, which is where the check bits go later. The gap
    // is written as zeros so that OR gives exactly the check value.
    BitWriter saved = wr.w;
    BitField g = {16, &gap, 0};
    WriteBits(1, 1, 0, &g, wr.w);
    BitField f = {8, &filler, 0};
    WriteBits(1, 1, 0, &f, wr.w);
    BitField c = {16, &check, 0};
    ASSERT_EQ(WriteBitsAt(1, 1, 0, &c, saved, wr.w), 1);
    // Only the low 8 bits of the filler, 0x34, follow the 16-bit gap.
    EXPECT_EQ(wr.w.word, 0xBEEF3400u);
    EXPECT_EQ(wr.stored(), 0);
  }
  // Live writer has moved on: OR into the stored word.
  {
    Writer wr;
    BitWriter saved = wr.w;
    BitField g = {16, &gap, 0};
    WriteBits(1, 1, 0, &g, wr.w);
    BitField m = {32, &more, 0};
    WriteBits(1, 1, 0, &m, wr.w);
    BitField c = {16, &check, 0};
    ASSERT_EQ(WriteBitsAt(1, 1, 0, &c, saved, wr.w), 1);
    // The 32 ones were split: 16 completed the gap's word and 16 stayed pending, and the pending
    // half must not change.
    EXPECT_EQ(wr.out[0], 0xBEEFFFFFu);
    EXPECT_EQ(wr.w.word, 0xFFFF0000u);
    EXPECT_EQ(WriteBitsAt(1, 0, 0, &c, saved, wr.w), 0);
  }
}

TEST(BitReverse, TablesAndBuilder) {
  EXPECT_EQ(BitReverse1024[0], 0);
  EXPECT_EQ(BitReverse1024[1], 512);
  EXPECT_EQ(BitReverse1024[2], 256);
  EXPECT_EQ(BitReverse1024[3], 768);
  EXPECT_EQ(BitReverse1024[4], 128);
  // Ten bits are reversed: 1022 is 1111111110, which becomes 0111111111, or 511.
  EXPECT_EQ(BitReverse1024[1022], 511);
  EXPECT_EQ(BitReverse1024[1023], 1023);
  const int16_t first32[6] = {0, 16, 8, 24, 4, 20};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(BitReverse32[i], first32[i]);
  EXPECT_EQ(BitReverse32[30], 15);
  EXPECT_EQ(BitReverse32[31], 31);
  // Reversing twice gives the index back, which also proves that no entry is repeated.
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(BitReverse1024[BitReverse1024[i]], i);

  int16_t table[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // 1000 is not a power of two. The refusal must come before any write, as the table holds just 8
  // entries and the -1 marks must survive.
  EXPECT_EQ(BuildBitReverseTable(1000, table), 0);
  for (int16_t v : table) EXPECT_EQ(v, -1);
  EXPECT_EQ(BuildBitReverseTable(8, table), 1);
  // Three-bit reversal: 1 (001) becomes 4 (100), and 3 (011) becomes 6 (110).
  const int16_t eight[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table[i], eight[i]);
}

}  // namespace
}  // namespace aenc
