// The README's demo script, run by maxhost, prints exactly its expected text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string &path)
{
  // A file that cannot be opened yields an empty string, which is why the caller checks the
  // expected text for emptiness first.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Demo, ScriptPrintsItsExpectedOutput)
{
  const std::string examples = std::string(TAVO_SOURCE_DIR) + "/examples";
  const std::string expected = readFile(examples + "/demo.expected");
  ASSERT_FALSE(expected.empty());
  // The script name is relative, so the shell changes directory first. popen reads only standard
  // output, so errors are merged into it and compared too.
  const std::string cmd = "cd '" + examples + "' && '" + MAXHOST_PATH + "' demo.maxhost 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, expected);
}

} // namespace
