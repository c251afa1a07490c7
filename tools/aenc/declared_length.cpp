// SPDX-License-Identifier: MIT
#include "declared_length.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace aenc::cli {
namespace {

// A read-only view of a file that reports a made-up length.
struct Stretched {
  int fd;
  // `start` is where the container begins within `fd`, and `position` counts from there, so offset
  // 0 of the view is the container's first byte.
  sf_count_t start, length;
  sf_count_t position = 0;
};

sf_count_t Length(void* user) { return static_cast<Stretched*>(user)->length; }

// Any `whence` other than SEEK_SET and SEEK_CUR counts from the made-up end. A target before the
// start is refused and leaves the position alone, while one beyond the real data is accepted.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* s = static_cast<Stretched*>(user);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->length;
  if (base + offset < 0) return -1;
  s->position = base + offset;
  return s->position;
}

sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* s = static_cast<Stretched*>(user);
  // pread takes its own offset, so probing does not move the file position of `fd`.
  const ssize_t n = pread(s->fd, ptr, static_cast<size_t>(count), s->start + s->position);
  // Errors and the real end of the data both come back as 0 bytes, although Length promises more.
  if (n <= 0) return 0;
  s->position += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<Stretched*>(user)->position; }

int64_t FramesIfLength(int fd, sf_count_t start, sf_count_t length, const SF_INFO& real) {
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  Stretched s{fd, start, length};
  SF_INFO info{};
  SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &s);
  if (f == nullptr) return -1;
  sf_close(f);
  // A header that now reads as another format or channel count gives no comparable frame count.
  if (real.format != 0 && (info.format != real.format || info.channels != real.channels)) return -1;
  return info.frames;
}

}  // namespace

int64_t DeclaredFrames(int fd, int64_t start, int64_t fileBytes, const SF_INFO& info) {
  // Two made-up lengths far beyond the real one: a count that follows the
  // length is no declared count.
  const int64_t a = FramesIfLength(fd, start, fileBytes + (int64_t{1} << 40), info);
  // With 4-byte frames, a count derived from the length differs by 2^38 between the probes, while
  // a declared 1000 stays 1000 in both.
  const int64_t b = FramesIfLength(fd, start, fileBytes + (int64_t{1} << 41), info);
  return a >= 0 && a == b ? a : -1;
}

int64_t DeclaredFramesInLog(SNDFILE* file, const SF_INFO& info) {
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  // The buffer was filled with NULs, so this cuts it to the text actually written.
  log.resize(std::strlen(log.c_str()));
  const int bytesPerFrame = BytesPerFrame(info);
  const bool w64 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64;
  int64_t declared = -1;
  bool truncated = false;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const size_t colon = line.find(':');
    const std::string key =
        colon == std::string::npos
            ? ""
            : line.substr(first, line.find_last_not_of(' ', colon - 1) + 1 - first);
    const char* value = colon == std::string::npos ? "" : line.c_str() + colon + 1;
    if (declared < 0 && key == "Frames") {
      declared = std::strtoll(value, nullptr, 10);
    } else if (declared < 0 && w64 && key == "data" && bytesPerFrame > 0) {
      // Wave64 chunk sizes count the chunk's 24-byte header.
      declared = (std::strtoll(value, nullptr, 10) - 24) / bytesPerFrame;
    } else if (line.find("truncated") != std::string::npos) {
      truncated = true;
    }
  }
  // A declared count no larger than what was opened is no sign of a cut file, so only the
  // truncation note then counts.
  if (declared > info.frames) return declared;
  return truncated ? kTruncatedLengthUnknown : -1;
}

// The result covers all channels: 24-bit stereo gives 3 * 2 = 6. Callers must check for 0 before
// dividing by it.
int BytesPerFrame(const SF_INFO& info) {
  int bytes = 0;
  switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      bytes = 1;
      break;
    case SF_FORMAT_PCM_16:
      bytes = 2;
      break;
    case SF_FORMAT_PCM_24:
      bytes = 3;
      break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      bytes = 4;
      break;
    case SF_FORMAT_DOUBLE:
      bytes = 8;
      break;
    default:
      return 0;
  }
  return bytes * info.channels;
}

bool IsUnknownLengthMarker(int64_t frames, int bytesPerFrame, bool streamed) {
  // This test needs no frame size, so it comes before the exit for compressed formats.
  if (frames >= (int64_t{1} << 60)) return true;
  if (bytesPerFrame == 0) return false;
  const int64_t bytes = frames * bytesPerFrame;
  if (streamed && bytes >= 0x7F000000) return true;
  // The 4096-byte window absorbs header bytes and rounding to whole frames: 0xFFFFFFFF - 36 bytes
  // in 4-byte frames is 1073741814 frames, or 4294967256 bytes, still inside it.
  return bytes > int64_t{0xFFFFFFFF} - 4096 && bytes <= int64_t{0xFFFFFFFF};
}

}  // namespace aenc::cli
