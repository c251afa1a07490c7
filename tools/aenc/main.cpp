// SPDX-License-Identifier: MIT
// aenc: MPEG-1 Audio Layer I/II encoder for the command line, built on the
// library's public C interface.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "encode_job.h"
#include "input.h"
#include "names.h"
#include "options.h"
#include "output.h"
#include "workers.h"

using namespace aenc::cli;

namespace {

// What names a file whatever the spelling: its device and inode when it
// exists, else its directory's and its own name in it.
struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;
  bool operator==(const FileKey&) const = default;
};

FileKey KeyOf(const std::string& path) {
  const std::string resolved = ResolveLinks(path);
  struct stat st {};
  if (stat(resolved.c_str(), &st) == 0) return {st.st_dev, st.st_ino, ""};
  const size_t slash = resolved.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  if (stat(dir.c_str(), &st) == 0) return {st.st_dev, st.st_ino, name};
  return {0, 0, resolved};
}

// Refuses a run that would write over one of its own inputs, or write two
// inputs to one output; the message names the inputs.
bool CheckOutputs(const Options& o, const std::vector<std::string>& outputs) {
  std::vector<std::pair<dev_t, ino_t>> inputs;
  for (const std::string& in : o.inputs) {
    struct stat st {};
    const int r = in == "-" ? fstat(STDIN_FILENO, &st) : stat(in.c_str(), &st);
    inputs.emplace_back(r == 0 && S_ISREG(st.st_mode) ? st.st_dev : 0,
                        r == 0 && S_ISREG(st.st_mode) ? st.st_ino : 0);
  }
  std::vector<FileKey> keys;
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i] == "-") {
      keys.push_back({0, 0, "-"});
      continue;
    }
    struct stat st {};
    if (stat(outputs[i].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      for (size_t k = 0; k < inputs.size(); ++k) {
        if (inputs[k].second != 0 && inputs[k] == std::make_pair(st.st_dev, st.st_ino)) {
          std::fprintf(stderr, "aenc: %s: the output is the input %s; refusing to write over it\n",
                       ShownName(outputs[i]).c_str(), ShownInput(o.inputs[k]).c_str());
          return false;
        }
      }
      // "aenc -f *.wav" with two files takes the second for the output.
      if (!o.output.empty() && IsEncodableAudioFile(outputs[i])) {
        std::fprintf(stderr,
                     "aenc: %s: the output is an audio file, not an MPEG audio stream; refusing to "
                     "write over it (several inputs need -O/--output-dir DIR)\n",
                     ShownName(outputs[i]).c_str());
        return false;
      }
    }
    keys.push_back(KeyOf(outputs[i]));
    for (size_t j = 0; j < i; ++j) {
      if (keys[j] == keys[i] && outputs[i] != "-") {
        std::fprintf(stderr,
                     "aenc: %s and %s would both be written to %s; encode them into different "
                     "directories or one at a time\n",
                     ShownInput(o.inputs[j]).c_str(), ShownInput(o.inputs[i]).c_str(),
                     ShownName(outputs[i]).c_str());
        return false;
      }
    }
  }
  return true;
}

int Run(int argc, char** argv) {
  Options o;
  bool done = false;
  const int parsed = ParseOptions(argc, argv, o, done);
  if (parsed != kOk || done) return parsed;

  // Audio typed at a terminal is no audio, and a stream shown on one
  // garbles it; -f is for those who mean it.
  if (!o.force) {
    for (const std::string& in : o.inputs) {
      if (in == "-" && isatty(STDIN_FILENO)) {
        std::fprintf(stderr,
                     "aenc: standard input is a terminal; refusing to read audio from it (use "
                     "-f/--force to read it anyway)\n");
        return kUsage;
      }
    }
  }
  // -O DIR is created when it is missing, as mkdir -p does, once every
  // output has passed its checks.
  bool createDirectory = false;
  if (!o.outputDir.empty()) {
    struct stat st {};
    if (stat(o.outputDir.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "aenc: -O/--output-dir: %s exists and is not a directory\n",
                     ShownName(o.outputDir).c_str());
        return kOutputError;
      }
    } else if (errno == ENOENT) {
      createDirectory = true;
    } else {
      std::fprintf(stderr, "aenc: -O/--output-dir: %s: %s\n", ShownName(o.outputDir).c_str(),
                   std::strerror(errno));
      return kOutputError;
    }
  }
  const size_t count = o.inputs.size();
  std::vector<std::string> outputs;
  for (const std::string& in : o.inputs)
    outputs.push_back(count == 1 && !o.output.empty() ? o.output : OutputNameFor(in, o));
  if (!o.force) {
    for (const std::string& out : outputs) {
      if (out == "-" && isatty(STDOUT_FILENO)) {
        std::fprintf(stderr,
                     "aenc: standard output is a terminal; refusing to write the encoded stream "
                     "to it (name an output file, or use -f/--force to write it anyway)\n");
        return kUsage;
      }
    }
  }
  if (!CheckOutputs(o, outputs)) return kUsage;
  // Every output name is checked before anything is encoded: a name too
  // long or a directory that cannot be written would otherwise fail only
  // once its input is encoded.
  for (const std::string& out : outputs) {
    std::string error;
    if (!CheckOutputName(out, createDirectory, error)) {
      std::fprintf(stderr, "aenc: %s\n", error.c_str());
      return kOutputError;
    }
  }
  if (createDirectory) {
    std::string error;
    if (!MakeDirectories(o.outputDir, error)) {
      std::fprintf(stderr, "aenc: -O/--output-dir: cannot create %s\n", error.c_str());
      return kOutputError;
    }
  }
  InstallInterruptHandlers();

  if (count == 1) {
    const bool progress = !o.quiet && isatty(STDERR_FILENO);
    // -j N on one input: pieces on N threads (by default every core; the
    // stream is the same whatever N is).
    unsigned threads =
        o.jobs > 0 ? static_cast<unsigned>(o.jobs) : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    if (threads > 64) threads = 64;
    const JobResult r = EncodeFile(o.inputs[0], outputs[0], o, progress, static_cast<int>(threads));
    if (r.status != kOk) std::fprintf(stderr, "aenc: %s\n", r.error.c_str());
    return r.status;
  }

  // A batch: one encoder context per worker; the main thread works too.
  unsigned jobs = o.jobs > 0 ? static_cast<unsigned>(o.jobs) : std::thread::hardware_concurrency();
  if (jobs == 0) jobs = 1;
  if (jobs > count) jobs = static_cast<unsigned>(count);
  if (jobs > 64) jobs = 64;
  std::vector<JobResult> results(count);
  std::atomic<size_t> next{0};
  std::mutex printing;
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) {
      results[i] = EncodeFile(o.inputs[i], outputs[i], o, false);
      std::lock_guard<std::mutex> lock(printing);
      if (results[i].status != kOk) {
        std::fprintf(stderr, "aenc: %s\n", results[i].error.c_str());
      } else if (!o.quiet) {
        std::fprintf(stderr, "aenc: %s -> %s\n", ShownInput(o.inputs[i]).c_str(),
                     ShownName(outputs[i]).c_str());
      }
    }
  };
  std::vector<std::thread> threads = StartWorkers(jobs - 1, work);
  work();
  for (std::thread& t : threads) t.join();

  int status = kOk;
  std::string failed;
  size_t failures = 0;
  for (size_t i = 0; i < count; ++i) {
    if (results[i].status == kOk) continue;
    if (status == kOk) status = results[i].status;
    failed += (failures++ ? ", " : "") + ShownInput(o.inputs[i]);
  }
  if (failures > 0)
    std::fprintf(stderr, "aenc: %zu of %zu inputs failed: %s\n", failures, count, failed.c_str());
  return status;
}

}  // namespace

// No input or option can make the command abort: whatever is thrown ends
// here with a message and the status of its kind.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "aenc: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "aenc: %s\n", e.what());
  }
  return kOutputError;
}
