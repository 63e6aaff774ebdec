// Two workloads timed alternately in short rounds within one benchmark loop,
// which one goes first alternating too. The counters are the medians of the
// per-round ratio (first / second) and of each one's time per call: on a
// shared machine that is steadier than dividing two separate benchmarks,
// whose runs can meet different loads.
#ifndef TAVO_BENCH_ALTERNATE_H
#define TAVO_BENCH_ALTERNATE_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> &v)
{
  if (v.empty())
    return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Nanoseconds per call over a round: a side that times itself (a peer in
// another process) has roundNs(round); any other is timed here around run().
template <class T> auto roundNs(T &t, unsigned int round, int) -> decltype(double(t.roundNs(round)))
{
  return t.roundNs(round);
}
template <class T> double roundNs(T &t, unsigned int round, long)
{
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  for (unsigned int i = 0; i < round; ++i)
    t.run();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / round;
}

// a and b have run() or roundNs(); each round calls it `round` times.
// Counters "ratio", "<aName>_ns" and "<bName>_ns".
template <class A, class B>
void alternate(benchmark::State &state, A &a, B &b, unsigned int round, const std::string &aName,
               const std::string &bName)
{
  auto timed = [round](auto &t) { return roundNs(t, round, 0); };
  std::vector<double> ratios, aNs, bNs;
  bool bFirst = false;
  for (auto _ : state) {
    double ta, tb;
    if (bFirst) {
      tb = timed(b);
      ta = timed(a);
    } else {
      ta = timed(a);
      tb = timed(b);
    }
    bFirst = !bFirst;
    ratios.push_back(ta / tb);
    aNs.push_back(ta);
    bNs.push_back(tb);
  }
  state.counters["ratio"] = median(ratios);
  state.counters[aName + "_ns"] = median(aNs);
  state.counters[bName + "_ns"] = median(bNs);
}

} // namespace bench

#endif
