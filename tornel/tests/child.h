// Runs a piece of code in a forked child process, for the engine's
// once-per-process state (catalogue, callback table, library start). The
// child's result is the text the code returns, or "exception: " and what()
// of what it threw.
#ifndef TORNEL_TESTS_CHILD_H
#define TORNEL_TESTS_CHILD_H

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace trntest {

struct ChildResult {
  int status = -1; // exit status, -1 when the child did not exit normally
  std::string text;
};

inline ChildResult inChild(const std::function<std::string()> &fn)
{
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out;
    try {
      out = fn();
    } catch (const std::exception &e) {
      out = std::string("exception: ") + e.what();
    } catch (...) {
      out = "exception: unknown";
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0)
        break;
      done += static_cast<std::size_t>(n);
    }
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  ChildResult r;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
    r.text.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st))
    r.status = WEXITSTATUS(st);
  return r;
}

// Every text handed to a report-message callback installed with capture().
inline std::mutex &capturedMutex()
{
  static std::mutex m;
  return m;
}

inline std::vector<std::string> &captured()
{
  static std::vector<std::string> v;
  return v;
}

inline void captureReport(const char *format, va_list args)
{
  char buf[65536];
  std::vsnprintf(buf, sizeof buf, format, args);
  std::lock_guard<std::mutex> lock(capturedMutex());
  captured().push_back(buf);
}

inline std::string capturedText()
{
  std::lock_guard<std::mutex> lock(capturedMutex());
  std::string all;
  for (const auto &s : captured())
    all += s;
  return all;
}

inline void clearCaptured()
{
  std::lock_guard<std::mutex> lock(capturedMutex());
  captured().clear();
}

} // namespace trntest

#endif
