// A chain of "tavo thru" boxes deeper than the host's stack holds, run through
// maxhost: the message stops with one "stack overflow" line, the run goes on,
// and a short chain afterwards delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/run.h"

namespace {

TEST(DeepChains, TenThousandBoxesStopWithAStackOverflowAndTheRunGoesOn)
{
  const int depth = 10000;
  std::string script;
  for (int i = 0; i < depth; ++i)
    script += "obj t" + std::to_string(i) + " tavo thru\n";
  for (int i = 0; i + 1 < depth; ++i)
    script += "connect t" + std::to_string(i) + " 0 t" + std::to_string(i + 1) + " 0\n";
  script += "send t0 list 1 2\n"
            "obj a tavo thru\nobj b tavo thru\nconnect a 0 b 0\nsend a list 3 4\n";
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  // Each box holds its own lock while it passes the frame on: more locks at
  // once than ThreadSanitizer's deadlock detector follows (it stops the run).
  const char *tsan = std::getenv("TSAN_OPTIONS");
  opts.env = {std::string("TSAN_OPTIONS=") + (tsan ? tsan : "") + " detect_deadlocks=0"};
  const tavotest::RunResult r = tavotest::runMaxhostScript(script, opts);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
  const std::vector<std::string> lines = tavotest::lines(r.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "error: stack overflow"), 1) << r.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "b[0]: list 3 4"), 1) << r.out;
  const std::string last = "t" + std::to_string(depth - 1) + "[0]:";
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string &l) {
    return l.rfind(last, 0) == 0;
  })) << "the dropped message reached the chain's end";
}

} // namespace
