#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace aenc::cli {
namespace {

// Temporary files in progress, for the interrupt handler. Only
// async-signal-safe calls touch them there.
constexpr int kSlots = 256;
constexpr int kPathBytes = 4096;
char tempPaths[kSlots][kPathBytes];
enum SlotState : int { kFree, kClaimed, kReady };
std::atomic<int> slotState[kSlots];

int Register(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slotState[i].compare_exchange_strong(expected, kClaimed)) continue;
    std::memcpy(tempPaths[i], path.c_str(), path.size() + 1);
    slotState[i].store(kReady);
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot >= 0) slotState[slot].store(kFree);
}

extern "C" void OnInterrupt(int sig) {
  for (int i = 0; i < kSlots; ++i) {
    if (slotState[i].load() == kReady) unlink(tempPaths[i]);
  }
  _exit(128 + sig);
}

mode_t FileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0644 & ~mask);
  }();
  return mode;
}

std::string Shown(const std::string& target) { return target == "-" ? "standard output" : target; }

}  // namespace

void InstallInterruptHandlers() {
  FileMode();
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A closed output pipe shows up as EPIPE from write().
  signal(SIGPIPE, SIG_IGN);
}

OutputFile::~OutputFile() {
  if (!committed_) Abort();
}

bool OutputFile::Open(const std::string& target, bool force, std::string& error) {
  target_ = target;
  if (target == "-") {
    fd_ = STDOUT_FILENO;
    direct_ = true;
    return true;
  }
  struct stat st {};
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      fd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) {
        error = target + ": " + std::strerror(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
    if (!force) {
      error = target + ": file exists (use -f/--force to replace it)";
      return false;
    }
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = dir + "." + name + ".aenc-XXXXXX";
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) {
    error = target + ": cannot create output: " + std::strerror(errno);
    return false;
  }
  temp_ = pattern;
  slot_ = Register(temp_);
  fchmod(fd_, FileMode());
  return true;
}

bool OutputFile::Write(const void* data, size_t bytes, std::string& error) {
  const char* p = static_cast<const char*>(data);
  if (direct_) return WriteOut(p, bytes, error);
  if (block_.size() + bytes > kBlockBytes) {
    if (!WriteOut(block_.data(), block_.size(), error)) return false;
    block_.clear();
    if (bytes > kBlockBytes) return WriteOut(p, bytes, error);
  }
  if (block_.capacity() < kBlockBytes) block_.reserve(kBlockBytes);
  block_.insert(block_.end(), p, p + bytes);
  return true;
}

bool OutputFile::WriteOut(const char* p, size_t bytes, std::string& error) {
  while (bytes > 0) {
    const ssize_t n = write(fd_, p, bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Shown(target_) + ": write error: " + std::strerror(errno);
      return false;
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (direct_) {
    committed_ = true;
    if (fd_ != STDOUT_FILENO && close(fd_) != 0) {
      error = Shown(target_) + ": write error: " + std::strerror(errno);
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    return true;
  }
  if (!WriteOut(block_.data(), block_.size(), error)) return false;
  block_.clear();
  if (fsync(fd_) != 0 && errno != EINVAL) {
    error = target_ + ": write error: " + std::strerror(errno);
    return false;
  }
  if (close(fd_) != 0) {
    fd_ = -1;
    error = target_ + ": write error: " + std::strerror(errno);
    return false;
  }
  fd_ = -1;
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    error = target_ + ": cannot rename into place: " + std::strerror(errno);
    return false;
  }
  Unregister(slot_);
  slot_ = -1;
  committed_ = true;
  return true;
}

void OutputFile::Abort() {
  if (fd_ >= 0 && fd_ != STDOUT_FILENO) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    Unregister(slot_);
    slot_ = -1;
    temp_.clear();
  }
  committed_ = true;
}

}  // namespace aenc::cli
