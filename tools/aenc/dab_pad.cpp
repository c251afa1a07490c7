// SPDX-License-Identifier: MIT
#include "dab_pad.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "aenc.h"
#include "aencpad.h"
#include "names.h"

namespace aenc::cli {
namespace {

constexpr size_t kMaxLabelBytes = APAD_MAX_LABEL_BYTES;
constexpr size_t kMaxSlideBytes = APAD_MAX_SLIDE_BYTES;
// A label file is read up to here; its first line is the label.
constexpr size_t kLabelFileBytes = 64 * 1024;

FileStamp Stamp(const std::string& path) {
  FileStamp s;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.regular = S_ISREG(st.st_mode);
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  return s;
}

// Text that is no UTF-8 is taken for ISO 8859-1, as older automation
// systems write it.
std::string FromLatin1(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// "ARTIST - TITLE", split at the first " - ", gives the DL Plus tags.
void SplitArtistTitle(const std::string& label, std::string& artist, std::string& title) {
  artist.clear();
  title.clear();
  const size_t dash = label.find(" - ");
  if (dash == std::string::npos) return;
  artist = label.substr(0, dash);
  title = label.substr(dash + 3);
}

bool IsJpeg(const std::vector<uint8_t>& d) {
  return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}
bool IsPng(const std::vector<uint8_t>& d) {
  static constexpr uint8_t kMagic[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return d.size() >= sizeof kMagic && std::equal(kMagic, kMagic + sizeof kMagic, d.begin());
}

// A whole picture ends in its end marker: a JPEG in EOI (FF D9, zero bytes
// after it allowed), a PNG in its IEND chunk. A file still being written
// does not.
bool IsComplete(const std::vector<uint8_t>& d) {
  if (IsPng(d)) {
    static constexpr uint8_t kIend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return d.size() >= sizeof(kIend) + 8 &&
           std::equal(kIend, kIend + sizeof kIend, d.end() - sizeof kIend);
  }
  size_t end = d.size();
  while (end > 0 && d[end - 1] == 0) --end;
  return end >= 4 && d[end - 2] == 0xFF && d[end - 1] == 0xD9;
}

// The data bytes of one frame's variable size X-PAD of xpadBytes, as
// aencpad.h describes its filling: up to 4 subfields of 4, 6, 8, 12, 16,
// 24, 32 or 48 bytes, each the largest that fits beside the CI list (k
// indicators and, below 4, the end marker).
size_t XPadPayload(size_t xpadBytes) {
  static constexpr size_t kLengths[] = {48, 32, 24, 16, 12, 8, 6, 4};
  size_t used = 0, payload = 0;
  for (size_t k = 1; k <= 4; ++k) {
    const size_t ci = k + (k < 4 ? 1 : 0);
    if (used + ci > xpadBytes) break;
    size_t pick = 0;
    for (const size_t length : kLengths) {
      if (length + used + ci <= xpadBytes) {
        pick = length;
        break;
      }
    }
    if (pick == 0) break;
    used += pick;
    payload += pick;
  }
  return payload;
}

}  // namespace

bool IsPadLength(int bytes) { return bytes == 2 || bytes == 6 || (bytes >= 8 && bytes <= 198); }

bool IsUtf8(const std::string& text) {
  for (size_t i = 0, n; i < text.size(); i += n) {
    n = Utf8Length(text, i);
    if (n == 0) return false;
  }
  return true;
}

namespace {

// Up to `limit` bytes of the regular file at path, opened without blocking so
// that a FIFO put in its place cannot stall the encode; size is the file's
// size when it was opened. why says what failed.
template <class Bytes>
bool ReadRegularFile(const std::string& path, size_t limit, Bytes& bytes, off_t& size,
                     std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a regular file";
    return false;
  }
  size = st.st_size;
  bytes.assign(limit, 0);
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(have);
  return true;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return regular == o.regular && dev == o.dev && ino == o.ino && size == o.size &&
         mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
}

DabPad::~DabPad() { APadClose(encoder_); }

int DabPad::Open(const Options& o, int sampleRate, std::string& error) {
  padBytes_ = o.padBytes;
  quiet_ = o.quiet;
  int code = APAD_OK;
  encoder_ = APadOpen(padBytes_, &code);
  if (encoder_ == nullptr) {
    error = std::string("--pad: ") + APadErrorString(code);
    return code == APAD_ERROR_NO_MEMORY ? kOutputError : kUsage;
  }
  bytes_.assign(static_cast<size_t>(padBytes_), 0);
  words_.assign((bytes_.size() + 3) / 4, 0);
  checkEvery_ = (sampleRate + AENC_SAMPLES_PER_CALL - 1) / AENC_SAMPLES_PER_CALL;
  intervalCalls_ = std::max<int64_t>(1, std::llround(o.slsInterval * sampleRate / 1152.0));

  if (o.dls) SetLabel(*o.dls);
  if (!o.dlsFile.empty()) {
    labelFile_ = o.dlsFile;
    labelStamp_ = Stamp(labelFile_);
    std::string text;
    if (!ReadLabelFile(text, error)) return kInputError;
    SetLabel(text);
  }
  if (!o.slsDir.empty()) {
    slideDir_ = o.slsDir;
    while (slideDir_.size() > 1 && slideDir_.back() == '/') slideDir_.pop_back();
    dirStamp_ = Stamp(slideDir_);
    struct stat st {};
    if (stat(slideDir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      error = "--sls: " + ShownName(o.slsDir) + ": " +
              (dirStamp_.exists ? std::string("not a directory") : std::strerror(errno));
      return kInputError;
    }
    Rescan();
    ShowNext(true);
  }
  return kOk;
}

const uint32_t* DabPad::Next() {
  if (call_ > 0 && call_ % checkEvery_ == 0) {
    if (!labelFile_.empty()) CheckLabelFile();
    if (!slideDir_.empty()) CheckSlides();
  }
  if (!slideDir_.empty() && call_ >= nextSwitch_) ShowNext(false);
  APadNextFrame(encoder_, bytes_.data());
  std::fill(words_.begin(), words_.end(), 0u);
  for (size_t i = 0; i < bytes_.size(); ++i)
    words_[i / 4] |= static_cast<uint32_t>(bytes_[i]) << (24 - 8 * (i % 4));
  ++call_;
  return words_.data();
}

void DabPad::Warn(const std::string& message) const {
  if (!quiet_) std::fprintf(stderr, "aenc: %s\n", message.c_str());
}

// The first line of the file, without its line end.
bool DabPad::ReadLabelFile(std::string& text, std::string& error) const {
  std::string bytes, why;
  off_t size = 0;
  if (!ReadRegularFile(labelFile_, kLabelFileBytes, bytes, size, why)) {
    error = "--dls-file: " + ShownName(labelFile_) + ": " + why;
    return false;
  }
  text = bytes.substr(0, bytes.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return true;
}

void DabPad::CheckLabelFile() {
  const FileStamp stamp = Stamp(labelFile_);
  if (stamp == labelStamp_) return;
  labelStamp_ = stamp;
  std::string text, error;
  if (!ReadLabelFile(text, error)) {
    if (!labelTrouble_) Warn(error + "; the label stays as it was");
    labelTrouble_ = true;
    return;
  }
  labelTrouble_ = false;
  SetLabel(text);
}

// An empty text leaves the label as it is; a text the same as the last one
// is not sent again (its toggle bit would tell receivers it is new).
void DabPad::SetLabel(std::string text) {
  if (!IsUtf8(text)) text = FromLatin1(text);
  if (text.size() > kMaxLabelBytes) {
    size_t keep = kMaxLabelBytes;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    Warn("--dls-file: " + ShownName(labelFile_) + ": the label has " + std::to_string(text.size()) +
         " bytes, more than the 128 a Dynamic Label holds; sending " + "its first " +
         std::to_string(keep));
    text.resize(keep);
  }
  if (text.empty() || text == label_) return;
  std::string artist, title;
  SplitArtistTitle(text, artist, title);
  const int code = APadSetLabel(encoder_, text.c_str(), artist.empty() ? nullptr : artist.c_str(),
                                title.empty() ? nullptr : title.c_str());
  if (code != APAD_OK) {
    Warn("label not sent: " + std::string(APadErrorString(code)));
    return;
  }
  label_ = text;
}

void DabPad::CheckSlides() {
  const FileStamp dir = Stamp(slideDir_);
  if (!(dir == dirStamp_)) {
    dirStamp_ = dir;
    Rescan();
  }
  if (!current_.empty()) {
    // Rewritten in place (which leaves the directory as it was) or gone:
    // the next picture now.
    if (!(Stamp(slideDir_ + "/" + current_) == currentStamp_)) ShowNext(true);
  } else if (!pictures_.empty()) {
    ShowNext(true);
  }
}

// The directory's pictures: its regular files in byte order of their names,
// those whose names start with "." (temporary files of the programs that
// write pictures) left out.
void DabPad::Rescan() {
  pictures_.clear();
  DIR* d = opendir(slideDir_.c_str());
  if (d == nullptr) {
    if (!dirTrouble_) {
      Warn("--sls: " + ShownName(slideDir_) + ": " + std::strerror(errno) +
           "; no new pictures until it can be read");
    }
    dirTrouble_ = true;
    return;
  }
  dirTrouble_ = false;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const FileStamp s = Stamp(slideDir_ + "/" + e->d_name);
    if (s.regular) pictures_.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(pictures_.begin(), pictures_.end());
  // Forget what was refused and is gone, so that a picture put back under
  // the same name is looked at again.
  for (auto it = rejected_.begin(); it != rejected_.end();) {
    it = std::binary_search(pictures_.begin(), pictures_.end(), it->first) ? std::next(it)
                                                                           : rejected_.erase(it);
  }
}

bool DabPad::Load(const std::string& path, std::vector<uint8_t>& data, std::string& why) const {
  off_t size = 0;
  if (!ReadRegularFile(path, kMaxSlideBytes + 1, data, size, why)) return false;
  if (static_cast<uint64_t>(size) > kMaxSlideBytes) {
    why = std::to_string(size) + " bytes, more than the " + std::to_string(kMaxSlideBytes) +
          " a slide may have";
    return false;
  }
  if (data.size() > kMaxSlideBytes) {
    why = "more than the " + std::to_string(kMaxSlideBytes) + " bytes a slide may have";
    return false;
  }
  if (!IsJpeg(data) && !IsPng(data)) {
    why = "not a JPEG or PNG picture";
    return false;
  }
  if (!IsComplete(data)) {
    why = std::string("the ") +
          (IsPng(data) ? "PNG has no IEND chunk at its end"
                       : "JPEG does not end in its end marker (FF D9)") +
          ": cut short, or still being written";
    return false;
  }
  return true;
}

// Frames that sending a slide whole once takes, estimated on the generous
// side from what aencpad.h says: MOT segments of 16 frames' X-PAD payload,
// each MOT data group (11 bytes of headers and CRC) after its DGLI, one
// label data group (at most 20 bytes) between two MOT data groups, the
// header (core, ContentName and TriggerTime) first; and before the slide
// starts, the data group being sent and a new label's segments.
int64_t DabPad::SendCalls(size_t bytes, size_t nameBytes) const {
  const size_t payload = std::max<size_t>(1, XPadPayload(static_cast<size_t>(padBytes_) - 2));
  const size_t segment = 16 * payload;
  const size_t header = 16 + nameBytes;
  const bool label = !label_.empty();
  const int64_t labelGroup = label ? static_cast<int64_t>((20 + payload - 1) / payload + 1) : 0;
  const int64_t perGroup =
      static_cast<int64_t>((segment + 11 + payload - 1) / payload + 1) + labelGroup;
  const int64_t groups =
      static_cast<int64_t>((header + segment - 1) / segment + (bytes + segment - 1) / segment);
  const int64_t calls = (groups + 1) * perGroup + 9 * labelGroup;
  return calls + calls / 4;
}

// The next picture in name order after the current one (or the current one
// itself, when fromCurrent and it has changed), skipping what cannot be
// sent; none left stops the slideshow. The same picture unchanged keeps its
// carousel going.
void DabPad::ShowNext(bool fromCurrent) {
  const size_t n = pictures_.size();
  size_t start = 0;
  if (!current_.empty()) {
    start = static_cast<size_t>(
        (fromCurrent ? std::lower_bound(pictures_.begin(), pictures_.end(), current_)
                     : std::upper_bound(pictures_.begin(), pictures_.end(), current_)) -
        pictures_.begin());
  }
  for (size_t k = 0; k < n; ++k) {
    const std::string& name = pictures_[(start + k) % n];
    const std::string path = slideDir_ + "/" + name;
    const FileStamp stamp = Stamp(path);
    if (!stamp.regular) continue;
    if (name == current_ && stamp == currentStamp_) {
      nextSwitch_ = call_ + intervalCalls_;
      return;
    }
    const auto refused = rejected_.find(name);
    if (refused != rejected_.end() && refused->second == stamp) continue;
    std::vector<uint8_t> data;
    std::string why;
    int code = APAD_OK;
    if (Load(path, data, why)) {
      const bool plainName = name.size() <= APAD_MAX_NAME_BYTES && IsUtf8(name);
      code = APadSetSlide(encoder_, data.data(), data.size(), plainName ? name.c_str() : nullptr);
      if (code != APAD_OK) why = APadErrorString(code);
    }
    if (!why.empty()) {
      rejected_[name] = stamp;
      Warn("--sls: " + ShownName(path) + ": skipped: " + why);
      continue;
    }
    current_ = name;
    currentStamp_ = stamp;
    nextSwitch_ = call_ + std::max(intervalCalls_, SendCalls(data.size(), name.size()));
    return;
  }
  if (!current_.empty()) {
    APadSetSlide(encoder_, nullptr, 0, nullptr);
    current_.clear();
    currentStamp_ = {};
  }
  nextSwitch_ = call_ + intervalCalls_;
}

}  // namespace aenc::cli
