// aenc: MPEG-1 Audio Layer I/II encoder for the command line, built on the
// library's public C interface.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "encode_job.h"
#include "options.h"
#include "output.h"

using namespace aenc::cli;

int main(int argc, char** argv) {
  Options o;
  bool done = false;
  const int parsed = ParseOptions(argc, argv, o, done);
  if (parsed != kOk || done) return parsed;

  if (!o.outputDir.empty()) {
    struct stat st {};
    if (stat(o.outputDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      std::fprintf(stderr, "aenc: -O/--output-dir: %s is not a directory\n", o.outputDir.c_str());
      return kOutputError;
    }
  }
  InstallInterruptHandlers();

  const size_t count = o.inputs.size();
  if (count == 1) {
    const std::string output = o.output.empty() ? OutputNameFor(o.inputs[0], o) : o.output;
    const bool progress = !o.quiet && isatty(STDERR_FILENO);
    // -j N on one input: N segments on N threads.
    const JobResult r = EncodeFile(o.inputs[0], output, o, progress, o.jobs > 1 ? o.jobs : 1);
    if (r.status != kOk) std::fprintf(stderr, "aenc: %s\n", r.error.c_str());
    return r.status;
  }

  // A batch: one encoder context per worker.
  unsigned jobs = o.jobs > 0 ? static_cast<unsigned>(o.jobs) : std::thread::hardware_concurrency();
  if (jobs == 0) jobs = 1;
  if (jobs > count) jobs = static_cast<unsigned>(count);
  if (jobs > 64) jobs = 64;
  std::vector<JobResult> results(count);
  std::atomic<size_t> next{0};
  std::mutex printing;
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) {
      results[i] = EncodeFile(o.inputs[i], OutputNameFor(o.inputs[i], o), o, false);
      std::lock_guard<std::mutex> lock(printing);
      if (results[i].status != kOk) {
        std::fprintf(stderr, "aenc: %s\n", results[i].error.c_str());
      } else if (!o.quiet) {
        std::fprintf(stderr, "aenc: %s -> %s\n", o.inputs[i].c_str(),
                     OutputNameFor(o.inputs[i], o).c_str());
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();

  int status = kOk;
  std::string failed;
  size_t failures = 0;
  for (size_t i = 0; i < count; ++i) {
    if (results[i].status == kOk) continue;
    if (status == kOk) status = results[i].status;
    failed += (failures++ ? ", " : "") + o.inputs[i];
  }
  if (failures > 0)
    std::fprintf(stderr, "aenc: %zu of %zu inputs failed: %s\n", failures, count, failed.c_str());
  return status;
}
