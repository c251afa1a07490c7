// SPDX-License-Identifier: MIT
// AENCCheckParameters_C: the tests run in a fixed order and the first failure
// names the parameter.
#include <cmath>

#include "bitstream/scf_crc.h"
#include "interface/bitrates.h"
#include "interface/context.h"
#include "tables/alloc_tables.h"
#include "tables/frame_config_table.h"

namespace aenc {
namespace {

bool IsFlag(int32_t v) { return v == 0 || v == 1; }

// The largest per-frame ancillary share must leave room for the header, the
// CRC and every allocation field of the smallest frame; otherwise the fill
// would be negative. With VBR the smallest frame is one at the lowest rate it
// may choose.
bool AncillaryFits(const Context& c) {
  const uint32_t channels = c.mode == 3 ? 1u : 2u;
  const uint32_t bitrate = c.vbr != 0 ? VbrLowestRate(c) : c.bitrate;
  const AllocTable* table = nullptr;
  if (c.freeFormat != 0) {
    table = FreeFormatAllocTable(c.layer, c.sampleRate);
  } else if (const FrameConfigRow* row =
                 FindFrameConfig(c.layer, c.sampleRate, bitrate / channels)) {
    table = row->allocTable;
  }
  if (table == nullptr) return false;
  const bool layer1 = c.layer == 1;
  const uint64_t frameSamples = layer1 ? 384 : 1152;
  const uint64_t slotBits = layer1 ? 32 : 8;
  const uint64_t framesPerCall = layer1 ? 3 : 1;
  const uint64_t slots = frameSamples * bitrate / (static_cast<uint64_t>(c.sampleRate) * slotBits);
  int64_t room = static_cast<int64_t>(slots * slotBits) - 32 - (c.protection ? 16 : 0);
  for (int32_t sb = 0; sb < table->sblimit; ++sb) {
    room -= static_cast<int64_t>(channels) * table->subbands[sb]->nbal;
  }
  const uint64_t units = (c.ancillaryUnitsPerCall + framesPerCall - 1) / framesPerCall;
  uint64_t share = units * c.ancillaryUnitBits;
  if (c.dab != 0) {
    // The host's PAD (or the library's empty F-PAD) and the ScF-CRC.
    const uint64_t padBits = share == 0 ? 16 : share;
    if (share != 0 && (share % 8 != 0 || share < 16)) return false;
    share = padBits + 8 * static_cast<uint64_t>(ScfCrcBytes(table->sblimit));
  }
  return room >= 0 && share <= static_cast<uint64_t>(room);
}

// DAB audio frames (ETSI EN 300 401, TS 103 466): Layer II at 48 or 24 kHz,
// always with the CRC, without emphasis.
bool DabAllowsRate(int32_t sampleRate) { return sampleRate == 48000 || sampleRate == 24000; }

int FirstInvalidParameter(const Context& c) {
  const bool dab = c.dab != 0;
  if (c.layer != 1 && c.layer != 2) return AENC_ERROR_LAYER;
  if (dab && c.layer != 2) return AENC_ERROR_LAYER;
  if (c.mode < 0 || c.mode > 3) return AENC_ERROR_MODE;
  const bool lower = UsesLowerRates(c);
  if (c.freeFormat != 0) {
    if (!FreeFormatRateAllowed(c, c.bitrate)) return AENC_ERROR_BITRATE;
    // A free-format stream has one rate, and DAB frames have table rates.
    if (c.vbr != 0 || dab) return AENC_ERROR_BITRATE;
  } else if (!TableRateAllowed(c, c.bitrate)) {
    return AENC_ERROR_BITRATE;
  }
  if (c.vbr != 0) {
    // The host's bitrate is the highest rate; the lowest must be a rate of
    // the list that the mode allows, not above it. DAB frames keep one rate.
    const uint32_t lowest = VbrLowestRate(c);
    if (dab || !TableRateAllowed(c, lowest) || lowest > c.bitrate) return AENC_ERROR_BITRATE;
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
