// Polar conversions and frequency estimates of packed spectra: the four-lane
// forms bit for bit against a float32 emulation in numpy, the arctangent
// against numpy.arctan2, the edge cases, and a tone's frequency by both
// methods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "libfft/libfft.h"
#include "road.h"
#include "testing/python.h"
#include "tornel/analysis/analyse-cartofreq.h"

namespace {

using dorix::false_tag;
using dorix::true_tag;

const std::string kRef =
    std::string("exec(open('") + TORNEL_SOURCE_DIR + "/tests/analysis_lanes_ref.py').read())";

std::vector<float> randomSpectrum(int N, unsigned seed, bool withZeros)
{
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, 1.0f);
  std::vector<float> X(static_cast<std::size_t>(N) + 2);
  for (int i = 0; i < N; ++i)
    X[static_cast<std::size_t>(i)] = d(rng) * (i % 7 == 0 ? 1e-3f : 1.0f);
  if (withZeros && N >= 16) {
    X[6] = X[7] = 0.0f; // a zero bin
    X[9] = 0.0f;        // a real bin
    X[10] = -0.0f;      // negative zero real part
    X[12] = X[13] * 4;  // |y| < |x| and > |x| both occur
  }
  return X;
}

bool sameBits(float a, float b)
{
  std::uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

TEST(CarToFreq, LaneFormsMatchFloat32Emulation)
{
  for (int N = 8; N <= 8192; N *= 2) {
    const std::vector<float> X = randomSpectrum(N, 100 + N, true);
    // carToPol
    std::vector<float> out(static_cast<std::size_t>(N) + 2);
    carToPol<true_tag>(N, X.data(), out.data());
    const std::vector<float> Xn(X.begin(), X.begin() + N);
    const std::vector<double> ref = tavotest::numpy(kRef, {{0.0f}, Xn});
    ASSERT_EQ(ref.size(), out.size()) << N;
    int bad = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
      bad += !sameBits(out[i], static_cast<float>(ref[i]));
    EXPECT_EQ(bad, 0) << "carToPol N " << N;

    // cartofreqVS with a previous phase and a step
    const int W = N / 2 + 1;
    const double sr = 44100, step = N / 4 + 0.5;
    std::vector<float> prev(static_cast<std::size_t>(N / 2 + 1));
    std::mt19937 rng(N);
    std::uniform_real_distribution<float> u(-3.1f, 3.1f);
    for (float &p : prev)
      p = u(rng);
    std::vector<float> outv(static_cast<std::size_t>(N) + 2), freq(prev.size()), pv = prev;
    const bool zero =
        cartofreqVS<true_tag>(W, N, sr, X.data(), step, outv.data(), freq.data(), pv.data());
    const std::vector<double> r2 =
        tavotest::numpy(kRef, {{1.0f, float(W), float(sr), float(step)}, Xn, prev});
    ASSERT_EQ(r2.size(), outv.size() + freq.size() + pv.size() + 1) << N;
    bad = 0;
    for (std::size_t i = 0; i < outv.size(); ++i)
      bad += !sameBits(outv[i], static_cast<float>(r2[i]));
    for (std::size_t i = 0; i < freq.size(); ++i)
      bad += !sameBits(freq[i], static_cast<float>(r2[outv.size() + i]));
    for (std::size_t i = 0; i < pv.size(); ++i)
      bad += !sameBits(pv[i], static_cast<float>(r2[outv.size() + freq.size() + i]));
    EXPECT_EQ(bad, 0) << "cartofreqVS N " << N;
    EXPECT_EQ(zero, r2.back() != 0) << N;
  }
}

TEST(CarToFreq, LaneArctangentWithinBoundOfNumpy)
{
  const int N = 8192;
  std::vector<float> X = randomSpectrum(N, 7, false);
  std::vector<float> out(static_cast<std::size_t>(N) + 2);
  carToPol<true_tag>(N, X.data(), out.data());
  const std::vector<double> ref =
      tavotest::numpy(kRef, {{2.0f}, std::vector<float>(X.begin(), X.begin() + N)});
  ASSERT_EQ(ref.size(), static_cast<std::size_t>(N / 2));
  double worst = 0;
  for (int k = 1; k < N / 2; ++k) {
    double d = out[static_cast<std::size_t>(2 * k + 1)] - ref[static_cast<std::size_t>(k)];
    d -= 2 * M_PI * std::round(d / (2 * M_PI));
    worst = std::max(worst, std::fabs(d));
  }
  EXPECT_LT(worst, 3e-6);
}

TEST(CarToFreq, ScalarAndLaneFormsAgree)
{
  const int N = 1024;
  const std::vector<float> X = randomSpectrum(N, 3, true);
  std::vector<float> a(N + 2), b(N + 2), fa(N / 2 + 1), fb(N / 2 + 1), pa(N / 2 + 1, 0.1f),
      pb(N / 2 + 1, 0.1f);
  carToAmpP0<false_tag>(N, X.data(), a.data());
  carToAmpP0<true_tag>(N, X.data(), b.data());
  EXPECT_EQ(a, b);
  std::vector<float> na(N / 2), nb(N / 2);
  for (int M : {1, 2, 5, 8, 13}) {
    carToAmpNP<false_tag>(M, X.data(), na.data());
    carToAmpNP<true_tag>(M, X.data(), nb.data());
    for (int k = 0; k < M; ++k)
      EXPECT_EQ(na[k], nb[k]) << M;
  }
  carToPol<false_tag>(N, X.data(), a.data());
  carToPol<true_tag>(N, X.data(), b.data());
  for (int i = 0; i < N + 2; ++i)
    EXPECT_NEAR(a[i], b[i], i % 2 ? 1e-5 : 0) << i;
  // The phases referred to the window centre, also in place; apart from
  // the polynomial arctangent the lane form is the scalar one (phases
  // compared round the circle).
  for (int W : {1, 513, 1024}) {
    carToPolDetrend(W, N, X.data(), a.data());
    carToPolDetrend<true_tag>(W, N, X.data(), b.data());
    std::vector<float> c(X);
    c.resize(N + 2);
    carToPolDetrend<true_tag>(W, N, c.data(), c.data());
    EXPECT_EQ(b, c) << W;
    // With the trend made beforehand: the same values, also in place.
    std::vector<float> trend(N / 2, -1.0f), d(N + 2), e(X);
    detrendSteps(W, N, trend.data());
    carToPolDetrendSteps(N, X.data(), trend.data(), d.data());
    EXPECT_EQ(b, d) << W;
    e.resize(N + 2);
    carToPolDetrendSteps(N, e.data(), trend.data(), e.data());
    EXPECT_EQ(b, e) << W;
    for (int i = 0; i < N + 2; i += 2)
      EXPECT_EQ(a[i], b[i]) << W << " " << i;
    for (int i = 1; i < N + 2; i += 2) {
      double d = a[i] - b[i];
      d -= 2 * M_PI * std::round(d / (2 * M_PI));
      EXPECT_NEAR(d, 0, 1e-5) << W << " " << i;
    }
  }
  cartofreqVS<false_tag>(513, N, 44100, X.data(), 256, a.data(), fa.data(), pa.data());
  cartofreqVS<true_tag>(513, N, 44100, X.data(), 256, b.data(), fb.data(), pb.data());
  for (int k = 1; k < N / 2; ++k)
    EXPECT_NEAR(fa[k], fb[k], 0.05) << k;
}

TEST(CarToFreq, EdgeCases)
{
  const int N = 64;
  const double sr = 44100;
  std::vector<float> X(N + 2, 0.0f), out(N + 2), freq(N / 2 + 1), prev(N / 2 + 1, 0.0f),
      FR(N / 2 + 1, 0.0f);
  // All zero: amplitudes 0, phases 0 but DC and Nyquist pi; both estimates
  // report a zero bin; reassignment gives the bin centres.
  for (bool lanes : {false, true}) {
    if (lanes)
      carToPol<true_tag>(N, X.data(), out.data());
    else
      carToPol<false_tag>(N, X.data(), out.data());
    for (int k = 0; k <= N / 2; ++k) {
      EXPECT_EQ(out[2 * k], 0.0f);
      if (k == 0)
        EXPECT_EQ(out[1], lanes ? 0.0f : 3.1415927f); // the lane form: 0 for X[0] >= 0
      else if (k == N / 2)
        EXPECT_EQ(out[N + 1], 3.1415927f);
      else
        EXPECT_EQ(out[2 * k + 1], 0.0f);
    }
  }
  EXPECT_TRUE(cartofreqR(33, N, sr, X.data(), out.data(), freq.data(), FR.data()));
  for (int k = 1; k < N / 2; ++k)
    EXPECT_FLOAT_EQ(freq[k], float(k) * float(sr / N));
  EXPECT_TRUE(
      cartofreqVS<false_tag>(33, N, sr, X.data(), 16, out.data(), freq.data(), prev.data()));
  std::fill(prev.begin(), prev.end(), 0.0f);
  EXPECT_TRUE(cartofreqVS<true_tag>(33, N, sr, X.data(), 16, out.data(), freq.data(), prev.data()));

  // A bin at its centre with the phase advance k g: freq k sr / N.
  const int k = 5;
  const double step = 8;
  std::vector<float> Y(N + 2, 0.0f);
  const float g = float(2 * M_PI * step / N);
  const float ph = float(k) * g; // the previous phase 0, W = 1: no trend
  Y[2 * k] = std::cos(ph);
  Y[2 * k + 1] = std::sin(ph);
  std::fill(prev.begin(), prev.end(), 0.0f);
  cartofreqVS<false_tag>(1, N, sr, Y.data(), step, out.data(), freq.data(), prev.data());
  EXPECT_NEAR(freq[k], k * sr / N, 1e-2);

  // carToPolDetrend with W = 1 is carToPol, apart from exact zeros at the
  // DC and Nyquist bins.
  std::vector<float> Z = randomSpectrum(N, 11, false), p1(N + 2), p2(N + 2);
  carToPol<false_tag>(N, Z.data(), p1.data());
  carToPolDetrend(1, N, Z.data(), p2.data());
  for (int i = 0; i < N + 2; ++i)
    EXPECT_NEAR(p1[i], p2[i], 1e-6) << i;

  // carToAmpNP with one value: its real part's magnitude only.
  float z[2] = {-2.0f, 7.0f}, a[2] = {9.0f, 9.0f};
  carToAmpNP<false_tag>(1, z, a);
  EXPECT_EQ(a[0], 2.0f);
  EXPECT_EQ(a[1], 9.0f);

  // A step of 0 ends the run with the catalogue text.
  trntest::roadInit();
  try {
    cartofreqVS<false_tag>(33, N, sr, X.data(), 0, out.data(), freq.data(), prev.data());
    ADD_FAILURE() << "step 0 accepted";
  } catch (const trn_2_103_6::KernelExit &e) {
    EXPECT_NE(std::string(e.what()).find(LookupMessage("analyse-fft:inputstep0")),
              std::string::npos);
  }
}

// Hann window and its derivative (per sample).
void hann(int L, std::vector<float> &w, std::vector<float> &dw)
{
  w.resize(L);
  dw.resize(L);
  for (int n = 0; n < L; ++n) {
    const double x = 2 * M_PI * (n + 1) / (L + 1);
    w[n] = float(0.5 - 0.5 * std::cos(x));
    dw[n] = float(0.5 * std::sin(x) * 2 * M_PI / (L + 1));
  }
}

TEST(CarToFreq, ToneFrequencyByBothMethods)
{
  const int N = 4096, L = 2205;
  const double sr = 44100, f0 = 1000.3, step = 220;
  std::vector<float> w, dw;
  hann(L, w, dw);
  auto frame = [&](double t0, const std::vector<float> &win) {
    std::vector<float> x(N + 2, 0.0f);
    for (int n = 0; n < L; ++n)
      x[n] = float(std::sin(2 * M_PI * f0 * (t0 + n) / sr + 0.3)) * win[n];
    libfft::realfft(x.data(), x.data(), N, 1);
    x[N] = x[N + 1] = 0;
    return x;
  };
  const std::vector<float> X0 = frame(0, w), X1 = frame(step, w), D1 = frame(step, dw);
  std::vector<float> FR(N / 2 + 1, 0.0f);
  for (int k = 1; k < N / 2; ++k)
    FR[k] = X1[2 * k] * D1[2 * k + 1] - X1[2 * k + 1] * D1[2 * k];
  std::vector<float> out(N + 2), fR(N / 2 + 1), fV(N / 2 + 1), prev(N / 2 + 1, 0.0f), fL(N / 2 + 1),
      prevL(N / 2 + 1, 0.0f);
  cartofreqR(L, N, sr, X1.data(), out.data(), fR.data(), FR.data());
  cartofreqVS<false_tag>(L, N, sr, X0.data(), step, out.data(), fV.data(), prev.data());
  cartofreqVS<false_tag>(L, N, sr, X1.data(), step, out.data(), fV.data(), prev.data());
  cartofreqVS<true_tag>(L, N, sr, X0.data(), step, out.data(), fL.data(), prevL.data());
  cartofreqVS<true_tag>(L, N, sr, X1.data(), step, out.data(), fL.data(), prevL.data());
  const double bin = sr / N;
  const int centre = int(std::lround(f0 / bin));
  // The Hann main lobe: two bins of the unpadded window each side, N/L of them here.
  const int half = int(2.0 * N / L);
  for (int k = centre - half; k <= centre + half; ++k) {
    EXPECT_NEAR(fR[k], f0, 0.05 * bin) << "reassignment bin " << k;
    EXPECT_NEAR(fV[k], f0, 0.05 * bin) << "phase advance bin " << k;
    EXPECT_NEAR(fL[k], f0, 0.05 * bin) << "lane form bin " << k;
  }
}

} // namespace
