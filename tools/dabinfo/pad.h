// SPDX-License-Identifier: MIT
// The programme-associated data of a DAB audio stream (EN 300 401): X-PAD
// contents indicators and application streams, Dynamic Label with DL Plus
// tags (TS 102 980) and MOT slideshow objects (EN 301 234, TS 101 499).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dabinfo {

// Quotes bytes for the output: UTF-8 (charset 15) passes through when valid,
// other character sets and invalid bytes pass through only in 0x20-0x7E;
// the rest, '"' and '\' are escaped (\xHH, \", \\).
std::string Quote(std::span<const uint8_t> text, int charset);

class PadDecoder {
 public:
  explicit PadDecoder(std::string slides_dir) : slides_dir_(std::move(slides_dir)) {}

  struct FrameResult {
    int xpad_len = 0;      // X-PAD bytes this frame carries
    std::string ci = "-";  // contents indicators: type:length,..., "+type:length" continued
  };

  // One frame's PAD. `fpad` holds the last two bytes of the frame; `xpad`
  // the bytes before the ScF-CRC in X-PAD order (the frame's bytes
  // backwards); `free_bytes` how many of them follow the audio data.
  // Lines for the output are appended to `out`.
  FrameResult Frame(long frame, const uint8_t fpad[2], std::span<const uint8_t> xpad,
                    size_t free_bytes, std::vector<std::string>& out);

  long pad_errors() const { return pad_errors_; }
  long labels() const { return labels_; }
  long slides() const { return slides_; }
  long dlplus() const { return dlplus_count_; }

 private:
  struct Assembly {
    std::vector<uint8_t> buf;
    bool active = false;
    size_t expected = 0;  // 0 while unknown
    bool dgli = false;    // expected came from a data group length indicator
  };
  struct MotObject {
    std::map<int, std::vector<uint8_t>> header_segs, body_segs;
    int header_last = -1, body_last = -1;
    std::string printed;  // name and hash of the last printed object
  };
  struct DlPlusCommand {
    bool valid = false;
    int toggle = 0;
    bool item_toggle = false, item_running = false;
    std::vector<uint8_t> tags;  // 3 bytes per tag
  };

  void Error(const std::string& what);
  void Subfield(int app, std::span<const uint8_t> data, bool start);
  void DgliBytes(std::span<const uint8_t> data, bool start);
  void DlBytes(std::span<const uint8_t> data, bool start);
  void MotBytes(std::span<const uint8_t> data, bool start);
  void MotCheck();
  void DlGroup(std::span<const uint8_t> dg);
  void DlSegment(int toggle, bool first, bool last, int byte1, std::span<const uint8_t> chars);
  void DlPlusCommandGroup(int toggle, std::span<const uint8_t> field);
  void ResolveDlPlus();
  void MotGroup(std::span<const uint8_t> dg);
  void MotComplete(int tid, MotObject& o);

  std::string slides_dir_;
  long frame_ = 0;
  std::vector<std::string>* out_ = nullptr;
  long pad_errors_ = 0, labels_ = 0, slides_ = 0, dlplus_count_ = 0;

  // The application the next X-PAD without contents indicator continues, and
  // the length of its subfield.
  int last_app_ = -1;
  int last_len_ = 0;

  Assembly dgli_, dl_, mot_;
  std::optional<size_t> pending_dgli_;

  // Dynamic label being collected (segments of one toggle value).
  int dl_toggle_ = -1;
  int dl_charset_ = 0;
  int dl_last_seg_ = -1;
  std::optional<std::vector<uint8_t>> dl_segs_[8];
  // The last complete label.
  bool label_valid_ = false;
  int label_toggle_ = 0;
  int label_charset_ = 0;
  std::vector<uint8_t> label_;
  std::string printed_label_;
  DlPlusCommand dlplus_;
  std::string printed_dlplus_;

  std::map<int, MotObject> objects_;
};

}  // namespace dabinfo
