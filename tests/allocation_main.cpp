// SPDX-License-Identifier: MIT
// Allocation behaviour through wrapped malloc and friends, in a program of
// its own so that the wrappers see nothing but the encoder:
//  - encoding calls of every layer and mode never allocate, with VBR and
//    free format too;
//  - a failed work-buffer allocation makes AENCEntry_C return 0 with error
//    21, and such a context encodes nothing and closes safely.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "aenc.h"
#include "allocation_hooks.h"

int main() {
  struct Config {
    int layer, rate, mode;
    unsigned bitrate;
    int hq;
    int option, value;  // one option set, or 0
  } configs[] = {{2, 44100, 0, 192000, 0, 0, 0},
                 {2, 48000, 1, 112000, 1, 0, 0},
                 {2, 32000, 3, 64000, 0, 0, 0},
                 {1, 44100, 2, 384000, 1, 0, 0},
                 {1, 48000, 1, 128000, 0, 0, 0},
                 {2, 44100, 1, 384000, 0, AENC_OPTION_VBR, 1},
                 {1, 48000, 0, 448000, 1, AENC_OPTION_VBR, 1},
                 {2, 44100, 0, 201000, 0, AENC_OPTION_FREE_FORMAT, 1}};
  static AENCContext context;
  std::vector<int32_t> l(1152), r(1152);
  std::vector<uint32_t> out(AENC_LAYER1_OUTPUT_BYTES / 4);
  for (const Config& k : configs) {
    if (!AENCEntry_C(&context)) return 1;
    context.layer = k.layer;
    context.sampleRate = k.rate;
    context.mode = k.mode;
    context.bitrate = k.bitrate;
    context.highQuality = k.hq;
    if (k.option != 0 && !AENCSetOption_C(&context, k.option, k.value)) return 1;
    if (!AENCCheckParameters_C(&context)) return 1;
    for (int call = 0; call < 20; ++call) {
      for (int i = 0; i < 1152; ++i) {
        l[i] = static_cast<int32_t>(9000 * std::sin(0.05 * (1152 * call + i)));
        r[i] = static_cast<int32_t>(7000 * std::sin(0.11 * (1152 * call + i)));
      }
      counting = true;
      AENCFrameEncode_C(&context, l.data(), r.data(), nullptr, out.data());
      counting = false;
    }
    uint32_t last;
    int bits;
    AENCClose_C(&context, &last, &bits);
  }
  if (allocations != 0) {
    std::fprintf(stderr, "%ld allocations during encoding calls\n", allocations);
    return 1;
  }
  std::printf("no allocation in %d encoding calls\n",
              static_cast<int>(sizeof configs / sizeof configs[0]) * 20);

  failing = true;
  const int entry = AENCEntry_C(&context);
  failing = false;
  if (entry != 0 || AENCGetError_C(&context) != AENC_ERROR_NO_MEMORY || context.layer != 2) {
    std::fprintf(stderr, "failed allocation not reported as error 21\n");
    return 1;
  }
  out.assign(out.size(), 0xA5A5A5A5u);
  const unsigned words = AENCFrameEncode_C(&context, l.data(), r.data(), nullptr, out.data());
  if (words != 1 || out[0] != 0 || out[1] != 0xA5A5A5A5u || context.outBytes != 0 ||
      context.configured != 0) {
    std::fprintf(stderr, "context without a work buffer produced output\n");
    return 1;
  }
  uint32_t last = 1;
  int bits = 1;
  AENCClose_C(&context, &last, &bits);
  AENCClose_C(&context, &last, &bits);
  if (last != 0 || bits != 0) return 1;
  std::printf("failed allocation: error 21, no output, safe close\n");
  return 0;
}
