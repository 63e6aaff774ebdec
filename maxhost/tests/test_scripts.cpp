// maxhost scripts: output compared with the expected text, exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Script_run {
  std::string out;
  int status;
};

Script_run run_maxhost(const std::string &script)
{
  std::string cmd =
      "MAXAPI_EXTERNALS='" MAXHOST_TEST_EXTERNALS_DIR "' '" MAXHOST_PATH "' '" + script + "' 2>&1";
  Script_run r{"", -1};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string read_file(const std::string &path)
{
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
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
    Script_run r = run_maxhost(std::string(MAXHOST_TEST_DATA_DIR) + "/" + c.script);
    EXPECT_EQ(r.out, read_file(std::string(MAXHOST_TEST_DATA_DIR) + "/" + c.expected));
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(MaxhostScripts, CleanScriptExitsZeroAndMissingScriptFails)
{
  std::string path = testing::TempDir() + "maxhost_clean.maxhost";
  {
    std::ofstream f(path);
    f << "obj x maxapitest.alpha\n\n# nothing else\nwait 5\nsend x 3\nsend x bang\n";
  }
  Script_run r = run_maxhost(path);
  EXPECT_EQ(r.out, "error: maxapitest.alpha: doesn't understand \"int\"\nx[0]: list 1 0\n");
  EXPECT_EQ(r.status, 0);
  std::remove(path.c_str());
  EXPECT_EQ(run_maxhost("/nonexistent/script.maxhost").status, 2);
}

} // namespace
