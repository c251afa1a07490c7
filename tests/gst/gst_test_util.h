// SPDX-License-Identifier: MIT
// What the element's tests share: running a command, files, and the DAB
// stream reader aenc-dab-info run on a stream.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// The DAB tests need the reader, which is built with the tools.
#define AENC_REQUIRE_DAB_INFO() \
  if (std::string(AENC_DAB_INFO).empty()) GTEST_SKIP() << "aenc-dab-info is not built"

namespace aenc::gsttest {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// A temporary file name of this process (ctest runs the tests in parallel).
inline std::string TempFile(const std::string& name) {
  return testing::TempDir() + "aenc-gst-" + std::to_string(getpid()) + "-" + name;
}

// Runs a shell command, capturing its standard output and error.
inline Outcome Shell(const std::string& command) {
  const std::string errFile = TempFile("stderr.txt");
  Outcome r;
  FILE* p = popen((command + " 2>'" + errFile + "'").c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream e(errFile);
  r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  std::remove(errFile.c_str());
  return r;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// aenc-dab-info's report on a stream file: its exit status and its lines.
struct DabReport {
  int status = -1;
  std::vector<std::string> lines;
  std::string err;
  // The lines that start with the word (e.g. "label", "slide").
  std::vector<std::string> With(const std::string& word) const {
    std::vector<std::string> found;
    for (const std::string& l : lines)
      if (l.compare(0, word.size() + 1, word + " ") == 0) found.push_back(l);
    return found;
  }
  // The number after "name " in the summary line, -1 if absent.
  long Summary(const std::string& name) const {
    const std::vector<std::string> s = With("summary");
    if (s.empty()) return -1;
    const size_t at = s.back().find(" " + name + " ");
    return at == std::string::npos ? -1 : std::stol(s.back().substr(at + name.size() + 2));
  }
};

// Runs aenc-dab-info on a file, saving the slides into slidesDir when given.
inline DabReport DabInfoOnFile(const std::string& file, const std::string& slidesDir = "") {
  std::string command = std::string("'") + AENC_DAB_INFO + "' '" + file + "'";
  if (!slidesDir.empty()) command += " --slides '" + slidesDir + "'";
  const Outcome o = Shell(command);
  DabReport r;
  r.status = o.status;
  r.err = o.err;
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);) r.lines.push_back(line);
  return r;
}

// The same on a stream in memory.
inline DabReport DabInfo(const std::vector<uint8_t>& stream, const std::string& slidesDir = "") {
  const std::string file = TempFile("dab.mp2");
  WriteFile(file, stream);
  DabReport r = DabInfoOnFile(file, slidesDir);
  std::remove(file.c_str());
  return r;
}

}  // namespace aenc::gsttest
