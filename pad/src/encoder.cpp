// SPDX-License-Identifier: MIT
#include "encoder.h"

#include <cstring>
#include <new>

#include "aencpad.h"
#include "crc16.h"
#include "mot_object.h"
#include "utf8.h"
#include "xpad_frame.h"

namespace apad {

namespace {

// The MOT segment size: 16 frames of X-PAD payload.
size_t MotSegmentBytes(int padBytes) {
  // The 2 bytes taken off are the F-PAD. Only variable size mode calls this, so padBytes is large
  // enough for the unsigned subtraction not to wrap.
  return 16 * VariableXPadPayload(static_cast<size_t>(padBytes) - 2);
}

const uint8_t* Bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }
size_t Length(const char* s) { return s ? std::strlen(s) : 0; }

}  // namespace

Encoder* Encoder::Create(int padBytes, int* error) {
  Mode mode;
  if (padBytes == APAD_FPAD_ONLY_BYTES) {
    mode = Mode::kFPadOnly;
  } else if (padBytes == APAD_SHORT_XPAD_BYTES) {
    mode = Mode::kShortXPad;
  } else if (padBytes >= APAD_MIN_VARIABLE_BYTES && padBytes <= APAD_MAX_PAD_BYTES) {
    mode = Mode::kVariableXPad;
  } else {
    if (error) *error = APAD_ERROR_PAD_LENGTH;
    return nullptr;
  }
  std::unique_ptr<Slide[]> slides;
  if (mode == Mode::kVariableXPad) {
    // Only variable size X-PAD can carry slides, so the other modes skip this allocation and leave
    // the pointer null.
    slides.reset(new (std::nothrow) Slide[3]);
    if (!slides) {
      if (error) *error = APAD_ERROR_NO_MEMORY;
      return nullptr;
    }
  }
  // If this allocation fails, the slides are still owned by a unique_ptr and are freed on the way
  // out.
  Encoder* e = new (std::nothrow) Encoder(padBytes, mode, std::move(slides));
  if (!e) {
    if (error) *error = APAD_ERROR_NO_MEMORY;
    return nullptr;
  }
  if (error) *error = APAD_OK;
  return e;
}

// The initialisers depend on the order of the members in the class: each mailbox needs its slots
// first, and the scheduler takes the addresses of both mailboxes, so it comes last. They read
// slideSlots_ rather than slides, which is empty after the move.
Encoder::Encoder(int padBytes, Mode mode, std::unique_ptr<Slide[]> slides)
    : padBytes_(padBytes),
      mode_(mode),
      labels_(labelSlots_),
      slideSlots_(std::move(slides)),
      slides_(slideSlots_.get()),
      scheduler_(&labels_, slideSlots_ ? &slides_ : nullptr,
                 mode == Mode::kVariableXPad ? MotSegmentBytes(padBytes) : 0) {}

// All checks come before the lock and before any state changes, so a rejected label leaves the
// current one and its toggles as they were.
int Encoder::SetLabel(const char* text, const char* artist, const char* title) {
  if (mode_ == Mode::kFPadOnly) return Fail(APAD_ERROR_NO_XPAD);
  const size_t size = Length(text);
  // A null text removes the label, while an empty string is an error.
  if (text && size == 0) return Fail(APAD_ERROR_LABEL_EMPTY);
  if (size > kMaxLabelBytes) return Fail(APAD_ERROR_LABEL_TOO_LONG);
  const size_t artistSize = Length(artist), titleSize = Length(title);
  if (text && (!IsValidUtf8(Bytes(text), size) || !IsValidUtf8(Bytes(artist), artistSize) ||
               !IsValidUtf8(Bytes(title), titleSize))) {
    return Fail(APAD_ERROR_LABEL_ENCODING);
  }
  // The mailbox allows one writer at a time, and the toggles and last item are shared between
  // setters, so the lock is held until the slot is published.
  std::lock_guard<std::mutex> lock(setters_);
  LabelGroups& slot = labels_.WriteSlot();
  if (!text) {
    slot.count = 0;
  } else {
    const DlPlusTags tags =
        FindDlPlusTags(Bytes(text), size, Bytes(title), titleSize, Bytes(artist), artistSize);
    // The item toggle changes when the tagged title or artist differ from
    // the last item's.
    if (tags.count > 0) {
      size_t t = 0, a = 0;
      const uint8_t *tp = nullptr, *ap = nullptr;
      for (int i = 0; i < tags.count; ++i) {
        const uint8_t* p = Bytes(text) + tags.tag[i].start;
        if (tags.tag[i].contentType == kContentItemTitle) tp = p, t = tags.tag[i].length;
        if (tags.tag[i].contentType == kContentItemArtist) ap = p, a = tags.tag[i].length;
      }
      const bool same = anyItem_ && t == itemTitleSize_ && a == itemArtistSize_ &&
                        (t == 0 || std::memcmp(tp, itemTitle_, t) == 0) &&
                        (a == 0 || std::memcmp(ap, itemArtist_, a) == 0);
      if (anyItem_ && !same) itemToggle_ = !itemToggle_;
      anyItem_ = true;
      itemTitleSize_ = t;
      itemArtistSize_ = a;
      if (t) std::memcpy(itemTitle_, tp, t);
      if (a) std::memcpy(itemArtist_, ap, a);
    }
    // Flipped for each label with text, even a repeated one, but not when the label is removed. It
    // must happen before the groups are built, since the segments and the DL Plus link bit both
    // carry the new value.
    labelToggle_ = !labelToggle_;
    BuildLabelGroups(Bytes(text), size, labelToggle_, tags, itemToggle_, slot);
  }
  // Only the latest published label is kept for the frame thread; one replaced before it is taken
  // is never sent.
  labels_.Publish();
  // Success goes through Fail too, which clears an error left by an earlier call.
  return Fail(APAD_OK);
}

int Encoder::SetSlide(const uint8_t* data, size_t size, const char* name) {
  if (mode_ == Mode::kFPadOnly) return Fail(APAD_ERROR_NO_XPAD);
  if (mode_ == Mode::kShortXPad) return Fail(APAD_ERROR_SHORT_XPAD);
  // Null data with size 0 is the request to remove the slide; null data with a size is a caller
  // error.
  if (!data && size > 0) return Fail(APAD_ERROR_NULL_ARGUMENT);
  uint16_t subType = 0;
  if (data) {
    if (size > kMaxSlideBytes) return Fail(APAD_ERROR_SLIDE_TOO_LARGE);
    subType = ImageSubType(data, size);
    if (subType == 0) return Fail(APAD_ERROR_SLIDE_FORMAT);
  }
  // This also covers removal without a name, so the strlen below never sees a null pointer.
  if (!name) name = subType == kSubTypePng ? "slide.png" : "slide.jpg";
  const size_t nameSize = std::strlen(name);
  if (data && (nameSize == 0 || nameSize > kMaxNameBytes || !IsValidUtf8(Bytes(name), nameSize))) {
    return Fail(APAD_ERROR_SLIDE_NAME);
  }
  std::lock_guard<std::mutex> lock(setters_);
  Slide& slot = slides_.WriteSlot();
  // Removal publishes an inactive slot and leaves its old picture bytes untouched.
  slot.active = data != nullptr;
  if (data) {
    // The transport id from the picture and its name; never 0, never the
    // last slide's.
    uint16_t id = Crc16(data, size);
    // Mixing in the name lets the same picture under another name get a different id. Sending the
    // same picture and name again meets lastTransportId_ and moves on by one: 0x1234, then 0x1235,
    // then 0x1234 again. After 0xFFFF the id wraps to 0, which the loop also skips.
    id = static_cast<uint16_t>(id ^ (Crc16(Bytes(name), nameSize) << 1));
    while (id == 0 || id == lastTransportId_) ++id;
    lastTransportId_ = id;
    slot.transportId = id;
    std::memcpy(slot.body, data, size);
    slot.bodySize = size;
    slot.headerSize =
        BuildMotHeader(static_cast<uint32_t>(size), subType, Bytes(name), nameSize, slot.header);
  }
  slides_.Publish();
  return Fail(APAD_OK);
}

// Takes no lock itself, so a setter busy copying a picture does not hold up the frame here.
void Encoder::NextFrame(uint8_t* out) {
  switch (mode_) {
    case Mode::kFPadOnly:
      // In this mode the two F-PAD bytes are the whole frame, and the scheduler is not used.
      out[0] = out[1] = 0;
      break;
    case Mode::kShortXPad:
      WriteShortXPadFrame(scheduler_, out);
      break;
    case Mode::kVariableXPad:
      WriteVariableXPadFrame(scheduler_, static_cast<size_t>(padBytes_), out);
      break;
  }
}

}  // namespace apad
