// Envelope and f0 estimation per frame: the true envelope (N 2048, orders 40
// and 100) against the LPC analyser's envelope; the four-lane exponential
// and logarithm against expf and logf; the f0 analysis per frame against
// aubio's yin on the same frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_python.h"
#include "dorix/sig_proc/trueenv.h"
#include "trueenv_input.h"
#include "f0_rig.h"
#include "lpc_rig.h"
#include "tornel/analysis/vector_explog.h"

namespace {

// The order comes from the benchmark argument, 40 or 100; the spectrum size stays at 2048, so the
// two rows differ in the order alone.
void BM_TrueEnvelope(benchmark::State &state)
{
  const int order = static_cast<int>(state.range(0));
  const auto in = harmonicLogSpectrum(2048);
  dorix::sig_proc::TrueEnvData<float> t;
  t.optFlags = 0x800;
  t.winLength = 2048;
  dorix::DoriXVector<float> out;
  // One call before the loop, so that any first-use set-up inside t or out stays out of the timed
  // calls.
  t.getTrueEnvL(in, out, 2.0, order, nullptr);
  for (auto _ : state) {
    t.getTrueEnvL(in, out, 2.0, order, nullptr);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_TrueEnvelope)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_LpcEnvelope(benchmark::State &state)
{
  const std::string order = std::to_string(state.range(0));
  trntest::LpcRig rig("lpc", 2048, 2048, [&](trntest::LpcRig &r) { r.p.mOrderText = order; });
  const std::vector<float> x = trntest::arProcess(trntest::order10(), 2048, 1);
  // The first push is not timed, for the same reason as the first call in BM_TrueEnvelope.
  rig.push(x);
  for (auto _ : state)
    benchmark::DoNotOptimize(rig.push(x));
}
BENCHMARK(BM_LpcEnvelope)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond);

// The fixed seed gives the vector and the scalar benchmark of a pair identical inputs. The range
// for exp keeps results finite in float (exp(20) is about 4.9e8), and the range for log starts at
// 1e-3, so no input is zero or negative.
std::vector<float> values(bool forLog)
{
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(forLog ? 1e-3f : -20.0f, forLog ? 1e3f : 20.0f);
  // 1025 is 4 * 256 + 1, so one value is left over after the whole groups of four.
  std::vector<float> v(1025);
  for (float &x : v)
    x = d(rng);
  return v;
}

void BM_ExpLanes(benchmark::State &state)
{
  const auto x = values(false);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    trn_internal::expVector(x.data(), y.data(), int(x.size()));
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_ExpLanes);

void BM_Expf(benchmark::State &state)
{
  const auto x = values(false);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    // x holds floats, so std::exp resolves to the single-precision overload, as std::log does in
    // BM_Logf.
    for (std::size_t i = 0; i < x.size(); ++i)
      y[i] = std::exp(x[i]);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_Expf);

void BM_LogLanes(benchmark::State &state)
{
  const auto x = values(true);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    trn_internal::logVector(x.data(), y.data(), int(x.size()));
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_LogLanes);

void BM_Logf(benchmark::State &state)
{
  const auto x = values(true);
  std::vector<float> y(x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i)
      y[i] = std::log(x[i]);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_Logf);

// 2 s of a 220 Hz tone at 16 kHz, window 1024, hop 256.
constexpr int kFrames = 121;

void BM_F0AnalysisPerFrame(benchmark::State &state)
{
  const std::vector<float> x = trntest::harmonicTone(220, 16000, 32000);
  trntest::F0Rig rig("", 16000, 1024, 2048, 256);
  for (auto _ : state) {
    // Rewinding makes every iteration analyse the same stretch. At a hop of 256 the last of the
    // 121 windows ends at 120 * 256 + 1024 = 31744, inside the 32000 samples; without the reset
    // the next iteration would run past them.
    rig.pos = 0;
    for (int i = 0; i < kFrames; ++i)
      benchmark::DoNotOptimize(rig.analyse(x));
  }
  // Items are frames: the time shown covers 121 of them, the item rate is per frame.
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_F0AnalysisPerFrame)->Unit(benchmark::kMillisecond);

// Keeps the best of five rounds, each with a new aubio object built before its clock starts. The
// 121 hops use 121 * 256 = 30976 samples, so no slice comes up short. The printed time is for all
// 121 frames, not for one.
const char *kYinScript =
    "import time, numpy as np, aubio\n"
    "sr, W, hop = 16000, 1024, 256\n"
    "t = np.arange(32000) / sr\n"
    "x = sum(0.3 / k * np.sin(2 * np.pi * k * 220 * t + k) for k in range(1, 9)).astype("
    "np.float32)\n"
    "best = 1e9\n"
    "for r in range(5):\n"
    "    o = aubio.pitch('yin', W, hop, sr)\n"
    "    s = time.perf_counter()\n"
    "    for i in range(121):\n"
    "        o(x[i * hop:(i + 1) * hop])\n"
    "    best = min(best, time.perf_counter() - s)\n"
    "print('yin', best)\n";

void BM_AubioYinPerFrame(benchmark::State &state)
{
  // Static, so the interpreter runs once even if the library enters this function again.
  static const auto times = runPythonTimes(kYinScript);
  reportPythonTime(state, times, "yin");
  state.SetItemsProcessed(state.iterations() * kFrames);
}
// Manual time, because the work was done and timed in the interpreter; more iterations would only
// repeat the same figure.
BENCHMARK(BM_AubioYinPerFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
