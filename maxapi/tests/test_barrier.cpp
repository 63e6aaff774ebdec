// Frees and connections under a system call filter that lets the process
// barrier's registration pass and refuses the barrier (as a sandbox that
// filters by argument does), installed before the library loads or after:
// the program that makes them ends, each free returned, or stops saying why.
#include "testing/memory.h"
#include "testing/run.h"

#include <gtest/gtest.h>

#include <linux/membarrier.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace {

// Runs the filtered program with its arguments; kills it once it has run
// the bound (stretched to the build and the load) without printing (it
// prints only as it ends: a free never returned).
tavotest::RunResult run_child(const char *refuse, const char *when, double bound)
{
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  opts.silenceBound = bound;
  return tavotest::run({MAXAPI_BARRIER_CHILD, refuse, when}, opts);
}

TEST(Barrier, RefusedAfterItsRegistration)
{
  struct Case {
    const char *name;
    const char *refuse;
    const char *when;
    bool stops; // the stand-in refused too or lacking, after sends relied on the barrier
  };
  // The build under ThreadSanitizer makes no barrier: every run ends.
#if defined(TAVO_TEST_TSAN)
  const bool barrier = false;
#else
  const bool barrier = true;
#endif
  // A kernel whose processors may run without the tick lacks the process-wide
  // barrier: there a refusal after the library loaded stops too.
  const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  const bool global = commands > 0 && (commands & MEMBARRIER_CMD_GLOBAL);
  const Case cases[] = {
      {"refused after the library loaded", "barrier", "after", barrier && !global},
      {"refused as the library loads", "barrier", "before", false},
      {"refused with its stand-in as the library loads", "both", "before", false},
      {"refused with its stand-in after the library loaded", "both", "after", barrier},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const tavotest::RunResult r = run_child(c.refuse, c.when, 120);
    ASSERT_FALSE(r.silenced) << "still running after " << r.silentSeconds
                             << " s: a free never returned\n"
                             << r.out;
    if (r.status == 77)
      GTEST_SKIP() << "no system call filter here: " << r.out;
    if (c.stops) {
      EXPECT_EQ(r.status, 128 + SIGABRT) << r.out;
      EXPECT_NE(r.out.find("refused the process barrier"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_NE(r.out.find("frees done, 0 sends after a free"), std::string::npos) << r.out;
    }
  }
}

} // namespace
