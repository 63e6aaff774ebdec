// Runs a program (no shell) and collects its exit status, standard output and
// standard error; maxhost scripts are run through the same call.
#ifndef TESTING_RUN_H
#define TESTING_RUN_H

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/externals.h"
#include "testing/tempdir.h"
#include "testing/wait.h"

extern char **environ;

namespace tavotest {

struct RunOptions {
  std::string input;            // written to standard input
  std::vector<std::string> env; // "NAME=value", added to (or replacing in) the environment
  std::string cwd;              // working folder; empty: this process's
  bool mergeStderr = false;     // standard error into `out`, in order
  // Above 0: the program is killed once it has printed nothing for
  // hangBound(silenceBound seconds), a bound for a program that prints as it
  // makes progress, which only a hang reaches however slowly the build and a
  // busy machine run it (the program alone: a child it started that keeps the
  // output open is still waited for).
  double silenceBound = 0;
};

struct RunResult {
  int status = -1; // exit status; 128 + signal when killed; -1 when it could not start
  std::string out;
  std::string err;
  long peakKiB = 0; // the program's own peak resident size
  // Processor time (user and system) of the program and the children it
  // waited for, in seconds: what it costs, which a busy machine does not
  // stretch as it does the wall time.
  double cpuSeconds = 0;
  bool silenced = false;    // killed at RunOptions::silenceBound
  double silentSeconds = 0; // how long it had printed nothing when killed
};

// argv[0] is the program's path.
inline RunResult run(const std::vector<std::string> &argv, const RunOptions &opts = {})
{
  const std::string &input = opts.input;
  RunResult r;
  if (argv.empty())
    return r;
  int in[2], out[2], err[2];
  if (pipe(in) != 0)
    return r;
  if (pipe(out) != 0) {
    close(in[0]), close(in[1]);
    return r;
  }
  if (pipe(err) != 0) {
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return r;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, opts.mergeStderr ? out[1] : err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
    posix_spawn_file_actions_addclose(&fa, fd);
  if (!opts.cwd.empty())
    posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  std::vector<std::string> envText;
  for (char **e = environ; *e; ++e) {
    const std::string v = *e;
    bool replaced = false;
    for (const std::string &o : opts.env)
      if (v.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0)
        replaced = true;
    if (!replaced)
      envText.push_back(v);
  }
  envText.insert(envText.end(), opts.env.begin(), opts.env.end());
  std::vector<char *> envp;
  for (std::string &e : envText)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]), close(out[1]), close(err[1]);
  if (rc != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    r.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return r;
  }
  // Feed the input and drain both outputs together, so that neither side blocks.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  int inFd = input.empty() ? (close(in[1]), -1) : in[1];
  int outFd = out[0], errFd = err[0];
  void (*oldPipe)(int) = signal(SIGPIPE, SIG_IGN);
  using Clock = std::chrono::steady_clock;
  auto lastOutput = Clock::now();
  const std::chrono::duration<double> silenceBase(opts.silenceBound);
  double bound = opts.silenceBound > 0 ? hangBound(silenceBase).count() : 0;
  while (outFd >= 0 || errFd >= 0) {
    int waitMs = -1;
    if (opts.silenceBound > 0 && !r.silenced) {
      const double silent = std::chrono::duration<double>(Clock::now() - lastOutput).count();
      // The bound is asked again as it runs out: the load may have grown.
      if (silent >= bound)
        bound = hangBound(silenceBase).count();
      if (silent >= bound) {
        kill(pid, SIGKILL);
        r.silenced = true;
        r.silentSeconds = silent;
      } else {
        // At most a minute a poll, so that a bound too long for an int of
        // milliseconds still ends a wait.
        waitMs = static_cast<int>(std::min(bound - silent, 60.0) * 1000) + 1;
      }
    }
    pollfd p[3];
    int n = 0;
    if (outFd >= 0)
      p[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0)
      p[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0)
      p[n++] = {inFd, POLLOUT, 0};
    if (poll(p, static_cast<nfds_t>(n), waitMs) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!p[i].revents)
        continue;
      if (p[i].fd == inFd) {
        const ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0)
          written += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR)
          written = input.size();
        if (written >= input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[4096];
      const ssize_t got = read(p[i].fd, buf, sizeof buf);
      if (got > 0) {
        (p[i].fd == outFd ? r.out : r.err).append(buf, static_cast<size_t>(got));
        lastOutput = Clock::now();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(p[i].fd);
        (p[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0)
    close(inFd);
  signal(SIGPIPE, oldPipe);
  int status = 0;
  rusage use{};
  while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
  }
  r.peakKiB = use.ru_maxrss;
  r.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                 1e-6 * static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines(const std::string &text)
{
  std::vector<std::string> v;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    v.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return v;
}

// maxhost on a script file, with the build's externals on its search path
// (opts.env may name others).
inline RunResult runMaxhost(const std::string &scriptPath, RunOptions opts = {})
{
  bool named = false;
  for (const std::string &e : opts.env)
    named = named || e.rfind("MAXAPI_EXTERNALS=", 0) == 0;
  if (!named)
    opts.env.push_back("MAXAPI_EXTERNALS=" + externalsDir());
  return run({maxhostPath(), scriptPath}, opts);
}

// maxhost on a script given as text (written to a temporary file).
inline RunResult runMaxhostScript(const std::string &scriptText, const RunOptions &opts = {})
{
  TempFolder dir;
  const std::string path = dir.file("script.maxhost");
  writeFile(path, scriptText);
  return runMaxhost(path, opts);
}

// A mono 16-bit FLAC file of a 440 Hz sine made by sox: true when made.
inline bool writeSineFlac(const std::string &path, int rate, double seconds)
{
  return run({"/usr/bin/sox", "-n", "-r", std::to_string(rate), "-c", "1", "-b", "16", path,
              "synth", std::to_string(seconds), "sine", "440"})
             .status == 0;
}

// Cuts a file to half its size (a FLAC header still counts every frame).
inline bool cutInHalf(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 && truncate(path.c_str(), st.st_size / 2) == 0;
}

} // namespace tavotest

#endif
