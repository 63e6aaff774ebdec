// The bound of a wait on wall time follows the build and the machine's load,
// and a program that stalls is still killed at it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "testing/run.h"
#include "testing/wait.h"

namespace {

TEST(HangBound, StretchesByTheLoadOverTheProcessors)
{
  struct Case {
    double load;
    long processors;
    double stretch;
  };
  const Case cases[] = {
      {3, 15, 1},     // a machine below its cores
      {15, 15, 1},    // at its cores
      {75, 15, 5},    // four busy loops a core beside the tests
      {90, 8, 11.25}, // a smaller machine
      {0, 15, 1},
      {-1, 15, 1},
      {std::numeric_limits<double>::quiet_NaN(), 15, 1},
      {std::numeric_limits<double>::infinity(), 15, 1},
      {30, 0, 1}, // the processors unknown
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(tavotest::loadStretch(c.load, c.processors), c.stretch)
        << c.load << " on " << c.processors;
}

TEST(HangBound, IsTheBaseTimesTheBuildsSlowdownAtLeast)
{
  const double base = 10;
  const double bound = tavotest::hangBound(std::chrono::seconds(10)).count();
  EXPECT_GE(bound, base * tavotest::kBuildSlowdown);
  EXPECT_TRUE(std::isfinite(bound));
  EXPECT_GE(tavotest::hangSeconds(std::chrono::seconds(10)), static_cast<long>(bound));
  EXPECT_EQ(tavotest::hangText(std::chrono::milliseconds(500), 1000).back(), '0');
}

// A wait for what never comes ends, false, once the stretched bound has
// passed, asked again as it ran out.
TEST(HangBound, AWaitForWhatNeverComesEndsFalseAtTheBound)
{
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tavotest::waitUntil([] { return false; }, std::chrono::milliseconds(20)));
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited.count(), 0.02 * tavotest::kBuildSlowdown);
}

// A silence bound longer than an int of milliseconds lets a program that
// prints and ends run to its end.
TEST(HangBound, ALongSilenceBoundWaitsForTheEnd)
{
  tavotest::RunOptions opts;
  opts.silenceBound = 1e9;
  const tavotest::RunResult r = tavotest::run({"/bin/echo", "x"}, opts);
  EXPECT_FALSE(r.silenced);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x\n");
}

// A maxhost script that stalls (an await of what never comes) is killed once
// it has printed nothing for the stretched bound, not before.
TEST(HangBound, AStalledScriptIsKilledAtTheSilenceBound)
{
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  opts.silenceBound = 0.5;
  const tavotest::RunResult r = tavotest::runMaxhostScript(
      "obj x maxapi.prepend\nsend x list 1 2\nawait x[0] never 100000000\n", opts);
  EXPECT_TRUE(r.silenced) << r.out;
  EXPECT_EQ(r.status, 128 + 9) << r.out;
  EXPECT_GE(r.silentSeconds, 0.5 * tavotest::kBuildSlowdown);
  EXPECT_EQ(r.out, "x[0]: list 1 2\n");
}

} // namespace
