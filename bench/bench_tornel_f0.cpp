// The engine's f0 analysis ("-A f0": FFT 2048, window 2048, hop 512) of 10 s
// of a 110 to 440 Hz glide at 44.1 kHz, against aubio's yinfft and yin
// (buffer 2048, hop 512) on the same samples, in python beside the
// benchmark, timed alternately with it. Both are checked first to follow the
// glide (median error in cents, counters "cents" and "peer_cents") over the
// same number of frames ("frames" and "peer_frames").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "alternate.h"
#include "f0_rig.h"
#include "python_peer.h"

namespace {

constexpr double kRate = 44100, kSeconds = 10;
constexpr int kWindow = 2048, kFft = 2048, kHop = 512;

double glideF0(double t)
{
  return 110 * std::pow(4.0, t / kSeconds);
}

// Eight partials of amplitude 0.3 / k on the glide's phase.
std::vector<float> glide()
{
  const int n = static_cast<int>(kRate * kSeconds);
  std::vector<float> x(static_cast<std::size_t>(n));
  const double c = 2 * M_PI * 110 * kSeconds / std::log(4.0);
  for (int i = 0; i < n; ++i) {
    const double phi = c * (std::pow(4.0, i / kRate / kSeconds) - 1);
    double v = 0;
    for (int k = 1; k <= 8; ++k)
      v += 0.3 / k * std::sin(k * phi + k);
    x[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  return x;
}

// Every frame of the signal through the raw FFT and f0 modules.
struct Engine {
  const std::vector<float> &x;
  trntest::F0Rig rig{"", kRate, kWindow, kFft, kHop};
  std::vector<double> times, f0s;

  explicit Engine(const std::vector<float> &s) : x(s)
  {
    rig.timeOffset = (kWindow - 1) / 2.0 / kRate;
    times.reserve(1000);
    f0s.reserve(1000);
  }
  void run()
  {
    rig.pos = 0;
    times.clear();
    f0s.clear();
    while (rig.pos + kWindow <= static_cast<long long>(x.size())) {
      rig.analyse(x);
      const auto &v = rig.out().fhead.mvAnaData;
      if (v.size() >= 1) {
        times.push_back(rig.out().fhead.mInTime);
        f0s.push_back(v[0]);
      }
    }
  }
  // Median error against the glide, in cents, away from the ends.
  double cents() const
  {
    std::vector<double> e;
    for (std::size_t i = 0; i < f0s.size(); ++i)
      if (times[i] > 0.2 && times[i] < kSeconds - 0.2)
        e.push_back(f0s[i] > 0 ? std::fabs(1200 * std::log2(f0s[i] / glideF0(times[i]))) : 1e9);
    if (e.empty())
      return 1e9;
    std::nth_element(e.begin(), e.begin() + e.size() / 2, e.end());
    return e[e.size() / 2];
  }
};

// Ours alone, frames per second as the rate.
void BM_F0Analysis(benchmark::State &st)
{
  static const std::vector<float> x = glide();
  Engine ours(x);
  for (auto _ : st)
    ours.run();
  st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(ours.f0s.size()));
}
BENCHMARK(BM_F0Analysis)->Unit(benchmark::kMillisecond);

void f0VsAubio(benchmark::State &st, const char *method)
{
  static const std::vector<float> x = glide();
  Engine ours(x);
  ours.run();
  char path[] = "/tmp/bench_f0_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    st.SkipWithError("no temporary file");
    return;
  }
  const bool written = write(fd, x.data(), x.size() * sizeof(float)) ==
                       static_cast<ssize_t>(x.size() * sizeof(float));
  close(fd);
  bench::PythonPeer peer(
      std::string("import numpy as np, aubio\n"
                  "x = np.fromfile('") +
      path +
      "', dtype=np.float32)\n"
      "sr, W, hop, T = 44100, 2048, 512, 10.0\n"
      "n = min(len(x) // hop, " +
      std::to_string(ours.f0s.size()) +
      ")\n"
      "def work():\n"
      "    o = aubio.pitch('" +
      method +
      "', W, hop, sr)\n"
      "    return [o(x[i * hop:(i + 1) * hop])[0] for i in range(n)]\n"
      "def cents():\n"
      "    f = np.array(work())\n"
      "    t = ((np.arange(n) + 1) * hop - W / 2) / sr\n"
      "    ok = (t > 0.2) & (t < T - 0.2)\n"
      "    ref = 110 * 4 ** (t[ok] / T)\n"
      "    e = np.where(f[ok] > 0, np.abs(1200 * np.log2(np.maximum(f[ok], 1e-9) / ref)), 1e9)\n"
      "    return float(np.median(e))\n");
  unlink(path);
  if (!written || !peer.ok()) {
    st.SkipWithError("python with aubio not available");
    return;
  }
  const double ourCents = ours.cents(), theirCents = std::atof(peer.ask("cents()").c_str());
  if (!(ourCents < 5) || !(theirCents < 20)) {
    st.SkipWithError("an estimator does not follow the glide");
    return;
  }
  const double theirFrames = std::atof(peer.ask("len(work())").c_str());
  if (theirFrames != double(ours.f0s.size())) {
    st.SkipWithError("the two analyses have different frame counts");
    return;
  }
  bench::alternate(st, ours, peer, 1, "tornel", method);
  st.counters["cents"] = ourCents;
  st.counters["peer_cents"] = theirCents;
  st.counters["frames"] = double(ours.f0s.size());
  st.counters["peer_frames"] = theirFrames;
}

void BM_F0Analysis_vs_AubioYinFft(benchmark::State &st)
{
  f0VsAubio(st, "yinfft");
}
BENCHMARK(BM_F0Analysis_vs_AubioYinFft)->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_F0Analysis_vs_AubioYin(benchmark::State &st)
{
  f0VsAubio(st, "yin");
}
BENCHMARK(BM_F0Analysis_vs_AubioYin)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
