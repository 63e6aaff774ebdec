// Perform calls timed one by one: the calling thread's CPU clock and the
// counters over the times of every call (largest, 99.9th percentile, median
// and the calls over half the block's deadline).
#ifndef TAVO_BENCH_PERFORM_TIMING_H
#define TAVO_BENCH_PERFORM_TIMING_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <time.h>
#include <vector>

namespace bench {

// The CPU time of the calling thread, in microseconds.
inline double threadCpuUs()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e6 * static_cast<double>(t.tv_sec) + 1e-3 * static_cast<double>(t.tv_nsec);
}

// Sets the counters `prefix`largest_us, p999_us, median_us and over_half from
// the call times `v` (sorted here); nothing when there are none.
inline void reportCallTimes(benchmark::State &state, std::vector<double> &v,
                            const std::string &prefix, double deadlineUs)
{
  if (v.empty())
    return;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  state.counters[prefix + "largest_us"] = v.back();
  state.counters[prefix + "p999_us"] = v[std::min(n - 1, static_cast<size_t>(0.999 * n))];
  state.counters[prefix + "median_us"] = v[n / 2];
  state.counters[prefix + "over_half"] =
      static_cast<double>(v.end() - std::upper_bound(v.begin(), v.end(), 0.5 * deadlineUs));
}

} // namespace bench

#endif
