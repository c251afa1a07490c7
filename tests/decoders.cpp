// SPDX-License-Identifier: MIT
#include "decoders.h"

#include <mad.h>
#include <mpg123.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace aenc::test {

// Runs an encoded stream held in memory through mpg123, libmad and the ffmpeg program, so that
// tests can compare three decoders on the same bytes. Each function takes the whole stream at
// once, keeps no state between calls, and reports failures as counts or flags in its result. The
// two libraries decode in process, frame by frame, and return float samples; ffmpeg runs as a
// child process on a temporary file and yields only a sample count and its messages.
Decoded DecodeWithMpg123(const std::vector<uint8_t>& stream) {
  Decoded out;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (mh == nullptr) {
    out.errors = 1;
    return out;
  }
  // Forced float output is what makes the cast of the audio bytes below valid. Without resync,
  // lost sync ends in an error instead of a silent skip to a later header.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_NO_RESYNC, 0);
  mpg123_open_feed(mh);
  mpg123_feed(mh, stream.data(), stream.size());
  for (;;) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(mh, &num, &audio, &bytes);
    // The stream was fed in one piece, so a request for more data means its end.
    if (rc == MPG123_NEED_MORE) break;
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int encoding = 0;
      mpg123_getformat(mh, &rate, &out.channels, &encoding);
      continue;
    }
    if (rc != MPG123_OK) {
      ++out.errors;
      break;
    }
    mpg123_frameinfo fi{};
    mpg123_info(mh, &fi);
    out.frames.push_back({fi.layer, fi.rate, static_cast<int>(fi.mode), fi.mode_ext, fi.bitrate,
                          fi.framesize, (fi.flags & MPG123_CRC) != 0,
                          (fi.flags & MPG123_PRIVATE) != 0});
    const float* f = reinterpret_cast<const float*>(audio);
    // Channels are interleaved: a stereo frame of 1152 samples gives 9216 bytes, so 2304 floats.
    out.pcm.insert(out.pcm.end(), f, f + bytes / sizeof(float));
  }
  mpg123_delete(mh);
  return out;
}

MadResult DecodeWithMad(const std::vector<uint8_t>& stream) {
  MadResult r;
  std::vector<uint8_t> buffer(stream);
  // libmad needs these guard bytes after the last frame, or it would leave that frame undecoded.
  buffer.resize(buffer.size() + MAD_BUFFER_GUARD, 0);
  mad_stream s;
  mad_frame f;
  mad_synth synth;
  mad_stream_init(&s);
  mad_frame_init(&f);
  mad_synth_init(&synth);
  mad_stream_buffer(&s, buffer.data(), buffer.size());
  for (;;) {
    if (mad_frame_decode(&f, &s) == 0) {
      ++r.frames;
      mad_synth_frame(&synth, &f);
      r.channels = synth.pcm.channels;
      for (unsigned i = 0; i < synth.pcm.length; ++i) {
        for (unsigned ch = 0; ch < synth.pcm.channels; ++ch)
          r.pcm.push_back(static_cast<float>(mad_f_todouble(synth.pcm.samples[ch][i])));
      }
      continue;
    }
    if (s.error == MAD_ERROR_BUFLEN) break;
    // A frame that fails its CRC adds neither to the frame count nor to the PCM.
    if (s.error == MAD_ERROR_BADCRC) {
      ++r.crcErrors;
      continue;
    }
    if (MAD_RECOVERABLE(s.error)) {
      // The guard bytes at the end look like a lost sync; anything else counts.
      if (s.this_frame < buffer.data() + stream.size()) ++r.otherErrors;
      if (s.this_frame >= buffer.data() + stream.size()) break;
      continue;
    }
    ++r.otherErrors;
    break;
  }
  mad_synth_finish(&synth);
  mad_frame_finish(&f);
  mad_stream_finish(&s);
  return r;
}

FfmpegResult DecodeWithFfmpeg(const std::vector<uint8_t>& stream, int channels, bool checkCrc) {
  FfmpegResult r;
  char input[] = "/tmp/aenc-ffmpeg-XXXXXX";
  const int fd = mkstemp(input);
  if (fd < 0) return r;
  const bool written =
      write(fd, stream.data(), stream.size()) == static_cast<ssize_t>(stream.size());
  close(fd);
  const std::string messages = std::string(input) + ".err";
  if (written) {
    const std::string command = std::string("ffmpeg -hide_banner -nostdin -v error ") +
                                (checkCrc ? "-err_detect crccheck " : "") + "-f mp3 -i " +
                                std::string(input) + " -f s16le -acodec pcm_s16le pipe:1 2>" +
                                messages;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[65536];
      size_t bytes = 0, n = 0;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) bytes += n;
      r.ran = pclose(p) == 0;
      // Samples per channel at 16 bits: 184320 bytes in stereo give 46080. The command sets no
      // channel count, so `channels` must be nonzero and match the stream.
      r.samples = static_cast<long>(bytes / (2 * static_cast<size_t>(channels)));
    }
    std::ifstream log(messages);
    for (std::string line; std::getline(log, line);) {
      if (r.messages++ == 0) r.firstMessage = line;
    }
  }
  std::remove(input);
  std::remove(messages.c_str());
  return r;
}

}  // namespace aenc::test
