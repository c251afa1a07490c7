// SPDX-License-Identifier: MIT
#include "xpad_frame.h"

#include <cstring>

namespace apad {

namespace {

constexpr uint8_t kXPadNone = 0x0, kXPadShort = 0x1, kXPadVariable = 0x2;
constexpr size_t kMaxXPad = 196;
constexpr int kMaxSubfields = 4;

// The CI list's bytes for k subfields: one each, and the end marker when
// there are fewer than four.
constexpr size_t CiListBytes(int k) { return static_cast<size_t>(k) + (k < kMaxSubfields ? 1 : 0); }

// The subfield length index for remaining bytes of a data group when at
// most avail bytes fit: the smallest length that holds them all, or else the
// largest that fits. -1 when not even 4 bytes fit.
int PickLength(size_t remaining, size_t avail) {
  int best = -1;
  for (int i = 0; i < 8; ++i) {
    if (kSubfieldLengths[i] > avail) break;
    best = i;
    if (kSubfieldLengths[i] >= remaining) break;
  }
  return best;
}

void WriteFPad(uint8_t xpadIndicator, bool ciFlag, uint8_t* fpad) {
  // F-PAD type 00, X-PAD indicator, byte L indicator 0000; byte L data 0,
  // CI flag, Z = 0.
  fpad[0] = static_cast<uint8_t>(xpadIndicator << 4);
  fpad[1] = ciFlag ? 0x02 : 0x00;
}

// The X-PAD's used bytes x[0, used) at the end of the reservation of
// reserved bytes at out, first byte last; zeros before them.
void PlaceReversed(const uint8_t* x, size_t used, size_t reserved, uint8_t* out) {
  std::memset(out, 0, reserved - used);
  for (size_t j = 0; j < used; ++j) out[reserved - 1 - j] = x[j];
}

}  // namespace

size_t VariableXPadPayload(size_t xpadBytes) {
  size_t used = 0, payload = 0;
  for (int k = 1; k <= kMaxSubfields; ++k) {
    const size_t ci = CiListBytes(k);
    if (used + ci > xpadBytes) break;
    const int index = PickLength(~size_t{0}, xpadBytes - used - ci);
    if (index < 0) break;
    used += kSubfieldLengths[index];
    payload += kSubfieldLengths[index];
  }
  return payload;
}

void WriteShortXPadFrame(Scheduler& scheduler, uint8_t* out) {
  uint8_t x[4] = {};
  OutgoingGroup* g = scheduler.Current();
  if (!g) {
    std::memset(out, 0, 4);
    WriteFPad(kXPadNone, false, out + 4);
    return;
  }
  const bool ci = g->sent == 0;
  size_t p = 0;
  if (ci) x[p++] = g->startType;  // b7-b5 rfa 000
  const size_t take = g->size - g->sent < 4 - p ? g->size - g->sent : 4 - p;
  std::memcpy(x + p, g->data + g->sent, take);
  g->sent += take;
  if (g->sent == g->size) scheduler.Finish();
  PlaceReversed(x, 4, 4, out);
  WriteFPad(kXPadShort, ci, out + 4);
}

void WriteVariableXPadFrame(Scheduler& scheduler, size_t padBytes, uint8_t* out) {
  const size_t reserved = padBytes - 2;
  // The contents indicators, and the subfields' bytes, copied at once: the
  // scheduler may reuse a finished data group's buffer for the next one.
  uint8_t ci[kMaxSubfields];
  uint8_t data[kMaxXPad] = {};
  int k = 0;
  size_t dataBytes = 0;
  while (k < kMaxSubfields) {
    const size_t ciBytes = CiListBytes(k + 1);
    if (dataBytes + ciBytes >= reserved) break;
    OutgoingGroup* g = scheduler.Current();
    if (!g) break;
    const size_t remaining = g->size - g->sent;
    const int index = PickLength(remaining, reserved - dataBytes - ciBytes);
    if (index < 0) break;
    const size_t length = kSubfieldLengths[index];
    const size_t take = remaining < length ? remaining : length;
    const uint8_t type = g->sent == 0 ? g->startType : g->continuationType;
    ci[k++] = static_cast<uint8_t>((index << 5) | type);
    std::memcpy(data + dataBytes, g->data + g->sent, take);
    g->sent += take;
    dataBytes += length;
    if (g->sent == g->size) scheduler.Finish();
  }
  if (k == 0) {
    std::memset(out, 0, reserved);
    WriteFPad(kXPadNone, false, out + reserved);
    return;
  }
  uint8_t x[kMaxXPad];
  size_t p = 0;
  for (int i = 0; i < k; ++i) x[p++] = ci[i];
  if (k < kMaxSubfields) x[p++] = kAppEndMarker;
  std::memcpy(x + p, data, dataBytes);
  p += dataBytes;
  PlaceReversed(x, p, reserved, out);
  WriteFPad(kXPadVariable, true, out + reserved);
}

}  // namespace apad
