// The engine's temporal resampler: 10 s of 44.1 kHz mono to 48 kHz at 70 dB
// stop-band attenuation, in 1024-sample frames, against
// scipy.signal.resample_poly (160/147) on the same signal, run by Debian's
// python beside the benchmark and timed alternately with it. Both outputs
// are compared first (length and signal-to-difference ratio). Real-time
// factor = signal seconds / wall seconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "alternate.h"
#include "python_peer.h"
#include "tornel/data/connexion.h"
#include "tornel/kernel/trn.h"
#include "tornel/modules/resample.h"

namespace {

constexpr double kInRate = 44100, kOutRate = 48000, kSeconds = 10;
// Also the capacity of the input frame, so no block may be longer than this.
constexpr int kBlock = 1024;

// Must stay the same tone as x in kScipy, or the comparison of the two outputs fails.
std::vector<float> signal()
{
  const int n = static_cast<int>(kInRate * kSeconds);
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = static_cast<float>(std::sin(2 * M_PI * 1000 * i / kInRate));
  return x;
}

// The whole signal through a fresh resampler per run.
struct Engine {
  std::vector<float> x = signal();
  Globals g;
  std::unique_ptr<DataFrame> in{new_connexion(kBlock, eSIGNAL_REP, true)};
  std::vector<float> out;

  Engine() { in->fhead.mSampleRate = kInRate; }
  void run()
  {
    // clear() keeps the capacity, so runs after the first need not grow the vector again.
    out.clear();
    const int n = static_cast<int>(x.size());
    // A new module per run starts without filter history from the last one; its construction and
    // init are therefore part of the measured time.
    Module_Resampler r(&g, 0);
    r.init(kOutRate, false, 70, 0, 0.1f, 0, 0);
    r.connect(in.get());
    FrameHeaderBase &h = in->fhead;
    // The previous run left this flag set when it drained the resampler.
    h.mEndOfStream = false;
    h.origTimes.resize(2);
    h.mvTransposition.resize(2);
    // Factors of 1 leave pitch and duration alone, so only the rate changes.
    h.mvTransposition[0] = h.mvTransposition[1] = 1;
    h.mvDilation.resize(1);
    h.mvDilation[0] = 1;
    // Appends as many samples as the output frame reports, since the count can differ from block
    // to block.
    auto take = [&] {
      const DataFrame &o = *r.mOut;
      out.insert(out.end(), o.mBD.data, o.mBD.data + o.fhead.mWindowSize);
    };
    for (int pos = 0; pos < n; pos += kBlock) {
      // 441000 is 430 * 1024 + 680, so the last block holds 680 samples and mWindowSize has to say
      // so.
      const int m = std::min(kBlock, n - pos);
      std::copy(x.begin() + pos, x.begin() + pos + m, in->mBD.data);
      h.mWindowSize = m;
      // Start and end of the block in seconds: the second block runs from 1024 / 44100 = 0.0232 to
      // 0.0464.
      h.origTimes[0] = pos / kInRate;
      h.origTimes[1] = h.mOrigTime = (pos + m) / kInRate;
      r.run(true);
      take();
    }
    // End of stream with an empty block makes the module give up what it still holds. The loop
    // stops at -1 without calling take(), so the take() after it collects whatever that last call
    // left in the output frame.
    h.mEndOfStream = true;
    h.mWindowSize = 0;
    while (r.run(true) != -1)
      take();
    take();
    benchmark::DoNotOptimize(out.data());
  }
};

// y is computed once as the reference for snr() and the length check; work() repeats the
// conversion for timing.
const char *kScipy = "import numpy as np, scipy.signal as ss\n"
                     "x = np.sin(2 * np.pi * 1000 * np.arange(441000) / 44100.0)"
                     ".astype(np.float32)\n"
                     "y = ss.resample_poly(x, 160, 147)\n"
                     "def work():\n"
                     "    ss.resample_poly(x, 160, 147)\n"
                     "def snr(path):\n"
                     "    z = np.fromfile(path, dtype=np.float32)\n"
                     "    n = min(len(z), len(y))\n"
                     "    d = z[:n].astype(np.float64) - y[:n]\n"
                     "    return 10 * np.log10(np.sum(y[:n] ** 2) / np.sum(d ** 2))\n";

void BM_Tornel_Resampler(benchmark::State &st)
{
  Engine e;
  for (auto _ : st)
    e.run();
  // Signal seconds over elapsed time: a run of 20 ms would show as 500.
  st.counters["realtime_x"] =
      benchmark::Counter(kSeconds * double(st.iterations()), benchmark::Counter::kIsRate);
  st.counters["out_samples"] = double(e.out.size());
}

// Ours / scipy's, alternately; checked to give the same signal first.
void BM_Tornel_Resampler_vs_ResamplePoly(benchmark::State &st)
{
  Engine e;
  bench::PythonPeer peer(kScipy);
  if (!peer.ok()) {
    st.SkipWithError("python with scipy not available");
    return;
  }
  e.run();
  // A writable array, because mkstemp replaces the X's in place.
  char path[] = "/tmp/bench_resampler_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    st.SkipWithError("no temporary file");
    return;
  }
  const bool written = write(fd, e.out.data(), sizeof(float) * e.out.size()) ==
                       static_cast<ssize_t>(sizeof(float) * e.out.size());
  close(fd);
  // A short write gives 0, and so does a reply that is not a number, and both fail the check
  // below. The file must exist until this answer is in, as the peer opens it by name.
  const double snr = written ? std::atof(peer.ask("snr('" + std::string(path) + "')").c_str()) : 0;
  unlink(path);
  const double theirs = std::atof(peer.ask("len(y)").c_str());
  // Written as !(snr > 55) so that a NaN is rejected too. The lengths may differ by one sample.
  if (!(snr > 55) || std::fabs(double(e.out.size()) - theirs) > 1) {
    st.SkipWithError("the two resamplers disagree");
    return;
  }
  bench::alternate(st, e, peer, 1, "tornel", "scipy");
  st.counters["snr_db"] = snr;
  st.counters["out_samples"] = double(e.out.size());
  st.counters["scipy_samples"] = theirs;
}

} // namespace

BENCHMARK(BM_Tornel_Resampler)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tornel_Resampler_vs_ResamplePoly)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->UseRealTime();
BENCHMARK_MAIN();
