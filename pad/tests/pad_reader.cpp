// SPDX-License-Identifier: MIT
#include "pad_reader.h"

namespace padtest {

// Checks PAD frames one at a time and collects what they carry in the reader's public vectors.
// Frame tests the two F-PAD bytes, puts the X-PAD into reading order and hands its subfields to
// Subfield, which passes them by application type to the label or MOT collector. The collectors
// gather bytes across frames until a data group has its expected length, then LabelGroup or
// MotDataGroup checks it and tries to complete a label or an object. Frames must come in order,
// since open groups, the last application type and the announced MOT length carry over between
// calls.
uint16_t Crc(const uint8_t* data, size_t size) {
  // Bit by bit, most significant first, as the generator polynomial reads.
  uint32_t reg = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    for (int b = 7; b >= 0; --b) {
      const uint32_t in = (data[i] >> b) & 1;
      // Taken before the shift, which drops this bit.
      const uint32_t top = (reg >> 15) & 1;
      reg = (reg << 1) & 0xFFFF;
      if (top ^ in) reg ^= 0x1021;
    }
  }
  return static_cast<uint16_t>(reg ^ 0xFFFF);
}

namespace {

// The last two bytes hold the CRC of all bytes before them, high byte first. The size test keeps
// size() - 2 from wrapping around.
bool CrcOk(const Bytes& g) {
  if (g.size() < 2) return false;
  const uint16_t c = Crc(g.data(), g.size() - 2);
  return g[g.size() - 2] == (c >> 8) && g[g.size() - 1] == (c & 0xFF);
}

// Subfield sizes in bytes, indexed by the top three bits of a CI byte: 0x4C has index 2, so 8
// bytes, and application type 12 in its low five bits.
const int kLengths[8] = {4, 6, 8, 12, 16, 24, 32, 48};

}  // namespace

// Keeps only the first error; returning false lets callers end with return Fail(...).
bool PadReader::Fail(const std::string& why) {
  if (error_.empty()) error_ = "frame " + std::to_string(frame_) + ": " + why;
  return false;
}

bool PadReader::Frame(const uint8_t* pad) {
  const size_t n = static_cast<size_t>(padBytes_);
  const uint8_t f0 = pad[n - 2], f1 = pad[n - 1];
  ++frame_;
  if (f0 >> 6) return Fail("F-PAD type not 00");
  const int ind = (f0 >> 4) & 3;
  if ((f0 & 0xF) != 0) return Fail("byte L indicator not 0");
  // The masks cover every bit of f1 except 0x02, the CI flag.
  if ((f1 & 0xFC) != 0 || (f1 & 1)) return Fail("byte L data or Z not 0");
  const bool ci = f1 & 2;
  fpadIndicator.push_back(ind);
  const size_t reserved = n - 2;
  // X-PAD byte j sits at reserved - 1 - j.
  Bytes x(reserved);
  // With 8 PAD bytes reserved is 6, so x[0] is pad[5] and x[5] is pad[0].
  for (size_t j = 0; j < reserved; ++j) x[j] = pad[reserved - 1 - j];
  size_t used = 0;
  if (ind == 0) {
    if (ci) return Fail("CI flag without X-PAD");
  } else if (ind == 1) {
    if (reserved < 4) return Fail("short X-PAD without room");
    used = 4;
    if (ci) {
      if (x[0] & 0xE0) return Fail("short X-PAD CI rfa bits set");
      lastApp_ = x[0] & 0x1F;
      if (!Subfield(lastApp_, x.data() + 1, 3)) return false;
    } else {
      if (lastApp_ < 0) return Fail("continuation with nothing to continue");
      // lastApp_ may hold a start type; a frame that continues it must use the continuation type,
      // or the collector would see a second start.
      const int cont = lastApp_ == 2 ? 3 : lastApp_ == 12 ? 13 : lastApp_;
      if (!Subfield(cont, x.data(), 4)) return false;
    }
  } else if (ind == 2) {
    if (!ci) return Fail("variable X-PAD without CI list (not expected from this encoder)");
    int apps[4], lens[4], k = 0;
    size_t p = 0;
    // The list ends at a zero byte or after four entries; a full list has no end marker to read.
    while (k < 4) {
      if (p >= reserved) return Fail("CI list overruns the reservation");
      const uint8_t c = x[p++];
      if ((c & 0x1F) == 0) {
        if (c != 0) return Fail("end marker with length bits");
        break;
      }
      apps[k] = c & 0x1F;
      lens[k] = kLengths[c >> 5];
      ++k;
    }
    if (k == 0) return Fail("empty CI list");
    // p now counts the CI bytes with any end marker. Two entries of 8 and 16 bytes plus the marker
    // give 3 + 24 = 27.
    used = p;
    for (int i = 0; i < k; ++i) used += static_cast<size_t>(lens[i]);
    if (used > reserved) return Fail("X-PAD larger than the reservation");
    for (int i = 0; i < k; ++i) {
      if (!Subfield(apps[i], x.data() + p, static_cast<size_t>(lens[i]))) return false;
      p += static_cast<size_t>(lens[i]);
    }
  } else {
    return Fail("X-PAD indicator 11");
  }
  // With indicator 0 used is still 0, so the whole reservation must be zero.
  for (size_t j = used; j < reserved; ++j) {
    if (x[j] != 0) return Fail("reserved byte after the X-PAD not zero");
  }
  xpadUsed.push_back(used);
  return true;
}

bool PadReader::Subfield(int app, const uint8_t* data, size_t size) {
  switch (app) {
    case 1: {  // DGLI
      const Bytes g(data, data + 4);
      if (!CrcOk(g)) return Fail("DGLI CRC");
      if (g[0] & 0xC0) return Fail("DGLI rfa bits");
      for (size_t i = 4; i < size; ++i)
        if (data[i]) return Fail("DGLI padding not zero");
      // A 14-bit length, high part first: 0x01 0x2C is 300. It waits here for the next MOT start.
      nextDgli_ = ((g[0] & 0x3F) << 8) | g[1];
      dgliLengths.push_back(nextDgli_);
      return true;
    }
    case 2:
    case 3:
      return LabelBytes(app == 2, data, size);
    case 12:
    case 13:
      return MotBytes(app == 12, data, size);
    default:
      return Fail("unexpected application type " + std::to_string(app));
  }
}

bool PadReader::LabelBytes(bool start, const uint8_t* data, size_t size) {
  if (start) {
    if (dlOpen_) return Fail("DL data group started before the last ended");
    dl_.clear();
    dlOpen_ = true;
    dlWant_ = 0;
  } else if (!dlOpen_) {
    return Fail("DL continuation without start");
  }
  for (size_t i = 0; i < size; ++i) {
    if (!dlOpen_) {
      if (data[i]) return Fail("DL padding not zero");
      continue;
    }
    dl_.push_back(data[i]);
    // The two prefix bytes settle the full length. For text, a low nibble of 5 means 6 characters:
    // 2 + 6 + 2 CRC bytes = 10.
    if (dl_.size() == 2) {
      const bool c = dl_[0] & 0x10;
      if (!c)
        dlWant_ = 2 + (dl_[0] & 0xF) + 1 + 2;
      else if ((dl_[0] & 0xF) == 2)
        dlWant_ = 2 + (dl_[1] & 0xF) + 1 + 2;
      else
        return Fail("unknown DL command");
    }
    if (dlWant_ && dl_.size() == dlWant_) {
      // From here on, the rest of the subfield is checked as padding.
      dlOpen_ = false;
      if (!LabelGroup(dl_)) return false;
    }
  }
  return true;
}

bool PadReader::LabelGroup(const Bytes& g) {
  if (!CrcOk(g)) return Fail("DL CRC");
  const bool toggle = g[0] & 0x80, first = g[0] & 0x40, last = g[0] & 0x20;
  if (g[0] & 0x10) {
    DlPlusCommand c;
    c.toggle = toggle, c.first = first, c.last = last;
    c.link = g[1] & 0x80;
    if (g[1] & 0x70) return Fail("DL Plus prefix rfa");
    c.cid = g[2] >> 4;
    c.itemToggle = g[2] & 0x08;
    c.itemRunning = g[2] & 0x04;
    const int nt = (g[2] & 3) + 1;
    // Two tags, for example, need 2 + 1 + 6 + 2 = 11 bytes.
    if (g.size() != static_cast<size_t>(2 + 1 + 3 * nt + 2)) return Fail("DL Plus length");
    for (int i = 0; i < nt; ++i) {
      const uint8_t* t = &g[3 + 3 * i];
      if ((t[0] | t[1] | t[2]) & 0x80) return Fail("DL Plus tag rfa");
      c.tags.push_back({t[0] & 0x7F, t[1] & 0x7F, (t[2] & 0x7F) + 1});
    }
    dlPlus.push_back(c);
    return true;
  }
  Segment s;
  s.toggle = toggle, s.first = first, s.last = last;
  if (first) {
    s.charset = g[1] >> 4;
    s.number = 0;
    if (g[1] & 0xF) return Fail("DL first segment rfa");
  } else {
    s.charset = -1;
    s.number = (g[1] >> 4) & 7;
    if (g[1] & 0x8F) return Fail("DL segment rfa");
    if (s.number == 0) return Fail("DL segment number 0 without first flag");
  }
  s.text.assign(g.begin() + 2, g.end() - 2);
  segments.push_back(s);
  // Assembly: a new toggle starts a new label.
  if (pendingToggle_ != toggle) {
    pending_.clear();
    pendingToggle_ = toggle;
  }
  pending_[s.number] = s;
  int lastNumber = -1;
  for (auto& [k, v] : pending_)
    if (v.last) lastNumber = k;
  // An incomplete label is no error; it waits for more segments.
  if (lastNumber < 0 || !pending_.count(0)) return true;
  std::string text;
  for (int k = 0; k <= lastNumber; ++k) {
    if (!pending_.count(k)) return true;
    text += pending_[k].text;
  }
  // A repeat of the latest label, with the same text and toggle, is not recorded again.
  if (labels.empty() || labels.back().text != text || labels.back().toggle != toggle) {
    labels.push_back({toggle, pending_[0].charset, text, lastNumber + 1, frame_});
  }
  return true;
}

bool PadReader::MotBytes(bool start, const uint8_t* data, size_t size) {
  if (start) {
    if (motOpen_) return Fail("MOT data group started before the last ended");
    if (nextDgli_ < 0) return Fail("MOT data group without DGLI");
    mot_.clear();
    motOpen_ = true;
    motWant_ = static_cast<size_t>(nextDgli_);
    // The length is used up, so each MOT start needs its own DGLI.
    nextDgli_ = -1;
  } else if (!motOpen_) {
    return Fail("MOT continuation without start");
  }
  for (size_t i = 0; i < size; ++i) {
    if (!motOpen_) {
      if (data[i]) return Fail("MOT padding not zero");
      continue;
    }
    mot_.push_back(data[i]);
    if (mot_.size() == motWant_) {
      motOpen_ = false;
      if (!MotDataGroup(mot_)) return false;
    }
  }
  return true;
}

bool PadReader::MotDataGroup(const Bytes& g) {
  // The smallest group: 4 header bytes, the user access byte, 2 for the transport id, 2 for the
  // segment size and 2 for the CRC.
  if (g.size() < 11) return Fail("MOT data group too short");
  const bool ext = g[0] & 0x80, crc = g[0] & 0x40, seg = g[0] & 0x20, ua = g[0] & 0x10;
  if (ext || !crc || !seg || !ua) return Fail("MOT data group header flags");
  if (!CrcOk(g)) return Fail("MOT data group CRC");
  MotGroup m;
  m.type = g[0] & 0xF;
  m.continuity = g[1] >> 4;
  m.repetition = g[1] & 0xF;
  m.last = g[2] & 0x80;
  m.segment = ((g[2] & 0x7F) << 8) | g[3];
  const uint8_t u = g[4];
  if ((u & 0xE0) || !(u & 0x10)) return Fail("user access field");
  const int li = u & 0xF;
  if (li < 2) return Fail("user access length");
  m.transportId = (g[5] << 8) | g[6];
  // li counts the bytes after g[4], so this also skips any that follow the transport id.
  size_t p = 5 + static_cast<size_t>(li);
  m.repetitionCount = g[p] >> 5;
  const size_t segSize = static_cast<size_t>(((g[p] & 0x1F) << 8) | g[p + 1]);
  p += 2;
  if (p + segSize + 2 != g.size()) return Fail("segment size does not match the data group");
  m.data.assign(g.begin() + static_cast<long>(p), g.begin() + static_cast<long>(p + segSize));
  motGroups.push_back(m);
  if (m.type != 3 && m.type != 4) return Fail("MOT data group type");
  Parts& parts = parts_[m.transportId];
  auto& map = m.type == 3 ? parts.header : parts.body;
  map[m.segment] = m.data;
  if (m.last) (m.type == 3 ? parts.headerLast : parts.bodyLast) = m.segment;
  if (parts.headerLast < 0 || parts.bodyLast < 0) return true;
  Bytes header, body;
  for (int k = 0; k <= parts.headerLast; ++k) {
    if (!parts.header.count(k)) return true;
    header.insert(header.end(), parts.header[k].begin(), parts.header[k].end());
  }
  for (int k = 0; k <= parts.bodyLast; ++k) {
    if (!parts.body.count(k)) return true;
    body.insert(body.end(), parts.body[k].begin(), parts.body[k].end());
  }
  objects.push_back({m.transportId, header, body, frame_});
  // Dropping the parts makes the next carousel round assemble from nothing and add another object.
  parts_.erase(m.transportId);
  return true;
}

}  // namespace padtest
