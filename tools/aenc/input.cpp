// SPDX-License-Identifier: MIT
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "declared_length.h"
#include "names.h"
#include "sniff.h"

namespace aenc::cli {
namespace {

constexpr int kChunk = 4096;
constexpr int kReadAhead = 16384;  // frames

constexpr int kSupportedRates[] = {16000, 22050, 24000, 32000, 44100, 48000};

bool IsSupportedRate(int rate) {
  for (int r : kSupportedRates) {
    if (r == rate) return true;
  }
  return false;
}

// The rate an unsupported input rate is converted to: the lowest supported
// rate that is a whole multiple of it (8, 11.025 and 12 kHz go to twice
// their rate), else the nearest supported rate above it, else 48 kHz.
int SupportedRateFor(int rate) {
  for (int r : kSupportedRates) {
    if (r >= rate && rate > 0 && r % rate == 0) return r;
  }
  for (int r : kSupportedRates) {
    if (r >= rate) return r;
  }
  return 48000;
}

}  // namespace

bool IsEncodableAudioFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<uint8_t> head(StreamFeed::kPrefixBytes);
  const ssize_t n = pread(fd, head.data(), head.size(), 0);
  close(fd);
  if (n <= 0 || LooksLikeMpegAudio(head.data(), static_cast<size_t>(n))) return false;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return false;
  const bool mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  sf_close(f);
  return !mpeg;
}

AudioSource::~AudioSource() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
  if (file_ != nullptr) sf_close(file_);
  mpeg_.reset();
  feed_.reset();
  if (fd_ >= 0) close(fd_);
}

int AudioSource::Open(const std::string& path, const Options& o, int channels, std::string& error) {
  path_ = path;
  shown_ = ShownInput(path);
  const std::string& shown = shown_;
  int fd = STDIN_FILENO;
  if (path != "-") {
    fd = fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = shown + ": cannot open: " + std::strerror(errno);
      return kInputError;
    }
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = shown + ": cannot open: " + std::strerror(errno);
    return kInputError;
  }
  if (S_ISDIR(st.st_mode)) {
    error = shown + ": is a directory";
    return kInputError;
  }
  // A regular file can be looked at before the decoder opens it; anything
  // else is read once, through a feed that reads its first bytes ahead, or
  // (a container whose reader must seek) copied into a temporary file.
  const bool regular = S_ISREG(st.st_mode);
  off_t start = regular ? lseek(fd, 0, SEEK_CUR) : 0;
  int64_t fileBytes = regular ? static_cast<int64_t>(st.st_size) - start : -1;
  int decodeFd = fd;
  bool mpeg = false;
  streamed_ = !regular;
  if (!o.raw) {
    if (regular) {
      std::vector<uint8_t> head(StreamFeed::kPrefixBytes);
      const ssize_t n = pread(fd, head.data(), head.size(), start);
      const size_t have = n > 0 ? static_cast<size_t>(n) : 0;
      mpeg = LooksLikeMpegAudio(head.data(), have);
      // A WAV file whose header says "length unknown" (0) is read as a
      // stream, with the marker that decoders take as "up to the end".
      if (!mpeg && MarkUnknownWavLength(head.data(), have)) streamed_ = true;
    }
    if (streamed_) {
      feed_ = std::make_unique<StreamFeed>();
      if (!feed_->ReadPrefix(fd, shown, error)) return kInputError;
      std::vector<uint8_t>& prefix = feed_->prefix();
      mpeg = LooksLikeMpegAudio(prefix.data(), prefix.size());
      if (!mpeg && !regular && !ReadsAsStream(prefix.data(), prefix.size())) {
        // A container that its reader must seek in: the whole stream goes
        // to a temporary file first, which is then read as a file.
        const int status = SpillInput(fd, error);
        if (status != kOk) return status;
        decodeFd = spill_->Rewind(error);
        if (decodeFd < 0 || fstat(decodeFd, &st) != 0) {
          if (decodeFd >= 0)
            error = shown + ": cannot read the temporary copy: " + std::strerror(errno);
          return kOutputError;
        }
        start = 0;
        fileBytes = static_cast<int64_t>(st.st_size);
        streamed_ = false;
      } else {
        if (!mpeg) MarkUnknownWavLength(prefix.data(), prefix.size());
        decodeFd = feed_->Start(error);
        if (decodeFd < 0) {
          error = shown + ": " + error;
          return kInputError;
        }
      }
    }
  } else if (!regular && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) {
    // Raw samples from a terminal or another device: libsndfile takes
    // those for files and seeks in them; through a pipe it reads them.
    feed_ = std::make_unique<StreamFeed>();
    if (!feed_->ReadPrefix(fd, shown, error)) return kInputError;
    decodeFd = feed_->Start(error);
    if (decodeFd < 0) {
      error = shown + ": " + error;
      return kInputError;
    }
  }
  if (mpeg) {
    mpeg_ = std::make_unique<MpegReader>();
    if (!mpeg_->Open(decodeFd, shown, error)) return kInputError;
    inputRate_ = mpeg_->rate();
    inputChannels_ = mpeg_->channels();
  } else {
    const int status = OpenDecoder(decodeFd, start, fileBytes, o, error);
    if (status != kOk) return status;
  }
  if (inputRate_ < kMinInputRate || inputRate_ > kMaxInputRate) {
    error = shown + ": sampling rate " + std::to_string(inputRate_) + " Hz is out of range (" +
            std::to_string(kMinInputRate) + " to " + std::to_string(kMaxInputRate) +
            " Hz); refusing to encode it";
    return kInputError;
  }
  if (inputChannels_ > 2 && !o.downmix) {
    error = shown + ": has " + std::to_string(inputChannels_) +
            " channels; aenc encodes one or two (use -a/--downmix to mix them down)";
    return kUsage;
  }
  if (inputChannels_ > 2) weights_ = WeightsFor(file_, inputChannels_);
  channels_ = channels != 0 ? channels : (inputChannels_ == 1 ? 1 : 2);
  // Swapping changes nothing in a mono stream (its mix is symmetric) nor in
  // a mono input whose two copies get the same factor.
  swapGiven_ = o.swapChannels;
  map_.left = o.scaleLeft;
  map_.right = o.scaleRight;
  map_.swap =
      o.swapChannels && channels_ == 2 && !(inputChannels_ == 1 && o.scaleLeft == o.scaleRight);
  map_.active = map_.left != 1.0 || map_.right != 1.0 || map_.swap;
  outputRate_ = inputRate_;
  if (o.resample != 0) {
    outputRate_ = o.resample;
  } else if (o.dab) {
    // DAB audio is at 48 kHz, or at 24 kHz (MPEG-2) when the input is.
    outputRate_ = inputRate_ == 24000 ? 24000 : 48000;
  } else if (!IsSupportedRate(inputRate_)) {
    outputRate_ = SupportedRateFor(inputRate_);
  }
  if (outputRate_ != inputRate_) {
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
    soxr_ = soxr_create(inputRate_, outputRate_, static_cast<unsigned>(channels_), &err, &io, &q,
                        nullptr);
    if (soxr_ == nullptr || err != nullptr) {
      error = shown + ": cannot resample: " + (err ? err : "unknown error");
      soxr_ = nullptr;
      return kInputError;
    }
  }
  integerPcm_ = integerPcm_ && soxr_ == nullptr;
  frames_ = inputFrames_ < 0 ? -1
                             : static_cast<int64_t>(std::llround(static_cast<double>(inputFrames_) *
                                                                 outputRate_ / inputRate_));
  raw_.resize(static_cast<size_t>(kChunk) * inputChannels_);
  return kOk;
}

// Copies the stream fd, its prefix already read, into a temporary file in
// $TMPDIR (/tmp).
int AudioSource::SpillInput(int fd, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  spill_ = std::make_unique<SpillFile>();
  std::vector<uint8_t>& prefix = feed_->prefix();
  if (!spill_->Open(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", shown_, error) ||
      !spill_->Write(prefix.data(), prefix.size(), error))
    return kOutputError;
  const bool ended = feed_->ended();
  feed_.reset();
  switch (ended ? SpillFile::Filled::kDone : spill_->Fill(fd, shown_, error)) {
    case SpillFile::Filled::kDone:
      return kOk;
    case SpillFile::Filled::kReadError:
      return kInputError;
    default:
      return kOutputError;
  }
}

// Opens fd with libsndfile and settles the input's length: what a file
// holds, what a stream's header declares unless that is a marker for
// "unknown", or unknown (-1).
int AudioSource::OpenDecoder(int fd, int64_t start, int64_t fileBytes, const Options& o,
                             std::string& error) {
  const std::string& shown = shown_;
  SF_INFO info{};
  if (o.raw) {
    info.samplerate = o.rawRate;
    info.channels = o.rawChannels;
    const int sub = o.rawSampleSize == 16   ? SF_FORMAT_PCM_16
                    : o.rawSampleSize == 24 ? SF_FORMAT_PCM_24
                                            : SF_FORMAT_PCM_32;
    info.format = SF_FORMAT_RAW | sub | (o.byteSwap ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
  }
  // libsndfile gets a descriptor of its own: it closes it in sf_close, and
  // also when the open fails, whatever it is told.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    error = shown + ": cannot read audio: " + std::strerror(errno);
    return kInputError;
  }
  file_ = sf_open_fd(own, SFM_READ, &info, 1);
  if (file_ == nullptr) {
    error = shown + ": cannot read audio: " + sf_strerror(nullptr);
    // Some readers (CAF) refuse a file that ends before its data chunk
    // does: say so when a longer file would have opened.
    const int64_t declared = streamed_ || o.raw ? -1 : DeclaredFrames(fd, start, fileBytes, {});
    if (declared > 0) {
      error = shown + ": truncated file: it holds " + std::to_string(fileBytes) +
              " bytes, too few for the " + std::to_string(declared) + " frames its header declares";
    }
    return kInputError;
  }
  inputRate_ = info.samplerate;
  inputChannels_ = info.channels;
  const int major = info.format & SF_FORMAT_TYPEMASK;
  const int bytesPerFrame = BytesPerFrame(info);
  if (o.raw) {
    // Raw samples have no header: a file's length is its size, a stream's
    // is unknown.
    inputFrames_ = streamed_ || info.frames <= 0 ? -1 : info.frames;
  } else if (streamed_) {
    inputFrames_ = info.frames <= 0 || IsUnknownLengthMarker(info.frames, bytesPerFrame, true)
                       ? -1
                       : info.frames;
  } else {
    if (info.frames == 0) {
      error = shown + ": contains no audio";
      return kInputError;
    }
    inputFrames_ = info.frames;
    // Compressed formats state their length in their own way (FLAC's
    // stream info, Ogg's last page) and are checked as they are read.
    if (major != SF_FORMAT_FLAC && major != SF_FORMAT_OGG && major != SF_FORMAT_MPEG) {
      int64_t declared = DeclaredFrames(fd, start, fileBytes, info);
      if (declared < 0) declared = DeclaredFramesInLog(file_, info);
      if (declared == kTruncatedLengthUnknown) {
        error = shown + ": truncated file: it ends after " + std::to_string(info.frames) +
                " frames, before the end its header declares";
        return kInputError;
      }
      if (declared > info.frames && !IsUnknownLengthMarker(declared, bytesPerFrame, false)) {
        error = shown + ": truncated file: it ends after " + std::to_string(info.frames) +
                " of the " + std::to_string(declared) + " frames its header declares";
        return kInputError;
      }
    }
  }
  // Estimated lengths (MPEG audio that libsndfile found itself) are no
  // lengths: read to the end.
  if (major == SF_FORMAT_MPEG) inputFrames_ = -1;
  const int sub = info.format & SF_FORMAT_SUBMASK;
  shortPcm_ = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16;
  integerPcm_ =
      inputChannels_ <= 2 && (shortPcm_ || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32);
  return kOk;
}

namespace {

// One frame's left and right through the channel map, full scale at
// fullScale: a factor above 1 clips there.
inline void MapChannels(const ChannelMap& m, double fullScale, double& l, double& r) {
  l *= m.left;
  r *= m.right;
  if (m.left > 1.0) l = std::clamp(l, -fullScale, fullScale);
  if (m.right > 1.0) r = std::clamp(r, -fullScale, fullScale);
  if (m.swap) std::swap(l, r);
}

}  // namespace

// Mixes input frames down or up to channels_ and appends them to mixed_;
// more than two channels by the weights of their layout (downmix.h), then
// through the channel map.
void AudioSource::Mix(const float* in, int frames) {
  const int c = inputChannels_;
  for (int i = 0; i < frames; ++i) {
    const float* s = in + static_cast<size_t>(i) * c;
    float l, r;
    if (c == 1) {
      l = r = s[0];
    } else if (c == 2) {
      l = s[0];
      r = s[1];
    } else {
      double sl = 0.0, sr = 0.0;
      for (int ch = 0; ch < c; ++ch) {
        sl += static_cast<double>(weights_.left[ch]) * s[ch];
        sr += static_cast<double>(weights_.right[ch]) * s[ch];
      }
      l = static_cast<float>(sl);
      r = static_cast<float>(sr);
    }
    if (map_.active) {
      double ml = l, mr = r;
      MapChannels(map_, 1.0, ml, mr);
      l = static_cast<float>(ml);
      r = static_cast<float>(mr);
    }
    if (channels_ == 1) {
      mixed_.push_back(c == 1 && !map_.active ? l : 0.5f * (l + r));
    } else {
      mixed_.push_back(l);
      mixed_.push_back(r);
    }
  }
}

int AudioSource::ReadInput(int n, std::string& error) {
  const int want = std::min(n, kChunk);
  sf_count_t got;
  if (mpeg_ != nullptr) {
    got = mpeg_->Read(raw_.data(), want, error);
    if (got < 0) return -1;
    inputRead_ += got;
  } else {
    got = sf_readf_float(file_, raw_.data(), want);
    if (!Accept(got, want, error)) return -1;
  }
  if (got == 0) {
    inputDone_ = true;
    return 0;
  }
  Mix(raw_.data(), static_cast<int>(got));
  return static_cast<int>(got);
}

bool AudioSource::Seek(int64_t frame, std::string& error) {
  if (sf_seek(file_, frame, SEEK_SET) != frame) {
    error = shown_ + ": cannot seek to frame " + std::to_string(frame);
    return false;
  }
  inputRead_ = frame;
  buffered_ = bufferedAt_ = 0;
  return true;
}

// Takes a block of n requested frames: a read error, or fewer frames than
// the header promised, ends the input with a message.
bool AudioSource::Accept(sf_count_t got, int n, std::string& error) {
  if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
    error = shown_ + ": read error: " + sf_strerror(file_);
    return false;
  }
  inputRead_ += got;
  if (got < n && inputFrames_ >= 0 && inputRead_ < inputFrames_) {
    error = shown_ + ": ends after " + std::to_string(inputRead_) + " of " +
            std::to_string(inputFrames_) + " frames (truncated file?)";
    return false;
  }
  return true;
}

namespace {

// Integer samples to 2^23 full scale: shorts times 256 (every bit kept),
// libsndfile's 32-bit ints shifted down by 8.
inline int32_t Scaled(int16_t v) { return v * 256; }
inline int32_t Scaled(int32_t v) { return v >> 8; }

// The loops below are built for AVX2 too where the compiler and loader can
// pick a version at run time.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(AENC_CLI_NO_CLONES)
#define AENC_CLI_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define AENC_CLI_CLONES
#endif

// A 16-bit stereo frame read as one 32-bit word, left in the low half (on a
// little-endian machine): both channels come out by shifts, which vectorise.
AENC_CLI_CLONES void SplitShortFrames(const int16_t* in, int frames, int32_t* __restrict left,
                                      int32_t* __restrict right) {
  for (int i = 0; i < frames; ++i) {
    uint32_t frame;
    std::memcpy(&frame, in + 2 * i, sizeof frame);
    left[i] = static_cast<int32_t>(frame << 16) >> 8;
    right[i] = static_cast<int32_t>(frame & 0xFFFF0000u) >> 8;
  }
}

template <class T>
void Deinterleave(const T* in, int frames, int inputChannels, int channels, int32_t* left,
                  int32_t* right) {
  if (inputChannels == 1) {
    for (int i = 0; i < frames; ++i) left[i] = Scaled(in[i]);
    if (channels == 2) {
      for (int i = 0; i < frames; ++i) right[i] = left[i];
    }
  } else if (channels == 2) {
    if constexpr (std::is_same_v<T, int16_t> && std::endian::native == std::endian::little) {
      SplitShortFrames(in, frames, left, right);
    } else {
      for (int i = 0; i < frames; ++i) {
        left[i] = Scaled(in[2 * i]);
        right[i] = Scaled(in[2 * i + 1]);
      }
    }
  } else {
    for (int i = 0; i < frames; ++i) left[i] = (Scaled(in[2 * i]) + Scaled(in[2 * i + 1])) / 2;
  }
}

// Deinterleave through a channel map that changes something.
template <class T>
void MapFrames(const T* in, int frames, int inputChannels, int channels, const ChannelMap& m,
               int32_t* left, int32_t* right) {
  for (int i = 0; i < frames; ++i) {
    double l = Scaled(in[static_cast<size_t>(i) * inputChannels]);
    double r = inputChannels == 2 ? Scaled(in[2 * static_cast<size_t>(i) + 1]) : l;
    MapChannels(m, kSampleScale, l, r);
    if (channels == 2) {
      left[i] = static_cast<int32_t>(std::lrint(l));
      right[i] = static_cast<int32_t>(std::lrint(r));
    } else {
      left[i] = static_cast<int32_t>(std::lrint(0.5 * (l + r)));
    }
  }
}

}  // namespace

// Integer PCM of one or two channels without the float detour: 16 bits or
// fewer are read as shorts, wider samples as libsndfile's 32-bit ints. A file
// of known length is read ahead kReadAhead frames at a time, one system call
// each; standard input and other sources are read call by call, so a live
// stream is not held back.
int AudioSource::ReadIntegers(int32_t* left, int32_t* right, int n, std::string& error) {
  const bool ahead = seekable();
  int done = 0;
  while (done < n) {
    if (bufferedAt_ == buffered_) {
      const int want = ahead ? kReadAhead : n - done;
      const size_t count = static_cast<size_t>(want) * inputChannels_;
      sf_count_t got;
      if (shortPcm_) {
        shorts_.resize(count);
        got = sf_readf_short(file_, shorts_.data(), want);
      } else {
        ints_.resize(count);
        got = sf_readf_int(file_, ints_.data(), want);
      }
      if (!Accept(got, want, error)) return -1;
      if (got == 0) break;
      buffered_ = static_cast<int>(got);
      bufferedAt_ = 0;
    }
    const int take = std::min(n - done, buffered_ - bufferedAt_);
    const size_t from = static_cast<size_t>(bufferedAt_) * inputChannels_;
    int32_t* r = right != nullptr ? right + done : nullptr;
    if (map_.active && shortPcm_) {
      MapFrames(shorts_.data() + from, take, inputChannels_, channels_, map_, left + done, r);
    } else if (map_.active) {
      MapFrames(ints_.data() + from, take, inputChannels_, channels_, map_, left + done, r);
    } else if (shortPcm_) {
      Deinterleave(shorts_.data() + from, take, inputChannels_, channels_, left + done, r);
    } else {
      Deinterleave(ints_.data() + from, take, inputChannels_, channels_, left + done, r);
    }
    bufferedAt_ += take;
    done += take;
    if (!ahead && buffered_ < n) break;  // the source has ended
  }
  return done;
}

int AudioSource::Read(int32_t* left, int32_t* right, int n, std::string& error) {
  if (integerPcm_) return ReadIntegers(left, right, n, error);
  std::vector<float>& ready = soxr_ != nullptr ? resampled_ : mixed_;
  const size_t want = static_cast<size_t>(n) * channels_;
  while (ready.size() < want) {
    if (soxr_ == nullptr) {
      if (inputDone_) break;
      if (ReadInput(kChunk, error) < 0) return -1;
      continue;
    }
    if (flushed_) break;
    if (!inputDone_ && mixed_.size() < static_cast<size_t>(kChunk) * channels_) {
      if (ReadInput(kChunk, error) < 0) return -1;
      continue;
    }
    const size_t inFrames = mixed_.size() / channels_;
    const size_t outCap = static_cast<size_t>(kChunk) * 4 + 64;
    std::vector<float> out(outCap * channels_);
    size_t idone = 0, odone = 0;
    soxr_error_t err = soxr_process(soxr_, inputDone_ && inFrames == 0 ? nullptr : mixed_.data(),
                                    inFrames, &idone, out.data(), outCap, &odone);
    if (err != nullptr) {
      error = shown_ + ": resampling failed: " + err;
      return -1;
    }
    mixed_.erase(mixed_.begin(), mixed_.begin() + static_cast<std::ptrdiff_t>(idone * channels_));
    resampled_.insert(resampled_.end(), out.begin(),
                      out.begin() + static_cast<std::ptrdiff_t>(odone * channels_));
    if (inputDone_ && inFrames == 0 && odone == 0) flushed_ = true;
  }
  const size_t frames = std::min(want, ready.size()) / channels_;
  for (size_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < channels_; ++ch) {
      const double v = std::clamp(static_cast<double>(ready[i * channels_ + ch]) * kSampleScale,
                                  -2147483648.0, 2147483647.0);
      (ch == 0 ? left : right)[i] = static_cast<int32_t>(std::lrint(v));
    }
  }
  ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(frames * channels_));
  return static_cast<int>(frames);
}

}  // namespace aenc::cli
