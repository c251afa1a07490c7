// SPDX-License-Identifier: MIT
// One input encoded into one output through the library's C interface.
#pragma once

#include <string>

#include "options.h"

namespace aenc::cli {

struct JobResult {
  int status = kOk;
  std::string error;
};

// The output name for input: explicit, in outputDir, or beside the input
// with the extension replaced by .mp2 / .mp1.
std::string OutputNameFor(const std::string& input, const Options& options);

// showProgress: draw a progress bar on standard error. threads > 1 splits a
// seekable input into that many segments encoded in parallel.
JobResult EncodeFile(const std::string& input, const std::string& output, const Options& options,
                     bool showProgress, int threads = 1);

}  // namespace aenc::cli
