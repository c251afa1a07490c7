// SPDX-License-Identifier: MIT
// Turning options and the input's properties into encoder parameters, with
// messages that name the option and the valid choices.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "aenc.h"
#include "options.h"

namespace aenc::cli {

struct EncoderSettings {
  int layer = 2;
  int mode = 0;  // library code: 0 stereo, 1 joint, 2 dual, 3 mono
  int sampleRate = 44100;
  unsigned bitrateKbps = 192;   // with VBR the highest rate
  unsigned minBitrateKbps = 0;  // VBR: the lowest rate
};

const char* ModeName(int mode);
// "Layer I" or "Layer II", "MPEG-2 Layer II" at the lower sampling rates.
std::string LayerName(int layer, int sampleRate);
// Bit rates in kbit/s that the library accepts for layer, mode and rate.
std::vector<unsigned> ValidBitrates(int layer, int mode, int sampleRate);
// Free format's range of -b in kbit/s for layer, mode and rate ({0, 0} when
// there is none).
std::pair<unsigned, unsigned> FreeFormatRange(int layer, int mode, int sampleRate);
// Chooses mode and bit rate for an input with channels (1 or 2) at
// sampleRate. Returns kOk or kUsage with a message.
int ResolveSettings(const Options& options, int inputChannels, int sampleRate, EncoderSettings& out,
                    std::string& error);
// Writes the host parameters into an initialised context and validates
// them. Returns kOk or kUsage with a message naming the option.
int ApplySettings(AENCContext* context, const Options& options, const EncoderSettings& s,
                  std::string& error);

}  // namespace aenc::cli
