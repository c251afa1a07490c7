// SPDX-License-Identifier: MIT
#include "encode_helpers.h"

#include <algorithm>
#include <memory>

namespace aenc::test {

// Runs a whole signal through one context: entry, settings, validation, one frame call per 1152
// samples, then close, gathering the bytes of each call. Plain settings go straight into the
// context's fields, while the options go through AENCSetOption_C and only when they differ from
// the default. Apply has to come after AENCEntry_C, which resets fields and options, and before
// the parameter check that judges them.
void Apply(AENCContext* c, const Settings& s) {
  c->layer = s.layer;
  c->sampleRate = s.sampleRate;
  c->mode = s.mode;
  c->bitrate = s.bitrate;
  c->protection = s.protection;
  c->highQuality = s.highQuality;
  c->maskingOff = s.maskingOff;
  c->inputGain = s.gain;
  c->ancillaryUnitBits = s.ancillaryUnitBits;
  c->ancillaryUnitsPerCall = s.ancillaryUnitsPerCall;
  c->emphasis = s.emphasis;
  c->copyright = s.copyright;
  c->original = s.original;
  if (s.profile != AENC_PROFILE_STANDARD) AENCSetOption_C(c, AENC_OPTION_PROFILE, s.profile);
  if (s.lowerSamplingRates != 0)
    AENCSetOption_C(c, AENC_OPTION_LOWER_SAMPLING_RATES, s.lowerSamplingRates);
  if (s.athLevel != 0) AENCSetOption_C(c, AENC_OPTION_ATH_LEVEL, s.athLevel);
  if (s.privateBit != 0) AENCSetOption_C(c, AENC_OPTION_PRIVATE_BIT, s.privateBit);
  if (s.vbr != 0) AENCSetOption_C(c, AENC_OPTION_VBR, s.vbr);
  if (s.vbrLevel != 0) AENCSetOption_C(c, AENC_OPTION_VBR_LEVEL, s.vbrLevel);
  if (s.vbrMinBitrate != 0)
    AENCSetOption_C(c, AENC_OPTION_VBR_MIN_BITRATE, static_cast<int>(s.vbrMinBitrate));
  if (s.freeFormat != 0) AENCSetOption_C(c, AENC_OPTION_FREE_FORMAT, s.freeFormat);
}

Encoded EncodeSignal(const Settings& s, const std::vector<int32_t>& left,
                     const std::vector<int32_t>& right, const std::vector<uint32_t>& ancillary) {
  Encoded e;
  auto c = std::make_unique<AENCContext>();
  if (!AENCEntry_C(c.get())) return e;
  Apply(c.get(), s);
  // Rejected settings yield an empty stream with allConfigured false. The close still runs,
  // because entry has already allocated the context's work buffer.
  if (!AENCCheckParameters_C(c.get())) {
    e.allConfigured = false;
    AENCClose_C(c.get(), nullptr, nullptr);
    return e;
  }
  std::vector<uint32_t> out(AENC_MAX_OUTPUT_BYTES / 4);
  std::vector<int32_t> l(1152), r(1152);
  for (size_t start = 0; start < left.size(); start += 1152) {
    const size_t n = std::min<size_t>(1152, left.size() - start);
    // Clearing first keeps the previous call's samples out of a short last block: 1300 samples
    // make two calls, the second with 148 samples and 1004 zeros. An empty right signal leaves r
    // silent.
    std::fill(l.begin(), l.end(), 0);
    std::fill(r.begin(), r.end(), 0);
    std::copy_n(left.begin() + start, n, l.begin());
    if (!right.empty()) std::copy_n(right.begin() + start, n, r.begin());
    AENCFrameEncode_C(c.get(), l.data(), r.data(), ancillary.empty() ? nullptr : ancillary.data(),
                      out.data());
    if (c->configured != 1) e.allConfigured = false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.data());
    e.stream.insert(e.stream.end(), bytes, bytes + c->outBytes);
    // Entry i is the size of call i, so the stream can be cut back into calls.
    e.callBytes.push_back(c->outBytes);
  }
  uint32_t last = 0;
  int bits = 0;
  AENCClose_C(c.get(), &last, &bits);
  return e;
}

}  // namespace aenc::test
