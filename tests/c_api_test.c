// SPDX-License-Identifier: MIT
/* Proves the public header from C99: field offsets, sizes and the calls. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include "aenc.h"

static int failures = 0;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

int main(void) {
  AENCContext* c = malloc(sizeof *c);
  uint32_t last = 1;
  int bits = -1;
  CHECK(offsetof(AENCContext, minFrameSamples) == 0);
  CHECK(offsetof(AENCContext, maxFrameSamples) == 4);
  CHECK(offsetof(AENCContext, outWords) == 8);
  CHECK(offsetof(AENCContext, configured) == 12);
  CHECK(offsetof(AENCContext, protection) == 16);
  CHECK(offsetof(AENCContext, copyright) == 20);
  CHECK(offsetof(AENCContext, original) == 24);
  CHECK(offsetof(AENCContext, layer) == 28);
  CHECK(offsetof(AENCContext, bitrate) == 32);
  CHECK(offsetof(AENCContext, sampleRate) == 36);
  CHECK(offsetof(AENCContext, emphasis) == 40);
  CHECK(offsetof(AENCContext, mode) == 44);
  CHECK(offsetof(AENCContext, reserved) == 48);
  CHECK(offsetof(AENCContext, inputGain) == 52);
  CHECK(offsetof(AENCContext, highQuality) == 56);
  CHECK(offsetof(AENCContext, maskingOff) == 60);
  CHECK(offsetof(AENCContext, ancillaryUnitBits) == 64);
  CHECK(offsetof(AENCContext, ancillaryUnitsPerCall) == 68);
  CHECK(offsetof(AENCContext, framesWritten) == 72);
  CHECK(offsetof(AENCContext, headerEndBits) == 76);
  CHECK(offsetof(AENCContext, outBytes) == 88);
  CHECK(sizeof(AENCContext) >= 8684);

  if (c == NULL) return 1;
  CHECK(AENCEntry_C(c) == 1);
  CHECK(c->layer == 2 && c->bitrate == 224000 && c->sampleRate == 44100);
  CHECK(AENCCheckParameters_C(c) == 1);
  c->sampleRate = 22050;
  CHECK(AENCCheckParameters_C(c) == 0);
  CHECK(AENCGetError_C(c) == AENC_ERROR_SAMPLE_RATE);
  CHECK(AENCGetError_C(c) == AENC_ERROR_NONE);
  CHECK(AENCSetOption_C(c, AENC_OPTION_PROFILE, AENC_PROFILE_TUNED) == 1);
  CHECK(AENCSetOption_C(c, AENC_OPTION_PROFILE, 9) == 0);
  CHECK(AENCGetError_C(c) == AENC_ERROR_OPTION);
  /* 22.05 kHz with the lower sampling frequencies: Layer II at 160 kbit/s. */
  CHECK(AENCSetOption_C(c, AENC_OPTION_LOWER_SAMPLING_RATES, 1) == 1);
  c->bitrate = 160000;
  CHECK(AENCCheckParameters_C(c) == 1);
  CHECK(AENC_MAX_OUTPUT_BYTES >= AENC_LAYER1_OUTPUT_BYTES);
  AENCClose_C(c, &last, &bits);
  CHECK(last == 0 && bits == 0);
  AENCClose_C(c, &last, &bits);
  free(c);
  if (failures == 0) printf("C interface: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
