// Per-frame Rd estimation: harmonics of numpy LF pulses through an all-pole
// filter (scipy.signal.freqz) and a delay give back their Rd; replacement,
// the H1/H2 rejection, DC variants, the harmonic-count failure, the
// closure delay table's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "glottal_errors.h"
#include "testing/python.h"
#include "tornel/envelope/EstimRdData.h"

using trn_internal::EstimRdData;
using C = dorix::cplx<float>;

namespace {

// Harmonics 0 .. K of an LF pulse of the shape (numerical Fourier integral
// of the waveform of Part-rules), times an all-pole filter at the harmonic
// frequencies of f0 and a delay of tau periods.
std::vector<C> lfHarmonics(float te, float asym, float ta, float alpha, float x, int K, float f0,
                           float sr, float tau)
{
  const std::vector<double> r =
      tavotest::numpy("K = " + std::to_string(K) + "\nf0, sr, tau = " + std::to_string(f0) + ", " +
                          std::to_string(sr) + ", " + std::to_string(tau) + R"(
from scipy.signal import freqz
te, asym, ta, a, x = [float(v) for v in ins[0]]
wg = np.pi / (asym * te)
E0 = -1.0 / (np.exp(a * te) * np.sin(wg * te))
eps = x / ta
t1 = np.linspace(0, te, 100001)
t2 = np.linspace(te, 1, 100001)
e1 = E0 * np.exp(a * t1) * np.sin(wg * t1)
e2 = -(1 / x) * (np.exp(-eps * (t2 - te)) - np.exp(-eps * (1 - te)))
k = np.arange(K + 1)
H = np.array([np.trapz(e1 * np.exp(-2j * np.pi * q * t1), t1) +
              np.trapz(e2 * np.exp(-2j * np.pi * q * t2), t2) for q in k])
# poles at 500 Hz and 1500 Hz, radius 0.8 and 0.7
p = [0.8 * np.exp(2j * np.pi * 500 / sr), 0.7 * np.exp(2j * np.pi * 1500 / sr)]
den = np.real(np.poly(p + [np.conj(v) for v in p]))
_, A = freqz([1.0], den, worN=2 * np.pi * k * f0 / sr)
H = H * A * np.exp(-2j * np.pi * k * tau)
out = np.concatenate([H.real, H.imag])
)",
                      {{te, asym, ta, alpha, x}});
  std::vector<C> h;
  if (r.size() != static_cast<size_t>(2 * (K + 1)))
    return h;
  for (int k = 0; k <= K; ++k)
    h.emplace_back(static_cast<float>(r[k]), static_cast<float>(r[K + 1 + k]));
  return h;
}

EstimRdData &estimator(int method)
{
  static EstimRdData *e[3] = {nullptr, nullptr, nullptr};
  if (!e[method]) {
    e[method] = new EstimRdData(1024);
    e[method]->initParams(method == 1 ? "resmet1" : "");
  }
  return *e[method];
}

void setHarm(EstimRdData &e, const std::vector<C> &h)
{
  e.mHarm.resize(static_cast<int>(h.size()));
  for (size_t k = 0; k < h.size(); ++k)
    e.mHarm[static_cast<int>(k)] = h[k];
}

} // namespace

TEST(EstimRdFrame, RecoversTheRdOfFilteredLFPulses)
{
  for (const float rd : {0.5f, 1.0f, 1.5f, 2.5f}) {
    trn_internal::LFGlottModel m;
    float asym, te, ta, x;
    const float alpha = m.getGlottParsFromRd(rd, asym, te, ta, x);
    const std::vector<C> h = lfHarmonics(te, asym, ta, alpha, x, 53, 150, 16000, 0.13f);
    ASSERT_EQ(h.size(), 54u);
    for (const int method : {1, 2}) {
      SCOPED_TRACE(std::to_string(rd) + " method " + std::to_string(method));
      EstimRdData &e = estimator(method);
      e.mLastRd = -1;
      setHarm(e, h);
      const float got = e.getRdFromHarmonics(1.0, 0.005, 20);
      EXPECT_NEAR(got, rd, 0.03);
      EXPECT_GE(e.mMinErr, 0.0f);
      EXPECT_LT(e.mMinErr, 0.1f);
      EXPECT_EQ(e.mNumOptimParts, 7);
      EXPECT_EQ(e.mLastRd, got);
      EXPECT_EQ(e.mLastRdTime, 1.0);
      // The cut to a power of two: 54 harmonics, S = 106 -> 64.
      EXPECT_EQ(e.mHarm.size(), 33);
    }
  }
}

TEST(EstimRdFrame, ReplacementPenaltyAndDCVariants)
{
  EstimRdData &e = estimator(2);
  trn_internal::LFGlottModel m;
  float asym, te, ta, x;
  const float alpha = m.getGlottParsFromRd(1.2f, asym, te, ta, x);
  const std::vector<C> h = lfHarmonics(te, asym, ta, alpha, x, 20, 300, 16000, 0.0f);
  ASSERT_EQ(h.size(), 21u);
  setHarm(e, h);
  const float first = e.getRdFromHarmonics(2.0, 0.005, 10);
  const float err = e.mMinErr;
  // Few harmonics 5 ms later: the last reliable Rd, nothing else changes.
  setHarm(e, std::vector<C>(21, C(1, 0)));
  EXPECT_EQ(e.getRdFromHarmonics(2.005, 0.005, 4), first);
  EXPECT_EQ(e.mMinErr, err);
  // 20 ms later the frame is analysed (the replacement window is 10 ms).
  e.getRdFromHarmonics(2.02, 0.005, 4);
  EXPECT_NE(e.mMinErr, err);
  EXPECT_EQ(e.mLastRdTime, 2.0); // 4 < 3 + 2: not reliable

  // The H1/H2 test: a factor so large that every candidate is rejected.
  setHarm(e, h);
  e.mNumOptimParts = 7;
  e.setHarmonicFrequencies(20);
  e.mMinRequired_H1H2_att_fac = 1e6f;
  EXPECT_EQ(e.MSPD_err(e.mGrid.mRd[100], 100), 9.869604f);
  EXPECT_EQ(e.mMinErr, 9.869604f);
  e.mMinRequired_H1H2_att_fac = 0;

  // Six DC weights: the smallest of the six single-weight errors.
  const float w[] = {1, 0.631f, 0.398f, 0.251f, 0.158f, 0.1f};
  float smallest = 1e9f;
  for (const float v : w) {
    e.mDCWeights.resize(1);
    e.mDCWeights[0] = v;
    smallest = std::min(smallest, e.MSPD_err(e.mGrid.mRd[200], 200));
  }
  e.mDCWeights.resize(6);
  for (int k = 0; k < 6; ++k)
    e.mDCWeights[k] = w[k];
  EXPECT_EQ(e.MSPD_err(e.mGrid.mRd[200], 200), smallest);
  e.mDCWeights.resize(0);
  EXPECT_EQ(e.MSPD_err(e.mGrid.mRd[200], 200), -1.0f);
  e.mDCWeights.resize(1);
  e.mDCWeights[0] = 1;
  // An Rd off the grid at a grid index: computed, not taken from the table.
  const float off = e.MSPD_err(1.234f, 100);
  EXPECT_NE(off, e.MSPD_err(e.mGrid.mRd[100], 100));
  EXPECT_EQ(off, e.MSPD_err(1.234f, -1));
}

TEST(EstimRdFrame, SpectrumPathAndFailures)
{
  EstimRdData &e = estimator(2);
  // f0 1500 Hz at 44.1 kHz: round(8000 / 1500) = 5 harmonics, not above 7.
  std::vector<float> amp(1025, 0.1f), pha(1025, 0.0f);
  dorix::VectorSlice<float> a(amp.data(), 1025, 1), p(pha.data(), 1025, 1);
  dorix::DoriXVectorDC<unsigned char> marks(1025, 1);
  EXPECT_EQ(
      trntest::errorOf([&] { e.getRdFromSpectrum(a, p, marks, 0.0, 0.005, 44100, 1500, 8000); }),
      "Tornel::Parameter Error::Error in EstimRdData::getRdFromSpectrum::number of harmonic "
      "partials to be extracted from the signal (5) is required to be larger than number of "
      "partials to be used for rd analysis (7) ");
  // A harmonic spectrum: peaks at multiples of 200 Hz (N 2048, 44.1 kHz).
  for (int i = 1; i * 200 < 22000; ++i) {
    const int b = static_cast<int>(std::lround(i * 200.0 * 2048 / 44100));
    amp[b] = 1.0f / i;
    amp[b - 1] = amp[b + 1] = 0.5f / i;
  }
  e.mLastRd = -1;
  const float rd = e.getRdFromSpectrum(a, p, marks, 3.0, 0.005, 44100, 200, 8000);
  EXPECT_EQ(e.mHarm.size(), 33); // 40 harmonics cut to 32 + 1
  EXPECT_GE(rd, 0.3f);
  EXPECT_LE(rd, 5.5f);
  EXPECT_GT(e.mHarmDynRatio, 0.0f);
  EXPECT_LE(e.mHarmDynRatio, 1.0f);

  EstimRdData b(16);
  b.initParams("optmet2");
  setHarm(b, std::vector<C>(20, C(1, 0)));
  EXPECT_EQ(trntest::errorOf([&] { b.getRdFromHarmonics(0, 0.005, 10); }),
            "Tornel::Parameter Error::getRdFromHarmonicsonly grid optimization is currently "
            "supported");
}

TEST(EstimRdFrame, ClosureDelayTableEnds)
{
  EstimRdData &e = estimator(2);
  const float first = e.mGCIDelayTable[0], last = e.mGCIDelayTable[520];
  EXPECT_EQ(e.getF0GCIDelay(0.3f), first);
  EXPECT_EQ(e.getF0GCIDelay(0.1f), first);
  EXPECT_EQ(e.getF0GCIDelay(0.305f), first);
  EXPECT_EQ(e.getF0GCIDelay(5.5f), last);
  EXPECT_EQ(e.getF0GCIDelay(9.0f), last);
  EXPECT_EQ(e.getF0GCIDelay(std::nanf("")), first);
  const float mid = e.getF0GCIDelay(1.005f);
  EXPECT_NEAR(mid, 0.5f * (e.mGCIDelayTable[70] + e.mGCIDelayTable[71]), 1e-4);
}

TEST(EstimRdFrame, SmoothingBuffersOneRecordPerFrame)
{
  trn_internal::LFGlottModel m;
  float asym, te, ta, x;
  const float alpha = m.getGlottParsFromRd(0.9f, asym, te, ta, x);
  const std::vector<C> h = lfHarmonics(te, asym, ta, alpha, x, 20, 300, 16000, 0.05f);
  ASSERT_EQ(h.size(), 21u);
  EstimRdData plain(32), vit(32);
  plain.initParams("");
  vit.initParams("vit");
  for (int f = 0; f < 3; ++f) {
    setHarm(plain, h);
    setHarm(vit, h);
    const float want = plain.getRdFromHarmonics(f * 0.005, 0.005, 10);
    EXPECT_EQ(vit.getRdFromHarmonics(f * 0.005, 0.005 + f * 0.001, 10), want);
    EXPECT_EQ(vit.mMinErr, plain.mMinErr);
    ASSERT_EQ(vit.mLogProbs.size(), static_cast<std::uint64_t>(f + 1));
    ASSERT_EQ(vit.mFrameSteps.size(), static_cast<std::uint64_t>(f + 1));
    EXPECT_DOUBLE_EQ(vit.mFrameSteps.back(), (0.005 + f * 0.001) * 1000);
    // The errors as Gaussian log-likelihoods: -e / (pi * 0.3)^2.
    const auto &lp = vit.mLogProbs.back().mLogProb;
    ASSERT_EQ(lp.size(), vit.mGrid.mSize);
    float best = 0;
    for (int i = 0; i < lp.size(); ++i)
      best = i == 0 ? lp[i] : std::max(best, lp[i]);
    const float pi = 3.14159265f;
    EXPECT_FLOAT_EQ(best, -plain.mMinErr / ((pi * 0.3f) * (pi * 0.3f)));
  }
  const auto &seq = vit.decodeRdSequence();
  ASSERT_EQ(seq.size(), 3u);
  for (const auto &p : seq) {
    EXPECT_EQ(p.first, plain.mLastRd);
    EXPECT_NEAR(p.second, 1 - std::sqrt(plain.mMinErr) / M_PI, 1e-6);
  }
}
