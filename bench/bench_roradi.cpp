// The syllable segmentation module on 60 s of a speech-like signal at
// 44.1 kHz, in blocks of 64 and 512 samples: real-time factor and the
// longest frames call. Peer, same run: numpy doing the FFT work of one hop
// (the loudness analyser's and the two engine runs' transforms), timed by
// Debian's python. And the per-sample push of the hop buffer against a plain
// ring copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench_python.h"
#include "roradi/TaVoRoradi.h"
#include "roradi/hop_buffers.h"

namespace {

constexpr double kRate = 44100;

// Harmonic syllables of 150-250 ms with dips, phrases of 4-6 of them and
// pauses of 0.6-1 s; a little noise throughout. Fixed seed.
const std::vector<float> &speechLike()
{
  static const std::vector<float> x = [] {
    std::mt19937 rng(72);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> n(0, 0.002);
    std::vector<float> v;
    v.reserve(std::size_t(61 * kRate));
    while (v.size() < std::size_t(60 * kRate)) {
      const int syllables = 4 + int(u(rng) * 3);
      for (int s = 0; s < syllables; ++s) {
        const double d = 0.15 + 0.1 * u(rng), f0 = 120 + 100 * u(rng);
        for (int i = 0; i < int(d * kRate); ++i) {
          const double t = i / kRate;
          double y = 0;
          for (int k = 1; k <= 10; ++k)
            y += std::sin(2 * M_PI * f0 * k * t) / k;
          v.push_back(float(0.2 * std::sin(M_PI * t / d) * y + n(rng)));
        }
        for (int i = 0; i < int(0.05 * kRate); ++i)
          v.push_back(float(n(rng)));
      }
      for (int i = 0; i < int((0.6 + 0.4 * u(rng)) * kRate); ++i)
        v.push_back(0.0f);
    }
    v.resize(std::size_t(60 * kRate));
    return v;
  }();
  return x;
}

class Sink : public TaVo {
public:
  Sink() : TaVo(nullptr) {}
  int streamAttributes(bool, double, double, unsigned int, unsigned int, const char **, bool,
                       double, unsigned int) override
  {
    return 0;
  }
  int frames(double, double, float *, unsigned int, unsigned int) override
  {
    ++markers;
    return 0;
  }
  long markers = 0;
};

void BM_RoradiFrames(benchmark::State &st)
{
  const std::vector<float> &x = speechLike();
  const unsigned block = unsigned(st.range(0));
  double longest = 0;
  long markers = 0;
  for (auto _ : st) {
    Sink sink;
    TaVoRoradi m(nullptr, &sink);
    m.streamAttributes(false, kRate, 0, 1, 1, nullptr, false, 0, 0);
    std::vector<float> buf(block);
    for (std::size_t at = 0; at + block <= x.size(); at += block) {
      std::copy(x.begin() + long(at), x.begin() + long(at + block), buf.begin());
      const auto t0 = std::chrono::steady_clock::now();
      m.frames(1000.0 * double(at) / kRate, 1, buf.data(), 1, block);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      longest = std::max(longest, s);
    }
    markers = sink.markers;
  }
  st.counters["realtime_factor"] = benchmark::Counter(
      60.0 * double(st.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  st.counters["longest_call_ms"] = longest * 1000;
  st.counters["markers"] = double(markers);
}

// One hop of FFT work: the loudness window (2205 samples, FFT 4096) and
// the two engine runs (2205 samples, FFT 8192), times the hops of 60 s.
const std::map<std::string, double> &pythonTimes()
{
  static std::map<std::string, double> times = [] {
    const char *script = "import numpy as np, timeit\n"
                         "r=np.random.default_rng(1)\n"
                         "x=r.standard_normal(2205).astype(np.float32)\n"
                         "w=np.hanning(2205).astype(np.float32)\n"
                         "def hop():\n"
                         "  a=np.abs(np.fft.rfft(w*x,4096)); b=np.abs(np.fft.rfft(w*x,8192)); "
                         "c=np.abs(np.fft.rfft(w*x,8192))\n"
                         "  return a,b,c\n"
                         "k=200; t=min(timeit.repeat(hop,number=k,repeat=3))/k\n"
                         "print('hops60s', t*60*44100/222)\n";
    return runPythonTimes(script);
  }();
  return times;
}

void BM_Numpy_FftWorkOf60s(benchmark::State &st)
{
  reportPythonTime(st, pythonTimes(), "hops60s");
}

// Per sample: the hop buffer's push (a window unrolled every hop) against
// a plain ring copy of the same samples.
void BM_HopBufferPush(benchmark::State &st)
{
  struct Count : AbstractHopBufferCallback<float> {
    void operator()(const float *w, std::size_t, const float *, std::size_t) override
    {
      benchmark::DoNotOptimize(w[0]);
    }
  } callback;
  CallbackHopBuffer<float> b(1104, 222, &callback);
  const std::vector<float> &x = speechLike();
  std::size_t i = 0;
  for (auto _ : st) {
    b.push(x[i]);
    i = i + 1 == x.size() ? 0 : i + 1;
  }
}

void BM_PlainRingCopy(benchmark::State &st)
{
  std::vector<float> ring(1104);
  const std::vector<float> &x = speechLike();
  std::size_t i = 0, p = 0;
  for (auto _ : st) {
    ring[p] = x[i];
    p = p + 1 == ring.size() ? 0 : p + 1;
    i = i + 1 == x.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(ring.data());
  }
}

} // namespace

BENCHMARK(BM_RoradiFrames)->Arg(64)->Arg(512)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Numpy_FftWorkOf60s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HopBufferPush);
BENCHMARK(BM_PlainRingCopy);
BENCHMARK_MAIN();
