// The log spectrum the true-envelope benchmarks run on: a harmonic comb
// (f0 23.3 bins) over a falling slope, with a little noise.
#ifndef BENCH_TRUEENV_INPUT_H
#define BENCH_TRUEENV_INPUT_H

#include <cmath>
#include <random>

#include "dorix/dorix_containers.h"

inline dorix::DoriXVectorDC<float> harmonicLogSpectrum(int b)
{
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(0, 1);
  dorix::DoriXVectorDC<float> s(b / 2 + 1, 0.0f);
  const float f0 = 23.3f; // bins
  for (int k = 0; k <= b / 2; ++k) {
    const float d = std::fmod(k + f0 / 2, f0) - f0 / 2;
    s[k] = -0.004f * k - 0.15f * d * d + 0.05f * u(rng);
  }
  return s;
}

#endif
