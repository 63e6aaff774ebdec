// The engine's analysis: 10 s of 44.1 kHz noise through the raw FFT module
// and the FFT analyser (window 2205, hop 221, FFT 4096), as a real-time
// factor and against scipy.signal.stft of the same sizes in the same run;
// the segmentation road's sizes per hop against numpy's rfft and abs, and
// the noise calibration against numpy's replay;
// the four-lane cartofreqVS and carToPol against their scalar forms and a
// plain atan2f loop, per bin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_python.h"
#include "bench_signals.h"
#include "tornel/analysis/analyse-cartofreq.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/data/FftFrame.h"
#include "tornel/kernel/trn.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSamples = 10 * kRate;
constexpr int kWindow = 2205;
// A hop of about 5 ms under a 50 ms window. Counting whole windows only, the signal gives (441000
// - 2205) / 221 + 1 = 1986 frames.
constexpr int kHop = 221;
constexpr int kFft = 4096;

std::vector<float> noise()
{
  return gaussianNoise(kSamples, 0.3f);
}

// A raw FFT module and an FFT analyser fed frame by frame, as the patch runs
// them on the segmentation road (remix on: the frame store is used).
struct Chain {
  // Comes first so that it is destroyed last, after the modules built with its address.
  Globals g;
  DataFrame in{kWindow, eSIGNAL_REP, true};
  std::unique_ptr<Module> raw;
  std::unique_ptr<Module> ana;
  explicit Chain(int fftSize = kFft)
  {
    set_quiet();
    // Changes made through p go into g, and the factories below are given the same object, so the
    // settings must be complete before the modules are created.
    ParametresAnalyseur &p = g.mAnalysisParams[0];
    p.mWindowName = "blackman";
    p.mFftSize = fftSize;
    p.mEncoding = 2048;
    p.mVuRemix = "1,1";
    g.mNumChannels = 1;
    g.mFftAnalysers.assign(1, nullptr);
    // In seconds here, 2205 / 44100 = 0.05, but in samples in the frame header.
    g.mBreakPoints.initBP(BP_WINSIZE_0, double(kWindow) / kRate);
    in.fhead.mSampleRate = kRate;
    in.fhead.mWinSize = kWindow;
    // The step is the same for every frame, so it is set once here, and run only updates the
    // samples and the time.
    in.fhead.mInFrameStep = kHop;
    raw.reset(new_raw_fft(&g, 0, 0, p, false));
    ana.reset(new_fft(&p, &g, 0, 0));
    raw->connect(&in);
    ana->connect(raw->mOut);
  }
  // Analyses every whole window of the signal and returns how many hops ended with result 0. A hop
  // counts once, however many calls it took.
  long long run(const std::vector<float> &s)
  {
    long long frames = 0;
    for (int pos = 0; pos + kWindow <= kSamples; pos += kHop) {
      for (int i = 0; i < kWindow; ++i)
        in.mBD[i] = s[std::size_t(pos + i)];
      in.fhead.mInTime = double(pos) / kRate;
      raw->run(true);
      int r = ana->run(true);
      // 2 asks for another call on the same input, made with false. The extra output frames are
      // not used, but their cost is part of the measurement.
      while (r == 2)
        r = ana->run(false);
      frames += r == 0 || r == 2;
    }
    return frames;
  }
};

void BM_TornelAnalysis(benchmark::State &state)
{
  const std::vector<float> s = noise();
  Chain c;
  for (auto _ : state)
    benchmark::DoNotOptimize(c.run(s));
  state.counters["realtime_factor"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TornelAnalysis)->Unit(benchmark::kMillisecond);

const std::map<std::string, double> &pythonTimes()
{
  // The window is built before the timer starts. boundary=None and padded=False stop scipy from
  // extending the signal, so it transforms the same 1986 whole windows as Chain::run. The child
  // runs once, on the first call.
  static const std::map<std::string, double> t = runPythonTimes(
      "import time, numpy as np, scipy.signal as ss\n"
      "x = np.random.default_rng(1).normal(0, 0.3, 441000).astype(np.float32)\n"
      "w = ss.get_window('blackman', 2205)\n"
      "best = 1e9\n"
      "for _ in range(5):\n"
      "    t = time.perf_counter()\n"
      "    ss.stft(x, window=w, nperseg=2205, noverlap=2205 - 221, nfft=4096, boundary=None, "
      "padded=False)\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print('stft', best)\n");
  return t;
}

void BM_ScipyStft(benchmark::State &state)
{
  reportPythonTime(state, pythonTimes(), "stft");
}
BENCHMARK(BM_ScipyStft)->UseManualTime()->Unit(benchmark::kMillisecond);

// The segmentation road's sizes (window 2205, hop 221, FFT 8192, remix on):
// the whole analysis per hop, against numpy's rfft and abs of the same
// frames; the noise calibration of the thresholds against numpy's replay.
constexpr int kRoadFft = 8192;

void BM_SegmentationRoadHop(benchmark::State &state)
{
  const std::vector<float> s = noise();
  Chain c(kRoadFft);
  long long hops = 0;
  for (auto _ : state) {
    c.run(s);
    // Must match the loop bounds in Chain::run: 1986 hops per pass.
    hops += (kSamples - kWindow) / kHop + 1;
  }
  // Millions of hops per second, inverted, is microseconds per hop. One pass of 1986 hops in 0.1 s
  // shows about 50.4.
  state.counters["us_per_hop"] = benchmark::Counter(
      double(hops) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SegmentationRoadHop)->Unit(benchmark::kMillisecond);

void BM_AdaptSinThresholds(benchmark::State &state)
{
  Chain c(kRoadFft);
  // These casts are not checked at run time: they hold only while new_fft returns a
  // Module_Analyseur whose analysis method is an Fft. No signal is run through the chain here; it
  // only provides a configured analyser.
  Fft &f = static_cast<Fft &>(*static_cast<Module_Analyseur &>(*c.ana).mAnalysisMethod);
  // Read once before the loop, so every iteration gets the same lobe width even if the call
  // changes the member.
  const float lobe = f.mMainLobeWidth;
  for (auto _ : state)
    f.adaptSinThresholds(kWindow, lobe);
  // Read back from the chain's shared Globals after the last calibration.
  state.counters["nbd_thresh"] = c.g.mVuNbdThresh;
}
BENCHMARK(BM_AdaptSinThresholds)->Unit(benchmark::kMillisecond);

const std::map<std::string, double> &roadPythonTimes()
{
  // One child run supplies both times, and whichever of the two benchmarks comes first waits for
  // it. The executed reference file provides calibrate and f32, which the script does not define
  // itself. TORNEL_SOURCE_DIR must be a string literal, as it is joined to its neighbours at
  // compile time. The first result is seconds per hop, the best of three passes divided by 1986;
  // the calibration is timed once.
  static const std::map<std::string, double> t =
      runPythonTimes("import time, numpy as np, scipy.signal as ss\n"
                     "exec(open('" TORNEL_SOURCE_DIR "/tests/sinpeaks_ref.py').read())\n"
                     "x = np.random.default_rng(1).normal(0, 0.3, 441000).astype(np.float32)\n"
                     "w = ss.get_window('blackman', 2205, fftbins=False).astype(np.float32)\n"
                     "starts = range(0, 441000 - 2205 + 1, 221)\n"
                     "best = 1e9\n"
                     "for _ in range(3):\n"
                     "    t = time.perf_counter()\n"
                     "    for s in starts:\n"
                     "        np.abs(np.fft.rfft(x[s:s + 2205] * w, 8192))\n"
                     "    best = min(best, (time.perf_counter() - t) / len(starts))\n"
                     "print('rfft_abs_hop', best)\n"
                     "t = time.perf_counter()\n"
                     "calibrate(w, 8192, 13.0, 6, f32(0.1))\n"
                     "print('calibration', time.perf_counter() - t)\n");
  return t;
}

void BM_NumpyRfftAbsPerHop(benchmark::State &state)
{
  reportPythonTime(state, roadPythonTimes(), "rfft_abs_hop");
}
BENCHMARK(BM_NumpyRfftAbsPerHop)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NumpyCalibration(benchmark::State &state)
{
  reportPythonTime(state, roadPythonTimes(), "calibration");
}
// One iteration is enough, as the time was already measured in the child.
BENCHMARK(BM_NumpyCalibration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Per bin.
std::vector<float> spectrum(int n)
{
  std::mt19937 rng(2);
  std::normal_distribution<float> d(0.0f, 1.0f);
  // n + 2 floats hold n / 2 + 1 complex bins. All are random, including the imaginary parts of the
  // first and last bin, which would be 0 in the FFT of a real signal.
  std::vector<float> x(std::size_t(n) + 2);
  for (float &v : x)
    v = d(rng);
  return x;
}

// Tag chooses the form of the conversion, and both forms get the same spectrum because the
// generator's seed is fixed.
template <class Tag> void BM_CartofreqVS(benchmark::State &state)
{
  const int N = kFft;
  const std::vector<float> X = spectrum(N);
  // out has two floats for each of the 2049 bins, freq and prev one. All three buffers are kept
  // across iterations, so nothing is allocated inside the loop.
  std::vector<float> out(N + 2), freq(N / 2 + 1), prev(N / 2 + 1, 0.0f);
  for (auto _ : state) {
    cartofreqVS<Tag>(kWindow, N, kRate, X.data(), kHop, out.data(), freq.data(), prev.data());
    benchmark::DoNotOptimize(out.data());
  }
  // Inverting billions of bins per second gives nanoseconds per bin: 1000 iterations of 2048 bins
  // in 0.01 s show about 4.9.
  state.counters["ns_per_bin"] =
      benchmark::Counter(double(state.iterations()) * (N / 2) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_CartofreqVS, dorix::true_tag);
BENCHMARK_TEMPLATE(BM_CartofreqVS, dorix::false_tag);

template <class Tag> void BM_CarToPol(benchmark::State &state)
{
  const int N = kFft;
  const std::vector<float> X = spectrum(N);
  std::vector<float> out(N + 2);
  for (auto _ : state) {
    carToPol<Tag>(N, X.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  // The same divisor as in the other per-bin benchmarks, N / 2 = 2048, so their figures can be
  // compared directly.
  state.counters["ns_per_bin"] =
      benchmark::Counter(double(state.iterations()) * (N / 2) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_CarToPol, dorix::true_tag);
BENCHMARK_TEMPLATE(BM_CarToPol, dorix::false_tag);

// A baseline that computes the phase alone, without magnitudes. With float arguments std::atan2
// picks its float overload; the imaginary part, at the odd index, goes first.
void BM_Atan2fLoop(benchmark::State &state)
{
  const int N = kFft;
  const std::vector<float> X = spectrum(N);
  std::vector<float> out(N / 2);
  for (auto _ : state) {
    for (int k = 0; k < N / 2; ++k)
      out[std::size_t(k)] = std::atan2(X[std::size_t(2 * k + 1)], X[std::size_t(2 * k)]);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns_per_bin"] =
      benchmark::Counter(double(state.iterations()) * (N / 2) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Atan2fLoop);

} // namespace

BENCHMARK_MAIN();
