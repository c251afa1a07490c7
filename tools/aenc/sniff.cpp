// SPDX-License-Identifier: MIT
#include "sniff.h"

#include <cstring>

namespace aenc::cli {
namespace {

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Bytes of the MPEG audio frame whose header starts at p (ISO/IEC 11172-3
// 2.4.2.3, ISO/IEC 13818-3 for the lower sampling frequencies), or 0 when p
// holds no valid header. Free-format frames are not recognised.
size_t MpegFrameBytes(const uint8_t* p) {
  const int kbps = MpegHeaderKbps(p);
  if (kbps == 0) return 0;
  const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = 4 - ((p[1] >> 1) & 3);
  const int rateIndex = (p[2] >> 2) & 3;
  if (rateIndex == 3) return 0;
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2));
  const int bitrate = kbps * 1000;
  const int padding = (p[2] >> 1) & 1;
  if (layer == 1) return static_cast<size_t>((12 * bitrate / rate + padding) * 4);
  const int samples = (layer == 3 && !mpeg1) ? 576 : 1152;
  return static_cast<size_t>(samples / 8 * bitrate / rate + padding);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The format tag of a RIFF WAVE header's fmt chunk (that of its sub-format
// for WAVE_FORMAT_EXTENSIBLE), or 0 when the chunk is not within the bytes.
uint16_t WavFormatTag(const uint8_t* bytes, size_t n) {
  for (size_t at = 12; at + 8 <= n;) {
    const uint32_t size = Le32(bytes + at + 4);
    if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
      if (size < 16 || at + 8 + 16 > n) return 0;
      const uint16_t tag = Le16(bytes + at + 8);
      if (tag != 0xFFFE) return tag;
      return size >= 40 && at + 8 + 26 <= n ? Le16(bytes + at + 8 + 24) : 0;
    }
    if (size > n) return 0;
    at += 8 + size + (size & 1);
  }
  return 0;
}

}  // namespace

int MpegHeaderKbps(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = 4 - ((p[1] >> 1) & 3);
  const int bitrateIndex = p[2] >> 4;
  if (version == 1 || layer == 4 || bitrateIndex == 15) return 0;
  static constexpr int kKbps[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  return kKbps[version == 3 ? 0 : 1][layer - 1][bitrateIndex];
}

bool ReadsAsStream(const uint8_t* bytes, size_t n) {
  if (n < 12) return false;
  if (std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
    switch (WavFormatTag(bytes, n)) {
      case 0x0001:  // PCM
      case 0x0002:  // Microsoft ADPCM
      case 0x0003:  // IEEE floats
      case 0x0006:  // A-law
      case 0x0007:  // mu-law
      case 0x0011:  // IMA ADPCM
        return true;
      default:
        return false;
    }
  }
  if (std::memcmp(bytes, "FORM", 4) == 0)
    return std::memcmp(bytes + 8, "AIFF", 4) == 0 || std::memcmp(bytes + 8, "AIFC", 4) == 0;
  return std::memcmp(bytes, ".snd", 4) == 0 || std::memcmp(bytes, "OggS", 4) == 0;
}

bool LooksLikeMpegAudio(const uint8_t* bytes, size_t n) {
  size_t at = 0;
  if (n >= 10 && std::memcmp(bytes, "ID3", 3) == 0) {
    // ID3v2: a 10-byte header, a synchsafe size, an optional 10-byte footer.
    at = 10 + (size_t{bytes[6] & 0x7Fu} << 21 | size_t{bytes[7] & 0x7Fu} << 14 |
               size_t{bytes[8] & 0x7Fu} << 7 | size_t{bytes[9] & 0x7Fu});
    if (bytes[5] & 0x10) at += 10;
    if (at + 4 > n) return true;
  }
  if (at + 4 > n) return false;
  const size_t length = MpegFrameBytes(bytes + at);
  if (length == 0) return false;
  // A second header where the first frame ends, when the bytes reach it,
  // with the same version, layer and sampling frequency.
  const size_t next = at + length;
  if (next + 4 > n) return true;
  return MpegFrameBytes(bytes + next) != 0 && (bytes[next + 1] & 0xFE) == (bytes[at + 1] & 0xFE) &&
         (bytes[next + 2] & 0x0C) == (bytes[at + 2] & 0x0C);
}

bool MarkUnknownWavLength(uint8_t* bytes, size_t n) {
  if (n < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return false;
  for (size_t at = 12; at + 8 <= n;) {
    const uint32_t size = Le32(bytes + at + 4);
    if (std::memcmp(bytes + at, "data", 4) == 0) {
      if (size != 0) return false;
      std::memset(bytes + at + 4, 0xFF, 4);
      if (Le32(bytes + 4) == 0) std::memset(bytes + 4, 0xFF, 4);
      return true;
    }
    at += 8 + size + (size & 1);  // chunks are padded to an even size
  }
  return false;
}

}  // namespace aenc::cli
