// SPDX-License-Identifier: MIT
// A wait-free hand-over of the latest value from setter threads to the
// frame thread: three slots, one the writer fills, one the reader uses and
// one in between. Writers must be serialised by the caller; the reader never
// blocks and never copies.
#pragma once

#include <atomic>
#include <cstdint>

namespace apad {

template <class T>
class Mailbox {
 public:
  explicit Mailbox(T* slots) : slots_(slots) {}
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // Writer: the slot to fill, then Publish() to hand it over.
  T& WriteSlot() { return slots_[write_]; }
  void Publish() {
    const uint8_t previous =
        middle_.exchange(static_cast<uint8_t>(write_ | kFresh), std::memory_order_acq_rel);
    write_ = previous & kIndex;
  }

  // Reader: takes the latest published slot if there is a new one (the one
  // it held goes back to the writers). Returns true when it did.
  bool Take() {
    if (!(middle_.load(std::memory_order_acquire) & kFresh)) return false;
    const uint8_t previous = middle_.exchange(read_, std::memory_order_acq_rel);
    read_ = previous & kIndex;
    return true;
  }
  const T& ReadSlot() const { return slots_[read_]; }

 private:
  static constexpr uint8_t kIndex = 0x3, kFresh = 0x4;
  T* slots_;
  uint8_t write_ = 0;
  std::atomic<uint8_t> middle_{1};
  uint8_t read_ = 2;
};

}  // namespace apad
