// SPDX-License-Identifier: MIT
#include "progress.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace aenc::cli {
namespace {

// Whether a progress line is on the terminal without its newline.
std::atomic<bool> lineOpen{false};
// EndProgressLine touches this flag inside signal handlers. An atomic built on a lock could hang
// there if the signal had interrupted the thread holding that lock, so the build stops instead.
static_assert(std::atomic<bool>::is_always_lock_free);

// Rounds to the nearest second and shows minutes without hours: 3725.4 s gives 62:05. The modulo
// wraps at 6000 minutes, which keeps the minutes to four digits.
void Clock(double seconds, char* out, size_t size) {
  const long s = static_cast<long>(seconds + 0.5) % 360000;
  std::snprintf(out, size, "%02ld:%02ld", s / 60, s % 60);
}

}  // namespace

Progress::Progress(bool enabled, int64_t totalFrames, int rate)
    : enabled_(enabled),
      total_(totalFrames),
      rate_(rate),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

void Progress::Update(int64_t done, bool force) {
  if (!enabled_) return;
  done_ = done;
  const auto now = std::chrono::steady_clock::now();
  // The first call draws at once because drawn_ is still false. A skipped call has already stored
  // done_, so Finish can show a count that never reached the screen.
  if (!force && drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double audio = static_cast<double>(done) / rate_;
  const double speed = elapsed > 0 ? audio / elapsed : 0.0;
  char el[48], left[48], rate[48] = "";
  Clock(elapsed, el, sizeof el);
  if (kbps_ >= 0) std::snprintf(rate, sizeof rate, " %6.1f kbit/s ", kbps_);
  lineOpen.store(true);  // before the line: a signal while it is drawn still ends it
  if (total_ > 0) {
    const double fraction =
        done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
    const int width = 30, filled = static_cast<int>(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = '\0';
    // Audio still to encode divided by the speed: 5 s of audio at 10x leaves 0.5 s. It goes
    // negative once done passes total_, hence the clamp at 0 below.
    const double remaining = speed > 0 ? (static_cast<double>(total_ - done) / rate_) / speed : 0.0;
    Clock(remaining > 0 ? remaining : 0, left, sizeof left);
    std::fprintf(stderr, "\r[%s] %3d%%  %s elapsed  %6.1fx  %s left %s", bar,
                 static_cast<int>(fraction * 100), el, speed, left, rate);
  } else {
    std::fprintf(stderr, "\r%8.1f s encoded  %s elapsed  %6.1fx %s", audio, el, speed, rate);
  }
  std::fflush(stderr);
}

// Clearing enabled_ makes a second Finish, or a late Update, do nothing, so the finished line is
// not redrawn.
void Progress::Finish() {
  if (!enabled_ || !drawn_) return;
  Update(done_, true);
  std::fprintf(stderr, "\n");
  lineOpen.store(false);
  enabled_ = false;
}

void EndProgressLine() {
  // The exchange lets just one caller see true, so repeated calls add one newline. write is used
  // because stdio is not async-signal-safe.
  if (lineOpen.exchange(false)) {
    const ssize_t n = write(STDERR_FILENO, "\n", 1);
    (void)n;
  }
}

}  // namespace aenc::cli
