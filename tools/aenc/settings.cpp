// SPDX-License-Identifier: MIT
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "aenc_defaults.h"
#include "dab_pad.h"

namespace aenc::cli {
namespace {

// Turns parsed options and the input's channel count and sampling rate into checked encoder
// parameters. ResolveSettings comes first and settles mode and bit rate in an EncoderSettings;
// ApplySettings then copies that and the remaining options into a context and has the library
// check the whole. The bit rates offered as defaults and in messages are not tabulated here:
// ValidBitrates finds them by trying candidates on a context of its own with that same library
// check. When ApplySettings finds that ancillary data does not fit, it repeats the check with
// smaller amounts to tell the user how much would.
std::string List(const std::vector<unsigned>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s;
}

// Every letter without a case becomes mono, and that includes 'a'. Callers therefore have to
// settle automatic mode themselves before coming here.
int ModeCode(char m) {
  switch (m) {
    case 's':
      return 0;
    case 'j':
      return 1;
    case 'd':
      return 2;
    default:
      return 3;
  }
}

}  // namespace

std::string LayerName(int layer, int sampleRate) {
  return std::string(AencIsMpeg2Rate(sampleRate) ? "MPEG-2 " : "") +
         (layer == 1 ? "Layer I" : "Layer II");
}

const char* ModeName(int mode) {
  static const char* const names[] = {"stereo", "joint stereo", "dual channel", "mono"};
  return mode >= 0 && mode < 4 ? names[mode] : "?";
}

// Tries each multiple of 8 from 8 to 448 kbit/s and keeps those the library accepts. The result is
// in ascending order, which callers rely on when they take front() as the lowest rate and back()
// as the highest. It is empty when the context cannot be set up or no rate is accepted.
std::vector<unsigned> ValidBitrates(int layer, int mode, int sampleRate) {
  std::vector<unsigned> rates;
  auto c = std::make_unique<AENCContext>();
  if (!AENCEntry_C(c.get())) return rates;
  // ApplySettings sets the same option, so the rates listed here and the final check are judged
  // under the same rule.
  AENCSetOption_C(c.get(), AENC_OPTION_LOWER_SAMPLING_RATES, 1);
  for (unsigned kbps = 8; kbps <= 448; kbps += 8) {
    c->layer = layer;
    c->mode = mode;
    c->sampleRate = sampleRate;
    c->bitrate = kbps * 1000;
    if (AENCCheckParameters_C(c.get())) rates.push_back(kbps);
  }
  AENCGetError_C(c.get());
  uint32_t last;
  int bits;
  AENCClose_C(c.get(), &last, &bits);
  return rates;
}

namespace {

bool Contains(const std::vector<unsigned>& rates, unsigned r) {
  return std::find(rates.begin(), rates.end(), r) != rates.end();
}

}  // namespace

std::pair<unsigned, unsigned> FreeFormatRange(int layer, int mode, int sampleRate) {
  const std::vector<unsigned> valid = ValidBitrates(layer, mode, sampleRate);
  if (valid.empty()) return {0, 0};
  // The highest rate of the layer's list, whatever the mode allows.
  const bool lower = AencIsMpeg2Rate(sampleRate);
  // Layer II ends at 384 at 48000 Hz and at 160 at 24000 Hz. The lower end, by contrast, does
  // depend on the mode, as it is the first rate ValidBitrates accepts for it.
  const unsigned top = layer == 1 ? (lower ? 256 : 448) : (lower ? 160 : 384);
  return {valid.front(), top};
}

namespace {

// -v/--vbr: the range of rates, checked against the rates the mode allows.
int ResolveVbrRange(const Options& o, EncoderSettings& s, std::string& error) {
  const std::vector<unsigned> valid = ValidBitrates(s.layer, s.mode, s.sampleRate);
  auto allowed = [&](unsigned r) { return Contains(valid, r); };
  if (valid.empty()) return kUsage;
  // A limit that was not given defaults to the end of the allowed list, so plain VBR may use the
  // mode's full range.
  s.bitrateKbps = o.maxBitrateKbps ? static_cast<unsigned>(*o.maxBitrateKbps) : valid.back();
  s.minBitrateKbps = o.minBitrateKbps ? static_cast<unsigned>(*o.minBitrateKbps) : valid.front();
  // The highest rate is tested first, so when both limits are wrong the message names -B. The
  // choice of bad below follows the same order and must stay in step with it.
  const char* option = !allowed(s.bitrateKbps)      ? "-B/--max-bitrate"
                       : !allowed(s.minBitrateKbps) ? "--min-bitrate"
                                                    : nullptr;
  if (option != nullptr) {
    const unsigned bad = allowed(s.bitrateKbps) ? s.minBitrateKbps : s.bitrateKbps;
    error = std::string(option) + ": " + std::to_string(bad) + " kbit/s is not allowed in " +
            LayerName(s.layer, s.sampleRate) + " " + ModeName(s.mode) + " at " +
            std::to_string(s.sampleRate) + " Hz; choose one of: " + List(valid);
    return kUsage;
  }
  // Both limits are on the list here but may be reversed, as with a minimum of 192 and a maximum
  // of 128. This takes an explicit -B, since the default maximum is the top of the list.
  if (s.minBitrateKbps > s.bitrateKbps) {
    error = "--min-bitrate: " + std::to_string(s.minBitrateKbps) +
            " kbit/s is above the highest rate, " + std::to_string(s.bitrateKbps) + " kbit/s";
    return kUsage;
  }
  return kOk;
}

}  // namespace

int ResolveSettings(const Options& o, int inputChannels, int sampleRate, EncoderSettings& s,
                    std::string& error) {
  s.layer = o.layer;
  s.sampleRate = sampleRate;
  const bool monoInput = inputChannels == 1;
  // The default rate: the shared target, then the nearest rate the layer
  // allows.
  auto defaultRate = [&](int mode) {
    // Looked up anew for the mode passed in, because the rates a layer allows can differ between
    // modes.
    const std::vector<unsigned> valid = ValidBitrates(s.layer, mode, sampleRate);
    const std::vector<int> allowed(valid.begin(), valid.end());
    return static_cast<unsigned>(AencNearestKbps(allowed.data(), static_cast<int>(allowed.size()),
                                                 AencDefaultTargetKbps(mode, sampleRate)));
  };
  // VBR has no single rate to choose a mode by, so automatic mode for stereo input goes by the
  // highest rate, 384 when none is given. This branch returns before the free-format and
  // fixed-rate checks, which apply to constant bit rate only.
  if (o.vbr) {
    s.mode = o.mode != 'a' ? ModeCode(o.mode)
             : monoInput   ? 3
                           : AencAutoMode(2, o.standardProfile ? 1 : 0,
                                        o.maxBitrateKbps ? *o.maxBitrateKbps : 384);
    return ResolveVbrRange(o, s, error);
  }
  if (o.mode == 'a') {
    if (monoInput) {
      s.mode = 3;
      s.bitrateKbps = o.bitrateKbps ? static_cast<unsigned>(*o.bitrateKbps) : defaultRate(3);
    } else {
      // Automatic mode depends on the bit rate, so the rate comes first, with its default looked
      // up as for plain stereo (0). An explicit mode takes the opposite order: mode first, then
      // the default rate for it. Either way the pair is checked together further down.
      s.bitrateKbps = o.bitrateKbps ? static_cast<unsigned>(*o.bitrateKbps) : defaultRate(0);
      s.mode = AencAutoMode(2, o.standardProfile ? 1 : 0, static_cast<int>(s.bitrateKbps));
    }
  } else {
    s.mode = ModeCode(o.mode);
    s.bitrateKbps = o.bitrateKbps ? static_cast<unsigned>(*o.bitrateKbps) : defaultRate(s.mode);
  }
  if (o.freeFormat) {
    // Both ends are allowed, and a rate between them need not be on the layer's list, which is why
    // this path returns before the list is consulted.
    const auto [lo, hi] = FreeFormatRange(s.layer, s.mode, sampleRate);
    if (s.bitrateKbps < lo || s.bitrateKbps > hi) {
      error = "-b/--bitrate: " + std::to_string(s.bitrateKbps) +
              " kbit/s is outside free format's " + std::to_string(lo) + " to " +
              std::to_string(hi) + " kbit/s in " + LayerName(s.layer, sampleRate) + " " +
              ModeName(s.mode) + " at " + std::to_string(sampleRate) + " Hz";
      return kUsage;
    }
    return kOk;
  }
  const std::vector<unsigned> valid = ValidBitrates(s.layer, s.mode, sampleRate);
  if (!Contains(valid, s.bitrateKbps)) {
    error = "-b/--bitrate: " + std::to_string(s.bitrateKbps) + " kbit/s is not allowed in " +
            LayerName(s.layer, sampleRate) + " " + ModeName(s.mode) + " at " +
            std::to_string(sampleRate) + " Hz; choose one of: " + List(valid);
    return kUsage;
  }
  return kOk;
}

// Expects an initialised context and the result of ResolveSettings. All fields and options are set
// before the one check near the middle; what follows it only builds the error message.
int ApplySettings(AENCContext* c, const Options& o, const EncoderSettings& s, std::string& error) {
  c->layer = s.layer;
  c->mode = s.mode;
  c->sampleRate = s.sampleRate;
  c->bitrate = s.bitrateKbps * 1000;
  c->protection = o.protect ? 1 : 0;
  c->copyright = o.copyright ? 1 : 0;
  c->original = o.original ? 1 : 0;
  c->emphasis = o.emphasis;
  c->highQuality = o.highQuality ? 1 : 0;
  c->maskingOff = o.noPsy ? 1 : 0;
  // Samples arrive at 2^23 full scale; the gain brings them to 16-bit scale.
  c->inputGain = o.scale * (1.0f / 256.0f);
  // Outside DAB the ancillary unit is one bit, so ancillaryRate is a count of bits. DAB replaces
  // both fields below with byte units.
  c->ancillaryUnitBits = 1;
  c->ancillaryUnitsPerCall = o.ancillaryRate;
  if (o.dab) {
    // The PAD of every frame is the call's ancillary data, in bytes.
    c->protection = 1;
    // DAB fixes protection and emphasis, overriding what the options set above.
    c->emphasis = 0;
    c->ancillaryUnitBits = 8;
    c->ancillaryUnitsPerCall = static_cast<uint32_t>(o.padBytes);
    // A failure here returns kOutputError, whereas parameters the library rejects return kUsage.
    if (!AENCSetOption_C(c, AENC_OPTION_DAB, 1)) {
      error = "out of memory";
      return kOutputError;
    }
  }
  AENCSetOption_C(c, AENC_OPTION_PROFILE,
                  o.standardProfile ? AENC_PROFILE_STANDARD : AENC_PROFILE_TUNED);
  if (o.athLevel != 0) AENCSetOption_C(c, AENC_OPTION_ATH_LEVEL, o.athLevel);
  if (o.privateExt) AENCSetOption_C(c, AENC_OPTION_PRIVATE_BIT, 1);
  // The lower rates change nothing at the MPEG-1 rates.
  AENCSetOption_C(c, AENC_OPTION_LOWER_SAMPLING_RATES, 1);
  // The highest rate needs no option of its own: it already went into c->bitrate, so only the
  // minimum is passed here, in bit/s.
  if (o.vbr) {
    AENCSetOption_C(c, AENC_OPTION_VBR, 1);
    AENCSetOption_C(c, AENC_OPTION_VBR_LEVEL, o.vbrLevel);
    AENCSetOption_C(c, AENC_OPTION_VBR_MIN_BITRATE, static_cast<int>(s.minBitrateKbps * 1000));
  }
  if (o.freeFormat) AENCSetOption_C(c, AENC_OPTION_FREE_FORMAT, 1);
  if (AENCCheckParameters_C(c)) return kOk;
  const int code = AENCGetError_C(c);
  switch (code) {
    case AENC_ERROR_BITRATE:
      error = "-b/--bitrate: " + std::to_string(s.bitrateKbps) +
              " kbit/s is not allowed; choose one of: " +
              List(ValidBitrates(s.layer, s.mode, s.sampleRate));
      break;
    case AENC_ERROR_SAMPLE_RATE:
      error = "sampling rate " + std::to_string(s.sampleRate) +
              " Hz: use --resample 16000, 22050, 24000, 32000, 44100 or 48000";
      break;
    case AENC_ERROR_INPUT_GAIN:
      error = "--scale: must be between 0 and 1";
      break;
    case AENC_ERROR_ANCILLARY: {
      if (o.dab) {
        // The longest PAD that fits (the room only shrinks as it grows).
        int most = 0;
        // Counts down from the longest length and stops at the first that fits, which is therefore
        // the longest that does. If none fits, most stays 0 and the message says there is no room.
        for (int pad = 198; pad >= 2 && most == 0; --pad) {
          if (!IsPadLength(pad)) continue;
          c->ancillaryUnitsPerCall = static_cast<uint32_t>(pad);
          if (AENCCheckParameters_C(c))
            most = pad;
          else
            AENCGetError_C(c);
        }
        // The trials overwrote this field, so the requested value is put back.
        c->ancillaryUnitsPerCall = static_cast<uint32_t>(o.padBytes);
        error = "--pad: " + std::to_string(o.padBytes) + " PAD bytes do not fit: DAB " +
                LayerName(s.layer, s.sampleRate) + " " + ModeName(s.mode) + " at " +
                std::to_string(s.bitrateKbps) + " kbit/s and " + std::to_string(s.sampleRate) +
                " Hz leaves room for " +
                (most > 0 ? "at most " + std::to_string(most) + "; choose at most that, or"
                          : "none; choose") +
                " a higher bit rate";
        break;
      }
      // The most that fits, found by the library's own check (the share a
      // frame carries only grows with the rate).
      unsigned lo = 0, hi = o.ancillaryRate;
      // Binary search in which hi is known not to fit, since the requested amount has just failed,
      // and lo is the largest amount found to fit, starting from 0. With 100 requested and room
      // for 37, mid runs 50, 25, 37, 43, 40, 38 and the loop ends with lo at 37 and hi at 38.
      while (lo + 1 < hi) {
        const unsigned mid = lo + (hi - lo) / 2;
        c->ancillaryUnitsPerCall = mid;
        if (AENCCheckParameters_C(c)) {
          lo = mid;
        } else {
          AENCGetError_C(c);
          hi = mid;
        }
      }
      c->ancillaryUnitsPerCall = o.ancillaryRate;
      error = "--ancillary-rate: " + std::to_string(o.ancillaryRate) + " bits per 1152 samples " +
              "do not fit: " + LayerName(s.layer, s.sampleRate) + " " + ModeName(s.mode) + " at " +
              std::to_string(o.vbr ? s.minBitrateKbps : s.bitrateKbps) +
              (o.vbr ? " kbit/s (the lowest rate of VBR) and " : " kbit/s and ") +
              std::to_string(s.sampleRate) + " Hz" + (o.protect ? " with CRC" : "") +
              " leaves room for at most " + std::to_string(lo) +
              "; choose at most that, or a higher bit rate";
      break;
    }
    // Errors without a message of their own are reported by the library's number.
    default:
      error = "invalid encoder parameters (code " + std::to_string(code) + ")";
      break;
  }
  return kUsage;
}

}  // namespace aenc::cli
