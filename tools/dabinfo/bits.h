// SPDX-License-Identifier: MIT
// Bit reading and the three CRCs of a DAB audio stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dabinfo {

// Reads big-endian bit fields; reading past the end yields zeros and sets
// overrun().
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> data, size_t bit_pos = 0)
      : data_(data), pos_(bit_pos) {}

  uint32_t Get(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
      const size_t byte = pos_ >> 3;
      uint32_t bit = 0;
      if (byte < data_.size()) {
        bit = (data_[byte] >> (7 - (pos_ & 7))) & 1u;
      } else {
        overrun_ = true;
      }
      v = (v << 1) | bit;
      ++pos_;
    }
    return v;
  }
  size_t pos() const { return pos_; }
  bool overrun() const { return overrun_; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_;
  bool overrun_ = false;
};

// ISO/IEC 11172-3 CRC-16: G(x) = x^16 + x^15 + x^2 + 1, register preset to
// all ones, fed MSB first, no final inversion.
inline void Crc8005Bits(uint16_t& crc, uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    const bool in = ((value >> i) & 1u) != 0;
    const bool top = (crc & 0x8000u) != 0;
    crc = static_cast<uint16_t>(crc << 1);
    if (in != top) crc ^= 0x8005u;
  }
}

// CRC-16 over the bit range [from, to) of a buffer.
inline uint16_t Crc8005Range(std::span<const uint8_t> data, size_t from, size_t to) {
  uint16_t crc = 0xFFFF;
  BitReader r(data, from);
  while (r.pos() < to) Crc8005Bits(crc, r.Get(1), 1);
  return crc;
}

// EN 300 401 ScF-CRC: G(x) = x^8 + x^4 + x^3 + x^2 + 1, register preset to
// zero, MSB first, no final inversion.
inline void Crc8Bits(uint8_t& crc, uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    const bool in = ((value >> i) & 1u) != 0;
    const bool top = (crc & 0x80u) != 0;
    crc = static_cast<uint8_t>(crc << 1);
    if (in != top) crc ^= 0x1Du;
  }
}

// CRC-16 of the PAD data groups (EN 300 401): G(x) = x^16 + x^12 + x^5 + 1,
// preset to all ones, MSB first, the register sent inverted.
inline uint16_t CrcCcitt(std::span<const uint8_t> data) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : data) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) {
      crc = static_cast<uint16_t>((crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1);
    }
  }
  return static_cast<uint16_t>(~crc);
}

}  // namespace dabinfo
