// The reason of a failure on a thread's first use, each malloc failing in
// turn: glibc stops the process when the registration of a thread_local's
// destructor cannot allocate, so the reason is kept in plain storage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "safefile/safefile.h"
#include "testing/fresh.h"
#include "testing/noalloc.h"

namespace {

TEST(ReasonOutOfMemory, AThreadsFirstFailureNeverStopsTheProcess)
{
  if (!tavotest::noalloc::kMallocFails)
    GTEST_SKIP() << "the sanitizer owns malloc here";
  // In a process of its own: no thread has used the reason before.
  tavotest::inFreshProcess([]() -> std::string {
    std::string failure;
    bool fired = true;
    for (long n = 0; n < 1000 && fired && failure.empty(); ++n) {
      std::thread t([&] {
        safefile::File f;
        {
          tavotest::noalloc::FailMallocAt fail(n);
          safefile::clearLastReason();
          f.open("/"); // a folder: refused
          fired = fail.fired();
        }
        if (f.reason().empty() || safefile::lastReason() != f.reason())
          failure = "malloc " + std::to_string(n) + ": the reason \"" + safefile::lastReason() +
                    "\" for \"" + f.reason() + "\"";
      });
      t.join();
    }
    return failure;
  });
}

// A reason longer than the storage is cut at a character's start.
TEST(ReasonOutOfMemory, ALongReasonIsCutAtACharacter)
{
  safefile::File f;
  std::string reason(254, 'a');
  reason += "\xc3\xa9\xc3\xa9"; // "é" twice: the first one straddles byte 255
  f.fail(reason);
  EXPECT_EQ(std::string(safefile::lastReason()), std::string(254, 'a'));
  safefile::clearLastReason();
  EXPECT_EQ(std::string(safefile::lastReason()), "");
}

} // namespace
