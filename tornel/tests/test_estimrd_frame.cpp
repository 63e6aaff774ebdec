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
// of the LF waveform), times an all-pole filter at the harmonic
// frequencies of f0 (poles of radius r1 at 500 Hz, r2 at 1500 Hz) and a
// delay of tau periods.
std::vector<C> lfHarmonics(float te, float asym, float ta, float alpha, float x, int K, float f0,
                           float sr, float tau, float r1 = 0.8f, float r2 = 0.7f)
{
  const std::vector<double> r =
      tavotest::numpy("K = " + std::to_string(K) + "\nf0, sr, tau = " + std::to_string(f0) + ", " +
                          std::to_string(sr) + ", " + std::to_string(tau) +
                          "\nr1, r2 = " + std::to_string(r1) + ", " + std::to_string(r2) + R"(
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
p = [r1 * np.exp(2j * np.pi * 500 / sr), r2 * np.exp(2j * np.pi * 1500 / sr)]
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

// Both error measures against numpy at every grid point. With sharp
// resonances (poles 0.95, 0.9) the minimum phase taken from 33 harmonic
// samples is inexact, so the best Rd moves off the pulse's; code and numpy
// score the grid alike and take the same minimum.
TEST(EstimRdFrame, ErrorMeasuresOfSharpResonancesAgainstNumpy)
{
  trn_internal::LFGlottModel m;
  float asym, te, ta, x;
  const float alpha = m.getGlottParsFromRd(1.0f, asym, te, ta, x);
  const std::vector<C> h = lfHarmonics(te, asym, ta, alpha, x, 53, 150, 16000, 0.13f, 0.95f, 0.9f);
  ASSERT_EQ(h.size(), 54u);
  for (const int method : {2, 1}) {
    SCOPED_TRACE("method " + std::to_string(method));
    EstimRdData &e = estimator(method);
    e.mLastRd = -1;
    setHarm(e, h);
    const float best = e.getRdFromHarmonics(1.0, 0.005, 20);
    const int L = 33, rows = e.mGrid.mSize;
    ASSERT_EQ(e.mHarm.size(), L);
    ASSERT_EQ(e.mDCWeights.size(), 1);
    std::vector<float> harm, model, mine;
    for (int k = 0; k < L; ++k)
      harm.insert(harm.end(), {e.mHarm[k].re, e.mHarm[k].im});
    for (int i = 0; i < rows; ++i) {
      for (int k = 0; k < L; ++k)
        model.insert(model.end(), {e.mModelTable(i, k).re, e.mModelTable(i, k).im});
      mine.push_back(e.MSPD_err(e.mGrid.mRd[i], i));
    }
    const std::vector<float> pars = {e.mWD2I0, e.mWD2I1, e.mWD2I2, e.mDCWeights[0],
                                     static_cast<float>(method)};
    const std::vector<double> ref = tavotest::numpy(R"(
L, n = 33, 7
S = 2 * L - 2
H = ins[0].astype(np.float64).view(np.complex128)
M = ins[1].astype(np.float64).view(np.complex128).reshape(-1, L)
w0, w1, w2, dc, method = ins[2].astype(np.float64)
def logminphase(r):
    la = np.log(np.abs(r))
    c = np.fft.ifft(np.concatenate([la, la[-2:0:-1]])).real
    f = np.zeros(S)
    f[0], f[S // 2] = c[0], c[S // 2]
    f[1:S // 2] = 2 * c[1:S // 2]
    return np.fft.fft(f)[:L]
def smooth(la, ph):
    c = np.fft.irfft(la + 1j * ph, S)
    c[S // 2] *= 0.5
    c[S // 2 + 1:] = 0
    return np.concatenate([[0], np.fft.rfft(c).imag[1:L - 1], [0]])
wrap = lambda t: np.angle(np.exp(1j * t))
k = np.arange(L)
out = []
for row in M:
    R = H / row
    P = np.angle(R)
    P[0] = 0
    R[0] = abs(R[1]) * dc
    lm = logminphase(R)
    if method == 2:
        ph = np.angle(R / np.exp(lm))
        d = ph[0:n - 1] - 2 * ph[1:n] + ph[2:n + 1]
        U = np.cumsum(d)
        V = np.concatenate([[0.0], np.cumsum(U)[:-1]])
        e = w0 * np.sum(wrap(d) ** 2) + w1 * np.sum(wrap(U) ** 2)
        e += w2 * (np.sum(wrap(V) ** 2) + wrap(np.sum(U)) ** 2)
        out.append(e / (n - 1))
    else:
        phi = lm.imag
        phi[0] = phi[-1] = 0
        P = np.unwrap(P)
        q = k[n - 3:n + 1]
        P = P - np.sum(q * (P[q] - phi[q])) / np.sum(q * q) * k
        P[n:] = phi[n:]
        P = smooth(np.log(np.abs(R)), P)
        d = np.sum(1 - np.cos(phi[:n + 1] - P[:n + 1]))
        out.append(np.pi ** 2 * (0.5 * d / (n + 1)) ** 2)
)",
                                                    {harm, model, pars});
    ASSERT_EQ(ref.size(), static_cast<size_t>(rows));
    int at = 0;
    for (int i = 0; i < rows; ++i) {
      EXPECT_NEAR(mine[i], ref[i], 1e-6 + 1e-4 * ref[i]) << "grid point " << i;
      if (ref[i] < ref[at])
        at = i;
    }
    EXPECT_NEAR(best, e.mGrid.mRd[at], 1.01 * e.mGrid.mStep);
    // The pulse's Rd 1.0: missed by 0.04 by the second-difference measure.
    EXPECT_NEAR(best, 1.0f, method == 2 ? 0.06f : 0.03f);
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
