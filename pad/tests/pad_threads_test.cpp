// SPDX-License-Identifier: MIT
// Labels and slides set from other threads while frames are made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pad_test_util.h"

namespace padtest {
namespace {

TEST(PadThreads, SettersWhileFramesRun) {
  Encoder enc = Open(34);
  const Bytes a = Picture(false, 1500), b = Picture(true, 900);
  std::atomic<long> frame{0};
  std::atomic<bool> stop{false};
  // Each setter waits for some frames between its calls, so that labels get
  // out whole; the calls still land at any point of a frame.
  auto every = [&](long frames, auto set) {
    long next = 0;
    for (int i = 0; !stop.load(); ++i) {
      while (frame.load() < next && !stop.load()) std::this_thread::yield();
      set(i);
      next = frame.load() + frames;
    }
  };
  std::thread labels(every, 40, [&](int i) {
    const std::string title = "Title " + std::to_string(i);
    const std::string t = "Label number " + std::to_string(i) + " - " + title;
    EXPECT_EQ(APadSetLabel(enc.get(), t.c_str(), nullptr, title.c_str()), APAD_OK);
  });
  std::thread slides(every, 25, [&](int i) {
    const Bytes& p = i % 2 ? a : b;
    EXPECT_EQ(APadSetSlide(enc.get(), p.data(), p.size(), i % 2 ? "a.jpg" : "b.png"), APAD_OK);
  });
  PadReader r(34);
  uint8_t pad[34];
  for (int i = 0; i < 6000; ++i) {
    ASSERT_EQ(APadNextFrame(enc.get(), pad), 34);
    ASSERT_TRUE(r.Frame(pad)) << r.error();
    frame.store(i + 1);
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  stop = true;
  labels.join();
  slides.join();
  EXPECT_GT(r.labels.size(), 10u);
  for (const Label& l : r.labels) EXPECT_EQ(l.text.rfind("Label number ", 0), 0u) << l.text;
  EXPECT_FALSE(r.dlPlus.empty());
}

}  // namespace
}  // namespace padtest
