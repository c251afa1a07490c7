// SPDX-License-Identifier: MIT
#include "layer2.h"

#include <algorithm>

#include "bits.h"

namespace dabinfo {
namespace {

// Decodes MPEG audio frame headers and, for Layer II, the side information and scale factors that
// follow. ParseHeader turns four bytes into a Header with rate, bit rate and length; ParseLayer2
// takes that Header with the frame's bytes, picks an allocation table and walks the fields in
// bitstream order, since each field's presence depends on earlier ones. Samples are counted, not
// decoded. ScfCrcBytes and ScfCrc then work on the resulting Layer2Frame.
constexpr int kBitrateMpeg1Layer2[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                         128, 160, 192, 224, 256, 320, 384};
constexpr int kBitrateMpeg1Layer1[15] = {0,   32,  64,  96,  128, 160, 192, 224,
                                         256, 288, 320, 352, 384, 416, 448};
constexpr int kBitrateMpeg1Layer3[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                         112, 128, 160, 192, 224, 256, 320};
constexpr int kBitrateLsfLayer1[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                       128, 144, 160, 176, 192, 224, 256};
constexpr int kBitrateLsfLayer23[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                        64, 80, 96, 112, 128, 144, 160};
constexpr int kRateMpeg1[3] = {44100, 48000, 32000};
constexpr int kRateLsf[3] = {22050, 24000, 16000};

// Quantization classes: number of steps per allocation index, one row per
// kind of subband (ISO/IEC 11172-3 Tables B.2a-d, ISO/IEC 13818-3 Table B.1).
constexpr int kRowA0[16] = {0,   3,    7,    15,   31,   63,    127,   255,
                            511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr int kRowA1[16] = {0,   3,   5,   7,    9,    15,   31,   63,
                            127, 255, 511, 1023, 2047, 4095, 8191, 65535};
// A 3-bit allocation reaches only entries 0 to 7, so the zeros that fill the rest of the row are
// not used.
constexpr int kRowA2[16] = {0, 3, 5, 7, 9, 15, 31, 65535};
constexpr int kRowA3[16] = {0, 3, 5, 65535};
constexpr int kRowC0[16] = {0,   3,   5,    9,    15,   31,   63,    127,
                            255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr int kRowC1[16] = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr int kRowL0[16] = {0,   3,   5,   7,    9,    15,   31,   63,
                            127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr int kRowL2[16] = {0, 3, 5, 9};

// nbal is the width in bits of the allocation field, and steps is indexed by its value: a row
// needs 2^nbal meaningful entries.
struct Subband {
  int nbal;
  const int* steps;
};

// Subband sb of table t.
Subband TableEntry(char t, int sb) {
  switch (t) {
    case 'a':
    case 'b':  // b is a with three more 2-bit subbands (27-29)
      if (sb < 3) return {4, kRowA0};
      if (sb < 11) return {4, kRowA1};
      if (sb < 23) return {3, kRowA2};
      return {2, kRowA3};
    case 'c':
    case 'd':
      // c and d share their rows and differ only in the subband limit that ParseLayer2 sets.
      if (sb < 2) return {4, kRowC0};
      return {3, kRowC1};
    default:  // 'l'
      if (sb < 4) return {4, kRowL0};
      if (sb < 11) return {3, kRowC1};
      return {2, kRowL2};
  }
}

// Bits for three consecutive samples of a subband coded with `steps` steps.
int TripleBits(int steps) {
  switch (steps) {
    case 0:
      return 0;
    case 3:
      // Three samples share one code word: 3 * 3 * 3 = 27 combinations fit in 5 bits, 125 in 7 and
      // 729 in 10.
      return 5;  // grouped
    case 5:
      return 7;  // grouped
    case 9:
      return 10;  // grouped
    // Ungrouped samples take the smallest width that holds steps + 1 values: 7 steps need 3 bits
    // each, 9 for the triple.
    default: {
      int bits = 0;
      while ((1 << bits) < steps + 1) ++bits;
      return 3 * bits;
    }
  }
}

}  // namespace

std::optional<Header> ParseHeader(const uint8_t* p, size_t avail) {
  if (avail < 4) return std::nullopt;
  if (p[0] != 0xFF || (p[1] & 0xF0) != 0xF0) return std::nullopt;
  Header h;
  h.mpeg1 = (p[1] & 0x08) != 0;
  const int layer_bits = (p[1] >> 1) & 3;
  if (layer_bits == 0) return std::nullopt;
  // The field counts down: 3 is Layer I, 2 Layer II, 1 Layer III.
  h.layer = 4 - layer_bits;
  h.crc_present = (p[1] & 1) == 0;
  h.bitrate_index = p[2] >> 4;
  h.rate_index = (p[2] >> 2) & 3;
  // Must come before the lookups below: the bit rate tables have 15 entries and the rate tables 3.
  if (h.bitrate_index == 15 || h.rate_index == 3) return std::nullopt;
  h.padding = (p[2] & 2) != 0;
  h.private_bit = (p[2] & 1) != 0;
  h.mode = p[3] >> 6;
  h.mode_extension = (p[3] >> 4) & 3;
  h.copyright = (p[3] & 8) != 0;
  h.original = (p[3] & 4) != 0;
  h.emphasis = p[3] & 3;
  if (h.emphasis == 2) return std::nullopt;  // reserved
  h.rate = h.mpeg1 ? kRateMpeg1[h.rate_index] : kRateLsf[h.rate_index];
  int kbit = 0;
  if (h.mpeg1) {
    kbit = h.layer == 1   ? kBitrateMpeg1Layer1[h.bitrate_index]
           : h.layer == 2 ? kBitrateMpeg1Layer2[h.bitrate_index]
                          : kBitrateMpeg1Layer3[h.bitrate_index];
  } else {
    kbit = h.layer == 1 ? kBitrateLsfLayer1[h.bitrate_index] : kBitrateLsfLayer23[h.bitrate_index];
  }
  h.bitrate = kbit * 1000;
  if (h.bitrate != 0) {
    const int pad = h.padding ? 1 : 0;
    if (h.layer == 1) {
      h.length = (12 * h.bitrate / h.rate + pad) * 4;
    } else if (h.layer == 3 && !h.mpeg1) {
      h.length = 72 * h.bitrate / h.rate + pad;  // 576 samples
    } else {
      // 192 kbit/s at 44.1 kHz gives 626.9, cut to 626, or 627 with padding; at 48 kHz it is
      // exactly 576.
      h.length = 144 * h.bitrate / h.rate + pad;  // 1152 samples, Layer II at any rate
    }
  }
  return h;
}

const char* ModeName(int mode) {
  static const char* const names[4] = {"stereo", "joint", "dual", "mono"};
  return names[mode & 3];
}

// Only MPEG-1 frames with a declared bit rate are restricted: one channel up to 192 kbit/s, two
// channels at anything but the four low rates listed.
bool Layer2ModeAllowed(const Header& h) {
  if (!h.mpeg1 || h.bitrate == 0) return true;
  const int kbit = h.bitrate / 1000;
  if (h.mode == 3) return kbit <= 192;
  return !(kbit == 32 || kbit == 48 || kbit == 56 || kbit == 80);
}

// Expects h to be the header parsed from this same frame. A short frame is not read out of bounds:
// BitReader supplies zeros and the result is marked as overrun.
Layer2Frame ParseLayer2(const Header& h, std::span<const uint8_t> frame) {
  Layer2Frame f;
  f.h = h;
  const int nch = h.channels();
  if (!h.mpeg1) {
    f.table = 'l';
    f.sblimit = 30;
  } else {
    // Per-channel bit rate decides the table (ISO/IEC 11172-3 Annex B).
    const int per_ch = h.bitrate / 1000 / nch;
    if (h.bitrate == 0) {
      f.table = h.rate == 48000 ? 'a' : 'b';
    } else if ((h.rate == 48000 && per_ch >= 56) || (per_ch >= 56 && per_ch <= 80)) {
      f.table = 'a';
    } else if (h.rate != 48000 && per_ch >= 96) {
      f.table = 'b';
    } else if (h.rate != 32000 && per_ch <= 48) {
      f.table = 'c';
    } else {
      f.table = 'd';
    }
    f.sblimit = f.table == 'a' ? 27 : f.table == 'b' ? 30 : f.table == 'c' ? 8 : 12;
  }
  f.bound = f.sblimit;
  // From bound up, both channels share allocation and samples. Extension 1 gives 8; extension 3
  // gives 16, which table c cuts to its 8 subbands.
  if (h.mode == 1) f.bound = std::min(f.sblimit, 4 * (h.mode_extension + 1));

  BitReader r(frame, 32);
  if (h.crc_present) f.crc_stored = static_cast<uint16_t>(r.Get(16));
  const size_t side_start = r.pos();
  for (int sb = 0; sb < f.sblimit; ++sb) {
    const int nbal = TableEntry(f.table, sb).nbal;
    if (sb < f.bound) {
      for (int ch = 0; ch < nch; ++ch) f.alloc[ch][sb] = static_cast<uint8_t>(r.Get(nbal));
    } else {
      f.alloc[0][sb] = static_cast<uint8_t>(r.Get(nbal));
      // The copy lets the loops below treat both channels alike, as scale factors stay separate
      // even where samples are shared.
      if (nch == 2) f.alloc[1][sb] = f.alloc[0][sb];
    }
  }
  for (int sb = 0; sb < f.sblimit; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      if (f.alloc[ch][sb] != 0) f.scfsi[ch][sb] = static_cast<uint8_t>(r.Get(2));
    }
  }
  const size_t side_end = r.pos();
  // Header bits 16-31, then the side information after the CRC word.
  uint16_t crc = 0xFFFF;
  {
    // Separate readers go over the covered bits again, skipping the CRC word, so that r stays at
    // the first scale factor.
    BitReader hr(frame, 16);
    Crc8005Bits(crc, hr.Get(16), 16);
    BitReader sr(frame, side_start);
    while (sr.pos() < side_end) Crc8005Bits(crc, sr.Get(1), 1);
  }
  f.crc_computed = crc;

  for (int sb = 0; sb < f.sblimit; ++sb) {
    for (int ch = 0; ch < nch; ++ch) {
      if (f.alloc[ch][sb] == 0) continue;
      // Selector 0 sends three scale factors, 2 sends one for the whole frame, 1 and 3 send two.
      const int count = f.scfsi[ch][sb] == 0 ? 3 : f.scfsi[ch][sb] == 2 ? 1 : 2;
      for (int i = 0; i < count; ++i) f.scf[sb].push_back(static_cast<uint8_t>(r.Get(6)));
    }
  }
  size_t triple_bits = 0;
  for (int sb = 0; sb < f.sblimit; ++sb) {
    const Subband e = TableEntry(f.table, sb);
    // Shared subbands carry one set of samples, so they count once.
    const int coded = sb < f.bound ? nch : 1;
    for (int ch = 0; ch < coded; ++ch) triple_bits += TripleBits(e.steps[f.alloc[ch][sb]]);
  }
  // A frame has 36 samples per subband, that is 12 triples: a subband with 7 steps adds 12 * 9 =
  // 108 bits.
  f.audio_bits = r.pos() + 12 * triple_bits;
  f.overrun = r.overrun() || f.audio_bits > 8 * frame.size();
  return f;
}

int ScfCrcBytes(const Layer2Frame& f) {
  // With 8 subbands, groups 0 and 1 already cover everything, so two bytes do.
  return f.h.mpeg1 && f.h.rate == 48000 && f.sblimit == 8 ? 2 : 4;
}

uint8_t ScfCrc(const Layer2Frame& f, int group) {
  static const int lo[4] = {0, 4, 8, 16};
  static const int hi[4] = {3, 7, 15, 31};
  uint8_t crc = 0;
  // group must be 0 to 3. One that starts at or above sblimit runs no iteration and yields 0; with
  // sblimit 30, group 3 ends at subband 29.
  for (int sb = lo[group]; sb <= std::min(hi[group], f.sblimit - 1); ++sb) {
    // Of the 6-bit index only the top three bits count: 45 (101101) feeds in 5 (101).
    for (uint8_t s : f.scf[sb]) Crc8Bits(crc, s >> 3, 3);
  }
  return crc;
}

}  // namespace dabinfo
