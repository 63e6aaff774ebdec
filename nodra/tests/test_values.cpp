// Descriptor values through the facade against a numpy rendering of their
// definitions on the same frames (resampled by scipy's resample_poly with the
// resampler's filter), and the harmonic descriptors against known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "nodra/internal.h"
#include "nodra/nodra.h"
#include "nodra/Resampler.h"
#include "testing/python.h"

using Lib = nodra::nodra;
namespace in = nodra::internal;

namespace {
constexpr double kRate = 44100;
constexpr int kLength = 22050;

std::vector<float> signal(const std::string &kind, bool withFloor = true)
{
  // Every signal carries a noise floor 60 dB down: without it the single
  // precision FFT's own noise floor decides the decibel amplitudes and the
  // far bins of the moments of a pure tone.
  std::vector<float> x(kLength);
  std::mt19937 rng(11);
  std::normal_distribution<float> noise(0, 0.2f), floor(0, 5e-4f);
  for (int i = 0; i < kLength; ++i) {
    const double t = i / kRate;
    double v = 0;
    if (kind == "sine")
      v = 0.5 * std::sin(2 * M_PI * 1000 * t);
    else if (kind == "two tones")
      v = 0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * std::sin(2 * M_PI * 1250 * t + 0.3);
    else if (kind == "noise")
      v = noise(rng);
    else
      for (int h = 1; h <= 10; ++h)
        v += 0.3 / h * std::sin(2 * M_PI * 220 * h * t + 0.1 * h);
    x[static_cast<size_t>(i)] = static_cast<float>(v) + (withFloor ? floor(rng) : 0.0f);
  }
  return x;
}

struct Capture {
  std::vector<std::pair<int, int>> pairs;            // of the first frame, in order
  std::vector<std::vector<float>> frames;            // one value per pair (row 0) per frame
  std::vector<std::vector<std::vector<float>>> full; // every row
  bool first = true;
  static void data(int d, int v, int n, float *x, void *u)
  {
    auto *c = static_cast<Capture *>(u);
    if (c->frames.size() == 1 && c->first)
      c->pairs.emplace_back(d, v);
    c->frames.back().push_back(n > 0 ? x[0] : 0);
    c->full.back().emplace_back(x, x + n);
  }
  static void begin(double, void *u)
  {
    auto *c = static_cast<Capture *>(u);
    if (!c->frames.empty())
      c->first = false;
    c->frames.emplace_back();
    c->full.emplace_back();
  }
};

Capture run(const std::vector<int> &descriptors, const std::vector<float> &x, int resample,
            bool allVariations = true)
{
  Lib lib(kRate, 1024 / kRate, 512 / kRate);
  lib.set_ResampleTo(resample);
  for (int d : descriptors)
    for (int v = 0; v < (allVariations ? in::s_desc_names[d].count : 1); ++v)
      lib.set_descriptor(d, v);
  Capture c;
  if (!lib.build_descriptors())
    return c;
  std::vector<float> y(x);
  lib.compute(static_cast<int>(y.size()), y.data(), Capture::data, Capture::begin, nullptr, &c);
  lib.compute(0, nullptr, Capture::data, Capture::begin, nullptr, &c);
  return c;
}

// The analysis stream, framing and the definitions of the spectral set.
const char *kReference = R"PY(
import scipy.signal as ss
x = ins[0].astype(np.float64)
pairs = ins[1].astype(int).reshape(-1, 2)
rate, P, Q = 44100.0, int(ins[2][0]), int(ins[2][1])
if P != Q:
    L = 2 * 10 * max(P, Q) + 1
    xc = np.float32((0.5 / max(P, Q)) * 2)
    h = ss.firls(L, [0, xc, xc, 1], [1, 1, 0, 0]) * ss.windows.kaiser(L, 5.0)
    x = ss.resample_poly(x, P, Q, window=h)
    rate = rate * P / Q
L = int(np.float32(rate) * np.float32(1024 / 44100.0) + np.float32(0.5))
L += L % 2 == 0
hop = int(np.float32(rate) * np.float32(512 / 44100.0) + np.float32(0.5))
N = 1
while N < L: N *= 2
N *= 2
j = np.arange(L)
w = 0.42 - 0.5 * np.cos(2 * np.pi * j / (L - 1)) + 0.08 * np.cos(4 * np.pi * j / (L - 1))
gain = 2 / w.sum()
P0 = float(np.float32(4.656613e-10))
frames = []
k = 0
while k * hop + L <= len(x):
    frames.append(x[k * hop:k * hop + L]); k += 1
out = []
prev = None
for fr in frames:
    y = fr * w
    X = np.fft.rfft(y, N)
    mag = gain * np.abs(X)
    f = np.arange(N // 2 + 1) * rate / N
    a = mag[1:N // 2]; fl = f[1:N // 2]
    S = a.sum()
    logamp = np.where(a >= S * P0, 20 * np.log10(np.maximum(a, 1e-300) / (S * P0)), 0.0) if S != 0 else 0 * a
    amps = [a, a * a, logamp]
    freqs = [fl, np.log10(fl * 0.001) * float(np.float32(3.321928))]
    v = {}
    v[(0, 0)] = np.sqrt((y * y).sum() / (w * w).sum())
    s = np.sign(y - y.mean())
    v[(1, 0)] = np.count_nonzero(s[1:] != s[:-1]) / (L / rate)
    for var in range(6):
        A, F = amps[var % 3], freqs[var // 3]
        mu = (A * F).sum() / A.sum() if A.sum() > 2.0 ** -23 else 0
        sd = np.sqrt(((F - mu) ** 2 * A).sum() / A.sum())
        v[(4, var)] = mu
        v[(12, var)] = sd
        v[(10, var)] = ((F - mu) ** 3 * A).sum() / A.sum() / sd ** 3
        v[(8, var)] = ((F - mu) ** 4 * A).sum() / A.sum() / sd ** 4
        n = len(F)
        D = n * (F * F).sum() - F.sum() ** 2
        sl = (n * (F * A).sum() - F.sum() * A.sum()) / D
        if var % 3 == 0: sl /= a.sum()
        if var % 3 == 1: sl /= (a * a).sum()
        v[(11, var)] = sl
    kk = np.arange(1, len(a))
    v[(6, 0)] = ((a[1:] - a[0]) / kk).sum() / a[1:].sum()
    Pw = a * a
    c = np.cumsum(Pw)
    T = 0.95 * Pw.sum()
    idx = np.nonzero(c >= T)[0]
    v[(9, 0)] = fl[idx[0]] if len(idx) else fl[-1]
    for var in range(3):
        if prev is None:
            v[(13, var)] = 0.0
        else:
            A, B = amps[var], prev[var]
            v[(13, var)] = 1 - (A * B).sum() / (np.sqrt((A * A).sum() * (B * B).sum()) + 2.220446e-16)
    prev = amps
    out.append([v[(int(d), int(vv))] for d, vv in pairs])
)PY";
} // namespace

TEST(NodraValues, SpectralSetAgainstNumpy)
{
  const std::vector<int> set{0, 1, 4, 6, 8, 9, 10, 11, 12, 13};
  for (int resample : {0, 22050})
    for (const char *kind : {"sine", "two tones", "noise", "harmonic"}) {
      const auto x = signal(kind);
      Capture c = run(set, x, resample);
      ASSERT_FALSE(c.frames.empty()) << kind;
      std::vector<float> pairs;
      for (auto &p : c.pairs) {
        pairs.push_back(static_cast<float>(p.first));
        pairs.push_back(static_cast<float>(p.second));
      }
      unsigned P = 1, Q = 1;
      if (resample)
        quenorcommon_float::GetResamplerRatio(44100, resample, P, Q);
      const auto ref = tavotest::numpy(kReference, {x, pairs, {float(P), float(Q)}});
      const size_t width = c.pairs.size();
      ASSERT_GE(ref.size(), width) << kind;
      const size_t frames = std::min(c.frames.size(), ref.size() / width);
      // The library also frames the resampler's flushed tail: compare the
      // frames the reference has.
      EXPECT_GE(frames + 1, ref.size() / width) << kind;
      EXPECT_GT(frames, 35u) << kind;
      for (size_t f = 0; f < frames; ++f)
        for (size_t k = 0; k < width; ++k) {
          const double r = ref[f * width + k], g = c.frames[f][k];
          const int d = c.pairs[k].first;
          // 1e-4 relative; zero crossings within one crossing. Single-precision
          // sums that cancel get an absolute floor: skewness and the variations
          // (1 - a ratio near 1) 2e-5, the decibel-amplitude slopes (n sum xy -
          // sum x sum y over about 500 rows of 40-100 dB) 1e-2 relative.
          const int v = c.pairs[k].second;
          double tol = std::max(1e-4 * std::fabs(r), 1e-6);
          if (d == 1)
            tol = std::max(tol, 1.01 * (resample ? resample : kRate) / 1025);
          if (d == 10 || d == 13)
            tol = std::max(tol, 2e-5);
          if (d == 11 && v % 3 == 2)
            tol = std::max(tol, 1e-2 * std::fabs(r));
          ASSERT_NEAR(g, r, tol) << kind << " at " << resample << ": descriptor " << d
                                 << " variation " << v << " frame " << f;
        }
    }
}

TEST(NodraValues, ChromaAndHarmonicAnswers)
{
  for (int resample : {0, 22050}) {
    // Chroma of 440 Hz peaks in column 9 at 1.
    std::vector<float> a(kLength);
    for (int i = 0; i < kLength; ++i)
      a[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / kRate));
    Capture c = run({2}, a, resample);
    ASSERT_GT(c.full.size(), 10u);
    const auto &chroma = c.full[10][0];
    ASSERT_EQ(chroma.size(), 12u);
    const auto peak = std::max_element(chroma.begin(), chroma.end()) - chroma.begin();
    EXPECT_EQ(peak, 9) << resample;
    EXPECT_NEAR(chroma[9], 1, 1e-6) << resample;

    // A 220 Hz harmonic tone: f0 within 1 %, partials at multiples of it,
    // little inharmonicity and noise, harmonic energy near the total.
    const auto x = signal("harmonic", false);
    Capture h = run({0, 3, 31, 33, 44, 45, 46, 47, 43, 42}, x, resample, false);
    ASSERT_GT(h.frames.size(), 20u) << resample;
    std::map<int, size_t> at;
    for (size_t k = 0; k < h.pairs.size(); ++k)
      at[h.pairs[k].first] = k;
    for (size_t f = 5; f + 5 < h.frames.size(); ++f) {
      const auto &v = h.frames[f];
      EXPECT_NEAR(v[at[3]], 220, 2.2) << resample << " frame " << f;
      EXPECT_LT(std::fabs(v[at[44]]), 0.01) << resample << " frame " << f;
      EXPECT_NEAR(v[at[31]], v[at[0]], 0.05 * v[at[0]]) << resample << " frame " << f;
      EXPECT_LT(v[at[46]], 0.1) << resample << " frame " << f;
      // Harmonic model: frequencies of the partials at h * f0.
      const auto &model = h.full[f][at[47]];
      if (model.size() < 5) {
        ADD_FAILURE() << "model rows " << model.size() << " at " << resample << " frame " << f;
        continue;
      }
      EXPECT_NEAR(model[0], 0.3, 0.03) << resample << " frame " << f;
      // Harmonic centroid (lin-ampl/lin-freq) of 1/h amplitudes up to 10.
      double num = 0, den = 0;
      for (int k = 1; k <= 10; ++k) {
        num += 220.0 * k / k;
        den += 1.0 / k;
      }
      EXPECT_NEAR(v[at[33]], num / den, 0.03 * num / den) << resample << " frame " << f;
    }
  }
}
