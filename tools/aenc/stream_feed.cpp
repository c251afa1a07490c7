// SPDX-License-Identifier: MIT
#include "stream_feed.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "write_all.h"

namespace aenc::cli {
namespace {

// The thread's own state, with its own descriptors: it outlives the feed
// when the decoder stops early while the source still blocks.
struct Copier {
  int source, sink;
  std::vector<uint8_t> prefix;
  bool ended;  // the source ended within the prefix

  void Run() {
    // A failed write means that the decoder has stopped reading (EPIPE).
    // The block is on the stack: nothing here can throw. A source that has
    // ended is not read again: a terminal would wait for more lines.
    if (WriteAll(sink, prefix.data(), prefix.size()) && !ended) {
      uint8_t block[16384];
      for (;;) {
        const ssize_t r = read(source, block, sizeof block);
        if (r < 0 && errno == EINTR) continue;
        // A read error ends the stream early; the decoder sees its end and
        // a container that declares its length reports it as truncated.
        if (r <= 0 || !WriteAll(sink, block, static_cast<size_t>(r))) break;
      }
    }
    close(sink);
    close(source);
  }
};

}  // namespace

StreamFeed::~StreamFeed() {
  if (reader_ >= 0) close(reader_);
}

bool StreamFeed::ReadPrefix(int fd, const std::string& shown, std::string& error) {
  source_ = fd;
  prefix_.resize(kPrefixBytes);
  size_t have = 0;
  while (have < kPrefixBytes) {
    const ssize_t r = read(fd, prefix_.data() + have, kPrefixBytes - have);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = shown + ": read error: " + std::strerror(errno);
      return false;
    }
    if (r == 0) {
      ended_ = true;
      break;
    }
    have += static_cast<size_t>(r);
  }
  prefix_.resize(have);
  return true;
}

int StreamFeed::Start(std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return -1;
  }
  // The copy of the source descriptor shares its position, after the prefix.
  const int source = fcntl(source_, F_DUPFD_CLOEXEC, 0);
  if (source < 0) {
    close(fds[0]);
    close(fds[1]);
    error = std::string("cannot read the input: ") + std::strerror(errno);
    return -1;
  }
  auto copier = std::make_unique<Copier>(Copier{source, fds[1], std::move(prefix_), ended_});
  try {
    std::thread([c = copier.get()] {
      c->Run();
      delete c;
    }).detach();
    copier.release();
  } catch (const std::system_error& e) {
    close(fds[0]);
    close(fds[1]);
    close(source);
    error = std::string("cannot start the input thread: ") + e.what();
    return -1;
  }
  reader_ = fds[0];
  return reader_;
}

}  // namespace aenc::cli
