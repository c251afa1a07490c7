// SPDX-License-Identifier: MIT
// Threads for parallel encodes.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace aenc::cli {

// Starts up to count threads running work. Where the system refuses more
// (a process limit, no memory), fewer are started, possibly none: work is
// written to share its tasks among whoever runs it, the caller included.
std::vector<std::thread> StartWorkers(unsigned count, const std::function<void()>& work);

}  // namespace aenc::cli
