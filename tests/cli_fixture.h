// SPDX-License-Identifier: MIT
// The fixture of the command's tests: a scratch directory, the command run
// through the shell, test signals written by libsndfile.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "decoders.h"

namespace aenc::test {

struct Outcome {
  int status;
  std::string err;
};

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/aenc-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  Outcome Aenc(const std::string& args, const std::string& redirect = "") {
    const std::string errFile = Path("stderr.txt");
    const std::string cmd =
        std::string(AENC_CLI) + " " + args + " " + redirect + " 2>'" + errFile + "'";
    const int raw = std::system(cmd.c_str());
    std::ifstream in(errFile);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), err};
  }

  // A chord at rate, written by libsndfile in format: channel c is a sine of
  // 440 + 110 c Hz. map, when given, is the channel layout to store.
  std::string Wav(const std::string& name, int rate = 44100, int channels = 2,
                  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, double seconds = 1.0,
                  double amplitude = 0.3, const std::vector<int>& map = {}) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    const std::string path = Path(name);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!map.empty()) {
      EXPECT_EQ(sf_command(f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(map.data()),
                           static_cast<int>(map.size() * sizeof(int))),
                SF_TRUE);
    }
    const int n = static_cast<int>(rate * seconds);
    std::vector<float> v(static_cast<size_t>(n) * channels);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        v[static_cast<size_t>(i) * channels + c] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * (440.0 + 110.0 * c) * i / rate));
      }
    }
    sf_writef_float(f, v.data(), n);
    sf_close(f);
    return path;
  }

  // Runs the command with standard input from a pipe that this process
  // fills with bytes and closes (a stream of unknown length, like another
  // program's output), standard output into stdoutPath.
  Outcome AencPiped(const std::string& args, const std::vector<uint8_t>& bytes,
                    const std::string& stdoutPath = "/dev/null") {
    const std::string errFile = Path("stderr.txt");
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
      const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      execl("/bin/sh", "sh", "-c", (std::string("exec ") + AENC_CLI + " " + args).c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    signal(SIGPIPE, SIG_IGN);
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fds[1]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    std::ifstream in(errFile);
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), err};
  }

  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }
  // Entries of the directory whose names match prefix (a regular expression
  // anchored at the start), this count's own file left out: the shell may
  // create it before or after ls reads the directory.
  int Leftovers(const std::string& prefix) {
    const std::string cmd = "ls -A '" + dir_ + "' | grep -v '^count.txt$' | grep -c '^" + prefix +
                            "' > '" + Path("count.txt") + "'";
    std::system(cmd.c_str());
    std::ifstream in(Path("count.txt"));
    int n = 0;
    in >> n;
    return n;
  }

  std::string dir_;
};

inline double Rms(const Decoded& d, int channel) {
  double s = 0;
  size_t n = 0;
  for (size_t i = channel + 4096 * d.channels; i + 4096 * d.channels < d.pcm.size();
       i += d.channels, ++n)
    s += d.pcm[i] * d.pcm[i];
  return n ? std::sqrt(s / n) : 0.0;
}

// Starts aenc with standard input from a FIFO that the test feeds, so that
// the encode is in progress for as long as the test wants.
struct Fed {
  pid_t pid = -1;
  int fifo = -1;
};

inline Fed StartFedFromFifo(const std::string& fifoPath, const std::string& args,
                            const std::string& errFile) {
  Fed f;
  mkfifo(fifoPath.c_str(), 0600);
  f.pid = fork();
  if (f.pid == 0) {
    const int in = open(fifoPath.c_str(), O_RDONLY);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(err, 2);
    execl("/bin/sh", "sh", "-c", (std::string("exec ") + AENC_CLI + " " + args).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  f.fifo = open(fifoPath.c_str(), O_WRONLY);
  return f;
}

inline int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace aenc::test
