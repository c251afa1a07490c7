// SPDX-License-Identifier: MIT
#include "scheduler.h"

namespace apad {

// Hands out the group in progress until Finish() has moved index_ past the queue, then refills it
// with one label group or with a DGLI and its MOT group. New labels and slides are taken only at a
// refill, because queued groups point into the label slot and mot_. A new label's groups all go
// first; after that, label and slide alternate while both are present.
OutgoingGroup* Scheduler::Current() {
  if (index_ < count_) return &queue_[index_];
  count_ = index_ = 0;
  if (labels_->Take()) {
    labelNext_ = 0;
    labelBurst_ = labels_->ReadSlot().count;
  }
  if (slides_ && slides_->Take()) {
    motPart_ = 0;
    motSegment_ = 0;
  }
  const bool haveLabel = labels_->ReadSlot().count > 0;
  const bool haveSlide = slides_ && slides_->ReadSlot().active;
  bool label;
  if (haveLabel && labelBurst_ > 0) {
    --labelBurst_;
    label = true;
  } else if (haveLabel && haveSlide) {
    label = !lastWasLabel_;
  } else if (haveLabel || haveSlide) {
    label = haveLabel;
  } else {
    return nullptr;
  }
  lastWasLabel_ = label;
  if (label ? !NextLabelGroup() : !NextMotGroup()) return nullptr;
  return &queue_[0];
}

bool Scheduler::NextLabelGroup() {
  const LabelGroups& l = labels_->ReadSlot();
  if (labelNext_ >= l.count) labelNext_ = 0;
  queue_[0] = {l.bytes[labelNext_], l.size[labelNext_], 0, kAppLabelStart, kAppLabelContinuation};
  count_ = 1;
  labelNext_ = (labelNext_ + 1) % l.count;
  return true;
}

bool Scheduler::NextMotGroup() {
  const Slide& s = slides_->ReadSlot();
  const uint8_t* part = motPart_ == 0 ? s.header : s.body;
  const size_t partSize = motPart_ == 0 ? s.headerSize : s.bodySize;
  const size_t offset = static_cast<size_t>(motSegment_) * segmentBytes_;
  // The last segment takes what is left: a 1000-byte part in 448-byte segments gives 448, 448 and
  // 104.
  const size_t size = partSize - offset < segmentBytes_ ? partSize - offset : segmentBytes_;
  const bool last = offset + size >= partSize;

  MotSegment segment;
  segment.type = motPart_ == 0 ? kDataGroupMotHeader : kDataGroupMotBody;
  Continuity& c = continuity_[motPart_];
  // The index, kept per part, moves on modulo 16 only when the segment or slide differs from that
  // part's last one, so a repeated one-segment header keeps its index.
  if (c.any && (c.transportId != s.transportId || c.segment != motSegment_)) {
    c.index = (c.index + 1) & 0xF;
  }
  c.any = true;
  c.transportId = s.transportId;
  c.segment = motSegment_;
  segment.continuity = c.index;
  segment.transportId = s.transportId;
  segment.number = motSegment_;
  segment.last = last;
  segment.data = part + offset;
  segment.size = size;
  const size_t groupSize = BuildMotDataGroup(segment, mot_);
  BuildDgli(groupSize, dgli_);

  queue_[0] = {dgli_, kDgliBytes, 0, kAppDgli, 0};
  queue_[1] = {mot_, groupSize, 0, kAppMotStart, kAppMotContinuation};
  count_ = 2;

  if (!last) {
    ++motSegment_;
  } else {
    motSegment_ = 0;
    motPart_ ^= 1;
  }
  return true;
}

}  // namespace apad
