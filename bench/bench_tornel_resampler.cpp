// The engine's temporal resampler: 10 s of 44.1 kHz mono to 48 kHz at 70 dB
// stop-band attenuation, in 1024-sample frames, against
// scipy.signal.resample_poly (160/147) on the same signal, timed by Debian's
// python in the same run. Real-time factor = signal seconds / wall seconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_python.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"

namespace {

constexpr double kInRate = 44100, kOutRate = 48000, kSeconds = 10;
constexpr int kBlock = 1024;

void BM_Tornel_Resampler(benchmark::State &st)
{
  const int n = static_cast<int>(kInRate * kSeconds);
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = static_cast<float>(std::sin(2 * M_PI * 1000 * i / kInRate));
  Globals g;
  std::unique_ptr<DataFrame> in(new_connexion(kBlock, eSIGNAL_REP, true));
  in->fhead.mSampleRate = kInRate;
  std::int64_t produced = 0;
  for (auto _ : st) {
    Module_Resampler r(&g, 0);
    r.init(kOutRate, false, 70, 0, 0.1f, 0, 0);
    r.connect(in.get());
    FrameHeaderBase &h = in->fhead;
    h.mEndOfStream = false;
    h.origTimes.resize(2);
    h.mvTransposition.resize(2);
    h.mvTransposition[0] = h.mvTransposition[1] = 1;
    h.mvDilation.resize(1);
    h.mvDilation[0] = 1;
    for (int pos = 0; pos < n; pos += kBlock) {
      const int m = std::min(kBlock, n - pos);
      std::copy(x.begin() + pos, x.begin() + pos + m, in->mBD.data);
      h.mWindowSize = m;
      h.origTimes[0] = pos / kInRate;
      h.origTimes[1] = h.mOrigTime = (pos + m) / kInRate;
      r.run(true);
      produced += r.mOut->fhead.mWindowSize;
    }
    h.mEndOfStream = true;
    h.mWindowSize = 0;
    while (r.run(true) != -1)
      produced += r.mOut->fhead.mWindowSize;
    benchmark::DoNotOptimize(r.mOut->mBD.data);
  }
  st.counters["realtime_x"] =
      benchmark::Counter(kSeconds * double(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["out_samples"] = double(produced) / double(st.iterations());
}

const std::map<std::string, double> &pythonTimes()
{
  static const std::map<std::string, double> t =
      runPythonTimes("import numpy as np, scipy.signal as ss, timeit\n"
                     "x = np.sin(2 * np.pi * 1000 * np.arange(441000) / 44100.0)"
                     ".astype(np.float32)\n"
                     "n = 3\n"
                     "s = timeit.timeit(lambda: ss.resample_poly(x, 160, 147), number=n) / n\n"
                     "print('resample_poly', s)\n");
  return t;
}

void BM_Scipy_ResamplePoly(benchmark::State &st)
{
  reportPythonTime(st, pythonTimes(), "resample_poly");
  st.counters["realtime_x"] =
      benchmark::Counter(kSeconds * double(st.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Tornel_Resampler)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scipy_ResamplePoly)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
