// SPDX-License-Identifier: MIT
// malloc and friends wrapped for the allocation tests, each a program of its
// own so that the wrappers see nothing but the library under test: while
// `counting` every allocation is counted, while `failing` malloc and calloc
// return NULL. Include it in exactly one file of the program.
#pragma once

#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

static bool counting = false;
static bool failing = false;
static long allocations = 0;

extern "C" void* malloc(size_t n) {
  if (counting) ++allocations;
  if (failing) return nullptr;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  if (counting) ++allocations;
  if (failing) return nullptr;
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  if (counting) ++allocations;
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }
