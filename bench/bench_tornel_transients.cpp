// Transient detection per frame at N 4096 (window 2048, hop 512, 44.1 kHz):
// the FFT analyser with transient preservation against the same road
// without it, and aubio's onset detection per hop on the same audio, a
// 440 Hz tone with clicks every 0.1 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis_rig.h"
#include "bench_python.h"

namespace {

constexpr double kRate = 44100;
constexpr int kWindow = 2048, kFft = 4096, kHop = 512;

std::vector<float> clicks()
{
  std::vector<float> x(static_cast<std::size_t>(3 * kRate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 440 * double(i) / kRate));
  for (std::size_t k = 2205; k < x.size(); k += 4410)
    x[k] += 0.9f;
  return x;
}

// One frame per iteration; the input wraps round.
void road(benchmark::State &state, bool preserve)
{
  const std::vector<float> x = clicks();
  trntest::AnalysisRig r(kWindow, kFft, kHop, [&](trntest::AnalysisRig &a) {
    a.p.mVuRemix = "1,1";
    a.p.mEncoding = 2048;
    a.p.mPSwitch = preserve;
  });
  // The input read round and round, the frame times going on.
  const long long span = static_cast<long long>(x.size()) - kWindow;
  long long frame = 0;
  for (auto _ : state) {
    const long long at = (frame * kHop) % span;
    for (int i = 0; i < kWindow; ++i)
      r.in.mBD[i] = x[static_cast<std::size_t>(at + i)];
    r.in.mZero = false;
    r.in.fhead.mInTime = double(frame * kHop) / kRate;
    r.in.fhead.mEndOfStream = false;
    ++frame;
    benchmark::DoNotOptimize(r.push());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RoadWithoutPreservation(benchmark::State &state)
{
  road(state, false);
}
BENCHMARK(BM_RoadWithoutPreservation)->Unit(benchmark::kMicrosecond);

void BM_RoadWithPreservation(benchmark::State &state)
{
  road(state, true);
}
BENCHMARK(BM_RoadWithPreservation)->Unit(benchmark::kMicrosecond);

const char *kOnsetScript =
    "import time, numpy as np, aubio\n"
    "sr, W, hop = 44100, 2048, 512\n"
    "x = (0.2 * np.sin(2 * np.pi * 440 * np.arange(3 * sr) / sr)).astype(np.float32)\n"
    "x[2205::4410] += 0.9\n"
    "n = len(x) // hop\n"
    "best = 1e9\n"
    "for r in range(5):\n"
    "    o = aubio.onset('default', W, hop, sr)\n"
    "    s = time.perf_counter()\n"
    "    for i in range(n):\n"
    "        o(x[i * hop:(i + 1) * hop])\n"
    "    best = min(best, (time.perf_counter() - s) / n)\n"
    "print('onset', best)\n";

void BM_AubioOnsetPerFrame(benchmark::State &state)
{
  static const auto times = runPythonTimes(kOnsetScript);
  reportPythonTime(state, times, "onset");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AubioOnsetPerFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
