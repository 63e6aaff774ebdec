// Peak-memory bounds for tests. ThreadSanitizer's shadow memory makes every
// page a process touches count several times in its resident size, so a bound
// written for the plain build is widened there.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TAVO_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVO_TEST_TSAN 1
#endif
#endif

namespace tavotest {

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
