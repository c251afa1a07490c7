// SPDX-License-Identifier: MIT
// Helpers shared by the tests: a context that is closed when it goes out of
// scope, and access to the library's view of it.
#pragma once

#include <memory>

#include "aenc.h"
#include "interface/context.h"

namespace aenc::test {

class ScopedContext {
 public:
  ScopedContext() : host_(std::make_unique<AENCContext>()) { ok_ = AENCEntry_C(host_.get()); }
  ~ScopedContext() {
    uint32_t last = 0;
    int bits = 0;
    AENCClose_C(host_.get(), &last, &bits);
  }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

  AENCContext* get() { return host_.get(); }
  AENCContext* operator->() { return host_.get(); }
  Context& internal() { return ContextOf(host_.get()); }
  bool initialised() const { return ok_ == 1; }

 private:
  std::unique_ptr<AENCContext> host_;
  int ok_ = 0;
};

}  // namespace aenc::test
