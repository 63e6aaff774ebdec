// Test signals the benchmarks share.
#ifndef BENCH_BENCH_SIGNALS_H
#define BENCH_BENCH_SIGNALS_H

#include <random>
#include <vector>

// n samples of Gaussian noise of the given deviation, from a fixed seed.
inline std::vector<float> gaussianNoise(int n, float deviation, unsigned seed = 1)
{
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, deviation);
  std::vector<float> s(static_cast<std::size_t>(n));
  for (float &x : s)
    x = d(rng);
  return s;
}

#endif
