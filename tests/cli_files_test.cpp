// SPDX-License-Identifier: MIT
// The command's outputs: no input written over, no two inputs to one name,
// permissions and links kept, names that fit, bounded memory with -j.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "decoders.h"

namespace {

using aenc::test::Cli;
using aenc::test::DecodeWithMpg123;
using aenc::test::Outcome;

TEST_F(Cli, BatchOutputsThatCollideAreRefusedBeforeEncoding) {
  const std::string wav = Wav("a.wav"),
                    flac = Wav("a.flac", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_EQ(mkdir(Path("dst").c_str(), 0755), 0);
  for (const char* force : {"", "-f "}) {
    for (const std::string& second : {flac, wav}) {
      const Outcome r =
          Aenc(std::string(force) + "-j 2 -O '" + Path("dst") + "' '" + wav + "' '" + second + "'");
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(wav + " and " + second + " would both be written to " + Path("dst") +
                           "/a.mp2"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(Leftovers(""), 4) << "nothing written";  // a.wav, a.flac, dst, the log
      EXPECT_FALSE(Exists(Path("dst/a.mp2")));
    }
  }
}

TEST_F(Cli, AnInputIsNeverWrittenOver) {
  const std::string in = Wav("in.wav");
  Wav("other.wav");
  ASSERT_EQ(Aenc("'" + in + "' '" + Path("stream.mp2") + "'").status, 0);
  ASSERT_EQ(link(in.c_str(), Path("hard.wav").c_str()), 0);
  ASSERT_EQ(symlink("in.wav", Path("link.mp2").c_str()), 0);
  const std::vector<uint8_t> original = Read(in), stream = Read(Path("stream.mp2")),
                             other = Read(Path("other.wav"));
  struct Case {
    std::string args, redirect, message;
  } cases[] = {
      {"-f '" + in + "' '" + in + "'", "", "the output is the input"},
      {"-f '" + in + "' '" + Path("hard.wav") + "'", "", "the output is the input"},
      {"-f '" + in + "' '" + Path("link.mp2") + "'", "", "the output is the input"},
      {"-f - '" + in + "'", "< '" + in + "'", "the output is the input standard input"},
      // An MPEG stream encoded again into its own directory.
      {"-f -O '" + dir_ + "' '" + Path("stream.mp2") + "'", "", "the output is the input"},
      // "aenc -f *.wav" with two files: the second is taken for the output.
      {"-f '" + in + "' '" + Path("other.wav") + "'", "", "is an audio file"},
  };
  for (const Case& k : cases) {
    const Outcome r = Aenc(k.args, k.redirect);
    EXPECT_EQ(r.status, 1) << k.args << ": " << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
    EXPECT_EQ(Read(in), original) << k.args;
    EXPECT_EQ(Read(Path("stream.mp2")), stream) << k.args;
    EXPECT_EQ(Read(Path("other.wav")), other) << k.args;
    EXPECT_EQ(Leftovers("\\."), 0) << k.args;
  }
}

TEST_F(Cli, ForceKeepsTheModeAndWritesThroughLinks) {
  const std::string in = Wav("in.wav");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  { std::ofstream(Path("target.mp2")) << "old"; }
  ASSERT_EQ(chmod(Path("target.mp2").c_str(), 0600), 0);
  ASSERT_EQ(symlink("target.mp2", Path("link.mp2").c_str()), 0);
  ASSERT_EQ(symlink("../target.mp2", Path("sub/relative.mp2").c_str()), 0);
  for (const char* name : {"link.mp2", "sub/relative.mp2"}) {
    const Outcome r = Aenc("-f '" + in + "' '" + Path(name) + "'");
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(Path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name << " is still a link";
    ASSERT_EQ(stat(Path("target.mp2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    EXPECT_EQ(DecodeWithMpg123(Read(Path("target.mp2"))).errors, 0) << name;
    EXPECT_GT(Read(Path("target.mp2")).size(), 1000u) << name;
    EXPECT_EQ(Leftovers("\\."), 0) << name;
    { std::ofstream(Path("target.mp2")) << "old"; }
  }
}

TEST_F(Cli, OutputNamesForLongAndHiddenInputs) {
  // 246 characters: the temporary name would pass the 255-byte limit.
  const std::string stem(246, 'n');
  Wav(stem + ".wav");
  Outcome r = Aenc("'" + Path(stem + ".wav") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists(Path(stem + ".mp2")));
  // A dot file keeps its name.
  Wav(".hidden");
  r = Aenc("'" + Path(".hidden") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists(Path(".hidden.mp2")));
}

TEST_F(Cli, OutputsThatCannotBeCreatedAreRefusedBeforeEncoding) {
  const std::string good = Wav("good.wav");
  // 255 bytes, the most a name may have: the output's ".mp2" is one more.
  const std::string longName = std::string(252, 'n') + ".au";
  Wav(longName, 44100, 2, SF_FORMAT_AU | SF_FORMAT_PCM_16);
  // An input path of 4095 bytes, the most a path may have, through
  // directories of 200-byte names.
  std::string deep = dir_;
  while (deep.size() + 201 + 10 < 4095) {
    deep += "/" + std::string(200, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string deepName = deep + "/" + std::string(4095 - deep.size() - 4, 'p') + ".au";
  ASSERT_EQ(deepName.size(), 4095u);
  // (libsndfile takes no name that long: the file is moved there.)
  ASSERT_EQ(
      rename(Wav("deep.au", 44100, 2, SF_FORMAT_AU | SF_FORMAT_PCM_16).c_str(), deepName.c_str()),
      0);
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("out/sub.mp2").c_str(), 0755), 0);
  Wav("sub.wav");
  { std::ofstream(Path("file")) << "not a directory"; }
  struct Case {
    std::string args, message;
  } cases[] = {
      {"'" + Path(longName) + "'", "output name too long: its file name has 256 bytes"},
      // A batch: the good input is not encoded either.
      {"-j 1 -O '" + Path("out") + "' '" + good + "' '" + Path(longName) + "'",
       "output name too long: its file name has 256 bytes, more than the 255"},
      {"'" + deepName + "'", "output name too long: its path has 4096 bytes, more than the 4095"},
      {"'" + good + "' '" + Path("missing/x.mp2") + "'",
       "cannot create output in " + Path("missing") + ": No such file or directory"},
      {"-O '" + Path("out") + "' '" + good + "' '" + Path("sub.wav") + "'",
       Path("out/sub.mp2") + ": is a directory"},
      {"'" + good + "' '" + Path("file/x.mp2") + "'",
       "cannot create output in " + Path("file") + ": Not a directory"},
      {"'" + good + "' '" + Path("out") + "'", Path("out") + ": is a directory"},
  };
  for (const Case& k : cases) {
    const Outcome r = Aenc(k.args);
    EXPECT_EQ(r.status, 3) << k.args << ": " << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << k.args << ": " << r.err;
    EXPECT_FALSE(Exists(Path("out/good.mp2"))) << k.args;
    EXPECT_FALSE(Exists(Path("good.mp2"))) << k.args;
    EXPECT_EQ(Leftovers("\\."), 0) << k.args;
  }
  if (geteuid() != 0) {  // root writes anywhere
    ASSERT_EQ(chmod(Path("out").c_str(), 0555), 0);
    const Outcome r = Aenc("-O '" + Path("out") + "' '" + good + "'");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("cannot create output in " + Path("out") + ": Permission denied"),
              std::string::npos)
        << r.err;
    chmod(Path("out").c_str(), 0755);
  }
}

TEST_F(Cli, ControlCharactersInNamesAreShownEscaped) {
  // A newline and an escape sequence that would colour the terminal red.
  const std::string raw = "two\nlines\x1b[31m";
  const std::string in = Wav(raw + ".wav", 11025, 1);  // resampled: a notice names it
  { std::ofstream(Path(raw + ".txt")) << "no audio here"; }
  { std::ofstream(Path("tab\tbed.txt")) << "no audio here"; }
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  const std::string shown = "$'" + dir_ + "/two\\nlines\\x1B[31m";
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> messages;
  } cases[] = {
      {"'" + in + "'", 0, {"aenc: " + shown + ".wav': resampling 11025 Hz to 22050 Hz"}},
      {"'" + in + "'", 3, {"aenc: " + shown + ".mp2': file exists"}},
      {"'" + Path(raw + ".txt") + "'", 2, {"aenc: " + shown + ".txt': cannot read audio"}},
      {"--verbose -f '" + in + "' '" + Path("plain.mp2") + "'",
       0,
       {"aenc: " + shown + ".wav' -> " + Path("plain.mp2") + ": "}},
      {"-O '" + Path("out") + "' '" + in + "' '" + Path("tab\tbed.txt") + "'",
       2,
       {"aenc: " + shown + ".wav' -> $'" + dir_ + "/out/two\\nlines\\x1B[31m.mp2'\n",
        "1 of 2 inputs failed: $'" + dir_ + "/tab\\tbed.txt'\n"}},
      {"-O '" + Path("out") + "' '" + in + "' '" + Path(raw + ".txt") + "'",
       1,
       {shown + ".wav' and " + shown + ".txt' would both be written to $'" + dir_ +
        "/out/two\\nlines\\x1B[31m.mp2'"}},
      // Option values are shown the same way.
      {"-m '\x1b[31m' '" + in + "'", 1, {"aenc: -m/--mode: invalid value $'\\x1B[31m' ("}},
  };
  for (const Case& k : cases) {
    const Outcome r = Aenc(k.args);
    EXPECT_EQ(r.status, k.status) << k.args << ": " << r.err;
    for (const std::string& m : k.messages)
      EXPECT_NE(r.err.find(m), std::string::npos) << m << " in " << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    // Every line is a message of its own.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.rfind("aenc: ", 0) == 0 || line.rfind("Try 'aenc --help'", 0) == 0) << line;
    }
  }
}

#ifndef AENC_CLI_SANITIZED
// Runs the command under sh with a limit (ulimit arguments) and returns its
// status and its largest resident size in kilobytes.
struct Limited {
  int status;
  long maxRssKb;
};
Limited RunLimited(const std::string& limit, const std::string& args, const std::string& err) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string cmd =
        "ulimit " + limit + " && exec " + AENC_CLI + " " + args + " 2>'" + err + "'";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  wait4(pid, &raw, 0, &usage);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), usage.ru_maxrss};
}

TEST_F(Cli, SegmentsNeedLittleMemoryAndFewerThreadsWhenRefused) {
  // Five minutes at 384 kbit/s: a 14 MB stream, which -j 4 once held in
  // memory. 48 kHz keeps the joined stream byte for byte the single one.
  const std::string in = Wav("long.wav", 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 300.0);
  // (The child's peak counts what it shared with this process before its
  // exec: nothing large is held here while it runs.)
  const Limited big =
      RunLimited("-c 0", "-b 384 -j 4 '" + in + "' '" + Path("four.mp2") + "'", Path("err.txt"));
  ASSERT_EQ(big.status, 0);
  EXPECT_LT(big.maxRssKb, 12 * 1024) << "resident memory grows with the stream";
  ASSERT_EQ(Aenc("-b 384 '" + in + "' '" + Path("one.mp2") + "'").status, 0);
  const std::vector<uint8_t> one = Read(Path("one.mp2"));
  ASSERT_GT(one.size(), 14'000'000u);
  EXPECT_EQ(Read(Path("four.mp2")), one);
  // 40 MB of address space leaves room for a few threads' stacks, not 64.
  const Limited few = RunLimited("-v 40000", "-b 384 -j 64 '" + in + "' '" + Path("many.mp2") + "'",
                                 Path("err.txt"));
  std::ifstream e(Path("err.txt"));
  const std::string err((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
  ASSERT_EQ(few.status, 0) << err;
  EXPECT_NE(err.find("of 64 threads"), std::string::npos) << err;
  EXPECT_EQ(Read(Path("many.mp2")), one);
  EXPECT_EQ(Leftovers("\\."), 0);
}
#endif

}  // namespace
