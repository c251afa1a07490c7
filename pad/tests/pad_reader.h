// SPDX-License-Identifier: MIT
// A small DAB PAD reader for the tests, written from EN 300 401 7.4 and
// 5.3.3, TS 102 980 and EN 301 234 on its own (it shares no code with the
// encoder): it takes each frame's PAD bytes as they sit at the end of the
// frame, reads the F-PAD and the X-PAD backwards, reassembles data groups
// per application, checks every CRC and padding byte, and rebuilds labels,
// DL Plus commands and MOT objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace padtest {

using Bytes = std::vector<uint8_t>;

// The standard CRC (poly 0x1021, preset 0xFFFF, inverted), written again
// from its definition.
uint16_t Crc(const uint8_t* data, size_t size);

struct Segment {
  bool toggle, first, last;
  int number;   // from the prefix (0 for the first)
  int charset;  // first segment only
  std::string text;
};

struct DlPlusTag {
  int contentType, start, length;
};

struct DlPlusCommand {
  bool toggle, first, last, link;
  int cid;
  bool itemToggle, itemRunning;
  std::vector<DlPlusTag> tags;
};

struct MotGroup {
  int type, continuity, repetition;
  bool last;
  int segment;
  int transportId;
  int repetitionCount;
  Bytes data;
};

struct Label {
  bool toggle;
  int charset;
  std::string text;
  int segments;
  long completedAtFrame;
};

struct MotObject {
  int transportId;
  Bytes header;
  Bytes body;
  long completedAtFrame;
};

class PadReader {
 public:
  explicit PadReader(int padBytes) : padBytes_(padBytes) {}

  // One frame's PAD bytes; returns false (and sets error()) on anything
  // that breaks the rules.
  bool Frame(const uint8_t* pad);

  const std::string& error() const { return error_; }
  long frames() const { return frame_; }

  // Everything read so far, in order.
  std::vector<Segment> segments;
  std::vector<DlPlusCommand> dlPlus;
  std::vector<Label> labels;
  std::vector<MotGroup> motGroups;
  std::vector<MotObject> objects;
  std::vector<int> dgliLengths;
  // Per frame: the X-PAD bytes used (CI list and subfields).
  std::vector<size_t> xpadUsed;
  std::vector<int> fpadIndicator;

 private:
  bool Fail(const std::string& why);
  bool Subfield(int app, const uint8_t* data, size_t size);
  bool LabelBytes(bool start, const uint8_t* data, size_t size);
  bool MotBytes(bool start, const uint8_t* data, size_t size);
  bool LabelGroup(const Bytes& g);
  bool MotDataGroup(const Bytes& g);

  int padBytes_;
  long frame_ = 0;
  std::string error_;
  int lastApp_ = -1;  // short X-PAD: the application a CI flag 0 frame continues
  Bytes dl_;
  size_t dlWant_ = 0;
  bool dlOpen_ = false;
  Bytes mot_;
  bool motOpen_ = false;
  int nextDgli_ = -1;
  size_t motWant_ = 0;
  // Label assembly: segments of the current toggle.
  std::map<int, Segment> pending_;
  int pendingToggle_ = -1;
  // MOT assembly per transport id: header and body segments.
  struct Parts {
    std::map<int, Bytes> header, body;
    int headerLast = -1, bodyLast = -1;
    bool done = false;
  };
  std::map<int, Parts> parts_;
};

}  // namespace padtest
