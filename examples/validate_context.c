// SPDX-License-Identifier: MIT
/* A minimal host: initialise a context, set parameters, validate, close. */
#include <stdio.h>
#include <stdlib.h>

#include "aenc.h"

// Shows the order a host keeps: allocate, AENCEntry_C, set fields, check, close, free. The host
// owns the memory, so closing does not replace free.
int main(void) {
  AENCContext* context = malloc(sizeof *context);
  uint32_t last = 0;
  int bits = 0;
  // If malloc fails, AENCEntry_C is not called, and free(NULL) does nothing.
  if (context == NULL || !AENCEntry_C(context)) {
    fprintf(stderr, "cannot initialise the encoder\n");
    free(context);
    return 1;
  }
  context->layer = 2;
  context->bitrate = 192000;
  context->sampleRate = 48000;
  context->mode = 1;
  if (!AENCCheckParameters_C(context)) {
    // The error code is read while the context is still open.
    fprintf(stderr, "invalid parameters: error %d\n", AENCGetError_C(context));
    AENCClose_C(context, &last, &bits);
    free(context);
    return 1;
  }
  printf("Layer %d, %u bit/s, %d Hz, mode %d: parameters valid (context %zu bytes)\n",
         (int)context->layer, (unsigned)context->bitrate, (int)context->sampleRate,
         (int)context->mode, sizeof *context);
  AENCClose_C(context, &last, &bits);
  free(context);
  return 0;
}
