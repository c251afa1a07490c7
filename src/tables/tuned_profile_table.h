// SPDX-License-Identifier: MIT
// The tuned profile's choices that depend on the layer, the sampling rate and
// the bit rate per channel, in one table: one row per layer, family of
// sampling rates and range of bit rate per channel. The configuration looks
// the row up once per call (Context::tunedSettings); the tuned model, the
// allocation and the quantizer read their fields from it.
#pragma once

#include <cstdint>

#include "interface/context.h"
#include "tables/alloc_tables.h"

namespace aenc {

// The families of sampling rates that the tuning tells apart, as bits of a
// row's set.
enum RateFamily : uint32_t {
  kRates32 = 1,       // 32 kHz, whose frames are half as long again as at 48 kHz
  kRates44And48 = 2,  // 44.1 and 48 kHz
  kRatesLower = 4,    // 16, 22.05 and 24 kHz (ISO/IEC 13818-3)
  kRatesMpeg1 = kRates32 | kRates44And48,
};

constexpr RateFamily RateFamilyOf(int32_t sampleRate) {
  return sampleRate == 32000 ? kRates32 : sampleRate >= 44100 ? kRates44And48 : kRatesLower;
}

// How a joint-stereo frame takes its bound, after the allocation has been
// simulated for the bounds of the row.
enum class BoundRule : int32_t {
  kPlainStereo,  // no bound: every frame is coded as plain stereo
  kHighestGain,  // the highest bound that lowers the largest NMR by more than gainNeededDb
  kLowestNmr,    // the bound that lowers it most, by more than gainNeededDb
};

// Where a row weighs what intensity coding changes in the stereo image.
enum class ImageWeighing : int32_t {
  kNoImage,
  // In a frame that plain stereo codes more than 2 dB under its mask, with
  // the channels' likeness taken over the whole frame.
  kWholeFrame,
  // In a frame that plain stereo codes more than 1.5 dB under its mask, with
  // the likeness taken over each scalefactor block and the least alike
  // block counting.
  kEachBlock,
};

// The simulated bounds and the rule that picks one of them.
struct JointStereoSettings {
  BoundRule rule;
  int32_t highestBound;  // the bounds simulated, in subbands: from this one
  int32_t deepestBound;  // down to this one, in steps of 4 (4 is intensity from subband 4)
  // A frame that plain stereo codes down to its mask stays plain stereo
  // without a simulation.
  bool fitStaysPlain;
  float gainNeededDb;
  // In a frame that plain stereo codes under its mask (by the margin that
  // ImageWeighing gives), a bound must also keep what intensity coding
  // changes in the stereo image below plain stereo's noise
  // (tuned_allocation.cpp), and where the row's bounds do not do that by
  // their coding noise alone, those above them up to 16 are simulated too.
  ImageWeighing weighImage;
};

// A straight piece of the threshold-in-quiet offset against the rate per
// channel: fromDb at fromKbps to toDb at toKbps; flat at fromDb where toKbps
// is not above fromKbps.
struct QuietLine {
  float fromKbps;
  float fromDb;
  float toKbps;
  float toDb;
};

// The allocation's extra weight on the SMRs.
struct SmrWeights {
  int32_t lowSubbands;  // subbands 0 .. lowSubbands - 1
  float lowDb;
  float trebleDb;  // subbands whose centre lies from kTrebleLowHz to kTrebleHighHz; 0: none
};
inline constexpr float kTrebleLowHz = 13000.0f;
inline constexpr float kTrebleHighHz = 17000.0f;

// The subbands coded at each of the lower rates (Layer II).
struct CodedSubbands {
  int32_t at16000;
  int32_t at22050;
  int32_t at24000;
};

struct TunedSettings {
  int32_t layer;
  uint32_t rates;           // RateFamily bits
  uint32_t minChannelRate;  // bit/s per channel, inclusive
  uint32_t maxChannelRate;  // inclusive
  JointStereoSettings jointStereo;
  QuietLine quietJoint;  // the threshold in quiet's offset in joint stereo
  QuietLine quietPlain;  // in stereo, dual channel and mono
  SmrWeights weights;
  // The bits that one pass of the search leaves are handed out a class at a
  // time (without highQuality, whose ten passes do that).
  bool handOutLeftover;
  // The scalefactor refinement tries the next smaller scalefactor too (the
  // next larger one it always tries).
  bool refineSmaller;
  // The model also analyses the earliest block (the filter history's 480
  // samples and the call's first 544) and each subband keeps the higher of
  // the two thresholds, so that a transient early in the frame (a drum hit
  // after a pause) is heard. Layer II at the lower rates, where a frame
  // lasts 48 ms or more.
  bool earlyBlock;
  // How many subbands, from subband 0, may carry bits at 16, 22.05 and 24
  // kHz (0: every subband of the allocation table); the frames code nothing
  // above them.
  CodedSubbands coded;
  // The SNRs the allocation credits the grouped 3- and 5-level classes with
  // (Layer II's 27- and 30-subband tables, alloc_tables.cpp).
  CoarseClasses coarse;
  // The SMR counts each of a Layer II frame's three blocks at its own
  // scalefactor (tuned_model.cpp, ComputeSmrTuned).
  bool smrOverBlocks;
};

inline constexpr int kTunedSettingsRows = 34;
extern const TunedSettings TunedSettingsTable[kTunedSettingsRows];

// The row for layer, sampling rate and bit rate per channel. Every setting
// that validation accepts has exactly one; anything else (and a rate per
// channel that is not a multiple of 4 kbit/s) gets a row that tunes nothing
// by rate.
const TunedSettings& FindTunedSettings(int32_t layer, int32_t sampleRate, uint32_t channelRate);
// Free format, whose rate per channel may lie between the table's rates: the
// row of the nearest multiple of 4 kbit/s at or below it that has one, else
// the layer's lowest row for the sampling rate.
const TunedSettings& FindTunedSettingsNear(int32_t layer, int32_t sampleRate, uint32_t channelRate);

// The context's row: the one the configuration stored, or for a context
// configured for the standard profile the one its parameters look up.
inline const TunedSettings& TunedSettingsOf(const Context& c) {
  if (c.tunedSettings != nullptr) return *c.tunedSettings;
  return FindTunedSettings(c.layer, c.sampleRate, c.bitrate / c.channels);
}

// The row's number of coded subbands at sampleRate, or 0 for all of them.
inline int32_t CodedSubbandsAt(const TunedSettings& row, int32_t sampleRate) {
  switch (sampleRate) {
    case 16000:
      return row.coded.at16000;
    case 22050:
      return row.coded.at22050;
    case 24000:
      return row.coded.at24000;
    default:
      return 0;
  }
}

// The threshold-in-quiet offset in dB at kbps per channel on line.
inline float QuietOffsetDb(const QuietLine& line, float kbps) {
  if (line.toKbps <= line.fromKbps) return line.fromDb;
  const float t = (kbps - line.fromKbps) / (line.toKbps - line.fromKbps);
  return line.fromDb + t * (line.toDb - line.fromDb);
}

}  // namespace aenc
