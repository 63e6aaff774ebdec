// The descriptor library through its facade: us per analysis frame at 44100
// Hz, window 1024, hop 512, at the input rate and resampled to 22050 Hz, for
// all 48 descriptors and for a spectral set (centroid to kurtosis, rolloff,
// flatness, MFCC); the same spectral set in numpy on the same frames
// (vectorised over frames, timed by Debian's python in the same run).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_python.h"
#include "nodra/nodra.h"

namespace {
constexpr double kRate = 44100;
constexpr int kSamples = 44100;

std::vector<float> input()
{
  std::mt19937 gen(3);
  std::normal_distribution<float> noise(0, 0.05f);
  std::vector<float> x(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    double v = 0;
    for (int h = 1; h <= 8; ++h)
      v += 0.2 / h * std::sin(2 * M_PI * 220 * h * i / kRate);
    x[static_cast<size_t>(i)] = static_cast<float>(v) + noise(gen);
  }
  return x;
}

void sink(int, int, int n, float *v, void *u)
{
  *static_cast<float *>(u) += n > 0 ? v[0] : 0;
}

// range(0): resampling rate (0: none); range(1): 1 all 48 descriptors, 0 the spectral set.
void BM_Nodra(benchmark::State &st)
{
  nodra::nodra lib(kRate, 1024 / kRate, 512 / kRate);
  lib.set_ResampleTo(static_cast<int>(st.range(0)));
  if (st.range(1)) {
    for (int i = 0; i < nodra::nodra::get_num_descriptors(); ++i)
      for (int v = 0; lib.set_descriptor(i, v); ++v) {
      }
  } else {
    for (int d : {4, 12, 10, 8})
      for (int v = 0; v < 6; ++v)
        lib.set_descriptor(d, v);
    lib.set_descriptor(9, 0);
    lib.set_descriptor(7, 0);
    lib.set_descriptor(29, 0);
  }
  lib.build_descriptors();
  auto x = input();
  float acc = 0;
  long frames = 0;
  for (auto _ : st)
    frames += lib.compute(kSamples, x.data(), sink, nullptr, nullptr, &acc);
  benchmark::DoNotOptimize(acc);
  st.counters["s_per_frame"] = benchmark::Counter(
      static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Seconds per frame of the spectral set in numpy: window, FFT, magnitude,
// the multi-spectrum, 6 variations of centroid, spread, skewness and
// kurtosis, rolloff, flatness of 4 bands, 13 MFCCs of 24 mel bands.
const std::map<std::string, double> &pythonTimes()
{
  static const std::map<std::string, double> times = runPythonTimes(
      "import numpy as np, timeit\n"
      "rate = 44100.0; L = 1025; hop = 512; N = 4096\n"
      "t = np.arange(44100) / rate\n"
      "x = sum(0.2 / h * np.sin(2 * np.pi * 220 * h * t) for h in range(1, 9)).astype(np.float32)\n"
      "j = np.arange(L)\n"
      "w = (0.42 - 0.5 * np.cos(2 * np.pi * j / (L - 1)) + 0.08 * np.cos(4 * np.pi * j / (L - "
      "1))).astype(np.float32)\n"
      "idx = np.arange(0, len(x) - L, hop)[:, None] + j[None, :]\n"
      "f = (np.arange(1, N // 2) * rate / N).astype(np.float32)\n"
      "lf = np.log2(f / 1000).astype(np.float32)\n"
      "m = np.log1p(np.arange(N // 2 + 1) * rate / N / 700)\n"
      "c = np.linspace(0, np.log1p(rate / 2 / 700), 26)\n"
      "fb = np.maximum(0, 1 - np.abs(m[None, :] - c[1:25, None]) / (c[1] - "
      "c[0])).astype(np.float32)\n"
      "k = np.arange(24)\n"
      "D = np.cos(np.pi * (k[None, :] + 0.5) * np.arange(13)[:, None] / 24).astype(np.float32)\n"
      "bands = [(250, 500), (500, 1000), (1000, 2000), (2000, 4000)]\n"
      "bb = [(int(lo / rate * N), int(hi / rate * N)) for lo, hi in bands]\n"
      "def run():\n"
      "  fr = x[idx] * w\n"
      "  X = np.fft.rfft(fr, N, axis=1)\n"
      "  mag = np.abs(X).astype(np.float32) * (2 / w.sum())\n"
      "  a = mag[:, 1:N // 2]\n"
      "  S = a.sum(axis=1, keepdims=True)\n"
      "  la = np.maximum(0, 20 * np.log10(np.maximum(a, 1e-30) / (S * 4.656613e-10)))\n"
      "  out = []\n"
      "  for A in (a, a * a, la):\n"
      "    As = A.sum(axis=1, keepdims=True)\n"
      "    for F in (f, lf):\n"
      "      mu = (A * F).sum(axis=1, keepdims=True) / As\n"
      "      d = F - mu\n"
      "      d2 = d * d\n"
      "      sd = np.sqrt((d2 * A).sum(axis=1, keepdims=True) / As)\n"
      "      sk = (d2 * d * A).sum(axis=1, keepdims=True) / As / sd ** 3\n"
      "      ku = (d2 * d2 * A).sum(axis=1, keepdims=True) / As / sd ** 4\n"
      "      out += [mu, sd, sk, ku]\n"
      "  P = a * a\n"
      "  cs = np.cumsum(P, axis=1)\n"
      "  ro = f[np.argmax(cs >= 0.95 * cs[:, -1:], axis=1)]\n"
      "  p2 = mag * mag\n"
      "  fl = [np.exp(np.log(p2[:, lo:hi + 1] + 1e-30).mean(axis=1)) / p2[:, lo:hi + "
      "1].mean(axis=1) "
      "for lo, hi in bb]\n"
      "  mf = np.log(np.maximum(mag @ fb.T, 1e-3)) @ D.T\n"
      "  return out, ro, fl, mf\n"
      "n = idx.shape[0]\n"
      "s = min(timeit.repeat(run, number=5, repeat=5)) / 5\n"
      "print('spectral_set', s / n)\n");
  return times;
}

void BM_Numpy_SpectralSet(benchmark::State &st)
{
  reportPythonTime(st, pythonTimes(), "spectral_set");
}
} // namespace

BENCHMARK(BM_Nodra)
    ->ArgsProduct({{0, 22050}, {1, 0}})
    ->ArgNames({"resample", "all48"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Numpy_SpectralSet)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
