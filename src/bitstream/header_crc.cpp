// SPDX-License-Identifier: MIT
// The frame header of ISO/IEC 11172-3 (and of ISO/IEC 13818-3 at the lower
// sampling frequencies) and its CRC-16.
#include <array>

#include "bitstream/writers.h"
#include "tables/frame_config_table.h"

namespace aenc {
namespace {

// Header field widths, most significant field first.
constexpr int32_t kHeaderWidths[12] = {
    13,  // syncword (12 bits) and ID: 1 for MPEG-1, 0 for the lower rates
    2,   // layer
    1,   // protection bit: 0 when a CRC follows
    4,   // bitrate index
    2,   // sampling frequency
    1,   // padding bit
    1,   // private bit
    2,   // mode
    2,   // mode extension
    1,   // copyright
    1,   // original/copy
    2,   // emphasis
};
constexpr int32_t kCrcBits = 16;
constexpr uint32_t kCrcPolynomial = 0x8005;

// The CRC register after shifting in eight zero bits from register value
// i << 8: eight bit steps at once.
constexpr std::array<uint16_t, 256> kCrcByteTable = [] {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 8;
    for (int b = 0; b < 8; ++b)
      r = (r & 0x8000u) != 0 ? ((r << 1) ^ kCrcPolynomial) & 0xFFFFu : (r << 1) & 0xFFFFu;
    t[i] = static_cast<uint16_t>(r);
  }
  return t;
}();

template <class T, int N>
uint32_t FirstPosition(const T (&list)[N], T value) {
  for (int i = 0; i < N; ++i) {
    if (list[i] == value) return static_cast<uint32_t>(i);
  }
  return 0;
}

uint32_t BitrateIndex(const Context& c) {
  if (c.freeFormat != 0) return 0;  // free format, whatever the rate
  for (uint32_t i = 0; i < c.bitrateCount; ++i) {
    if (c.bitrateTable[i] == c.bitrate) return i;
  }
  return 0;
}

}  // namespace

void WriteHeader(Context& c, FrameBudget& budget, BitWriter& writer) {
  static constexpr int32_t kLayerCodes[4] = {0, 0, 2, 1};
  static constexpr int32_t kRateCodes[4] = {44100, 48000, 32000, 0};
  static constexpr int32_t kLowerRateCodes[4] = {22050, 24000, 16000, 0};
  const bool lower = IsLowerSamplingRate(c.sampleRate);
  const uint32_t values[12] = {
      lower ? 0x1FFEu : 0x1FFFu,
      FirstPosition(kLayerCodes, c.layer),
      c.protection == 0 ? 1u : 0u,
      BitrateIndex(c),
      FirstPosition(lower ? kLowerRateCodes : kRateCodes, c.sampleRate),
      budget.paddingBits != 0 ? 1u : 0u,
      static_cast<uint32_t>(c.privateBit),
      static_cast<uint32_t>(c.headerMode),
      static_cast<uint32_t>(c.modeExtension),
      static_cast<uint32_t>(c.copyright),
      static_cast<uint32_t>(c.original),
      static_cast<uint32_t>(c.emphasis),
  };
  BitField* items = FieldList(c.workList);
  for (int i = 0; i < 12; ++i) items[i] = {kHeaderWidths[i], &values[i], 0};
  if (!WriteBits(12, 1, 0, items, writer)) {
    InstallNoOpStages(c);
    return;
  }
  if (c.framesWritten < kMaxFrames) {
    c.headerEndBits[c.framesWritten] =
        static_cast<int32_t>(32 * (writer.outNext - writer.outStart)) - 1;
  }
  c.framesWritten += 1;
}

void UpdateCrc(const BitWriter& writer, int32_t n, uint32_t initial, uint32_t& result) {
  const int64_t stored = writer.outNext - writer.outStart;
  const int64_t end = 32 * stored + (32 - writer.freeBits);
  // The stream words from bit end - n on, the pending word last (its unused
  // bits are zero; none past end is ever used), go through a 64-bit window
  // whose top `held` bits are the next stream bits.
  const int64_t start = end - n;
  int64_t next = start / 32;
  auto fetch = [&] { return next < stored ? writer.outStart[next++] : (++next, writer.word); };
  uint64_t window = static_cast<uint64_t>(fetch()) << (32 + start % 32);
  int32_t held = 32 - static_cast<int32_t>(start % 32);
  uint32_t r = initial & 0xFFFFu;
  int32_t left = n;
  for (; left >= 8; left -= 8) {
    if (held < 8) {
      window |= static_cast<uint64_t>(fetch()) << (32 - held);
      held += 32;
    }
    const uint32_t byte = static_cast<uint32_t>(window >> 56);
    window <<= 8;
    held -= 8;
    r = ((r << 8) ^ kCrcByteTable[((r >> 8) ^ byte) & 0xFFu]) & 0xFFFFu;
  }
  if (left > 0 && held < left) window |= static_cast<uint64_t>(fetch()) << (32 - held);
  for (; left > 0; --left) {
    const uint32_t bit = static_cast<uint32_t>(window >> 63);
    window <<= 1;
    const uint32_t top = (r >> 15) & 1u;
    r = (r << 1) & 0xFFFFu;
    if (top != bit) r ^= kCrcPolynomial;
  }
  result = r;
}

void ReserveCrc(Context& c, BitWriter& crcPosition, BitWriter& writer) {
  if (c.protection == 0) return;
  crcPosition = writer;
  UpdateCrc(writer, 16, 0xFFFF, c.crc);
  static constexpr uint32_t kZero = 0;
  BitField* items = FieldList(c.workList);
  items[0] = {kCrcBits, &kZero, 0};
  if (!WriteBits(1, 1, 0, items, writer)) InstallNoOpStages(c);
}

void FillCrc(Context& c, FrameBudget& budget, BitWriter& crcPosition, BitWriter& writer) {
  if (c.protection == 0) return;
  UpdateCrc(writer, budget.allocBits + budget.scfsiBits, c.crc, c.crc);
  BitField* items = FieldList(c.workList);
  items[0] = {kCrcBits, &c.crc, 0};
  if (!WriteBitsAt(1, 1, 0, items, crcPosition, writer)) InstallNoOpStages(c);
}

}  // namespace aenc
