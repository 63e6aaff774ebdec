// Peak processing per analysis frame (N 2048 and 4096, window N / 2, 40
// harmonics of 200 Hz at 44.1 kHz): sinusoidal estimation, scaling by
// amplitudes and by models, shifting and replacement, against numpy's
// per-bin gain of the same frame (a[:] *= g[c], one BLAS thread) timed in the
// same run; 10 s through the segmentation road of the library against
// scipy.signal.stft of the same sizes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_python.h"
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/kernel/trn.h"
#include "tornel/lib/trnlib.h"
#include "tornel/peaks/getminmaxlist.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr double kRate = 44100.0;

// Symmetric form: dividing by W - 1 makes both end samples zero and puts the centre at (W - 1) /
// 2, the point that centredBin() and the tables take as time zero.
std::vector<double> hann(int W)
{
  std::vector<double> w(W);
  for (int n = 0; n < W; ++n)
    w[n] = 0.5 - 0.5 * std::cos(2 * M_PI * n / (W - 1));
  return w;
}

// The window-centred spectrum bin k of x (N-point DFT).
std::complex<double> centredBin(const std::vector<double> &wx, int N, double k)
{
  // Phases count from the window centre, so a partial's phase at its peak is its phase there, with
  // no linear term from the window's offset. This is a direct sum of W terms per bin, affordable
  // only because Setup runs it outside the timed loops.
  const int W = static_cast<int>(wx.size());
  const double c = (W - 1) / 2.0;
  std::complex<double> s = 0;
  for (int n = 0; n < W; ++n)
    s += wx[n] * std::polar(1.0, -2 * M_PI * k * (n - c) / N);
  return s;
}

// Holds one synthetic analysis frame and the processor that works on it, built once per size. pp
// is given the address of g, so g is declared before it and destroyed after it, and a Setup must
// stay where it was built.
struct Setup {
  int N, W;
  Globals g;
  std::unique_ptr<PeakProcessor> pp;
  std::unique_ptr<DataFrameAna> frame;
  dorix::DoriXVectorDC<dorix::BoolEl> none;
  dorix::DoriXVector<float> prev, diff, env, pha;

  explicit Setup(int n) : N(n), W(n / 2)
  {
    const std::vector<double> w = hann(W);
    double sum = 0, sum2 = 0;
    for (double v : w)
      sum += v, sum2 += v * v;
    // Tables: the lobe entries within 24 analysis bins of the centre.
    const int K = 2, NT = N * K, S = 8;
    auto sl = std::make_unique<PeakSLInfo2<float>>();
    // The tabulated lobe sits at a quarter of the sample rate, the pi / 2 per sample in ph below,
    // which is bin NT / 4 of the oversampled transform.
    sl->mCentreBin = NT / 4;
    sl->mOversampling = K;
    // Equals 2 pi / N, the width of one analysis bin in radians per sample, since NT is N * K.
    sl->mBinWidth = 2 * M_PI * K / NT;
    sl->mSlopeStep = 5.0 / S;
    sl->mMaxSlope = 5;
    sl->mWinLength = W;
    sl->mWinType = 2;
    const double coefs[9] = {0.995354, 0.169257, 1.393056, 0.442406, -0.71798,
                             -0.25162, 0.177511, 0.15812,  -0.503299};
    sl->mBiasCoefs.resize(9);
    for (int i = 0; i < 9; ++i)
      sl->mBiasCoefs[i] = coefs[i];
    sl->mSlopeSpectra.resize(S);
    const double c = (W - 1) / 2.0;
    for (int s = 0; s < S; ++s) {
      auto &t = sl->mSlopeSpectra[s];
      t.resize(NT / 2 + 1);
      // Across the window the frequency falls by 2 * rate * (W - 1) = 2 pi * slope / W, so a slope
      // counts bins of a W-point DFT. The 8 tables cover slopes 0 to 4.375 in steps of 0.625.
      const double rate = (s * sl->mSlopeStep / W) * M_PI / (W - 1);
      for (int j = NT / 4 - 24 * K; j <= NT / 4 + 24 * K; ++j) {
        std::complex<double> v = 0;
        for (int k = 0; k < W; ++k) {
          const double ph = M_PI / 2 * (k - c) - rate * (k - c) * (k - c);
          // Dividing by the window sum makes the lobe of slope 0 exactly 1 at its centre entry.
          v += std::polar(w[k] / sum, ph) * std::polar(1.0, -2 * M_PI * j * (k - c) / NT);
        }
        t[j] = dorix::cplx<float>(static_cast<float>(v.real()), static_cast<float>(v.imag()));
      }
    }
    g.mWindowLengths[0].resize(1);
    // The window length and the slope table are stored in g before the processor is constructed on
    // it; sl is empty after the move, and sl() reads the table back from g.
    g.mWindowLengths[0][0] = W;
    g.mPeakSLInfo[0].push_back(std::move(sl));
    pp = std::make_unique<PeakProcessor>(&g, g.mAnalysisParams[0], 0, 0);
    pp->setSize(N, kRate);
    pp->mPeakReplaceLim = 10;

    std::vector<double> wx(W);
    for (int n = 0; n < W; ++n) {
      double x = 0;
      for (int h = 1; h <= 40; ++h)
        if (h != 3)
          x += 0.1 * std::cos(2 * M_PI * 200.0 * h * (n - c) / kRate + 0.3 * h);
      // A cosine of amplitude 0.1 puts half of that in its positive-frequency peak, so the factor
      // 2 / sum makes the peak magnitude read 0.1. The frame header gets the same factor as
      // mWinNormFact.
      wx[n] = w[n] * x * 2 / sum;
    }
    frame = std::make_unique<DataFrameAna>(N + 2, eAMPFREPS_REP);
    DataFrameAna &f = *frame;
    f.fhead.mSampleRate = kRate;
    f.fhead.mWinSize = W;
    f.fhead.mInFrameStep = W / 8.0;
    f.fhead.mWinNormFact = static_cast<float>(2 / sum);
    f.fhead.mF0 = 200;
    // Just above the highest partial, 40 * 200 = 8000 Hz.
    f.fhead.mVUF = 8100;
    f.mWinEnerNorm = static_cast<float>(4 / sum2);
    // The complex spectrum has N / 2 entries and no Nyquist bin, whereas amplitude, phase and
    // frequency have N / 2 + 1. That is why the loop runs to N / 2 but guards this write.
    f.mvOriCplx.resize(N / 2);
    for (int k = 0; k <= N / 2; ++k) {
      const std::complex<double> X = centredBin(wx, N, k);
      if (k < N / 2)
        f.mvOriCplx[k] = dorix::cplx<float>(static_cast<float>(X.real()),
                                            static_cast<float>(k == 0 ? 0 : X.imag()));
      f.mAmp[k] = static_cast<float>(std::abs(X));
      f.mPha[k] = static_cast<float>(std::arg(X));
      f.mFre[k] = static_cast<float>(k * kRate / N);
    }
    f.mvBinClass.resize(N / 2 + 1);
    f.mvBinPhaseSync.resize(N / 2 + 1);
    for (int k = 0; k <= N / 2; ++k) {
      f.mvBinClass[k] = 63;
      f.mvBinPhaseSync[k] = 0;
    }
    // Needs the finished amplitudes, so it follows the bin loop; the minima it finds then serve as
    // the region bounds between peaks.
    getMinMaxLists(f.mAmp, f.mvMinPos, f.mvMaxPos);
    f.mvRegionBounds = f.mvMinPos;
    env = dorix::DoriXVector<float>(N / 2 + 1, 0.1f);
    pha = dorix::DoriXVector<float>(N / 2 + 1, 0.0f);
    diff = dorix::DoriXVector<float>(N / 2 + 1, 0.0f);
  }
  const PeakSLInfo2<float> &sl() const { return *g.mPeakSLInfo[0][0]; }
};

// The first call builds both sizes, even when only one is run. Any N other than 2048 gets the 4096
// setup, so a new Arg needs its own instance here.
Setup &setup(int N)
{
  static Setup s2048(2048), s4096(4096);
  return N == 2048 ? s2048 : s4096;
}

// Setup is fetched and the frame copied before the loop, so neither is timed. The copy isn't
// renewed between iterations: whatever f writes there is the next iteration's input, and a step
// that needs a field fresh must reset it itself.
template <class F> void perFrame(benchmark::State &st, F f)
{
  Setup &s = setup(static_cast<int>(st.range(0)));
  DataFrameAna work(*s.frame);
  for (auto _ : st) {
    f(s, work);
    benchmark::ClobberMemory();
  }
  st.counters["peaks"] = s.frame->mvMaxPos.length;
}

void BM_Extract(benchmark::State &st)
{
  perFrame(
      st, [](Setup &s, DataFrameAna &f) { s.pp->extractSinusoidalParameters(f, &s.sl(), s.none); });
}
void BM_ScaleAmplitudes(benchmark::State &st)
{
  perFrame(st, [](Setup &s, DataFrameAna &f) {
    s.pp->scalePeaks(f, 0, true, 0.5f, 1.0f, false, kRate, s.prev, nullptr);
  });
}
void BM_ScaleModels(benchmark::State &st)
{
  perFrame(st, [](Setup &s, DataFrameAna &f) {
    // Emptied in every iteration so that the entries left by the previous one aren't taken as
    // already present.
    f.mvSinPar0.resize(0);
    s.pp->scalePeaks(f, 0, true, 0.5f, 1.0f, true, kRate, s.prev, &s.diff);
  });
}
void BM_Shift(benchmark::State &st)
{
  perFrame(st, [](Setup &s, DataFrameAna &f) {
    // One entry more than mvOriCplx, which gives N / 2 + 1 and makes room for the Nyquist bin.
    s.pp->mShiftedCplx.resize(f.mvOriCplx.length + 1);
    s.pp->shiftPeaksAS(f, s.sl(), 1.1f, 1.1f, 1.0f, 0.5f, true, s.none);
  });
}
void BM_Replace(benchmark::State &st)
{
  perFrame(st, [](Setup &s, DataFrameAna &f) {
    s.pp->replacePeaks(&f, false, s.env, s.pha, 0, true, true, true);
  });
}

// Class c gets the gain (0.5 * c + 1.0 * (63 - c)) / 63: 1 for class 0, 0.8333 for 21, 0.5 for 63.
// The script may use only single quotes, because runPythonTimes() puts it inside double quotes on
// a shell command line.
const char *kNumpyGain =
    "import numpy as np, timeit\n"
    "for N in (2048, 4096):\n"
    "    a = np.random.rand(N // 2 + 1).astype(np.float32)\n"
    "    c = np.random.randint(0, 64, N // 2 + 1)\n"
    "    g = (np.float32(0.5) / 63 * np.arange(64) + np.float32(1.0) / 63 * (63 - "
    "np.arange(64))).astype(np.float32)\n"
    "    n = 20000\n"
    "    t = timeit.timeit(lambda: np.multiply(a, g[c], out=a), number=n) / n\n"
    "    print('gain%d %.9g' % (N, t))\n";

const std::map<std::string, double> &numpyTimes()
{
  static const std::map<std::string, double> t = runPythonTimes(kNumpyGain);
  return t;
}

void BM_NumpyGain(benchmark::State &st)
{
  // Must match the names the script prints, gain2048 and gain4096; a name that isn't found skips
  // the benchmark.
  const std::string name = "gain" + std::to_string(st.range(0));
  reportPythonTime(st, numpyTimes(), name.c_str());
}

// 10 s of 44.1 kHz (a 1 kHz sine over noise 40 dB down) through the syllable
// segmentation road of the library (its 19 arguments, gains 1 and 1): the
// real-time factor, and scipy.signal.stft of the same sizes (window 2205,
// hop 221, FFT 8192) in the same run.
void BM_SegmentationRoad10s(benchmark::State &state)
{
  using namespace trn_2_103_6;
  std::vector<float> x(441000);
  std::uint32_t r = 1;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A fixed-seed generator that wraps modulo 2^32, so every run gets the same noise. The top 24
    // bits fit a float exactly and map to -0.005 up to 0.005, against a sine of amplitude 0.5.
    r = r * 1664525u + 1013904223u;
    const float n = (float(r >> 8) / 16777216.0f - 0.5f) * 0.01f;
    x[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / kRate)) + n;
  }
  // The oversampling sets the hop: 2205 / 9.977376 = 221 samples, the chunk size fed below and the
  // hop of the scipy reference.
  const char *args[] = {"trn",       "-nmt",    "-numC",     "1",           "-M2205",
                        "-Np1",      "-R44100", "-oversamp", "9.977376",    "-Wblackman",
                        "-Imem",     "-A",      "-D1",       "-vu_errlev",  "@0@",
                        "-vu_remix", "@1@,@2@", "-P0",       "--data_frame"};
  set_quiet();
  DataFrameAna frame;
  DataFrame *out[1] = {&frame};
  long long frames = 0;
  for (auto _ : state) {
    // A new handle per iteration, so setup and shutdown are part of the measured time.
    P_handle *h = nullptr;
    if (trninit(19, args, &h, 0, 0)) {
      state.SkipWithError("trninit failed");
      return;
    }
    // Three values, as many as the placeholders @0@ to @2@ in args; the last two are the gains.
    setRtParams(h, std::vector<double>{0.1, 1, 1});
    for (std::size_t pos = 0; pos < x.size(); pos += 221) {
      // 441000 isn't a multiple of 221, so the last of the 1996 chunks has only 105 samples.
      const int n = int(std::min<std::size_t>(221, x.size() - pos));
      process<const float, const float>(h, x.data() + pos, n, nullptr, 0);
      // One chunk may yield no frame or several, so output is drained until getOutput() stops
      // returning 1.
      while (getOutput(h, out, 1) == 1)
        ++frames;
    }
    // Flushes the frames still held back at the end of the input; the second drain counts them.
    processToEOF(h, 0);
    while (getOutput(h, out, 1) == 1)
      ++frames;
    shutdown(h);
  }
  // Seconds of audio per second of run time: an iteration of 50 ms reports 200.
  state.counters["realtime_factor"] =
      benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_SegmentationRoad10s)->Unit(benchmark::kMillisecond);

const std::map<std::string, double> &stftTimes()
{
  // Keeps the best of five runs. The input is white noise of the same length, not the sine used
  // above.
  static const std::map<std::string, double> t = runPythonTimes(
      "import time, numpy as np, scipy.signal as ss\n"
      "x = np.random.default_rng(1).normal(0, 0.3, 441000).astype(np.float32)\n"
      "w = ss.get_window('blackman', 2205)\n"
      "best = 1e9\n"
      "for _ in range(5):\n"
      "    t = time.perf_counter()\n"
      "    ss.stft(x, window=w, nperseg=2205, noverlap=2205 - 221, nfft=8192, boundary=None, "
      "padded=False)\n"
      "    best = min(best, time.perf_counter() - t)\n"
      "print('stft8192', best)\n");
  return t;
}

void BM_ScipyStft8192(benchmark::State &state)
{
  reportPythonTime(state, stftTimes(), "stft8192");
}
BENCHMARK(BM_ScipyStft8192)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK(BM_Extract)->Arg(2048)->Arg(4096);
BENCHMARK(BM_ScaleAmplitudes)->Arg(2048)->Arg(4096);
BENCHMARK(BM_ScaleModels)->Arg(2048)->Arg(4096);
BENCHMARK(BM_Shift)->Arg(2048)->Arg(4096);
BENCHMARK(BM_Replace)->Arg(2048)->Arg(4096);
// UseManualTime is required here because the loop only reports the time measured in Python.
BENCHMARK(BM_NumpyGain)->Arg(2048)->Arg(4096)->UseManualTime();
BENCHMARK_MAIN();
