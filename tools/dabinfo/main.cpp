// SPDX-License-Identifier: MIT
// aenc-dab-info: reads a DAB audio stream (MPEG-1 48 kHz or MPEG-2 24 kHz
// Layer II frames with ScF-CRC and PAD, EN 300 401) and prints what a
// receiver sees.
//
// Output, one record a line, fields separated by single spaces; strings are
// in double quotes with '"', '\', control and undecodable bytes escaped as
// \", \\ and \xHH:
//
//   frame K offset O bytes L rate R bitrate B mode M crc C scfcrc S xpad X
//       fpad 0xHH 0xHH audio A ci I                     (one line; not with --quiet)
//     K frame number from 0; O byte offset; L frame length; R Hz; B bit/s;
//     M stereo|joint|dual|mono; C ok|bad|none (none: no CRC word);
//     S ok|bad|none: this frame's scale factors against the ScF-CRC bytes
//       at the end of the frame before it (none for the first frame or
//       after a sync loss);
//     X X-PAD bytes this frame carries (0 also when the audio data runs
//       into the ScF-CRC and F-PAD: the PAD is then not read); the two
//       F-PAD bytes in file order;
//     A bytes from the header to the end of the audio samples;
//     I contents indicators, "type:length" in X-PAD order joined by ','
//       ("-" no X-PAD, "0" an empty list, "+type:length" a subfield that
//       continues the previous X-PAD's last application without indicator).
//   label N toggle T charset C "TEXT"        a dynamic label, when it first
//                                            completes or changes
//   dlclear toggle T                         the clear-display command
//   dlplus N title "T" artist "A" running R item_toggle I
//                                            DL Plus ITEM.TITLE and
//                                            ITEM.ARTIST ("" when untagged)
//   slide N name "NAME" type T/S bytes B sha256 HEX tid ID [trigger now|0xHEX]
//                                            a complete MOT object, once
//   error frame K KIND TEXT                  KIND: crc, scfcrc, pad,
//                                            conformance, sync
//   summary frames N crc_errors A scfcrc_errors B labels C slides D pad_errors E
//       conformance_errors F sync_errors G dlplus H   (one line, last)
//
// Exit status: 0 no error, 1 errors found, 2 unreadable file or no Layer II.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "layer2.h"
#include "pad.h"

namespace {

using dabinfo::Header;
using dabinfo::Layer2Frame;

constexpr const char* kUsage =
    "usage: aenc-dab-info FILE [--slides DIR] [--quiet]\n"
    "\n"
    "Reads a DAB audio stream (Layer II at 48 or 24 kHz with ScF-CRC, F-PAD and\n"
    "X-PAD) and prints, one record a line:\n"
    "  frame K offset O bytes L rate R bitrate B mode M crc ok|bad|none\n"
    "        scfcrc ok|bad|none xpad X fpad 0xHH 0xHH audio A ci LIST\n"
    "  label N toggle T charset C \"TEXT\"\n"
    "  dlclear toggle T\n"
    "  dlplus N title \"T\" artist \"A\" running R item_toggle I\n"
    "  slide N name \"NAME\" type T/S bytes B sha256 HEX tid ID [trigger now|0xHEX]\n"
    "  error frame K crc|scfcrc|pad|conformance|sync TEXT\n"
    "  summary frames N crc_errors A scfcrc_errors B labels C slides D pad_errors E\n"
    "          conformance_errors F sync_errors G dlplus H\n"
    "scfcrc judges a frame's scale factors by the ScF-CRC bytes of the frame\n"
    "before it (none for the first frame). ci lists the X-PAD contents\n"
    "indicators as type:length (+type:length: continued without indicator).\n"
    "\n"
    "  --slides DIR  save each MOT object's body as DIR/<n>-<ContentName>\n"
    "  --quiet       no frame lines\n"
    "\n"
    "Exit status: 0 no error, 1 errors found, 2 unreadable file or not Layer II.\n";

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", v & 0xFFu);
  return buf;
}

// A Layer II header at p whose frame fits and is followed by another header
// or the end of the data.
bool PlausibleFrame(const std::vector<uint8_t>& d, size_t p) {
  auto h = dabinfo::ParseHeader(d.data() + p, d.size() - p);
  if (!h || h->layer != 2 || h->length == 0 || p + h->length > d.size()) return false;
  const size_t next = p + h->length;
  if (next == d.size()) return true;
  auto n = dabinfo::ParseHeader(d.data() + next, d.size() - next);
  return n && n->layer == 2 && n->mpeg1 == h->mpeg1 && n->rate == h->rate;
}

std::optional<size_t> FindSync(const std::vector<uint8_t>& d, size_t from) {
  for (size_t p = from; p + 4 <= d.size(); ++p) {
    if (d[p] == 0xFF && PlausibleFrame(d, p)) return p;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path, slides_dir;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a == "--slides" && i + 1 < argc) {
      slides_dir = argv[++i];
    } else if (a.size() > 9 && a.compare(0, 9, "--slides=") == 0) {
      slides_dir = a.substr(9);
    } else if (a.empty() || a[0] != '-' || a == "-") {
      if (!path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      path = a;
    } else {
      std::fprintf(stderr, "aenc-dab-info: unknown option %s\n", a.c_str());
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!slides_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(slides_dir, ec);
  }
  std::vector<uint8_t> d;
  {
    std::ifstream in;
    std::istream* is = &std::cin;
    if (path != "-") {
      in.open(path, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "aenc-dab-info: cannot read %s\n", path.c_str());
        return 2;
      }
      is = &in;
    }
    d.assign(std::istreambuf_iterator<char>(*is), std::istreambuf_iterator<char>());
    if (is->bad()) {
      std::fprintf(stderr, "aenc-dab-info: cannot read %s\n", path.c_str());
      return 2;
    }
  }

  long frames = 0, crc_errors = 0, scfcrc_errors = 0, conformance_errors = 0, sync_errors = 0;
  dabinfo::PadDecoder pad(slides_dir);
  std::vector<std::string> events;
  auto error = [&](long frame, const char* kind, const std::string& text) {
    events.push_back("error frame " + std::to_string(frame) + " " + kind + " " + text);
  };
  auto flush = [&]() {
    for (const std::string& e : events) std::printf("%s\n", e.c_str());
    events.clear();
  };

  // The ScF-CRC bytes of the previous frame, when it was the one just before.
  struct Previous {
    int n = 0;
    uint8_t bytes[4] = {};
  };
  std::optional<Previous> prev;
  std::optional<Header> first;

  size_t offset = 0;
  if (d.empty()) {
    std::fprintf(stderr, "aenc-dab-info: %s is empty\n", path.c_str());
    return 2;
  }
  {
    auto h = dabinfo::ParseHeader(d.data(), d.size());
    if (h && h->layer != 2) {
      std::fprintf(stderr, "aenc-dab-info: %s is Layer %s, not Layer II\n", path.c_str(),
                   h->layer == 1 ? "I" : "III");
      return 2;
    }
    if (!h || !PlausibleFrame(d, 0)) {
      auto s = FindSync(d, 0);
      if (!s) {
        std::fprintf(stderr, "aenc-dab-info: no Layer II frame in %s\n", path.c_str());
        return 2;
      }
      ++sync_errors;
      error(0, "sync", std::to_string(*s) + " bytes before the first frame");
      offset = *s;
    }
  }

  while (offset < d.size()) {
    auto h = dabinfo::ParseHeader(d.data() + offset, d.size() - offset);
    if (!h || h->length == 0 || h->layer != 2) {
      ++sync_errors;
      std::string what = !h ? "no frame header"
                         : h->length == 0
                             ? "free format frame"
                             : "Layer " + std::string(h->layer == 1 ? "I" : "III") + " frame";
      auto s = FindSync(d, offset + 1);
      error(frames, "sync",
            what + " at offset " + std::to_string(offset) + ", " +
                (s ? std::to_string(*s - offset) + " bytes skipped"
                   : std::to_string(d.size() - offset) + " bytes left at the end"));
      flush();
      prev.reset();
      if (!s) break;
      offset = *s;
      continue;
    }
    const long k = frames;
    if (offset + h->length > d.size()) {
      ++conformance_errors;
      error(k, "conformance",
            "truncated: " + std::to_string(d.size() - offset) + " of " + std::to_string(h->length) +
                " bytes");
      flush();
      break;
    }
    const std::span<const uint8_t> fr(d.data() + offset, h->length);
    const Layer2Frame f = dabinfo::ParseLayer2(*h, fr);

    auto nonconformant = [&](const std::string& what) {
      ++conformance_errors;
      error(k, "conformance", what);
    };
    if (!(h->mpeg1 ? h->rate == 48000 : h->rate == 24000)) {
      nonconformant("sampling rate " + std::to_string(h->rate) + " Hz (" +
                    (h->mpeg1 ? "MPEG-1" : "MPEG-2") + ")");
    }
    if (!h->crc_present) nonconformant("no CRC (protection bit set)");
    if (h->emphasis != 0) nonconformant("emphasis " + std::to_string(h->emphasis));
    if (h->padding) nonconformant("padding bit set");
    if (!dabinfo::Layer2ModeAllowed(*h)) {
      nonconformant(std::string("mode ") + dabinfo::ModeName(h->mode) + " not allowed at " +
                    std::to_string(h->bitrate / 1000) + " kbit/s");
    }
    if (first &&
        (first->mpeg1 != h->mpeg1 || first->rate != h->rate || first->bitrate != h->bitrate)) {
      nonconformant("bit rate or sampling rate differs from the first frame's");
    }
    if (!first) first = *h;

    std::string crc = "none";
    if (h->crc_present) {
      crc = f.crc_stored == f.crc_computed ? "ok" : "bad";
      if (crc == "bad") {
        ++crc_errors;
        char buf[64];
        std::snprintf(buf, sizeof buf, "stored 0x%04x computed 0x%04x", f.crc_stored,
                      f.crc_computed);
        error(k, "crc", buf);
      }
    }

    const int n = dabinfo::ScfCrcBytes(f);
    const size_t L = static_cast<size_t>(h->length);
    std::string scfcrc = "none";
    if (prev) {
      scfcrc = "ok";
      for (int g = 0; g < prev->n; ++g) {
        const uint8_t c = dabinfo::ScfCrc(f, g);
        if (c != prev->bytes[g]) {
          if (scfcrc == "ok") ++scfcrc_errors;
          scfcrc = "bad";
          bool own = true;  // the frame's own bytes match its own scale factors?
          for (int i = 0; i < n; ++i) own = own && fr[L - 3 - i] == dabinfo::ScfCrc(f, i);
          error(k, "scfcrc",
                "group " + std::to_string(g) + " stored " + Hex2(prev->bytes[g]) +
                    " at the end of frame " + std::to_string(k - 1) + " computed " + Hex2(c) +
                    (own ? " (this frame's own ScF-CRC bytes match its scale factors)" : ""));
        }
      }
    }

    const size_t pad_area = L - 2 - static_cast<size_t>(n);  // bytes before the ScF-CRC
    const size_t audio_bytes = (f.audio_bits + 7) / 8;
    const uint8_t fpad[2] = {fr[L - 2], fr[L - 1]};
    dabinfo::PadDecoder::FrameResult pr;
    if (f.overrun || audio_bytes > pad_area) {
      // The last bytes are audio, not PAD.
      nonconformant("audio data of " + std::to_string(f.audio_bits) +
                    " bits runs into the ScF-CRC and F-PAD (" + std::to_string(8 * pad_area) +
                    " bits before them)");
    } else {
      std::vector<uint8_t> xpad(pad_area);
      for (size_t i = 0; i < pad_area; ++i) xpad[i] = fr[pad_area - 1 - i];
      std::vector<std::string> pad_lines;
      pr = pad.Frame(k, fpad, xpad, pad_area - audio_bytes, pad_lines);
      events.insert(events.end(), pad_lines.begin(), pad_lines.end());
    }

    if (!quiet) {
      std::printf(
          "frame %ld offset %zu bytes %zu rate %d bitrate %d mode %s crc %s scfcrc %s xpad %d "
          "fpad %s %s audio %zu ci %s\n",
          k, offset, L, h->rate, h->bitrate, dabinfo::ModeName(h->mode), crc.c_str(),
          scfcrc.c_str(), pr.xpad_len, Hex2(fpad[0]).c_str(), Hex2(fpad[1]).c_str(), audio_bytes,
          pr.ci.c_str());
    }
    flush();

    prev = Previous{};
    prev->n = n;
    for (int i = 0; i < n; ++i) prev->bytes[i] = fr[L - 3 - i];
    ++frames;
    offset += L;
  }

  std::printf(
      "summary frames %ld crc_errors %ld scfcrc_errors %ld labels %ld slides %ld pad_errors %ld "
      "conformance_errors %ld sync_errors %ld dlplus %ld\n",
      frames, crc_errors, scfcrc_errors, pad.labels(), pad.slides(), pad.pad_errors(),
      conformance_errors, sync_errors, pad.dlplus());
  const long errors =
      crc_errors + scfcrc_errors + pad.pad_errors() + conformance_errors + sync_errors;
  return errors ? 1 : 0;
}
