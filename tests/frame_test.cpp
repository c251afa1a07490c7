// SPDX-License-Identifier: MIT
// Frame configuration, the driver's accounting, headers, CRC, side
// information, fill and ancillary data; silent streams checked by libmpg123
// and libmad.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bitstream/writers.h"
#include "decoders.h"
#include "encode_helpers.h"
#include "interface/configure.h"
#include "tables/alloc_tables.h"
#include "tables/psycho_tables.h"
#include "test_context.h"

namespace aenc {
namespace {

using test::ScopedContext;
using test::Settings;

// One encode call's buffers. The output starts as a 0xA5 pattern, so a test can tell a word the
// encoder wrote from one it left alone. The pattern isn't renewed between calls: a test that needs
// it again after a frame was written must refill out itself.
struct Call {
  std::vector<int32_t> left = std::vector<int32_t>(1152, 0), right = std::vector<int32_t>(1152, 0);
  std::vector<uint32_t> out = std::vector<uint32_t>(AENC_LAYER1_OUTPUT_BYTES / 4 + 4, 0xA5A5A5A5u);
  unsigned Run(AENCContext* c, const uint32_t* ancillary = nullptr) {
    // Zeroed before each call, so the input is silence whatever an earlier call left in these
    // buffers.
    std::fill(left.begin(), left.end(), 0);
    std::fill(right.begin(), right.end(), 0);
    return AENCFrameEncode_C(c, left.data(), right.data(), ancillary, out.data());
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(out.data()); }
};

// Padding follows a running remainder in bits times Hz: after a frame, slotRemainder grows by
// totalBits * sampleRate - bitrate * samples, and a frame that finds it negative gets one extra
// slot, 1 byte in Layer II and 4 bytes in Layer I.
TEST(FrameConfig, PaddingSequencesAndFrameLengths) {
  {  // Layer II, 44.1 kHz, 128 kbit/s: 417 then eleven times 418.
    ScopedContext c;
    c->bitrate = 128000;
    Call call;
    std::vector<int> lengths;
    for (int i = 0; i < 12; ++i) {
      call.Run(c.get());
      lengths.push_back(c->outBytes);
    }
    EXPECT_EQ(lengths[0], 417);
    for (int i = 1; i < 12; ++i) EXPECT_EQ(lengths[i], 418) << i;
    // Frame 0 has 3336 bits: 3336 * 44100 - 128000 * 1152 = -338400. A padded frame has 3344 bits
    // and adds 14400. After eleven of those the remainder is -338400 + 158400 = -180000, still
    // negative, so the next frame would be padded too.
    EXPECT_EQ(c.internal().slotRemainder, -180000);
  }
  {  // Layer I, 44.1 kHz, 384 kbit/s: 416 and 420 alternate, from 416.
    ScopedContext c;
    c->layer = 1;
    c->bitrate = 384000;
    Call call;
    const unsigned words = call.Run(c.get());
    const Context& in = c.internal();
    EXPECT_EQ(in.budgets[0].totalBits, 416 * 8);
    EXPECT_EQ(in.budgets[1].totalBits, 420 * 8);
    EXPECT_EQ(in.budgets[2].totalBits, 416 * 8);
    // 416 + 420 + 416 = 1252 bytes are exactly 313 words. The call still stores and counts one
    // more word, so it returns 314 and out[313] is zero.
    EXPECT_EQ(c->outWords, 313u);
    EXPECT_EQ(c->outBytes, 1252);
    EXPECT_EQ(c->framesWritten, 3);
    EXPECT_EQ(words, 314u);
    EXPECT_EQ(call.out[313], 0u);
    // Positions are those of each header's last bit, counted from the start of the call's output:
    // 31, then 3328 + 31, then 3328 + 3360 + 31.
    EXPECT_EQ(c->headerEndBits[0], 31);
    EXPECT_EQ(c->headerEndBits[1], 3359);
    EXPECT_EQ(c->headerEndBits[2], 6719);
  }
}

TEST(FrameConfig, FirstCallAccountingAndTrailingWord) {
  ScopedContext c;
  c->bitrate = 128000;
  Call call;
  // 417 bytes are 104 whole words and one byte. outWords counts the whole words, while the return
  // value also counts the trailing one.
  EXPECT_EQ(call.Run(c.get()), 105u);
  EXPECT_EQ(c->outWords, 104u);
  EXPECT_EQ(c->outBytes, 417);
  EXPECT_EQ(c->headerEndBits[0], 31);
  EXPECT_EQ(c->configured, 1);
  // The trailing word holds the frame's last byte first, zeros after it.
  EXPECT_EQ(call.bytes()[417], 0);
  EXPECT_EQ(call.bytes()[418], 0);
  EXPECT_EQ(call.bytes()[419], 0);

  // The frame here ends on a word boundary: 1152 * 384000 / 32000 = 13824 bits, or 432 words. The
  // return value is 433 all the same, so a host buffer needs room for the extra word even when no
  // bytes are left over.
  ScopedContext h;
  h->sampleRate = 32000;
  h->bitrate = 384000;
  Call big;
  EXPECT_EQ(big.Run(h.get()), 433u);
  EXPECT_EQ(h->outBytes, 1728);
}

TEST(FrameConfig, RowSelectionAndModes) {
  struct Case {
    int layer, rate, mode;
    uint32_t bitrate;
    int sblimit, used, jsBound, headerMode;
  } cases[] = {
      {2, 44100, 0, 96000, 8, 8, 8, 0},     {2, 44100, 0, 112000, 27, 27, 27, 0},
      {2, 48000, 3, 64000, 27, 27, 0, 3},   {2, 48000, 3, 56000, 27, 27, 0, 3},
      {2, 48000, 3, 48000, 8, 8, 0, 3},     {2, 44100, 1, 192000, 30, 30, 30, 0},
      {2, 48000, 2, 192000, 27, 27, 27, 2}, {2, 32000, 3, 32000, 12, 12, 0, 3},
      {1, 44100, 0, 64000, 32, 8, 32, 0},   {1, 32000, 0, 448000, 32, 30, 32, 0},
      {1, 48000, 3, 224000, 32, 27, 0, 3},
  };
  for (const Case& k : cases) {
    ScopedContext c;
    c->layer = k.layer;
    c->sampleRate = k.rate;
    c->mode = k.mode;
    c->bitrate = k.bitrate;
    // A value setup must overwrite: the check below expects 1152 in both layers.
    c->maxFrameSamples = 77;
    Context& in = c.internal();
    if (k.layer == 2)
      SetupLayer2(in);
    else
      SetupLayer1(in);
    EXPECT_EQ(in.sblimit, k.sblimit) << k.bitrate;
    EXPECT_EQ(in.usedSubbands, k.used) << k.bitrate;
    EXPECT_EQ(in.jsBound, k.jsBound) << k.bitrate;
    EXPECT_EQ(in.headerMode, k.headerMode) << k.bitrate;
    EXPECT_EQ(in.maxFrameSamples, 1152u);
    EXPECT_EQ(in.configured, 1);
    // The lower factor, 10^-1.2 or 12 dB down in power, needs both at least 27 used subbands and
    // at least 96 kbit/s per channel. Joint stereo at 192 kbit/s just reaches it with 96000, and
    // mono at 64 kbit/s stays at 1.
    const float expected =
        in.usedSubbands >= 27 && k.bitrate / in.channels >= 96000 ? 0.0630957f : 1.0f;
    EXPECT_NEAR(in.quietFactor, expected, 1e-7f);
  }
}

TEST(FrameConfig, AncillarySplit) {
  ScopedContext c;
  c->layer = 1;
  c->bitrate = 384000;
  c->ancillaryUnitBits = 8;
  c->ancillaryUnitsPerCall = 10;
  SetupLayer1(c.internal());
  EXPECT_EQ(c.internal().budgets[0].ancillaryBits, 32);
  EXPECT_EQ(c.internal().budgets[1].ancillaryBits, 24);
  EXPECT_EQ(c.internal().budgets[2].ancillaryBits, 24);
  ScopedContext d;
  d->ancillaryUnitsPerCall = 100;
  SetupLayer2(d.internal());
  EXPECT_EQ(d.internal().budgets[0].ancillaryBits, 100);
}

// One context goes through a refused layer, good calls, a refused layer again and a close, so
// state left by one step would show in the next. outBytes and framesWritten describe the latest
// call and don't add up over calls.
TEST(Driver, InvalidLayerNoWorkBufferAndFrameSampleClamp) {
  ScopedContext c;
  c->layer = 3;
  Call call;
  EXPECT_EQ(call.Run(c.get()), 1u);
  EXPECT_EQ(c->outWords, 0u);
  EXPECT_EQ(c->outBytes, 0);
  EXPECT_EQ(c->configured, 0);
  EXPECT_EQ(call.out[0], 0u);
  EXPECT_EQ(call.out[1], 0xA5A5A5A5u);

  c->layer = 2;
  // A minimum above 1152 raises maxFrameSamples but not the frame itself: at 44.1 kHz and 224
  // kbit/s the length stays 1152 * 224000 / 44100 / 8 = 731.4, cut to 731 bytes.
  c->minFrameSamples = 2000;
  call.Run(c.get());
  EXPECT_EQ(c->maxFrameSamples, 2000u);
  EXPECT_EQ(c->outBytes, 731);  // still 1152 samples: a full 224 kbit/s frame
  call.Run(c.get());
  EXPECT_EQ(c->maxFrameSamples, 2000u);
  EXPECT_EQ(c->framesWritten, 1);
  // An invalid layer after a good call: no frame, and no count left over.
  c->layer = 0;
  call.Run(c.get());
  EXPECT_EQ(c->outBytes, 0);
  EXPECT_EQ(c->framesWritten, 0);

  // Closed context: one zero word, nothing else.
  uint32_t last = 0;
  int bits = 0;
  AENCClose_C(c.get(), &last, &bits);
  // The good calls above overwrote the pattern, so it has to be restored before out[1] can show
  // that nothing follows the zero word.
  call.out.assign(call.out.size(), 0xA5A5A5A5u);
  EXPECT_EQ(call.Run(c.get()), 1u);
  EXPECT_EQ(call.out[0], 0u);
  EXPECT_EQ(call.out[1], 0xA5A5A5A5u);
  EXPECT_EQ(c->outBytes, 0);
  EXPECT_EQ(c->configured, 0);
}

TEST(Header, DefaultAndKnownBytes) {
  ScopedContext c;
  Call call;
  call.Run(c.get());
  const uint8_t* b = call.bytes();
  // 0xFC is MPEG-1, Layer II, with the protection bit 0, which means a CRC follows. 0xB0 is
  // bit-rate index 11 (224 kbit/s in Layer II), 44.1 kHz and no padding.
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFC);
  EXPECT_EQ(b[2], 0xB0);
  EXPECT_EQ(b[3], 0x00);

  // Layer I, no CRC, 384 kbit/s, 44.1 kHz, padded, intensity with mode
  // extension 2, copyright, copy, emphasis 1.
  ScopedContext d;
  d->layer = 1;
  d->protection = 0;
  d->bitrate = 384000;
  d->copyright = 1;
  d->original = 0;
  d->emphasis = 1;
  Context& in = d.internal();
  SetupLayer1(in);
  // Set after SetupLayer1, because setup writes headerMode itself.
  in.headerMode = 1;
  in.modeExtension = 2;
  uint32_t out[2] = {};
  BitWriter w{0, 32, out, out};
  FrameBudget padded = in.budgets[0];
  padded.paddingBits = 32;
  WriteHeader(in, padded, w);
  EXPECT_EQ(out[0], 0xFFFFC269u);
  EXPECT_EQ(in.framesWritten, 1);
}

TEST(Header, CrcOfAKnownField) {
  // CRC-16 (x^16 + x^15 + x^2 + 1, preset 0xFFFF) over 16 bits of 0x0000
  // and of 0xFFFF, computed by hand from the register rule.
  uint32_t words[1] = {0};
  // The writer's fields are the pending word, its free bits, the next output word and the start of
  // the output. Here 16 zero bits are pending in the upper half and nothing is stored yet, so
  // UpdateCrc has to take its span from the pending word alone.
  BitWriter w{0x00000000u, 16, words, words};
  uint32_t r = 0;
  UpdateCrc(w, 16, 0xFFFF, r);
  uint32_t expected = 0xFFFF;
  for (int i = 0; i < 16; ++i)
    expected = ((expected << 1) ^ ((expected & 0x8000) ? 0x8005 : 0)) & 0xFFFF;
  EXPECT_EQ(r, expected);
}

TEST(Header, CrcOfEverySpanAndAlignment) {
  // Any span of stream bits, across stored words and into the pending word,
  // against the register rule applied bit by bit.
  const uint32_t words[4] = {0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5CEDC834u};
  for (int pending = 0; pending < 32; pending += 5) {
    // Pending bits sit at the top of the word and the bits below them are zero.
    const uint32_t live = pending == 0 ? 0u : 0xB5297A4Du & ~(0xFFFFFFFFu >> pending);
    // Three words count as stored. outNext points at words[3], which isn't part of the stream, so
    // a CRC that read it would differ from the reference.
    BitWriter w{live, 32 - pending, const_cast<uint32_t*>(words) + 3, const_cast<uint32_t*>(words)};
    const int end = 96 + pending;
    // UpdateCrc covers the last n bits written. With 5 bits pending and n = 40 the span runs from
    // bit 61 to bit 100: 3 bits of word 1, the whole of word 2 and the 5 pending ones. With n = 0
    // the preset comes back unchanged.
    for (int n = 0; n <= end; ++n) {
      uint32_t expected = 0xFFFF;
      for (int p = end - n; p < end; ++p) {
        const uint32_t word = p < 96 ? words[p / 32] : live;
        const uint32_t bit = (word >> (31 - p % 32)) & 1u;
        const uint32_t top = (expected >> 15) & 1u;
        expected = (expected << 1) & 0xFFFF;
        if (top != bit) expected ^= 0x8005;
      }
      uint32_t r = 0;
      UpdateCrc(w, n, 0xFFFF, r);
      ASSERT_EQ(r, expected) << "pending " << pending << " n " << n;
    }
  }
}

// Three successive codes of a grouped class share one codeword, s0 + steps * (s1 + steps * s2): 2
// + 3 * (1 + 3 * 0) = 5, 4 + 5 * (4 + 5 * 4) = 124 and 8 + 9 * (8 + 9 * 8) = 728. WriteSamples
// stores it over the first code of the triple, which is why the test reads it back from left.
TEST(SideInfo, GroupedCodewords) {
  ScopedContext c;
  Context& in = c.internal();
  SetupLayer2(in);
  std::vector<int32_t> left(1152, 0), right(1152, 0);
  const AllocEntry* alloc[2][32];
  // Entry 0 sends no sample bits, so the other subbands and the whole right channel add nothing to
  // the 22 bits per granule.
  for (int sb = 0; sb < 32; ++sb) alloc[0][sb] = alloc[1][sb] = &AllocRecordA.entries[0];
  // Subband 0: 3 levels (entry 1), codes 2, 1, 0. Subband 3: 5 levels, 4, 4, 4.
  alloc[0][0] = &AllocRecordA.entries[1];
  alloc[0][3] = &AllocRecordB.entries[2];
  alloc[0][4] = &AllocRecordB.entries[4];  // 9 levels
  for (int g = 0; g < 12; ++g) {
    // Buffers hold 36 rows of 32 subbands. A granule is three rows, so its triple for subband sb
    // lies at 96 * g + sb, + 32 and + 64.
    left[96 * g + 0] = 2, left[96 * g + 32] = 1, left[96 * g + 64] = 0;
    left[96 * g + 3] = left[96 * g + 35] = left[96 * g + 67] = 4;
    left[96 * g + 4] = left[96 * g + 36] = left[96 * g + 68] = 8;
  }
  const AllocEntry** refs[2] = {alloc[0], alloc[1]};
  int32_t* codes[2] = {left.data(), right.data()};
  uint32_t out[64] = {};
  BitWriter w{0, 32, out, out};
  WriteSamples(in, reinterpret_cast<const AllocRefs&>(refs), codes, w);
  EXPECT_EQ(left[0], 5);
  EXPECT_EQ(left[3], 124);
  EXPECT_EQ(left[4], 728);
  // Per granule: 5 (5 bits), 124 (7 bits), 728 (10 bits) = 22 bits.
  const uint64_t first = (static_cast<uint64_t>(out[0]) << 32) | out[1];
  // The shift by 42 keeps the top 22 of 64 bits, which is the first granule.
  EXPECT_EQ(first >> 42, (5ull << 17) | (124ull << 10) | 728ull);
  EXPECT_EQ(w.outNext - w.outStart, 8);  // 12 x 22 = 264 bits: 8 words and 8 bits
  EXPECT_EQ(w.freeBits, 24);
}

TEST(SideInfo, SampleCodesInTheStandardOrderAndTheHostBufferKeepsThem) {
  // Random classes (grouped and not, of every width) in every subband of
  // both channels, codes in range: the stream equals the codes written one
  // bit at a time in the standard's order, and the buffers keep every code
  // but the grouped triples' first, which holds the codeword.
  std::mt19937 rng(7);
  const SubbandAlloc* records[] = {&AllocRecordA, &AllocRecordB, &AllocRecordC, &AllocRecordD};
  for (int round = 0; round < 50; ++round) {
    ScopedContext c;
    Context& in = c.internal();
    SetupLayer2(in);
    in.sblimit = 30;
    // From 0, where the right channel sends no codes at all, to 30, where both channels send
    // theirs in every coded subband.
    in.jsBound = static_cast<int32_t>(rng() % 31);
    const AllocEntry* alloc[2][32];
    std::vector<int32_t> buffer[2] = {std::vector<int32_t>(1152), std::vector<int32_t>(1152)};
    for (int ch = 0; ch < 2; ++ch) {
      for (int sb = 0; sb < 32; ++sb) {
        const SubbandAlloc& r = *records[rng() % 4];
        alloc[ch][sb] = &r.entries[rng() % static_cast<uint32_t>(r.entryCount)];
        const int steps = alloc[ch][sb]->quantClass->steps;
        // Classes without steps get code 0, which also avoids a remainder by zero.
        for (int t = 0; t < 36; ++t)
          buffer[ch][static_cast<size_t>(32 * t + sb)] =
              steps > 0 ? static_cast<int32_t>(rng() % static_cast<uint32_t>(steps)) : 0;
      }
    }
    // Copied before the call, since WriteSamples replaces the first code of each grouped triple it
    // sends.
    const std::vector<int32_t> before[2] = {buffer[0], buffer[1]};
    // The reference: one bit at a time.
    std::vector<int> bits;
    auto put = [&](uint32_t value, int width) {
      for (int b = width - 1; b >= 0; --b) bits.push_back(static_cast<int>(value >> b & 1u));
    };
    for (int g = 0; g < 12; ++g) {
      for (int sb = 0; sb < in.sblimit; ++sb) {
        // From jsBound upwards the two channels share one set of codes, taken from channel 0.
        for (int ch = 0; ch < (sb < in.jsBound ? 2 : 1); ++ch) {
          const QuantClass& k = *alloc[ch][sb]->quantClass;
          if (k.codeBits == 0) continue;
          const int32_t* s = before[ch].data() + 96 * g + sb;
          if (k.grouped) {
            put(static_cast<uint32_t>(s[0] + k.steps * (s[32] + k.steps * s[64])), k.codeBits);
          } else {
            for (int i = 0; i < 3; ++i) put(static_cast<uint32_t>(s[32 * i]), k.codeBits);
          }
        }
      }
    }
    const AllocEntry** refs[2] = {alloc[0], alloc[1]};
    int32_t* codes[2] = {buffer[0].data(), buffer[1].data()};
    // Ample room: 12 granules * 30 subbands * 2 channels * 3 codes of at most 16 bits are 34560
    // bits, or 1080 words.
    std::vector<uint32_t> out(2000, 0);
    BitWriter w{0, 32, out.data(), out.data()};
    WriteSamples(in, reinterpret_cast<const AllocRefs&>(refs), codes, w);
    const size_t written = static_cast<size_t>(w.outNext - w.outStart) * 32 + 32 - w.freeBits;
    ASSERT_EQ(written, bits.size());
    // A word reaches the output only when it is full. The bits still pending are stored here by
    // hand so that the comparison can read them from out.
    if (w.freeBits < 32) out[static_cast<size_t>(w.outNext - w.outStart)] = w.word;
    for (size_t b = 0; b < bits.size(); ++b)
      ASSERT_EQ(static_cast<int>(out[b / 32] >> (31 - b % 32) & 1u), bits[b]) << round << " " << b;
    for (int ch = 0; ch < 2; ++ch) {
      for (int sb = 0; sb < 32; ++sb) {
        const QuantClass& k = *alloc[ch][sb]->quantClass;
        // Subbands that were not sent, at or above sblimit or in the right channel from jsBound
        // on, must keep their codes even when their class is grouped.
        const bool listed = sb < in.sblimit && (ch == 0 || sb < in.jsBound) && k.codeBits != 0;
        for (int t = 0; t < 36; ++t) {
          const size_t at = static_cast<size_t>(32 * t + sb);
          int32_t want = before[ch][at];
          if (listed && k.grouped && t % 3 == 0)
            want = before[ch][at] + k.steps * (before[ch][at + 32] + k.steps * before[ch][at + 64]);
          ASSERT_EQ(buffer[ch][at], want) << ch << " " << sb << " " << t;
        }
      }
    }
  }
}

TEST(Fill, RemainderFirstThenWords) {
  ScopedContext c;
  Context& in = c.internal();
  for (int spare : {10, 64, 0, 75}) {
    uint32_t out[8];
    // Preset to ones, so zeros found in out[0] must come from the fill.
    std::fill(std::begin(out), std::end(out), 0xFFFFFFFFu);
    const uint32_t one = 1;
    BitWriter w{0, 32, out, out};
    BitField f{1, &one, 0};
    WriteBits(1, 1, 0, &f, w);  // one bit of 1 before the fill
    FrameBudget b{1 + spare, 1, 0, 0, 0, 0, 0, 0, 0};
    WriteFill(in, b, w);
    const int64_t bits = 32 * (w.outNext - w.outStart) + (32 - w.freeBits);
    EXPECT_EQ(bits, 1 + spare) << spare;
    // From 31 spare bits on, the leading 1 and the fill complete the first word. With 10 or 0 it
    // is still pending in the writer, and out[0] has not been written.
    if (spare >= 31) {
      EXPECT_EQ(out[0], 0x80000000u) << spare;
    }
  }
}

TEST(Ancillary, BitsSplitAcrossFramesInOrder) {
  ScopedContext c;
  Context& in = c.internal();
  const uint32_t host[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
  // The state outlives each frame's writer: it keeps the bits of a host word that one frame left
  // over and hands them to the next frame first.
  AncillaryState st{0, 0, host};
  auto write = [&](int bits) {
    uint32_t out[8] = {};
    BitWriter w{0, 32, out, out};
    FrameBudget b{};
    b.ancillaryBits = bits;
    WriteAncillary(in, b, st, w);
    // 32 bits complete a word and appear in out[0], while 24 bits stay pending in w.word.
    return std::pair<uint32_t, uint32_t>(out[0], w.word);
  };
  EXPECT_EQ(write(32).first, 0x11223344u);   // frame 0: word 0
  EXPECT_EQ(write(24).second, 0x55667700u);  // frame 1: top 24 bits of word 1
  EXPECT_EQ(write(24).second, 0x8899AA00u);  // frame 2: 8 low bits, then 16 of word 2
  // Three words have been fetched although only 80 bits were sent. The low 16 bits of word 2 wait
  // in the state.
  EXPECT_EQ(st.nextWord, host + 3);
  AncillaryState big{0, 0, host};
  uint32_t out[8] = {};
  BitWriter w{0, 32, out, out};
  FrameBudget b{};
  // 100 bits are three whole words and the top 4 bits of the fourth, 0xD. The fourth word then
  // counts as fetched.
  b.ancillaryBits = 100;
  WriteAncillary(in, b, big, w);
  EXPECT_EQ(out[0], host[0]);
  EXPECT_EQ(out[2], host[2]);
  EXPECT_EQ(w.word, 0xD0000000u);
  EXPECT_EQ(big.nextWord, host + 4);
}

TEST(Validation, MendedLayer1RatesAndAncillaryShare) {
  struct Case {
    int layer, mode;
    uint32_t bitrate;
    uint32_t unitBits, units;
    int protection, expected;
  } cases[] = {
      {1, 0, 32000, 1, 0, 1, 3},
      {1, 3, 448000, 1, 0, 1, 3},
      {1, 0, 40000, 1, 0, 1, 3},
      {1, 0, 64000, 1, 0, 1, 0},
      {1, 3, 224000, 1, 0, 1, 0},
      {1, 0, 448000, 1, 0, 1, 0},
      // Layer II 32 kbit/s mono at 48 kHz: 768 bits; header 32, CRC 16,
      // 8 subbands' allocation fields 26 bits leave 694.
      {2, 3, 32000, 694, 1, 1, 0},
      {2, 3, 32000, 695, 1, 1, 12},
      {2, 3, 32000, 1, 695, 0, 0},
      {2, 3, 32000, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 12},
  };
  // Expected is the error code, with 0 for accepted. Without CRC the 16 bits it would take are
  // free, so 695 ancillary bits fit where 694 was the limit. The last row guards the product of
  // unit size and count: cut to 32 bits, 0xFFFFFFFF * 0xFFFFFFFF is 1 and would pass.
  for (const Case& k : cases) {
    ScopedContext c;
    c->layer = k.layer;
    c->mode = k.mode;
    c->bitrate = k.bitrate;
    c->sampleRate = 48000;
    c->protection = k.protection;
    c->ancillaryUnitBits = k.unitBits;
    c->ancillaryUnitsPerCall = k.units;
    EXPECT_EQ(AENCCheckParameters_C(c.get()), k.expected == 0) << k.bitrate << " " << k.unitBits;
    EXPECT_EQ(AENCGetError_C(c.get()), k.expected) << k.bitrate << " " << k.unitBits;
  }
}

// Every layer, rate and mode with a spread of bit rates, with and without
// CRC and ancillary data: silence decodes without an error and every frame
// reports what we set.
struct GridCase {
  int layer, rate, mode;
  uint32_t bitrate;
  int protection;
  uint32_t ancillaryUnits;
};

std::string Name(const GridCase& g) {
  return "L" + std::to_string(g.layer) + "_" + std::to_string(g.rate) + "_m" +
         std::to_string(g.mode) + "_" + std::to_string(g.bitrate / 1000) +
         (g.protection ? "_crc" : "") + (g.ancillaryUnits ? "_anc" : "");
}

// Test names in listings: the case's name, not its bytes.
void PrintTo(const GridCase& v, std::ostream* os) { *os << Name(v); }

std::vector<GridCase> Grid() {
  std::vector<GridCase> v;
  for (int layer : {1, 2}) {
    for (int rate : {32000, 44100, 48000}) {
      for (int mode = 0; mode < 4; ++mode) {
        std::vector<uint32_t> rates;
        if (layer == 2) {
          rates = mode == 3 ? std::vector<uint32_t>{32000, 64000, 192000}
                            : std::vector<uint32_t>{64000, 128000, 384000};
        } else {
          rates = mode == 3 ? std::vector<uint32_t>{32000, 96000, 224000}
                            : std::vector<uint32_t>{64000, 192000, 448000};
        }
        for (uint32_t br : rates) {
          v.push_back({layer, rate, mode, br, 1, 0});
          v.push_back({layer, rate, mode, br, 0, br >= 64000 ? 40u : 0u});
        }
      }
    }
  }
  return v;
}

class SilenceGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(SilenceGrid, DecodesCleanlyWithTheSettingsWeSet) {
  const GridCase& g = GetParam();
  Settings s;
  s.layer = g.layer;
  s.sampleRate = g.rate;
  s.mode = g.mode;
  s.bitrate = g.bitrate;
  s.protection = g.protection;
  s.ancillaryUnitBits = 8;
  s.ancillaryUnitsPerCall = g.ancillaryUnits;
  const int calls = 6;
  std::vector<int32_t> silence(1152 * calls, 0);
  std::vector<uint32_t> anc(16, 0xC3A55A3Cu);
  const test::Encoded e = test::EncodeSignal(s, silence, silence, anc);
  ASSERT_TRUE(e.allConfigured);
  const test::Decoded d = test::DecodeWithMpg123(e.stream);
  EXPECT_EQ(d.errors, 0);
  const size_t frames = calls * (g.layer == 1 ? 3 : 1);
  ASSERT_EQ(d.frames.size(), frames);
  for (const test::FrameInfo& f : d.frames) {
    EXPECT_EQ(f.layer, g.layer);
    EXPECT_EQ(f.rate, g.rate);
    EXPECT_EQ(f.mode, g.mode == 1 ? 0 : g.mode);  // silence never needs intensity coding
    EXPECT_EQ(static_cast<uint32_t>(f.bitrate), g.bitrate / 1000);
    EXPECT_EQ(f.crc, g.protection == 1);
  }
  const int channels = g.mode == 3 ? 1 : 2;
  EXPECT_EQ(d.pcm.size(), static_cast<size_t>(calls * 1152 * channels));
  if (g.protection) {
    const test::MadResult m = test::DecodeWithMad(e.stream);
    EXPECT_EQ(m.frames, static_cast<int>(frames));
    EXPECT_EQ(m.crcErrors, 0);
    EXPECT_EQ(m.otherErrors, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(AllConfigurations, SilenceGrid, ::testing::ValuesIn(Grid()),
                         [](const auto& p) { return Name(p.param); });

// The CRC covers the allocation fields in both layers, so one flipped bit there must be reported.
// The unchanged stream is decoded first to show that the error comes from the flip.
TEST(Crc, LibmadDetectsAFlippedAllocationBit) {
  for (int layer : {1, 2}) {
    Settings s;
    s.layer = layer;
    s.bitrate = layer == 1 ? 384000 : 192000;
    std::vector<int32_t> silence(1152, 0);
    test::Encoded e = test::EncodeSignal(s, silence, silence);
    EXPECT_EQ(test::DecodeWithMad(e.stream).crcErrors, 0);
    // Byte 6 holds the first allocation fields, right after header and CRC.
    e.stream[6] ^= 0x80;
    EXPECT_GE(test::DecodeWithMad(e.stream).crcErrors, 1) << layer;
  }
}

}  // namespace
}  // namespace aenc

namespace aenc {
namespace {

// In mode 3 the right pointer is null, so any access to it on the single-channel path would crash
// the test.
TEST(Driver, SingleChannelNeedsNoRightBuffer) {
  for (int layer : {1, 2}) {
    test::ScopedContext c;
    c->layer = layer;
    c->mode = 3;
    c->bitrate = layer == 1 ? 192000 : 96000;
    ASSERT_EQ(AENCCheckParameters_C(c.get()), 1);
    std::vector<int32_t> left(1152);
    // A sawtooth from -10000 to 9999 instead of silence, so that the call has real samples to
    // code.
    for (int i = 0; i < 1152; ++i) left[i] = (i * 37) % 20000 - 10000;
    std::vector<uint32_t> out(AENC_LAYER1_OUTPUT_BYTES / 4);
    AENCFrameEncode_C(c.get(), left.data(), nullptr, nullptr, out.data());
    EXPECT_EQ(c->configured, 1);
    EXPECT_EQ(c->framesWritten, layer == 1 ? 3 : 1);
  }
}

}  // namespace
}  // namespace aenc
