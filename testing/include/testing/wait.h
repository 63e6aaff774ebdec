// Waiting for a condition, not for a time: a test waits for what it needs
// (a count reached, a state signalled) and fails only when it does not come
// within a bound that a hang alone exceeds, however busy the machine. The
// time a computation takes is its own thread's processor time, which a
// loaded machine does not stretch.
#ifndef TESTING_WAIT_H
#define TESTING_WAIT_H

#include <chrono>
#include <thread>

#include <time.h>

namespace tavotest {

// Longer than anything a test waits for takes on a machine loaded at several
// times its cores, under the sanitizers.
inline constexpr std::chrono::seconds kHangBound{300};

// Polls `done` until it holds, napping a millisecond between polls; false when
// it still does not hold after `bound`.
template <class Done> bool waitUntil(Done &&done, std::chrono::duration<double> bound = kHangBound)
{
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(bound);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return done();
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
