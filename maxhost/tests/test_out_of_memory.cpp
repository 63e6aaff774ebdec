// maxhost when memory runs out: with each of its operator news after the
// layer has loaded failing in turn (a library preloaded into it), a run ends
// as the script's lines make it, says what it could not do, or writes the
// whole lines printed so far and ends with "maxhost: out of memory" and
// status 3; never an abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

constexpr long kMostAllocations = 20000;

// Standard output and error apart; the sanitizer's runtime need not come
// first among the libraries with another one preloaded.
tavotest::RunResult runFailingAt(const std::string &script, long n, const std::string &mark)
{
  tavotest::RunOptions opts;
  opts.env = {"LD_PRELOAD=" MAXHOST_FAILING_NEW,
              "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  if (n >= 0) {
    opts.env.push_back("MAXHOST_TEST_FAIL_NEW=" + std::to_string(n));
    opts.env.push_back("MAXHOST_TEST_FAIL_MARK=" + mark);
  }
  return tavotest::runMaxhost(script, opts);
}

bool startsWithLines(const std::string &text, const std::string &prefix)
{
  return text.size() <= prefix.size() && prefix.compare(0, text.size(), text) == 0 &&
         (text.empty() || text.back() == '\n');
}

// clang links AddressSanitizer's runtime into the executable, whose operator
// new then comes before any preloaded one.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAXHOST_NEW_NOT_PRELOADABLE 1
#endif
#endif

TEST(MaxhostOutOfMemory, EachFailedAllocationEndsTheRunSayingSo)
{
#ifdef MAXHOST_NEW_NOT_PRELOADABLE
  GTEST_SKIP() << "maxhost's operator new is the sanitizer's, not the preloaded one";
#endif
  tavotest::TempFolder dir;
  const std::string script = dir.file("script.maxhost");
  // Reading, parsing, a creation, messages through an outlet, printing.
  tavotest::writeFile(script, "# a comment\n"
                              "obj p maxapi.prepend hello\n"
                              "send p list 1 2\n"
                              "send p set world there\n"
                              "send p 5\n");
  const tavotest::RunResult whole = runFailingAt(script, -1, "");
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(whole.out, "p[0]: hello 1 2\np[0]: world there 5\n");
  const std::string mark = dir.file("fired");
  int endedForMemory = 0;
  long n = 0;
  for (; n < kMostAllocations; ++n) {
    std::remove(mark.c_str());
    const tavotest::RunResult r = runFailingAt(script, n, mark);
    const bool fired = access(mark.c_str(), F_OK) == 0;
    const std::string at = "operator new " + std::to_string(n) + " failing: status " +
                           std::to_string(r.status) + ", out:\n" + r.out + "err:\n" + r.err;
    if (!fired) {
      EXPECT_EQ(r.status, 0) << at;
      EXPECT_EQ(r.out, whole.out) << at;
      break;
    }
    if (r.status == 3) {
      ++endedForMemory;
      EXPECT_EQ(r.err, "maxhost: out of memory\n") << at;
      EXPECT_TRUE(startsWithLines(r.out, whole.out)) << at;
    } else if (r.status == 1) {
      // A line the failure made fail, named.
      EXPECT_NE(r.out.find("line "), std::string::npos) << at;
    } else {
      // Gone on, saying what was lost.
      EXPECT_EQ(r.status, 0) << at;
      EXPECT_NE(r.out.find("out of memory"), std::string::npos) << at;
    }
    if (HasFailure())
      break;
  }
  EXPECT_LT(n, kMostAllocations);
  EXPECT_GT(endedForMemory, 0);
}

} // namespace
