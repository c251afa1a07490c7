// SPDX-License-Identifier: MIT
#include "mpeg_reader.h"

#include <mutex>

namespace aenc::cli {

// Turns a compressed stream into interleaved 32-bit floats through one libmpg123 handle. Open must
// succeed before Read, since it creates the handle and settles the rate and channel count that
// Read relies on. Read then pulls bytes until the request is filled or done_ is set. The
// destructor also frees a handle left by an Open that failed midway.
MpegReader::~MpegReader() {
  if (handle_ != nullptr) {
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }
}

bool MpegReader::Open(int fd, const std::string& shown, std::string& error) {
  shown_ = shown;
  // mpg123_init is needed by libmpg123 releases before 1.27 and is not
  // thread-safe there; one call for the process.
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });
  int err = MPG123_OK;
  handle_ = mpg123_new(nullptr, &err);
  if (handle_ == nullptr) {
    error = shown + ": cannot decode MPEG audio: " + mpg123_plain_strerror(err);
    return false;
  }
  mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_open_fd(handle_, fd) != MPG123_OK ||
      mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
    error = shown + ": cannot decode MPEG audio: " + mpg123_strerror(handle_);
    return false;
  }
  if (encoding != MPG123_ENC_FLOAT_32) {
    error = shown + ": cannot decode MPEG audio to floating point";
    return false;
  }
  // The format is fixed from here on.
  mpg123_format_none(handle_);
  mpg123_format(handle_, rate, channels, MPG123_ENC_FLOAT_32);
  rate_ = static_cast<int>(rate);
  channels_ = channels;
  return true;
}

long MpegReader::Read(float* out, long n, std::string& error) {
  // mpg123_read counts in bytes: 1152 stereo frames ask for 1152 * 2 * 4 = 9216.
  const size_t want = static_cast<size_t>(n) * static_cast<size_t>(channels_) * sizeof(float);
  size_t have = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  int idle = 0;  // calls in a row that brought nothing, a guard against a stuck decoder
  while (have < want && !done_) {
    size_t got = 0;
    const int r = mpg123_read(handle_, bytes + have, want - have, &got);
    // Counted before r is examined, because the call that reports the end may also deliver
    // samples.
    have += got;
    if (r == MPG123_DONE) {
      done_ = true;
    } else if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(handle_, &rate, &channels, &encoding);
      // A report that repeats the known format is harmless and the loop goes on; a different
      // channel count would break the frame arithmetic here.
      if (rate != rate_ || channels != channels_) {
        error = shown_ + ": the stream changes its sampling rate or channels";
        return -1;
      }
    } else if (r != MPG123_OK) {
      error = shown_ + ": read error: " + mpg123_strerror(handle_);
      return -1;
    } else if (got == 0 && ++idle == 64) {
      // The 64th empty call in a row counts as the end, so samples already gathered are still
      // returned.
      done_ = true;
    }
    if (got != 0) idle = 0;
  }
  return static_cast<long>(have / (static_cast<size_t>(channels_) * sizeof(float)));
}

}  // namespace aenc::cli
