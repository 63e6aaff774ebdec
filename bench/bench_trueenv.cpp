// True-envelope estimation per frame: direct path against decimated path,
// b = 2048, orders 40 and 100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "dorix/sig_proc/trueenv.h"

namespace {

dorix::DoriXVectorDC<float> harmonicLogSpectrum(int b)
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

void run(benchmark::State &state, int flags)
{
  const int b = 2048;
  const int order = static_cast<int>(state.range(0));
  const auto in = harmonicLogSpectrum(b);
  dorix::sig_proc::TrueEnvData<float> t;
  t.optFlags = flags | 0x800;
  t.winLength = b;
  dorix::DoriXVector<float> out;
  t.getTrueEnvL(in, out, 2.0, order, nullptr);
  for (auto _ : state) {
    t.getTrueEnvL(in, out, 2.0, order, nullptr);
    benchmark::DoNotOptimize(out.data);
  }
}

void BM_TrueEnvDirect(benchmark::State &state)
{
  run(state, 0x10);
}
void BM_TrueEnvDecimated(benchmark::State &state)
{
  run(state, 0);
}

} // namespace

BENCHMARK(BM_TrueEnvDirect)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueEnvDecimated)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
