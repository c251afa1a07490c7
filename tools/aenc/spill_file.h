// SPDX-License-Identifier: MIT
// An unnamed temporary file for a stream that is read back later: it
// takes no memory, has no name that could be left behind, and is gone when
// it is closed or the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output.h"

namespace aenc::cli {

class SpillFile {
 public:
  SpillFile() = default;
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Creates the file in dir ("" is the working directory). shown names the
  // output in messages.
  bool Open(const std::string& dir, const std::string& shown, std::string& error);
  bool Write(const void* data, size_t bytes, std::string& error);
  // Copies everything written so far to out.
  bool CopyTo(OutputFile& out, std::string& error);
  // Copies what is left of fd (up to its end) after what was written.
  // shownSource names fd in the message of a read error.
  enum class Filled { kDone, kReadError, kWriteError };
  Filled Fill(int fd, const std::string& shownSource, std::string& error);
  // Writes out what is held back and returns the file's descriptor at its
  // start, for reading it back (the spill file keeps it), or -1 with error.
  int Rewind(std::string& error);

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;
  bool Flush(std::string& error);

  int fd_ = -1;
  std::string shown_;
  std::vector<char> block_;
};

}  // namespace aenc::cli
