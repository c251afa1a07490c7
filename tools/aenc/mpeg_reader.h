// SPDX-License-Identifier: MIT
// MPEG audio input (Layer I, II, III) decoded by libmpg123, read to its
// real end: such files do not state their length, and libmpg123 is told to
// keep its notes about the stream to itself.
#pragma once

#include <mpg123.h>

#include <string>

namespace aenc::cli {

class MpegReader {
 public:
  MpegReader() = default;
  ~MpegReader();
  MpegReader(const MpegReader&) = delete;
  MpegReader& operator=(const MpegReader&) = delete;

  // Decodes from fd, which the reader does not close. Returns false with
  // error when the stream cannot be decoded.
  bool Open(int fd, const std::string& shown, std::string& error);
  int rate() const { return rate_; }
  int channels() const { return channels_; }

  // Reads up to n interleaved float frames. Returns frames read, 0 at the
  // end, -1 with error.
  long Read(float* out, long n, std::string& error);

 private:
  mpg123_handle* handle_ = nullptr;
  std::string shown_;
  int rate_ = 0, channels_ = 0;
  bool done_ = false;
};

}  // namespace aenc::cli
