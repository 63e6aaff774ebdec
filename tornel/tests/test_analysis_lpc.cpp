#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lpc_rig.h"
#include "testing/python.h"

namespace {

using trntest::LpcRig;

double wrapDiff(double a, double b)
{
  double d = std::fmod(a - b, 2 * M_PI);
  if (d > M_PI)
    d -= 2 * M_PI;
  if (d < -M_PI)
    d += 2 * M_PI;
  return d;
}

// numpy: the autocorrelation of the windowed frame, scipy's Toeplitz solve
// and freqz of A on the N/2 + 1 bins; out = a (p + 1), ln|A|, angle(A), E.
const char *kLpcRef = R"(
import scipy.linalg, scipy.signal
x, w, pn = ins[0].astype(np.float64), ins[1].astype(np.float64), ins[2].astype(np.int64)
p, N = int(pn[0]), int(pn[1])
xw = x * w
r = np.array([np.dot(xw[:len(xw) - k], xw[k:]) for k in range(p + 1)])
a = np.concatenate([[1.0], scipy.linalg.solve_toeplitz(r[:p], -r[1:p + 1])])
E = r[0] + np.dot(a[1:], r[1:])
_, h = scipy.signal.freqz(a, [1.0], worN=N // 2 + 1, whole=False, include_nyquist=True)
out = np.concatenate([a, np.log(np.abs(h)), np.angle(h), [E]])
)";

TEST(LpcAnalysis, EnvelopeAndInverseAgainstScipy)
{
  const std::vector<double> gen = trntest::order10();
  const int W = 4096, N = 8192, p = 10, bins = N / 2 + 1;
  const std::vector<float> x = trntest::arProcess(gen, W, 10);
  for (const char *type : {"lpc", "lpc_inv"}) {
    SCOPED_TRACE(type);
    LpcRig rig(type, W, N, [](LpcRig &r) {
      r.p.mOrderText = "10";
      r.p.mDataOutput = true;
    });
    ASSERT_EQ(rig.push(x), 0);
    const auto &w = rig.window().mWin;
    std::vector<float> win(w.data, w.data + w.size());
    const std::vector<double> ref = tavotest::numpy(kLpcRef, {x, win, {float(p), float(N)}});
    ASSERT_EQ(ref.size(), std::size_t(p + 1 + 2 * bins + 1));
    // Coefficients in the header: gain first, then a1 .. ap.
    const auto &c = rig.out().fhead.mvAnaData;
    ASSERT_EQ(rig.out().fhead.mAnaDataKind, 2);
    ASSERT_EQ(c.size(), p + 1);
    for (int k = 1; k <= p; ++k) {
      EXPECT_NEAR(c[k], ref[k], 1e-4 * (1 + std::fabs(ref[k]))) << k;
      EXPECT_NEAR(c[k], gen[k], 0.1) << k; // the generator
    }
    // The prediction error per sample of the frame.
    const double E = ref[p + 1 + 2 * bins] / W;
    EXPECT_NEAR(c[0], std::sqrt(N * E), 1e-4 * std::sqrt(N * E));
    const std::vector<float> amp = rig.amps(), pha = rig.phases();
    ASSERT_EQ(amp.size(), std::size_t(bins));
    const bool inv = std::string(type) == "lpc_inv";
    const double g = 0.5 * std::log(N * E);
    for (int k = 0; k < bins; ++k) {
      const double lnA = ref[p + 1 + k], angA = ref[p + 1 + bins + k];
      // The envelope is c - ln|A|, the inverse ln|A| - c, with c from E.
      const double want = inv ? lnA - g : g - lnA;
      EXPECT_NEAR(std::log(amp[k]), want, 1e-4) << k;
      if (k > 0 && k < bins - 1) {
        EXPECT_NEAR(wrapDiff(pha[k], inv ? angA : -angA), 0.0, 1e-4) << k;
      }
      EXPECT_LE(std::fabs(pha[k]), float(M_PI)) << k;
    }
  }
}

TEST(LpcAnalysis, RawFftFramesAreNotWindowedAgain)
{
  const std::vector<float> x = trntest::arProcess(trntest::order10(), 1024, 11);
  LpcRig direct("lpc", 1024, 2048, [](LpcRig &r) { r.p.mOrderText = "12"; });
  LpcRig viaFft(
      "lpc", 1024, 2048, [](LpcRig &r) { r.p.mOrderText = "12"; }, true);
  EXPECT_TRUE(direct.lpc().mWindowing);
  EXPECT_FALSE(viaFft.lpc().mWindowing);
  EXPECT_EQ(viaFft.ana->mKind, 1);
  EXPECT_EQ(viaFft.g.mRawSpectrumRequest[0] & 1, 1);
  ASSERT_EQ(direct.push(x), 0);
  ASSERT_EQ(viaFft.push(x), 0);
  const auto a = direct.amps(), b = viaFft.amps();
  for (std::size_t k = 0; k < a.size(); ++k)
    EXPECT_NEAR(std::log(a[k]), std::log(b[k]), 1e-4) << k;
}

TEST(LpcAnalysis, EdgeCases)
{
  const std::vector<float> zeros(512, 0.0f);
  struct Row {
    const char *type;
    int trueLpc;
    int result;
    float amp; // every amplitude
    bool zeroFlag;
  };
  const Row rows[] = {
      {"lpc", 0, 0, 0.0f, true},
      {"lpc_inv", 0, 1, 1.0f, false},
      {"lpc", 1, 1, 1.0f, false},
      {"dap", 0, 0, 0.0f, true},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.type);
    SCOPED_TRACE(r.trueLpc);
    LpcRig rig(r.type, 512, 512, [&](LpcRig &x) {
      x.p.mTrueLpc = r.trueLpc;
      x.p.mOrderText = "8";
      x.p.mDataOutput = true;
    });
    EXPECT_EQ(rig.analyse(zeros), r.result);
    EXPECT_EQ(rig.out().mZero, r.zeroFlag);
    for (float a : rig.amps())
      EXPECT_EQ(a, r.amp);
    for (float ph : rig.phases())
      EXPECT_EQ(ph, 0.0f);
    if (r.zeroFlag) {
      EXPECT_EQ(rig.out().fhead.mAnaDataKind, 2);
      EXPECT_EQ(rig.out().fhead.mvAnaData.size(), 9);
    }
  }

  // Orders limited to 0 .. N - 1.
  const std::vector<float> x = trntest::arProcess(trntest::order10(), 512, 3);
  for (const auto &o : {std::pair<const char *, int>{"1000", 511}, {"-3", 0}, {"7.9", 7}}) {
    SCOPED_TRACE(o.first);
    LpcRig rig("lpc", 512, 512, [&](LpcRig &r) {
      r.p.mOrderText = o.first;
      r.p.mDataOutput = true;
    });
    ASSERT_EQ(rig.push(x), 0);
    EXPECT_EQ(rig.out().fhead.mvAnaData.size(), o.second + 1);
  }

  // Order 0: a flat envelope sqrt(N E) with E the mean square of the
  // windowed frame, phases 0.
  {
    LpcRig rig("lpc", 512, 1024, [](LpcRig &r) { r.p.mOrderText = "0"; });
    ASSERT_EQ(rig.push(x), 0);
    double e = 0;
    const auto &w = rig.window().mWin;
    for (int i = 0; i < 512; ++i)
      e += double(x[std::size_t(i)] * w[i]) * double(x[std::size_t(i)] * w[i]);
    const double t = std::sqrt(1024 * e / 512);
    for (float a : rig.amps())
      EXPECT_NEAR(a, t, 1e-4 * t);
    for (float ph : rig.phases())
      EXPECT_EQ(ph, 0.0f);
  }

  // The frequency vector: N/2 + 2 values, the last (N/2 + 1) sr / N.
  LpcRig rig("lpc", 512, 1024);
  ASSERT_EQ(rig.out().mFre.size(), 514);
  EXPECT_FLOAT_EQ(rig.out().mFre[513], float(513 * 44100.0 / 1024));
  EXPECT_TRUE(rig.out().mUseFreq);
  // Without an order the order is 30.
  EXPECT_FLOAT_EQ(rig.lpc().mLpcOrder(0.0, rig.g.mRtParams), 30.0f);
}

TEST(LpcAnalysis, DiscreteAllPoleOnHarmonics)
{
  // 200 Hz partials shaped by an order-10 all-pole model.
  const std::vector<double> gen = trntest::order10();
  const double sr = 16000, f0 = 200;
  const int W = 1601, N = 4096;
  auto response = [&](double f) { return trntest::allPoleResponse(gen, f, sr); };
  std::vector<float> x(W);
  // Every harmonic the estimator looks for (below sr/2 - sr/N).
  const int K = int((sr / 2 - sr / N) / f0);
  for (int h = 1; h <= K; ++h)
    for (int i = 0; i < W; ++i)
      x[std::size_t(i)] +=
          float(1e-3 * response(h * f0) * std::cos(2 * M_PI * h * f0 * i / sr + h));
  for (double f0given : {200.0, -1.0}) {
    SCOPED_TRACE(f0given);
    // The DC point of the fit as the model has it.
    const float dc = float(response(0) / response(f0));
    LpcRig rig(
        "dap", W, N,
        [dc](LpcRig &r) {
          r.p.mOrderText = "10";
          r.p.mAllPoleFactor = dc;
        },
        false, sr);
    rig.in.fhead.mF0 = f0given;
    ASSERT_EQ(rig.push(x), 0);
    const auto amp = rig.amps();
    // Up to a gain: the differences of the log envelopes at the harmonics.
    std::vector<double> d;
    for (int h = 1; h <= K; ++h) {
      const int k = int(std::lround(h * f0 * N / sr));
      d.push_back(20 * std::log10(amp[std::size_t(k)] / response(h * f0)));
    }
    double mean = 0;
    for (double v : d)
      mean += v / double(d.size());
    double worst = 0;
    for (double v : d)
      worst = std::max(worst, std::fabs(v - mean));
    if (f0given > 0)
      EXPECT_LT(worst, 0.5);
    else
      EXPECT_TRUE(std::isfinite(worst)); // every bin fitted, no f0 needed
  }
}

// Without f0 every bin is a point of the fit: the impulse response of the
// model, centred in the window, is fitted back to the model.
TEST(LpcAnalysis, DiscreteAllPoleWithoutF0FitsEveryBin)
{
  const std::vector<double> gen = trntest::order10();
  const double sr = 16000;
  const int W = 1601, N = 4096;
  std::vector<double> h(400, 0.0);
  for (std::size_t n = 0; n < h.size(); ++n) {
    double v = n == 0 ? 1.0 : 0.0;
    for (std::size_t k = 1; k < gen.size() && k <= n; ++k)
      v -= gen[k] * h[n - k];
    h[n] = v;
  }
  std::vector<float> x(W);
  for (std::size_t n = 0; n < h.size(); ++n)
    x[std::size_t(W / 2) + n] = float(1e-2 * h[n]);
  const float dc = 1.0f; // the DC point as the bin above it
  LpcRig rig(
      "dap", W, N,
      [dc](LpcRig &r) {
        r.p.mOrderText = "10";
        r.p.mAllPoleFactor = dc;
      },
      false, sr);
  rig.in.fhead.mF0 = -1;
  ASSERT_EQ(rig.push(x), 0);
  const auto amp = rig.amps();
  std::vector<double> d;
  for (int k = 1; k <= N / 2; ++k)
    d.push_back(20 *
                std::log10(amp[std::size_t(k)] / trntest::allPoleResponse(gen, k * sr / N, sr)));
  double mean = 0, worst = 0;
  for (double v : d)
    mean += v / double(d.size());
  for (double v : d)
    worst = std::max(worst, std::fabs(v - mean));
  EXPECT_LT(worst, 0.5);
}

// Harmonics above the partials of a tone at the bottom of the float range
// have spectral amplitude 0: the fit still ends with a finite envelope.
TEST(LpcAnalysis, DiscreteAllPoleWithZeroHarmonics)
{
  const double sr = 16000, f0 = 200;
  const int W = 1601, N = 4096;
  for (double level : {1e-3, 1e-38}) {
    SCOPED_TRACE(level);
    std::vector<float> x(W);
    for (int h = 1; h <= 5; ++h)
      for (int i = 0; i < W; ++i)
        x[std::size_t(i)] += float(level / h * std::cos(2 * M_PI * h * f0 * i / sr));
    LpcRig rig(
        "dap", W, N, [](LpcRig &r) { r.p.mOrderText = "10"; }, false, sr);
    rig.in.fhead.mF0 = f0;
    std::string what;
    try {
      rig.push(x);
    } catch (const std::exception &e) {
      what = e.what();
    }
    ASSERT_EQ(what, "");
    const auto amp = rig.amps();
    ASSERT_EQ(amp.size(), std::size_t(N / 2 + 1));
    for (std::size_t k = 0; k < amp.size(); ++k)
      ASSERT_TRUE(std::isfinite(amp[k])) << k;
  }
}

TEST(LpcAnalysis, EnvelopeScaling)
{
  const std::vector<float> x = trntest::arProcess(trntest::order10(), 1024, 5);
  auto run = [&](const char *scaling) {
    auto rig = std::make_unique<LpcRig>("lpc", 1024, 2048, [&](LpcRig &r) {
      r.p.mOrderText = "12";
      r.p.mEnvScal[0] = scaling;
    });
    rig->push(x);
    return rig;
  };
  auto plain = run(""), one = run("1"), half = run("0.5");
  const float energy = plain->window().normfactEnergy();
  const auto a0 = plain->amps(), p0 = plain->phases();
  const auto a1 = one->amps(), p1 = one->phases();
  const auto ah = half->amps(), ph = half->phases();
  for (std::size_t k = 0; k < a0.size(); ++k) {
    // Factor 1: the amplitudes times sqrt(energy), the phases kept.
    EXPECT_NEAR(a1[k], a0[k] * std::sqrt(energy), 1e-5 * a1[k]) << k;
    EXPECT_EQ(p1[k], p0[k]) << k;
    // Factor 0.5: the general path halves the phases.
    EXPECT_NEAR(ph[k], 0.5f * p0[k], 1e-6) << k;
    EXPECT_TRUE(std::isfinite(ah[k]) && ah[k] > 0) << k;
  }
}

TEST(LpcAnalysis, Report)
{
  LpcRig rig("lpc", 512, 512, [](LpcRig &r) {
    r.p.mOrderText = "4";
    r.p.mStabTable = {{{1000.0f, 50.0f}}};
  });
  trntest::clearCaptured();
  rig.ana->print();
  const std::string rep = trntest::capturedText();
  EXPECT_NE(rep.find(LookupMessage("analyse-lpc:moduletype")), std::string::npos) << rep;
  EXPECT_NE(rep.find(trntest::text("analyse-lpc:ncoeff", "4").substr(0, 9)), std::string::npos);
  EXPECT_NE(rep.find("1000.0 Hz 50.0 Hz"), std::string::npos) << rep;
}

} // namespace
