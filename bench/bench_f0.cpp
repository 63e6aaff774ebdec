// f0 estimator per spectrum (513 and 1025 bins, histogram mode and each direct
// mode) and aubio's yinfft on the same frames, timed by Debian's python in the
// same run (manual time per frame).
#include "libfft/QuenorF0.h"
#include "libfft/libfft.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace QuenorF0;

// Frames of a 110 Hz harmonic tone with 1/h amplitudes and a little noise.
std::vector<float> tone(int n, int frame)
{
  std::vector<float> x(static_cast<size_t>(n));
  unsigned s = 99u + unsigned(frame);
  for (int i = 0; i < n; ++i) {
    const double t = double(i + frame * n / 2) / 16000.0;
    double v = 0;
    for (int h = 1; h * 110 < 7000; ++h)
      v += std::sin(2 * M_PI * 110 * h * t) / h;
    s = s * 1664525u + 1013904223u;
    x[size_t(i)] = float(v + 1e-3 * (double(s >> 8) / double(1u << 24) - 0.5));
  }
  return x;
}

// Polar half spectra of Hann-windowed frames, as the descriptor library feeds them.
std::vector<std::vector<struct_fft>> spectra(int bins)
{
  const int n = 2 * (bins - 1);
  std::vector<float> w(static_cast<size_t>(n)), buf(static_cast<size_t>(n) + 2);
  libfft::window(lf_hanning, n, w.data(), 0.f);
  std::vector<std::vector<struct_fft>> out;
  for (int f = 0; f < 16; ++f) {
    std::vector<float> x = tone(n, f);
    lf_applyWindow_f(x.data(), w.data(), n);
    libfft::realfft(x.data(), buf.data(), n, 1);
    libfft::carpactopol(buf.data(), buf.data() + n, buf.data());
    std::vector<struct_fft> s(static_cast<size_t>(bins));
    for (int k = 0; k < bins; ++k)
      s[size_t(k)] = {buf[size_t(2 * k)], buf[size_t(2 * k + 1)]};
    out.push_back(s);
  }
  return out;
}

enum Mode { Histogram, SpectralMatch, Dip, Viterbi };

template <Mode M> void BM_f0(benchmark::State &state)
{
  const int bins = int(state.range(0));
  F0 f0;
  f0.initConfig();
  f0.setUseHistoFlag(M == Histogram);
  f0.setSubDivParam(4);
  f0.setFreqParams(0, 50, 200, -1);
  if (M == SpectralMatch)
    f0.setScoreParams(0.26, 0.14, -1, 1, 0.5);
  if (M == Dip)
    f0.setDIPParams(1, 1, 0.5, 1, 0.5, 229, 1);
  if (M == Viterbi) {
    f0.setScoreParams(0.26, 0.14, -1, 1, 0.25);
    f0.setViterbiparams(0.3, 0.9, 0, 0.5, 1);
  }
  f0.setSRateParam(16000);
  f0.setFFTSizeParam(2 * (bins - 1), bins);
  f0.completeInitialisations();
  f0.adjustArrays();
  const auto frames = spectra(bins);
  std::vector<struct_fft> work;
  struct_resultats r[3][5], p[3][5];
  size_t i = 0;
  work.resize(frames[0].size());
  float last = 0;
  for (auto _ : state) {
    // The estimator rewrites its input: each frame is copied in first (a copy
    // of the bins, included in the time).
    const auto &src = frames[i++ % frames.size()];
    std::copy(src.begin(), src.end(), work.begin());
    f0.f0_sur_un_spectre(0, work.data(), r, p);
    last = r[max_result(r, 3)][0].f0;
    benchmark::DoNotOptimize(last);
  }
}

// aubio's yinfft on the same tone, hop n/2, timed inside python.
void BM_aubio_yinfft(benchmark::State &state)
{
  const int n = 2 * (int(state.range(0)) - 1);
  const std::string code =
      "import time, numpy as np, aubio\n"
      "fs = 16000; n = " +
      std::to_string(n) +
      "; hop = n // 2\n"
      "t = np.arange(200 * hop + n) / fs\n"
      "x = sum(np.sin(2 * np.pi * 110 * h * t) / h for h in range(1, 7000 // 110 + 1))\n"
      "x = x.astype(np.float32)\n"
      "p = aubio.pitch('yinfft', n, hop, fs); p.set_unit('Hz')\n"
      "blocks = [x[i:i + hop] for i in range(0, 200 * hop, hop)]\n"
      "for b in blocks[:20]: p(b)\n"
      "t0 = time.perf_counter()\n"
      "for b in blocks: f = p(b)[0]\n"
      "print((time.perf_counter() - t0) / len(blocks), f)\n";
  const std::string cmd = "/usr/bin/python3 -c \"" + [&] {
    std::string e;
    for (char c : code)
      e += (c == '"' || c == '\\' || c == '$' || c == '`') ? std::string("\\") + c
                                                           : std::string(1, c);
    return e;
  }() + "\"";
  double per_frame = 0, f = 0;
  if (FILE *pipe = popen(cmd.c_str(), "r")) {
    if (std::fscanf(pipe, "%lf %lf", &per_frame, &f) != 2)
      per_frame = 0;
    pclose(pipe);
  }
  if (per_frame <= 0) {
    state.SkipWithError("aubio timing failed");
    return;
  }
  for (auto _ : state)
    state.SetIterationTime(per_frame);
  state.counters["f0"] = f;
}

BENCHMARK(BM_f0<Histogram>)->Name("f0_histogram")->Arg(513)->Arg(1025);
BENCHMARK(BM_f0<SpectralMatch>)->Name("f0_spectral_match")->Arg(513)->Arg(1025);
BENCHMARK(BM_f0<Dip>)->Name("f0_dip")->Arg(513)->Arg(1025);
BENCHMARK(BM_f0<Viterbi>)->Name("f0_viterbi")->Arg(513)->Arg(1025);
BENCHMARK(BM_aubio_yinfft)
    ->Name("aubio_yinfft")
    ->Arg(513)
    ->Arg(1025)
    ->UseManualTime()
    ->Iterations(1000);

} // namespace

BENCHMARK_MAIN();
