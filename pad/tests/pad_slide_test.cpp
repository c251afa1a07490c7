// SPDX-License-Identifier: MIT
// MOT slideshow: the header's bytes, data groups, the carousel, replacing
// and stopping slides, as the reader reassembles them from the frames.
#include <gtest/gtest.h>

#include <string>

#include "pad_test_util.h"

namespace padtest {
namespace {

// The MOT header of a known picture, byte for byte. Header core fields:
// BodySize 28 bits, HeaderSize 13, ContentType 6, ContentSubType 9.
TEST(PadSlide, MotHeaderBytes) {
  struct Case {
    bool png;
    size_t size;
    const char* name;
    Bytes header;
  } cases[] = {
      // BodySize 1000 = 0000 0000 0000 0000 0011 1110 1000, HeaderSize
      // 7 + 3 + 5 + 5 = 20 = 0 0000 0001 0100, ContentType 2 = 000010,
      // ContentSubType 1 = 0 0000 0001:
      // 00000000 00000000 00111110 1000|0000 00001010 0|000010|0 00000001
      {false,
       1000,
       "a.jpg",
       {0x00, 0x00, 0x3E, 0x80, 0x0A, 0x04, 0x01,
        // ContentName: PLI 11 + id 12, length 6, charset UTF-8, the name.
        0xCC, 0x06, 0xF0, 'a', '.', 'j', 'p', 'g',
        // TriggerTime: PLI 10 + id 5, "now".
        0x85, 0x00, 0x00, 0x00, 0x00}},
      // BodySize 51200 = 0000 0000 0000 1100 1000 0000 0000, HeaderSize 24
      // = 0 0000 0001 1000, ContentSubType 3 = 0 0000 0011:
      // 00000000 00001100 10000000 0000|0000 00001100 0|000010|0 00000011
      {true,
       51200,
       nullptr,  // the default name
       {0x00, 0x0C, 0x80, 0x00, 0x0C, 0x04, 0x03, 0xCC, 0x0A, 0xF0, 's',  'l',
        'i',  'd',  'e',  '.',  'p',  'n',  'g',  0x85, 0x00, 0x00, 0x00, 0x00}},
      // BodySize 0x0ABCD, HeaderSize 7 + 3 + 126 + 5 = 141 = 0 0000 1000 1101:
      // 00000000 00001010 10111100 1101|0000 01000110 1|000010|0 00000001
      {false, 0xABCD, "n", {0x00, 0x0A, 0xBC, 0xD0, 0x46, 0x84, 0x01}},
  };
  const std::string longName(126, 'n');
  for (const Case& c : cases) {
    Encoder enc = Open(58);
    const Bytes pic = Picture(c.png, c.size);
    const char* name = c.name && std::string(c.name) == "n" ? longName.c_str() : c.name;
    ASSERT_EQ(APadSetSlide(enc.get(), pic.data(), pic.size(), name), APAD_OK);
    PadReader r(58);
    RunFrames(enc.get(), r, 1500);
    ASSERT_FALSE(r.objects.empty()) << c.size;
    const MotObject& o = r.objects[0];
    ASSERT_GE(o.header.size(), c.header.size());
    EXPECT_EQ(Bytes(o.header.begin(), o.header.begin() + static_cast<long>(c.header.size())),
              c.header);
    if (name == longName.c_str()) {
      EXPECT_EQ(o.header.size(), 141u);
      EXPECT_EQ(std::string(o.header.begin() + 10, o.header.begin() + 136), longName);
    } else {
      EXPECT_EQ(o.header.size(), c.header.size());
    }
    EXPECT_EQ(o.body, pic);
  }
}

// The data groups of one slide: types, transport id, segment sizes, last
// flags, repetition fields, continuity indices; the DGLI before each.
TEST(PadSlide, DataGroupsAndCarousel) {
  struct Case {
    int padBytes;
    size_t segmentSize;  // 16 frames of payload
  } cases[] = {{8, 64}, {34, 448}, {58, 832}, {198, 3072}};
  for (const Case& c : cases) {
    Encoder enc = Open(c.padBytes);
    const Bytes pic = Picture(false, 5000);
    ASSERT_EQ(APadSetSlide(enc.get(), pic.data(), pic.size(), "pic.jpg"), APAD_OK);
    PadReader r(c.padBytes);
    const size_t bodySegments = (pic.size() + c.segmentSize - 1) / c.segmentSize;
    // Enough frames for three rounds of the carousel.
    const int frames =
        static_cast<int>(3 * (pic.size() + 40 * bodySegments) / (c.segmentSize / 16)) + 50;
    RunFrames(enc.get(), r, frames);
    ASSERT_GE(r.objects.size(), 2u) << c.padBytes;
    for (const MotObject& o : r.objects) EXPECT_EQ(o.body, pic);
    ASSERT_EQ(r.dgliLengths.size(),
              r.motGroups.size() + (r.dgliLengths.size() > r.motGroups.size()));
    const int tid = r.motGroups[0].transportId;
    EXPECT_NE(tid, 0);
    int lastCi[16] = {}, seen[16] = {};
    int expectSegment = 0, expectType = 3;
    for (size_t i = 0; i < r.motGroups.size(); ++i) {
      const MotGroup& g = r.motGroups[i];
      EXPECT_EQ(g.transportId, tid);
      EXPECT_EQ(g.repetition, 0);
      EXPECT_EQ(g.repetitionCount, 0);
      EXPECT_EQ(g.type, expectType) << i;
      EXPECT_EQ(g.segment, expectSegment) << i;
      if (g.type == 4) {
        EXPECT_EQ(g.data.size(),
                  g.last ? pic.size() - (bodySegments - 1) * c.segmentSize : c.segmentSize);
        EXPECT_EQ(g.last, static_cast<size_t>(g.segment) + 1 == bodySegments);
      } else {
        EXPECT_TRUE(g.last);  // the header fits one segment
      }
      // Continuity: each body data group differs from the one before; the
      // header, repeated alone, keeps its index.
      if (seen[g.type]) {
        const int step = g.type == 4 && bodySegments > 1 ? 1 : 0;
        EXPECT_EQ(g.continuity, (lastCi[g.type] + step) % 16) << i;
      }
      seen[g.type] = 1;
      lastCi[g.type] = g.continuity;
      if (g.last) {
        expectSegment = 0;
        expectType = g.type == 3 ? 4 : 3;
      } else {
        ++expectSegment;
      }
    }
  }
}

TEST(PadSlide, ReplaceAndStop) {
  Encoder enc = Open(34);
  const Bytes a = Picture(false, 3000), b = Picture(true, 2000);
  ASSERT_EQ(APadSetSlide(enc.get(), a.data(), a.size(), "a.jpg"), APAD_OK);
  PadReader r(34);
  RunFrames(enc.get(), r, 60);
  const size_t before = r.motGroups.size();
  ASSERT_GT(before, 0u);
  ASSERT_EQ(APadSetSlide(enc.get(), b.data(), b.size(), "b.png"), APAD_OK);
  RunFrames(enc.get(), r, 400);
  ASSERT_FALSE(r.objects.empty());
  const int tidA = r.motGroups[0].transportId;
  const int tidB = r.objects[0].transportId;
  EXPECT_NE(tidA, tidB);
  EXPECT_EQ(r.objects[0].body, b);
  // After the data group in flight, only the new slide, from its header.
  size_t firstB = 0;
  while (r.motGroups[firstB].transportId == tidA) ++firstB;
  EXPECT_LE(firstB, before + 1);
  EXPECT_EQ(r.motGroups[firstB].type, 3);
  EXPECT_EQ(r.motGroups[firstB].segment, 0);
  for (size_t i = firstB; i < r.motGroups.size(); ++i) EXPECT_EQ(r.motGroups[i].transportId, tidB);
  // The same picture and name get the same transport id in a new encoder.
  Encoder again = Open(58);
  ASSERT_EQ(APadSetSlide(again.get(), b.data(), b.size(), "b.png"), APAD_OK);
  PadReader r2(58);
  RunFrames(again.get(), r2, 20);
  ASSERT_FALSE(r2.motGroups.empty());
  EXPECT_EQ(r2.motGroups[0].transportId, tidB);
  // Stopping: nothing after the data group in flight.
  ASSERT_EQ(APadSetSlide(enc.get(), nullptr, 0, nullptr), APAD_OK);
  RunFrames(enc.get(), r, 20);
  const size_t stopped = r.motGroups.size();
  RunFrames(enc.get(), r, 100);
  EXPECT_EQ(r.motGroups.size(), stopped);
  for (size_t i = r.fpadIndicator.size() - 100; i < r.fpadIndicator.size(); ++i) {
    EXPECT_EQ(r.fpadIndicator[i], 0);
  }
}

// Label and slide share the frames: both keep coming.
TEST(PadSlide, LabelAndSlideInTurn) {
  Encoder enc = Open(58);
  const Bytes pic = Picture(true, 20000);
  ASSERT_EQ(APadSetSlide(enc.get(), pic.data(), pic.size(), "x.png"), APAD_OK);
  ASSERT_EQ(APadSetLabel(enc.get(), "Label while a slide goes out", nullptr, nullptr), APAD_OK);
  PadReader r(58);
  RunFrames(enc.get(), r, 1200);
  ASSERT_FALSE(r.objects.empty());
  EXPECT_EQ(r.objects[0].body, pic);
  // One label data group for each MOT data group, after the first burst.
  EXPECT_GE(r.segments.size() + 2, r.motGroups.size());
  EXPECT_LE(r.segments.size(), r.motGroups.size() + 2);
}

}  // namespace
}  // namespace padtest
