// SPDX-License-Identifier: MIT
// Allocation behaviour through wrapped malloc and friends, in a program of
// its own: after APadOpen nothing allocates, neither setting labels and
// slides nor making frames; a failed allocation makes APadOpen return NULL
// with APAD_ERROR_NO_MEMORY.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "aencpad.h"
#include "allocation_hooks.h"

int main() {
  std::vector<uint8_t> png(20000, 0x11);
  const uint8_t magic[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (size_t i = 0; i < sizeof magic; ++i) png[i] = magic[i];
  std::vector<uint8_t> pad(APAD_MAX_PAD_BYTES);
  for (int padBytes : {2, 6, 8, 34, 58, 198}) {
    int error = 1;
    APadEncoder* e = APadOpen(padBytes, &error);
    if (!e || error != APAD_OK) return 1;
    counting = true;
    for (int round = 0; round < 3; ++round) {
      APadSetLabel(e, round % 2 ? "Artist - Title" : "Another label, longer than sixteen bytes",
                   "Artist", "Title");
      APadSetSlide(e, png.data(), png.size() - static_cast<size_t>(round), "x.png");
      for (int f = 0; f < 2000; ++f) {
        if (APadNextFrame(e, pad.data()) != padBytes) return 2;
      }
    }
    APadGetError(e);
    counting = false;
    if (allocations != 0) {
      std::fprintf(stderr, "padBytes %d: %ld allocations after APadOpen\n", padBytes, allocations);
      return 3;
    }
    APadClose(e);
  }
  for (int padBytes : {6, 34}) {
    failing = true;
    int error = 0;
    APadEncoder* e = APadOpen(padBytes, &error);
    failing = false;
    if (e || error != APAD_ERROR_NO_MEMORY) {
      std::fprintf(stderr, "padBytes %d: APadOpen without memory gave %p, %d\n", padBytes,
                   static_cast<void*>(e), error);
      return 4;
    }
  }
  std::puts("no allocations after APadOpen; failed allocations refused");
  return 0;
}
