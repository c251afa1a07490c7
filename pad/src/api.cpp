// SPDX-License-Identifier: MIT
// The C entry points of aencpad.h.
#include "aencpad.h"
#include "encoder.h"

// These C functions turn the opaque handle back into an apad::Encoder and pass the call on to it.
// APadOpen creates the encoder and APadClose deletes it, so a handle must not be used after that.
// Failures come back as return codes; with a valid handle, those of the setters and of
// APadNextFrame are also kept in the encoder until APadGetError collects them or a later setter
// result replaces them.
APadEncoder* APadOpen(int padBytes, int* error) {
  apad::Encoder* e = apad::Encoder::Create(padBytes, error);
  if (!e) return nullptr;
  // The handle is the encoder itself, seen through an incomplete C type.
  return reinterpret_cast<APadEncoder*>(e);
}

namespace {
apad::Encoder* Get(APadEncoder* h) { return reinterpret_cast<apad::Encoder*>(h); }
const apad::Encoder* Get(const APadEncoder* h) { return reinterpret_cast<const apad::Encoder*>(h); }
}  // namespace

int APadSetLabel(APadEncoder* h, const char* utf8Text, const char* artist, const char* title) {
  // Without an encoder there is nowhere to store the error, so a null handle is reported by the
  // return value alone.
  if (!h) return APAD_ERROR_NULL_ARGUMENT;
  return Get(h)->SetLabel(utf8Text, artist, title);
}

int APadSetSlide(APadEncoder* h, const uint8_t* data, size_t size, const char* name) {
  if (!h) return APAD_ERROR_NULL_ARGUMENT;
  return Get(h)->SetSlide(data, size, name);
}

int APadNextFrame(APadEncoder* h, uint8_t* out) {
  if (!h) return APAD_ERROR_NULL_ARGUMENT;
  if (!out) return Get(h)->Fail(APAD_ERROR_NULL_ARGUMENT);
  Get(h)->NextFrame(out);
  // The size is fixed when the encoder is opened, so out needs the same room on each call.
  return Get(h)->padBytes();
}

int APadPadBytes(const APadEncoder* h) {
  if (!h) return APAD_ERROR_NULL_ARGUMENT;
  return Get(h)->padBytes();
}

int APadGetError(APadEncoder* h) {
  if (!h) return APAD_ERROR_NULL_ARGUMENT;
  // Reading the error also resets it, so a second call with no failure in between returns 0.
  return Get(h)->TakeError();
}

const char* APadErrorString(int code) {
  switch (code) {
    case APAD_OK:
      return "no error";
    case APAD_ERROR_NULL_ARGUMENT:
      return "a required pointer is NULL";
    case APAD_ERROR_PAD_LENGTH:
      return "PAD length must be 2, 6 or 8 to 198 bytes";
    case APAD_ERROR_NO_MEMORY:
      return "out of memory";
    case APAD_ERROR_NO_XPAD:
      return "a PAD length of 2 bytes has no room for labels or slides";
    case APAD_ERROR_LABEL_EMPTY:
      return "the label is empty";
    case APAD_ERROR_LABEL_TOO_LONG:
      return "the label is longer than 128 bytes";
    case APAD_ERROR_LABEL_ENCODING:
      return "label, artist or title is not valid UTF-8";
    case APAD_ERROR_SHORT_XPAD:
      return "short X-PAD (PAD length 6) carries no slides";
    case APAD_ERROR_SLIDE_TOO_LARGE:
      return "the picture is larger than 51200 bytes";
    case APAD_ERROR_SLIDE_FORMAT:
      return "the picture is neither JPEG nor PNG";
    case APAD_ERROR_SLIDE_NAME:
      return "the slide name is empty, longer than 126 bytes or not valid UTF-8";
    default:
      return "unknown error code";
  }
}

// Deleting a null pointer does nothing, so a null handle is accepted here.
void APadClose(APadEncoder* h) { delete Get(h); }
