// SPDX-License-Identifier: MIT
// aenc-dab-info on DAB audio streams built here bit by bit from EN 300 401
// and ISO/IEC 11172-3 / 13818-3: a Layer II frame with CRC, a few coded
// subbands, then the DAB tail (X-PAD backwards, ScF-CRC of the next frame,
// F-PAD) carrying a dynamic label, a DL Plus command and a MOT slide.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sha256.h"

namespace {

namespace fs = std::filesystem;

// CRC over a bit sequence, MSB first, no reflection.
uint32_t Crc(uint32_t poly, int width, uint32_t init, const std::vector<bool>& bits) {
  // For width 32 the shift by 32 would be undefined, so the ternary yields 0, and 0 - 1 wraps to a
  // mask of all ones. For width 16 the mask is 0xFFFF and top is 0x8000.
  const uint32_t top = 1u << (width - 1), mask = (width == 32 ? 0 : (1u << width)) - 1;
  uint32_t reg = init;
  for (bool b : bits) {
    // The message bit meets the register at its top end, so no zero bits need to follow the
    // message to flush it. `poly` is given without its leading term.
    const bool fb = ((reg & top) != 0) != b;
    reg = (reg << 1) & mask;
    if (fb) reg ^= poly;
  }
  return reg;
}

// The most significant bit of each byte goes first, the order in which Crc consumes bits and
// BitWriter emits them.
std::vector<bool> BitsOf(const std::vector<uint8_t>& bytes) {
  std::vector<bool> v;
  for (uint8_t b : bytes) {
    for (int i = 7; i >= 0; --i) v.push_back((b >> i) & 1);
  }
  return v;
}

// EN 300 401 data group CRC: x^16 + x^12 + x^5 + 1, ones preset, inverted.
uint16_t PadCrc(const std::vector<uint8_t>& bytes) {
  // The cast drops the upper 16 ones that the 32-bit complement sets.
  return static_cast<uint16_t>(~Crc(0x1021, 16, 0xFFFF, BitsOf(bytes)));
}

// Covers whatever `v` holds at the time of the call, so the group must be complete first. The high
// byte goes first.
void AppendCrc(std::vector<uint8_t>& v) {
  const uint16_t c = PadCrc(v);
  v.push_back(static_cast<uint8_t>(c >> 8));
  v.push_back(static_cast<uint8_t>(c));
}

// The CRC definitions above against catalogued check values of "123456789".
TEST(DabInfoCrc, MatchesCataloguedCheckValues) {
  const std::vector<uint8_t> msg = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc(0x8005, 16, 0xFFFF, BitsOf(msg)), 0xAEE7u);  // CRC-16/CMS (ISO/IEC 11172-3)
  EXPECT_EQ(PadCrc(msg), 0xD64Eu);                           // CRC-16/GENIBUS
  EXPECT_EQ(Crc(0x1D, 8, 0, BitsOf(msg)), 0x37u);            // CRC-8/GSM-A (ScF-CRC)
}

struct BitWriter {
  std::vector<bool> bits;
  // Writes the low n bits of `v`, highest first, so Put(13, 5) appends 01101. Bits of `v` above n
  // are dropped without notice.
  void Put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
  }
};

struct Config {
  const char* name;
  bool mpeg1;
  int bitrate_index;
  int mode;  // 0 stereo, 1 joint, 3 mono
  // Matters for joint stereo only, where Build puts the bound at 4 * (mode_ext + 1): 1 gives
  // subband 8.
  int mode_ext;
  int length;             // bytes
  // Also the number of subband groups that are checked, one CRC byte per group.
  int scf_bytes;          // ScF-CRC bytes
  // Its size is the number of subbands in the frame, so it must fit the bitrate and the sampling
  // rate of the same row.
  std::vector<int> nbal;  // bits of the allocation per subband
};

// GoogleTest finds this overload by argument-dependent lookup and shows the name in place of a
// byte dump.
void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

// Expands runs of {count, bits}: {{2, 4}, {6, 3}} becomes 4, 4, 3, 3, 3, 3, 3, 3.
std::vector<int> Nbal(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> v;
  for (auto [count, bits] : runs) v.insert(v.end(), count, bits);
  return v;
}

// Each length is 144 * bitrate / sampling rate, for example 144 * 192000 / 48000 = 576, and must
// agree with the bitrate index, because Build sizes the frame from it. The fault tests use the
// first entry.
const Config kConfigs[] = {
    // ISO/IEC 11172-3 B.2a: 48 kHz at 64 kbit/s per channel and more.
    {"Stereo48k128", true, 8, 0, 0, 384, 4, Nbal({{11, 4}, {12, 3}, {4, 2}})},
    {"Joint48k192Bound8", true, 10, 1, 1, 576, 4, Nbal({{11, 4}, {12, 3}, {4, 2}})},
    // B.2c: 48 kbit/s mono, 8 subbands, two ScF-CRC bytes.
    {"Mono48k48", true, 2, 3, 0, 144, 2, Nbal({{2, 4}, {6, 3}})},
    // ISO/IEC 13818-3 B.1 at 24 kHz: 144 * 64000 / 24000 bytes.
    {"Stereo24k64", false, 8, 0, 0, 384, 4, Nbal({{4, 4}, {7, 3}, {19, 2}})},
};

struct Xpad {
  int ind = 0;  // 0 none, 1 short, 2 variable
  bool ci = false;
  // Logical order: Build writes byte 0 closest to the end of the frame and the rest towards its
  // start.
  std::vector<uint8_t> bytes;  // in X-PAD order
};

// One X-PAD data subfield. `len_index` selects an entry of kLen and is also what the contents
// indicator transmits.
struct Sub {
  int app;
  int len_index;  // 4, 6, 8, 12, 16, 24, 32, 48 bytes
  std::vector<uint8_t> data;
};

constexpr int kLen[8] = {4, 6, 8, 12, 16, 24, 32, 48};

// Puts all contents indicators first, then the subfields in the same order. Type 2 with length
// index 4 gives the indicator 4 << 5 | 2 = 0x82 and 16 data bytes, 18 bytes in total with the end
// marker.
Xpad Var(const std::vector<Sub>& subs) {
  Xpad x{2, true, {}};
  for (const Sub& s : subs) x.bytes.push_back(static_cast<uint8_t>(s.len_index << 5 | s.app));
  // The list holds at most four indicators, so a full one needs no marker.
  if (subs.size() < 4) x.bytes.push_back(0);  // end marker
  for (const Sub& s : subs) {
    std::vector<uint8_t> d = s.data;
    // Fills the subfield with zeros, but would also cut longer data silently, so callers must pick
    // a length that holds the group.
    d.resize(kLen[s.len_index], 0);
    x.bytes.insert(x.bytes.end(), d.begin(), d.end());
  }
  return x;
}

// Without an indicator, a reader can only carry on with the last subfield of the frame before, so
// `len` has to repeat that subfield's length.
Xpad VarContinued(std::vector<uint8_t> data, size_t len) {
  data.resize(len, 0);
  return {2, false, data};
}

// Short X-PAD is always four bytes: here the indicator and three data bytes. ShortContinued has no
// indicator and uses all four for data.
Xpad Short(int app, std::vector<uint8_t> data) {
  data.resize(3, 0);
  data.insert(data.begin(), static_cast<uint8_t>(app));
  return {1, true, data};
}

Xpad ShortContinued(std::vector<uint8_t> data) {
  data.resize(4, 0);
  return {1, false, data};
}

// Both ends are clamped: a start past the end gives an empty vector, and Slice(dl, 16, 16) on the
// 18-byte label group gives its last 2 bytes.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  from = std::min(from, v.size());
  return {v.begin() + static_cast<long>(from),
          v.begin() + static_cast<long>(std::min(v.size(), from + n))};
}

// A dynamic label data group: one segment of `text` (at most 16 bytes).
std::vector<uint8_t> LabelSegment(const std::string& text, int toggle, int seg, bool last) {
  // The first byte built below holds toggle, first flag, last flag and length - 1. The 14
  // characters of "Artist - Title" as a single segment with toggle 0 give 0x40 | 0x20 | 13 = 0x6D.
  // The text must not be empty, or the length would wrap.
  const uint8_t field2 = seg == 0 ? 0xF0 : static_cast<uint8_t>(seg << 4);  // UTF-8, or number
  std::vector<uint8_t> g = {
      static_cast<uint8_t>(toggle << 7 | (seg == 0) << 6 | last << 5 | (text.size() - 1)), field2};
  for (char ch : text) g.push_back(static_cast<uint8_t>(ch));
  AppendCrc(g);
  return g;
}

std::vector<uint8_t> LabelGroup() { return LabelSegment("Artist - Title", 0, 0, true); }

const char kSecondLabel[] = "Second label, in two segments";

// DL Plus: ITEM.TITLE at 9 (5 characters), ITEM.ARTIST at 0 (6), item running.
std::vector<uint8_t> DlPlusGroup() {
  // Each tag is type, start, length - 1, so 5 and 6 characters are stored as 4 and 5. The
  // positions index the text of LabelGroup, "Artist - Title", and must change along with it.
  const std::vector<uint8_t> field = {0x05, 1, 9, 4, 4, 0, 5};
  std::vector<uint8_t> g = {0x12, static_cast<uint8_t>(field.size() - 1)};
  g.insert(g.end(), field.begin(), field.end());
  AppendCrc(g);
  return g;
}

std::vector<uint8_t> SlideBody() {
  std::vector<uint8_t> b(200);
  // 37 is odd, so values repeat only after 256 steps and these 200 bytes all differ. A lost or
  // swapped segment therefore changes the hash.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

// MOT header: core (BodySize 28, HeaderSize 13, ContentType 6, ContentSubType
// 9 bits), ContentName "a.jpg", TriggerTime now.
std::vector<uint8_t> SlideHeader(size_t body_size) {
  // The 6 counts the 0x00 byte and the five characters of the name that follow it. A name of
  // another length needs a new count.
  std::vector<uint8_t> ext = {0xCC, 6, 0x00, 'a', '.', 'j', 'p', 'g', 0x85, 0, 0, 0, 0};
  // The core takes 28 + 13 + 6 + 9 = 56 bits, or 7 bytes. With 13 bytes of extension the header
  // size is 20.
  const size_t header_size = 7 + ext.size();
  BitWriter w;
  w.Put(static_cast<uint32_t>(body_size), 28);
  w.Put(static_cast<uint32_t>(header_size), 13);
  // Content type 2 with subtype 1 below is what the stream test expects as "type 2/1".
  w.Put(2, 6);
  w.Put(1, 9);
  std::vector<uint8_t> h(7, 0);
  for (size_t i = 0; i < 56; ++i) h[i / 8] |= static_cast<uint8_t>(w.bits[i] << (7 - i % 8));
  h.insert(h.end(), ext.begin(), ext.end());
  return h;
}

std::vector<uint8_t> MotGroup(int type, int segnum, bool last, const std::vector<uint8_t>& seg) {
  // The low four bits hold the group type; Plan sends 3 for the header and 4 for the body. The
  // transport id 0x1234 reads back as "tid 4660" and has to be the same in header and body groups,
  // since it ties them together.
  std::vector<uint8_t> g = {static_cast<uint8_t>(0x70 | type),
                            0x00,
                            static_cast<uint8_t>((last ? 0x80 : 0) | segnum >> 8),
                            static_cast<uint8_t>(segnum),
                            0x12,  // transport id follows, 2 bytes
                            0x12,
                            0x34,
                            static_cast<uint8_t>(seg.size() >> 8),
                            static_cast<uint8_t>(seg.size())};
  for (uint8_t b : seg) g.push_back(b);  // not insert: a GCC 12 array-bounds false positive
  AppendCrc(g);
  return g;
}

std::vector<uint8_t> Dgli(size_t length) {
  // The length has 14 bits, hence the 0x3F mask. With the CRC the indicator is 4 bytes and exactly
  // fills a subfield of length index 0.
  std::vector<uint8_t> g = {static_cast<uint8_t>(length >> 8 & 0x3F), static_cast<uint8_t>(length)};
  AppendCrc(g);
  return g;
}

// A MOT data group after its length indicator, in 32-byte subfields; the
// frames after the first carry no contents indicator.
void SendMot(std::vector<Xpad>& plan, const std::vector<uint8_t>& g) {
  // The indicator announces the size of the whole group, CRC included, so a reader can tell group
  // bytes from the zeros that fill the last subfield. The 31-byte header group fits this one
  // frame.
  plan.push_back(Var({{1, 0, Dgli(g.size())}, {12, 6, Slice(g, 0, 32)}}));
  // A 100-byte body segment makes a group of 9 + 100 + 2 = 111 bytes, so three more frames follow
  // the first.
  for (size_t at = 32; at < g.size(); at += 32) plan.push_back(VarContinued(Slice(g, at, 32), 32));
}

// One entry per frame, and the tests rely on the positions: 1-2 label, 3-5 DL Plus, 6 MOT header,
// 7-10 and 11-14 the body, 15-18 the second label twice, 19-20 the first label again, 21-22 empty.
// Inserting an entry shifts the frame numbers in the expectations and in kFaults.
std::vector<Xpad> Plan() {
  std::vector<Xpad> plan(1);  // frame 0 without X-PAD
  const auto dl = LabelGroup();
  plan.push_back(Var({{2, 4, Slice(dl, 0, 16)}}));
  // Type 3 continues the label group that type 2 started. Only 2 bytes are left, and Var fills
  // them up to 4.
  plan.push_back(Var({{3, 0, Slice(dl, 16, 16)}}));
  const auto plus = DlPlusGroup();  // 11 bytes through short X-PAD
  plan.push_back(Short(2, Slice(plus, 0, 3)));
  plan.push_back(ShortContinued(Slice(plus, 3, 4)));
  plan.push_back(ShortContinued(Slice(plus, 7, 4)));
  const auto body = SlideBody();
  SendMot(plan, MotGroup(3, 0, true, SlideHeader(body.size())));
  SendMot(plan, MotGroup(4, 0, false, Slice(body, 0, 100)));
  SendMot(plan, MotGroup(4, 1, true, Slice(body, 100, 100)));
  // A label in two segments with the other toggle value, sent twice.
  const std::string second = kSecondLabel;
  for (int i = 0; i < 2; ++i) {
    // The segment groups are 16 + 4 = 20 and 13 + 4 = 17 bytes, so each fits a 24-byte subfield
    // (length index 5) in one frame.
    plan.push_back(Var({{2, 5, LabelSegment(second.substr(0, 16), 1, 0, false)}}));
    plan.push_back(Var({{2, 5, LabelSegment(second.substr(16), 1, 1, true)}}));
  }
  // The first label again, continued without contents indicator.
  plan.push_back(Var({{2, 4, Slice(dl, 0, 16)}}));
  // Repeats the 16-byte length of the subfield before, although only 2 bytes of the group remain.
  plan.push_back(VarContinued(Slice(dl, 16, 16), 16));
  plan.emplace_back();
  plan.emplace_back();
  return plan;
}

// The bit positions count from the start of their frame, while `xpad_start` counts bytes from the
// start of the stream. X-PAD byte i of frame k lies at xpad_start[k] - i.
struct Stream {
  std::vector<uint8_t> bytes;
  int frames = 0;
  // Byte and bit positions for faults, per frame.
  std::vector<size_t> first_scf_bit, first_alloc_bit, xpad_start;
};

// Builds the stream; with own_scfcrc each frame carries the ScF-CRC of its
// own scale factors instead of the next frame's.
Stream Build(const Config& c, bool own_scfcrc = false) {
  const std::vector<Xpad> plan = Plan();
  const int sblimit = static_cast<int>(c.nbal.size());
  const int nch = c.mode == 3 ? 1 : 2;
  // From `bound` upwards joint stereo sends one allocation and one set of samples for both
  // channels. In the other modes it equals sblimit and no subband is shared.
  const int bound = c.mode == 1 ? 4 * (c.mode_ext + 1) : sblimit;
  // Chosen to reach each ScF-CRC group: 0 and 2 lie in the first, 5 in the second, 9 in the third,
  // 17 and 25 in the fourth. The mono configuration with 8 subbands keeps 0, 2 and 5, which cover
  // its two groups.
  const int coded[] = {0, 2, 5, 9, 17, 25};
  Stream s;
  s.frames = static_cast<int>(plan.size());
  // scf[k][sb] = transmitted scale factors in bitstream order.
  std::vector<std::vector<std::vector<int>>> scf(s.frames, std::vector<std::vector<int>>(32));
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < s.frames; ++k) {
    int alloc[2][32] = {}, scfsi[2][32] = {};
    for (int sb : coded) {
      if (sb < sblimit) alloc[0][sb] = alloc[1][sb] = 1;  // 3 steps, grouped: 5 bits
    }
    BitWriter w;
    w.Put(0xFFF, 12);
    w.Put(c.mpeg1, 1);
    w.Put(2, 2);  // Layer II
    w.Put(0, 1);  // CRC present
    w.Put(static_cast<uint32_t>(c.bitrate_index), 4);
    w.Put(1, 2);  // 48 or 24 kHz
    w.Put(0, 2);  // no padding, private 0
    w.Put(static_cast<uint32_t>(c.mode), 2);
    w.Put(static_cast<uint32_t>(c.mode_ext), 2);
    w.Put(0b0100, 4);  // original, no emphasis
    w.Put(0, 16);      // CRC word, set below
    s.first_alloc_bit.push_back(w.bits.size());
    for (int sb = 0; sb < sblimit; ++sb) {
      // The width comes from the table even for subbands with allocation 0, which still take up
      // their bits.
      for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) w.Put(alloc[ch][sb], c.nbal[sb]);
    }
    for (int sb = 0; sb < sblimit; ++sb) {
      // Runs over both channels even above the bound, because scale factors stay separate there
      // while allocation and samples are shared.
      for (int ch = 0; ch < nch; ++ch) {
        if (!alloc[ch][sb]) continue;
        // Rotates through all four selection values across subbands, channels and frames, so each
        // pattern of transmitted scale factors occurs.
        scfsi[ch][sb] = (sb + k + ch) % 4;
        w.Put(scfsi[ch][sb], 2);
      }
    }
    // The CRC covers the last 16 header bits, the allocation and the scale factor selection, but
    // not the CRC word itself. This must run before any scale factor is written, because it takes
    // everything up to the current end.
    std::vector<bool> protected_bits(w.bits.begin() + 16, w.bits.begin() + 32);
    protected_bits.insert(protected_bits.end(), w.bits.begin() + 48, w.bits.end());
    const uint32_t crc = Crc(0x8005, 16, 0xFFFF, protected_bits);
    for (int i = 0; i < 16; ++i) w.bits[32 + i] = (crc >> (15 - i)) & 1;
    s.first_scf_bit.push_back(w.bits.size());
    for (int sb = 0; sb < sblimit; ++sb) {
      for (int ch = 0; ch < nch; ++ch) {
        if (!alloc[ch][sb]) continue;
        // Selection 0 sends three scale factors, 2 sends one, 1 and 3 send two.
        const int count = scfsi[ch][sb] == 0 ? 3 : scfsi[ch][sb] == 2 ? 1 : 2;
        for (int i = 0; i < count; ++i) {
          // Stays within 0 to 62. The value depends on k so that neighbouring frames differ, which
          // lets the tests tell a frame's own ScF-CRC from the next frame's. In frame 5 the first
          // one is 7 * 5 = 35.
          const int v = (7 * k + 11 * sb + 23 * ch + 5 * i) % 63;
          scf[k][sb].push_back(v);
          w.Put(static_cast<uint32_t>(v), 6);
        }
      }
    }
    for (int gr = 0; gr < 12; ++gr) {
      for (int sb = 0; sb < sblimit; ++sb) {
        for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) {
          // Three samples of three steps are packed as a + 3b + 9c. The middle step is 1, so
          // silence is 1 + 3 + 9 = 13.
          if (alloc[ch][sb]) w.Put(13, 5);  // three zero samples
        }
      }
    }
    std::vector<uint8_t> f(c.length, 0);
    // The tail is written over this frame later, so the audio has to end before the lowest X-PAD
    // byte, or the X-PAD would overwrite samples.
    EXPECT_LT(w.bits.size(), 8u * (c.length - 2 - c.scf_bytes - plan[k].bytes.size()));
    for (size_t i = 0; i < w.bits.size(); ++i)
      f[i / 8] |= static_cast<uint8_t>(w.bits[i] << (7 - i % 8));
    frames.push_back(f);
  }
  auto scf_crc = [&](int k, int group) {
    // First and last subband of each group. The last group ends at sblimit - 1; with two ScF-CRC
    // bytes only the first two groups are used.
    const int lo[4] = {0, 4, 8, 16}, hi[4] = {3, 7, 15, sblimit - 1};
    std::vector<bool> bits;
    for (int sb = lo[group]; sb <= hi[group]; ++sb) {
      for (int v : scf[k][sb]) {
        // Only the three most significant of the six bits enter the CRC: 35 is 100011 and
        // contributes 1, 0, 0.
        for (int b = 5; b >= 3; --b) bits.push_back((v >> b) & 1);
      }
    }
    return static_cast<uint8_t>(Crc(0x1D, 8, 0, bits));
  };
  // A second pass is needed because the tail of frame k depends on the scale factors of frame k +
  // 1.
  for (int k = 0; k < s.frames; ++k) {
    std::vector<uint8_t>& f = frames[k];
    const size_t L = f.size();
    const Xpad& x = plan[k];
    // In a 384-byte frame with four ScF-CRC bytes, F-PAD takes bytes 382 and 383, ScF-CRC 378 to
    // 381, and X-PAD runs down from 377.
    const size_t xend = L - 2 - c.scf_bytes;  // X-PAD byte 0 sits at xend - 1
    for (size_t i = 0; i < x.bytes.size(); ++i) f[xend - 1 - i] = x.bytes[i];
    const int protect = own_scfcrc ? k : k + 1;
    // The last frame has no successor, so its ScF-CRC bytes stay zero unless own_scfcrc is set.
    if (protect < s.frames) {
      // Group 0 sits next to the F-PAD and higher groups lie further from the end.
      for (int g = 0; g < c.scf_bytes; ++g) f[L - 3 - g] = scf_crc(protect, g);
    }
    f[L - 2] = static_cast<uint8_t>(x.ind << 4);
    f[L - 1] = static_cast<uint8_t>(x.ci ? 2 : 0);
    // Has to come before the frame is appended, while the stream size is still this frame's
    // offset.
    s.xpad_start.push_back(s.bytes.size() + xend - 1);
    s.bytes.insert(s.bytes.end(), f.begin(), f.end());
  }
  return s;
}

struct Output {
  int status = -1;
  std::vector<std::string> lines;

  // Keeps the order of the output. Callers end the prefix with a space where a longer word could
  // also match.
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> v;
    for (const auto& l : lines) {
      if (l.rfind(prefix, 0) == 0) v.push_back(l);
    }
    return v;
  }
};

// Returns the word after the first word equal to `key`, or an empty string if there is none. Words
// split at whitespace, so a quoted value with spaces would be cut.
std::string Value(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  std::string w;
  while (in >> w) {
    if (w == key && in >> w) return w;
  }
  return "";
}

class DabInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets its own directory, so tests running at the same time do not share files.
    // Names of parameterized tests contain slashes, which would otherwise make nested paths.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& ch : name) {
      if (ch == '/') ch = '_';
    }
    dir_ = fs::path(::testing::TempDir()) / ("dabinfo_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::vector<uint8_t>& bytes, const std::string& file = "in.mp2") {
    const fs::path p = dir_ / file;
    // The stream is a temporary, closed at the end of this statement, so the data is in the file
    // before the reader starts.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }

  static Output Reader(const std::string& args) {
    Output r;
    // The shell splits `args`, so callers pass paths through Quoted. Messages on stderr are
    // discarded and only stdout is examined.
    FILE* p = popen((std::string("'") + AENC_DAB_INFO + "' " + args + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::string cur;
    while (fgets(buf, sizeof buf, p)) {
      // fgets returns long lines in pieces; they are collected until the newline arrives.
      cur += buf;
      if (!cur.empty() && cur.back() == '\n') {
        cur.pop_back();
        r.lines.push_back(cur);
        cur.clear();
      }
    }
    const int st = pclose(p);
    // A tool killed by a signal yields -1, which matches none of the expected statuses 0, 1 and 2.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }

  static std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

  fs::path dir_;
};

class DabInfoStreams : public DabInfo, public ::testing::WithParamInterface<Config> {};

TEST_P(DabInfoStreams, CleanStreamShowsLabelTagsAndSlide) {
  const Config& c = GetParam();
  const Stream s = Build(c);
  const fs::path slides = dir_ / "slides";
  fs::create_directories(slides);
  const Output r = Reader(Quoted(Write(s.bytes)) + " --slides " + Quoted(slides));
  ASSERT_EQ(r.status, 0) << ::testing::PrintToString(r.lines);
  const auto frames = r.Starting("frame ");
  ASSERT_EQ(frames.size(), static_cast<size_t>(s.frames));
  for (size_t k = 0; k < frames.size(); ++k) {
    SCOPED_TRACE(frames[k]);
    EXPECT_EQ(Value(frames[k], "offset"), std::to_string(k * c.length));
    EXPECT_EQ(Value(frames[k], "bytes"), std::to_string(c.length));
    EXPECT_EQ(Value(frames[k], "rate"), c.mpeg1 ? "48000" : "24000");
    EXPECT_EQ(Value(frames[k], "crc"), "ok");
    // Frame 0 has no frame before it that could carry its ScF-CRC.
    EXPECT_EQ(Value(frames[k], "scfcrc"), k == 0 ? "none" : "ok");
  }
  EXPECT_EQ(Value(frames[0], "xpad"), "0");
  EXPECT_EQ(Value(frames[1], "xpad"), "18");  // CI, end marker, 16 bytes
  EXPECT_EQ(Value(frames[1], "ci"), "2:16");
  EXPECT_EQ(Value(frames[3], "ci"), "2:3");     // short X-PAD with CI
  EXPECT_EQ(Value(frames[4], "ci"), "+2:4");    // short X-PAD continued
  EXPECT_EQ(Value(frames[8], "ci"), "+12:32");  // MOT body, second frame
  // The second label is sent twice but expected once, while the first text counts again when it
  // returns after another label.
  const std::vector<std::string> labels = {
      "label 1 toggle 0 charset 15 \"Artist - Title\"",
      "label 2 toggle 1 charset 15 \"" + std::string(kSecondLabel) + "\"",
      "label 3 toggle 0 charset 15 \"Artist - Title\""};
  EXPECT_EQ(r.Starting("label "), labels);
  EXPECT_EQ(r.Starting("dlplus "),
            std::vector<std::string>{
                "dlplus 1 title \"Title\" artist \"Artist\" running 1 item_toggle 0"});
  const auto body = SlideBody();
  EXPECT_EQ(r.Starting("slide "),
            std::vector<std::string>{"slide 1 name \"a.jpg\" type 2/1 bytes 200 sha256 " +
                                     aenc::test::Sha256(body) + " tid 4660 trigger now"});
  std::ifstream saved(slides / "1-a.jpg", std::ios::binary);
  // Compares the saved file with the body, so writing the slide is checked apart from the hash
  // that is printed.
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(saved), {}), body);
  EXPECT_EQ(r.lines.back(), "summary frames " + std::to_string(s.frames) +
                                " crc_errors 0 scfcrc_errors 0 labels 3 slides 1 pad_errors 0 "
                                "conformance_errors 0 sync_errors 0 dlplus 1");
}

// A scale factor's most significant bit is covered by the ScF-CRC at the end
// of the frame before; its least significant bit is not, and the MPEG CRC
// covers neither.
TEST_P(DabInfoStreams, ScaleFactorFlipIsCaughtByTheFrameBefore) {
  const Config& c = GetParam();
  for (int bit : {0, 5}) {
    Stream s = Build(c);
    // Skips five whole frames, then goes to the first scale factor of frame 5. Bit 5 adds 0 and
    // hits the most significant bit, bit 0 adds 5 and hits the least significant one. The value 35
    // (100011) becomes 3 or 34, and 34 keeps the top bits 100.
    const size_t pos = (5 * c.length) * 8 + s.first_scf_bit[5] + (5 - bit);
    s.bytes[pos / 8] ^= static_cast<uint8_t>(0x80 >> (pos % 8));
    const Output r = Reader("--quiet " + Quoted(Write(s.bytes)));
    const auto errors = r.Starting("error ");
    if (bit == 0) {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    } else {
      EXPECT_EQ(r.status, 1);
      ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
      EXPECT_EQ(errors[0].rfind("error frame 5 scfcrc group 0 ", 0), 0u) << errors[0];
      EXPECT_NE(errors[0].find("at the end of frame 4"), std::string::npos);
    }
  }
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must be unique.
INSTANTIATE_TEST_SUITE_P(Layer2, DabInfoStreams, ::testing::ValuesIn(kConfigs),
                         [](const auto& p) { return std::string(p.param.name); });

struct Fault {
  const char* name;
  // Runs on the finished stream, so checksums are not recomputed and the damage stays visible.
  std::function<void(Stream&, const Config&)> apply;
  bool own_scfcrc;
  std::string expect_error;  // an error line starts so
  std::string summary;       // the summary's error counts and findings
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

// Flips a single bit. In the first allocation byte it turns the allocation of subband 0 from 1 to
// 0.
void FlipByte(Stream& s, size_t pos) { s.bytes[pos] ^= 0x10; }

// A damaged data group is expected to be reported in the frame that completes it: the label byte
// is hit in frame 1 and the error names frame 2, the slide byte in frame 9 and the error names
// frame 10.
const Fault kFaults[] = {
    {"AllocationBit",
     [](Stream& s, const Config& c) { FlipByte(s, 6 * c.length + s.first_alloc_bit[6] / 8); },
     false, "error frame 6 crc stored ", "crc_errors 1"},
    {"LabelByte", [](Stream& s, const Config&) { FlipByte(s, s.xpad_start[1] - 3); }, false,
     "error frame 2 pad dynamic label CRC", "labels 2 slides 1 pad_errors 1"},  // sent twice
    {"DlPlusByte", [](Stream& s, const Config&) { FlipByte(s, s.xpad_start[4] - 1); }, false,
     "error frame 5 pad dynamic label CRC", "labels 3 slides 1 pad_errors 1"},
    {"SlideBodyByte", [](Stream& s, const Config&) { FlipByte(s, s.xpad_start[9] - 5); }, false,
     "error frame 10 pad MOT data group CRC", "labels 3 slides 0 pad_errors 1"},
    {"LengthIndicatorByte", [](Stream& s, const Config&) { FlipByte(s, s.xpad_start[6] - 4); },
     false, "error frame 6 pad data group length indicator CRC", "slides 1 pad_errors 2"},
    {"ScfCrcOfItsOwnFrame", [](Stream&, const Config&) {}, true, "error frame 1 scfcrc group 0 ",
     "scfcrc_errors"},
};

class DabInfoFaults : public DabInfo, public ::testing::WithParamInterface<Fault> {};

TEST_P(DabInfoFaults, AreReported) {
  const Fault& f = GetParam();
  const Config& c = kConfigs[0];
  Stream s = Build(c, f.own_scfcrc);
  f.apply(s, c);
  const Output r = Reader("--quiet " + Quoted(Write(s.bytes)));
  EXPECT_EQ(r.status, 1);
  bool found = false;
  // Other errors may occur as well; it is enough that one line starts with the expected text.
  for (const auto& e : r.Starting("error ")) found = found || e.rfind(f.expect_error, 0) == 0;
  EXPECT_TRUE(found) << ::testing::PrintToString(r.lines);
  EXPECT_NE(r.lines.back().find(f.summary), std::string::npos) << r.lines.back();
}

INSTANTIATE_TEST_SUITE_P(Stream, DabInfoFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DabInfo, OwnScfCrcIsNamed) {
  const Stream s = Build(kConfigs[0], true);
  const Output r = Reader("--quiet " + Quoted(Write(s.bytes)));
  const auto errors = r.Starting("error frame 3 scfcrc");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("own ScF-CRC bytes match"), std::string::npos) << errors[0];
}

TEST_F(DabInfo, RefusesWhatIsNotLayerTwo) {
  std::vector<uint8_t> layer1(384 * 4, 0);
  for (size_t at = 0; at < layer1.size(); at += 384) {
    // The second byte is 0xFE where Build produces 0xFC: the layer bits are 11, Layer I, instead
    // of 10.
    layer1[at] = 0xFF, layer1[at + 1] = 0xFE, layer1[at + 2] = 0x84, layer1[at + 3] = 0x00;
  }
  const std::string text = "not audio at all\n";
  for (const std::string& args :
       {Quoted(dir_ / "missing.mp2"), Quoted(Write({text.begin(), text.end()}, "t.txt")),
        Quoted(Write(layer1, "l1.mp1"))}) {
    // Status 2 means the input was refused, as distinct from 1 for a stream that was read but has
    // errors.
    EXPECT_EQ(Reader(args).status, 2) << args;
  }
}

// Plain Layer II from other programs: frames and the MPEG CRC parse, but
// their last bytes are audio, neither ScF-CRC nor PAD. Both fill their
// frames to the last bits, so the audio data counted from the allocation
// tables must end inside every frame.
TEST_F(DabInfo, FfmpegLayer2HasNoDabTail) {
  // The path macro is empty when the program is not available, and the test is then skipped, not
  // failed.
  if (std::string(AENC_DAB_FFMPEG).empty()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    const char* rate;
    const char* args;
    size_t bytes;
  };
  // The frame sizes again follow 144 * bitrate / sampling rate: 576, 384 and 144 bytes.
  for (const Case& c : {Case{"48000", "-ac 2 -b:a 192k", 576}, Case{"24000", "-ac 2 -b:a 64k", 384},
                        Case{"48000", "-ac 1 -b:a 48k", 144}}) {
    SCOPED_TRACE(c.args);
    const fs::path mp2 = dir_ / "x.mp2";
    ASSERT_EQ(std::system(("'" + std::string(AENC_DAB_FFMPEG) +
                           "' -nostdin -y -hide_banner -loglevel error -f lavfi -i "
                           "anoisesrc=d=1:a=0.3 -ar " +
                           std::string(c.rate) + " -c:a mp2 " + c.args + " " + Quoted(mp2))
                              .c_str()),
              0);
    const Output r = Reader(Quoted(mp2));
    EXPECT_EQ(r.status, 1);
    const auto frames = r.Starting("frame ");
    // Frames times frame size must equal the file size, so no byte was skipped between frames or
    // left over at the end.
    EXPECT_EQ(frames.size() * c.bytes, fs::file_size(mp2));
    for (size_t k = 0; k < frames.size(); ++k) {
      EXPECT_EQ(Value(frames[k], "crc"), "none");  // ffmpeg writes no CRC word
      // The bytes where a DAB frame keeps its ScF-CRC hold audio here, so the comparison fails
      // from the second frame on. This is also why status 1 is expected.
      EXPECT_EQ(Value(frames[k], "scfcrc"), k == 0 ? "none" : "bad");
      EXPECT_EQ(Value(frames[k], "xpad"), "0");
      EXPECT_LE(std::stoul(Value(frames[k], "audio")), c.bytes) << frames[k];
    }
    EXPECT_NE(r.lines.back().find("labels 0 slides 0 pad_errors 0"), std::string::npos);
  }
}

TEST_F(DabInfo, TwolameCrcsCheck) {
  if (std::string(AENC_DAB_TWOLAME).empty() || std::string(AENC_DAB_FFMPEG).empty()) {
    GTEST_SKIP() << "no twolame or ffmpeg";
  }
  struct Case {
    int rate, channels;
    const char* args;
  };
  // Covers joint stereo, plain stereo and mono at both sampling rates, with streams that Build had
  // no part in.
  for (const Case& c : {Case{48000, 2, "-m j -b 256"}, Case{48000, 1, "-m m -b 48"},
                        Case{24000, 2, "-m s -b 96"}, Case{24000, 1, "-m m -b 32"}}) {
    SCOPED_TRACE(c.args);
    const fs::path wav = dir_ / "n.wav", mp2 = dir_ / "n.mp2";
    // ffmpeg makes the noise as WAV and twolame encodes it; the && lets a failure of either one
    // show in the result. The -p option makes twolame write the CRC word.
    ASSERT_EQ(std::system(("'" + std::string(AENC_DAB_FFMPEG) +
                           "' -nostdin -y -hide_banner -loglevel error -f lavfi -i "
                           "anoisesrc=d=1:a=0.3 -ac " +
                           std::to_string(c.channels) + " -ar " + std::to_string(c.rate) + " " +
                           Quoted(wav) + " && '" + AENC_DAB_TWOLAME + "' --quiet -p " + c.args +
                           " " + Quoted(wav) + " " + Quoted(mp2))
                              .c_str()),
              0);
    const Output r = Reader(Quoted(mp2));
    const auto frames = r.Starting("frame ");
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
      EXPECT_EQ(Value(f, "crc"), "ok") << f;
      // Audio counted from the allocation may not run past the frame; a wrong allocation table
      // would tend to show up here.
      EXPECT_LE(std::stoul(Value(f, "audio")), std::stoul(Value(f, "bytes"))) << f;
    }
  }
}

}  // namespace
