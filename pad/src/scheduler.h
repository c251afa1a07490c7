// SPDX-License-Identifier: MIT
// Which data group goes out next: the label's and the slide's in turn, a
// new label first and whole, the slide as a carousel of its header and body
// segments, each MOT data group right after its DGLI.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dynamic_label.h"
#include "mailbox.h"
#include "mot_data_group.h"
#include "slide.h"

namespace apad {

// X-PAD application types.
inline constexpr uint8_t kAppEndMarker = 0;
inline constexpr uint8_t kAppDgli = 1;
inline constexpr uint8_t kAppLabelStart = 2;
inline constexpr uint8_t kAppLabelContinuation = 3;
inline constexpr uint8_t kAppMotStart = 12;
inline constexpr uint8_t kAppMotContinuation = 13;

// A data group being sent.
struct OutgoingGroup {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t sent = 0;
  uint8_t startType = 0;
  uint8_t continuationType = 0;  // 0: cannot continue (a DGLI)
};

// The largest MOT segment: 16 frames of the largest X-PAD's payload (192).
inline constexpr size_t kMaxMotSegmentBytes = 16 * 192;

class Scheduler {
 public:
  // slides may be null (no slideshow).
  Scheduler(Mailbox<LabelGroups>* labels, Mailbox<Slide>* slides, size_t motSegmentBytes)
      : labels_(labels), slides_(slides), segmentBytes_(motSegmentBytes) {}

  // The data group to send bytes of, or null when there is nothing to send.
  // New labels and slides are taken here, between data groups.
  OutgoingGroup* Current();
  // The current data group has been sent whole.
  void Finish() { ++index_; }

 private:
  bool NextLabelGroup();
  bool NextMotGroup();

  Mailbox<LabelGroups>* labels_;
  Mailbox<Slide>* slides_;
  size_t segmentBytes_;

  OutgoingGroup queue_[2];
  int count_ = 0, index_ = 0;

  int labelNext_ = 0;
  int labelBurst_ = 0;
  bool lastWasLabel_ = false;

  // Carousel position: part 0 header, 1 body; segment number.
  int motPart_ = 0;
  uint16_t motSegment_ = 0;
  struct Continuity {
    bool any = false;
    uint8_t index = 0;
    uint16_t transportId = 0;
    uint16_t segment = 0;
  } continuity_[2];

  uint8_t dgli_[kDgliBytes];
  uint8_t mot_[kMaxMotSegmentBytes + kMotDataGroupOverhead];
};

}  // namespace apad
