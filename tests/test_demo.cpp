// The README's demo script, run by maxhost, prints exactly its expected text.
#include <gtest/gtest.h>

#include <string>

#include "testing/run.h"

namespace {

TEST(Demo, ScriptPrintsItsExpectedOutput)
{
  const std::string examples = tavotest::sourceDir() + "/examples";
  const std::string expected = tavotest::readFile(examples + "/demo.expected");
  ASSERT_FALSE(expected.empty());
  tavotest::RunOptions opts;
  opts.cwd = examples;
  opts.mergeStderr = true;
  const tavotest::RunResult r = tavotest::runMaxhost("demo.maxhost", opts);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, expected);
}

} // namespace
