// SPDX-License-Identifier: MIT
// Safe output: the stream goes to a temporary file beside the target and is
// renamed into place only when the encode succeeded.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // force, and keeps its permissions; a symbolic link is written through to
  // the file it leads to; devices and pipes are written directly. Returns
  // false with error.
  bool Open(const std::string& target, bool force, std::string& error);
  // To a temporary file, output is gathered into blocks of kBlockBytes, one
  // system call each; to a device or pipe it goes out at once, so a stream
  // being listened to is not held back.
  bool Write(const void* data, size_t bytes, std::string& error);
  // Whether WriteAt may place bytes anywhere in the output: a temporary
  // file, not standard output, a device or a pipe.
  bool positional() const { return !direct_; }
  // Writes bytes at offset (positional outputs only, and never mixed with
  // Write), from any number of threads at once, and starts writing them to
  // the disk so that Commit has less to wait for.
  bool WriteAt(const void* data, size_t bytes, int64_t offset, std::string& error);
  // Flushes and renames into place.
  bool Commit(std::string& error);
  void Abort();
  // Where temporary data for this output belongs: beside the file, or for
  // standard output and devices $TMPDIR (/tmp).
  std::string scratchDirectory() const;

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;
  bool WriteOut(const char* p, size_t bytes, std::string& error);

  std::string target_, shown_, temp_;  // target_: with symbolic links followed
  std::vector<char> block_;
  int fd_ = -1;
  int slot_ = -1;  // in the interrupt handler's list of temporary files
  bool direct_ = false, committed_ = false;
};

// The path that path leads to through symbolic links, link by link; the
// file there need not exist.
std::string ResolveLinks(const std::string& path);

// Whether target can be created, checked before anything is encoded: its
// path and file name within the system's limits (PATH_MAX, NAME_MAX), and
// its directory there and writable (with directoryMayBeMissing, as for -O,
// the nearest directory above it that exists). "-", devices and pipes pass:
// they are written as they are. Returns false with error.
bool CheckOutputName(const std::string& target, bool directoryMayBeMissing, std::string& error);

// Creates the directory path and those above it that are missing, as
// mkdir -p does. Returns false with error, which names what failed.
bool MakeDirectories(const std::string& path, std::string& error);

// Installs handlers for every signal that would end the process: they
// remove every temporary file still open and end the process with status
// 128 + signal (faults and aborts by the signal itself, after the removal).
// Existing outputs stay as they were.
void InstallInterruptHandlers();

}  // namespace aenc::cli
