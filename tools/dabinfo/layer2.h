// SPDX-License-Identifier: MIT
// MPEG-1 / MPEG-2 LSF audio frame headers and the side information of a
// Layer II frame (ISO/IEC 11172-3, ISO/IEC 13818-3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dabinfo {

struct Header {
  bool mpeg1 = true;  // ID bit: 1 MPEG-1, 0 MPEG-2 lower sampling frequencies
  int layer = 2;      // 1, 2 or 3
  bool crc_present = true;
  int bitrate_index = 0;
  int rate_index = 0;
  bool padding = false;
  bool private_bit = false;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int mode_extension = 0;
  bool copyright = false;
  bool original = false;
  int emphasis = 0;

  int rate = 0;     // Hz
  int bitrate = 0;  // bit/s, 0 for free format
  int length = 0;   // frame length in bytes, 0 when unknown (free format)

  int channels() const { return mode == 3 ? 1 : 2; }
};

// Parses the 4 header bytes at p; nullopt when there is no sync word or a
// field holds a forbidden or reserved value.
std::optional<Header> ParseHeader(const uint8_t* p, size_t avail);

const char* ModeName(int mode);

// The side information and scale factors of one Layer II frame.
struct Layer2Frame {
  Header h;
  char table = '?';  // 'a'..'d' (ISO/IEC 11172-3 B.2a-d), 'l' (ISO/IEC 13818-3 B.1)
  int sblimit = 0;
  int bound = 0;
  uint8_t alloc[2][32] = {};
  uint8_t scfsi[2][32] = {};
  // Transmitted scale factor indices per subband in bitstream order
  // (channel 0's, then channel 1's).
  std::vector<uint8_t> scf[32];
  uint16_t crc_stored = 0;
  uint16_t crc_computed = 0;
  size_t audio_bits = 0;  // header, CRC word, side information, scale factors and samples
  bool overrun = false;   // the audio data would run past the frame
};

// Parses the Layer II frame whose bytes are `frame` (header included).
Layer2Frame ParseLayer2(const Header& h, std::span<const uint8_t> frame);

// Combinations of bit rate and mode that ISO/IEC 11172-3 allows in Layer II.
bool Layer2ModeAllowed(const Header& h);

// Number of ScF-CRC bytes (EN 300 401): 2 when a 48 kHz frame's allocation
// table codes 8 subbands, else 4.
int ScfCrcBytes(const Layer2Frame& f);

// The ScF-CRC of group g (0: subbands 0-3, 1: 4-7, 2: 8-15, 3: 16 to
// sblimit - 1) over the three most significant bits of each scale factor.
uint8_t ScfCrc(const Layer2Frame& f, int group);

}  // namespace dabinfo
