// SPDX-License-Identifier: MIT
/* Proves the public header from C99: field offsets, sizes and the calls. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aenc.h"

static int failures = 0;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

/* A stereo tone in both channels' buffers. */
static void FillTone(int32_t* left, int32_t* right, int phase) {
  int i;
  for (i = 0; i < AENC_SAMPLES_PER_CALL; ++i) {
    left[i] = ((i + phase) * 97) % 4001 - 2000;
    right[i] = ((i + phase) * 61) % 3001 - 1500;
  }
}

/* NULL arguments: every function gives its failure value, and a refused
   call writes nothing and keeps the stream, so that its bytes are those of a
   stream that never saw the refusal. */
static void CheckNullArguments(void) {
  static int32_t left[AENC_SAMPLES_PER_CALL], right[AENC_SAMPLES_PER_CALL];
  static uint32_t out[AENC_MAX_OUTPUT_BYTES / 4], reference[AENC_MAX_OUTPUT_BYTES / 4];
  static const uint32_t ancillary[4] = {0xDEADBEEFu, 0x01234567u, 0x89ABCDEFu, 0x0F0F0F0Fu};
  AENCContext* a = malloc(sizeof *a);
  AENCContext* b = malloc(sizeof *b);
  uint32_t last = 7;
  int bits = 7;
  unsigned words, call;
  if (a == NULL || b == NULL) {
    ++failures;
    return;
  }

  CHECK(AENCEntry_C(NULL) == 0);
  CHECK(AENCCheckParameters_C(NULL) == 0);
  CHECK(AENCSetOption_C(NULL, AENC_OPTION_PROFILE, AENC_PROFILE_TUNED) == 0);
  CHECK(AENCGetError_C(NULL) == AENC_ERROR_NULL_ARGUMENT);
  FillTone(left, right, 0);
  CHECK(AENCFrameEncode_C(NULL, left, right, NULL, out) == 0);
  AENCClose_C(NULL, &last, &bits);
  AENCClose_C(NULL, NULL, NULL);
  CHECK(last == 7 && bits == 7);

  /* Closing with NULL outputs releases the context (LeakSanitizer and
     valgrind see a leak otherwise); an encoding call then finds no work
     buffer. */
  CHECK(AENCEntry_C(a) == 1);
  AENCClose_C(a, NULL, NULL);
  out[0] = 0xFFFFFFFFu;
  CHECK(AENCFrameEncode_C(a, left, right, NULL, out) == 1 && out[0] == 0 && a->outBytes == 0);
  AENCClose_C(a, NULL, &bits);
  CHECK(bits == 0);

  /* Two streams with ancillary bits; a's calls are refused once for each
     missing buffer, then made again. */
  CHECK(AENCEntry_C(a) == 1 && AENCEntry_C(b) == 1);
  a->ancillaryUnitBits = b->ancillaryUnitBits = 8;
  a->ancillaryUnitsPerCall = b->ancillaryUnitsPerCall = 16;
  CHECK(AENCCheckParameters_C(a) == 1 && AENCCheckParameters_C(b) == 1);
  for (call = 0; call < 3; ++call) {
    int missing;
    FillTone(left, right, (int)call * 1152);
    words = AENCFrameEncode_C(b, left, right, ancillary, reference);
    CHECK(b->configured == 1 && b->outBytes > 0);
    for (missing = 0; missing < 4; ++missing) {
      FillTone(left, right, (int)call * 1152);
      memset(out, 0xA5, sizeof out);
      CHECK(AENCFrameEncode_C(a, missing == 0 ? NULL : left, missing == 1 ? NULL : right,
                              missing == 2 ? NULL : ancillary, missing == 3 ? NULL : out) == 0);
      CHECK(AENCGetError_C(a) == AENC_ERROR_NULL_ARGUMENT);
      CHECK(a->outWords == 0 && a->outBytes == 0 && a->configured == 0 && a->framesWritten == 0);
      CHECK(out[0] == 0xA5A5A5A5u && out[AENC_MAX_OUTPUT_BYTES / 4 - 1] == 0xA5A5A5A5u);
      CHECK(left[5] == ((5 + (int)call * 1152) * 97) % 4001 - 2000);
    }
    FillTone(left, right, (int)call * 1152);
    CHECK(AENCFrameEncode_C(a, left, right, ancillary, out) == words);
    CHECK(a->outBytes == b->outBytes && memcmp(out, reference, (size_t)b->outBytes) == 0);
  }
  /* Without ancillary bits, or in single channel, the buffer not read may
     be NULL. */
  a->ancillaryUnitsPerCall = 0;
  a->mode = 3;
  a->bitrate = 192000;
  CHECK(AENCCheckParameters_C(a) == 1);
  FillTone(left, right, 0);
  CHECK(AENCFrameEncode_C(a, left, NULL, NULL, out) > 1 && a->configured == 1);
  AENCClose_C(a, &last, NULL);
  AENCClose_C(b, NULL, NULL);
  free(a);
  free(b);
}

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
  /* VBR from 32 kbit/s up to the host's 160: a call of silence takes less. */
  CHECK(AENCSetOption_C(c, AENC_OPTION_VBR, 1) == 1);
  CHECK(AENCSetOption_C(c, AENC_OPTION_VBR_LEVEL, 10) == 1);
  CHECK(AENCSetOption_C(c, AENC_OPTION_VBR_LEVEL, 11) == 0);
  CHECK(AENCGetError_C(c) == AENC_ERROR_OPTION);
  CHECK(AENCSetOption_C(c, AENC_OPTION_VBR_MIN_BITRATE, 32000) == 1);
  CHECK(AENCCheckParameters_C(c) == 1);
  {
    static int32_t left[AENC_SAMPLES_PER_CALL], right[AENC_SAMPLES_PER_CALL];
    static uint32_t out[AENC_MAX_OUTPUT_BYTES / 4];
    CHECK(AENCFrameEncode_C(c, left, right, NULL, out) > 0);
    CHECK(c->outBytes > 0 && c->outBytes < 1152 * 160000 / 22050 / 8);
    CHECK(c->bitrate == 160000);
  }
  CHECK(AENCSetOption_C(c, AENC_OPTION_FREE_FORMAT, 1) == 1);
  CHECK(AENCCheckParameters_C(c) == 0); /* not with VBR */
  CHECK(AENCGetError_C(c) == AENC_ERROR_BITRATE);
  AENCClose_C(c, &last, &bits);
  CHECK(last == 0 && bits == 0);
  AENCClose_C(c, &last, &bits);
  free(c);
  CheckNullArguments();
  if (failures == 0) printf("C interface: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
