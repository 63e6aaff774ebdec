// A test body run in a process of its own, in which nothing ran before (the
// first use of a table or of a thread's storage among the calls it makes).
#ifndef TESTING_FRESH_H
#define TESTING_FRESH_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavotest {

// body() returns what went wrong, empty when nothing did: the child writes
// it on its error stream and exits with 1, else with 0.
template <class Body> void inFreshProcess(Body body)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failure = body();
        if (!failure.empty())
          std::fprintf(stderr, "%s\n", failure.c_str());
        std::fflush(stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace tavotest

#endif
