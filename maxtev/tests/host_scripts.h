// What the tests that run maxhost scripts on the model externals share:
// the lines of a gesture, a script run under a bound only a hang reaches, a
// pool of such runs, and the test names of the externals.
#ifndef TAVO_MAXTEV_TESTS_HOST_SCRIPTS_H
#define TAVO_MAXTEV_TESTS_HOST_SCRIPTS_H

#include "testing/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace hostscripts {

// Lines that send `object` n frames (x, y): a slow sine and a ramp.
inline std::string frames(int n, const char *object = "g")
{
  std::string s;
  char line[96];
  for (int t = 0; t < n; ++t) {
    std::snprintf(line, sizeof line, "send %s list %.4f %.4f\n", object, std::sin(t / 10.),
                  t / 100.);
    s += line;
  }
  return s;
}

// maxhost on the script at `path`, its standard error merged into the
// output, killed after `seconds` (a bound only a hang reaches). A stack of
// `stackKiB` (above 0) bounds how deep its messages nest: the layer stops a
// chain that leaves too little of it.
inline tavotest::RunResult runBounded(const std::string &path, const std::string &seconds,
                                      int stackKiB = 0)
{
  tavotest::RunOptions opts;
  opts.mergeStderr = true;
  opts.env.push_back("MAXAPI_EXTERNALS=" + tavotest::externalsDir());
  std::vector<std::string> argv{"/usr/bin/timeout",      "-k", "5", seconds,
                                tavotest::maxhostPath(), path};
  if (stackKiB > 0)
    argv.insert(argv.begin(), {"/bin/sh", "-c",
                               "ulimit -s " + std::to_string(stackKiB) + " && exec \"$@\"", "sh"});
  return tavotest::run(argv, opts);
}

// The run reached its bound.
inline bool hung(const tavotest::RunResult &r)
{
  return r.status == 124 || r.status == 128 + 9;
}

// The last `n` bytes of a run's output.
inline std::string tail(const std::string &out, std::size_t n)
{
  return out.size() > n ? out.substr(out.size() - n) : out;
}

// Threads for a pool of runs: two under ThreadSanitizer, else half the
// machine's cores, from two to six.
inline unsigned poolWorkers()
{
#ifdef __SANITIZE_THREAD__
  return 2;
#else
  return std::max(2u, std::min(6u, std::thread::hardware_concurrency() / 2));
#endif
}

// body(0) to body(count - 1), on `workers` threads that take the next index
// as they come free.
inline void inPool(std::size_t count, unsigned workers,
                   const std::function<void(std::size_t)> &body)
{
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t)
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++)
        body(i);
    });
  for (auto &t : pool)
    t.join();
}

// A model external under test: its class and the arguments after its
// object's name.
struct Model {
  const char *name;
  const char *args;
};

inline void PrintTo(Model const &m, std::ostream *os)
{
  *os << m.name;
}

// The test name of a parameter: its `name`, each '.' made '_'.
struct NameOf {
  template <class P> std::string operator()(const ::testing::TestParamInfo<P> &i) const
  {
    std::string n = i.param.name;
    for (char &ch : n)
      if (ch == '.')
        ch = '_';
    return n;
  }
};

} // namespace hostscripts

#endif
