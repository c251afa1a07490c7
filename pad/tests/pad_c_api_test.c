// SPDX-License-Identifier: MIT
/* A C99 host on the public header alone, linked with the shared library:
   a label and a slide, and the PAD of some frames. */
#include <stdio.h>
#include <string.h>

#include "aencpad.h"

int main(void) {
  int error = 1;
  uint8_t jpeg[600];
  uint8_t pad[APAD_MAX_PAD_BYTES];
  int i, carried = 0;
  APadEncoder* e = APadOpen(7, &error);
  if (e != NULL || error != APAD_ERROR_PAD_LENGTH) return 1;
  e = APadOpen(34, &error);
  if (e == NULL || error != APAD_OK) return 2;
  memset(jpeg, 0x55, sizeof jpeg);
  jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF;
  if (APadSetLabel(e, "Artist - Title", "Artist", "Title") != APAD_OK) return 3;
  if (APadSetSlide(e, jpeg, sizeof jpeg, "c.jpg") != APAD_OK) return 4;
  if (APadSetSlide(e, jpeg + 1, sizeof jpeg - 1, NULL) != APAD_ERROR_SLIDE_FORMAT) return 5;
  if (APadGetError(e) != APAD_ERROR_SLIDE_FORMAT || APadGetError(e) != APAD_OK) return 6;
  for (i = 0; i < 100; ++i) {
    if (APadNextFrame(e, pad) != 34) return 7;
    if (pad[32] == 0x20 && pad[33] == 0x02) ++carried;
  }
  if (carried != 100) return 8;
  if (strlen(APadErrorString(APAD_ERROR_LABEL_TOO_LONG)) == 0) return 9;
  APadClose(e);
  puts("aencpad C host: ok");
  return 0;
}
