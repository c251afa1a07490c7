#include "decoders.h"

#include <mad.h>
#include <mpg123.h>

#include <cstring>

namespace aenc::test {

Decoded DecodeWithMpg123(const std::vector<uint8_t>& stream) {
  Decoded out;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (mh == nullptr) {
    out.errors = 1;
    return out;
  }
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_NO_RESYNC, 0);
  mpg123_open_feed(mh);
  mpg123_feed(mh, stream.data(), stream.size());
  for (;;) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(mh, &num, &audio, &bytes);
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
                          fi.framesize, (fi.flags & MPG123_CRC) != 0});
    const float* f = reinterpret_cast<const float*>(audio);
    out.pcm.insert(out.pcm.end(), f, f + bytes / sizeof(float));
  }
  mpg123_delete(mh);
  return out;
}

MadResult DecodeWithMad(const std::vector<uint8_t>& stream) {
  MadResult r;
  std::vector<uint8_t> buffer(stream);
  buffer.resize(buffer.size() + MAD_BUFFER_GUARD, 0);
  mad_stream s;
  mad_frame f;
  mad_stream_init(&s);
  mad_frame_init(&f);
  mad_stream_buffer(&s, buffer.data(), buffer.size());
  for (;;) {
    if (mad_frame_decode(&f, &s) == 0) {
      ++r.frames;
      continue;
    }
    if (s.error == MAD_ERROR_BUFLEN) break;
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
  mad_frame_finish(&f);
  mad_stream_finish(&s);
  return r;
}

}  // namespace aenc::test
