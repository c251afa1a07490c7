// SPDX-License-Identifier: MIT
// The fixture of the command's tests: a scratch directory, the command run
// through the shell, test signals written by libsndfile.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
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

// The command with some of its standard descriptors on a pseudo-terminal,
// as at a user's terminal; the others as redirect (shell syntax) says. The
// terminal neither echoes nor rewrites what goes through it (no \r added
// to a \n), so what it shows is byte for byte what the command wrote.
struct OnTerminal {
  pid_t pid = -1;
  int master = -1;
  std::string shown;  // what the terminal showed, gathered by Wait
  // Gathers what the terminal shows until the command has ended; returns
  // its exit status (128 + N for signal N).
  int Wait() {
    int raw = 0;
    bool ended = false;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (!ended && std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
        ADD_FAILURE() << "the command did not end; killed";
        kill(pid, SIGKILL);
      }
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, ended ? 0 : 50) > 0 && (p.revents & POLLIN)) {
        char block[4096];
        const ssize_t n = read(master, block, sizeof block);
        if (n > 0) {
          shown.append(block, static_cast<size_t>(n));
          continue;
        }
      }
      if (ended) break;  // nothing left to read
      ended = waitpid(pid, &raw, WNOHANG) == pid;
    }
    close(master);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  // Reads what the terminal shows until it holds text, or a few seconds
  // have passed.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 500 && shown.find(text) == std::string::npos; ++i) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
        char block[4096];
        const ssize_t n = read(master, block, sizeof block);
        if (n > 0) shown.append(block, static_cast<size_t>(n));
      }
    }
    return shown.find(text) != std::string::npos;
  }
  // Types at the terminal.
  void Type(const std::string& text) const {
    EXPECT_EQ(write(master, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
};

inline OnTerminal StartOnTerminal(const std::string& args, std::initializer_list<int> descriptors,
                                  const std::string& redirect = "") {
  OnTerminal t;
  t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(t.master, 0);
  EXPECT_EQ(grantpt(t.master), 0);
  EXPECT_EQ(unlockpt(t.master), 0);
  // Set up before the command starts, so that nothing typed meets the
  // default settings.
  const int fd = open(ptsname(t.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  termios tio{};
  tcgetattr(fd, &tio);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(fd, TCSANOW, &tio);
  const std::vector<int> onTerminal(descriptors);
  t.pid = fork();
  if (t.pid == 0) {
    for (int d : onTerminal) dup2(fd, d);  // without O_CLOEXEC
    execl("/bin/sh", "sh", "-c",
          (std::string("exec ") + AENC_CLI + " " + args + " " + redirect).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fd);
  return t;
}

inline int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace aenc::test
