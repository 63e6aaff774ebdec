// The engine's resynthesis: 10 s of 44.1 kHz noise, Hann window and FFT of
// 2048, hop 512. Analysis (raw FFT module and FFT analyser) plus the
// synthesis module, the synthesis module alone on the stored frames, and
// scipy.signal.istft of the same STFT timed by Debian's python in the same
// run. The "-shape 4" row: the library's analysis and resynthesis of 10 s of
// a 125 Hz harmonic source stretched by 1.5, with "-shape 4" and without it,
// timed alternately. Real-time factor = signal seconds / wall seconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "alternate.h"
#include "bench_python.h"
#include "bench_signals.h"
#include "tornel/analysis/analyse-fft.h"
#include "tornel/analysis/analyse-pre-fft.h"
#include "tornel/analysis/analyse.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/TRNmain.h"
#include "tornel/kernel/callbacks.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "tornel/synthesis/synthese.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr int kRate = 44100;
// The frame loops below stop at the last whole window, so these 441000 samples give 858 frames:
// the last starts at 857 * 512 = 438784 and ends at 440832, which leaves 168 samples unused.
constexpr int kSamples = 10 * kRate;
constexpr int kWindow = 2048;
constexpr int kHop = 512;
constexpr int kFft = 2048;

std::vector<float> noise()
{
  return gaussianNoise(kSamples, 0.3f);
}

// Fills the per-frame fields the synthesis is driven with, for a frame at t seconds. Both
// benchmarks call it before each frame, so the synthesis gets the same timing with or without an
// analysis in front.
void header(FrameHeader &h, double t)
{
  h.mInTime = h.mOrigTime = t;
  h.origTimes.resize(2);
  // The pair spans one hop and ends at the frame's own time. For the first frame, t = 0, it starts
  // at about -0.0116 s.
  h.origTimes[0] = t - double(kHop) / kRate;
  h.origTimes[1] = t;
  h.mvDilation.resize(2);
  // A factor of 1 at both ends of the hop: no stretching and no transposition, so the frame step
  // out equals the step in, 512.
  h.mvDilation[0] = h.mvDilation[1] = 1;
  h.mvTransposition.resize(2);
  h.mvTransposition[0] = h.mvTransposition[1] = 1;
  h.mInFrameStep = h.mFrameStep = kHop;
}

// The raw FFT module, the analyser and the synthesis, fed hop by hop.
struct Chain {
  // Declared before the modules because they are built with its address. Members are destroyed in
  // reverse order, so syn, ana and raw go before in and g.
  Globals g;
  DataFrame in{kWindow, eSIGNAL_REP, true};
  std::unique_ptr<Module> raw, ana;
  std::unique_ptr<Module_Synthese> syn;
  Chain()
  {
    set_quiet();
    // A reference, not a copy: the window and FFT size set through p land in g, and both factories
    // below get this same object. Set them before the modules are built.
    ParametresAnalyseur &p = g.mAnalysisParams[0];
    p.mWindowName = "hanning";
    p.mFftSize = kFft;
    g.mNumChannels = 1;
    g.mFftAnalysers.assign(1, nullptr);
    // The window breakpoint is given in seconds, 2048 / 44100 = 0.0464, while the frame header
    // takes the window in samples.
    g.mBreakPoints.initBP(BP_WINSIZE_0, double(kWindow) / kRate);
    in.fhead.mSampleRate = kRate;
    in.fhead.mWinSize = kWindow;
    raw.reset(new_raw_fft(&g, 0, 0, p, false));
    ana.reset(new_fft(&p, &g, 0, 0));
    syn.reset(new_synthetiseur(&g, 0));
    // Each module reads the previous one's output frame, so the links follow the signal path: in,
    // raw, ana, syn.
    raw->connect(&in);
    ana->connect(raw->mOut);
    syn->connect(ana->mOut);
  }
  // Passes the whole signal through the chain once and returns the sum of the synthesis window
  // sizes, one term per syn call. Copying the samples into the input frame is part of the measured
  // time.
  long long run(const std::vector<float> &s)
  {
    // Frame times start again at 0 on each pass, so the synthesis is reset before the first frame.
    syn->reset();
    long long out = 0;
    for (int pos = 0; pos + kWindow <= kSamples; pos += kHop) {
      for (int i = 0; i < kWindow; ++i)
        in.mBD[i] = s[std::size_t(pos + i)];
      header(in.fhead, double(pos) / kRate);
      raw->run(true);
      int r = ana->run(true);
      // A result of 0 or 2 from the analyser is passed on to the synthesis, and 2 also means that
      // it is called again with false for the same hop. With another result the hop adds no
      // output. The inner loop treats the synthesis's own 2 the same way.
      while (r == 0 || r == 2) {
        int q = syn->run(true);
        out += syn->mOut->fhead.mWindowSize;
        while (q == 2) {
          q = syn->run(false);
          out += syn->mOut->fhead.mWindowSize;
        }
        if (r != 2)
          break;
        r = ana->run(false);
      }
    }
    return out;
  }
};

void BM_TornelAnalysisResynthesis(benchmark::State &state)
{
  const std::vector<float> s = noise();
  Chain c;
  long long out = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(out = c.run(s));
  state.counters["out_samples"] = double(out);
  // kIsRate divides by the measured time, so 20 passes of 10 s in one second would show 200.
  state.counters["realtime_factor"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TornelAnalysisResynthesis)->Unit(benchmark::kMillisecond);

// The synthesis alone on stored complex frames of the same signal.
struct Frames {
  Globals g;
  std::vector<std::vector<float>> spectra;
  // 2050 floats, the real and imaginary parts of 2048 / 2 + 1 = 1025 bins.
  DataFrameAna in{kFft + 2, eCOMPLEX_REP};
  std::unique_ptr<Module_Synthese> syn;
  Frames()
  {
    set_quiet();
    g.mNumChannels = 1;
    g.mBreakPoints.initBP(BP_WINSIZE_0, double(kWindow) / kRate);
    in.fhead.mSampleRate = kRate;
    // No analyser fills this header, so both window sizes are set by hand.
    in.fhead.mWinSize = in.fhead.mWindowSize = kWindow;
    syn.reset(new_synthetiseur(&g, 0));
    syn->connect(&in);
    // The spectra are drawn directly from a normal distribution, with no FFT behind them. The loop
    // bounds are those of Chain::run, which gives the same 858 frames. All of it is prepared here,
    // outside the timed loop.
    std::mt19937 rng(3);
    std::normal_distribution<float> d(0.0f, 1.0f);
    for (int pos = 0; pos + kWindow <= kSamples; pos += kHop) {
      spectra.emplace_back(kFft + 2);
      for (float &x : spectra.back())
        x = d(rng);
    }
  }
  long long run()
  {
    syn->reset();
    long long out = 0;
    for (std::size_t j = 0; j < spectra.size(); ++j) {
      // The synthesis is connected to this one frame, so each spectrum is copied into it, and the
      // stored ones stay unchanged for the next pass.
      std::copy(spectra[j].begin(), spectra[j].end(), in.mBD.data);
      header(in.fhead, double(j) * kHop / kRate);
      int q = syn->run(true);
      out += syn->mOut->fhead.mWindowSize;
      while (q == 2) {
        q = syn->run(false);
        out += syn->mOut->fhead.mWindowSize;
      }
    }
    return out;
  }
};

void BM_TornelResynthesis(benchmark::State &state)
{
  Frames f;
  long long out = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(out = f.run());
  state.counters["out_samples"] = double(out);
  state.counters["realtime_factor"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TornelResynthesis)->Unit(benchmark::kMillisecond);

// The library road, stretched by 1.5, with or without "-shape 4".
struct LibraryRun {
  static constexpr int kBlock = 1024;
  // Held by reference: the signal must outlive the run object.
  const std::vector<float> &x;
  bool shape;
  // Sticky: once a run fails it stays true, so the caller can check it once after all the runs.
  bool failed = false;
  void run()
  {
    using namespace trn_2_103_6;
    std::vector<const char *> args = {"bench", "-S-", "-Imem",   "-A", "-N2048",
                                      "-numC", "1",   "-R44100", "-Z", "-D1.5"};
    if (shape) {
      args.push_back("-shape");
      args.push_back("4");
    }
    // Has to stay last, hence the optional pair is added before it.
    args.push_back("--");
    P_handle *h = nullptr;
    if (trninit(int(args.size()), args.data(), &h, kBlock, 0)) {
      failed = true;
      return;
    }
    std::vector<float> out(kBlock);
    long long got = 0;
    // Takes blocks until the engine has none ready. It is called after every input block and every
    // end-of-input step, so output is read as it appears.
    auto drain = [&] {
      for (int n; (n = getOutput<float>(h, out.data(), kBlock)) > 0;)
        got += n;
    };
    bool ok = true;
    for (std::size_t pos = 0; ok && pos < x.size(); pos += kBlock) {
      // The last block is short: 441000 = 430 * 1024 + 680.
      const int n = int(std::min<std::size_t>(kBlock, x.size() - pos));
      ok = process<const float, const float>(h, x.data() + pos, n, nullptr, 0) >= 0;
      drain();
    }
    // Flushes what the engine still holds once the input is used up. A positive level means
    // another step is needed, 0 that it is finished, and a negative one is an error. After a
    // failed process call the loop is skipped, but shutdown still runs.
    while (ok) {
      const int level = processToEOF(h, 1);
      ok = level >= 0;
      drain();
      if (level <= 0)
        break;
    }
    shutdown(h);
    failed = failed || !ok;
    benchmark::DoNotOptimize(got);
  }
};

std::vector<float> harmonicSource()
{
  std::vector<float> x(kSamples);
  // 59 harmonics, the highest at 7375 Hz, well below half the sample rate. The k^-1.5 amplitudes
  // sum to about 2.35, so the factor 0.25 keeps the peak under 0.6.
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = 0;
    for (int k = 1; k < 60; ++k)
      v += std::pow(k, -1.5) * std::sin(2 * M_PI * 125 * k * double(i) / kRate - 0.5 * k);
    x[i] = float(0.25 * v);
  }
  return x;
}

// Counters: the real-time factor of each and "ratio", the median time of
// the "-shape 4" run over the plain one.
void BM_TornelShape4Resynthesis(benchmark::State &state)
{
  set_quiet();
  trn_2_103_6::initLibrary(true);
  const std::vector<float> x = harmonicSource();
  LibraryRun shape{x, true}, plain{x, false};
  bench::alternate(state, shape, plain, 1, "shape4", "plain");
  if (shape.failed || plain.failed) {
    state.SkipWithError("the engine refused the run");
    return;
  }
  // These read the counters set during alternate, so they must come after it. A time of 5e7 ns is
  // 0.05 s and gives a factor of 200.
  state.counters["rtf_shape4"] = 10.0 / (state.counters["shape4_ns"] * 1e-9);
  state.counters["rtf_plain"] = 10.0 / (state.counters["plain_ns"] * 1e-9);
}
BENCHMARK(BM_TornelShape4Resynthesis)->Unit(benchmark::kMillisecond)->Iterations(5);

const std::map<std::string, double> &pythonTimes()
{
  // The static map runs the child once, however often the benchmark is entered. Only istft is
  // inside the timer, and the best of five passes is kept.
  static const std::map<std::string, double> t = runPythonTimes(
      "import time, numpy as np, scipy.signal as ss\n"
      "x = np.random.default_rng(1).normal(0, 0.3, 441000).astype(np.float32)\n"
      "f, tt, Z = ss.stft(x, window='hann', nperseg=2048, noverlap=2048 - 512, nfft=2048)\n"
      "best = 1e9\n"
      "for _ in range(5):\n"
      "    t = time.perf_counter()\n"
      "    ss.istft(Z, window='hann', nperseg=2048, noverlap=2048 - 512, nfft=2048)\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print('istft', best)\n");
  return t;
}

void BM_ScipyIstft(benchmark::State &state)
{
  reportPythonTime(state, pythonTimes(), "istft");
  state.counters["realtime_factor"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScipyIstft)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
