// SPDX-License-Identifier: MIT
// Command-line options of the aenc encoder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace aenc::cli {

// Exit statuses, documented in --help and aenc.1.
enum Status : int {
  kOk = 0,
  kUsage = 1,        // usage error or invalid parameters
  kInputError = 2,   // input cannot be opened or read
  kOutputError = 3,  // output cannot be written
};

struct Options {
  std::vector<std::string> inputs;
  std::string output;     // single input: explicit output ("-" is stdout)
  std::string outputDir;  // -O
  int jobs = 0;           // 0: number of cores
  int layer = 2;
  std::optional<int> bitrateKbps;
  char mode = 'a';  // s j d m a
  bool protect = true;
  bool copyright = false;
  bool original = true;
  int emphasis = 0;  // 0, 1 (50/15 us), 3 (CCITT J.17)
  float scale = 1.0f;
  // The input's left and right channels (a mono input's one channel is
  // both) times these, then swapped (-g), then mixed for a mono stream.
  double scaleLeft = 1.0, scaleRight = 1.0;
  bool swapChannels = false;
  bool privateExt = false;  // the headers' private bit
  int athLevel = 0;         // dB added to the threshold in quiet, -40..40
  bool highQuality = false;
  // Variable bit rate (-v) between --min-bitrate and -B, at --vbr-level.
  bool vbr = false;
  int vbrLevel = 0;  // -10..10
  std::optional<int> maxBitrateKbps;
  std::optional<int> minBitrateKbps;
  bool freeFormat = false;       // --freeformat: bit rate index 0, -b any whole kbit/s
  bool standardProfile = false;  // --standard; else the tuned profile
  bool noPsy = false;
  std::string ancillaryFile;
  unsigned ancillaryRate = 0;  // bits per call
  bool raw = false;
  int rawRate = 0;
  int rawChannels = 0;
  int rawSampleSize = 16;
  bool byteSwap = false;
  bool downmix = false;
  int resample = 0;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
  // DAB audio frames (--dab) and their PAD.
  bool dab = false;
  int padBytes = 2;  // --pad, or its default once the options are parsed
  std::optional<std::string> dls;
  std::string dlsFile;
  std::string slsDir;
  double slsInterval = 10.0;  // seconds of audio
};

// Parses argv. On error prints a message naming the option and returns
// kUsage; on --help or --version prints and returns kOk with done = true.
int ParseOptions(int argc, char** argv, Options& options, bool& done);

}  // namespace aenc::cli
