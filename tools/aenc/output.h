// Safe output: the stream goes to a temporary file beside the target and is
// renamed into place only when the encode succeeded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
  // To a temporary file, output is gathered into blocks of kBlockBytes, one
  // system call each; to a device or pipe it goes out at once, so a stream
  // being listened to is not held back.
  bool Write(const void* data, size_t bytes, std::string& error);
  // Flushes and renames into place.
  bool Commit(std::string& error);
  void Abort();

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;
  bool WriteOut(const char* p, size_t bytes, std::string& error);

  std::string target_, temp_;
  std::vector<char> block_;
  int fd_ = -1;
  int slot_ = -1;  // in the interrupt handler's list of temporary files
  bool direct_ = false, committed_ = false;
};

// Installs SIGINT/SIGTERM handlers that remove every temporary file still
// open and end the process with status 128 + signal.
void InstallInterruptHandlers();

}  // namespace aenc::cli
