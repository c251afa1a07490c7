#include "encode_job.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "aenc.h"
#include "input.h"
#include "output.h"
#include "progress.h"
#include "settings.h"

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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "--ancillary: cannot open " + path;
      return false;
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }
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
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) base = base.substr(0, dot);
  base += ext;
  if (!o.outputDir.empty()) {
    const std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
    return o.outputDir + (o.outputDir.back() == '/' ? "" : "/") + name;
  }
  return base;
}

JobResult EncodeFile(const std::string& input, const std::string& output, const Options& o, bool showProgress) {
  JobResult result;
  const int forced = o.mode == 'm' ? 1 : (o.mode == 'a' ? 0 : 2);
  AudioSource source;
  result.status = source.Open(input, o, forced, result.error);
  if (result.status != kOk) return result;

  EncoderSettings settings;
  result.status = ResolveSettings(o, source.inputChannels() == 1 ? 1 : 2, source.rate(), settings, result.error);
  if (result.status != kOk) return result;
  if (forced == 0 && settings.mode == 3 && source.channels() != 1) {
    result = {kUsage, "internal error: channel count"};
    return result;
  }
  auto context = std::make_unique<AENCContext>();
  if (!AENCEntry_C(context.get())) return {kOutputError, "out of memory"};
  struct Closer {
    AENCContext* c;
    ~Closer() {
      uint32_t last;
      int bits;
      AENCClose_C(c, &last, &bits);
    }
  } closer{context.get()};
  result.status = ApplySettings(context.get(), o, settings, result.error);
  if (result.status != kOk) return result;
  AncillaryReader ancillary;
  if (!o.ancillaryFile.empty() && !ancillary.Load(o.ancillaryFile, result.error)) return {kInputError, result.error};

  if (source.resampled() && !o.quiet) {
    std::fprintf(stderr, "aenc: %s: resampling %d Hz to %d Hz\n", input == "-" ? "standard input" : input.c_str(),
                 source.inputRate(), source.rate());
  }
  if (o.verbose) {
    std::fprintf(stderr, "aenc: %s -> %s: Layer %s, %u kbit/s, %d Hz, %s, CRC %s%s%s\n", input.c_str(),
                 output.c_str(), o.layer == 1 ? "I" : "II", settings.bitrateKbps, settings.sampleRate,
                 ModeName(settings.mode), o.protect ? "on" : "off", o.highQuality ? ", high quality" : "",
                 o.noPsy ? ", no psychoacoustic model" : "");
  }

  OutputFile out;
  if (!out.Open(output, o.force, result.error)) return {kOutputError, result.error};

  Progress progress(showProgress, source.frames(), source.rate());
  std::vector<int32_t> left(AENC_SAMPLES_PER_CALL), right(AENC_SAMPLES_PER_CALL);
  std::vector<uint32_t> buffer(AENC_LAYER1_OUTPUT_BYTES / 4 + 1);
  int64_t framesIn = 0, framesEncoded = 0, bytes = 0, frames = 0;
  bool ended = false;
  while (!ended || framesEncoded < framesIn + kCodecDelay) {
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
        return {kInputError, (input == "-" ? std::string("standard input") : input) + ": contains no audio"};
      }
    }
    for (int i = n; i < AENC_SAMPLES_PER_CALL; ++i) left[i] = right[i] = 0;
    const uint32_t* anc = o.ancillaryRate ? ancillary.Next(o.ancillaryRate) : nullptr;
    AENCFrameEncode_C(context.get(), left.data(), right.data(), anc, buffer.data());
    if (context->configured != 1) return {kOutputError, "encoder failed to complete a frame"};
    if (!out.Write(buffer.data(), static_cast<size_t>(context->outBytes), result.error)) {
      progress.Finish();
      return {kOutputError, result.error};
    }
    bytes += context->outBytes;
    frames += context->framesWritten;
    framesEncoded += AENC_SAMPLES_PER_CALL;
    progress.Update(framesIn);
  }
  progress.Finish();
  if (!out.Commit(result.error)) return {kOutputError, result.error};
  if (o.verbose) {
    const double seconds = static_cast<double>(framesIn) / source.rate();
    std::fprintf(stderr, "aenc: %s: %lld frames, %lld bytes, %.2f s, %.1f kbit/s average\n", output.c_str(),
                 static_cast<long long>(frames), static_cast<long long>(bytes), seconds,
                 seconds > 0 ? bytes * 8.0 / (static_cast<double>(framesEncoded) / source.rate()) / 1000.0 : 0.0);
  }
  result.status = kOk;
  return result;
}

}  // namespace aenc::cli
