// Frees and connections under a system call filter that lets the process
// barrier's registration pass and refuses the barrier (as a sandbox that
// filters by argument does), installed before the library loads or after:
// the program that makes them ends, each free returned, or stops saying why.
#include "testing/memory.h"

#include <gtest/gtest.h>

#include <linux/membarrier.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Child_run {
  bool ended = false;
  int status = 0;
  std::string output;
};

// Runs the filtered program with its arguments; kills it if it runs past the
// bound (the free never returned).
Child_run run_child(const char *refuse, const char *when, std::chrono::seconds bound)
{
  Child_run r;
  char path[] = "/tmp/maxapi_barrier_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    dup2(fd, 2);
    execl(MAXAPI_BARRIER_CHILD, MAXAPI_BARRIER_CHILD, refuse, when, (char *)nullptr);
    _exit(127);
  }
  close(fd);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (pid > 0) {
    const pid_t w = waitpid(pid, &r.status, WNOHANG);
    if (w == pid) {
      r.ended = true;
      break;
    }
    if (w < 0 || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  r.output = text.str();
  std::remove(path);
  return r;
}

TEST(Barrier, RefusedAfterItsRegistration)
{
  struct Case {
    const char *name;
    const char *refuse;
    const char *when;
    bool stops; // the stand-in refused too or lacking, after sends relied on the barrier
  };
  // The build under ThreadSanitizer makes no barrier: every run ends.
#if defined(TAVO_TEST_TSAN)
  const bool barrier = false;
#else
  const bool barrier = true;
#endif
  // A kernel whose processors may run without the tick lacks the process-wide
  // barrier: there a refusal after the library loaded stops too.
  const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  const bool global = commands > 0 && (commands & MEMBARRIER_CMD_GLOBAL);
  const Case cases[] = {
      {"refused after the library loaded", "barrier", "after", barrier && !global},
      {"refused as the library loads", "barrier", "before", false},
      {"refused with its stand-in as the library loads", "both", "before", false},
      {"refused with its stand-in after the library loaded", "both", "after", barrier},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Child_run r = run_child(c.refuse, c.when, std::chrono::seconds(120));
    ASSERT_TRUE(r.ended) << "still running after 120 s: a free never returned\n" << r.output;
    if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 77)
      GTEST_SKIP() << "no system call filter here: " << r.output;
    if (c.stops) {
      EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGABRT) << r.output;
      EXPECT_NE(r.output.find("refused the process barrier"), std::string::npos) << r.output;
    } else {
      EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.output;
      EXPECT_NE(r.output.find("frees done, 0 sends after a free"), std::string::npos) << r.output;
    }
  }
}

} // namespace
