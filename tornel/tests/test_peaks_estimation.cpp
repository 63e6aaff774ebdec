// Sinusoidal estimation of spectral peaks on numpy spectra: frequency,
// amplitude and phase of Hann and Blackman sinusoids, slopes of chirps, the
// bias correction against the closed form, the split into sinusoids and
// residual, the fallbacks of the estimator and of the frequency check, and
// the restart-information error of transient frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "peaks_fixture.h"
#include "testing/thrown.h"
#include "tornel/peaks/sinusoid_estimation.h"

using peakstest::Sine;
using peakstest::Win;

namespace {

struct Estimate {
  double freq = 0, amp = 0, phase = 0, slope = 0;
};

Estimate estimateAt(const DataFrameAna &f, const PeakSLInfo2<float> &sl, int bin)
{
  Estimate e;
  const int k = peakstest::peakAt(f, bin);
  if (k < 0) {
    ADD_FAILURE() << "no peak at bin " << bin;
    return e;
  }
  trn_internal::estimateSinusoidalParams(f, sl, k, e.freq, e.amp, e.phase, e.slope);
  return e;
}

double wrapped(double x)
{
  return std::remainder(x, 2 * M_PI);
}

} // namespace

TEST(SinusoidEstimation, StationarySinusoidsThroughHannAndBlackman)
{
  for (Win win : {Win::hann, Win::blackman}) {
    for (int N : {1024, 2048}) {
      const auto sl = peakstest::makeTables(N, N / 2, win);
      ASSERT_TRUE(sl);
      for (double bin : {100.0, 100.1, 100.2, 100.3, 100.4, 100.5}) {
        const std::string what = std::string(win == Win::hann ? "hann" : "blackman") + " N " +
                                 std::to_string(N) + " bin " + std::to_string(bin);
        const auto f = peakstest::makeFrame(
            N, N / 2, win, peakstest::numpySpectrum(N, N / 2, win, {{bin, 0.5, 0.7, 0}}));
        ASSERT_TRUE(f) << what;
        const Estimate e = estimateAt(*f, *sl, static_cast<int>(std::rint(bin - 1e-9)));
        EXPECT_NEAR(e.freq * N, bin, 0.01) << what;
        EXPECT_NEAR(e.amp, 0.5, 0.005) << what;
        EXPECT_NEAR(wrapped(e.phase - 0.7), 0, 0.01) << what;
        EXPECT_NEAR(e.slope, 0, 0.02 / N) << what;
      }
    }
  }
}

// Without zero-padding the bias correction leaves the frequency of a steady
// sinusoid as plain quadratic interpolation of the log-magnitudes, whose
// Hann bias reaches 0.016 bin: the estimate follows numpy's interpolation.
TEST(SinusoidEstimation, WindowOfTheFftSizeGivesPlainInterpolation)
{
  const int N = 1024;
  const auto sl = peakstest::makeTables(N, N, Win::hann);
  ASSERT_TRUE(sl);
  const std::vector<double> bins = {100.0, 100.1, 100.2, 100.3, 100.4, 100.5};
  const std::vector<double> ref = tavotest::numpy(R"(
N = 1024
w = np.hanning(N)
t = np.arange(N) - (N - 1) / 2
out = []
for b in ins[0]:
    A = np.log(np.abs(np.fft.rfft(w * 0.5 * np.cos(2 * np.pi * b / N * t + 0.7))))
    k = int(np.argmax(A))
    l, c, r = A[k - 1], A[k], A[k + 1]
    out.append(k + 0.5 * (l - r) / (l - 2 * c + r))
)",
                                                  {std::vector<float>(bins.begin(), bins.end())});
  ASSERT_EQ(ref.size(), bins.size()) << "numpy oracle failed";
  double worst = 0;
  for (size_t i = 0; i < bins.size(); ++i) {
    const auto f = peakstest::makeFrame(
        N, N, Win::hann, peakstest::numpySpectrum(N, N, Win::hann, {{bins[i], 0.5, 0.7, 0}}));
    ASSERT_TRUE(f);
    const Estimate e = estimateAt(*f, *sl, static_cast<int>(std::rint(bins[i] - 1e-9)));
    EXPECT_NEAR(e.freq * N, ref[i], 1e-3) << "bin " << bins[i];
    worst = std::max(worst, std::fabs(ref[i] - bins[i]));
  }
  EXPECT_GT(worst, 0.01);
}

// The slope estimate times the window length is the change of frequency
// over the window in bins of a window-length DFT.
TEST(SinusoidEstimation, ChirpSlopes)
{
  for (Win win : {Win::hann, Win::blackman}) {
    const int N = 2048;
    const auto sl = peakstest::makeTables(N, N / 2, win);
    ASSERT_TRUE(sl);
    for (double sigma : {-3.0, -1.5, 1.0, 2.0, 3.0}) {
      const auto f = peakstest::makeFrame(
          N, N / 2, win, peakstest::numpySpectrum(N, N / 2, win, {{200.25, 0.5, 0.3, sigma}}));
      ASSERT_TRUE(f);
      const Estimate e = estimateAt(*f, *sl, 200);
      EXPECT_NEAR(e.slope * (N / 2), sigma, 0.05 * std::fabs(sigma)) << "sigma " << sigma;
      EXPECT_NEAR(e.freq * N, 200.25, 0.02) << "sigma " << sigma;
    }
  }
}

TEST(SinusoidEstimation, ClosedFormCoefficientsEqualTheClosedForm)
{
  PeakSLInfo2<float> plain, coefs;
  coefs.mBiasCoefs.resize(9);
  const double c[9] = {1, 0, 1, 0, -1, -0.25, 0.25, 0.25, -0.5};
  for (int i = 0; i < 9; ++i)
    coefs.mBiasCoefs[i] = c[i];
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 200; ++i) {
    const double A2 = -std::fabs(u(rng)) - 0.01, A1 = u(rng), A0 = u(rng), P2 = u(rng), P1 = u(rng),
                 P0 = u(rng);
    double a1, o1, c1, p1, a2, o2, c2, p2;
    plain.abesmith(A2, A1, A0, P2, P1, P0, 1.0, a1, o1, c1, p1);
    coefs.abesmith(A2, A1, A0, P2, P1, P0, 1.0, a2, o2, c2, p2);
    EXPECT_NEAR(a1, a2, 1e-12 * std::fabs(a1));
    EXPECT_NEAR(o1, o2, 1e-12 * (1 + std::fabs(o1)));
    EXPECT_NEAR(c1, c2, 1e-12 * (1 + std::fabs(c1)));
    EXPECT_NEAR(p1, p2, 1e-6);
  }
  // Zero phase curvature, no coefficients: no chirp, the vertex of the
  // log-amplitude parabola, t = P1 / (2 A2).
  double a, o, ch, p;
  const double A2 = -0.8, A1 = 0.3, A0 = -0.2, P1 = 0.4, P0 = 0.1;
  plain.abesmith(A2, A1, A0, 0, P1, P0, 1.0, a, o, ch, p);
  const double l = -A1 / (2 * A2), t = P1 / (2 * A2), oo = -1 / (4 * A2);
  EXPECT_EQ(ch, 0);
  EXPECT_NEAR(o, l, 1e-15);
  EXPECT_NEAR(a, std::exp(A0 + A1 * l + A2 * l * l - t * t / (4 * oo)), 1e-12);
  // A log-amplitude that is not concave: the centre values.
  plain.abesmith(0, A1, A0, 0.2, P1, 7.0, 1.0, a, o, ch, p);
  EXPECT_EQ(ch, 0);
  EXPECT_EQ(o, 0);
  EXPECT_DOUBLE_EQ(a, std::exp(A0));
  EXPECT_EQ(p, 7.0);
}

TEST(SinusoidEstimation, ThreeSinusoidsLeaveLittleResidualInTheirRegions)
{
  const int N = 2048;
  for (Win win : {Win::hann, Win::blackman}) {
    const auto sl = peakstest::makeTables(N, N / 2, win);
    ASSERT_TRUE(sl);
    const std::vector<Sine> sines = {
        {60.3, 0.5, 0.2, 0}, {150.7, 0.1, -2.0, 0.8}, {401.1, 0.02, 2.5, -0.5}};
    auto f = peakstest::makeFrame(N, N / 2, win, peakstest::numpySpectrum(N, N / 2, win, sines));
    ASSERT_TRUE(f);
    trn_internal::CplxWork work;
    const trn_internal::BinFlags none;
    trn_internal::extractSinusoidalParameters(*f, sl.get(), none, N, 44100.0, work);
    ASSERT_EQ(f->mvSinPar0.length, f->mvMaxPos.length);
    for (const Sine &s : sines) {
      const int k = peakstest::peakAt(*f, static_cast<int>(std::rint(s.bin)));
      ASSERT_GE(k, 0) << s.bin;
      EXPECT_NEAR(f->mvSinPar0[k] * N, s.bin, 0.02) << s.bin;
      double orig = 0, res = 0;
      for (int i = f->mvRegionBounds[k]; i < f->mvRegionBounds[k + 1]; ++i) {
        const auto &x = f->mvOriCplx[i], &r = f->mvCplxAux[i], &v = f->mvOriCplx_Sin[i];
        orig += x.re * x.re + x.im * x.im;
        res += r.re * r.re + r.im * r.im;
        EXPECT_NEAR(r.re + v.re, x.re, 1e-6);
        EXPECT_NEAR(r.im + v.im, x.im, 1e-6);
      }
      EXPECT_LE(10 * std::log10(res / orig), -30) << "sine at bin " << s.bin;
    }
  }
}

namespace {

// A frame of three sines through a Hann window, with its tables.
struct SmallFrame {
  static constexpr int N = 1024;
  std::unique_ptr<PeakSLInfo2<float>> sl = peakstest::makeTables(N, N, Win::hann, 8);
  std::unique_ptr<DataFrameAna> f = peakstest::makeFrame(
      N, N, Win::hann,
      peakstest::numpySpectrum(N, N, Win::hann, {{40.2, 0.5, 0.2, 0}, {90.6, 0.3, 1.0, 0}}));
  int k40 = f ? peakstest::peakAt(*f, 40) : -1;
  int k91 = f ? peakstest::peakAt(*f, 91) : -1;
};

} // namespace

TEST(SinusoidEstimation, FramesWithoutPeaksKeepTheirSpectrumAsResidual)
{
  SmallFrame s;
  ASSERT_TRUE(s.f && s.sl);
  s.f->mvMaxPos.resize(0);
  s.f->mvRegionBounds.resize(1);
  trn_internal::CplxWork work;
  trn_internal::extractSinusoidalParameters(*s.f, s.sl.get(), trn_internal::BinFlags(), s.N,
                                            44100.0, work);
  EXPECT_EQ(s.f->mvSinPar0.length, 0);
  ASSERT_EQ(s.f->mvOriCplx_Sin.length, s.f->mvOriCplx.length);
  for (int i = 0; i < s.f->mvOriCplx.length; ++i) {
    EXPECT_EQ(s.f->mvOriCplx_Sin[i].re, 0);
    EXPECT_EQ(s.f->mvOriCplx_Sin[i].im, 0);
    EXPECT_EQ(s.f->mvCplxAux[i].re, s.f->mvOriCplx[i].re);
    EXPECT_EQ(s.f->mvCplxAux[i].im, s.f->mvOriCplx[i].im);
  }
}

// A neighbour below a tenth of the peak bin, or above it: the bin's
// frequency and phase, no slope, the energy of the minima interval.
TEST(SinusoidEstimation, WeakOrHigherNeighbourFallsBackToTheBin)
{
  for (int side : {-1, 1}) {
    for (float factor : {0.05f, 1.5f}) {
      SmallFrame s;
      ASSERT_TRUE(s.f && s.sl);
      auto &f = *s.f;
      const int k = s.k40, b = 40;
      if (factor > 1) {
        f.mAmp[b + side] = f.mAmp[b] * factor;
      } else {
        f.mAmp[b + side] = f.mAmp[b] * factor;
      }
      double S = 0;
      for (int j = f.mvMinPos[k]; j <= f.mvMinPos[k + 1]; ++j)
        S += double(f.mAmp[j]) * f.mAmp[j];
      const Estimate e = estimateAt(f, *s.sl, b);
      EXPECT_DOUBLE_EQ(e.freq, f.mFre[b] / 44100.0);
      EXPECT_FLOAT_EQ(static_cast<float>(e.phase), f.mPha[b]);
      EXPECT_EQ(e.slope, 0);
      EXPECT_NEAR(e.amp, std::sqrt(S / (2 * f.mAmp.length - 2) * f.mWinEnerNorm), 1e-6);
    }
  }
}

TEST(SinusoidEstimation, FrequencyCheckToleratesHalfABin)
{
  SmallFrame s;
  ASSERT_TRUE(s.f);
  auto &f = *s.f;
  const int k = s.k40, N = s.N;
  const int lo = f.mvRegionBounds[k], hi = f.mvRegionBounds[k + 1];
  struct Row {
    double x;
    bool replaced;
  };
  for (const Row &r :
       {Row{lo - 0.5, false}, Row{hi - 0.5, false}, Row{lo - 0.51, true}, Row{hi - 0.49, true}}) {
    double freq = r.x / N, phase = 0.25, slope = 0.125;
    const bool ok = trn_internal::fixSinParFreq(f, N, 44100.0, true, k, freq, phase, slope);
    if (!r.replaced) {
      EXPECT_TRUE(ok) << r.x;
      EXPECT_EQ(freq, r.x / N);
      EXPECT_EQ(slope, 0.125) << "slope untouched inside the region";
      EXPECT_EQ(phase, 0.25);
    } else {
      // The strongest code-0 bin of the region around the peak bin.
      EXPECT_TRUE(ok) << r.x;
      EXPECT_DOUBLE_EQ(freq, f.mFre[40] / 44100.0) << r.x;
      EXPECT_EQ(slope, 0);
      EXPECT_FLOAT_EQ(static_cast<float>(phase), f.mPha[40]);
    }
  }
  // Every bin of the region carries a sync code: no candidate, the
  // parabolic frequency, not synthesised.
  for (int i = lo; i < hi; ++i)
    f.mvBinPhaseSync[i] = 1;
  double freq = (lo - 3.0) / N, phase = 0, slope = 1;
  EXPECT_FALSE(trn_internal::fixSinParFreq(f, N, 44100.0, true, k, freq, phase, slope));
  const float am = std::log(f.mAmp[39]), a0 = std::log(f.mAmp[40]), ap = std::log(f.mAmp[41]);
  const float d = -((ap - am) / 2) / (2 * ((ap + am - 2 * a0) / 2));
  EXPECT_NEAR(freq * N, 40 + d, 1e-9);
  EXPECT_NEAR(freq * N, 40.2, 0.05);
  EXPECT_EQ(slope, 0);
}

TEST(SinusoidEstimation, LobesWiderThanTheTableAreZeroPadded)
{
  SmallFrame s;
  ASSERT_TRUE(s.f && s.sl);
  const int half = s.sl->mCentreBin / s.sl->mOversampling;
  trn_internal::CplxWork out;
  const int lo = 100 - half - 5, hi = 100 + half + 5;
  trn_internal::getCplxPeakForSlope(*s.f, *s.sl, lo, hi, out, 0.3, 0, 100.0, 0.5f, s.N,
                                    s.f->fhead.mWinNormFact);
  ASSERT_EQ(out.length, hi - lo + 1);
  for (int i = 0; i < out.length; ++i) {
    const int off = lo + i - 100;
    const bool outside = off < 1 - half || off > half - 1;
    if (outside) {
      EXPECT_EQ(out[i].re, 0) << off;
      EXPECT_EQ(out[i].im, 0) << off;
    }
  }
  // The lobe's peak carries the amplitude and the phase.
  const auto &c = out[100 - lo];
  EXPECT_NEAR(std::hypot(c.re, c.im), 0.5, 0.01);
  EXPECT_NEAR(std::atan2(c.im, c.re), 0.3, 1e-4);
}

TEST(SinusoidEstimation, TransientFramesKeepFlaggedPeaksAndCheckTheirRestartInfo)
{
  SmallFrame s;
  ASSERT_TRUE(s.f && s.sl);
  auto &f = *s.f;
  f.mvTransientBins.resize(f.mAmp.length);
  for (int i = 0; i < f.mvTransientBins.length; ++i)
    f.mvTransientBins[i] = i == 40;
  trn_internal::CplxWork work;
  const trn_internal::BinFlags none;
  const std::string err = tavotest::thrownText(
      [&] { trn_internal::extractSinusoidalParameters(f, s.sl.get(), none, s.N, 44100.0, work); });
  EXPECT_NE(err.find("PeakProcessor::extractSinusoidalParameters::incoherent restart info"),
            std::string::npos)
      << err;
  EXPECT_EQ(f.mvSinPar0.length, 0) << "nothing touched before the check";
  f.fhead.mAnaDataKind = 1;
  f.fhead.mvAnaData.resize(4);
  trn_internal::extractSinusoidalParameters(f, s.sl.get(), none, s.N, 44100.0, work);
  EXPECT_EQ(f.mvSinPar1[s.k40], 0);
  EXPECT_EQ(f.mvSinPar2[s.k40], 0);
  EXPECT_EQ(f.mvSinPar3[s.k40], 0);
  EXPECT_GT(f.mvSinPar0[s.k40], 0) << "a kept peak still gets a frequency";
  EXPECT_GT(f.mvSinPar1[s.k91], 0);
  for (int i = f.mvRegionBounds[s.k40]; i < f.mvRegionBounds[s.k40 + 1]; ++i) {
    EXPECT_EQ(f.mvCplxAux[i].re, f.mvOriCplx[i].re);
    EXPECT_EQ(f.mvOriCplx_Sin[i].re, 0);
  }
  // Excluded bins and noise bins are not estimated either.
  trn_internal::BinFlags exclude(f.mAmp.length, false);
  exclude[91] = true;
  f.mvTransientBins.resize(0);
  trn_internal::extractSinusoidalParameters(f, s.sl.get(), exclude, s.N, 44100.0, work);
  EXPECT_EQ(f.mvSinPar1[s.k91], 0);
  EXPECT_GT(f.mvSinPar1[s.k40], 0);
  f.mvBinClass[40] = 0;
  trn_internal::extractSinusoidalParameters(f, s.sl.get(), none, s.N, 44100.0, work);
  EXPECT_EQ(f.mvSinPar1[s.k40], 0);
  // The flag that switches the estimation off leaves everything as it is.
  f.fhead.mNoPeakParams = true;
  f.mvSinPar0.resize(0);
  trn_internal::extractSinusoidalParameters(f, s.sl.get(), none, s.N, 44100.0, work);
  EXPECT_EQ(f.mvSinPar0.length, 0);
}
