// The test programs' memory watcher: a run within the bound keeps its exit
// status and says its peak; a run whose processes together pass the bound,
// a child's child included, is killed and names the bound.
#include <gtest/gtest.h>

#include <string>

#include "testing/run.h"
#include "testing/tempdir.h"

namespace {

// python3 holding `mib` MiB of written bytes, then sleeping for `seconds`.
std::string holding(int mib, int seconds)
{
  return std::string(TAVO_PYTHON) + " -c \"import time; b = bytes([1]) * (" + std::to_string(mib) +
         " << 20); time.sleep(" + std::to_string(seconds) + ")\"";
}

tavotest::RunResult watched(const std::string &shell, std::vector<std::string> env = {})
{
  tavotest::RunOptions opts;
  opts.env = std::move(env);
  return tavotest::run({TAVO_MEMWATCH, "/bin/sh", "-c", shell}, opts);
}

TEST(Memwatch, ARunWithinTheBoundKeepsItsStatusAndOutput)
{
  struct Case {
    const char *shell;
    int status;
  } const cases[] = {
      {"echo out; echo err >&2; exit 0", 0},
      {"echo out; echo err >&2; exit 3", 3},
      {"echo out; echo err >&2; kill -TERM $$", 128 + 15},
  };
  for (const Case &c : cases) {
    const auto r = watched(c.shell);
    EXPECT_EQ(r.status, c.status) << c.shell << "\n" << r.err;
    EXPECT_EQ(r.out, "out\n") << c.shell;
    EXPECT_EQ(r.err, "err\n") << c.shell;
  }
}

TEST(Memwatch, ARunPastTheBoundIsKilledWithItsChildren)
{
  // The memory is held by a child of the shell, which waits for it: both go.
  // Without the kill the run would last 300 s.
  const auto r = watched(holding(256, 300) + "; echo survived", {"TAVO_TEST_MEMORY_MB=64"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out.find("survived"), std::string::npos);
  EXPECT_NE(r.err.find("past the bound of 64 MiB a test may hold"), std::string::npos) << r.err;
}

TEST(Memwatch, ThePeakOfTheLargestProcessIsLogged)
{
  tavotest::TempFolder dir;
  const std::string log = dir.file("peaks.txt");
  const auto r = watched(holding(100, 0), {"TAVO_TEST_PEAK_LOG=" + log});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = tavotest::readFile(log);
  // "<KiB> /bin/sh -c <command>", the KiB those of the python3 child.
  const long kib = std::stol(text);
  EXPECT_GE(kib, 100L << 10) << text;
  EXPECT_LT(kib, 1L << 20) << text;
  EXPECT_NE(text.find(" /bin/sh -c "), std::string::npos) << text;
}

} // namespace
