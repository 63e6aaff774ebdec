// Peak-memory bounds for tests. ThreadSanitizer's shadow memory makes every
// page a process touches count several times in its resident size, so a bound
// written for the plain build is widened there. The live heap is counted by
// the allocator in use: glibc's, or a sanitizer's own.
#pragma once

#include <cstddef>

#include "testing/sanitizers.h"

#if defined(TAVO_TEST_SANITIZER_HEAP)
// The sanitizer runtimes' count (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace tavotest {

// The sanitizers run code several times slower: long inputs are cut there.
#if defined(TAVO_TEST_SANITIZER_HEAP)
inline constexpr bool kSanitizedHeap = true;
#else
inline constexpr bool kSanitizedHeap = false;
#endif

// Bytes the process's live heap allocations hold now.
inline std::size_t liveHeapBytes()
{
#if defined(TAVO_TEST_SANITIZER_HEAP)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

#if defined(TAVO_TEST_TSAN)
inline constexpr long kShadowFactor = 4;
#else
inline constexpr long kShadowFactor = 1;
#endif

// A bound on a peak resident size (KiB, as getrusage gives it).
inline constexpr long peakBoundKiB(long kib)
{
  return kib * kShadowFactor;
}

} // namespace tavotest
