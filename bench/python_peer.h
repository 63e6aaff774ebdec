// A peer in Debian's python kept running beside a benchmark, so that both
// sides can be timed alternately in one loop (alternate.h). The python side
// runs `setup` once, then answers one line per request: "run n" calls
// work() n times and answers the seconds per call, timed inside python;
// "ask <expr>" answers the printed value of a python expression (to check
// that both sides did the same work). One BLAS thread, as in bench_python.h.
#ifndef BENCH_PYTHON_PEER_H
#define BENCH_PYTHON_PEER_H

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char **environ;

namespace bench {

class PythonPeer {
public:
  // `setup` defines work() (and whatever `ask` needs), at top level.
  explicit PythonPeer(const std::string &setup)
  {
    const std::string driver = setup + "\nimport sys as _s, time as _t\n"
                                       "print('ready', flush=True)\n"
                                       "for _l in _s.stdin:\n"
                                       "    _c = _l.split(None, 1)\n"
                                       "    if not _c:\n"
                                       "        continue\n"
                                       "    if _c[0] == 'run':\n"
                                       "        _n = int(_c[1])\n"
                                       "        _a = _t.perf_counter()\n"
                                       "        for _i in range(_n):\n"
                                       "            work()\n"
                                       "        print((_t.perf_counter() - _a) / _n, flush=True)\n"
                                       "    else:\n"
                                       "        print(eval(_c[1]), flush=True)\n";
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0)
      return;
    if (pipe(fromPeer) != 0) {
      close(toPeer[0]);
      close(toPeer[1]);
      return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromPeer[1], 1);
    posix_spawn_file_actions_addclose(&fa, toPeer[1]);
    posix_spawn_file_actions_addclose(&fa, fromPeer[0]);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    unsetenv("OPENBLAS_CORETYPE");
    unsetenv("OPENBLAS_L2_SIZE");
    char py[] = "/usr/bin/python3", dashC[] = "-c";
    char *argv[] = {py, dashC, const_cast<char *>(driver.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, py, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(toPeer[0]);
    close(fromPeer[1]);
    if (rc != 0) {
      pid_ = -1;
      close(toPeer[1]);
      close(fromPeer[0]);
      return;
    }
    to_ = fdopen(toPeer[1], "w");
    from_ = fdopen(fromPeer[0], "r");
    ok_ = to_ && from_ && readLine() == "ready";
  }
  ~PythonPeer()
  {
    if (to_)
      std::fclose(to_);
    if (from_)
      std::fclose(from_);
    if (pid_ > 0) {
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  PythonPeer(const PythonPeer &) = delete;
  PythonPeer &operator=(const PythonPeer &) = delete;

  bool ok() const { return ok_; }

  // Nanoseconds per call of work() over `round` calls; negative on failure.
  double roundNs(unsigned int round)
  {
    const std::string a = request("run " + std::to_string(round));
    return a.empty() ? -1.0 : std::atof(a.c_str()) * 1e9;
  }
  // The printed value of a python expression, empty on failure.
  std::string ask(const std::string &expr) { return request("ask " + expr); }

private:
  std::string request(const std::string &line)
  {
    if (!ok_)
      return std::string();
    std::fprintf(to_, "%s\n", line.c_str());
    std::fflush(to_);
    const std::string a = readLine();
    if (a.empty())
      ok_ = false;
    return a;
  }
  std::string readLine()
  {
    std::string s;
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';)
      s += static_cast<char>(c);
    return s;
  }

  pid_t pid_ = -1;
  FILE *to_ = nullptr;
  FILE *from_ = nullptr;
  bool ok_ = false;
};

} // namespace bench

#endif
