// SPDX-License-Identifier: MIT
// The encoder behind the APadEncoder handle: the stream's mode, the label
// and slide hand-over from the setters, and the frame thread's scheduler.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dynamic_label.h"
#include "mailbox.h"
#include "scheduler.h"
#include "slide.h"

namespace apad {

enum class Mode { kFPadOnly, kShortXPad, kVariableXPad };

class Encoder {
 public:
  // Null when padBytes is invalid (error set to APAD_ERROR_PAD_LENGTH) or
  // memory is short (APAD_ERROR_NO_MEMORY).
  static Encoder* Create(int padBytes, int* error);

  int SetLabel(const char* text, const char* artist, const char* title);
  int SetSlide(const uint8_t* data, size_t size, const char* name);
  void NextFrame(uint8_t* out);

  int padBytes() const { return padBytes_; }
  int Fail(int code) {
    lastError_.store(code, std::memory_order_relaxed);
    return code;
  }
  int TakeError() { return lastError_.exchange(0, std::memory_order_relaxed); }

 private:
  Encoder(int padBytes, Mode mode, std::unique_ptr<Slide[]> slides);

  const int padBytes_;
  const Mode mode_;
  std::atomic<int> lastError_{0};

  // Setter side, under the mutex.
  std::mutex setters_;
  bool labelToggle_ = true;  // flipped before each label: the first has 0
  bool itemToggle_ = false;
  bool anyItem_ = false;
  size_t itemTitleSize_ = 0, itemArtistSize_ = 0;
  uint8_t itemTitle_[kMaxLabelBytes] = {}, itemArtist_[kMaxLabelBytes] = {};
  uint16_t lastTransportId_ = 0;

  LabelGroups labelSlots_[3];
  Mailbox<LabelGroups> labels_;
  std::unique_ptr<Slide[]> slideSlots_;  // null without variable size X-PAD
  Mailbox<Slide> slides_;

  // Frame side.
  Scheduler scheduler_;
};

}  // namespace apad
