// Which sanitizer the build runs under: TAVO_TEST_TSAN for ThreadSanitizer,
// TAVO_TEST_SANITIZER_HEAP for it or AddressSanitizer (their own allocator).
#pragma once

#if defined(__SANITIZE_THREAD__)
#define TAVO_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVO_TEST_TSAN 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(TAVO_TEST_TSAN)
#define TAVO_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_TEST_SANITIZER_HEAP 1
#endif
#endif
