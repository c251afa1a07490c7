// SPDX-License-Identifier: MIT
#include "interface/bitrates.h"

#include "tables/frame_config_table.h"

namespace aenc {
namespace {

// Rates are for the whole stream, and mode 3 is the single-channel mode. The list's ends match per
// channel: 64000 over two channels is 32000 each, and 384000 is 192000 each.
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
  // The row lookup matches ranges, so it alone would accept rates between the list's steps: 72000
  // in mode 3 lies within 56000-80000 but leaves 8000 here.
  if (bitrate % 32000 != 0) return false;
  const uint32_t perChannel = bitrate / (mode == 3 ? 1u : 2u);
  return FindFrameConfig(1, 44100, perChannel) != nullptr;
}

// At the lower sampling frequencies every mode takes every rate of the list.
bool LowerRateAllowsRate(uint32_t bitrate, int32_t layer) {
  const uint32_t* list = layer == 1 ? Layer1LowerBitrates : Layer2LowerBitrates;
  for (int i = 1; i < kBitrateCount; ++i) {
    if (list[i] == bitrate) return true;
  }
  return false;
}

}  // namespace

bool UsesLowerRates(const Context& c) {
  return (c.lowerSamplingRates != 0 || c.dab != 0) && IsLowerSamplingRate(c.sampleRate);
}

const uint32_t* BitrateListOf(const Context& c) {
  // Only the sampling rate picks the list; unlike UsesLowerRates, the option and DAB play no part.
  const bool lower = IsLowerSamplingRate(c.sampleRate);
  return c.layer == 1 ? (lower ? Layer1LowerBitrates : Layer1Bitrates)
                      : (lower ? Layer2LowerBitrates : Layer2Bitrates);
}

bool TableRateAllowed(const Context& c, uint32_t bitrate) {
  // Must come first: the limits below would refuse lower-frequency rates under 32000.
  if (UsesLowerRates(c)) return LowerRateAllowsRate(bitrate, c.layer);
  if (bitrate == 0 || bitrate < 32000 || bitrate > 448000 || bitrate % 8000 != 0) return false;
  if (c.layer == 2) return Layer2AllowsRate(bitrate, c.mode);
  if (c.layer == 1) return Layer1AllowsRate(bitrate, c.mode);
  return false;
}

uint32_t LowestAllowedRate(const Context& c) {
  const uint32_t* list = BitrateListOf(c);
  for (int i = 1; i < kBitrateCount; ++i) {
    // The first hit is the lowest because the lists ascend. For Layer II at 48 kHz, mode 3 stops
    // at 32000, the other modes at 64000.
    if (TableRateAllowed(c, list[i])) return list[i];
  }
  return 0;
}

bool FreeFormatRateAllowed(const Context& c, uint32_t bitrate) {
  const uint32_t lowest = LowestAllowedRate(c);
  // Without the test for 0, a bitrate of 0 would pass when no rate is allowed. The upper limit
  // ignores the mode, so Layer II mode 3 may exceed its table maximum of 192000.
  return lowest != 0 && bitrate % 1000 == 0 && bitrate >= lowest &&
         bitrate <= BitrateListOf(c)[kBitrateCount - 1];
}

uint32_t VbrLowestRate(const Context& c) {
  // The host's minimum is returned unchecked; FirstInvalidParameter tests it against the list and
  // c.bitrate.
  return c.vbrMinBitrate != 0 ? c.vbrMinBitrate : LowestAllowedRate(c);
}

}  // namespace aenc
