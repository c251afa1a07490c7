// SPDX-License-Identifier: MIT
#include "workers.h"

#include <system_error>

namespace aenc::cli {

// Starts threads one by one, each with its own copy of work; a failure keeps those already
// running, which the caller must join.
std::vector<std::thread> StartWorkers(unsigned count, const std::function<void()>& work) {
  std::vector<std::thread> threads;
  try {
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return threads;
}

}  // namespace aenc::cli
