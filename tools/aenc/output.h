// Safe output: the stream goes to a temporary file beside the target and is
// renamed into place only when the encode succeeded.
#pragma once

#include <cstddef>
#include <string>

namespace aenc::cli {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes an uncommitted temporary file
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "-" is standard output. An existing regular file is replaced only with
  // force; devices and pipes are written directly. Returns false with error.
  bool Open(const std::string& target, bool force, std::string& error);
  bool Write(const void* data, size_t bytes, std::string& error);
  // Flushes and renames into place.
  bool Commit(std::string& error);
  void Abort();

 private:
  std::string target_, temp_;
  int fd_ = -1;
  int slot_ = -1;  // in the interrupt handler's list of temporary files
  bool direct_ = false, committed_ = false;
};

// Installs SIGINT/SIGTERM handlers that remove every temporary file still
// open and end the process with status 128 + signal.
void InstallInterruptHandlers();

}  // namespace aenc::cli
