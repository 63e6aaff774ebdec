// True-envelope estimation per frame: direct path against decimated path,
// b = 2048, orders 40 and 100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "dorix/sig_proc/trueenv.h"
#include "trueenv_input.h"

namespace {

// Both paths share this body, so their timings differ only through flags: bit 0x10 for the direct
// path, 0 for the decimated one. 0x800 is set for both.
void run(benchmark::State &state, int flags)
{
  const int b = 2048;
  const int order = static_cast<int>(state.range(0));
  const auto in = harmonicLogSpectrum(b);
  dorix::sig_proc::TrueEnvData<float> t;
  t.optFlags = flags | 0x800;
  t.winLength = b;
  dorix::DoriXVector<float> out;
  // An untimed first call keeps one-time set-up in t and out away from the measured ones.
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
