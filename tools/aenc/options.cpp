// SPDX-License-Identifier: MIT
#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dab_pad.h"
#include "names.h"

namespace aenc::cli {
namespace {

// Turns the command line into a filled Options, or into one message on stderr and kUsage.
// ParseOptions walks argv with getopt_long over kLongOptions and checks each value on its own,
// storing it in Options and noting in local flags what was given where the stored value cannot
// tell. Rules that span several options wait until the whole line is read, so the order of options
// does not matter to them: first input and output names, raw input and ancillary data, then
// CheckRateControl, and last CheckDab, which also settles the PAD length. The first broken rule
// ends the parse, so a user sees one error at a time.
constexpr const char* kHelp = R"(Usage: aenc [options] INPUT [OUTPUT]
       aenc [options] -O DIR INPUT...
Encodes audio (WAV, AIFF, FLAC, Ogg and whatever else libsndfile reads, MPEG
audio, or raw PCM) into an MPEG-1 Audio Layer II (.mp2) or Layer I (.mp1) stream,
or MPEG-2 Audio at 16, 22.05 and 24 kHz. "-" is
standard input or output. Without OUTPUT the name is INPUT with its extension
replaced by .mp2 or .mp1.

Encoding:
  -b, --bitrate KBPS       total bit rate (default 192 stereo, 96 mono, at
                           32 kHz 128 and 64, at 22.05 and 24 kHz 96 and 48,
                           at 16 kHz 64 and 32; the nearest valid rate where
                           that is not allowed)
  -m, --mode s|j|d|m|a     stereo, joint stereo, dual channel, mono, auto
                           (default: mono for mono input, else joint stereo;
                           with --standard joint stereo at 96 kbit/s and
                           below, stereo above)
      --layer 1|2          MPEG-1 Audio layer (default 2)
  -v, --vbr                variable bit rate: each frame takes the lowest
                           rate whose bits bring its noise under the mask by
                           the level's margin (not with -b or --dab)
      --vbr-level N        -10 to 10 (default 0): higher sounds better and
                           takes more bits
  -B, --max-bitrate KBPS   the highest rate VBR uses (default the highest the
                           layer and mode allow)
      --min-bitrate KBPS   the lowest rate VBR uses (default the lowest the
                           layer and mode allow)
      --freeformat         free format: -b may be any whole kbit/s up to the
                           layer's highest rate (not every decoder plays it)
  -p, --protect            CRC-16 in every frame (default)
      --no-protect         no CRC
  -c, --copyright          set the copyright bit
      --original           set the original bit (default)
  -o, --non-original       mark the stream as a copy
  -e, --deemphasis n|5|c   emphasis: none, 50/15 us, CCITT J.17 (default n)
      --scale F            input gain, 0 to 1 (default 1)
      --scale-l F          multiply the input's left channel by F, 0 or more
                           (default 1; what passes full scale is clipped)
      --scale-r F          the same for the right channel (a mono input's
                           channel counts as both; a mono stream averages them)
  -g, --swap-channels      code the input's left channel on the right and its
                           right on the left, after --scale-l and --scale-r
      --private-ext        set the private bit of every frame header
  -l, --ath DB             move the threshold in quiet by DB dB, -40 to 40
                           (default 0): positive raises it (quiet sounds get
                           fewer bits), negative lowers it (faint treble is
                           kept)
      --standard           the standard profile: the encoder's original model
                           and allocation, fixed byte for byte (default: the
                           tuned profile, which sounds better)
  -q, --high-quality       ten-pass bit allocation
      --no-psy             no psychoacoustic masking (threshold in quiet only)
      --ancillary FILE     carry FILE's bytes as ancillary data, MSB first
      --ancillary-rate N   ancillary bits per 1152 samples, 1 or more, at most
                           what the frames leave free (a larger N is refused
                           with that most); --ancillary and --ancillary-rate
                           go together

Input:
  -r, --raw-input          raw signed PCM, little endian
  -s, --samplerate HZ      raw input sampling rate, 8000 to 768000 (needs -r)
  -N, --channels N         raw input channels, 1 to 64 (needs -r)
      --samplesize 16|24|32  raw input bits per sample (default 16; needs -r)
  -x, --byte-swap          raw input is big endian (needs -r)
  -a, --downmix            downmix more than two channels by their layout
                           (ITU-R BS.775; to mono with -m m)
      --resample HZ        convert to 16000, 22050, 24000 (MPEG-2), 32000, 44100
                           or 48000 Hz (automatic for other input rates: twice
                           8, 11.025 and 12 kHz, else the nearest rate above;
                           input below 8000 or above 768000 Hz is refused)

DAB (Eureka-147) audio:
      --dab                DAB audio frames: Layer II at 48 kHz (24 kHz for
                           24 kHz input or with --resample 24000; other rates
                           are resampled to 48 kHz), CRC on, no emphasis, the
                           ScF-CRC and the PAD in every frame. Each input is
                           one encode: -j does not split it (frames go out
                           one call late), but encodes a batch in parallel
      --pad BYTES          PAD bytes per frame, the F-PAD's 2 included: 2, 6
                           (short X-PAD, a label only) or 8 to 198 (default
                           58 with --sls, 6 with only a label, else 2)
      --dls TEXT           Dynamic Label: UTF-8, 1 to 128 bytes; a label
                           "ARTIST - TITLE" gets DL Plus artist and title tags
      --dls-file FILE      the label is FILE's first line, read again when
                           the file changes (looked at every second of audio)
      --sls DIR            MOT slideshow: DIR's JPEG and PNG pictures of at
                           most 51200 bytes in name order, DIR read again when
                           it changes (needs --pad 8 or more)
      --sls-interval SECONDS  the next picture after SECONDS of audio, 0.1 to
                           86400 (default 10), or once the picture has been
                           sent whole if that takes longer

Output:
  -O, --output-dir DIR     encode every INPUT into DIR (created if missing)
  -j, --jobs N             parallel encodes, 1 to 1024 (default: number of
                           cores)
  -f, --force              replace an existing output file (never an input);
                           write to standard output or read standard input
                           when it is a terminal
      --quiet              print errors only
      --verbose            print the settings and a summary
  -h, --help               this text
  -V, --version            the version

Sampling rates and bit rates (kbit/s):
  32, 44.1 and 48 kHz (MPEG-1):
    Layer II  32, 48, 56, 80 (mono only); 64, 96, 112, 128, 160, 192;
              224, 256, 320, 384 (not mono)
    Layer I   32 to 448 in steps of 32, at 32-48, 56-80 or 96-224 per channel
  16, 22.05 and 24 kHz (MPEG-2), every mode:
    Layer II  8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160
    Layer I   32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256

Exit status: 0 success; 1 usage error or invalid parameters; 2 an input
cannot be opened or read (or is truncated); 3 an output cannot be written, or
memory ran out; 128 + N ended by signal N, 130 for SIGINT, 143 for SIGTERM (no
partial output is left behind).
)";

// Shown in parentheses by Bad when --pad is not a number or IsPadLength refuses it.
constexpr const char* kPadRule =
    "PAD bytes per frame with the F-PAD's 2: 2, 6 (short X-PAD) or 8 to 198 (variable X-PAD)";

// The one rule for --ancillary-rate, in every message that names it.
constexpr const char* kAncillaryRule =
    "ancillary bits per 1152 samples, 1 or more, at most what the frames leave free";

// Codes for options without a short letter. They start at 1000, above any character code, so they
// cannot collide with the letters in the switch of ParseOptions.
enum LongOnly {
  kNoProtect = 1000,
  kOriginal,
  kScale,
  kNoPsy,
  kAncillary,
  kAncillaryRate,
  kSampleSize,
  kResample,
  kLayer,
  kQuiet,
  kVerbose,
  kStandard,
  kDab,
  kPad,
  kDls,
  kDlsFile,
  kSls,
  kSlsInterval,
  kScaleLeft,
  kScaleRight,
  kPrivateExt,
  kVbrLevel,
  kMinBitrate,
  kFreeFormat,
};

// An entry whose last field is a letter makes the long form return the same code as the short one,
// so both share a case. A new option needs its entry here, its case in ParseOptions and its text
// in kHelp. UnknownOption searches the table too, and the null name at the end stops both that
// search and getopt_long.
const option kLongOptions[] = {
    {"bitrate", required_argument, nullptr, 'b'},
    {"mode", required_argument, nullptr, 'm'},
    {"layer", required_argument, nullptr, kLayer},
    {"vbr", no_argument, nullptr, 'v'},
    {"vbr-level", required_argument, nullptr, kVbrLevel},
    {"max-bitrate", required_argument, nullptr, 'B'},
    {"min-bitrate", required_argument, nullptr, kMinBitrate},
    {"freeformat", no_argument, nullptr, kFreeFormat},
    {"protect", no_argument, nullptr, 'p'},
    {"no-protect", no_argument, nullptr, kNoProtect},
    {"copyright", no_argument, nullptr, 'c'},
    {"original", no_argument, nullptr, kOriginal},
    {"non-original", no_argument, nullptr, 'o'},
    {"deemphasis", required_argument, nullptr, 'e'},
    {"scale", required_argument, nullptr, kScale},
    {"scale-l", required_argument, nullptr, kScaleLeft},
    {"scale-r", required_argument, nullptr, kScaleRight},
    {"swap-channels", no_argument, nullptr, 'g'},
    {"private-ext", no_argument, nullptr, kPrivateExt},
    {"ath", required_argument, nullptr, 'l'},
    {"high-quality", no_argument, nullptr, 'q'},
    {"standard", no_argument, nullptr, kStandard},
    {"no-psy", no_argument, nullptr, kNoPsy},
    {"ancillary", required_argument, nullptr, kAncillary},
    {"ancillary-rate", required_argument, nullptr, kAncillaryRate},
    {"raw-input", no_argument, nullptr, 'r'},
    {"samplerate", required_argument, nullptr, 's'},
    {"channels", required_argument, nullptr, 'N'},
    {"samplesize", required_argument, nullptr, kSampleSize},
    {"byte-swap", no_argument, nullptr, 'x'},
    {"downmix", no_argument, nullptr, 'a'},
    {"resample", required_argument, nullptr, kResample},
    {"output-dir", required_argument, nullptr, 'O'},
    {"jobs", required_argument, nullptr, 'j'},
    {"force", no_argument, nullptr, 'f'},
    {"quiet", no_argument, nullptr, kQuiet},
    {"verbose", no_argument, nullptr, kVerbose},
    {"dab", no_argument, nullptr, kDab},
    {"pad", required_argument, nullptr, kPad},
    {"dls", required_argument, nullptr, kDls},
    {"dls-file", required_argument, nullptr, kDlsFile},
    {"sls", required_argument, nullptr, kSls},
    {"sls-interval", required_argument, nullptr, kSlsInterval},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Accepts text only if all of it is one decimal number from lo to hi, both included; out keeps its
// old value on failure.
bool ParseInt(const char* text, long lo, long hi, long& out) {
  // strtol reports overflow only through errno and does not clear it on success, so a value left
  // by an earlier call would look like a failure.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // An empty text leaves end at text, and "192k" leaves it at the "k"; both are refused, as is a
  // number too large for long.
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A value or argument as messages show it: in quotes, or in the $'...'
// form when it holds control characters.
std::string Quoted(const char* text) {
  // A name that comes back unchanged has no quoting yet and gets plain quotes; one that was
  // changed is used as it came, so it is not quoted twice.
  const std::string shown = ShownName(text);
  return shown == text ? "'" + shown + "'" : shown;
}

// A channel's factor: a finite number, 0 or more.
bool ParseFactor(const char* text, double& out) {
  // Receives the place where strtod stopped, which tells a whole number from one with text after
  // it, such as "0.5x".
  char* end = nullptr;
  errno = 0;
  const double f = std::strtod(text, &end);
  // strtod also reads "inf" and "nan", which isfinite refuses. There is no upper limit besides
  // what a double holds, and out is written only once every test has passed.
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(f) || f < 0.0) return false;
  out = f;
  return true;
}

// Reports a value that its option does not accept; choices is the text in parentheses that says
// what it does. Returns kUsage so that a case can report and leave in one statement.
int Bad(const char* option, const char* value, const char* choices) {
  std::fprintf(stderr, "aenc: %s: invalid value %s (%s)\n", option, Quoted(value).c_str(), choices);
  std::fprintf(stderr, "Try 'aenc --help' for more information.\n");
  return kUsage;
}

// What getopt_long refused: an unknown short option, or a long option that
// is unknown, ambiguous (a prefix of several) or given a value it does not
// take.
int UnknownOption(const char* arg, int shortOption) {
  const char* more = "Try 'aenc --help' for more information.\n";
  // Anything that does not begin with two dashes is reported as a short option.
  if (std::strncmp(arg, "--", 2) != 0) {
    // Only a printable ASCII character is shown by itself. A control character or a byte of a
    // UTF-8 sequence would garble the message, so the whole argument is shown through Quoted
    // instead.
    if (shortOption > 0x20 && shortOption < 0x7F)
      std::fprintf(stderr, "aenc: unknown option '-%c'\n%s", shortOption, more);
    else
      std::fprintf(stderr, "aenc: unknown option %s\n%s", Quoted(arg).c_str(), more);
    return kUsage;
  }
  const char* name = arg + 2;
  const char* equals = std::strchr(name, '=');
  // The name ends at the first "=": for "--vbr=3" it is the 3 bytes of "vbr", and the value is
  // left out of the comparison.
  const size_t length = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
  std::string matches;
  const option* match = nullptr;
  int count = 0;
  // Repeats the prefix matching of getopt_long, which reports only that it refused the argument,
  // to find out why. With "--pr" both protect and private-ext match, count becomes 2 and the
  // message lists them.
  for (const option* opt = kLongOptions; opt->name != nullptr; ++opt) {
    if (std::strncmp(opt->name, name, length) != 0) continue;
    // Without this "--scale=" followed by a value would count scale-l and scale-r as well and be
    // called ambiguous.
    if (std::strlen(opt->name) == length) {  // an exact name wins over prefixes
      match = opt;
      count = 1;
      break;
    }
    // The postfix increment yields 0 for the first match, which gets no comma, and counts the
    // match in the same step.
    matches += std::string(count++ ? ", --" : "--") + opt->name;
    match = opt;
  }
  // A count above 1 means that no exact name was found, as an exact match sets it to 1 and ends
  // the loop.
  if (count > 1) {
    // The precision cuts the name off before "=", since name itself runs on to the end of the
    // argument. It has to be passed as an int, hence the cast.
    std::fprintf(stderr, "aenc: option '--%.*s' is ambiguous: %s\n%s", static_cast<int>(length),
                 name, matches.c_str(), more);
  } else if (count == 1 && equals != nullptr && match->has_arg == no_argument) {
    // For "--vbr=3" the match is exact and takes no argument, so the value is what was wrong and
    // not the name.
    std::fprintf(stderr, "aenc: option '--%s' takes no value\n%s", match->name, more);
  } else {
    std::fprintf(stderr, "aenc: unknown option %s\n%s", Quoted(arg).c_str(), more);
  }
  return kUsage;
}

// What --dab refuses and what its PAD options need; settles the PAD length.
int CheckDab(Options& o, std::optional<int> pad, bool layerGiven, bool protectGiven,
             bool emphasisGiven, bool slsIntervalGiven) {
  // Takes a std::string because several messages are put together from the given values; returns
  // kUsage so that each rule is a single return.
  auto usage = [](const std::string& message) {
    std::fprintf(stderr, "aenc: %s\nTry 'aenc --help' for more information.\n", message.c_str());
    return kUsage;
  };
  // An empty --dls still counts as a label here, because the optional is set; it is refused
  // further down with its own message.
  const bool label = o.dls.has_value() || !o.dlsFile.empty();
  const bool slides = !o.slsDir.empty();
  // The PAD options mean nothing without --dab and are refused rather than ignored. If several
  // were given, the message names the first in the order of this chain, not the first on the
  // command line.
  if (!o.dab) {
    const char* given = pad                  ? "--pad"
                        : o.dls              ? "--dls"
                        : !o.dlsFile.empty() ? "--dls-file"
                        : slides             ? "--sls"
                        : slsIntervalGiven   ? "--sls-interval"
                                             : nullptr;
    if (given != nullptr)
      return usage(std::string(given) + " is the PAD of DAB audio frames and needs --dab");
    return kOk;
  }
  // Without --layer the default of 2 already fits, so only an explicit --layer 1 is refused.
  if (layerGiven && o.layer != 2)
    return usage("--dab: DAB audio frames are Layer II; --layer 1 cannot be used with it");
  // Looks at the final value as well: --no-protect followed by -p leaves protect true and passes.
  if (protectGiven && !o.protect)
    return usage("--dab: DAB audio frames always carry a CRC; --no-protect cannot be used with it");
  // The flag is set only for 5 or c, so "-e n" agrees with --dab and passes.
  if (emphasisGiven)
    return usage(
        "--dab: DAB audio frames have no emphasis; -e/--deemphasis 5 or c cannot be used "
        "with it");
  if (!o.ancillaryFile.empty())
    return usage(
        "--dab: the ancillary data of DAB audio frames is their PAD; --ancillary cannot "
        "be used with it (use --dls, --dls-file and --sls)");
  // 0 means that --resample was not given, which is accepted.
  if (o.resample != 0 && o.resample != 48000 && o.resample != 24000)
    return usage("--dab: DAB audio is at 48000 or 24000 Hz; --resample " +
                 std::to_string(o.resample) + " cannot be used with it");
  if (o.dls && !o.dlsFile.empty())
    return usage("--dls and --dls-file both give the label; use one of them");
  if (o.dls) {
    if (o.dls->empty()) return usage("--dls: the label is empty (1 to 128 bytes of UTF-8)");
    // size() counts bytes, not characters: 65 characters of two bytes each make 130 and are
    // refused.
    if (o.dls->size() > 128) {
      return usage("--dls: the label has " + std::to_string(o.dls->size()) +
                   " bytes, more than the 128 a Dynamic Label holds; shorten it");
    }
    if (!IsUtf8(*o.dls)) return usage("--dls: the label is not valid UTF-8");
  }
  // The interval has a default, so only the flag can show that it was given without a slideshow to
  // apply to.
  if (slsIntervalGiven && !slides) return usage("--sls-interval needs --sls DIR");
  // An explicit --pad wins. Otherwise the largest need decides, so slides come before the label:
  // --sls with --dls gives 58, --dls alone 6, neither 2. The checks below rely on this value being
  // settled.
  o.padBytes = pad ? *pad : slides ? 58 : label ? 6 : 2;
  // Only an explicit --pad of 2 or 6 gets here, as the default with slides is 58.
  if (slides && o.padBytes < 8) {
    return usage("--sls: a slideshow needs a variable size X-PAD, --pad 8 to 198 (--pad " +
                 std::to_string(o.padBytes) + " cannot carry it)");
  }
  // Again only an explicit --pad 2 can fail, as a label alone makes the default 6.
  if (label && o.padBytes == 2)
    return usage("--pad 2 is the F-PAD alone, without room for a label: use --pad 6 or more");
  return kOk;
}

// What -v/--vbr and --freeformat take and refuse.
int CheckRateControl(const Options& o, bool vbrLevelGiven) {
  // Here every message is a fixed text, so a plain pointer is enough.
  auto usage = [](const char* message) {
    std::fprintf(stderr, "aenc: %s\nTry 'aenc --help' for more information.\n", message);
    return kUsage;
  };
  // The two bounds are optionals, so being set means being given. The level is a plain int whose
  // default 0 is also a valid choice, which is why it needs vbrLevelGiven.
  if (!o.vbr) {
    if (o.maxBitrateKbps)
      return usage("-B/--max-bitrate is the highest rate of VBR: it needs -v/--vbr");
    if (o.minBitrateKbps)
      return usage("--min-bitrate is the lowest rate of VBR: it needs -v/--vbr");
    if (vbrLevelGiven) return usage("--vbr-level needs -v/--vbr");
  } else {
    if (o.bitrateKbps)
      return usage(
          "-b/--bitrate is a constant rate; with -v/--vbr give the range with --min-bitrate "
          "and -B/--max-bitrate");
    if (o.freeFormat) return usage("--freeformat has one rate; it cannot be used with -v/--vbr");
    if (o.dab)
      return usage("--dab: DAB audio frames have one rate; -v/--vbr cannot be used with it");
    // Equal bounds pass; --min-bitrate 192 with -B 96 does not. Either bound may be left out, and
    // then there is nothing to compare.
    if (o.minBitrateKbps && o.maxBitrateKbps && *o.minBitrateKbps > *o.maxBitrateKbps)
      return usage("--min-bitrate is above -B/--max-bitrate");
  }
  // Stands outside the branches because it concerns constant rate streams: with -v, --freeformat
  // has already been refused above.
  if (o.freeFormat && o.dab)
    return usage("--dab: DAB audio frames have table rates; --freeformat cannot be used with it");
  return kOk;
}

}  // namespace

// Options are stored as they are read, so after kUsage the caller holds a partly filled o that
// must not be used. getopt_long keeps its position in the global optind, so a second call in the
// same process would not start again at the first argument.
int ParseOptions(int argc, char** argv, Options& o, bool& done) {
  done = false;
  // Stops getopt_long from printing its own messages; the ':' and default cases below print them
  // in this program's form.
  opterr = 0;
  // The given flags record what a default hides: --samplesize 16 stores the same 16 that is there
  // without it, yet it still needs -r.
  bool sampleSizeGiven = false;
  bool protectGiven = false, emphasisGiven = false, layerGiven = false, slsIntervalGiven = false;
  bool vbrLevelGiven = false;
  // Kept apart from o.padBytes, whose default of 2 could not be told from --pad 2. CheckDab joins
  // the two.
  std::optional<int> pad;
  // An int, since it must hold -1 at the end and the codes from 1000 up.
  int c;
  long v = 0;
  // The leading ':' makes a missing value come back as ':' instead of '?', so it can have its own
  // message. A letter followed by ':' takes a value, and this list has to agree with kLongOptions.
  while ((c = getopt_long(argc, argv, ":b:m:vB:pcoe:qrs:N:xaO:j:fgl:hV", kLongOptions, nullptr)) !=
         -1) {
    switch (c) {
      case 'b':
        // The limit of 10000 only catches nonsense and keeps the cast to int in range. Whether the
        // layer and mode allow the rate is not decided here.
        if (!ParseInt(optarg, 1, 10000, v))
          return Bad("-b/--bitrate", optarg, "kbit/s, for example 192");
        o.bitrateKbps = static_cast<int>(v);
        break;
      case 'm':
        // The length is tested first because strchr also finds the terminating null, so an empty
        // value would otherwise pass as a mode.
        if (std::strlen(optarg) != 1 || !std::strchr("sjdma", optarg[0])) {
          return Bad("-m/--mode", optarg,
                     "s stereo, j joint stereo, d dual channel, m mono, a auto");
        }
        o.mode = optarg[0];
        break;
      case 'v':
        o.vbr = true;
        break;
      case kVbrLevel:
        if (!ParseInt(optarg, -10, 10, v))
          return Bad("--vbr-level", optarg, "-10 to 10, higher is better");
        o.vbrLevel = static_cast<int>(v);
        vbrLevelGiven = true;
        break;
      case 'B':
        if (!ParseInt(optarg, 1, 10000, v))
          return Bad("-B/--max-bitrate", optarg, "kbit/s, for example 320");
        o.maxBitrateKbps = static_cast<int>(v);
        break;
      case kMinBitrate:
        if (!ParseInt(optarg, 1, 10000, v))
          return Bad("--min-bitrate", optarg, "kbit/s, for example 96");
        o.minBitrateKbps = static_cast<int>(v);
        break;
      case kFreeFormat:
        o.freeFormat = true;
        break;
      case kLayer:
        if (!ParseInt(optarg, 1, 2, v)) return Bad("--layer", optarg, "1 or 2");
        o.layer = static_cast<int>(v);
        layerGiven = true;
        break;
      // Needs no given flag, as protection is the default and no later check refuses it.
      case 'p':
        o.protect = true;
        break;
      case kNoProtect:
        o.protect = false;
        protectGiven = true;
        break;
      case 'c':
        o.copyright = true;
        break;
      case kOriginal:
        o.original = true;
        break;
      case 'o':
        o.original = false;
        break;
      case 'e':
        if (!std::strcmp(optarg, "n"))
          o.emphasis = 0;
        else if (!std::strcmp(optarg, "5"))
          o.emphasis = 1;
        else if (!std::strcmp(optarg, "c"))
          o.emphasis = 3;
        else
          return Bad("-e/--deemphasis", optarg, "n none, 5 50/15 us, c CCITT J.17");
        // Follows the last -e: "-e 5 -e n" ends with false, so --dab accepts it.
        emphasisGiven = o.emphasis != 0;
        break;
      // The braces give end and f their own scope; without them the later case labels would jump
      // over their initialization, which C++ does not allow.
      case kScale: {
        char* end = nullptr;
        const double f = std::strtod(optarg, &end);
        // Written as a negated range so that "nan" is refused: each comparison with it is false,
        // so the negation is true.
        if (end == optarg || *end != '\0' || !(f >= 0.0 && f <= 1.0))
          return Bad("--scale", optarg, "0 to 1");
        o.scale = static_cast<float>(f);
        break;
      }
      case kScaleLeft:
        if (!ParseFactor(optarg, o.scaleLeft))
          return Bad("--scale-l", optarg, "a factor, 0 or more, for example 0.5");
        break;
      case kScaleRight:
        if (!ParseFactor(optarg, o.scaleRight))
          return Bad("--scale-r", optarg, "a factor, 0 or more, for example 0.5");
        break;
      case 'g':
        o.swapChannels = true;
        break;
      case kPrivateExt:
        o.privateExt = true;
        break;
      case 'l':
        if (!ParseInt(optarg, -40, 40, v))
          return Bad("-l/--ath", optarg, "dB, a whole number from -40 to 40");
        o.athLevel = static_cast<int>(v);
        break;
      case 'q':
        o.highQuality = true;
        break;
      case kStandard:
        o.standardProfile = true;
        break;
      case kNoPsy:
        o.noPsy = true;
        break;
      case kAncillary:
        o.ancillaryFile = optarg;
        break;
      case kAncillaryRate:
        // The lower limit keeps 0 free to mean that the option was not given, and the upper one is
        // the largest value that a 32-bit unsigned holds, so the cast keeps the number whole.
        if (!ParseInt(optarg, 1, 0xFFFFFFFFL, v))
          return Bad("--ancillary-rate", optarg, kAncillaryRule);
        o.ancillaryRate = static_cast<unsigned>(v);
        break;
      case 'r':
        o.raw = true;
        break;
      case 's':
        // As 0 is out of range, a rawRate of 0 still means not given in the checks after the loop;
        // -N keeps 0 free in the same way.
        if (!ParseInt(optarg, 8000, 768000, v))
          return Bad("-s/--samplerate", optarg, "Hz, 8000 to 768000, for example 48000");
        o.rawRate = static_cast<int>(v);
        break;
      case 'N':
        if (!ParseInt(optarg, 1, 64, v)) return Bad("-N/--channels", optarg, "1 to 64");
        o.rawChannels = static_cast<int>(v);
        break;
      case kSampleSize:
        // A value such as 20 lies inside the range but is no accepted size, hence the second test.
        if (!ParseInt(optarg, 16, 32, v) || (v != 16 && v != 24 && v != 32))
          return Bad("--samplesize", optarg, "16, 24 or 32");
        o.rawSampleSize = static_cast<int>(v);
        sampleSizeGiven = true;
        break;
      case 'x':
        o.byteSwap = true;
        break;
      case 'a':
        o.downmix = true;
        break;
      case kResample:
        if (!ParseInt(optarg, 16000, 48000, v) ||
            (v != 16000 && v != 22050 && v != 24000 && v != 32000 && v != 44100 && v != 48000)) {
          return Bad("--resample", optarg, "16000, 22050, 24000, 32000, 44100 or 48000");
        }
        o.resample = static_cast<int>(v);
        break;
      case 'O':
        o.outputDir = optarg;
        break;
      case 'j':
        // 0 stands for the number of cores in Options and is what leaving -j out gives; it cannot
        // be typed.
        if (!ParseInt(optarg, 1, 1024, v)) return Bad("-j/--jobs", optarg, "1 to 1024");
        o.jobs = static_cast<int>(v);
        break;
      case 'f':
        o.force = true;
        break;
      case kQuiet:
        o.quiet = true;
        break;
      case kVerbose:
        o.verbose = true;
        break;
      case kDab:
        o.dab = true;
        break;
      case kPad:
        // ParseInt has to come first: it sets v and bounds it, so that the cast is exact. Its
        // range is wider than the rule, and IsPadLength decides.
        if (!ParseInt(optarg, 0, 1000, v) || !IsPadLength(static_cast<int>(v)))
          return Bad("--pad", optarg, kPadRule);
        pad = static_cast<int>(v);
        break;
      case kDls:
        // Taken unchecked, even when empty; CheckDab judges length and encoding once it is known
        // that --dab was given.
        o.dls = optarg;
        break;
      case kDlsFile:
        // An empty dlsFile means not given, so an empty name would be silently ignored if it were
        // stored. The same holds for --sls below.
        if (*optarg == '\0') return Bad("--dls-file", optarg, "a file name");
        o.dlsFile = optarg;
        break;
      case kSls:
        if (*optarg == '\0') return Bad("--sls", optarg, "a directory");
        o.slsDir = optarg;
        break;
      case kSlsInterval: {
        char* end = nullptr;
        const double f = std::strtod(optarg, &end);
        // The negated range refuses "nan" here as well.
        if (end == optarg || *end != '\0' || !(f >= 0.1 && f <= 86400.0))
          return Bad("--sls-interval", optarg, "seconds of audio, 0.1 to 86400");
        o.slsInterval = f;
        slsIntervalGiven = true;
        break;
      }
      // Returns at once, so no input is needed and what follows is not read, but a bad option
      // before it has already ended the parse. done tells the caller to stop although the status
      // is kOk; --version works the same way.
      case 'h':
        std::fputs(kHelp, stdout);
        done = true;
        return kOk;
      case 'V':
        std::printf("aenc %s\n", AENC_VERSION);
        done = true;
        return kOk;
      case ':':
        // A value can be missing only when the option is the last argument, since otherwise the
        // next argument is taken as the value. So the one just before optind is the option itself.
        std::fprintf(stderr,
                     "aenc: option '%s' needs a value\nTry 'aenc --help' for more information.\n",
                     argv[optind - 1]);
        return kUsage;
      default:
        return UnknownOption(argv[optind - 1], optopt);
    }
  }
  // What is left from optind on are the arguments that are not options.
  for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
  if (o.inputs.empty()) {
    std::fprintf(stderr, "aenc: no input file\nTry 'aenc --help' for more information.\n");
    return kUsage;
  }
  // Without -O a second name is the output: "a.wav b.mp2" leaves one input, a.wav, and sets output
  // to b.mp2. With -O every name stays an input, and with a single name output stays empty.
  if (o.outputDir.empty()) {
    if (o.inputs.size() > 2) {
      std::fprintf(stderr, "aenc: several inputs need -O/--output-dir DIR\n");
      return kUsage;
    }
    if (o.inputs.size() == 2) {
      o.output = o.inputs[1];
      o.inputs.pop_back();
    }
  }
  // The rate and channel count show by not being 0 that they were given; the sample size needs its
  // flag because of its default.
  if (!o.raw && (o.rawRate != 0 || o.rawChannels != 0 || o.byteSwap || sampleSizeGiven)) {
    std::fprintf(stderr,
                 "aenc: -s/--samplerate, -N/--channels, --samplesize and -x/--byte-swap describe "
                 "raw input and need -r/--raw-input\n");
    return kUsage;
  }
  // Raw PCM has no header to take these two from. The sample size may be left out, as it defaults
  // to 16 bits.
  if (o.raw && (o.rawRate == 0 || o.rawChannels == 0)) {
    std::fprintf(stderr, "aenc: -r/--raw-input needs -s/--samplerate and -N/--channels\n");
    return kUsage;
  }
  // Each side is true when its option is absent, so they differ exactly when one was given without
  // the other.
  if (o.ancillaryFile.empty() != (o.ancillaryRate == 0)) {
    std::fprintf(stderr, "aenc: --ancillary FILE and --ancillary-rate N go together (N: %s)\n",
                 kAncillaryRule);
    return kUsage;
  }
  // Runs before CheckDab, so -v with --dab is reported as a rate problem even if the PAD options
  // are wrong too.
  if (const int status = CheckRateControl(o, vbrLevelGiven); status != kOk) return status;
  // Has to run even without --dab, to refuse stray PAD options. Its status is the result of the
  // whole parse.
  return CheckDab(o, pad, layerGiven, protectGiven, emphasisGiven, slsIntervalGiven);
}

}  // namespace aenc::cli
