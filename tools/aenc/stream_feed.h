// SPDX-License-Identifier: MIT
// Input that can be read only once (a pipe, a FIFO, a terminal): its first
// bytes are read ahead to tell what it is, and the whole stream, those bytes
// included and possibly amended, is handed on to the decoder through a pipe
// that a thread fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace aenc::cli {

class StreamFeed {
 public:
  // Bytes read ahead: enough for every container's header in practice.
  static constexpr size_t kPrefixBytes = 4096;

  StreamFeed() = default;
  ~StreamFeed();  // closes the decoder's end; the thread ends with its pipe
  StreamFeed(const StreamFeed&) = delete;
  StreamFeed& operator=(const StreamFeed&) = delete;

  // Reads up to kPrefixBytes from fd (fewer only at its end); fd stays the
  // caller's. Returns false with error on a read error.
  bool ReadPrefix(int fd, const std::string& shown, std::string& error);
  std::vector<uint8_t>& prefix() { return prefix_; }
  // Whether the source ended within the prefix (it is not read again).
  bool ended() const { return ended_; }

  // Starts the thread that writes the prefix and then the rest of the
  // source into a pipe. Returns the pipe's reading end, which the feed
  // owns, or -1 with error.
  int Start(std::string& error);

 private:
  int source_ = -1;
  int reader_ = -1;
  bool ended_ = false;  // the source ended within the prefix
  std::vector<uint8_t> prefix_;
};

}  // namespace aenc::cli
