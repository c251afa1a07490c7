// SPDX-License-Identifier: MIT
// A progress bar on standard error: percent, elapsed time, speed as a
// multiple of real time and time left (and a VBR encode's mean bit rate).
#pragma once

#include <chrono>
#include <cstdint>

namespace aenc::cli {

class Progress {
 public:
  Progress(bool enabled, int64_t totalFrames, int rate);
  void Update(int64_t framesDone, bool force = false);
  // VBR: the mean bit rate so far, shown after the speed.
  void SetMeanKbps(double kbps) { kbps_ = kbps; }
  // Draws the final state and ends the line.
  void Finish();

 private:
  bool enabled_;
  int64_t total_;
  int rate_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
  int64_t done_ = 0;
  double kbps_ = -1.0;  // below 0: not shown
};

// Ends the progress line with a newline if one is drawn and not yet ended,
// so that what follows (the shell's prompt) starts on a line of its own.
// Async-signal-safe: the handlers of terminating signals call it.
void EndProgressLine();

}  // namespace aenc::cli
