// SPDX-License-Identifier: MIT
// Audio input through libsndfile (MPEG audio through libmpg123), with
// downmixing and resampling (libsoxr).
#pragma once

#include <sndfile.h>
#include <soxr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "downmix.h"
#include "mpeg_reader.h"
#include "options.h"
#include "spill_file.h"
#include "stream_feed.h"

namespace aenc::cli {

// Samples are delivered as 32-bit integers with full scale at 2^23, so 24-bit
// input keeps its precision; the encoder's input gain brings them to its
// 16-bit scale.
inline constexpr double kSampleScale = 8388608.0;

// Input sampling rates that are encoded (resampled where the encoder does
// not take them as they are); others are refused.
inline constexpr int kMinInputRate = 8000;
inline constexpr int kMaxInputRate = 768000;

// Whether path is an audio file that the command could encode and that is
// no MPEG audio stream: no file for an output to replace.
bool IsEncodableAudioFile(const std::string& path);

// --scale-l, --scale-r and -g/--swap-channels: the input's left and right
// channels (a mono input's one channel is both) times their factors, then
// swapped, ahead of any mix to a mono stream.
struct ChannelMap {
  double left = 1.0, right = 1.0;
  bool swap = false;
  bool active = false;  // whether it changes any sample
};

class AudioSource {
 public:
  AudioSource() = default;
  ~AudioSource();
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  // Opens path ("-" is standard input) for encoding into channels (1 or 2,
  // 0 = as the input: mono for mono, stereo otherwise). On failure returns
  // the exit status and sets error. A file that ends before the length its
  // header declares is refused here; input read as a stream (a pipe) is
  // read to its end when its header gives no length or a marker for
  // "unknown", and is refused when it ends before a length it does give.
  // A sampling rate outside kMinInputRate..kMaxInputRate is refused.
  int Open(const std::string& path, const Options& options, int channels, std::string& error);

  int inputRate() const { return inputRate_; }
  int inputChannels() const { return inputChannels_; }
  int rate() const { return outputRate_; }
  int channels() const { return channels_; }
  // Frames at the output rate, or -1 when unknown.
  int64_t frames() const { return frames_; }
  bool resampled() const { return soxr_ != nullptr; }
  // Whether -g/--swap-channels was given and changes nothing: a mono stream,
  // or a mono input whose two copies are scaled alike.
  bool swapIsIdle() const { return swapGiven_ && !map_.swap; }

  // Whether Seek works: a file of known length read without resampling (not
  // a stream copied to a temporary file, which a segment could not reopen).
  bool seekable() const {
    return integerPcm_ && !streamed_ && spill_ == nullptr && path_ != "-" && inputFrames_ > 0;
  }
  // Moves to input frame `frame` (seekable sources only).
  bool Seek(int64_t frame, std::string& error);

  // Reads up to n frames into left and right (right only for stereo).
  // Returns frames read; 0 at the end. On a read error returns -1 and sets
  // error.
  int Read(int32_t* left, int32_t* right, int n, std::string& error);

 private:
  int SpillInput(int fd, std::string& error);
  int OpenDecoder(int fd, int64_t start, int64_t fileBytes, const Options& o, std::string& error);
  int ReadInput(int n, std::string& error);  // into mixed_, interleaved floats, channels_ wide
  void Mix(const float* in, int frames);

  bool Accept(sf_count_t got, int n, std::string& error);
  int ReadIntegers(int32_t* left, int32_t* right, int n, std::string& error);

  int fd_ = -1;            // the input file's descriptor, when the source opened it
  bool streamed_ = false;  // read once from start to end, through feed_ or unfed
  std::unique_ptr<StreamFeed> feed_;
  std::unique_ptr<SpillFile> spill_;  // a stream that its reader must seek in, copied
  std::unique_ptr<MpegReader> mpeg_;
  SNDFILE* file_ = nullptr;
  DownmixWeights weights_;
  ChannelMap map_;
  bool swapGiven_ = false;
  bool integerPcm_ = false;  // integer samples of one or two channels: no float detour
  bool shortPcm_ = false;    // at most 16 bits: read as shorts, the cheapest conversion
  std::vector<int32_t> ints_;
  std::vector<int16_t> shorts_;
  int buffered_ = 0, bufferedAt_ = 0;  // frames in shorts_/ints_, and how many are used
  soxr_t soxr_ = nullptr;
  int inputRate_ = 0, inputChannels_ = 0, outputRate_ = 0, channels_ = 0;
  int64_t frames_ = -1, inputFrames_ = -1, inputRead_ = 0;
  bool inputDone_ = false, flushed_ = false;
  std::vector<float> raw_, mixed_, resampled_;
  std::string path_;
  std::string shown_;  // path_ as messages name it
};

}  // namespace aenc::cli
