// SPDX-License-Identifier: MIT
#include "spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "names.h"
#include "write_all.h"

namespace aenc::cli {

// Collects a stream in block_ and spills it to a temporary file that can be read back from its
// start. Write flushes block_ to fd_ when the next piece would not fit; Fill, Rewind and CopyTo
// flush first, so the file holds the bytes in the order they came. Open has to succeed before the
// other calls, and the destructor closes the descriptor.
SpillFile::~SpillFile() {
  if (fd_ >= 0) close(fd_);
}

bool SpillFile::Open(const std::string& dir, const std::string& shown, std::string& error) {
  shown_ = shown;
  const std::string where = dir.empty() ? "." : dir;
  fd_ = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // File systems without unnamed files: a named one, unlinked at once.
    std::string pattern = (dir.empty() ? std::string() : dir + "/") + ".aenc-spill-XXXXXX";
    // mkostemp writes the name it chose into pattern, so unlink removes that very file; the open
    // descriptor keeps the data reachable.
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) unlink(pattern.c_str());
  }
  if (fd_ < 0) {
    error = shown + ": cannot create a temporary file in " + ShownName(where) + ": " +
            std::strerror(errno);
    return false;
  }
  block_.reserve(kBlockBytes);
  return true;
}

bool SpillFile::Write(const void* data, size_t bytes, std::string& error) {
  const char* p = static_cast<const char*>(data);
  // With 65000 bytes held, 1000 more would pass 65536, so the 65000 go out first. A single piece
  // above the limit is still held whole.
  if (block_.size() + bytes > kBlockBytes && !Flush(error)) return false;
  block_.insert(block_.end(), p, p + bytes);
  return true;
}

bool SpillFile::Flush(std::string& error) {
  if (!WriteAll(fd_, block_.data(), block_.size())) {
    error = shown_ + ": write error (temporary file): " + std::strerror(errno);
    return false;
  }
  block_.clear();
  return true;
}

SpillFile::Filled SpillFile::Fill(int fd, const std::string& shownSource, std::string& error) {
  // Held-back bytes must reach the file before those of fd, which bypass block_.
  if (!Flush(error)) return Filled::kWriteError;
  std::vector<char> block(kBlockBytes);
  for (;;) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = shownSource + ": read error: " + std::strerror(errno);
      return Filled::kReadError;
    }
    if (n == 0) return Filled::kDone;
    if (!WriteAll(fd_, block.data(), static_cast<size_t>(n))) {
      error = shown_ + ": write error (temporary file): " + std::strerror(errno);
      return Filled::kWriteError;
    }
  }
}

int SpillFile::Rewind(std::string& error) {
  if (!Flush(error)) return -1;
  if (lseek(fd_, 0, SEEK_SET) != 0) {
    error = shown_ + ": read error (temporary file): " + std::strerror(errno);
    return -1;
  }
  return fd_;
}

bool SpillFile::CopyTo(OutputFile& out, std::string& error) {
  if (!Flush(error)) return false;
  if (lseek(fd_, 0, SEEK_SET) != 0) {
    error = shown_ + ": read error (temporary file): " + std::strerror(errno);
    return false;
  }
  // Flush has just emptied block_, so it can serve as the read buffer.
  block_.resize(kBlockBytes);
  for (;;) {
    const ssize_t n = read(fd_, block_.data(), block_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = shown_ + ": read error (temporary file): " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    if (!out.Write(block_.data(), static_cast<size_t>(n), error)) return false;
  }
  // Left filled, the buffer would pass for held-back data at the next Flush.
  block_.clear();
  return true;
}

}  // namespace aenc::cli
