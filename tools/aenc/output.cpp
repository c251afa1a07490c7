// SPDX-License-Identifier: MIT
#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "names.h"
#include "progress.h"
#include "write_all.h"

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

void RemoveTemporaryFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (slotState[i].load() == kReady) unlink(tempPaths[i]);
  }
}

extern "C" void OnTerminatingSignal(int sig) {
  RemoveTemporaryFiles();
  EndProgressLine();
  _exit(128 + sig);
}

// Faults and aborts: the files go, then the signal's own action (a core
// dump) follows, as the handler was reset when it was entered.
extern "C" void OnFault(int sig) {
  RemoveTemporaryFiles();
  EndProgressLine();
  raise(sig);
}

}  // namespace

std::string ResolveLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(p.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return p;
    target.resize(static_cast<size_t>(n));
    if (target.empty() || target[0] != '/') {
      const size_t slash = p.rfind('/');
      if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    }
    p = target;
  }
  return p;  // a loop: the open reports it
}

namespace {

// ".NAME.aenc-XXXXXX" beside the target, with NAME shortened (at a
// character boundary of UTF-8) where the whole would exceed the file
// system's limit for a name.
std::string TemporaryPattern(const std::string& dir, const std::string& name) {
  constexpr size_t kAdded = 1 + 12;  // "." and ".aenc-XXXXXX"
  long max = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (max <= 0) max = 255;
  // The whole path must stay below PATH_MAX too.
  const long pathRoom = static_cast<long>(PATH_MAX - 1 - dir.size());
  if (pathRoom < max) max = pathRoom;
  std::string kept = name;
  if (kept.size() + kAdded > static_cast<size_t>(max)) {
    size_t keep = static_cast<size_t>(max) > kAdded ? static_cast<size_t>(max) - kAdded : 1;
    while (keep > 1 && (static_cast<unsigned char>(kept[keep]) & 0xC0) == 0x80) --keep;
    kept.resize(keep);
  }
  return dir + "." + kept + ".aenc-XXXXXX";
}

mode_t FileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0644 & ~mask);
  }();
  return mode;
}

}  // namespace

namespace {

// The directory that holds path, without the trailing slash ("." for a
// bare name, "/" at the root).
std::string Parent(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  size_t keep = slash;
  while (keep > 0 && path[keep - 1] == '/') --keep;
  return keep == 0 ? "/" : path.substr(0, keep);
}

}  // namespace

bool CheckOutputName(const std::string& target, bool directoryMayBeMissing, std::string& error) {
  if (target == "-") return true;
  const std::string shown = ShownName(target);
  const std::string resolved = ResolveLinks(target);
  struct stat st {};
  if (stat(resolved.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = shown + ": is a directory";
      return false;
    }
    if (!S_ISREG(st.st_mode)) return true;  // a device or a pipe, written as it is
  }
  if (resolved.size() >= PATH_MAX) {
    error = shown + ": output name too long: its path has " + std::to_string(resolved.size()) +
            " bytes, more than the " + std::to_string(PATH_MAX - 1) +
            " the system takes (PATH_MAX)";
    return false;
  }
  // The nearest directory that exists: the output's own, or with -O one of
  // those above it, where the missing ones will be created.
  std::string dir = Parent(resolved);
  for (;;) {
    if (stat(dir.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      errno = ENOTDIR;
    }
    const int err = errno;
    if (err != ENOENT || !directoryMayBeMissing || dir == "." || dir == "/") {
      error = shown + ": cannot create output in " + ShownName(Parent(resolved)) + ": " +
              std::strerror(err);
      return false;
    }
    dir = Parent(dir);
  }
  const size_t slash = resolved.rfind('/');
  const size_t nameBytes =
      slash == std::string::npos ? resolved.size() : resolved.size() - slash - 1;
  long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (nameBytes > static_cast<size_t>(nameMax)) {
    error = shown + ": output name too long: its file name has " + std::to_string(nameBytes) +
            " bytes, more than the " + std::to_string(nameMax) +
            " the file system takes (NAME_MAX)";
    return false;
  }
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    const int err = errno;
    error = shown + ": cannot create output in " + ShownName(dir) + ": " + std::strerror(err);
    return false;
  }
  return true;
}

bool MakeDirectories(const std::string& path, std::string& error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    if (path[at - 1] == '/') continue;  // "a//b" and a trailing slash
    const std::string prefix = path.substr(0, at);
    if (mkdir(prefix.c_str(), 0777) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    error = ShownName(prefix) + ": " +
            (err == EEXIST ? std::string("exists and is not a directory") : std::strerror(err));
    return false;
  }
  return true;
}

void InstallInterruptHandlers() {
  FileMode();
  // Every signal whose default action ends the process, except those that
  // are ignored already (nohup, a background job) and SIGPIPE: a closed
  // output pipe shows up as EPIPE from write().
  const int terminating[] = {
      SIGHUP,    SIGINT,    SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2,
      SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
      SIGPWR,
#endif
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
  };
  const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
  auto install = [](int sig, void (*handler)(int), int flags) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    // Keep what the caller chose to ignore, and a handler someone else
    // installed (a sanitizer's, for faults).
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  };
  for (int sig : terminating) install(sig, OnTerminatingSignal, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, OnTerminatingSignal, 0);
  for (int sig : faults) install(sig, OnFault, SA_RESETHAND | SA_NODEFER);
  signal(SIGPIPE, SIG_IGN);
}

OutputFile::~OutputFile() {
  if (!committed_) Abort();
}

bool OutputFile::Open(const std::string& target, bool force, std::string& error) {
  target_ = target;
  shown_ = ShownOutput(target);
  if (target == "-") {
    fd_ = STDOUT_FILENO;
    direct_ = true;
    return true;
  }
  // Written through symbolic links: the file they lead to is replaced, and
  // the temporary file lies beside it.
  target_ = ResolveLinks(target);
  struct stat st {};
  mode_t mode = FileMode();
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) {
        error = shown_ + ": " + std::strerror(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
    if (!force) {
      error = shown_ + ": file exists (use -f/--force to replace it)";
      return false;
    }
    mode = st.st_mode & 0777;  // the replaced file keeps its permissions
  }
  const size_t slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = TemporaryPattern(dir, name);
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) {
    error = shown_ + ": cannot create output: " + std::strerror(errno);
    return false;
  }
  temp_ = pattern;
  slot_ = Register(temp_);
  fchmod(fd_, mode);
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

bool OutputFile::WriteAt(const void* data, size_t bytes, int64_t offset, std::string& error) {
  if (!WriteAllAt(fd_, data, bytes, static_cast<off_t>(offset))) {
    error = shown_ + ": write error: " + std::strerror(errno);
    return false;
  }
  // Write-back starts now, on this thread, rather than all of it in the
  // fsync before the rename.
  sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(bytes),
                  SYNC_FILE_RANGE_WRITE);
  return true;
}

bool OutputFile::WriteOut(const char* p, size_t bytes, std::string& error) {
  if (WriteAll(fd_, p, bytes)) return true;
  error = shown_ + ": write error: " + std::strerror(errno);
  return false;
}

bool OutputFile::Commit(std::string& error) {
  if (direct_) {
    committed_ = true;
    if (fd_ != STDOUT_FILENO && close(fd_) != 0) {
      error = shown_ + ": write error: " + std::strerror(errno);
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    return true;
  }
  if (!WriteOut(block_.data(), block_.size(), error)) return false;
  block_.clear();
  if (fsync(fd_) != 0 && errno != EINVAL) {
    error = shown_ + ": write error: " + std::strerror(errno);
    return false;
  }
  if (close(fd_) != 0) {
    fd_ = -1;
    error = shown_ + ": write error: " + std::strerror(errno);
    return false;
  }
  fd_ = -1;
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    error = shown_ + ": cannot rename into place: " + std::strerror(errno);
    return false;
  }
  Unregister(slot_);
  slot_ = -1;
  committed_ = true;
  return true;
}

std::string OutputFile::scratchDirectory() const {
  if (!temp_.empty()) {
    const size_t slash = temp_.rfind('/');
    return slash == std::string::npos ? "" : temp_.substr(0, slash);
  }
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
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
