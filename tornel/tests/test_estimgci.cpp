// Glottal closure delay: the harmonic-phase formula and its folding, the
// automatic method's switches, the residual method on a numpy train of LF
// pulses; the cepstral phase against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testing/python.h"
#include "tornel/envelope/EstimGCIData.h"
#include "tornel/envelope/LFGlottModel.h"

using trn_internal::EstimGCIData;
using Slice = dorix::VectorSlice<float>;
using Marks = dorix::DoriXVectorDC<unsigned char>;
using Env = dorix::DoriXVectorDC<float>;

namespace {

// A frame of harmonic peaks of f0 with the given amplitudes and phases on
// three bins each, all marked, a flat log envelope and a linear phase one.
struct Frame {
  int n;
  float sr, f0;
  std::vector<float> amp, pha;
  Marks marks;
  Env logEnv, envPha;
  SWindow win;

  Frame(int n_, float sr_, float f0_, const std::vector<float> &a, const std::vector<float> &p,
        float envSlope)
      : n(n_),
        sr(sr_),
        f0(f0_),
        amp(n_ / 2 + 1, 0.001f),
        pha(n_ / 2 + 1, 0.0f),
        marks(n_ / 2 + 1, 1),
        logEnv(n_ / 2 + 1, 0.0f),
        envPha(n_ / 2 + 1, 0.0f)
  {
    for (size_t i = 0; i < a.size(); ++i) {
      const int b = static_cast<int>(std::lround((i + 1) * f0 * n / sr));
      amp[b - 1] = 0.5f * a[i];
      amp[b] = a[i];
      amp[b + 1] = 0.5f * a[i];
      for (int d = -1; d <= 1; ++d)
        pha[b + d] = p[i];
    }
    for (int k = 0; k <= n / 2; ++k)
      envPha[k] = envSlope * static_cast<float>(k);
    win.init("hanning", n, 0);
  }
  Slice a() { return Slice(amp.data(), n / 2 + 1, 1); }
  Slice p() { return Slice(pha.data(), n / 2 + 1, 1); }
  float delay(EstimGCIData &g, float vuf, float shape)
  {
    return g.getDelay(a(), p(), marks, logEnv, envPha, win, sr, f0, vuf, shape);
  }
};

double wrapClose(double b, double a)
{
  if (b - a > M_PI)
    return b - 2 * M_PI;
  if (a - b > M_PI)
    return b + 2 * M_PI;
  return b;
}

} // namespace

TEST(EstimGCI, HarmonicPhaseFormulaAndFolding)
{
  Frame fr(1024, 16000, 250, {1, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, {0.9f, 0.1f, 0, 0, 0, 0, 0},
           -0.05f);
  EstimGCIData g;
  g.mGCIMethod = 1;
  const float d = fr.delay(g, 8000, 0.1f);
  // The closed form from the measured first harmonic.
  const int j = g.mHarmEstim.mHarmonicPeaks[1];
  ASSERT_GE(j, 0);
  const double b0 = g.mHarmEstim.mPeakFrequencies[j] * fr.n / fr.sr;
  const int k = static_cast<int>(b0);
  const double p0 = fr.envPha[k], p1 = wrapClose(fr.envPha[k + 1], p0);
  const double psi = (k + 1 - b0) * p0 + (b0 - k) * p1;
  const double theta = wrapClose(g.mHarmEstim.mPeakPhases[j], psi);
  const double f = b0 * fr.sr / fr.n;
  double want = 0.1 / f - (theta - psi) / (2 * M_PI * f);
  const double T = 1.0 / fr.f0;
  while (want > T / 2)
    want -= T;
  while (want < -T / 2)
    want += T;
  EXPECT_NEAR(d, want, 1e-6);
  EXPECT_NEAR(g.mHarmEstim.mPeakPhases[j], 0.9, 1e-6);

  // A delay of 0.6 T folds to -0.4 T: phases equal to the envelope's, shape
  // delay 0.6 periods of the measured f0.
  Frame flat(1024, 16000, 250, {1, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, {0, 0, 0, 0, 0, 0, 0}, 0);
  flat.delay(g, 8000, 0);
  const double fm = g.mHarmEstim.mPeakFrequencies[g.mHarmEstim.mHarmonicPeaks[1]];
  const float folded = flat.delay(g, 8000, static_cast<float>(0.6 * fm / 250));
  EXPECT_NEAR(folded, -0.4 * T, 1e-6);
}

TEST(EstimGCI, AutomaticMethodSwitches)
{
  struct Case {
    const char *what;
    std::vector<float> amps;
    float vuf;
    int unmarked; // a harmonic whose peak is not marked (0: none)
    bool residual;
  };
  const Case cases[] = {
      {"H1 dominant", {1, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 8000, 0, false},
      {"H1 weaker than H2", {0.5f, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 8000, 0, true},
      {"4 leading marked", {0.5f, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 8000, 5, false},
      {"5 f0 above VUF", {0.5f, 0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, 1200, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Frame fr(1024, 16000, 250, c.amps, {0.9f, 0.1f, 0.3f, -0.2f, 0.4f, 0.1f, 0}, -0.05f);
    if (c.unmarked) {
      const int b = static_cast<int>(std::lround(c.unmarked * 250.0 * 1024 / 16000));
      for (int d = -2; d <= 2; ++d)
        fr.marks[b + d] = 0;
    }
    EstimGCIData g;
    float byMethod[3];
    for (int m = 0; m < 3; ++m) {
      g.mGCIMethod = m;
      byMethod[m] = fr.delay(g, c.vuf, 0.2f);
    }
    ASSERT_NE(byMethod[1], byMethod[2]);
    EXPECT_EQ(byMethod[0], c.residual ? byMethod[2] : byMethod[1]);
  }
}

TEST(EstimGCI, ResidualMethodFindsThePulseOfAnLFTrain)
{
  // LF pulses (derivative of the flow) at 200 Hz, 16 kHz; the closure te of
  // one pulse d samples from the centre of an 801-sample Hann window; N 1024;
  // phases about the window centre; flat envelope.
  trn_internal::LFGlottModel lf;
  float x = 0;
  const float te = 0.6f, asym = 0.8f, ta = 0.02f;
  const float alpha = lf.getGlottPars(asym, te, ta, x);
  for (const int d : {5, -7, 0, 20}) {
    SCOPED_TRACE(d);
    const std::vector<double> spec = tavotest::numpy("d = " + std::to_string(d) + R"(
te, asym, ta, a, x = [float(v) for v in ins[0]]
N, W, sr, f0 = 1024, 801, 16000.0, 200.0
T = sr / f0
c = (W - 1) / 2
n = np.arange(W)
# time in periods since the start of the pulse whose te lies at c + d
ph = ((n - (c + d)) / T + te) % 1.0
wg = np.pi / (asym * te)
E0 = -1.0 / (np.exp(a * te) * np.sin(wg * te))
eps = x / ta
e = np.where(ph <= te, E0 * np.exp(a * ph) * np.sin(wg * ph),
             -(1 / x) * (np.exp(-eps * (ph - te)) - np.exp(-eps * (1 - te))))
w = np.hanning(W)
X = np.fft.rfft(e * w, N)
X = X * np.exp(1j * 2 * np.pi * np.arange(N // 2 + 1) * c / N)
out = np.concatenate([np.abs(X), np.angle(X)])
)",
                                                     {{te, asym, ta, alpha, x}});
    const int bins = 513;
    ASSERT_EQ(spec.size(), 2u * bins);
    std::vector<float> amp(bins), pha(bins);
    for (int k = 0; k < bins; ++k) {
      amp[k] = static_cast<float>(spec[k]);
      pha[k] = static_cast<float>(spec[bins + k]);
    }
    Marks marks(bins, 1);
    Env logEnv(bins, 0.0f), envPha(bins, 0.0f);
    SWindow win;
    win.init("hanning", 801, 0);
    EstimGCIData g;
    g.mGCIMethod = 2;
    const float delay = g.getDelay(Slice(amp.data(), bins, 1), Slice(pha.data(), bins, 1), marks,
                                   logEnv, envPha, win, 16000, 200, 8000, 0);
    EXPECT_NEAR(delay * 16000, d, 2.0);
    // No segment (a search width of 0): the harmonic-phase result.
    g.mSearchWidth = 0;
    const float fallback = g.getDelay(Slice(amp.data(), bins, 1), Slice(pha.data(), bins, 1), marks,
                                      logEnv, envPha, win, 16000, 200, 8000, 0);
    g.mGCIMethod = 1;
    EXPECT_EQ(fallback, g.getDelay(Slice(amp.data(), bins, 1), Slice(pha.data(), bins, 1), marks,
                                   logEnv, envPha, win, 16000, 200, 8000, 0));
  }
}

TEST(EstimGCI, ResidualSegmentIsClippedToAShortWindow)
{
  // A window of 101 samples and an f0 of 100 Hz at 16 kHz: the search
  // segment (2 x 106 samples) is cut to the window; the result lies inside.
  const int n = 256, bins = n / 2 + 1;
  std::vector<float> amp(bins, 1.0f), pha(bins, 0.0f);
  Marks marks(bins, 1);
  Env logEnv(bins, 0.0f), envPha(bins, 0.0f);
  SWindow win;
  win.init("hanning", 101, 0);
  EstimGCIData g;
  g.mGCIMethod = 2;
  const float delay = g.getDelay(Slice(amp.data(), bins, 1), Slice(pha.data(), bins, 1), marks,
                                 logEnv, envPha, win, 16000, 100, 8000, 0);
  EXPECT_GE(delay * 16000, -50.0f);
  EXPECT_LE(delay * 16000, 50.0f);
  EXPECT_LE(g.mSegment.size(), 101);
}

TEST(EstimGCI, CepstralSmoothPhaseAgainstNumpy)
{
  const int a = 65;
  std::vector<float> la(a), ph(a);
  for (int k = 0; k < a; ++k) {
    la[k] = static_cast<float>(std::log(1.0 + 0.5 * std::cos(0.3 * k)) - 0.01 * k);
    ph[k] = static_cast<float>(0.4 * std::sin(0.2 * k));
  }
  const std::vector<double> ref = tavotest::numpy(R"(
la, ph = ins[0].astype(np.float64), ins[1].astype(np.float64)
a = la.size
N = 2 * a - 2
S = la + 1j * ph
c = np.fft.irfft(S, N)
c[N // 2] *= 0.5
c[N // 2 + 1:] = 0
F = np.fft.rfft(c)
out = np.concatenate([[0], F.imag[1:a - 1], [0]])
)",
                                                  {la, ph});
  ASSERT_EQ(ref.size(), static_cast<size_t>(a));
  dorix::DoriXVector<float> logAmp(a), phase(a), wr;
  for (int k = 0; k < a; ++k) {
    logAmp[k] = la[k];
    phase[k] = ph[k];
  }
  dorix::DoriXVector<dorix::cplx<float>> w1, w2;
  trn_internal::CepstralSmoothPhase(logAmp, phase, w1, w2, wr);
  ASSERT_EQ(phase.size(), a);
  EXPECT_EQ(phase[0], 0.0f);
  EXPECT_EQ(phase[a - 1], 0.0f);
  for (int k = 0; k < a; ++k)
    EXPECT_NEAR(phase[k], ref[k], 1e-4) << k;
}
