// The README's demo script, run by maxhost, prints exactly its expected text.
#include <gtest/gtest.h>

#include <string>

#include "testing/run.h"

namespace {

// Each script of the demo beside its expected output.
const char *const kScripts[] = {"demo", "onsets"};

TEST(Demo, ScriptsPrintTheirExpectedOutput)
{
  const std::string examples = tavotest::sourceDir() + "/examples";
  for (const char *name : kScripts) {
    const std::string expected = tavotest::readFile(examples + "/" + name + ".expected");
    ASSERT_FALSE(expected.empty()) << name;
    tavotest::RunOptions opts;
    opts.cwd = examples;
    opts.mergeStderr = true;
    const tavotest::RunResult r = tavotest::runMaxhost(std::string(name) + ".maxhost", opts);
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    EXPECT_EQ(r.out, expected) << name;
  }
}

} // namespace
