// SPDX-License-Identifier: MIT
// The PAD of DAB audio frames for --dab: the label of --dls or --dls-file
// and the slideshow of --sls, handed to libaencpad, which makes each frame's
// bytes. The label file and the slide directory are looked at about once a
// second of audio (a stat each), so that automation can rewrite them while
// the encode runs; everything is timed in frames, never by the clock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "options.h"

struct APadEncoder;

namespace aenc::cli {

// The PAD lengths the PAD encoder takes: 2, 6 and 8 to 198.
bool IsPadLength(int bytes);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), as the PAD encoder takes it.
bool IsUtf8(const std::string& text);

// What a stat of a file says of its content: it changed when this did.
struct FileStamp {
  bool exists = false;
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileStamp& other) const;
};

class DabPad {
 public:
  DabPad() = default;
  ~DabPad();
  DabPad(const DabPad&) = delete;
  DabPad& operator=(const DabPad&) = delete;

  // Opens the PAD encoder for o.padBytes with frames of 1152 samples at
  // sampleRate, and sets the first label and slide. Returns kOk, or
  // kInputError (the label file cannot be read, the slide directory is no
  // directory) or kOutputError (no memory) with error.
  int Open(const Options& o, int sampleRate, std::string& error);
  // The PAD of the next encoding call: o.padBytes bytes in 32-bit words,
  // most significant byte first, as AENC_OPTION_DAB takes them.
  const uint32_t* Next();

 private:
  void CheckLabelFile();
  bool ReadLabelFile(std::string& text, std::string& error) const;
  void SetLabel(std::string text);
  void CheckSlides();
  void Rescan();
  void ShowNext(bool fromCurrent);
  bool Load(const std::string& path, std::vector<uint8_t>& data, std::string& why) const;
  int64_t SendCalls(size_t bytes, size_t nameBytes) const;
  void Warn(const std::string& message) const;

  APadEncoder* encoder_ = nullptr;
  int padBytes_ = 2;
  bool quiet_ = false;
  int64_t call_ = 0;
  int64_t checkEvery_ = 42;  // calls in a second of audio
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> words_;

  std::string labelFile_;
  FileStamp labelStamp_;
  std::string label_;          // the label last set
  bool labelTrouble_ = false;  // a warning about the file was given

  std::string slideDir_;
  FileStamp dirStamp_;
  bool dirTrouble_ = false;
  std::vector<std::string> pictures_;          // file names in DIR, sorted
  std::map<std::string, FileStamp> rejected_;  // warned about, skipped until they change
  std::string current_;                        // the picture being sent, "" for none
  FileStamp currentStamp_;
  int64_t intervalCalls_ = 417;
  int64_t nextSwitch_ = 0;
};

}  // namespace aenc::cli
