// SPDX-License-Identifier: MIT
// DAB audio straight from the two libraries, libaenc with AENC_OPTION_DAB and
// libaencpad for the PAD, read back by aenc-dab-info, which was written from
// the standards apart from both: every Layer II bit rate at 48 and 24 kHz, in
// mono, stereo and joint stereo, both profiles, without PAD and with a label
// and a slide. Every frame's CRC and ScF-CRC must check, the PAD must parse,
// and the label and the slide must come back whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "aenc.h"
#include "aencpad.h"

namespace {

struct Config {
  int sampleRate, mode;
  uint32_t bitrate;
};

std::vector<Config> EveryDabConfig() {
  std::vector<Config> all;
  AENCContext c;
  AENCEntry_C(&c);
  AENCSetOption_C(&c, AENC_OPTION_DAB, 1);
  for (int rate : {48000, 24000}) {
    for (int mode : {0, 1, 3}) {
      for (uint32_t kbps = 8; kbps <= 384; kbps += 8) {
        c.sampleRate = rate;
        c.mode = mode;
        c.bitrate = kbps * 1000;
        if (AENCCheckParameters_C(&c)) all.push_back({rate, mode, kbps * 1000});
      }
    }
  }
  AENCGetError_C(&c);
  uint32_t last;
  int bits;
  AENCClose_C(&c, &last, &bits);
  return all;
}

// A small picture as the slideshow takes it: JPEG's start and end markers
// around bytes that nothing decodes.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  for (int i = 0; i < 400; ++i) jpeg.push_back(static_cast<uint8_t>(i * 37 + 11));
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  return jpeg;
}

struct Stream {
  std::vector<uint8_t> bytes;
  int frames = 0;
};

// Encodes `calls` calls of a two-tone signal, plus the one call that the
// frame delay needs; with padBytes > 0 the PAD carries `label` and a slide.
Stream Encode(const Config& k, int profile, int padBytes, const std::string& label, int calls) {
  Stream s;
  AENCContext c;
  EXPECT_EQ(AENCEntry_C(&c), 1);
  AENCSetOption_C(&c, AENC_OPTION_PROFILE, profile);
  EXPECT_EQ(AENCSetOption_C(&c, AENC_OPTION_DAB, 1), 1);
  c.sampleRate = k.sampleRate;
  c.mode = k.mode;
  c.bitrate = k.bitrate;
  c.ancillaryUnitBits = 8;
  c.ancillaryUnitsPerCall = static_cast<uint32_t>(padBytes);
  EXPECT_EQ(AENCCheckParameters_C(&c), 1) << AENCGetError_C(&c);
  APadEncoder* pad = nullptr;
  if (padBytes > 0) {
    int error = 0;
    pad = APadOpen(padBytes, &error);
    EXPECT_NE(pad, nullptr) << error;
    EXPECT_GE(APadSetLabel(pad, label.c_str(), nullptr, nullptr), 0);
    const std::vector<uint8_t> picture = Picture();
    if (padBytes > 6) {  // a short X-PAD carries text only
      EXPECT_GE(APadSetSlide(pad, picture.data(), picture.size(), "test.jpg"), 0);
    }
  }
  int32_t l[1152], r[1152];
  uint32_t out[AENC_LAYER2_OUTPUT_BYTES / 4];
  uint8_t padBuffer[256];
  for (int call = 0; call <= calls; ++call) {
    for (int i = 0; i < 1152; ++i) {
      const double t = (1152.0 * call + i) / k.sampleRate;
      l[i] = call < calls ? static_cast<int32_t>(9000 * std::sin(2 * M_PI * 440 * t)) : 0;
      r[i] = call < calls ? static_cast<int32_t>(7000 * std::sin(2 * M_PI * 1250 * t)) : 0;
    }
    std::vector<uint32_t> words;
    if (pad != nullptr) {
      EXPECT_EQ(APadNextFrame(pad, padBuffer), padBytes);
      words.assign((static_cast<size_t>(padBytes) + 3) / 4, 0);
      for (int i = 0; i < padBytes; ++i)
        words[i / 4] |= static_cast<uint32_t>(padBuffer[i]) << (24 - 8 * (i % 4));
    }
    AENCFrameEncode_C(&c, l, r, words.empty() ? nullptr : words.data(), out);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(out);
    s.bytes.insert(s.bytes.end(), b, b + c.outBytes);
    s.frames += c.framesWritten;
  }
  if (pad != nullptr) APadClose(pad);
  uint32_t last;
  int bits;
  AENCClose_C(&c, &last, &bits);
  return s;
}

struct Report {
  int status = -1;
  std::string text;
};

Report ReadBack(const std::vector<uint8_t>& stream, const std::string& slides) {
  char path[] = "/tmp/aenc-dab-libXXXXXX";
  const int fd = mkstemp(path);
  Report report;
  if (fd < 0) return report;
  EXPECT_EQ(write(fd, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
  close(fd);
  std::string command = std::string(AENC_DAB_INFO) + " --quiet " + path;
  if (!slides.empty()) command += " --slides " + slides;
  FILE* p = popen(command.c_str(), "r");
  if (p != nullptr) {
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
      report.text.append(buffer.data(), n);
    const int status = pclose(p);
    report.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  unlink(path);
  return report;
}

// The number after `key ` in the summary line.
long SummaryField(const std::string& text, const std::string& key) {
  const size_t line = text.rfind("summary ");
  if (line == std::string::npos) return -1;
  const size_t at = text.find(" " + key + " ", line);
  if (at == std::string::npos) return -1;
  return std::stol(text.substr(at + key.size() + 2));
}

TEST(DabLibrary, EveryRateAndModeChecksInTheIndependentReader) {
  const std::vector<Config> configs = EveryDabConfig();
  ASSERT_EQ(configs.size(), 3u * 14 + 10 + 10 + 10);  // 24 kHz: 14 rates in every mode
  const std::string label = "aenc on air";
  constexpr int kCalls = 60;
  for (const Config& k : configs) {
    for (int profile : {AENC_PROFILE_STANDARD, AENC_PROFILE_TUNED}) {
      for (int padBytes : {0, 34}) {
        // The lowest rates have no room for a 34-byte PAD: a short X-PAD.
        const int pad = padBytes != 0 && 144 * k.bitrate / k.sampleRate < 120 ? 6 : padBytes;
        SCOPED_TRACE(testing::Message()
                     << k.sampleRate << " Hz, mode " << k.mode << ", " << k.bitrate
                     << " bit/s, profile " << profile << ", PAD " << pad);
        const Stream s = Encode(k, profile, pad, label, kCalls);
        EXPECT_EQ(s.frames, kCalls);
        EXPECT_EQ(s.bytes.size(), kCalls * (144 * k.bitrate / k.sampleRate));
        const Report r = ReadBack(s.bytes, "");
        EXPECT_EQ(r.status, 0) << r.text.substr(0, 2000);
        EXPECT_EQ(SummaryField(r.text, "frames"), kCalls);
        EXPECT_EQ(SummaryField(r.text, "crc_errors"), 0);
        EXPECT_EQ(SummaryField(r.text, "scfcrc_errors"), 0);
        EXPECT_EQ(SummaryField(r.text, "pad_errors"), 0);
        EXPECT_EQ(SummaryField(r.text, "conformance_errors"), 0);
        if (pad != 0) {
          EXPECT_NE(r.text.find("charset 15 \"" + label + "\""), std::string::npos) << r.text;
        }
        if (HasFailure()) return;
      }
    }
  }
}

TEST(DabLibrary, TheSlideComesBackByteForByte) {
  char folder[] = "/tmp/aenc-dab-slidesXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const Stream s = Encode({48000, 0, 192000}, AENC_PROFILE_TUNED, 58, "slides", 80);
  const Report r = ReadBack(s.bytes, folder);
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_GE(SummaryField(r.text, "slides"), 1);
  const std::string saved = std::string(folder) + "/1-test.jpg";
  std::ifstream in(saved, std::ios::binary);
  const std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  EXPECT_EQ(got, Picture()) << saved;
  std::remove(saved.c_str());
  rmdir(folder);
}

}  // namespace
