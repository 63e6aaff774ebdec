// Runs the tornel-cli test tool of the build with its output and error
// joined, and keeps its exit status.
#ifndef TORNEL_TESTS_CLI_RUN_H
#define TORNEL_TESTS_CLI_RUN_H

#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace trntest {

struct CliResult {
  std::string out;
  int status = -1;
};

inline CliResult runCli(const std::string &args)
{
  const std::string cmd = std::string(TORNEL_BINARY_DIR) + "/tornel-cli " + args + " 2>&1";
  CliResult r;
  std::FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
    r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline bool has(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

} // namespace trntest

#endif
