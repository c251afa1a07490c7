// SPDX-License-Identifier: MIT
// The CRC, the F-PAD, the PAD length of every frame, and what is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "crc16.h"
#include "pad_test_util.h"

namespace padtest {
namespace {

TEST(PadCrc, StandardCheckValue) {
  const char* check = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(check);
  EXPECT_EQ(apad::Crc16(bytes, 9), 0xD64E);
  EXPECT_EQ(Crc(bytes, 9), 0xD64E);  // the reader's own
}

TEST(PadOpen, AcceptsTwoSixAndEightTo198) {
  for (int n = -1; n <= 200; ++n) {
    int error = 1;
    APadEncoder* e = APadOpen(n, &error);
    const bool valid = n == 2 || n == 6 || (n >= 8 && n <= 198);
    EXPECT_EQ(e != nullptr, valid) << n;
    EXPECT_EQ(error, valid ? APAD_OK : APAD_ERROR_PAD_LENGTH) << n;
    if (e) EXPECT_EQ(APadPadBytes(e), n);
    APadClose(e);
  }
}

// The F-PAD bytes (byte L-1, byte L) of the first two frames after a label
// is set, and before any.
TEST(PadFPad, Bytes) {
  struct Case {
    int padBytes;
    bool label;
    uint8_t first[2], second[2];
  } cases[] = {
      {2, false, {0x00, 0x00}, {0x00, 0x00}},
      {6, false, {0x00, 0x00}, {0x00, 0x00}},
      {34, false, {0x00, 0x00}, {0x00, 0x00}},
      // Short X-PAD: CI in the first frame, continuation in the next.
      {6, true, {0x10, 0x02}, {0x10, 0x00}},
      // Variable size X-PAD: a CI list in every frame.
      {8, true, {0x20, 0x02}, {0x20, 0x02}},
      {34, true, {0x20, 0x02}, {0x20, 0x02}},
  };
  for (const Case& c : cases) {
    Encoder e = Open(c.padBytes);
    if (c.label) ASSERT_EQ(APadSetLabel(e.get(), "Hello DAB listeners", nullptr, nullptr), APAD_OK);
    PadReader r(c.padBytes);
    const auto frames = RunFrames(e.get(), r, 2);
    ASSERT_EQ(frames.size(), 2u);
    const size_t n = static_cast<size_t>(c.padBytes);
    EXPECT_EQ(frames[0][n - 2], c.first[0]) << c.padBytes;
    EXPECT_EQ(frames[0][n - 1], c.first[1]) << c.padBytes;
    EXPECT_EQ(frames[1][n - 2], c.second[0]) << c.padBytes;
    EXPECT_EQ(frames[1][n - 1], c.second[1]) << c.padBytes;
    if (!c.label) {
      for (auto& f : frames)
        for (uint8_t b : f) EXPECT_EQ(b, 0);
    }
  }
}

// The X-PAD's first byte sits last, right before the F-PAD: with a label
// in variable X-PAD (18 bytes) the CI list starts with a DL start CI, and
// the used part ends the reservation, zeros before it.
TEST(PadFPad, XPadIsByteReversedAtTheEnd) {
  Encoder e = Open(20);
  ASSERT_EQ(APadSetLabel(e.get(), "Radio", nullptr, nullptr), APAD_OK);
  uint8_t pad[20];
  ASSERT_EQ(APadNextFrame(e.get(), pad), 20);
  EXPECT_EQ(pad[18], 0x20);
  EXPECT_EQ(pad[19], 0x02);
  // The label's one data group: 2 + 5 + 2 = 9 bytes, in a 12-byte subfield
  // (length index 3) of type 2; then the end marker. A second subfield
  // would need 1 + 4 more bytes than the 4 left.
  EXPECT_EQ(pad[17], (3 << 5) | 2);
  EXPECT_EQ(pad[16], 0x00);
  // Prefix: toggle 0, first, last, C 0, 5 - 1; charset 0xF, rfa 0.
  EXPECT_EQ(pad[15], 0x64);
  EXPECT_EQ(pad[14], 0xF0);
  const uint8_t group[] = {0x64, 0xF0, 'R', 'a', 'd', 'i', 'o'};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pad[13 - i], group[2 + i]);
  const uint16_t crc = Crc(group, sizeof group);
  EXPECT_EQ(pad[8], crc >> 8);
  EXPECT_EQ(pad[7], crc & 0xFF);
  // The subfield's 3 padding bytes, then 4 unused bytes of the reservation.
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(pad[i], 0) << i;
}

// Every frame fills exactly padBytes, with label and slide, for PAD lengths
// across the range; the X-PAD used never exceeds the reservation and the
// reader follows every byte.
TEST(PadLength, EveryFrameFitsExactly) {
  for (int n : {2, 6, 8, 9, 11, 20, 34, 58, 100, 197, 198}) {
    Encoder e = Open(n);
    PadReader r(n);
    if (n > 2) {
      ASSERT_EQ(APadSetLabel(e.get(), "Now: \xC3\xA9t\xC3\xA9 - Summer by Someone", "Someone",
                             "\xC3\xA9t\xC3\xA9"),
                APAD_OK);
    }
    if (n > 6) {
      const Bytes pic = Picture(true, 3000);
      ASSERT_EQ(APadSetSlide(e.get(), pic.data(), pic.size(), "p.png"), APAD_OK);
    }
    RunFrames(e.get(), r, 1500);
    EXPECT_EQ(r.frames(), 1500) << n;
    for (size_t used : r.xpadUsed) EXPECT_LE(used, static_cast<size_t>(n - 2));
    if (n > 2) EXPECT_FALSE(r.labels.empty()) << n;
    if (n > 20) EXPECT_FALSE(r.objects.empty()) << n;
  }
}

TEST(PadRefuse, BadLabelsAndSlides) {
  const Bytes jpeg = Picture(false, 1000);
  const Bytes big = Picture(false, APAD_MAX_SLIDE_BYTES + 1);
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  const std::string label129(129, 'x');
  const std::string name127(127, 'n');
  Encoder fpad = Open(2), shortX = Open(6), var = Open(34);
  struct Case {
    APadEncoder* e;
    std::function<int()> call;
    int want;
  } cases[] = {
      {fpad.get(), [&] { return APadSetLabel(fpad.get(), "x", nullptr, nullptr); },
       APAD_ERROR_NO_XPAD},
      {fpad.get(), [&] { return APadSetSlide(fpad.get(), jpeg.data(), jpeg.size(), "a.jpg"); },
       APAD_ERROR_NO_XPAD},
      {shortX.get(), [&] { return APadSetSlide(shortX.get(), jpeg.data(), jpeg.size(), "a.jpg"); },
       APAD_ERROR_SHORT_XPAD},
      {var.get(), [&] { return APadSetSlide(var.get(), big.data(), big.size(), "a.jpg"); },
       APAD_ERROR_SLIDE_TOO_LARGE},
      {var.get(), [&] { return APadSetSlide(var.get(), gif.data(), gif.size(), "a.gif"); },
       APAD_ERROR_SLIDE_FORMAT},
      {var.get(), [&] { return APadSetSlide(var.get(), jpeg.data(), 2, "a.jpg"); },
       APAD_ERROR_SLIDE_FORMAT},
      {var.get(), [&] { return APadSetSlide(var.get(), jpeg.data(), jpeg.size(), ""); },
       APAD_ERROR_SLIDE_NAME},
      {var.get(),
       [&] { return APadSetSlide(var.get(), jpeg.data(), jpeg.size(), name127.c_str()); },
       APAD_ERROR_SLIDE_NAME},
      {var.get(), [&] { return APadSetSlide(var.get(), jpeg.data(), jpeg.size(), "\xC3"); },
       APAD_ERROR_SLIDE_NAME},
      {var.get(), [&] { return APadSetSlide(var.get(), nullptr, 5, "a.jpg"); },
       APAD_ERROR_NULL_ARGUMENT},
      {var.get(), [&] { return APadSetLabel(var.get(), "", nullptr, nullptr); },
       APAD_ERROR_LABEL_EMPTY},
      {var.get(), [&] { return APadSetLabel(var.get(), label129.c_str(), nullptr, nullptr); },
       APAD_ERROR_LABEL_TOO_LONG},
      {var.get(), [&] { return APadSetLabel(var.get(), "caf\xC3", nullptr, nullptr); },
       APAD_ERROR_LABEL_ENCODING},
      {var.get(), [&] { return APadSetLabel(var.get(), "\xC0\xAF overlong", nullptr, nullptr); },
       APAD_ERROR_LABEL_ENCODING},
      {var.get(),
       [&] { return APadSetLabel(var.get(), "\xED\xA0\x80 surrogate", nullptr, nullptr); },
       APAD_ERROR_LABEL_ENCODING},
      {var.get(), [&] { return APadSetLabel(var.get(), "ok", "\xFF", nullptr); },
       APAD_ERROR_LABEL_ENCODING},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(cases[i].call(), cases[i].want) << "case " << i;
    EXPECT_EQ(APadGetError(cases[i].e), cases[i].want) << "case " << i;
    EXPECT_STRNE(APadErrorString(cases[i].want), "unknown error code");
  }
  // The limits themselves are accepted.
  const Bytes largest = Picture(true, APAD_MAX_SLIDE_BYTES);
  EXPECT_EQ(APadSetSlide(var.get(), largest.data(), largest.size(), std::string(126, 'n').c_str()),
            APAD_OK);
  EXPECT_EQ(APadSetLabel(var.get(), std::string(128, 'x').c_str(), nullptr, nullptr), APAD_OK);
  EXPECT_EQ(APadGetError(var.get()), APAD_OK);
  // Refusals kept nothing: the frames carry only what was accepted.
  Encoder v2 = Open(34);
  ASSERT_EQ(APadSetSlide(v2.get(), big.data(), big.size(), "a.jpg"), APAD_ERROR_SLIDE_TOO_LARGE);
  ASSERT_EQ(APadSetLabel(v2.get(), label129.c_str(), nullptr, nullptr), APAD_ERROR_LABEL_TOO_LONG);
  PadReader r(34);
  RunFrames(v2.get(), r, 50);
  EXPECT_TRUE(r.xpadUsed.size() == 50 && r.segments.empty() && r.motGroups.empty());
  for (int ind : r.fpadIndicator) EXPECT_EQ(ind, 0);
}

TEST(PadRefuse, NullArguments) {
  uint8_t out[8];
  EXPECT_EQ(APadNextFrame(nullptr, out), APAD_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(APadSetLabel(nullptr, "x", nullptr, nullptr), APAD_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(APadSetSlide(nullptr, nullptr, 0, nullptr), APAD_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(APadGetError(nullptr), APAD_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(APadPadBytes(nullptr), APAD_ERROR_NULL_ARGUMENT);
  APadClose(nullptr);
  EXPECT_EQ(APadOpen(7, nullptr), nullptr);
  Encoder e = Open(8);
  EXPECT_EQ(APadNextFrame(e.get(), nullptr), APAD_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(APadGetError(e.get()), APAD_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(APadGetError(e.get()), APAD_OK);  // read and cleared
}

}  // namespace
}  // namespace padtest
