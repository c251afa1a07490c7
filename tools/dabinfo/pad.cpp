// SPDX-License-Identifier: MIT
#include "pad.h"

#include <cstdio>
#include <fstream>

#include "bits.h"
#include "sha256.h"

namespace dabinfo {
namespace {

// Turns the PAD of successive audio frames into output lines. Frame works out which applications a
// frame's X-PAD bytes belong to, and Subfield hands each piece to a collector that appends it
// until a data group is long enough to check and parse. Finished groups feed label segments, DL
// Plus tags or MOT objects, and a label, tag result or slide is printed only when it differs from
// the one last printed. Half-built groups and the last application persist between calls, so one
// decoder needs the frames of one stream in order.
constexpr int kSubfieldLength[8] = {4, 6, 8, 12, 16, 24, 32, 48};

// Each collected stream has a start type and a continue type, except the length indicator, which
// has only one. A continue type never opens a data group, even when a contents indicator names it.
enum App {
  kDgli = 1,
  kDlStart = 2,
  kDlContinue = 3,
  kMotStart = 12,
  kMotContinue = 13,
};

// Digits is a minimum width padded with zeros; 16 bytes hold the prefix and the eight digits of
// any 32-bit value.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*x", digits, static_cast<unsigned>(v));
  return buf;
}

// Length of the UTF-8 sequence starting at p[0], 0 when invalid.
size_t Utf8Length(std::span<const uint8_t> p) {
  // The first byte is read unchecked, so callers must pass a non-empty span.
  const uint8_t b = p[0];
  size_t n = 0;
  uint32_t cp = 0;
  if (b < 0x80) return 1;
  // C0 and C1 are left out because they could only encode values below 0x80, which belong in one
  // byte. This is why the two-byte form needs no overlong check further down.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, cp = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; testing this first keeps the loop inside
  // the span.
  if (p.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past the Unicode range. For example E0 80 80 has
  // valid continuation bytes but yields 0, below the 0x800 a three-byte form must reach.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

// Byte offsets of the characters of a label (plus the end).
std::vector<size_t> CharacterStarts(std::span<const uint8_t> text, int charset) {
  std::vector<size_t> starts;
  size_t i = 0;
  while (i < text.size()) {
    starts.push_back(i);
    // An invalid byte counts as one character, so the loop always advances. In UTF-8 the bytes C3
    // A9 61 give starts 0 and 2, then the end offset 3.
    size_t n = charset == 15 ? Utf8Length(text.subspan(i)) : 1;
    i += n == 0 ? 1 : n;
  }
  // With the end offset added, the last character's length is also a difference of two entries,
  // and the character count is the size minus one.
  starts.push_back(text.size());
  return starts;
}

// Makes a received name usable as a single path component: separators and control bytes become
// underscores. The loop variable is unsigned so that bytes from 0x80 up do not compare as negative
// and get replaced too.
std::string SafeName(const std::string& name) {
  std::string s;
  for (unsigned char c : name) s += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : c;
  if (s.empty() || s == "." || s == "..") s = "slide";
  return s;
}

}  // namespace

std::string Quote(std::span<const uint8_t> text, int charset) {
  std::string s = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = text[i];
    // ASCII bytes skip the UTF-8 path even in charset 15, so that quotes, backslashes and control
    // characters still get escaped. A length of 0 sends an invalid byte to the escapes below, and
    // decoding resumes at the next byte.
    size_t n = charset == 15 && b >= 0x80 ? Utf8Length(text.subspan(i)) : 0;
    if (n > 0) {
      s.append(reinterpret_cast<const char*>(text.data() + i), n);
      i += n;
      continue;
    }
    if (b == '"' || b == '\\') {
      s += '\\';
      s += static_cast<char>(b);
    } else if (b >= 0x20 && b < 0x7F) {
      s += static_cast<char>(b);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      s += buf;
    }
    ++i;
  }
  return s + "\"";
}

// Writes through the pointer set by Frame, so it may only be called while a Frame call is running.
void PadDecoder::Error(const std::string& what) {
  ++pad_errors_;
  out_->push_back("error frame " + std::to_string(frame_) + " pad " + what);
}

PadDecoder::FrameResult PadDecoder::Frame(long frame, const uint8_t fpad[2],
                                          std::span<const uint8_t> xpad, size_t free_bytes,
                                          std::vector<std::string>& out) {
  frame_ = frame;
  // The handlers reach the caller's vector through this pointer, which is set anew on each call.
  out_ = &out;
  FrameResult res;
  // For example a first byte of 0x20 gives type 0 and indicator 2, a variable size X-PAD.
  const int fpad_type = fpad[0] >> 6;
  const int xpad_ind = (fpad[0] >> 4) & 3;
  const bool ci_flag = (fpad[1] & 2) != 0;
  if (fpad_type != 0) {
    Error("F-PAD type " + std::to_string(fpad_type) + " is reserved");
    return res;
  }
  if (xpad_ind == 3) {
    Error("X-PAD indicator 3 is reserved");
    return res;
  }
  // The last application is kept here, so a continuation can follow after frames without X-PAD.
  if (xpad_ind == 0) return res;

  if (xpad_ind == 1) {  // short X-PAD: 4 bytes
    // Set before the size check, so the result reports the length the frame claims even when it
    // does not fit.
    res.xpad_len = 4;
    if (xpad.size() < 4) {
      Error("no room for a short X-PAD");
      return res;
    }
    // With the flag, one of the four bytes is the indicator and three are data; without it all
    // four are data.
    if (ci_flag) {
      const int app = xpad[0] & 31;
      res.ci = std::to_string(app) + ":3";
      if (app != 0) Subfield(app, xpad.subspan(1, 3), true);
      // Application 0 is stored too, which stops a following X-PAD without indicator from being
      // added to an older application.
      last_app_ = app;
      last_len_ = 3;
    } else if (last_app_ > 0) {
      res.ci = "+" + std::to_string(last_app_) + ":4";
      Subfield(last_app_, xpad.subspan(0, 4), false);
    } else {
      res.ci = "+?:4";
    }
  } else {  // variable size X-PAD
    if (ci_flag) {
      struct Ci {
        int app, len;
      };
      std::vector<Ci> list;
      size_t pos = 0;
      // The list ends after four entries or at an end marker. The marker is consumed and counts
      // towards the X-PAD length; a full list of four has none.
      while (list.size() < 4) {
        if (pos >= xpad.size()) break;
        const uint8_t c = xpad[pos++];
        if ((c & 31) == 0) break;  // end marker
        // The top three bits select the length and the low five the application: 0x4C gives index
        // 2, so 8 bytes, for application 12.
        list.push_back({c & 31, kSubfieldLength[c >> 5]});
      }
      // Indicator bytes plus all subfields. The list 0x4C, 0x02, 0x00 takes 3 bytes and announces
      // 8 and 4, so the total is 15.
      size_t total = pos;
      for (const Ci& c : list) total += c.len;
      res.xpad_len = static_cast<int>(total);
      std::string ci;
      for (const Ci& c : list) {
        ci += (ci.empty() ? "" : ",") + std::to_string(c.app) + ":" + std::to_string(c.len);
      }
      res.ci = ci.empty() ? "0" : ci;
      // Tested before any subfield is delivered, so a list that does not fit adds nothing to the
      // collectors. Forgetting the last application keeps later continuations from being
      // attributed to it.
      if (total > xpad.size()) {
        Error("contents indicator list needs " + std::to_string(total) +
              " X-PAD bytes, the frame has " + std::to_string(xpad.size()));
        last_app_ = -1;
        return res;
      }
      // The data follow the list in the order of its entries, and pos already stands just behind
      // the list.
      for (const Ci& c : list) {
        Subfield(c.app, xpad.subspan(pos, c.len), true);
        pos += c.len;
      }
      if (!list.empty()) {
        last_app_ = list.back().app;
        last_len_ = list.back().len;
      }
    } else if (last_app_ > 0) {
      // No contents indicator: one subfield continuing the previous X-PAD's
      // last application, with that subfield's length.
      res.xpad_len = last_len_;
      res.ci = "+" + std::to_string(last_app_) + ":" + std::to_string(last_len_);
      if (static_cast<size_t>(last_len_) > xpad.size()) {
        Error("continued X-PAD subfield of " + std::to_string(last_len_) + " bytes does not fit");
        return res;
      }
      Subfield(last_app_, xpad.subspan(0, last_len_), false);
    } else {
      res.ci = "+?";
    }
  }
  // The subfields have been decoded by now, so an overlap adds an error line without holding back
  // their contents.
  if (static_cast<size_t>(res.xpad_len) > free_bytes) {
    Error("X-PAD of " + std::to_string(res.xpad_len) + " bytes overlaps the audio data (" +
          std::to_string(free_bytes) + " bytes free)");
  }
  return res;
}

// The start argument tells whether a contents indicator announced the data. Continue types
// override it with false, while a start type without an indicator continues its own data group.
void PadDecoder::Subfield(int app, std::span<const uint8_t> data, bool start) {
  switch (app) {
    case kDgli:
      DgliBytes(data, start);
      break;
    case kDlStart:
      DlBytes(data, start);
      break;
    case kDlContinue:
      DlBytes(data, false);
      break;
    case kMotStart:
      MotBytes(data, start);
      break;
    case kMotContinue:
      MotBytes(data, false);
      break;
    default:
      break;  // other applications are not looked into
  }
}

void PadDecoder::DgliBytes(std::span<const uint8_t> data, bool start) {
  // A new start silently replaces an unfinished indicator.
  if (start) {
    dgli_.buf.assign(data.begin(), data.end());
    dgli_.active = true;
  } else if (dgli_.active) {
    dgli_.buf.insert(dgli_.buf.end(), data.begin(), data.end());
  } else {
    return;
  }
  // Two length bytes and two CRC bytes are needed, and they may arrive in several pieces. Going
  // inactive afterwards makes later continuation bytes fall through to the early return.
  if (dgli_.buf.size() < 4) return;
  dgli_.active = false;
  const std::span<const uint8_t> g(dgli_.buf.data(), 4);
  const uint16_t stored = static_cast<uint16_t>(g[2] << 8 | g[3]);
  const uint16_t computed = CrcCcitt(g.first(2));
  if (stored != computed) {
    Error("data group length indicator CRC stored " + Hex(stored, 4) + " computed " +
          Hex(computed, 4));
    // A damaged indicator also discards an earlier one not yet used, so the next MOT group is not
    // measured with a stale length.
    pending_dgli_.reset();
    return;
  }
  // The length has 14 bits: bytes 0x01 0x2C give 300. It waits here until the next MOT start takes
  // it.
  pending_dgli_ = static_cast<size_t>((g[0] & 0x3F) << 8 | g[1]);
}

void PadDecoder::DlBytes(std::span<const uint8_t> data, bool start) {
  if (start) {
    if (dl_.active) {
      Error("dynamic label data group cut short after " + std::to_string(dl_.buf.size()) +
            " bytes");
    }
    dl_.buf.assign(data.begin(), data.end());
    dl_.active = true;
  } else if (dl_.active) {
    dl_.buf.insert(dl_.buf.end(), data.begin(), data.end());
  } else {
    return;  // padding after a data group, or joined in the middle of one
  }
  // The second byte is needed because a DL Plus command keeps its length there.
  if (dl_.buf.size() < 2) return;
  const uint8_t b0 = dl_.buf[0];
  size_t need = 0;
  if ((b0 & 0x10) == 0) {
    // Two prefix bytes, the characters, whose count is stored minus one, and two CRC bytes. A low
    // nibble of 15 means 16 characters and 20 bytes in all.
    need = 2 + (b0 & 15) + 1 + 2;
  } else if ((b0 & 15) == 1) {
    need = 4;  // clear display
  } else if ((b0 & 15) == 2) {
    need = 2 + (dl_.buf[1] & 15) + 1 + 2;  // DL Plus command
  } else {
    dl_.active = false;  // reserved command: its length is unknown
    return;
  }
  // The last subfield may bring padding beyond the group, so only the needed bytes are passed on.
  if (dl_.buf.size() < need) return;
  dl_.active = false;
  DlGroup(std::span<const uint8_t>(dl_.buf.data(), need));
}

// DlBytes passes at least 4 bytes, so the subtractions of 2 and 4 cannot wrap. The CRC covers
// everything before it and is checked before any header bit is used.
void PadDecoder::DlGroup(std::span<const uint8_t> dg) {
  const size_t n = dg.size();
  const uint16_t stored = static_cast<uint16_t>(dg[n - 2] << 8 | dg[n - 1]);
  const uint16_t computed = CrcCcitt(dg.first(n - 2));
  if (stored != computed) {
    Error("dynamic label CRC stored " + Hex(stored, 4) + " computed " + Hex(computed, 4));
    return;
  }
  const int toggle = dg[0] >> 7;
  const bool first = (dg[0] & 0x40) != 0;
  const bool last = (dg[0] & 0x20) != 0;
  if ((dg[0] & 0x10) == 0) {
    DlSegment(toggle, first, last, dg[1], dg.subspan(2, n - 4));
  } else if ((dg[0] & 15) == 1) {
    label_valid_ = false;
    // No real toggle equals -1, so the next segment discards everything collected before the
    // clear.
    dl_toggle_ = -1;
    printed_label_.clear();  // the same label after a clear shows again
    out_->push_back("dlclear toggle " + std::to_string(toggle));
  } else {
    DlPlusCommandGroup(toggle, dg.subspan(2, n - 4));
  }
}

void PadDecoder::DlSegment(int toggle, bool first, bool last, int byte1,
                           std::span<const uint8_t> chars) {
  // The high nibble of byte1 has two meanings: the charset in a first segment, the segment number
  // in the others.
  const int seg = first ? 0 : (byte1 >> 4) & 7;
  if (!first && seg == 0) {
    Error("dynamic label segment 0 without the first flag");
    return;
  }
  // A changed toggle bit announces a new label, so segments of the old one must not be mixed in.
  if (toggle != dl_toggle_) {
    for (auto& s : dl_segs_) s.reset();
    dl_last_seg_ = -1;
    dl_toggle_ = toggle;
  }
  if (first) dl_charset_ = byte1 >> 4;
  dl_segs_[seg] = std::vector<uint8_t>(chars.begin(), chars.end());
  if (last) dl_last_seg_ = seg;
  // Segments may arrive in any order. If the last one is number 2 and they come as 0, 2, 1, the
  // label is completed by segment 1.
  if (dl_last_seg_ < 0) return;
  std::vector<uint8_t> text;
  for (int i = 0; i <= dl_last_seg_; ++i) {
    if (!dl_segs_[i]) return;
    text.insert(text.end(), dl_segs_[i]->begin(), dl_segs_[i]->end());
  }
  label_valid_ = true;
  label_toggle_ = toggle;
  label_charset_ = dl_charset_;
  label_ = text;
  const std::string shown = "toggle " + std::to_string(toggle) + " charset " +
                            std::to_string(dl_charset_) + " " + Quote(text, dl_charset_);
  // Segments stay stored after completion, so each repeated one rebuilds the same label; this
  // comparison prints it once.
  if (shown != printed_label_) {
    printed_label_ = shown;
    ++labels_;
    out_->push_back("label " + std::to_string(labels_) + " " + shown);
  }
  // Needed even for an unchanged label, since the matching command may have arrived before it.
  ResolveDlPlus();
}

void PadDecoder::DlPlusCommandGroup(int toggle, std::span<const uint8_t> field) {
  if (field.empty() || (field[0] >> 4) != 0) return;  // not a DL Plus tags command
  // The count is stored minus one. A first byte of 0x0D means two tags with both item bits set,
  // and needs 7 bytes.
  const size_t tags = (field[0] & 3) + 1;
  if (field.size() < 1 + 3 * tags) {
    Error("DL Plus command of " + std::to_string(field.size()) + " bytes holds no " +
          std::to_string(tags) + " tags");
    return;
  }
  dlplus_.valid = true;
  dlplus_.toggle = toggle;
  dlplus_.item_toggle = (field[0] & 8) != 0;
  dlplus_.item_running = (field[0] & 4) != 0;
  dlplus_.tags.assign(field.begin() + 1, field.begin() + 1 + 3 * tags);
  ResolveDlPlus();
}

// Tags apply to the label sent with the same toggle bit.
void PadDecoder::ResolveDlPlus() {
  // Called after each complete label and each accepted command, so whichever of the two arrives
  // second triggers the output.
  if (!dlplus_.valid || !label_valid_ || dlplus_.toggle != label_toggle_) return;
  const std::vector<size_t> starts = CharacterStarts(label_, label_charset_);
  const size_t chars = starts.size() - 1;
  std::string title = "\"\"", artist = "\"\"";
  for (size_t t = 0; t + 2 < dlplus_.tags.size(); t += 3) {
    const int type = dlplus_.tags[t] & 0x7F;
    // Positions count characters, not bytes, and the length is stored minus one: start 8 with
    // stored length 4 covers characters 8 to 12.
    const size_t start = dlplus_.tags[t + 1] & 0x7F;
    const size_t length = (dlplus_.tags[t + 2] & 0x7F) + 1u;
    if (type == 0) continue;  // dummy
    // A tag may end exactly at the label's end, because starts holds an entry for it.
    if (start + length > chars) {
      Error("DL Plus tag type " + std::to_string(type) + " at " + std::to_string(start) + "+" +
            std::to_string(length) + " past the label's " + std::to_string(chars) + " characters");
      // Dropping the command keeps repeated labels from reporting the same error again until a new
      // command arrives.
      dlplus_.valid = false;
      return;
    }
    const auto text = std::span<const uint8_t>(label_).subspan(
        starts[start], starts[start + length] - starts[start]);
    if (type == 1) title = Quote(text, label_charset_);
    if (type == 4) artist = Quote(text, label_charset_);
  }
  const std::string shown = "title " + title + " artist " + artist + " running " +
                            std::to_string(dlplus_.item_running) + " item_toggle " +
                            std::to_string(dlplus_.item_toggle);
  if (shown != printed_dlplus_) {
    printed_dlplus_ = shown;
    ++dlplus_count_;
    out_->push_back("dlplus " + std::to_string(dlplus_count_) + " " + shown);
  }
}

// Length of a MOT data group from its headers, 0 while unknown.
static size_t MotLengthFromHeaders(const std::vector<uint8_t>& b) {
  if (b.size() < 2) return 0;
  const int type = b[0] & 15;
  // Two fixed bytes, then optional fields of two bytes each. With first byte 0x73, a user access
  // field of 1 + 2 bytes and a 100-byte segment, the total is 2 + 2 + 3 + 2 + 100 + 2 = 111.
  size_t pos = 2 + ((b[0] & 0x80) ? 2 : 0) + ((b[0] & 0x20) ? 2 : 0);
  if (b[0] & 0x10) {
    if (b.size() <= pos) return 0;
    pos += 1 + (b[pos] & 15);
  }
  // Only types 3 to 7 are measured this way; for others the length indicator is the sole source.
  if (type < 3 || type > 7 || b.size() < pos + 2) return 0;
  const size_t seg = static_cast<size_t>((b[pos] & 0x1F) << 8 | b[pos + 1]);
  return pos + 2 + seg + ((b[0] & 0x40) ? 2 : 0);
}

void PadDecoder::MotBytes(std::span<const uint8_t> data, bool start) {
  if (start) {
    if (mot_.active) {
      Error("MOT data group cut short after " + std::to_string(mot_.buf.size()) + " of " +
            (mot_.expected ? std::to_string(mot_.expected) : std::string("?")) + " bytes");
    }
    mot_.buf.assign(data.begin(), data.end());
    mot_.active = true;
    // Zero stands for unknown and makes MotCheck take the length from the headers.
    mot_.expected = pending_dgli_.value_or(0);
    mot_.dgli = pending_dgli_.has_value();
    if (!pending_dgli_) Error("MOT data group without a data group length indicator before it");
    // An indicator describes one data group only, so it is used up here.
    pending_dgli_.reset();
  } else if (mot_.active) {
    mot_.buf.insert(mot_.buf.end(), data.begin(), data.end());
  } else {
    return;
  }
  MotCheck();
}

void PadDecoder::MotCheck() {
  const size_t by_headers = MotLengthFromHeaders(mot_.buf);
  if (mot_.expected == 0) {
    if (by_headers == 0) {
      // Without a length the buffer would grow with every continuation, so collecting stops past
      // this size.
      if (mot_.buf.size() > 16384) mot_.active = false;  // no length to be found
      return;
    }
    mot_.expected = by_headers;
  }
  if (mot_.buf.size() < mot_.expected) return;
  mot_.active = false;
  // When both lengths are known they must agree. A header length of 0 means it could not be worked
  // out, and the indicator alone decides.
  if (mot_.dgli && by_headers != 0 && by_headers != mot_.expected) {
    Error("MOT data group of " + std::to_string(by_headers) +
          " bytes by its headers, the length indicator says " + std::to_string(mot_.expected));
    return;
  }
  MotGroup(std::span<const uint8_t>(mot_.buf.data(), mot_.expected));
}

void PadDecoder::MotGroup(std::span<const uint8_t> dg) {
  size_t end = dg.size();
  const bool crc_flag = (dg[0] & 0x40) != 0;
  if (crc_flag) {
    if (end < 4) {
      Error("MOT data group of " + std::to_string(end) + " bytes");
      return;
    }
    const uint16_t stored = static_cast<uint16_t>(dg[end - 2] << 8 | dg[end - 1]);
    const uint16_t computed = CrcCcitt(dg.first(end - 2));
    if (stored != computed) {
      Error("MOT data group CRC stored " + Hex(stored, 4) + " computed " + Hex(computed, 4));
      return;
    }
    // From here end excludes the CRC, so all later bounds checks refer to header and segment
    // bytes.
    end -= 2;
  }
  const int type = dg[0] & 15;
  if (type != 3 && type != 4) return;  // directories and scrambled bodies are not looked into
  size_t pos = 2 + ((dg[0] & 0x80) ? 2 : 0);
  int last = 0, segnum = -1, tid = -1;
  if (dg[0] & 0x20) {
    if (pos + 2 > end) return Error("MOT data group too short for its session header");
    last = dg[pos] >> 7;
    segnum = (dg[pos] & 0x7F) << 8 | dg[pos + 1];
    pos += 2;
  }
  if (dg[0] & 0x10) {
    if (pos + 1 > end) return Error("MOT data group too short for its user access field");
    const int li = dg[pos] & 15;
    const bool tid_flag = (dg[pos] & 0x10) != 0;
    if (pos + 1 + li > end) return Error("MOT user access field runs past the data group");
    if (tid_flag && li >= 2) tid = dg[pos + 1] << 8 | dg[pos + 2];
    pos += 1 + li;
  }
  // Segments are filed by transport id and number, so a group lacking either cannot be placed.
  if (segnum < 0 || tid < 0) {
    return Error("MOT data group without segment number or transport id");
  }
  if (pos + 2 > end) return Error("MOT data group without a segmentation header");
  const size_t seg_size = static_cast<size_t>((dg[pos] & 0x1F) << 8 | dg[pos + 1]);
  pos += 2;
  // The segment must fill the rest of the group exactly; both missing and surplus bytes are
  // refused.
  if (pos + seg_size != end) {
    return Error("MOT segment size " + std::to_string(seg_size) + " but " +
                 std::to_string(end - pos) + " bytes in the data group");
  }
  MotObject& o = objects_[tid];
  std::vector<uint8_t> seg(dg.begin() + static_cast<long>(pos),
                           dg.begin() + static_cast<long>(end));
  if (type == 3) {
    // A repeated segment overwrites the stored one, so repetitions are harmless while an object is
    // incomplete.
    o.header_segs[segnum] = std::move(seg);
    if (last) o.header_last = segnum;
  } else {
    o.body_segs[segnum] = std::move(seg);
    if (last) o.body_last = segnum;
  }
  MotComplete(tid, o);
}

void PadDecoder::MotComplete(int tid, MotObject& o) {
  auto collect = [](const std::map<int, std::vector<uint8_t>>& segs, int last,
                    std::vector<uint8_t>& outv) {
    // Fails while the last segment number is unknown or any number up to it is missing.
    if (last < 0) return false;
    for (int i = 0; i <= last; ++i) {
      auto it = segs.find(i);
      if (it == segs.end()) return false;
      outv.insert(outv.end(), it->second.begin(), it->second.end());
    }
    return true;
  };
  std::vector<uint8_t> hdr, body;
  if (!collect(o.header_segs, o.header_last, hdr) || !collect(o.body_segs, o.body_last, body)) {
    return;
  }
  // Cleared before the checks, so a faulty object is reported once and then collected afresh. The
  // printed field stays, since it is what recognises a repetition.
  o.header_segs.clear();
  o.body_segs.clear();
  o.header_last = o.body_last = -1;
  // The fixed fields take 28 + 13 + 6 + 9 = 56 bits, which is 7 bytes; the parameters start right
  // behind them.
  if (hdr.size() < 7) return Error("MOT header of " + std::to_string(hdr.size()) + " bytes");
  BitReader r(hdr);
  const size_t body_size = r.Get(28);
  const size_t header_size = r.Get(13);
  const int content_type = static_cast<int>(r.Get(6));
  const int content_subtype = static_cast<int>(r.Get(9));
  if (header_size != hdr.size()) {
    return Error("MOT header size field " + std::to_string(header_size) + " but " +
                 std::to_string(hdr.size()) + " header bytes");
  }
  if (body_size != body.size()) {
    return Error("MOT body size field " + std::to_string(body_size) + " but " +
                 std::to_string(body.size()) + " body bytes");
  }
  std::string name, name_quoted = "\"\"", trigger;
  size_t pos = 7;
  while (pos < hdr.size()) {
    const int pli = hdr[pos] >> 6;
    const int id = hdr[pos] & 63;
    ++pos;
    // The top two bits give a data length of 0, 1 or 4 bytes; the value 3 means an explicit length
    // follows.
    size_t len = pli == 0 ? 0 : pli == 1 ? 1 : pli == 2 ? 4 : 0;
    if (pli == 3) {
      if (pos >= hdr.size()) break;
      // The top bit selects a 15-bit length in two bytes: 0x81 0x00 means 256, while 0x05 alone
      // means 5.
      if (hdr[pos] & 0x80) {
        if (pos + 1 >= hdr.size()) break;
        len = static_cast<size_t>((hdr[pos] & 0x7F) << 8 | hdr[pos + 1]);
        pos += 2;
      } else {
        len = hdr[pos] & 0x7F;
        pos += 1;
      }
    }
    if (pos + len > hdr.size())
      return Error("MOT header parameter " + std::to_string(id) + " runs past the header");
    const std::span<const uint8_t> v(hdr.data() + pos, len);
    pos += len;
    if (id == 12 && len >= 1) {  // ContentName: charset, then the name
      // The raw name serves the file name and the repetition check, the quoted one the output
      // line.
      name.assign(v.begin() + 1, v.end());
      name_quoted = Quote(v.subspan(1), v[0] >> 4);
    } else if (id == 5 && len >= 4) {  // TriggerTime
      if ((v[0] & 0x80) == 0) {
        trigger = "now";
      } else {
        trigger = "0x";
        for (uint8_t b : v) {
          char buf[4];
          std::snprintf(buf, sizeof buf, "%02x", b);
          trigger += buf;
        }
      }
    }
  }
  if (pos != hdr.size()) return Error("MOT header extension is cut short");
  const std::string hash = aenc::test::Sha256(body);
  // Compared per transport id, so the same slide sent under another id is printed again.
  if (o.printed == name + " " + hash) return;  // a repetition of the last one
  o.printed = name + " " + hash;
  ++slides_;
  std::string line = "slide " + std::to_string(slides_) + " name " + name_quoted + " type " +
                     std::to_string(content_type) + "/" + std::to_string(content_subtype) +
                     " bytes " + std::to_string(body.size()) + " sha256 " + hash + " tid " +
                     std::to_string(tid);
  if (!trigger.empty()) line += " trigger " + trigger;
  out_->push_back(line);
  if (!slides_dir_.empty()) {
    // The running number keeps slides with equal names apart; the third slide without a name
    // becomes 3-slide.
    const std::string path = slides_dir_ + "/" + std::to_string(slides_) + "-" + SafeName(name);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    if (!f) std::fprintf(stderr, "aenc-dab-info: cannot write %s\n", path.c_str());
  }
}

}  // namespace dabinfo
