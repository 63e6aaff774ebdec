// The glottal pulse model against scipy's root finder and numpy's integrals
// of the waveform: the solved parameters, the net flow, the spectrum at
// harmonics; its bounds, memory and Rd rules.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "glottal_errors.h"
#include "testing/python.h"
#include "tornel/envelope/LFGlottModel.h"
#include "tornel/util/TRNError.h"

using trn_internal::LFGlottModel;

namespace {

// Per shape (te, asym, ta, alpha, x): net flow, E(te), then re/im of the
// Fourier integral of E at harmonics 1..20, the mean flow.
const char *const kWaveform = R"(
import numpy as np
s = ins[0].astype(np.float64).reshape(-1, 5)
rows = []
for te, asym, ta, a, x in s:
    wg = np.pi / (asym * te)
    E0 = -1.0 / (np.exp(a * te) * np.sin(wg * te))
    t1 = np.linspace(0, te, 100001)
    t2 = np.linspace(te, 1, 100001)
    def E(t):
        o = E0 * np.exp(a * t) * np.sin(wg * t)
        if ta > 0:
            eps = x / ta
            r = -(1 / x) * (np.exp(-eps * (t - te)) - np.exp(-eps * (1 - te)))
        else:
            r = np.zeros_like(t)
        return np.where(t <= te, o, r)
    e1, e2 = E(t1), E(t2)
    if ta <= 0:
        e2 = np.zeros_like(t2)
    row = [np.trapz(e1, t1) + np.trapz(e2, t2), E0 * np.exp(a * te) * np.sin(wg * te)]
    for k in range(1, 21):
        w = 2 * np.pi * k
        v = np.trapz(e1 * np.exp(-1j * w * t1), t1) + np.trapz(e2 * np.exp(-1j * w * t2), t2)
        row += [v.real, v.imag]
    # mean flow: integral over the period of the flow (cumulative integral of E)
    tt = np.concatenate([t1, t2[1:]])
    ee = np.concatenate([e1, e2[1:]])
    flow = np.concatenate([[0], np.cumsum((ee[1:] + ee[:-1]) / 2 * np.diff(tt))])
    row.append(np.trapz(flow, tt))
    rows.append(row)
out = np.array(rows)
)";

std::vector<float> shapeRow(float te, float asym, float ta, float alpha, float x)
{
  return {te, asym, ta, alpha, x};
}

} // namespace

TEST(LFGlottModel, SolvesTheReferenceShapeLikeBrent)
{
  LFGlottModel m;
  float x = 0;
  const float alpha = m.getGlottPars(0.7452f, 0.65f, 0.038f, x);
  // Independent: brentq on Emin, and on the net flow integrated by quad.
  const std::vector<double> ref = tavotest::numpy(R"(
from scipy.optimize import brentq
from scipy.integrate import quad
asym, te, ta = [float(v) for v in ins[0]]
x = brentq(lambda x: x - 1 + np.exp(-x * (1 - te) / ta), 0.5, 1.1, xtol=1e-15)
eps = x / ta
wg = np.pi / (asym * te)
def net(a):
    E0 = -1.0 / (np.exp(a * te) * np.sin(wg * te))
    o = quad(lambda t: E0 * np.exp(a * t) * np.sin(wg * t), 0, te, epsabs=1e-13)[0]
    r = quad(lambda t: -(1 / x) * (np.exp(-eps * (t - te)) - np.exp(-eps * (1 - te))), te, 1,
             epsabs=1e-13)[0]
    return o + r
a = brentq(net, 0.1, 20, xtol=1e-13)
out = [x, a]
)",
                                                  {{0.7452f, 0.65f, 0.038f}});
  ASSERT_EQ(ref.size(), 2u);
  EXPECT_NEAR(x, ref[0], 1e-5);
  EXPECT_NEAR(alpha, ref[1], 1e-4);
  EXPECT_NEAR(x, 0.99990, 1e-5);
  EXPECT_NEAR(alpha, 2.8076, 1e-4);

  // The waveform of the solution: net flow 0, E(te) = -Ee, mean flow.
  const std::vector<double> w =
      tavotest::numpy(kWaveform, {shapeRow(0.65f, 0.7452f, 0.038f, alpha, x)});
  ASSERT_EQ(w.size(), 43u);
  EXPECT_NEAR(w[0], 0.0, 1e-6);
  EXPECT_NEAR(w[1], -1.0, 1e-12);

  dorix::DoriXVector<float> f(21);
  for (int k = 0; k <= 20; ++k)
    f[k] = static_cast<float>(k);
  dorix::DoriXVector<dorix::cplx<float>> s;
  m.createLFModelSpectrum(0.65f, 0.7452f, 0.038f, 1.0f, alpha, x, false, f, s);
  ASSERT_EQ(s.size(), 21);
  EXPECT_EQ(s[0].re, 0.0f);
  EXPECT_EQ(s[0].im, 0.0f);
  EXPECT_NEAR(s[1].re, 0.062193, 1e-5);
  EXPECT_NEAR(s[1].im, -0.170499, 1e-5);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_NEAR(s[k].re, w[2 * k], 1e-4) << k;
    EXPECT_NEAR(s[k].im, w[2 * k + 1], 1e-4) << k;
  }
  // With flow: the mean flow at 0, the derivative's spectrum over i*omega
  // elsewhere.
  dorix::DoriXVector<dorix::cplx<float>> q;
  m.createLFModelSpectrum(0.65f, 0.7452f, 0.038f, 1.0f, alpha, x, true, q);
  ASSERT_EQ(q.size(), 21);
  EXPECT_NEAR(q[0].re, 0.041203, 1e-6);
  EXPECT_NEAR(q[0].re, w[42], 1e-6);
  EXPECT_EQ(q[0].im, 0.0f);
  for (int k = 1; k <= 20; ++k) {
    const double wk = 2 * M_PI * k;
    EXPECT_NEAR(q[k].re, s[k].im / wk, 1e-6) << k;
    EXPECT_NEAR(q[k].im, -s[k].re / wk, 1e-6) << k;
  }
}

TEST(LFGlottModel, SpectrumOfRandomShapesAgainstNumpyIntegrals)
{
  std::mt19937 rng(65);
  std::uniform_real_distribution<float> u(0, 1);
  LFGlottModel m;
  std::vector<float> rows;
  dorix::DoriXVector<float> f(21);
  for (int k = 0; k <= 20; ++k)
    f[k] = static_cast<float>(k);
  std::vector<dorix::DoriXVector<dorix::cplx<float>>> out(20), flow(20);
  for (int c = 0; c < 20; ++c) {
    const float te = 0.4f + 0.45f * u(rng);
    const float asym = 0.6f + 0.35f * u(rng);
    // Every fifth shape closes abruptly.
    const float ta = c % 5 == 4 ? 0.0f : 0.005f + std::min(0.1f, 0.8f * (1 - te)) * u(rng);
    float x = 0;
    const float alpha = m.getGlottPars(asym, te, ta, x);
    if (ta == 0) {
      EXPECT_EQ(x, 1.0f);
    }
    const std::vector<float> r = shapeRow(te, asym, ta, alpha, x);
    rows.insert(rows.end(), r.begin(), r.end());
    m.createLFModelSpectrum(te, asym, ta, 1.0f, alpha, x, false, f, out[c]);
    m.createLFModelSpectrum(te, asym, ta, 1.0f, alpha, x, true, flow[c]);
  }
  const std::vector<double> w = tavotest::numpy(kWaveform, {rows});
  ASSERT_EQ(w.size(), 20u * 43u);
  for (int c = 0; c < 20; ++c) {
    SCOPED_TRACE(c);
    const double *row = &w[43 * c];
    EXPECT_NEAR(row[0], 0.0, 1e-5); // alpha gives zero net flow
    EXPECT_NEAR(row[1], -1.0, 1e-9);
    EXPECT_EQ(out[c][0].re, 0.0f);
    for (int k = 1; k <= 20; ++k) {
      EXPECT_NEAR(out[c][k].re, row[2 * k], 1e-4) << k;
      EXPECT_NEAR(out[c][k].im, row[2 * k + 1], 1e-4) << k;
    }
    EXPECT_NEAR(flow[c][0].re, row[42], 1e-5);
  }
}

TEST(LFGlottModel, SpectrumWithoutADcFrequencyIsTheTransformEverywhere)
{
  LFGlottModel m;
  float x = 0;
  const float alpha = m.getGlottPars(0.7452f, 0.65f, 0.038f, x);
  dorix::DoriXVector<float> all(4), tail(3);
  for (int k = 0; k < 4; ++k)
    all[k] = static_cast<float>(k) * 0.75f;
  for (int k = 0; k < 3; ++k)
    tail[k] = all[k + 1];
  dorix::DoriXVector<dorix::cplx<float>> a, b;
  for (const bool flow : {false, true}) {
    m.createLFModelSpectrum(0.65f, 0.7452f, 0.038f, 2.0f, alpha, x, flow, all, a);
    m.createLFModelSpectrum(0.65f, 0.7452f, 0.038f, 2.0f, alpha, x, flow, tail, b);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(b[k].re, a[k + 1].re) << flow << k;
      EXPECT_FLOAT_EQ(b[k].im, a[k + 1].im) << flow << k;
    }
  }
}

TEST(LFGlottModel, BoundsMemoryAndFailures)
{
  LFGlottModel m;
  EXPECT_EQ(m.mAsym, -1.0f);
  EXPECT_EQ(m.mAlpha, -1.0f);
  EXPECT_TRUE(m.mConnectLow);
  float x = 0;
  int kind = 0;
  EXPECT_EQ(trntest::errorOf([&] { m.getGlottPars(0.7452f, 0.0f, 0.038f, x); }, &kind),
            "Tornel::Parameter Error::LFGlottModel::getGlottPars out of bounds\n"
            "te 0 < 0.000000 < 1, ta 0.038000 < 1.000000 asym requirement 1 > 0.745200 > 0.5 not "
            "fullfilled \n");
  EXPECT_EQ(kind, trn_2_103_6::ExcParameter);
  struct Bad {
    float asym, te, ta;
  };
  const float nan = std::nanf("");
  const Bad bad[] = {{0.5f, 0.65f, 0.038f},  {1.0f, 0.65f, 0.038f}, {0.7452f, 0.65f, 1.0f - 0.65f},
                     {0.7452f, 0.65f, 0.5f}, {0.7452f, 1.0f, 0.0f}, {nan, 0.65f, 0.038f},
                     {0.7452f, nan, 0.038f}, {0.7452f, 0.65f, nan}};
  for (const Bad &b : bad)
    EXPECT_EQ(
        trntest::errorOf([&] {
          m.getGlottPars(b.asym, b.te, b.ta, x);
        }).rfind("Tornel::Parameter Error::LFGlottModel::getGlottPars out of bounds\nte 0 < ", 0),
        0u)
        << b.asym << " " << b.te << " " << b.ta;

  const float a1 = m.getGlottPars(0.7452f, 0.65f, 0.038f, x);
  const float x1 = x;
  EXPECT_THROW(m.getGlottPars(0.5f, 0.65f, 0.038f, x), trn_2_103_6::ParameterError);
  EXPECT_EQ(m.mAsym, 0.7452f);
  EXPECT_EQ(m.mTe, 0.65f);
  EXPECT_EQ(m.mTa, 0.038f);
  // The memory answers without solving: changed results show it is used.
  m.mAlpha = 5.0f;
  m.mX = 0.5f;
  EXPECT_EQ(m.getGlottPars(0.7452f, 0.65f, 0.038f, x), 5.0f);
  EXPECT_EQ(x, 0.5f);
  m.mAsym = -1;
  EXPECT_EQ(m.getGlottPars(0.7452f, 0.65f, 0.038f, x), a1);
  EXPECT_EQ(x, x1);

  // Abrupt closure: x 1, alpha from the net-flow condition without return.
  const float a0 = m.getGlottPars(0.8f, 0.6f, 0.0f, x);
  EXPECT_EQ(x, 1.0f);
  const double wg = M_PI / (0.8 * 0.6);
  EXPECT_NEAR((wg * std::cos(wg * 0.6) - a0 * std::sin(wg * 0.6)) * std::exp(0.6 * a0) - wg, 0.0,
              1e-4);
}

TEST(LFGlottModel, RdRules)
{
  LFGlottModel m;
  float asym, te, ta, x;
  // Below 1.8476 the flag has no effect; from 1.8476 on it changes Rk (te).
  for (const float rd : {0.5f, 1.0f, 1.8f, 1.8475f}) {
    float te2, asym2, ta2;
    m.mConnectLow = true;
    m.getGlottParsFromRd(rd, asym, te, ta, x);
    m.mConnectLow = false;
    m.getGlottParsFromRd(rd, asym2, te2, ta2, x);
    EXPECT_EQ(te, te2) << rd;
    EXPECT_EQ(asym, asym2) << rd;
    EXPECT_FLOAT_EQ(ta, std::max((4.8f * rd - 1) / 100, 0.0f)) << rd;
  }
  for (const float rd : {2.0f, 2.7f, 3.0f, 5.0f}) {
    float te2, asym2, ta2;
    m.mConnectLow = true;
    m.getGlottParsFromRd(rd, asym, te, ta, x);
    m.mConnectLow = false;
    m.getGlottParsFromRd(rd, asym2, te2, ta2, x);
    EXPECT_NE(te, te2) << rd;
    EXPECT_EQ(ta, ta2) << rd;
    const float want = rd > 2.7f ? 32.292f / rd / 100 : (4.8f * rd - 1) / 100;
    EXPECT_FLOAT_EQ(ta, want) << rd;
  }
  // From 1.8476 on Rg follows the large-Rd rule (tp = 1 / (2 Rg)).
  for (const float rd : {1.8476f, 2.0f}) {
    m.mConnectLow = false;
    m.getGlottParsFromRd(rd, asym, te, ta, x);
    const float g = 1.0f + 1.0f / (-2.17f * rd);
    const float rg = static_cast<float>(596.0 / (7.96 - 2.0 * g) / 100.0) + 0.009355633f;
    EXPECT_NEAR(1.0 / (2.0 * te * asym), rg, 1e-5) << rd;
  }
  m.getGlottParsFromRd(1.8475f, asym, te, ta, x);
  {
    const double rk = (11.8 * 1.8475f + 22.4) / 100, ra = (4.8 * 1.8475f - 1) / 100;
    const double rg = 1.0 / (((0.11 * 1.8475f) / (1.2 * rk + 0.5) - ra) * 4.0 / rk);
    EXPECT_NEAR(1.0 / (2.0 * te * asym), rg, 1e-5);
  }
  // The switch: the small-Rd rules just below 1.8476 and the large ones at
  // it give nearly the same shape with the connecting flag.
  m.mConnectLow = true;
  float teLo, teHi;
  m.getGlottParsFromRd(1.8475f, asym, teLo, ta, x);
  m.getGlottParsFromRd(1.8476f, asym, teHi, ta, x);
  EXPECT_NEAR(teLo, teHi, 0.01);
  // The open quotient grows with Rd.
  float prev = 0;
  for (float rd = 0.3f; rd <= 5.5f; rd += 0.1f) {
    m.getGlottParsFromRd(rd, asym, te, ta, x);
    EXPECT_GT(te, prev) << rd;
    prev = te;
  }
  for (const float rd : {0.0f, -1.0f})
    EXPECT_EQ(trntest::errorOf([&] {
                m.getGlottParsFromRd(rd, asym, te, ta, x);
              }).rfind("Tornel::Parameter Error::LFGlottModel::getGlottPars out of bounds\n", 0),
              0u)
        << rd;
}

TEST(LFGlottModel, ParameterFunctions)
{
  const trn_internal::Emin e{0.65, 0.038};
  EXPECT_NEAR(e(1.0), std::exp(-0.35 / 0.038), 1e-15);
  const trn_internal::ANEQ q{0.6, 1.0, 2.0, 3.0};
  // Single precision: the argument and the value are rounded.
  EXPECT_EQ(q(0.1), static_cast<float>((2.0 - 0.1f * 3.0) * std::exp(0.6 * 0.1f) - 1.0));
}

TEST(LFGlottModel, AlphaWithoutSignChangeStops)
{
  // An equation that never changes sign: the doubling search gives up.
  const trn_internal::ANEQl never{0.7452, 0.038, 0.65, 6.48, -1.0, -0.6, 1e300};
  int kind = 0;
  EXPECT_EQ(
      trntest::errorOf([&] { trn_internal::solveAlpha(never); }, &kind),
      "Tornel::InternalError::getGlottPars()\naneql estimate did not converge.\nplease report "
      "these parameter settings to the package maintainers");
  EXPECT_EQ(kind, trn_2_103_6::ExcInternal);
  const trn_internal::ANEQ flat{0.6, -1.0, 1.0, 0.0}; // e^(0.6 a) + 1
  EXPECT_EQ(trntest::errorOf([&] { trn_internal::solveAlpha(flat); }),
            "Tornel::InternalError::getGlottPars()\naneq estimate did not converge.\nplease report "
            "these parameter settings to the package maintainers");
  // A root at 0 brackets [-0.1, 0.1].
  const trn_internal::ANEQ zero{0.6, 1.0, 1.0, 0.0};
  EXPECT_NEAR(trn_internal::solveAlpha(zero), 0.0, 1e-12);
}
