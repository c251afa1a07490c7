// SPDX-License-Identifier: MIT
// Helpers of the PAD tests: an encoder handle that closes itself, frames
// fed to the reader, made-up pictures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "aencpad.h"
#include "pad_reader.h"

namespace padtest {

struct Closer {
  void operator()(APadEncoder* e) const { APadClose(e); }
};
using Encoder = std::unique_ptr<APadEncoder, Closer>;

inline Encoder Open(int padBytes) {
  int error = 1;
  Encoder e(APadOpen(padBytes, &error));
  EXPECT_NE(e, nullptr) << padBytes;
  EXPECT_EQ(error, APAD_OK);
  return e;
}

// Runs frames through the reader; each call must write exactly padBytes
// bytes and no more (a guard byte after them stays). Returns the frames.
inline std::vector<Bytes> RunFrames(APadEncoder* e, PadReader& reader, int frames) {
  const int n = APadPadBytes(e);
  std::vector<Bytes> out;
  for (int i = 0; i < frames; ++i) {
    Bytes buf(static_cast<size_t>(n) + 1, 0xA5);
    EXPECT_EQ(APadNextFrame(e, buf.data()), n);
    EXPECT_EQ(buf[static_cast<size_t>(n)], 0xA5) << "wrote past padBytes";
    buf.pop_back();
    if (!reader.Frame(buf.data())) {
      ADD_FAILURE() << reader.error();
      break;
    }
    out.push_back(buf);
  }
  return out;
}

// A made-up JPEG or PNG: the magic bytes, then size - magic bytes of a
// counting pattern.
inline Bytes Picture(bool png, size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const Bytes magic =
      png ? Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A} : Bytes{0xFF, 0xD8, 0xFF, 0xE0};
  for (size_t i = 0; i < magic.size() && i < size; ++i) b[i] = magic[i];
  return b;
}

}  // namespace padtest
