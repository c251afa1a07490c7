// SPDX-License-Identifier: MIT
// Hot loops are built twice, for AVX2 and for the baseline instruction set,
// and the loader picks one. Both compute exactly the same values: the vector
// width changes how many independent results are computed at once, never the
// order of the operations within any of them (and the compiler fuses no
// multiply-add: the library is built with -ffp-contract=off). Code written
// for AVX2 by hand follows the same rule, and fuses a multiply-add only where
// the product is exact (products of floats in the windowing sums, products
// by powers of two in the level conversion), so that it rounds as the
// separate addition does.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__ELF__) && \
    !defined(AENC_PORTABLE)
#define AENC_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define AENC_HOT_LOOP
#endif

// Code written by hand with x86 intrinsics for AVX2 (and FMA), chosen at run
// time; the portable build and other targets use the plain loops only.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(AENC_PORTABLE)
#define AENC_X86_INTRINSICS 1
#include <immintrin.h>
namespace aenc {
inline bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
inline bool CpuHasAvx2Fma() { return CpuHasAvx2() && __builtin_cpu_supports("fma"); }
}  // namespace aenc
#endif
