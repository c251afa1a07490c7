// SPDX-License-Identifier: MIT
// libFuzzer target: drives the five entry points from the fuzz input and
// checks the contract on every call.
//  - Validation refuses with a documented code, or every call produces
//    exactly the promised frames: valid headers and the lengths of the
//    padding rule (tracked here independently of the library).
//  - A call writes nothing past outWords + 1 words of an output buffer
//    allocated to the byte (AddressSanitizer sees any overrun), and that
//    never exceeds the bound the header names for the configuration, after
//    any sequence of changes (the padding rule starts afresh at a change of
//    sampling rate or layer).
//  - Single-channel calls get no right buffer at all.
//  - configured is 1 after every validated call.
//  - With the DAB option, each call returns the frame of the call before,
//    with that call's header, never padded.
//  - With VBR, each call's frames carry one rate of the list, from the
//    lowest allowed up to bitrate, and the lengths of the padding rule at
//    that rate; with free format, bit-rate index 0 and the lengths of
//    bitrate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aenc.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  bool Done() const { return pos >= size; }
};

[[noreturn]] void Fail(const char* what) {
  __builtin_printf("contract violated: %s\n", what);
  std::abort();
}

const uint32_t kRates[] = {8000,   16000,  24000,  40000,  144000, 176000, 32000,  48000,
                           56000,  64000,  80000,  96000,  112000, 128000, 160000, 192000,
                           224000, 256000, 288000, 320000, 352000, 384000, 416000, 448000};
const int32_t kSampleRates[] = {32000, 44100, 48000, 16000, 22050, 24000};
const uint32_t kLayer1Index[] = {0,      32000,  64000,  96000,  128000, 160000, 192000, 224000,
                                 256000, 288000, 320000, 352000, 384000, 416000, 448000};
const uint32_t kLayer2Index[] = {0,      32000,  48000,  56000,  64000,  80000,  96000, 112000,
                                 128000, 160000, 192000, 224000, 256000, 320000, 384000};
// The lower sampling frequencies' lists.
const uint32_t kLayer1LowerIndex[] = {0,      32000,  48000,  56000,  64000,  80000,  96000, 112000,
                                      128000, 144000, 160000, 176000, 192000, 224000, 256000};
const uint32_t kLayer2LowerIndex[] = {0,     8000,  16000, 24000,  32000,  40000,  48000, 56000,
                                      64000, 80000, 96000, 112000, 128000, 144000, 160000};

bool IsLowerRate(int32_t rate) { return rate == 16000 || rate == 22050 || rate == 24000; }

// A host field: usually a plausible value, sometimes anything.
int32_t Pick(Reader& r, int32_t lo, int32_t hi) {
  const uint8_t b = r.Byte();
  if (b >= 240) return static_cast<int32_t>(r.Word());
  return lo + static_cast<int32_t>(b % static_cast<uint8_t>(hi - lo + 1));
}

struct Stream {
  AENCContext* c;
  bool live = false;        // AENCEntry_C succeeded
  bool validated = false;   // current parameters passed
  bool lowerRates = false;  // AENC_OPTION_LOWER_SAMPLING_RATES is set
  bool dab = false;         // AENC_OPTION_DAB is set
  bool vbr = false;         // AENC_OPTION_VBR is set
  bool freeFormat = false;  // AENC_OPTION_FREE_FORMAT is set
  uint32_t vbrMin = 0;      // AENC_OPTION_VBR_MIN_BITRATE
  // DAB: the frame the library holds, and the parameters it was made with.
  uint32_t heldBytes = 0;
  int heldLayer = 0, heldRate = 0, heldMode = 0;
  uint32_t heldBitrate = 0;
  int64_t slotRemainder = 0;
  int32_t paddingRate = 0;  // the sampling rate and layer the remainder counts in
  int paddingLayer = 0;
};

void SetParameters(Reader& r, Stream& s) {
  AENCContext* c = s.c;
  const uint8_t which = r.Byte();
  if (which & 1) c->layer = Pick(r, 1, 2);
  if (which & 2) c->mode = Pick(r, 0, 3);
  if (which & 4) c->bitrate = r.Byte() < 230 ? kRates[r.Byte() % 24] : r.Word();
  if (which & 8)
    c->sampleRate = r.Byte() < 230 ? kSampleRates[r.Byte() % 6] : static_cast<int32_t>(r.Word());
  if (which & 16) {
    c->protection = Pick(r, 0, 1);
    c->copyright = Pick(r, 0, 1);
    c->original = Pick(r, 0, 1);
    c->emphasis = Pick(r, 0, 3);
  }
  if (which & 32) {
    c->highQuality = Pick(r, 0, 1);
    c->maskingOff = Pick(r, 0, 1);
    const uint32_t g = r.Word();
    float f;
    std::memcpy(&f, &g, sizeof f);
    c->inputGain = r.Byte() < 200 ? static_cast<float>(r.Byte()) / 255.0f : f;
  }
  if (which & 64) {
    c->ancillaryUnitBits = r.Byte() < 200 ? 1u + r.Byte() % 16 : r.Word();
    c->ancillaryUnitsPerCall = r.Byte() < 200 ? r.Byte() % 64 : r.Word();
  }
  if (which & 128) {
    c->minFrameSamples = r.Word();
    c->maxFrameSamples = r.Word();
  }
  s.validated = false;
}

void Validate(Stream& s) {
  const int ok = AENCCheckParameters_C(s.c);
  const int code = AENCGetError_C(s.c);
  if (ok) {
    s.validated = true;
    return;
  }
  s.validated = false;
  if (!((code >= 1 && code <= 12))) Fail("undocumented validation code");
}

const uint32_t* ListOf(int layer, bool lower) {
  return lower ? (layer == 1 ? kLayer1LowerIndex : kLayer2LowerIndex)
               : (layer == 1 ? kLayer1Index : kLayer2Index);
}

// Whether AENCSetOption_C takes value as the lowest VBR rate: 0 or a rate
// of one of the four lists.
bool IsListedRate(int value) {
  if (value == 0) return true;
  for (const uint32_t* list : {kLayer1Index, kLayer2Index, kLayer1LowerIndex, kLayer2LowerIndex}) {
    for (int i = 1; i < 15; ++i) {
      if (static_cast<int64_t>(list[i]) == value) return true;
    }
  }
  return false;
}

uint32_t BitrateIndexOf(int layer, uint32_t bitrate, bool lower) {
  const uint32_t* list = ListOf(layer, lower);
  for (uint32_t i = 1; i < 15; ++i) {
    if (list[i] == bitrate) return i;
  }
  Fail("validated bit rate without an index");
}

void EncodeCall(Reader& r, Stream& s) {
  AENCContext* c = s.c;
  const bool mono = c->mode == 3;
  std::vector<int32_t> left(1152);
  std::vector<int32_t> right(mono ? 0 : 1152);
  const uint8_t shape = r.Byte();
  for (int i = 0; i < 1152; ++i) {
    // Whole 32-bit range, noise, or a tone; far beyond 16-bit full scale.
    int32_t v;
    switch (shape % 4) {
      case 0:
        v = static_cast<int32_t>(r.Word());
        break;
      case 1:
        v = static_cast<int32_t>((i * 2654435761u) ^ (shape * 40503u));
        break;
      case 2:
        v = (i % 64 < 32 ? 1 : -1) * (static_cast<int32_t>(shape) << 16);
        break;
      default:
        v = static_cast<int32_t>(r.Byte()) - 128;
        break;
    }
    left[i] = v;
    if (!mono) right[i] = v ^ static_cast<int32_t>(i * 77);
  }
  const int layer = c->layer;
  const uint32_t framesPerCall = layer == 1 ? 3 : 1;
  const uint32_t slotBits = layer == 1 ? 32 : 8;
  const uint32_t frameSamples = layer == 1 ? 384 : 1152;
  std::vector<uint32_t> lengths;  // bytes per frame, by the padding rule
  size_t bytes = 0;
  // What the output's headers must say: in DAB, the held frame's parameters.
  int expLayer = layer, expRate = c->sampleRate, expMode = c->mode;
  uint32_t expBitrate = c->bitrate;
  // VBR: the rates are the library's to choose; the frames are read back
  // from the output after the call, into a buffer of the header's bound.
  const bool vbrCall = s.validated && s.vbr;
  if (s.validated) {
    if (c->sampleRate != s.paddingRate || layer != s.paddingLayer) {
      s.slotRemainder = 0;
      s.paddingRate = c->sampleRate;
      s.paddingLayer = layer;
    }
  }
  if (s.validated && !vbrCall) {
    const uint64_t slots = static_cast<uint64_t>(frameSamples) * c->bitrate /
                           (static_cast<uint64_t>(c->sampleRate) * slotBits);
    for (uint32_t f = 0; f < framesPerCall; ++f) {
      const uint32_t padding = s.slotRemainder < 0 ? slotBits : 0;
      const uint32_t total = static_cast<uint32_t>(slots * slotBits) + padding;
      s.slotRemainder += static_cast<int64_t>(total) * c->sampleRate -
                         static_cast<int64_t>(c->bitrate) * frameSamples;
      lengths.push_back(total / 8);
      bytes += total / 8;
    }
    if (s.dab) {
      if (lengths[0] * 8 != slots * slotBits) Fail("a DAB rate that pads");
      const uint32_t current = lengths[0];
      lengths.clear();
      bytes = s.heldBytes;
      if (s.heldBytes > 0) lengths.push_back(s.heldBytes);
      s.heldBytes = current;
      expLayer = s.heldLayer;
      expRate = s.heldRate;
      expMode = s.heldMode;
      expBitrate = s.heldBitrate;
      s.heldLayer = layer;
      s.heldRate = c->sampleRate;
      s.heldMode = c->mode;
      s.heldBitrate = c->bitrate;
    }
  } else if (!vbrCall) {
    bytes = 4 * 1000;  // unvalidated: only memory safety is checked
  }
  const uint64_t ancillaryBits =
      static_cast<uint64_t>(c->ancillaryUnitBits) * c->ancillaryUnitsPerCall;
  std::vector<uint32_t> ancillary;
  if (s.validated) {
    ancillary.resize((ancillaryBits + 31) / 32);
    for (uint32_t& w : ancillary) w = r.Word();
  }
  if (!s.live) bytes = 0;  // a closed context stores one zero word
  const bool mpeg1 = !IsLowerRate(c->sampleRate);
  const size_t bound = layer == 2 ? AENC_LAYER2_OUTPUT_BYTES
                       : mpeg1    ? AENC_LAYER1_OUTPUT_BYTES
                                  : AENC_MAX_OUTPUT_BYTES;
  const size_t words = vbrCall && s.live ? bound / 4 : bytes / 4 + 1;
  if (s.live && s.validated && words * 4 > bound)
    Fail("call exceeds the output bound of the header");
  uint32_t* out = static_cast<uint32_t*>(std::malloc(words * 4));
  // (A VBR call's buffer is the bound: what lies past its outWords + 1 words
  // must be left as it was.)
  if (vbrCall) std::memset(out, 0xA5, words * 4);
  if (s.live && !s.validated) {
    // Encoding unvalidated parameters is outside the contract unless the
    // layer is invalid, which must yield nothing at all.
    const bool badLayer = c->layer != 1 && c->layer != 2;
    if (!badLayer) {
      std::free(out);
      return;
    }
  }
  const unsigned result = AENCFrameEncode_C(c, left.data(), mono ? nullptr : right.data(),
                                            ancillary.empty() ? nullptr : ancillary.data(), out);
  if (!s.live) {
    if (result != 1 || out[0] != 0 || c->outBytes != 0) Fail("closed context produced output");
  } else if (!s.validated) {
    if (result != 1 || c->outBytes != 0 || c->configured != 0)
      Fail("invalid layer produced output");
  } else {
    if (c->configured != 1) Fail("configured is not 1 after a validated call");
    const uint8_t* frames = reinterpret_cast<const uint8_t*>(out);
    std::vector<uint32_t> rates(framesPerCall, expBitrate);
    if (vbrCall) {
      // Each frame's rate from its header: one rate for the call, of the
      // list, within the range; its length by the padding rule at it.
      const uint32_t* list = ListOf(layer, IsLowerRate(c->sampleRate));
      const uint32_t index = frames[2] >> 4;
      if (index == 0 || index == 15) Fail("VBR frame without a rate");
      const uint32_t rate = list[index];
      if (rate > c->bitrate || rate < s.vbrMin) Fail("VBR rate outside the range");
      const uint64_t slots = static_cast<uint64_t>(frameSamples) * rate /
                             (static_cast<uint64_t>(c->sampleRate) * slotBits);
      for (uint32_t f = 0; f < framesPerCall; ++f) {
        const uint32_t padding = s.slotRemainder < 0 ? slotBits : 0;
        const uint32_t total = static_cast<uint32_t>(slots * slotBits) + padding;
        s.slotRemainder +=
            static_cast<int64_t>(total) * c->sampleRate - static_cast<int64_t>(rate) * frameSamples;
        if (bytes + 4 > words * 4 || (frames[bytes + 2] >> 4) != index)
          Fail("VBR frames of one call at different rates");
        lengths.push_back(total / 8);
        bytes += total / 8;
        rates[f] = rate;
      }
      if (bytes + 4 > bound) Fail("VBR call exceeds the output bound of the header");
    }
    if (static_cast<size_t>(c->outBytes) != bytes)
      Fail("call length differs from the padding rule");
    if (result != c->outWords + 1 || c->outWords != bytes / 4) Fail("word counts");
    if (c->framesWritten != static_cast<int32_t>(lengths.size())) Fail("frame count");
    const uint8_t* b = frames;
    size_t pos = 0;
    for (uint32_t f = 0; f < lengths.size(); ++f) {
      const uint8_t* h = b + pos;
      const bool lower = IsLowerRate(expRate);
      if (lower && !s.lowerRates && !s.dab) Fail("lower rate validated without the option");
      if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) Fail("sync word");
      if (((h[1] >> 3) & 1) != (lower ? 0 : 1)) Fail("ID bit");
      if (((h[1] >> 1) & 3) != (expLayer == 1 ? 3 : 2)) Fail("layer code");
      if ((h[1] & 1) != (s.dab || c->protection ? 0 : 1)) Fail("protection bit");
      const uint32_t frameRate = rates[f < rates.size() ? f : 0];
      if ((h[2] >> 4) != (s.freeFormat ? 0 : BitrateIndexOf(expLayer, frameRate, lower)))
        Fail("bit-rate index");
      const int rateCode = expRate == 44100 || expRate == 22050   ? 0
                           : expRate == 48000 || expRate == 24000 ? 1
                                                                  : 2;
      if (((h[2] >> 2) & 3) != rateCode) Fail("sampling-rate code");
      const bool padded = (h[2] >> 1) & 1;
      if (padded != (lengths[f] * 8 != (frameSamples * static_cast<uint64_t>(frameRate) /
                                        (static_cast<uint64_t>(expRate) * slotBits)) *
                                           slotBits))
        Fail("padding bit");
      if (((h[3] >> 6) & 3) == 3 && expMode != 3) Fail("mode");
      pos += lengths[f];
    }
    const size_t written = vbrCall ? (bytes / 4 + 1) * 4 : words * 4;
    for (size_t i = bytes; i < written; ++i) {
      if (b[i] != 0) Fail("trailing bytes are not zero");
    }
    for (size_t i = written; i < words * 4; ++i) {
      if (b[i] != 0xA5) Fail("VBR call wrote past outWords + 1 words");
    }
  }
  std::free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  AENCContext* context = static_cast<AENCContext*>(std::malloc(sizeof(AENCContext)));
  Stream s{context};
  s.live = AENCEntry_C(context) == 1;
  int steps = 0;
  while (!r.Done() && steps++ < 24) {
    switch (r.Byte() % 8) {
      case 0:
      case 1:
        SetParameters(r, s);
        break;
      case 2:
        Validate(s);
        break;
      case 3:
      case 4:
      case 5:
        EncodeCall(r, s);
        break;
      case 6: {
        uint32_t last = 1;
        int bits = -1;
        AENCClose_C(context, &last, &bits);
        if (last != 0 || bits != 0) Fail("close delivered bits");
        s.live = false;
        s.validated = false;
        if (r.Byte() & 1) {
          AENCClose_C(context, &last, &bits);  // twice is harmless
        } else {
          s.live = AENCEntry_C(context) == 1;
          s.slotRemainder = 0;
          s.paddingRate = 0;
          s.paddingLayer = 0;
          s.lowerRates = false;
          s.dab = false;
          s.heldBytes = 0;
          s.vbr = false;
          s.freeFormat = false;
          s.vbrMin = 0;
        }
        break;
      }
      default:
        if (r.Byte() & 1) {
          // Options: their values and neighbouring nonsense. Validation
          // follows every option but the profile, so the host validates
          // again after setting them. DAB needs the work buffer that a
          // closed context no longer has. (The frame index is left out: it
          // moves the padding rule that the lengths are checked against.)
          int option = r.Byte() % 10;
          if (option == AENC_OPTION_FRAME_INDEX) option = AENC_OPTION_PRIVATE_BIT;
          int value = static_cast<int>(r.Byte() % 4) - 1;
          if (option == AENC_OPTION_ATH_LEVEL) value = static_cast<int>(r.Byte() % 100) - 50;
          if (option == AENC_OPTION_VBR_LEVEL) value = static_cast<int>(r.Byte() % 24) - 12;
          if (option == AENC_OPTION_VBR_MIN_BITRATE) {
            value = r.Byte() < 200 ? static_cast<int>(kRates[r.Byte() % 24])
                                   : static_cast<int>(r.Word());
          }
          const bool flag = option == AENC_OPTION_PROFILE ||
                            option == AENC_OPTION_LOWER_SAMPLING_RATES ||
                            option == AENC_OPTION_DAB || option == AENC_OPTION_VBR ||
                            option == AENC_OPTION_FREE_FORMAT || option == AENC_OPTION_PRIVATE_BIT;
          const bool noRoom = option == AENC_OPTION_DAB && value == 1 && !s.live;
          const bool valid = (flag && (value == 0 || value == 1) && !noRoom) ||
                             (option == AENC_OPTION_VBR_LEVEL && value >= -10 && value <= 10) ||
                             (option == AENC_OPTION_VBR_MIN_BITRATE && IsListedRate(value)) ||
                             (option == AENC_OPTION_ATH_LEVEL && value >= -40 && value <= 40);
          if (AENCSetOption_C(context, option, value) != (valid ? 1 : 0)) Fail("option result");
          if (!valid &&
              AENCGetError_C(context) != (noRoom ? AENC_ERROR_NO_MEMORY : AENC_ERROR_OPTION))
            Fail("option error code");
          if (valid && option == AENC_OPTION_LOWER_SAMPLING_RATES) {
            s.lowerRates = value == 1;
            s.validated = false;
          }
          if (valid && option == AENC_OPTION_DAB) {
            s.dab = value == 1;
            s.heldBytes = 0;
            s.validated = false;
          }
          if (valid && option == AENC_OPTION_VBR) s.vbr = value == 1;
          if (valid && option == AENC_OPTION_FREE_FORMAT) s.freeFormat = value == 1;
          if (valid && option == AENC_OPTION_VBR_MIN_BITRATE)
            s.vbrMin = static_cast<uint32_t>(value);
          if (valid && option >= AENC_OPTION_VBR && option <= AENC_OPTION_FREE_FORMAT)
            s.validated = false;
        } else {
          AENCGetError_C(context);
        }
        break;
    }
  }
  uint32_t last;
  int bits;
  AENCClose_C(context, &last, &bits);
  std::free(context);
  return 0;
}
