// SPDX-License-Identifier: MIT
// Dynamic Label segments, the toggle bit, repetition and DL Plus tags, as
// the reader reassembles them from the frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pad_test_util.h"

namespace padtest {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// The first cycle of segments of one label.
std::vector<Segment> FirstCycle(const PadReader& r) {
  std::vector<Segment> out;
  for (const Segment& s : r.segments) {
    out.push_back(s);
    if (s.last) break;
  }
  return out;
}

TEST(PadLabel, Segmentation) {
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC";
  struct Case {
    std::string label;
    std::vector<size_t> segments;
  } cases[] = {
      {"A", {1}},
      {std::string(16, 'a'), {16}},
      {std::string(17, 'a'), {16, 1}},
      {std::string(128, 'a'), {16, 16, 16, 16, 16, 16, 16, 16}},
      // A 16-byte cut would split the two-byte character: the segment ends
      // before it.
      {std::string(15, 'a') + e + "b", {15, 3}},
      {Repeat(euro, 20), {15, 15, 15, 15}},
      // 128 bytes of two-byte characters split evenly at boundaries.
      {Repeat(e, 64), {16, 16, 16, 16, 16, 16, 16, 16}},
      // 126 bytes of three-byte characters: at boundaries 9 segments, so
      // plain 16-byte cuts.
      {Repeat(euro, 42), {16, 16, 16, 16, 16, 16, 16, 14}},
  };
  for (int padBytes : {6, 8, 34, 58}) {
    for (const Case& c : cases) {
      Encoder enc = Open(padBytes);
      ASSERT_EQ(APadSetLabel(enc.get(), c.label.c_str(), nullptr, nullptr), APAD_OK);
      PadReader r(padBytes);
      RunFrames(enc.get(), r, 400);
      ASSERT_FALSE(r.labels.empty()) << padBytes << " " << c.label;
      EXPECT_EQ(r.labels[0].text, c.label);
      EXPECT_EQ(r.labels[0].charset, 0xF);
      EXPECT_FALSE(r.labels[0].toggle);
      const auto cycle = FirstCycle(r);
      ASSERT_EQ(cycle.size(), c.segments.size()) << padBytes << " " << c.label;
      for (size_t i = 0; i < cycle.size(); ++i) {
        EXPECT_EQ(cycle[i].text.size(), c.segments[i]) << i;
        EXPECT_EQ(cycle[i].number, static_cast<int>(i));
        EXPECT_EQ(cycle[i].first, i == 0);
        EXPECT_EQ(cycle[i].last, i + 1 == cycle.size());
      }
      // The label repeats, its segments in order.
      ASSERT_GT(r.segments.size(), 2 * cycle.size());
      for (size_t i = 0; i < r.segments.size(); ++i) {
        EXPECT_EQ(r.segments[i].number, static_cast<int>(i % cycle.size()));
      }
      EXPECT_TRUE(r.dlPlus.empty());
    }
  }
}

TEST(PadLabel, ToggleChangesWithEachLabel) {
  for (int padBytes : {6, 34}) {
    Encoder enc = Open(padBytes);
    PadReader r(padBytes);
    const char* texts[] = {"One", "Two", "Two", "Three is a longer label than sixteen bytes"};
    for (const char* t : texts) {
      ASSERT_EQ(APadSetLabel(enc.get(), t, nullptr, nullptr), APAD_OK);
      RunFrames(enc.get(), r, 100);
    }
    ASSERT_EQ(r.labels.size(), 4u) << padBytes;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.labels[i].text, texts[i]);
      EXPECT_EQ(r.labels[i].toggle, i % 2 == 1) << i;
    }
    // Stopping the label: only what was in flight goes on.
    ASSERT_EQ(APadSetLabel(enc.get(), nullptr, nullptr, nullptr), APAD_OK);
    RunFrames(enc.get(), r, 10);
    const size_t before = r.segments.size();
    RunFrames(enc.get(), r, 50);
    EXPECT_EQ(r.segments.size(), before);
  }
}

// A new label goes out first and whole, also while a large slide is sent.
TEST(PadLabel, NewLabelDoesNotWaitForTheSlide) {
  Encoder enc = Open(34);
  const Bytes pic = Picture(false, 40000);
  ASSERT_EQ(APadSetSlide(enc.get(), pic.data(), pic.size(), "big.jpg"), APAD_OK);
  ASSERT_EQ(APadSetLabel(enc.get(), "First label", nullptr, nullptr), APAD_OK);
  PadReader r(34);
  RunFrames(enc.get(), r, 300);
  ASSERT_EQ(r.labels.size(), 1u);
  const std::string second = std::string(100, 'x') + " second label";
  ASSERT_EQ(APadSetLabel(enc.get(), second.c_str(), nullptr, nullptr), APAD_OK);
  RunFrames(enc.get(), r, 60);
  ASSERT_EQ(r.labels.size(), 2u);
  EXPECT_EQ(r.labels[1].text, second);
  EXPECT_TRUE(r.objects.empty());  // the slide is far from done
  // One MOT data group of 448 + 11 bytes at 28 payload bytes a frame, then
  // 8 segments: within 17 + 7 frames.
  EXPECT_LE(r.labels[1].completedAtFrame, 300 + 24);
  RunFrames(enc.get(), r, 2000);
  ASSERT_FALSE(r.objects.empty());
  EXPECT_EQ(r.objects[0].body, pic);
}

TEST(PadLabel, DlPlusTags) {
  const std::string e = "\xC3\xA9";
  struct Case {
    std::string label;
    std::string artist, title;    // empty: NULL
    std::vector<DlPlusTag> tags;  // in sent order: title first
  } cases[] = {
      {"Artist Name - Song Title", "Artist Name", "Song Title", {{1, 14, 10}, {4, 0, 11}}},
      {"Now playing Song by Band", "Band", "Song", {{1, 12, 4}, {4, 20, 4}}},
      // Markers in characters, not in bytes of UTF-8: the title starts at
      // byte 8 and has 5 bytes.
      {"Caf" + e + " - " + e + "t" + e, "Caf" + e, e + "t" + e, {{1, 7, 3}, {4, 0, 4}}},
      // Björk - Jóga: the title is the 4 characters from the 9th on.
      {"Bj\xC3\xB6rk - J\xC3\xB3ga", "Bj\xC3\xB6rk", "J\xC3\xB3ga", {{1, 8, 4}, {4, 0, 5}}},
      // Three- and four-byte characters before the title.
      {"\xE2\x82\xAC\xF0\x9F\x8E\xB5 Song", "", "Song", {{1, 3, 4}}},
      // Only the title occurs.
      {"Song Title on Radio", "Someone Else", "Song Title", {{1, 0, 10}}},
      // The artist is looked up outside the title.
      {"Abba - Abba", "Abba", "Abba", {{1, 0, 4}, {4, 7, 4}}},
      // Neither: no DL Plus command.
      {"Radio One", "X", "Y", {}},
      {"Radio One", "", "", {}},
  };
  for (const Case& c : cases) {
    Encoder enc = Open(34);
    ASSERT_EQ(
        APadSetLabel(enc.get(), c.label.c_str(), c.artist.empty() ? nullptr : c.artist.c_str(),
                     c.title.empty() ? nullptr : c.title.c_str()),
        APAD_OK);
    PadReader r(34);
    RunFrames(enc.get(), r, 200);
    ASSERT_FALSE(r.labels.empty());
    if (c.tags.empty()) {
      EXPECT_TRUE(r.dlPlus.empty()) << c.label;
      continue;
    }
    ASSERT_FALSE(r.dlPlus.empty()) << c.label;
    const DlPlusCommand& d = r.dlPlus[0];
    EXPECT_EQ(d.cid, 0);
    EXPECT_TRUE(d.itemRunning);
    EXPECT_FALSE(d.itemToggle);
    EXPECT_EQ(d.link, r.labels[0].toggle);
    EXPECT_EQ(d.toggle, r.labels[0].toggle);
    EXPECT_TRUE(d.first && d.last);
    ASSERT_EQ(d.tags.size(), c.tags.size()) << c.label;
    for (size_t i = 0; i < c.tags.size(); ++i) {
      EXPECT_EQ(d.tags[i].contentType, c.tags[i].contentType) << c.label;
      EXPECT_EQ(d.tags[i].start, c.tags[i].start) << c.label;
      EXPECT_EQ(d.tags[i].length, c.tags[i].length) << c.label;
      // The tagged characters are the title's or the artist's bytes.
      const std::string& text = r.labels[0].text;
      auto byteOf = [&](int character) {
        size_t at = 0;
        for (int k = 0; k < character && at < text.size(); ++k) {
          ++at;
          while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
        }
        return at;
      };
      const size_t from = byteOf(d.tags[i].start);
      const size_t to = byteOf(d.tags[i].start + d.tags[i].length);
      EXPECT_EQ(text.substr(from, to - from),
                i == 0 && c.tags[i].contentType == 1 ? c.title : c.artist);
    }
    // Each cycle: the segments, then the command right after the last one.
    EXPECT_GE(r.dlPlus.size(), 2u);
  }
}

TEST(PadLabel, DlPlusItemToggle) {
  Encoder enc = Open(34);
  PadReader r(34);
  struct Step {
    const char* label;
    const char* artist;
    const char* title;
    bool itemToggle;
  } steps[] = {
      {"A - B", "A", "B", false},
      {"Now: A - B", "A", "B", false},  // same item, another label
      {"A - C", "A", "C", true},        // new item
      {"Radio", nullptr, nullptr, true},
      {"A - C", "A", "C", true},  // same as the last item with DL Plus
      {"D - C", "D", "C", false},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(APadSetLabel(enc.get(), s.label, s.artist, s.title), APAD_OK);
    const size_t before = r.dlPlus.size();
    RunFrames(enc.get(), r, 40);
    if (!s.artist) {
      EXPECT_EQ(r.dlPlus.size(), before);
      continue;
    }
    ASSERT_GT(r.dlPlus.size(), before);
    EXPECT_EQ(r.dlPlus.back().itemToggle, s.itemToggle) << s.label;
    EXPECT_EQ(r.dlPlus.back().link, r.labels.back().toggle) << s.label;
  }
}

}  // namespace
}  // namespace padtest
