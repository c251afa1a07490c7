// SPDX-License-Identifier: MIT
#include "encode_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "aenc.h"
#include "dab_pad.h"
#include "input.h"
#include "names.h"
#include "output.h"
#include "progress.h"
#include "settings.h"
#include "sniff.h"
#include "spill_file.h"
#include "workers.h"

namespace aenc::cli {
namespace {

// The analysis and synthesis filterbanks delay the signal by 481 samples:
// encoding continues with silence until every input sample is in the stream.
constexpr int64_t kCodecDelay = 481;

// The ancillary file as a bit stream, most significant bit first; zeros
// after its end.
class AncillaryReader {
 public:
  bool Load(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      error = "--ancillary: cannot open " + ShownName(path) + ": " + std::strerror(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      close(fd);
      error = "--ancillary: " + ShownName(path) + " is a directory";
      return false;
    }
    bytes_.clear();
    char block[65536];
    for (;;) {
      const ssize_t n = read(fd, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "--ancillary: cannot read " + ShownName(path) + ": " + std::strerror(errno);
        close(fd);
        return false;
      }
      if (n == 0) break;
      bytes_.append(block, static_cast<size_t>(n));
    }
    close(fd);
    return true;
  }
  void SeekTo(uint64_t bit) { position_ = bit; }
  // The next bits of the stream as 32-bit words, MSB first.
  const uint32_t* Next(unsigned bits) {
    words_.assign((bits + 31) / 32, 0u);
    for (unsigned i = 0; i < bits; ++i, ++position_) {
      const uint64_t byte = position_ / 8;
      if (byte >= bytes_.size()) break;
      const unsigned bit = (static_cast<unsigned char>(bytes_[byte]) >> (7 - position_ % 8)) & 1u;
      words_[i / 32] |= bit << (31 - i % 32);
    }
    return words_.data();
  }

 private:
  std::string bytes_;
  uint64_t position_ = 0;
  std::vector<uint32_t> words_;
};

}  // namespace

std::string OutputNameFor(const std::string& input, const Options& o) {
  const char* ext = o.layer == 1 ? ".mp1" : ".mp2";
  if (input == "-" && o.outputDir.empty()) return "-";
  std::string base = input == "-" ? std::string("stdin") : input;
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  // The extension is what follows the last dot of the name, unless that dot
  // starts the name (".hidden" keeps its name).
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (dot != std::string::npos && dot > nameStart) base = base.substr(0, dot);
  base += ext;
  if (!o.outputDir.empty()) {
    const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    return o.outputDir + (o.outputDir.back() == '/' ? "" : "/") + name;
  }
  return base;
}

namespace {

// One encoder context, closed when it goes out of scope.
class Encoder {
 public:
  Encoder() : context_(std::make_unique<AENCContext>()) { ok_ = AENCEntry_C(context_.get()) == 1; }
  ~Encoder() {
    uint32_t last;
    int bits;
    AENCClose_C(context_.get(), &last, &bits);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  int Setup(const Options& o, const EncoderSettings& s, std::string& error) {
    if (!ok_) {
      error = "out of memory";
      return kOutputError;
    }
    return ApplySettings(context_.get(), o, s, error);
  }
  // The stream's frame count so far (AENC_OPTION_FRAME_INDEX).
  void SetFrameIndex(int frames) {
    AENCSetOption_C(context_.get(), AENC_OPTION_FRAME_INDEX, frames);
  }
  // Encodes one call; the frames are in bytes() afterwards.
  bool Encode(int32_t* left, int32_t* right, const uint32_t* ancillary) {
    AENCFrameEncode_C(context_.get(), left, right, ancillary, buffer_.data());
    return context_->configured == 1;
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(buffer_.data()); }
  size_t size() const { return static_cast<size_t>(context_->outBytes); }
  int frames() const { return context_->framesWritten; }
  // The bit rate in kbit/s of each frame of the last call, from its header
  // (0 for free format), added to a histogram.
  void CountRates(std::map<int, int64_t>& histogram) const {
    const uint8_t* b = bytes();
    for (int k = 0; k < frames() && k < 3; ++k) {
      ++histogram[MpegHeaderKbps(b + (context_->headerEndBits[k] - 31) / 8)];
    }
  }

 private:
  std::unique_ptr<AENCContext> context_;
  std::vector<uint32_t> buffer_ = std::vector<uint32_t>(AENC_MAX_OUTPUT_BYTES / 4);
  bool ok_ = false;
};

int ForcedChannels(const Options& o) { return o.mode == 'm' ? 1 : (o.mode == 'a' ? 0 : 2); }

// The mean bit rate in kbit/s of bytes that carry samples at rate.
double MeanKbps(int64_t bytes, int64_t samples, int rate) {
  return samples > 0
             ? static_cast<double>(bytes) * 8.0 * rate / static_cast<double>(samples) / 1000.0
             : 0.0;
}

// The summary; for VBR (a histogram given) a line per bit rate used, with
// its share of the frames.
void PrintSummary(const std::string& output, int64_t frames, int64_t bytes, int64_t inputFrames,
                  int64_t encodedFrames, int rate, const std::map<int, int64_t>* rates = nullptr) {
  const double seconds = static_cast<double>(inputFrames) / rate;
  std::fprintf(stderr, "aenc: %s: %lld frames, %lld bytes, %.2f s, %.1f kbit/s average\n",
               ShownOutput(output).c_str(), static_cast<long long>(frames),
               static_cast<long long>(bytes), seconds, MeanKbps(bytes, encodedFrames, rate));
  if (rates == nullptr) return;
  int64_t total = 0;
  for (const auto& [kbps, count] : *rates) total += count;
  for (const auto& [kbps, count] : *rates) {
    const double share = total > 0 ? 100.0 * static_cast<double>(count) / total : 0.0;
    const std::string bar(static_cast<size_t>(share / 2.0 + 0.5), '#');
    std::fprintf(stderr, "aenc:   %3d kbit/s %8lld frames %5.1f %% %s\n", kbps,
                 static_cast<long long>(count), share, bar.c_str());
  }
}

// Where frame `frame` of a stream of these settings starts, in bytes. Each
// frame has the nominal length rounded down to whole slots, and one slot
// more where the padding rule adds it: the frames before frame n >= 1 carry
// the first frame's slots and, together, the rest's nominal length rounded
// up (AENC_OPTION_FRAME_INDEX puts a piece's padding in that same place).
int64_t StreamOffsetOfFrame(const EncoderSettings& s, int64_t frame) {
  if (frame == 0) return 0;
  const int64_t slotBits = s.layer == 1 ? 32 : 8;
  const int64_t nominal = int64_t{s.bitrateKbps} * 1000 * (s.layer == 1 ? 384 : 1152);
  const int64_t slot = slotBits * s.sampleRate;
  const int64_t slots = nominal / slot + ((frame - 1) * nominal + slot - 1) / slot;
  return slots * slotBits / 8;
}

int FramesPerCall(const EncoderSettings& s) { return s.layer == 1 ? 3 : 1; }

// A part of one long input, encoded with its own context. Into an output
// that takes positional writes every piece writes its frames where they
// belong, computed from the frame index; otherwise the first piece's stream
// goes straight to the output and each later one's into a temporary file,
// copied on in order once all are done, so that memory stays bounded
// however long the input is.
struct Piece {
  int64_t firstCall = 0, lastCall = 0;  // calls firstCall .. lastCall - 1
  OutputFile* direct = nullptr;
  SpillFile spill;
  int64_t frames = 0, bytes = 0;
  JobResult result;
};

// What one worker keeps from piece to piece: its reader of the input, the
// ancillary file, the buffers.
struct PieceWorker {
  AudioSource source;
  AncillaryReader ancillary;
  bool opened = false;
  std::vector<int32_t> left = std::vector<int32_t>(AENC_SAMPLES_PER_CALL);
  std::vector<int32_t> right = std::vector<int32_t>(AENC_SAMPLES_PER_CALL);
  std::vector<uint8_t> block;  // positional output gathered before each write
};

// A piece's first frames come out as in one pass when its context starts
// one call early, on the input before it, with the frame index of that call:
// the call fills the filterbank's memory (480 samples), the index sets the
// padding and the tuned profile's opening, and its frames are dropped.
constexpr int64_t kWarmupCalls = 1;
// Positional output: the longest that the last pieces may be, in calls (64
// calls take a few milliseconds): a thread that is held up (by another
// process on its core) leaves no long piece for the others to wait on.
constexpr int64_t kMaxLastPieceCalls = 64;
constexpr size_t kPieceBlockBytes = 64 * 1024;

int EncodePiece(PieceWorker& w, const std::string& input, const Options& o,
                const EncoderSettings& settings, int64_t totalFrames, OutputFile& out, Piece& piece,
                std::atomic<int64_t>& done, std::string& error) {
  if (!w.opened) {
    const int status = w.source.Open(input, o, ForcedChannels(o), error);
    if (status != kOk) return status;
    if (!o.ancillaryFile.empty() && !w.ancillary.Load(o.ancillaryFile, error)) return kInputError;
    w.opened = true;
  }
  Encoder encoder;
  int status = encoder.Setup(o, settings, error);
  if (status != kOk) return status;
  const int64_t warmup = piece.firstCall < kWarmupCalls ? piece.firstCall : kWarmupCalls;
  const int64_t startCall = piece.firstCall - warmup;
  if (startCall > 0) {
    // The padding repeats after slotBits * sampleRate frames at the most:
    // an index past the option's range keeps its place in the pattern.
    int64_t index = startCall * FramesPerCall(settings);
    const int64_t period = int64_t{settings.layer == 1 ? 32 : 8} * settings.sampleRate;
    if (index > INT_MAX) index = period + index % period;
    encoder.SetFrameIndex(static_cast<int>(index));
  }
  if (!w.source.Seek(startCall * AENC_SAMPLES_PER_CALL, error)) return kInputError;
  w.ancillary.SeekTo(static_cast<uint64_t>(startCall) * o.ancillaryRate);

  const bool positional = out.positional();
  const int64_t firstByte =
      positional ? StreamOffsetOfFrame(settings, piece.firstCall * FramesPerCall(settings)) : 0;
  int64_t blockAt = firstByte;
  if (positional) {
    w.block.clear();
    w.block.reserve(kPieceBlockBytes);
  }
  auto flush = [&] {
    if (w.block.empty()) return true;
    if (!out.WriteAt(w.block.data(), w.block.size(), blockAt, error)) return false;
    blockAt += static_cast<int64_t>(w.block.size());
    w.block.clear();
    return true;
  };
  int32_t* const left = w.left.data();
  int32_t* const right = w.right.data();
  for (int64_t call = startCall; call < piece.lastCall; ++call) {
    int n = 0;
    if (call * AENC_SAMPLES_PER_CALL < totalFrames) {
      n = w.source.Read(left, right, AENC_SAMPLES_PER_CALL, error);
      if (n < 0) return kInputError;
    }
    for (int i = n; i < AENC_SAMPLES_PER_CALL; ++i) left[i] = right[i] = 0;
    const uint32_t* anc = o.ancillaryRate ? w.ancillary.Next(o.ancillaryRate) : nullptr;
    if (!encoder.Encode(left, right, anc)) {
      error = "encoder failed to complete a frame";
      return kOutputError;
    }
    if (call < piece.firstCall) continue;
    bool written;
    if (positional) {
      written = true;
      if (w.block.size() + encoder.size() > kPieceBlockBytes) written = flush();
      w.block.insert(w.block.end(), encoder.bytes(), encoder.bytes() + encoder.size());
    } else {
      written = piece.direct != nullptr
                    ? piece.direct->Write(encoder.bytes(), encoder.size(), error)
                    : piece.spill.Write(encoder.bytes(), encoder.size(), error);
    }
    if (!written) return kOutputError;
    piece.bytes += static_cast<int64_t>(encoder.size());
    piece.frames += encoder.frames();
    done += n;
  }
  if (positional) {
    if (!flush()) return kOutputError;
    const int64_t end = StreamOffsetOfFrame(settings, piece.lastCall * FramesPerCall(settings));
    if (blockAt != end) {
      // Frames of other lengths than the padding rule's would overlap.
      error = "a segment's frames do not have the lengths of one stream";
      return kOutputError;
    }
  }
  return kOk;
}

// One long input on several threads: contiguous pieces, one context each,
// in the output in order.
JobResult EncodePieces(const std::string& input, const std::string& output, const Options& o,
                       const EncoderSettings& settings, int64_t totalFrames, int64_t totalCalls,
                       int threads, OutputFile& out, Progress& progress, bool showProgress,
                       int rate) {
  const bool positional = out.positional();
  // Into a file the pieces are claimed as the threads come for them, each a
  // share of what is left (1 / (2 threads)) and no shorter than minCalls, so
  // that the threads run out of work together however fast each one runs.
  // Otherwise there is one piece a thread, each but the first spilled.
  std::deque<Piece> pieces;
  if (!positional) {
    for (int t = 0; t < threads; ++t) {
      Piece& piece = pieces.emplace_back();
      piece.firstCall = totalCalls * t / threads;
      piece.lastCall = totalCalls * (t + 1) / threads;
      std::string error;
      if (t == 0) {
        piece.direct = &out;
      } else if (!piece.spill.Open(out.scratchDirectory(), ShownOutput(output), error)) {
        return {kOutputError, error};
      }
    }
  }
  const int64_t minCalls = std::clamp<int64_t>(totalCalls / (8 * threads), 2, kMaxLastPieceCalls);
  std::mutex claiming;
  int64_t nextCall = 0;
  size_t nextPiece = 0;
  bool failed = false;
  auto claim = [&]() -> Piece* {
    std::lock_guard<std::mutex> lock(claiming);
    if (failed) return nullptr;
    if (!positional) return nextPiece < pieces.size() ? &pieces[nextPiece++] : nullptr;
    const int64_t left = totalCalls - nextCall;
    if (left == 0) return nullptr;
    int64_t calls = std::max<int64_t>((left + 2 * threads - 1) / (2 * threads), minCalls);
    if (left - calls < minCalls) calls = left;
    Piece& piece = pieces.emplace_back();
    piece.firstCall = nextCall;
    piece.lastCall = nextCall += calls;
    return &piece;
  };
  std::atomic<int64_t> done{0};
  std::atomic<unsigned> finished{0};
  auto work = [&] {
    PieceWorker worker;
    for (Piece* piece = claim(); piece != nullptr; piece = claim()) {
      try {
        std::string error;
        const int status =
            EncodePiece(worker, input, o, settings, totalFrames, out, *piece, done, error);
        piece->result = {status, error};
      } catch (const std::bad_alloc&) {
        piece->result = {kOutputError, ShownInput(input) + ": out of memory"};
      } catch (const std::exception& e) {
        piece->result = {kOutputError, ShownInput(input) + ": " + e.what()};
      }
      if (piece->result.status != kOk) {
        std::lock_guard<std::mutex> lock(claiming);
        failed = true;  // the others stop after their pieces
      }
    }
    ++finished;
  };
  std::vector<std::thread> workers = StartWorkers(static_cast<unsigned>(threads), work);
  if (workers.size() < static_cast<size_t>(threads) && !o.quiet) {
    std::fprintf(stderr, "aenc: %s: the system allowed %zu of %d threads\n",
                 ShownInput(input).c_str(), workers.size() > 0 ? workers.size() : size_t{1},
                 threads);
  }
  if (workers.empty()) {
    work();
  } else {
    // Draw while the workers run.
    while (showProgress && finished.load() < workers.size()) {
      progress.Update(done);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (std::thread& t : workers) t.join();
  }
  progress.Update(done);
  progress.Finish();
  for (const Piece& piece : pieces) {
    if (piece.result.status != kOk) return piece.result;
  }
  int64_t bytes = 0, frames = 0;
  std::string error;
  for (Piece& piece : pieces) {
    if (!positional && piece.direct == nullptr && !piece.spill.CopyTo(out, error))
      return {kOutputError, error};
    bytes += piece.bytes;
    frames += piece.frames;
  }
  if (!out.Commit(error)) return {kOutputError, error};
  if (o.verbose)
    PrintSummary(output, frames, bytes, totalFrames, totalCalls * AENC_SAMPLES_PER_CALL, rate);
  return {kOk, ""};
}

}  // namespace

namespace {

JobResult Encode(const std::string& input, const std::string& output, const Options& o,
                 bool showProgress, int threads) {
  JobResult result;
  AudioSource source;
  result.status = source.Open(input, o, ForcedChannels(o), result.error);
  if (result.status != kOk) return result;

  EncoderSettings settings;
  result.status = ResolveSettings(o, source.inputChannels() == 1 ? 1 : 2, source.rate(), settings,
                                  result.error);
  if (result.status != kOk) return result;
  Encoder encoder;
  result.status = encoder.Setup(o, settings, result.error);
  if (result.status != kOk) return result;
  AncillaryReader ancillary;
  if (!o.ancillaryFile.empty() && !ancillary.Load(o.ancillaryFile, result.error))
    return {kInputError, result.error};
  DabPad pad;
  if (o.dab) {
    result.status = pad.Open(o, settings.sampleRate, result.error);
    if (result.status != kOk) return result;
    // Frames go out one call late: a segment could not start where the one
    // before it ends. A batch still encodes its inputs in parallel.
    threads = 1;
  }
  if (o.vbr) {
    // A VBR frame's place in the stream, and at 22.05 and 44.1 kHz its
    // padding, follow from every frame before it: one thread per input.
    threads = 1;
  }

  if (source.resampled() && !o.quiet) {
    std::fprintf(stderr, "aenc: %s: resampling %d Hz to %d Hz\n", ShownInput(input).c_str(),
                 source.inputRate(), source.rate());
  }
  if (source.swapIsIdle() && !o.quiet) {
    std::fprintf(stderr, "aenc: %s: -g/--swap-channels changes nothing: %s\n",
                 ShownInput(input).c_str(),
                 source.channels() == 1 ? "the stream is mono"
                                        : "the input is mono and --scale-l equals --scale-r");
  }
  if (o.verbose) {
    std::string extra = o.dab ? ", DAB, PAD " + std::to_string(o.padBytes) + " bytes" : "";
    char more[160];
    if (o.scaleLeft != 1.0 || o.scaleRight != 1.0) {
      std::snprintf(more, sizeof more, ", left x%g, right x%g", o.scaleLeft, o.scaleRight);
      extra += more;
    }
    if (o.swapChannels && !source.swapIsIdle()) extra += ", channels swapped";
    if (o.athLevel != 0) {
      std::snprintf(more, sizeof more, ", threshold in quiet %+d dB", o.athLevel);
      extra += more;
    }
    if (o.privateExt) extra += ", private bit";
    const std::string rate = o.vbr ? "VBR level " + std::to_string(o.vbrLevel) + ", " +
                                         std::to_string(settings.minBitrateKbps) + " to " +
                                         std::to_string(settings.bitrateKbps) + " kbit/s"
                                   : std::to_string(settings.bitrateKbps) + " kbit/s" +
                                         (o.freeFormat ? " free format" : "");
    std::fprintf(stderr, "aenc: %s -> %s: %s, %s, %d Hz, %s, CRC %s, %s profile%s%s%s\n",
                 ShownInput(input).c_str(), ShownOutput(output).c_str(),
                 LayerName(o.layer, settings.sampleRate).c_str(), rate.c_str(), settings.sampleRate,
                 ModeName(settings.mode), o.protect ? "on" : "off",
                 o.standardProfile ? "standard" : "tuned", o.highQuality ? ", high quality" : "",
                 o.noPsy ? ", no psychoacoustic model" : "", extra.c_str());
  }

  OutputFile out;
  if (!out.Open(output, o.force, result.error)) return {kOutputError, result.error};
  Progress progress(showProgress, source.frames(), source.rate());

  const int64_t totalFrames = source.frames();
  const int64_t totalCalls =
      totalFrames > 0
          ? (totalFrames + kCodecDelay + AENC_SAMPLES_PER_CALL - 1) / AENC_SAMPLES_PER_CALL
          : 0;
  if (threads > 1 && source.seekable() && totalCalls >= 2 * threads) {
    return EncodePieces(input, output, o, settings, totalFrames, totalCalls, threads, out, progress,
                        showProgress, source.rate());
  }

  std::vector<int32_t> left(AENC_SAMPLES_PER_CALL), right(AENC_SAMPLES_PER_CALL);
  int64_t framesIn = 0, framesEncoded = 0, bytes = 0, frames = 0;
  std::map<int, int64_t> rates;
  bool ended = false;
  // DAB frames come one call late: one call more brings out the last.
  const int64_t tail = kCodecDelay + (o.dab ? AENC_SAMPLES_PER_CALL : 0);
  while (!ended || framesEncoded < framesIn + tail) {
    int n = 0;
    if (!ended) {
      n = source.Read(left.data(), right.data(), AENC_SAMPLES_PER_CALL, result.error);
      if (n < 0) {
        progress.Finish();
        return {kInputError, result.error};
      }
      if (n < AENC_SAMPLES_PER_CALL) ended = true;
      framesIn += n;
      if (ended && framesIn == 0) {
        progress.Finish();
        return {kInputError, ShownInput(input) + ": contains no audio"};
      }
    }
    for (int i = n; i < AENC_SAMPLES_PER_CALL; ++i) left[i] = right[i] = 0;
    const uint32_t* anc = o.dab             ? pad.Next()
                          : o.ancillaryRate ? ancillary.Next(o.ancillaryRate)
                                            : nullptr;
    if (!encoder.Encode(left.data(), right.data(), anc))
      return {kOutputError, "encoder failed to complete a frame"};
    if (!out.Write(encoder.bytes(), encoder.size(), result.error)) {
      progress.Finish();
      return {kOutputError, result.error};
    }
    bytes += static_cast<int64_t>(encoder.size());
    frames += encoder.frames();
    framesEncoded += AENC_SAMPLES_PER_CALL;
    if (o.vbr) {
      encoder.CountRates(rates);
      progress.SetMeanKbps(MeanKbps(bytes, framesEncoded, source.rate()));
    }
    progress.Update(framesIn);
  }
  progress.Finish();
  if (!out.Commit(result.error)) return {kOutputError, result.error};
  // The DAB stream's last call brings out the frame before it, not its own.
  if (o.dab) framesEncoded -= AENC_SAMPLES_PER_CALL;
  if (o.verbose)
    PrintSummary(output, frames, bytes, framesIn, framesEncoded, source.rate(),
                 o.vbr ? &rates : nullptr);
  return {kOk, ""};
}

}  // namespace

JobResult EncodeFile(const std::string& input, const std::string& output, const Options& o,
                     bool showProgress, int threads) {
  try {
    return Encode(input, output, o, showProgress, threads);
  } catch (const std::bad_alloc&) {
    return {kOutputError, ShownInput(input) + ": out of memory"};
  } catch (const std::exception& e) {
    return {kOutputError, ShownInput(input) + ": " + e.what()};
  }
}

}  // namespace aenc::cli
