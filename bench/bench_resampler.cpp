// The descriptor library's rational resampler: ns per output sample of the
// four-lane inner product against the plain loop and scipy.signal.upfirdn on
// the same taps (timed by Debian's python in the same run); filter design time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "nodra/Resampler.h"

using quenorcommon_float::Resampler;

namespace {
constexpr int kBlock = 4096;

// Lanes selects DoProcess or DoProcessPlain on otherwise identical input. The arguments come as
// output rate, then input rate, the reverse of the Resampler constructor's order.
template <bool Lanes> void BM_Resampler(benchmark::State &st)
{
  const int out = static_cast<int>(st.range(0)), in = static_cast<int>(st.range(1));
  Resampler r(in, out, kBlock);
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> d(-1, 1);
  // Large enough only while the output rate doesn't exceed the input rate: 4096 samples give 2048
  // at 44100 to 22050 and about 1882 at 48000 to 22050.
  std::vector<float> y(kBlock + 16);
  dorix::VectorRange<float> range(y.data(), static_cast<int>(y.size()));
  long produced = 0;
  for (auto _ : st) {
    // Filling the input with random numbers is kept out of the measured time.
    st.PauseTiming();
    for (int i = 0; i < kBlock; ++i)
      r.inputBuffer.data[r.tapsPerPhase - 1 + i] = d(gen);
    st.ResumeTiming();
    // Adds up the returned counts, since at a ratio of 147 / 320 a block doesn't give a whole
    // number of outputs (1881.6 on average).
    produced += Lanes ? r.DoProcess(kBlock, range) : r.DoProcessPlain(kBlock, range);
    benchmark::DoNotOptimize(y.data());
  }
  // Seconds per output sample (printed with its SI prefix: "n" = ns).
  st.counters["s_per_out"] = benchmark::Counter(
      static_cast<double>(produced), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_Resampler_Lanes(benchmark::State &st)
{
  BM_Resampler<true>(st);
}
void BM_Resampler_Plain(benchmark::State &st)
{
  BM_Resampler<false>(st);
}

// Seconds per output sample of scipy.signal.upfirdn with the resampler's taps.
const std::map<std::string, double> &pythonTimes()
{
  // The lambda runs the script once, on first use, for both rate pairs. The filter has 20 * max(P,
  // Q) + 1 taps: 41 for 1 / 2 and 6401 for 147 / 320. Each printed time is the best of five
  // repeats divided by the output length.
  static std::map<std::string, double> times = [] {
    std::map<std::string, double> t;
    const char *script =
        "import numpy as np, timeit\n"
        "import scipy.signal as ss\n"
        "x = np.random.default_rng(1).uniform(-1, 1, 4096).astype(np.float32)\n"
        "for name, P, Q in (('r44100_22050', 1, 2), ('r48000_22050', 147, 320)):\n"
        "  L = 20*max(P, Q) + 1; c = np.float32((0.5/max(P, Q))*2)\n"
        "  h = (c*np.sinc(c*(np.arange(L) - L//2))*ss.windows.kaiser(L, "
        "5.0)*P).astype(np.float32)\n"
        "  n = len(ss.upfirdn(h, x, P, Q))\n"
        "  k = 20; s = min(timeit.repeat(lambda: ss.upfirdn(h, x, P, Q), number=k, repeat=5))/k\n"
        "  print(name, s/n)\n";
    const std::string cmd = "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 -c \"" +
                            std::string(script) + "\"";
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char name[32];
      double sec;
      // Stops at the first line that isn't a name and a number. If Python fails, the map stays
      // empty and the benchmark is skipped. The width 31 leaves room for the terminator in name.
      while (std::fscanf(p, "%31s %lf", name, &sec) == 2)
        t[name] = sec;
      pclose(p);
    }
    return t;
  }();
  return times;
}

void BM_Scipy_Upfirdn(benchmark::State &st)
{
  // Input rate first, as in the script: arguments 22050 and 44100 give r44100_22050.
  const std::string name = "r" + std::to_string(st.range(1)) + "_" + std::to_string(st.range(0));
  const auto &t = pythonTimes();
  const auto it = t.find(name);
  if (it == t.end()) {
    st.SkipWithError("python reference not available");
    return;
  }
  for (auto _ : st)
    st.SetIterationTime(it->second * kBlock);
  st.counters["s_per_out"] = it->second;
}

void BM_Resampler_Design(benchmark::State &st)
{
  for (auto _ : st) {
    // 44100 and 22051 have no common factor, so the ratio can't be reduced, unlike 44100 to 22050,
    // which is 2 to 1. This makes the design a large one.
    Resampler r(44100, 22051, kBlock);
    benchmark::DoNotOptimize(r.phaseTables[0].data);
  }
}

} // namespace

// Output rate first, then input rate; the scipy line below must list the same pairs, and a new
// pair also needs an entry in the script.
BENCHMARK(BM_Resampler_Lanes)->Args({22050, 44100})->Args({22050, 48000});
BENCHMARK(BM_Resampler_Plain)->Args({22050, 44100})->Args({22050, 48000});
BENCHMARK(BM_Scipy_Upfirdn)->Args({22050, 44100})->Args({22050, 48000})->UseManualTime();
BENCHMARK(BM_Resampler_Design)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
