// SPDX-License-Identifier: MIT
// AENCCheckParameters_C: the tests run in a fixed order and the first failure
// names the parameter.
#include <cmath>

#include "bitstream/scf_crc.h"
#include "interface/context.h"
#include "tables/alloc_tables.h"
#include "tables/frame_config_table.h"

namespace aenc {
namespace {

bool IsFlag(int32_t v) { return v == 0 || v == 1; }

bool Layer2AllowsRate(uint32_t bitrate, int32_t mode) {
  switch (bitrate) {
    case 64000:
    case 96000:
    case 112000:
    case 128000:
    case 160000:
    case 192000:
      return true;
    case 32000:
    case 48000:
    case 56000:
    case 80000:
      return mode == 3;
    case 224000:
    case 256000:
    case 320000:
    case 384000:
      return mode != 3;
    default:
      return false;
  }
}

// Layer I rates come from its bit-rate list and must match a configuration
// row: 32000-48000, 56000-80000 or 96000-224000 bit/s per channel (the ranges
// are the same at every sampling rate).
bool Layer1AllowsRate(uint32_t bitrate, int32_t mode) {
  if (bitrate % 32000 != 0) return false;
  const uint32_t perChannel = bitrate / (mode == 3 ? 1u : 2u);
  return FindFrameConfig(1, 44100, perChannel) != nullptr;
}

// The largest per-frame ancillary share must leave room for the header, the
// CRC and every allocation field of the smallest frame; otherwise the fill
// would be negative.
bool AncillaryFits(const Context& c) {
  const uint32_t channels = c.mode == 3 ? 1u : 2u;
  const FrameConfigRow* row = FindFrameConfig(c.layer, c.sampleRate, c.bitrate / channels);
  if (row == nullptr) return false;
  const bool layer1 = c.layer == 1;
  const uint64_t frameSamples = layer1 ? 384 : 1152;
  const uint64_t slotBits = layer1 ? 32 : 8;
  const uint64_t framesPerCall = layer1 ? 3 : 1;
  const uint64_t slots =
      frameSamples * c.bitrate / (static_cast<uint64_t>(c.sampleRate) * slotBits);
  int64_t room = static_cast<int64_t>(slots * slotBits) - 32 - (c.protection ? 16 : 0);
  for (int32_t sb = 0; sb < row->allocTable->sblimit; ++sb) {
    room -= static_cast<int64_t>(channels) * row->allocTable->subbands[sb]->nbal;
  }
  const uint64_t units = (c.ancillaryUnitsPerCall + framesPerCall - 1) / framesPerCall;
  uint64_t share = units * c.ancillaryUnitBits;
  if (c.dab != 0) {
    // The host's PAD (or the library's empty F-PAD) and the ScF-CRC.
    const uint64_t padBits = share == 0 ? 16 : share;
    if (share != 0 && (share % 8 != 0 || share < 16)) return false;
    share = padBits + 8 * static_cast<uint64_t>(ScfCrcBytes(row->allocTable->sblimit));
  }
  return room >= 0 && share <= static_cast<uint64_t>(room);
}

// At the lower sampling frequencies every mode takes every rate of the list.
bool LowerRateAllowsRate(uint32_t bitrate, int32_t layer) {
  const uint32_t* list = layer == 1 ? Layer1LowerBitrates : Layer2LowerBitrates;
  for (int i = 1; i < kBitrateCount; ++i) {
    if (list[i] == bitrate) return true;
  }
  return false;
}

// DAB audio frames (ETSI EN 300 401, TS 103 466): Layer II at 48 or 24 kHz,
// always with the CRC, without emphasis.
bool DabAllowsRate(int32_t sampleRate) { return sampleRate == 48000 || sampleRate == 24000; }

int FirstInvalidParameter(const Context& c) {
  const bool dab = c.dab != 0;
  if (c.layer != 1 && c.layer != 2) return AENC_ERROR_LAYER;
  if (dab && c.layer != 2) return AENC_ERROR_LAYER;
  if (c.mode < 0 || c.mode > 3) return AENC_ERROR_MODE;
  const bool lower = (c.lowerSamplingRates != 0 || dab) && IsLowerSamplingRate(c.sampleRate);
  if (lower) {
    if (!LowerRateAllowsRate(c.bitrate, c.layer)) return AENC_ERROR_BITRATE;
  } else {
    if (c.bitrate == 0 || c.bitrate < 32000 || c.bitrate > 448000 || c.bitrate % 8000 != 0)
      return AENC_ERROR_BITRATE;
    if (c.layer == 2 && !Layer2AllowsRate(c.bitrate, c.mode)) return AENC_ERROR_BITRATE;
    if (c.layer == 1 && !Layer1AllowsRate(c.bitrate, c.mode)) return AENC_ERROR_BITRATE;
  }
  if (c.sampleRate != 32000 && c.sampleRate != 44100 && c.sampleRate != 48000 && !lower)
    return AENC_ERROR_SAMPLE_RATE;
  if (dab && !DabAllowsRate(c.sampleRate)) return AENC_ERROR_SAMPLE_RATE;
  if (!IsFlag(c.protection)) return AENC_ERROR_PROTECTION;
  if (dab && c.protection != 1) return AENC_ERROR_PROTECTION;
  // Emphasis 2 is reserved in ISO/IEC 11172-3 (2.4.2.3): strict readers
  // refuse a header that carries it.
  if (c.emphasis != 0 && c.emphasis != 1 && c.emphasis != 3) return AENC_ERROR_EMPHASIS;
  if (dab && c.emphasis != 0) return AENC_ERROR_EMPHASIS;
  if (!IsFlag(c.copyright)) return AENC_ERROR_COPYRIGHT;
  if (!IsFlag(c.original)) return AENC_ERROR_ORIGINAL;
  if (!(c.inputGain >= 0.0f && c.inputGain <= 1.0f)) return AENC_ERROR_INPUT_GAIN;
  if (!IsFlag(c.highQuality)) return AENC_ERROR_HIGH_QUALITY;
  if (!IsFlag(c.maskingOff)) return AENC_ERROR_MASKING_OFF;
  if (!AncillaryFits(c)) return AENC_ERROR_ANCILLARY;
  return AENC_ERROR_NONE;
}

}  // namespace
}  // namespace aenc

extern "C" int AENCCheckParameters_C(AENCContext* host) {
  if (host == nullptr) return 0;
  aenc::Context& c = aenc::ContextOf(host);
  const int code = aenc::FirstInvalidParameter(c);
  if (code == AENC_ERROR_NONE) return 1;
  aenc::SetError(c, code);
  return 0;
}
