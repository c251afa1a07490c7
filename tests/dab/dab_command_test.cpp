// SPDX-License-Identifier: MIT
// The command's DAB audio (--dab with --pad, --dls, --dls-file, --sls) read
// back by aenc-dab-info, a reader of its own, and decoded by libmpg123,
// libmad and FFmpeg: every bit rate and mode at 48 and 24 kHz, labels and DL
// Plus tags, slides byte for byte, label files and slide folders changed
// while an encode runs, live output through a FIFO, and the usage errors.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "decoders.h"

namespace aenc::test {
namespace {

using Clock = std::chrono::steady_clock;

// What aenc-dab-info printed: its records, and the summary's counts.
struct Info {
  int status = -1;
  std::vector<std::string> lines;
  std::map<std::string, long> summary;
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
  }
  // Field `key` of the first frame line ("rate 48000 ..." gives "48000").
  std::string FirstFrame(const std::string& key) const {
    for (const std::string& l : lines) {
      if (l.compare(0, 8, "frame 0 ") != 0) continue;
      std::istringstream in(l);
      for (std::string k, v; in >> k >> v;) {
        if (k == key) return v;
      }
    }
    return "";
  }
  // The number of the last frame line before the first line starting with
  // prefix, -1 when there is none.
  long FrameBefore(const std::string& prefix) const {
    long frame = -1;
    for (const std::string& l : lines) {
      if (l.compare(0, prefix.size(), prefix) == 0) return frame;
      if (l.compare(0, 6, "frame ") == 0) frame = std::stol(l.substr(6));
    }
    return -1;
  }
};

// Frames for n samples: every sample and the filterbank's delay of 481.
long FramesFor(long samples) { return (samples + 481 + 1151) / 1152; }

// A small file that starts and ends as a JPEG (FF D8 FF ... FF D9) or a PNG
// (signature, IHDR, ..., IEND) does, with size bytes in all and filler of
// seed between: nothing here decodes the picture, the reader and the
// encoder look at the magic bytes and the end marker only.
std::vector<uint8_t> Picture(bool png, size_t size, uint32_t seed) {
  std::vector<uint8_t> head, tail;
  if (png) {
    head = {0x89, 'P', 'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
            0,    1,   0x40, 0,   0,    0,    0xF0, 8,    2, 0, 0, 0,  0,   0,   0,   0};
    tail = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  } else {
    head = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    tail = {0xFF, 0xD9};
  }
  std::vector<uint8_t> v = head;
  uint32_t x = seed * 2654435761u + 1;
  while (v.size() + tail.size() < size) {
    x = x * 1664525u + 1013904223u;
    v.push_back(static_cast<uint8_t>(x >> 24));
  }
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

// Raw 16-bit little-endian PCM: a sine of 440 Hz (and 550 Hz on the
// right), frames [from, from + n) of it.
std::vector<uint8_t> RawPcm(int rate, int channels, long from, long n) {
  std::vector<uint8_t> v;
  v.reserve(static_cast<size_t>(n) * channels * 2);
  for (long i = from; i < from + n; ++i) {
    for (int c = 0; c < channels; ++c) {
      const auto s = static_cast<int16_t>(
          std::lround(0.3 * 32767 * std::sin(2 * std::numbers::pi * (440.0 + 110 * c) * i / rate)));
      v.push_back(static_cast<uint8_t>(s & 0xFF));
      v.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
  }
  return v;
}

bool WriteAllTo(int fd, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

off_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Waits until path holds at least bytes, at most a few seconds.
bool WaitForSize(const std::string& path, off_t bytes) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (SizeOf(path) < bytes) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether the child has ended, leaving it to be waited for.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DabCommand : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    // A write to an encode that ended is an error here, not the end.
    signal(SIGPIPE, SIG_IGN);
  }

  Info DabInfo(const std::string& stream, const std::string& extra = "") {
    Info info;
    const std::string out = Path("info.txt");
    const int raw = std::system(
        ("'" + std::string(AENC_DAB_INFO) + "' '" + stream + "' " + extra + " > '" + out + "' 2>&1")
            .c_str());
    info.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
      info.lines.push_back(line);
      if (line.compare(0, 8, "summary ") == 0) {
        std::istringstream fields(line.substr(8));
        for (std::string k; fields >> k;) fields >> info.summary[k];
      }
    }
    return info;
  }

  // No error of any kind, and frames frames.
  static void ExpectClean(const Info& info, long frames) {
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.summary.at("frames"), frames);
    for (const char* k :
         {"crc_errors", "scfcrc_errors", "pad_errors", "conformance_errors", "sync_errors"}) {
      EXPECT_EQ(info.summary.at(k), 0) << k;
    }
    for (const std::string& l : info.Starting("error ")) ADD_FAILURE() << l;
  }

  std::string Folder(const std::string& name) {
    const std::string p = Path(name);
    mkdir(p.c_str(), 0755);
    return p;
  }
};

// Every Layer II bit rate at 48 and 24 kHz in every mode that takes it, with
// the F-PAD alone and with a label (and at the larger frames a slide too):
// clean frames of the rate, bit rate and mode asked for, as many as the
// input needs, the label and the slide read back.
TEST_F(DabCommand, EveryBitRateAndModeAt48And24kHz) {
  struct Rate {
    int hz;
    std::vector<int> mono, twoChannel;
  } rates[] = {
      {48000,
       {32, 48, 56, 64, 80, 96, 112, 128, 160, 192},
       {64, 96, 112, 128, 160, 192, 224, 256, 320, 384}},
      {24000,
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
  };
  const std::string slides = Folder("slides");
  const std::vector<uint8_t> picture = Picture(false, 300, 1);
  Write(slides + "/tiny.jpg", picture);
  int jointAsStereo = 0;
  for (const Rate& r : rates) {
    const std::string mono = Wav("mono" + std::to_string(r.hz) + ".wav", r.hz, 1);
    const std::string stereo = Wav("stereo" + std::to_string(r.hz) + ".wav", r.hz, 2);
    const long frames = FramesFor(r.hz);  // one second
    struct Mode {
      char option;
      const char* shown;
    } modes[] = {{'m', "mono"}, {'s', "stereo"}, {'j', "joint"}};
    for (const Mode& m : modes) {
      for (const int kbps : m.option == 'm' ? r.mono : r.twoChannel) {
        const int frameBytes = 144 * kbps * 1000 / r.hz;
        // The PAD as long as the frame leaves room for beside some audio.
        const int pad = frameBytes >= 288 ? 58 : frameBytes >= 144 ? 8 : 6;
        for (const bool withPad : {false, true}) {
          SCOPED_TRACE(std::to_string(r.hz) + " Hz " + m.shown + " " + std::to_string(kbps) +
                       " kbit/s" + (withPad ? ", PAD " + std::to_string(pad) : ""));
          // The tuned profile codes joint stereo as stereo where intensity
          // does not pay (as on these sines); the standard profile does so
          // only at the highest rates.
          std::string args = "--dab -b " + std::to_string(kbps) + " -m " + m.option +
                             (m.option == 'j' ? " --standard" : "");
          if (withPad) {
            args += " --pad " + std::to_string(pad) + " --dls 'Grid - Label'";
            if (pad > 8) args += " --sls '" + slides + "'";
          }
          const std::string out = Path("grid.mp2");
          const Outcome o =
              Aenc("-f " + args + " '" + (m.option == 'm' ? mono : stereo) + "' '" + out + "'");
          ASSERT_EQ(o.status, 0) << o.err;
          const Info info = DabInfo(out);
          ExpectClean(info, frames);
          EXPECT_EQ(info.FirstFrame("rate"), std::to_string(r.hz));
          EXPECT_EQ(info.FirstFrame("bitrate"), std::to_string(kbps * 1000));
          const std::string mode = info.FirstFrame("mode");
          if (m.option == 'j' && mode == "stereo") {
            ++jointAsStereo;
          } else {
            EXPECT_EQ(mode, m.shown);
          }
          EXPECT_EQ(info.FirstFrame("crc"), "ok");
          EXPECT_EQ(info.summary.at("labels"), withPad ? 1 : 0);
          EXPECT_EQ(info.summary.at("slides"), withPad && pad > 8 ? 1 : 0);
          if (!withPad) {
            EXPECT_EQ(info.FirstFrame("fpad"), "0x00");
          }
        }
      }
    }
  }
  EXPECT_LE(jointAsStereo, 6);  // of 48 joint stereo encodes
}

// DAB audio is at 48 kHz, or at 24 kHz when the input is or --resample
// asks for it; the other rates are resampled to 48 kHz. The default bit
// rate is the command's at that rate and mode.
TEST_F(DabCommand, SamplingRates) {
  struct Case {
    int input;
    int channels;
    std::string extra;
    int rate;
    int kbps;
  } cases[] = {
      {48000, 2, "", 48000, 192},
      {44100, 2, "", 48000, 192},
      {32000, 1, "", 48000, 96},
      {22050, 2, "", 48000, 192},
      {16000, 1, "", 48000, 96},
      {24000, 2, "", 24000, 96},
      {24000, 1, "", 24000, 48},
      {48000, 2, "--resample 24000", 24000, 96},
      {24000, 2, "--resample 48000", 48000, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input) + " Hz " + c.extra);
    const std::string in = Wav("in.wav", c.input, c.channels);
    const Outcome o = Aenc("-f --dab " + c.extra + " '" + in + "' '" + Path("out.mp2") + "'");
    ASSERT_EQ(o.status, 0) << o.err;
    const Info info = DabInfo(Path("out.mp2"));
    // One second of input, at the output rate.
    ExpectClean(info, FramesFor(c.rate));
    EXPECT_EQ(info.FirstFrame("rate"), std::to_string(c.rate));
    EXPECT_EQ(info.FirstFrame("bitrate"), std::to_string(c.kbps * 1000));
  }
}

// Labels of 1, 16, 17 and 128 bytes in short and variable size X-PAD, UTF-8
// among them; "ARTIST - TITLE" tagged with DL Plus, its markers counted in
// characters ("Björk" is 5 characters and 6 bytes).
TEST_F(DabCommand, LabelsAndDlPlus) {
  const std::string nandu = "Caf\xC3\xA9 \xE2\x80\x93 \xC3\x91\x61nd\xC3\xBA";  // 17 bytes
  std::string long128;
  while (long128.size() + nandu.size() + 1 <= 128) long128 += nandu + " ";
  long128 += std::string(128 - long128.size(), 'x');
  struct Case {
    std::string label;
    int pad;
    std::string dlplus;  // the dlplus line's fields, "" for none
  } cases[] = {
      {"A", 6, ""},
      {std::string(16, 'B'), 6, ""},
      {std::string(17, 'C'), 58, ""},
      {nandu, 6, ""},
      {nandu, 58, ""},
      {long128, 58, ""},
      {long128, 6, ""},
      {"Artist Name - Song Title", 34,
       "title \"Song Title\" artist \"Artist Name\" running 1 item_toggle 0"},
      {"Bj\xC3\xB6rk - J\xC3\xB3ga", 58,
       "title \"J\xC3\xB3ga\" artist \"Bj\xC3\xB6rk\" running 1 item_toggle 0"},
      {"Bj\xC3\xB6rk - J\xC3\xB3ga", 6,
       "title \"J\xC3\xB3ga\" artist \"Bj\xC3\xB6rk\" running 1 item_toggle 0"},
  };
  ASSERT_EQ(long128.size(), 128u);
  const std::string in = Wav("in.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + " (" + std::to_string(c.label.size()) + " bytes), PAD " +
                 std::to_string(c.pad));
    const Outcome o = Aenc("-f --dab --pad " + std::to_string(c.pad) + " --dls '" + c.label +
                           "' '" + in + "' '" + Path("out.mp2") + "'");
    ASSERT_EQ(o.status, 0) << o.err;
    const Info info = DabInfo(Path("out.mp2"), "--quiet");
    ExpectClean(info, FramesFor(4 * 48000));
    ASSERT_EQ(info.Starting("label ").size(), 1u);
    EXPECT_EQ(info.Starting("label ")[0], "label 1 toggle 0 charset 15 \"" + c.label + "\"");
    if (c.dlplus.empty()) {
      EXPECT_EQ(info.summary.at("dlplus"), 0);
    } else {
      ASSERT_EQ(info.Starting("dlplus ").size(), 1u);
      EXPECT_EQ(info.Starting("dlplus ")[0], "dlplus 1 " + c.dlplus);
    }
  }
}

// Starts aenc on raw 48 kHz stereo from a FIFO that the test feeds: what the
// test writes is all the input there is so far, so that it can change
// things while the encode runs.
struct LiveEncode {
  Fed fed;
  long sent = 0;  // frames of input written
  bool finished = false;
  ~LiveEncode() {
    if (finished || fed.pid <= 0) return;
    kill(fed.pid, SIGKILL);
    if (fed.fifo >= 0) close(fed.fifo);
    waitpid(fed.pid, nullptr, 0);
  }
  void Feed(double seconds) {
    const long n = std::lround(seconds * 48000);
    ASSERT_TRUE(WriteAllTo(fed.fifo, RawPcm(48000, 2, sent, n)));
    sent += n;
  }
  int Finish() {
    finished = true;
    if (fed.fifo >= 0) close(fed.fifo);
    fed.fifo = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    int raw = 0;
    while (waitpid(fed.pid, &raw, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(fed.pid, SIGKILL);
        ADD_FAILURE() << "the encode did not end";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
};

// The label file rewritten in place (as automation does for every song)
// while the encode runs: the new label follows with the other toggle bit,
// and its DL Plus tags with the other item toggle.
TEST_F(DabCommand, LabelFileRewrittenDuringTheEncode) {
  const std::string label = Path("nowplaying.txt");
  const std::string out = Path("out.mp2");
  {
    std::ofstream f(label);
    f << "First Artist - First Song\nsecond line, not part of the label\n";
  }
  LiveEncode live;
  live.fed = StartFedFromFifo(
      Path("in.fifo"),
      "--dab --pad 8 --dls-file '" + label + "' -r -s 48000 -N 2 - - > '" + out + "'",
      Path("stderr.txt"));
  live.Feed(2.0);
  // 192 kbit/s: 576 bytes a frame. The first second is out.
  ASSERT_TRUE(WaitForSize(out, 42 * 576));
  const long before = SizeOf(out) / 576;
  {
    std::ofstream f(label, std::ios::trunc);
    f << "Second Artist - Second Song\r\n";
  }
  live.Feed(3.0);
  ASSERT_EQ(live.Finish(), 0);
  const Info info = DabInfo(out);
  ExpectClean(info, FramesFor(5 * 48000));
  const std::vector<std::string> labels = info.Starting("label ");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0], "label 1 toggle 0 charset 15 \"First Artist - First Song\"");
  EXPECT_EQ(labels[1], "label 2 toggle 1 charset 15 \"Second Artist - Second Song\"");
  // Changed while the encode ran, within about a second of audio.
  const long changedAt = info.FrameBefore("label 2 ");
  EXPECT_GE(changedAt, before);
  EXPECT_LE(changedAt, before + 42 * 3);
  const std::vector<std::string> dlplus = info.Starting("dlplus ");
  ASSERT_EQ(dlplus.size(), 2u);
  EXPECT_EQ(dlplus[0],
            "dlplus 1 title \"First Song\" artist \"First Artist\" running 1 item_toggle 0");
  EXPECT_EQ(dlplus[1],
            "dlplus 2 title \"Second Song\" artist \"Second Artist\" running 1 item_toggle 1");
}

// A JPEG and a PNG reassembled byte for byte, each once although the
// interval (1 s) is shorter than their sending takes; what cannot be sent
// skipped with one warning each however often its turn comes.
TEST_F(DabCommand, SlidesByteForByteAndWhatIsSkipped) {
  const std::string slides = Folder("slides");
  const std::vector<uint8_t> jpeg = Picture(false, 3000, 2), png = Picture(true, 2500, 3);
  Write(slides + "/a.jpg", jpeg);
  Write(slides + "/b.png", png);
  struct Skipped {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string why;
  } skipped[] = {
      {"big.jpg", Picture(false, 51201, 4), "51201 bytes, more than the 51200"},
      {"notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a JPEG or PNG picture"},
      {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 1500),
       "the JPEG does not end in its end marker (FF D9): cut short"},
      {"cut.png", std::vector<uint8_t>(png.begin(), png.end() - 4),
       "the PNG has no IEND chunk at its end: cut short"},
  };
  for (const Skipped& s : skipped) Write(slides + "/" + s.name, s.bytes);
  Write(slides + "/.hidden.jpg", Picture(false, 500, 5));
  // Long enough for two rounds of the folder.
  const std::string in = Wav("in.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20.0);
  const Outcome o = Aenc("--dab --sls '" + slides + "' --sls-interval 1 --dls 'Radio' '" + in +
                         "' '" + Path("out.mp2") + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  const Info info = DabInfo(Path("out.mp2"), "--quiet --slides '" + Path("got") + "'");
  ExpectClean(info, FramesFor(20 * 48000));
  EXPECT_EQ(info.summary.at("labels"), 1);
  ASSERT_EQ(info.summary.at("slides"), 2);
  EXPECT_NE(info.Starting("slide 1 ")[0].find("name \"a.jpg\" type 2/1 bytes 3000"),
            std::string::npos);
  EXPECT_NE(info.Starting("slide 2 ")[0].find("name \"b.png\" type 2/3 bytes 2500"),
            std::string::npos);
  EXPECT_EQ(Read(Path("got/1-a.jpg")), jpeg);
  EXPECT_EQ(Read(Path("got/2-b.png")), png);
  for (const Skipped& s : skipped) {
    EXPECT_EQ(Count(o.err, "/slides/" + s.name + ": skipped: "), 1u) << s.name << "\n" << o.err;
    EXPECT_NE(o.err.find("/slides/" + s.name + ": skipped: " + s.why), std::string::npos) << o.err;
  }
  EXPECT_EQ(o.err.find("hidden"), std::string::npos) << o.err;
}

// The folder changed while the encode runs: a picture added joins, one
// removed goes, one rewritten in place is sent again.
TEST_F(DabCommand, SlideFolderChangedDuringTheEncode) {
  const std::string slides = Folder("slides");
  const std::string out = Path("out.mp2");
  const std::vector<uint8_t> first = Picture(false, 1000, 6), added = Picture(true, 1200, 7),
                             rewritten = Picture(true, 900, 8);
  Write(slides + "/a.jpg", first);
  LiveEncode live;
  live.fed = StartFedFromFifo(Path("in.fifo"),
                              "--dab --pad 58 --sls '" + slides +
                                  "' --sls-interval 100 -r -s 48000 -N 2 - - > '" + out + "'",
                              Path("stderr.txt"));
  live.Feed(3.0);
  ASSERT_TRUE(WaitForSize(out, 100 * 576));
  // a.jpg goes, b.png comes: b.png is sent at once, not after 100 s.
  ASSERT_EQ(std::remove((slides + "/a.jpg").c_str()), 0);
  Write(slides + "/b.png", added);
  live.Feed(3.0);
  ASSERT_TRUE(WaitForSize(out, 220 * 576));
  // b.png rewritten in place: its new picture follows.
  Write(slides + "/b.png", rewritten);
  live.Feed(3.0);
  ASSERT_EQ(live.Finish(), 0);
  const Info info = DabInfo(out, "--slides '" + Path("got") + "'");
  ExpectClean(info, FramesFor(9 * 48000));
  ASSERT_EQ(info.summary.at("slides"), 3);
  EXPECT_EQ(Read(Path("got/1-a.jpg")), first);
  EXPECT_EQ(Read(Path("got/2-b.png")), added);
  EXPECT_EQ(Read(Path("got/3-b.png")), rewritten);
  EXPECT_GT(info.FrameBefore("slide 2 "), 100);
  EXPECT_GT(info.FrameBefore("slide 3 "), 220);
}

// libmpg123, libmad and FFmpeg decode DAB audio (the PAD is ancillary data
// to them) to every input sample and the filterbank delay, whole frames,
// with no CRC error, and the sine comes back at its level.
TEST_F(DabCommand, DecodersReadTheWholeStream) {
  const std::string slides = Folder("slides");
  Write(slides + "/a.jpg", Picture(false, 2000, 9));
  struct Case {
    int rate, channels;
    std::string args;
  } cases[] = {
      {48000, 2, "-b 192 --pad 58 --dls 'Decoders - Test' --sls '" + slides + "'"},
      {48000, 1, "-b 32 --pad 6 --dls 'Two-byte ScF-CRC'"},  // 8 subbands
      {48000, 2, "-b 384 -m s --pad 198 --sls '" + slides + "'"},
      {24000, 1, "-b 64 --pad 8 --dls 'MPEG-2'"},
      {24000, 2, "-b 160 -m j"},
  };
  const bool ffmpeg = std::system("ffmpeg -version > /dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + c.args);
    const long samples = c.rate * 5 / 2;
    const std::string in = Wav("in.wav", c.rate, c.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.5);
    const Outcome o = Aenc("-f --dab " + c.args + " '" + in + "' '" + Path("out.mp2") + "'");
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<uint8_t> stream = Read(Path("out.mp2"));
    const long frames = FramesFor(samples);
    ExpectClean(DabInfo(Path("out.mp2"), "--quiet"), frames);

    const Decoded d = DecodeWithMpg123(stream);
    EXPECT_EQ(d.errors, 0);
    ASSERT_EQ(d.channels, c.channels);
    EXPECT_EQ(static_cast<long>(d.frames.size()), frames);
    EXPECT_EQ(static_cast<long>(d.pcm.size()), frames * 1152 * c.channels);
    EXPECT_GE(frames * 1152, samples + 481);
    for (const FrameInfo& f : d.frames) {
      EXPECT_EQ(f.rate, c.rate);
      EXPECT_TRUE(f.crc);
    }
    for (int ch = 0; ch < c.channels; ++ch) EXPECT_NEAR(Rms(d, ch), 0.3 / std::sqrt(2.0), 0.03);

    const MadResult m = DecodeWithMad(stream);
    EXPECT_EQ(m.frames, frames);
    EXPECT_EQ(m.crcErrors, 0);
    EXPECT_EQ(m.otherErrors, 0);

    if (ffmpeg) {
      const FfmpegResult f = DecodeWithFfmpeg(stream, c.channels);
      EXPECT_TRUE(f.ran);
      EXPECT_EQ(f.messages, 0) << f.firstMessage;
      EXPECT_GE(f.samples, samples);
      EXPECT_LE(f.samples, frames * 1152);
    }
  }
}

// Output to a FIFO, as a multiplexer reads it: frames arrive while the
// input is still coming, and the whole stream is clean.
TEST_F(DabCommand, FramesReachAFifoWhileTheEncodeRuns) {
  const std::string fifo = Path("out.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  LiveEncode live;
  live.fed = StartFedFromFifo(Path("in.fifo"),
                              "--dab --pad 6 --dls 'Live' -r -s 48000 -N 2 - '" + fifo + "'",
                              Path("stderr.txt"));
  std::atomic<bool> more{false};
  std::thread feeder([&] {
    live.Feed(2.0);
    while (!more) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    live.Feed(2.0);
    close(live.fed.fifo);  // the end of the input
    live.fed.fifo = -1;
  });
  // Not blocking: an encode that fails before it opens the FIFO must not
  // hang the test.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::vector<uint8_t> got;
  size_t beforeTheEnd = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "no end of the stream";
      break;
    }
    pollfd p{reader, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      if (Ended(live.fed.pid)) break;  // ended before it wrote
      continue;
    }
    uint8_t block[4096];
    const ssize_t n = read(reader, block, sizeof block);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) break;  // the writer closed it
    got.insert(got.end(), block, block + n);
    // A second and a half of frames, while the last two seconds of input
    // are still to come.
    if (!more && got.size() >= 60 * 576) {
      beforeTheEnd = got.size();
      more = true;
    }
  }
  close(reader);
  more = true;
  feeder.join();
  EXPECT_EQ(live.Finish(), 0);
  EXPECT_GE(beforeTheEnd, 60u * 576);
  Write(Path("got.mp2"), got);
  const Info info = DabInfo(Path("got.mp2"), "--quiet");
  ExpectClean(info, FramesFor(4 * 48000));
  EXPECT_EQ(info.summary.at("labels"), 1);
}

// -j does not split a DAB encode (its frames depend on the one after them):
// the stream is the one of -j 1. A batch encodes its inputs in parallel.
TEST_F(DabCommand, JobsAndBatches) {
  const std::string in = Wav("long.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6.0);
  ASSERT_EQ(Aenc("--dab --dls 'Jobs' -j 1 '" + in + "' '" + Path("one.mp2") + "'").status, 0);
  const Outcome o = Aenc("--dab --dls 'Jobs' -j 4 '" + in + "' '" + Path("four.mp2") + "'");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Read(Path("four.mp2")), Read(Path("one.mp2")));
  ExpectClean(DabInfo(Path("four.mp2"), "--quiet"), FramesFor(6 * 48000));

  const std::string second = Wav("short.wav", 24000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0);
  const Outcome b = Aenc("--quiet --dab -j 2 --dls 'Batch' -O '" + Path("out") + "' '" + in +
                         "' '" + second + "'");
  ASSERT_EQ(b.status, 0) << b.err;
  ExpectClean(DabInfo(Path("out/long.mp2"), "--quiet"), FramesFor(6 * 48000));
  ExpectClean(DabInfo(Path("out/short.mp2"), "--quiet"), FramesFor(2 * 24000));
}

// What --dab cannot be combined with, and PAD options that cannot work:
// status 1, a message that says why, and no output.
TEST_F(DabCommand, UsageErrors) {
  const std::string in = Wav("in.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.2);
  const std::string m24 = Wav("m24.wav", 24000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.2);
  Folder("slides");
  Write(Path("anc.bin"), {1, 2, 3});
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"--dab --layer 1", "DAB audio frames are Layer II; --layer 1"},
      {"--dab -e 5", "DAB audio frames have no emphasis"},
      {"--dab --deemphasis c", "DAB audio frames have no emphasis"},
      {"--dab --no-protect", "DAB audio frames always carry a CRC"},
      {"--dab --ancillary anc.bin --ancillary-rate 8", "--ancillary cannot be used"},
      {"--dab --resample 44100", "48000 or 24000 Hz"},
      {"--dab --pad 7",
       "--pad: invalid value '7' (PAD bytes per frame with the F-PAD's 2: 2, 6 "
       "(short X-PAD) or 8 to 198 (variable X-PAD))"},
      {"--dab --pad 1", "2, 6 (short X-PAD) or 8 to 198"},
      {"--dab --pad 199", "2, 6 (short X-PAD) or 8 to 198"},
      {"--dab --pad 3", "2, 6 (short X-PAD) or 8 to 198"},
      {"--dab --pad x", "2, 6 (short X-PAD) or 8 to 198"},
      {"--dab --pad 6 --sls slides", "a slideshow needs a variable size X-PAD, --pad 8 to 198"},
      {"--dab --pad 2 --sls slides", "a slideshow needs a variable size X-PAD"},
      {"--dab --pad 2 --dls Label", "--pad 2 is the F-PAD alone"},
      {"--dab --dls " + std::string(129, 'x'), "129 bytes, more than the 128"},
      {"--dab --dls \"$(printf '\\303\\251%.0s' $(seq 65))\"", "130 bytes, more than the 128"},
      {"--dab --dls \"$(printf 'a\\377b')\"", "not valid UTF-8"},
      {"--dab --dls ''", "the label is empty"},
      {"--dab --dls a --dls-file b", "use one of them"},
      {"--dab --sls-interval 5", "--sls-interval needs --sls"},
      {"--dab --sls slides --sls-interval 0", "--sls-interval: invalid value"},
      {"--pad 8", "--pad is the PAD of DAB audio frames and needs --dab"},
      {"--dls Label", "--dls is the PAD of DAB audio frames and needs --dab"},
      {"--sls slides", "--sls is the PAD of DAB audio frames and needs --dab"},
      {"--dab -b 64 -m m", ""},  // valid: the control case
      {"--dab -b 384 -m m", "384 kbit/s is not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::remove(Path("out.mp2").c_str());
    const Outcome o =
        Aenc("-f " + c.args + " '" + in + "' '" + Path("out.mp2") + "'", "< /dev/null");
    if (c.message.empty()) {
      EXPECT_EQ(o.status, 0) << o.err;
      continue;
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(Exists(Path("out.mp2")));
  }
  // A PAD too long for the frame: the message names the most that fits.
  const Outcome o = Aenc("--dab -b 8 --pad 58 '" + m24 + "' '" + Path("out.mp2") + "'");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("--pad: 58 PAD bytes do not fit"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("at most 28;"), std::string::npos) << o.err;
  EXPECT_FALSE(Exists(Path("out.mp2")));
  // The label file and the slide folder must be there to start with.
  const Outcome f =
      Aenc("--dab --dls-file '" + Path("none.txt") + "' '" + in + "' '" + Path("out.mp2") + "'");
  EXPECT_EQ(f.status, 2);
  EXPECT_NE(f.err.find("none.txt: No such file or directory"), std::string::npos) << f.err;
  const Outcome s =
      Aenc("--dab --sls '" + Path("nodir") + "' '" + in + "' '" + Path("out.mp2") + "'");
  EXPECT_EQ(s.status, 2);
  EXPECT_NE(s.err.find("nodir: No such file or directory"), std::string::npos) << s.err;
  EXPECT_FALSE(Exists(Path("out.mp2")));
}

}  // namespace
}  // namespace aenc::test
