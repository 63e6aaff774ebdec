// True-envelope estimator: warping grids, the type-I cosine transform, the
// two estimation paths and their final evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dorix/sig_proc/trueenv.h"
#include "test_support.h"

using namespace dorix;
using dorix::sig_proc::TrueEnvData;
using TE = TrueEnvData<float>;

namespace {

std::vector<float> vals(const DoriXVectorDC<float> &v)
{
  return dorixtest::values(v);
}

std::string errorText(const std::function<void()> &f)
{
  try {
    f();
  } catch (const dorix::error &e) {
    return e.what();
  }
  return "";
}

// Linear amplitude spectrum (b/2 + 1 bins) of a Hann-windowed harmonic tone.
std::vector<float> harmonicSpectrum(int b, int order, std::mt19937 &rng)
{
  std::uniform_real_distribution<double> u(0, 1);
  // Harmonic spacing a little above the one the order resolves.
  const double f0 = (1.0 + 0.5 * u(rng)) / (2.0 * order); // cycles per sample
  std::vector<double> amps;
  for (int h = 1; h * f0 < 0.5; ++h)
    amps.push_back(std::exp(-3.0 * h * f0 * 2) * (0.2 + u(rng)));
  std::vector<float> x(b);
  for (int t = 0; t < b; ++t) {
    double s = 0;
    for (size_t h = 0; h < amps.size(); ++h)
      s += amps[h] * std::cos(2 * M_PI * (h + 1) * f0 * t + h);
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * t / b);
    x[t] = static_cast<float>(s * w + 1e-4 * (u(rng) - 0.5));
  }
  std::vector<float> X(b);
  libfft::realfft(x.data(), X.data(), b, 1, nullptr);
  std::vector<float> mag(b / 2 + 1);
  mag[0] = std::fabs(X[0]);
  mag[b / 2] = std::fabs(X[1]);
  for (int k = 1; k < b / 2; ++k)
    mag[k] = std::hypot(X[2 * k], X[2 * k + 1]);
  return mag;
}

DoriXVectorDC<float> dcOf(const std::vector<float> &v)
{
  DoriXVectorDC<float> d(static_cast<int>(v.size()), 0.0f);
  for (size_t i = 0; i < v.size(); ++i)
    d[static_cast<int>(i)] = v[i];
  return d;
}

} // namespace

// ------------------------------------------------------------------ warping

TEST(TrueEnvWarp, HalfSpectrumGridOf513)
{
  TE t;
  t.createFreqVectors(513, true);
  EXPECT_NEAR(t.warpNorm, 0.185638, 1e-6);
  struct {
    int k;
    double v;
  } table[] = {{1, 5.38684},   {10, 53.8684},  {23, 123.897}, {24, 129.215},
               {100, 307.722}, {511, 511.755}, {512, 512.0}};
  for (const auto &c : table)
    EXPECT_NEAR(t.warpPos[c.k], c.v, 2e-3 * std::max(1.0, c.v / 100)) << c.k;
  EXPECT_EQ(t.warpPos[512], 512.0f);
  EXPECT_EQ(t.warpPos[0], 0.0f);
  for (int k = 0; k < 513; ++k)
    ASSERT_EQ(t.warpGrid[k], static_cast<float>(k));
  // Linear part ends at L = 23: lmel[k] = k / alpha there.
  EXPECT_FLOAT_EQ(t.warpPos[23], static_cast<float>(23 / t.warpNorm));

  // Independent float32 computation of the same grid.
  const auto ref = dorixtest::numpy(R"(
n = 513; F = 1024; T = 512; br = 1000 / 44100
Kd = min(F * br, T); alpha = (np.log(T / Kd) + 1) * Kd / T
K = np.float32(min(np.float32(F * br), np.float32(T))); L = int(K)
out = np.zeros(n, np.float32)
k = np.arange(0, L + 1); out[:L + 1] = (k / alpha).astype(np.float32)
k = np.arange(L + 1, T).astype(np.float32)
out[L + 1:T] = ((np.log(k / K) + np.float32(1)).astype(np.float64) * (float(K) / alpha)).astype(np.float32)
out[T] = T
)",
                                    {});
  ASSERT_EQ(ref.size(), 513u);
  for (int k = 0; k < 513; ++k)
    ASSERT_NEAR(t.warpPos[k], ref[k], 1e-6 * std::max(1.0, ref[k])) << k;
}

TEST(TrueEnvWarp, WholeSpectrumIsSymmetricAndCacheIsKeyedByLength)
{
  TE half, whole;
  half.createFreqVectors(513, true);
  whole.createFreqVectors(1024, false);
  EXPECT_DOUBLE_EQ(whole.warpNorm, half.warpNorm);
  EXPECT_EQ(whole.warpPos[512], 512.0f);
  for (int k = 1; k <= 511; ++k) {
    ASSERT_FLOAT_EQ(whole.warpPos[1024 - k], 1024.0f - whole.warpPos[k]) << k;
    ASSERT_EQ(whole.warpPos[k], half.warpPos[k]) << k;
  }
  // The other flag with the same length rebuilds nothing.
  const auto before = vals(half.warpPos);
  half.createFreqVectors(513, false);
  EXPECT_EQ(vals(half.warpPos), before);
  // A cut-off at or above half the sample rate: identity.
  TE id;
  id.breakRatio = 0.5;
  id.createFreqVectors(257, true);
  EXPECT_DOUBLE_EQ(id.warpNorm, 1.0);
  for (int k = 0; k < 257; ++k)
    ASSERT_FLOAT_EQ(id.warpPos[k], static_cast<float>(k));
}

TEST(TrueEnvWarp, ResamplingRoundTrip)
{
  TE t;
  DoriXVectorDC<float> c(129, 3.25f);
  t.lin2lmel(c, true);
  for (int k = 0; k < 129; ++k)
    ASSERT_FLOAT_EQ(c[k], 3.25f);
  t.lmel2lin(c, true);
  for (int k = 0; k < 129; ++k)
    ASSERT_FLOAT_EQ(c[k], 3.25f);
  DoriXVector<float> x(129, 0.0f);
  for (int k = 0; k < 129; ++k)
    x[k] = std::sin(0.05f * k) + 0.01f * k;
  DoriXVector<float> y = x;
  y = x * 1.0f;
  t.lin2lmel(y, true);
  t.lmel2lin(y, true);
  EXPECT_EQ(y[0], x[0]);
  EXPECT_NEAR(y[128], x[128], 1e-5);
  for (int k = 0; k < 129; ++k)
    ASSERT_NEAR(y[k], x[k], 0.05) << k;
  DoriXVectorDC<float> empty;
  t.lin2lmel(empty, true);
  EXPECT_EQ(empty.length, 0);
}

// ---------------------------------------------------------------------- dct

TEST(TrueEnvDct, ClosedFormRoundTripAndScipy)
{
  TE t;
  t.init(10, 1024); // cosine table with M = 512
  ASSERT_EQ(t.cosTable.length, 513);
  {
    auto x = dorixtest::make<DoriXVectorDC<float>>({3.0f, -1.5f, 0.5f});
    t.dct(x, 1, nullptr);
    EXPECT_FLOAT_EQ(x[0], 1.75f - 1.5f);
    EXPECT_FLOAT_EQ(x[1], 1.25f);
    EXPECT_FLOAT_EQ(x[2], 1.75f + 1.5f);
    t.dct(x, -1, nullptr);
    EXPECT_FLOAT_EQ(x[0], 3.0f);
    EXPECT_FLOAT_EQ(x[1], -1.5f);
    EXPECT_FLOAT_EQ(x[2], 0.5f);
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-2, 2);
  std::vector<float> in(33);
  for (auto &v : in)
    v = u(rng);
  auto x = dcOf(in);
  t.dct(x, 1, nullptr);
  const auto ref = dorixtest::numpy(
      "import scipy.fft\nout = scipy.fft.dct(ins[0].astype(np.float64), type=1) / 2", {in});
  ASSERT_EQ(ref.size(), 33u);
  for (int k = 0; k < 33; ++k)
    EXPECT_NEAR(x[k], ref[k], 2e-5 * 33) << k;
  t.dct(x, -1, nullptr);
  for (int k = 0; k < 33; ++k)
    EXPECT_NEAR(x[k], in[k], 2e-6 * 33) << k;
}

// --------------------------------------------------------------- estimation

TEST(TrueEnvEstimation, EdgeCases)
{
  // Length check.
  {
    TE t;
    DoriXVectorDC<float> in(6, 1.0f);
    DoriXVector<float> out;
    EXPECT_EQ(errorText([&] { t.getTrueEnvL(in, out, 1.0, 4, nullptr); }),
              "dorix error: getTrueEnv error:: input vector has to have length 2^N+1 !");
    for (int len : {2, 3}) {
      DoriXVectorDC<float> ok(len, 2.0f);
      EXPECT_NO_THROW(t.getTrueEnvL(ok, out, 1.0, 4, nullptr)) << len;
      EXPECT_EQ(out.length, len);
    }
  }
  // Empty input: empty output, o zero coefficients.
  {
    TE t;
    DoriXVectorDC<float> in;
    DoriXVector<float> out(4, 1.0f);
    const int o = t.getTrueEnvL(in, out, 1.0, 4, nullptr);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(t.cepstrum.length, o);
  }
  // All-zero linear input: ones.
  for (int flags : {0, 0x10, 0x400}) {
    TE t;
    t.optFlags = flags;
    DoriXVectorDC<float> in(17, 0.0f);
    DoriXVector<float> out;
    const int o = t.getTrueEnvL(in, out, 1.0, 5, nullptr);
    EXPECT_EQ(o, 5);
    ASSERT_EQ(out.length, 17);
    for (int k = 0; k < 17; ++k)
      EXPECT_EQ(out[k], 1.0f);
    if (flags & 0x400) {
      EXPECT_EQ(t.phaseView.length, 17);
    }
  }
  // Zeros bridged in the log domain.
  {
    TE t;
    const float e2 = std::exp(2.0f);
    auto in = dorixtest::make<DoriXVectorDC<float>>({0, 1, 0, e2, 0, 0, e2 * e2, 0});
    DoriXVectorDC<float> w;
    t.log_spectrum(in, w, true);
    const std::vector<float> want = {0, 0, 1, 2, 8.0f / 3, 10.0f / 3, 4, 4};
    for (int k = 0; k < 8; ++k)
      EXPECT_NEAR(w[k], want[k], 1e-6) << k;
  }
  // Flat log spectrum K: K everywhere, c0 = K, after one iteration; every
  // path (direct, decimated with and without decimation, P = m, phase).
  for (int flags : {0x810, 0x800, 0x820, 0xC00, 0xC10, 0xA00, 0xA10}) {
    for (int order : {20, 300}) {
      TE t;
      t.optFlags = flags;
      t.winLength = 1024;
      DoriXVectorDC<float> in(513, 2.5f);
      DoriXVector<float> out;
      const int o = t.getTrueEnvL(in, out, 1.0, order, nullptr);
      EXPECT_EQ(o, order);
      EXPECT_EQ(t.cepSize, order == 20 ? 512 : 1024);
      ASSERT_EQ(out.length, 513);
      for (int k = 0; k < 513; ++k)
        ASSERT_NEAR(out[k], 2.5f, 1e-5) << std::hex << flags << " " << k;
      ASSERT_EQ(t.cepstrum.length, o + 1);
      EXPECT_NEAR(t.cepstrum[0], 2.5f, 1e-5);
      for (int q = 1; q <= o; ++q)
        ASSERT_NEAR(t.cepstrum[q], 0.0f, 1e-5);
      EXPECT_EQ(t.maxResidual, 0.0f);
      if (flags & 0x400) {
        ASSERT_EQ(t.phaseView.length, 513);
        for (int k = 0; k < 513; ++k)
          ASSERT_NEAR(t.phaseView[k], 0.0f, 1e-5);
      }
    }
  }
}

TEST(TrueEnvEstimation, SizesLifterAndSubinit)
{
  // Lifter value 1 at quefrency 0, 0.08 (Hamming) or 0 (Nuttall) at o.
  for (int type : {3, 16}) {
    TE t;
    t.windowType = type;
    t.orderScale = type == 3 ? 1.2 : 1.8;
    t.init(20, 1024);
    ASSERT_EQ(t.lifter.length, t.effOrder + 1);
    EXPECT_EQ(t.lifter[0], 1.0f);
    EXPECT_NEAR(t.lifter[t.effOrder], type == 3 ? 0.08f : 0.0f, 1e-6);
    EXPECT_EQ(t.effOrder, type == 3 ? 24 : 35);
    EXPECT_EQ(t.windowBuilt, type);
  }
  // Sizes: m, o, P.
  struct {
    int order, b, win, flags;
    int m, o, P;
  } table[] = {
      {20, 1024, 0, 0, 64, 20, 64},     {20, 1024, 1024, 0, 512, 20, 256},
      {40, 2048, 0, 0, 128, 40, 128},   {40, 2048, 0, 0x20, 128, 40, 128},
      {100, 1024, 0, 0, 256, 100, 256}, {600, 1024, 0, 0, 1024, 511, 1024},
      {0, 1024, 0, 0, 2, 0, 2},         {10, 1024, 0, 0x20, 32, 10, 32},
  };
  for (const auto &c : table) {
    TE t;
    t.optFlags = c.flags;
    t.winLength = c.win;
    t.init(c.order, c.b);
    EXPECT_EQ(t.cepSize, c.m) << c.order << " " << c.b;
    EXPECT_EQ(t.effOrder, c.o) << c.order << " " << c.b;
    EXPECT_EQ(t.reducedSize, c.P) << c.order << " " << c.b;
  }
  // A second estimation of the same size does not rebuild the tables; a new
  // window length that changes m does.
  TE t;
  t.winLength = 512;
  DoriXVectorDC<float> in(513, 1.0f);
  DoriXVector<float> out;
  t.getTrueEnvL(in, out, 1.0, 10, nullptr);
  EXPECT_EQ(t.cepSize, 256);
  ASSERT_GT(t.zoomTable.length, 0);
  t.zoomTable[0] = cplx<float>(7, 7);
  t.getTrueEnvL(in, out, 1.0, 10, nullptr);
  EXPECT_EQ(t.zoomTable[0].re, 7.0f);
  t.winLength = 1024;
  t.getTrueEnvL(in, out, 1.0, 10, nullptr);
  EXPECT_EQ(t.cepSize, 512);
  EXPECT_EQ(t.zoomTable[0].re, 1.0f);
}

// The final evaluation from a cepstrum matches its closed form at the m-grid
// points for P = m and P < m, with and without the phase.
TEST(TrueEnvEstimation, FinalEvaluationClosedForm)
{
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-0.5f, 0.5f);
  for (int flags : {0, 0x400})
    for (int full : {0, 1}) {
      TE t;
      t.optFlags = flags | (full ? 0x20 : 0);
      t.winLength = 1024; // m = 512, b = 1024: the m-grid is every second bin
      t.init(20, 1024);
      ASSERT_EQ(t.cepSize, 512);
      const int len = t.reducedSize / 2 + 1, o = t.effOrder;
      const double sc = len - 1;
      t.cepstrum.resize(o + 1);
      for (int q = 0; q <= o; ++q)
        t.cepstrum[q] = u(rng);
      const auto y = vals(t.cepstrum);
      DoriXVector<float> out;
      t.final_evaluation(out, len, nullptr);
      ASSERT_EQ(out.length, 513);
      for (int j = 0; j <= 256; ++j) {
        double L = y[0] / sc, ph = 0;
        for (int q = 1; q <= o; ++q) {
          L += 2 * y[q] / sc * std::cos(2 * M_PI * q * j / 512);
          ph -= 2 * y[q] / sc * std::sin(2 * M_PI * q * j / 512);
        }
        ASSERT_NEAR(out[2 * j], L, 2e-5) << full << " " << j;
        if (flags) {
          ASSERT_NEAR(t.phaseView[2 * j], ph, 2e-5) << full << " " << j;
        }
      }
      EXPECT_NEAR(t.cepstrum[1], y[1] / sc, 1e-7);
    }
}

// Properties on random harmonic spectra.
TEST(TrueEnvEstimation, EnvelopeLiesAboveSpectrumAndPathsAgree)
{
  std::mt19937 rng(11);
  for (int b : {512, 1024, 4096})
    for (int order : {20, 60, 100})
      for (int flags : {0, 0x2, 0x200, 0x202}) {
        if (2 * order > b / 4)
          continue;
        const auto mag = harmonicSpectrum(b, order, rng);
        const auto in = dcOf(mag);
        const double thr = 1.0;
        const float d = static_cast<float>(thr * 0.11512925464970224);
        DoriXVector<float> direct, dec;
        TE td, tx;
        td.optFlags = flags | 0x10;
        tx.optFlags = flags;
        td.winLength = tx.winLength = b;
        td.getTrueEnvL(in, direct, thr, order, nullptr);
        tx.getTrueEnvL(in, dec, thr, order, nullptr);
        ASSERT_EQ(direct.length, b / 2 + 1);
        ASSERT_EQ(dec.length, b / 2 + 1);
        double below = 0, diff = 0;
        for (int k = 0; k <= b / 2; ++k) {
          below = std::max(below, static_cast<double>(std::log(mag[k]) - d - direct[k]));
          diff += std::fabs(direct[k] - dec[k]);
        }
        diff /= b / 2 + 1;
        const std::string tag =
            std::to_string(b) + " " + std::to_string(order) + " " + std::to_string(flags);
        // At convergence (without warping, on the bins themselves) the
        // envelope lies above the spectrum minus d.
        // The decimated path (accelerated) converges within its limit.
        EXPECT_LE(tx.maxResidual, d) << tag;
        if (td.maxResidual > d)
          continue; // the unaccelerated direct path ran out of iterations
        if (!(flags & 0x2)) {
          EXPECT_LE(below, 1e-3) << tag;
        }
        EXPECT_LE(diff, 0.35) << tag;
      }
}

// The minimum phase of the spectrum of [1, -0.5] is its FFT's angle.
TEST(TrueEnvEstimation, MinimumPhaseOfFirstOrderFilter)
{
  for (int b : {512, 2048})
    for (int flags : {0x410, 0x400}) {
      const double tol = (flags & 0x10) ? 1e-5 : 2e-4;
      std::vector<float> mag(b / 2 + 1);
      for (int k = 0; k <= b / 2; ++k) {
        const double w = 2 * M_PI * k / b;
        mag[k] = static_cast<float>(std::hypot(1 - 0.5 * std::cos(w), 0.5 * std::sin(w)));
      }
      const auto ref =
          dorixtest::numpy("out = np.angle(np.fft.rfft([1, -0.5], " + std::to_string(b) + "))", {});
      ASSERT_EQ(ref.size(), mag.size());
      TE t;
      t.optFlags = flags;
      t.winLength = 2 * b; // no decimation
      DoriXVector<float> out;
      // The decimated path without decimation needs m = b (a full order).
      t.getTrueEnvL(dcOf(mag), out, 0.1, (flags & 0x10) ? 40 : b / 2, nullptr);
      ASSERT_EQ(t.phaseView.length, b / 2 + 1);
      for (int k = 0; k <= b / 2; ++k) {
        ASSERT_NEAR(t.phaseView[k], ref[k], tol) << b << " " << k;
        ASSERT_NEAR(out[k], std::log(mag[k]), 10 * tol) << b << " " << k;
      }
    }
}

// Order 0, negative orders, window lengths outside 1..2b and an iteration
// limit of 0 give usable envelopes.
TEST(TrueEnvEstimation, DegenerateConfigurations)
{
  std::mt19937 rng(17);
  const auto mag = dcOf(harmonicSpectrum(1024, 20, rng));
  struct {
    int order, win, flags, iters;
  } table[] = {
      {0, 0, 0x200, 200},   {0, 0, 0x210, 200},  {0, 1024, 0x000, 200},  {0, 1024, 0x410, 200},
      {20, 1, 0x210, 200},  {20, 3, 0x210, 200}, {20, 4096, 0x210, 200}, {20, -5, 0x210, 200},
      {20, 1024, 0x200, 0}, {-10, 1024, 0, 200}, {-10, 1024, 0x10, 200}, {-3, 0, 0x200, 200},
  };
  for (const auto &c : table) {
    const std::string tag = std::to_string(c.order) + " " + std::to_string(c.win) + " " +
                            std::to_string(c.flags) + " " + std::to_string(c.iters);
    TE t;
    t.optFlags = c.flags;
    t.winLength = c.win;
    t.maxIter = c.iters;
    DoriXVector<float> out;
    const int o = t.getTrueEnvL(mag, out, 1.0, c.order, nullptr);
    ASSERT_EQ(out.length, 513) << tag;
    for (int k = 0; k < 513; ++k)
      ASSERT_TRUE(std::isfinite(out[k])) << tag << " " << k;
    if (c.order == 0) {
      // The constant envelope c0.
      EXPECT_EQ(o, 0) << tag;
      ASSERT_EQ(t.cepstrum.length, 1) << tag;
      for (int k = 0; k < 513; ++k)
        ASSERT_NEAR(out[k], t.cepstrum[0], 1e-4) << tag << " " << k;
    } else if (c.order < 0) {
      // The order search keeps a usable order.
      EXPECT_GE(o, 1) << tag;
      EXPECT_LE(o, t.cepSize / 2 - 1) << tag;
      EXPECT_EQ(t.cepstrum.length, o + 1) << tag;
    } else {
      EXPECT_EQ(o, 20) << tag;
    }
  }
}

// Decimation: bin 0 covers f/2 + 1 input bins, the last f/2, the others f;
// mean blocks from cw on, parabolic refinement of interior maxima.
TEST(TrueEnvEstimation, DecimationBlocks)
{
  TE t;
  DoriXVectorDC<float> x(65, 0.0f); // b = 128
  for (int k = 0; k < 65; ++k)
    x[k] = static_cast<float>(k);
  DoriXVectorDC<float> out;
  t.decimate(x, out, 16, 5, false); // f = 8
  ASSERT_EQ(out.length, 9);
  EXPECT_EQ(out[0], 4.0f);
  for (int k = 1; k < 5; ++k)
    EXPECT_EQ(out[k], 8.0f * k + 4) << k;
  for (int k = 5; k < 8; ++k)
    EXPECT_FLOAT_EQ(out[k], (8.0f * k + 0.5f) * 1.1826898f) << k;
  EXPECT_EQ(out[8], 64.0f);
  // A peak at bin 17 (block of bin 2: 13..20) is refined to its vertex.
  for (int k = 0; k < 65; ++k)
    x[k] = 0.0f;
  x[16] = 1.0f;
  x[17] = 2.0f;
  x[18] = 1.5f;
  t.decimate(x, out, 16, 8, true);
  const double a = (1.5 - 1.0) / 2, c = (1.0 + 1.5 - 4.0) / 2, p = -a / (2 * c);
  EXPECT_NEAR(out[2], (c * p + a) * p + 2.0, 1e-6);
  t.decimate(x, out, 16, 8, false);
  EXPECT_EQ(out[2], 2.0f);
}

// Without acceleration and with square-root acceleration the decimated path
// converges to the same envelope as with the full factor.
TEST(TrueEnvEstimation, AccelerationOptionsConverge)
{
  std::mt19937 rng(23);
  const auto mag = dcOf(harmonicSpectrum(1024, 30, rng));
  const float d = static_cast<float>(1.0 * 0.11512925464970224);
  DoriXVector<float> ref;
  TE t0;
  t0.winLength = 1024;
  t0.getTrueEnvL(mag, ref, 1.0, 30, nullptr);
  for (int flags : {0x8, 0x40, 0x48}) {
    TE t;
    t.optFlags = flags;
    t.winLength = 1024;
    DoriXVector<float> out;
    t.getTrueEnvL(mag, out, 1.0, 30, nullptr);
    EXPECT_LE(t.maxResidual, d) << flags;
    double diff = 0;
    for (int k = 0; k < 513; ++k)
      diff += std::fabs(out[k] - ref[k]);
    EXPECT_LE(diff / 513, 0.2) << flags;
  }
}
