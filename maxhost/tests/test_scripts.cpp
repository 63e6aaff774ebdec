// maxhost scripts: output compared with the expected text, exit status.
#include <gtest/gtest.h>

#include <string>

#include "testing/run.h"

namespace {

// The script with the layer's test externals on the search path, console and
// outlets in one stream.
tavotest::RunResult run_maxhost(const std::string &script)
{
  tavotest::RunOptions opts;
  opts.env = {"MAXAPI_EXTERNALS=" MAXHOST_TEST_EXTERNALS_DIR};
  opts.mergeStderr = true;
  return tavotest::runMaxhost(script, opts);
}

TEST(MaxhostScripts, OutputMatchesExpectedText)
{
  struct Case {
    const char *script;
    const char *expected;
    int status;
  } cases[] = {
      {"basic.maxhost", "basic.expected", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    const tavotest::RunResult r = run_maxhost(std::string(TAVO_TEST_DATA_DIR) + "/" + c.script);
    EXPECT_EQ(r.out, tavotest::readFile(std::string(TAVO_TEST_DATA_DIR) + "/" + c.expected));
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(MaxhostScripts, CleanScriptExitsZeroAndMissingScriptFails)
{
  tavotest::TempFolder dir;
  const std::string path = dir.file("clean.maxhost");
  tavotest::writeFile(path,
                      "obj x maxapitest.alpha\n\n# nothing else\nwait 5\nsend x 3\nsend x bang\n");
  const tavotest::RunResult r = run_maxhost(path);
  EXPECT_EQ(r.out, "error: maxapitest.alpha: doesn't understand \"int\"\nx[0]: list 1 0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(run_maxhost("/nonexistent/script.maxhost").status, 2);
}

} // namespace
