// SPDX-License-Identifier: MIT
// Independent checks of our streams: libmpg123 decodes them, libmad verifies
// their CRCs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aenc::test {

struct FrameInfo {
  int layer;
  long rate;
  int mode;  // MPG123 mode: 0 stereo, 1 joint, 2 dual, 3 mono
  int modeExt;
  int bitrate;    // kbit/s
  int framesize;  // bytes of the whole frame, header included (libmpg123's framesize)
  bool crc;
  bool privateBit;  // the header's private bit
};

struct Decoded {
  std::vector<FrameInfo> frames;
  std::vector<float> pcm;  // interleaved, 1.0 = 16-bit full scale
  int channels = 0;
  int errors = 0;  // decode errors, resyncs and trailing garbage
};

// Decodes a whole stream with libmpg123, resync disabled.
Decoded DecodeWithMpg123(const std::vector<uint8_t>& stream);

struct MadResult {
  int frames = 0;
  int crcErrors = 0;
  int otherErrors = 0;
  int channels = 0;
  std::vector<float> pcm;  // interleaved, 1.0 = 16-bit full scale
};
// Decodes with libmad, which checks every CRC (and decodes free format).
MadResult DecodeWithMad(const std::vector<uint8_t>& stream);

struct FfmpegResult {
  bool ran = false;  // the ffmpeg command ran and exited 0
  long samples = 0;  // decoded samples per channel
  int messages = 0;  // lines it printed at level "error" (CRC mismatches among them)
  std::string firstMessage;
};
// Decodes with the ffmpeg command (FFmpeg's own decoder), CRCs checked
// when checkCrc is set.
FfmpegResult DecodeWithFfmpeg(const std::vector<uint8_t>& stream, int channels,
                              bool checkCrc = true);

}  // namespace aenc::test
