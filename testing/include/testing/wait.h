// Waiting for a condition, not for a time: a test waits for what it needs
// (a count reached, a state signalled) and fails only when it does not come
// within a bound that a hang alone exceeds, however busy the machine and
// whichever the build. The time a computation takes is its own thread's
// processor time, which a loaded machine does not stretch.
#ifndef TESTING_WAIT_H
#define TESTING_WAIT_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include <time.h>
#include <unistd.h>

#include "testing/sanitizers.h"

namespace tavotest {

// Longer than anything a test waits for takes in the Release build on a
// machine loaded to its cores; hangBound() stretches it to the build and the
// load.
inline constexpr std::chrono::seconds kHangBound{300};

// How many times longer the sanitizers' checks on every access make this
// build run the same code than the Release build does.
#if defined(TAVO_TEST_TSAN)
inline constexpr int kBuildSlowdown = 4;
#elif defined(TAVO_TEST_SANITIZER_HEAP)
inline constexpr int kBuildSlowdown = 2;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

// How many times over its processors a machine of `processors` is asked to
// run at a load average of `load`, at least 1: each runnable thread gets that
// much less of a processor.
inline double loadStretch(double load, long processors)
{
  if (!(load > 0) || !std::isfinite(load) || processors < 1)
    return 1;
  return std::max(1.0, load / static_cast<double>(processors));
}

// The same for this machine now (the one-minute load average).
inline double loadStretch()
{
  double load = 0;
  if (getloadavg(&load, 1) != 1)
    return 1;
  return loadStretch(load, sysconf(_SC_NPROCESSORS_ONLN));
}

// The wall time that `base` (a bound of the Release build on a machine loaded
// to its cores) stretches to in this build at this load. A wait that lasts
// long asks again as it ends (waitUntil, RunOptions::silenceBound), as the
// load average follows a load that came while it waited.
inline std::chrono::duration<double> hangBound(std::chrono::duration<double> base = kHangBound)
{
  return base * (kBuildSlowdown * loadStretch());
}

// hangBound() in whole seconds (rounded up), for a command's bound such as
// timeout(1)'s or alarm()'s.
inline long hangSeconds(std::chrono::duration<double> base = kHangBound)
{
  return static_cast<long>(std::ceil(hangBound(base).count()));
}

// The same as text: a command line's word, or milliseconds (`unit` 1000) for
// a maxhost await line.
inline std::string hangText(std::chrono::duration<double> base = kHangBound, long unit = 1)
{
  return std::to_string(hangSeconds(base) * unit);
}

// The time point hangBound(base) from now on the steady clock.
inline std::chrono::steady_clock::time_point
hangDeadline(std::chrono::duration<double> base = kHangBound)
{
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(hangBound(base));
}

// Polls `done` until it holds, napping a millisecond between polls; false when
// it still does not hold after hangBound(base).
template <class Done> bool waitUntil(Done &&done, std::chrono::duration<double> base = kHangBound)
{
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto end = start + std::chrono::duration_cast<Clock::duration>(hangBound(base));
  while (!done()) {
    if (Clock::now() > end) {
      end = start + std::chrono::duration_cast<Clock::duration>(hangBound(base));
      if (Clock::now() > end)
        return done();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The processor time the calling thread has used, in seconds.
inline double threadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The processor time the whole process has used (every thread), in seconds.
inline double processCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The processor time `work` takes on the calling thread, in seconds.
template <class Work> double cpuSecondsOf(Work &&work)
{
  const double start = threadCpuSeconds();
  work();
  return threadCpuSeconds() - start;
}

} // namespace tavotest

#endif
