// Evaluating a tree into a container of the right size allocates nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/lsf.h"
#include "dorix/sig_proc/polystab.h"
#include "dorix/sig_proc/spectral_dap.h"
#include "dorix/sig_proc/trueenv.h"
#include "testing/noalloc.h"

using namespace dorix;

TEST(DorixNoAlloc, EvaluationAllocatesNothing)
{
  const int n = 1003;
  DoriXVector<float> a(n, 1.5f), b(n, 0.25f), out(n);
  DoriXVectorDC<float> dc(n, 2.0f);
  DoriXVector<double> d(n, 3.0), dout(n);
  DoriXVector<cplx<float>> z(n, cplx<float>(1, 2)), zout(n);
  DoriXVector<int> iv(n, 1);
  DoriXMatrix<float> m(n, 1, 1.0f);
  {
    // The rig sees the library's storage allocations.
    tavotest::noalloc::Counter grow;
    out.resize(2 * n);
    out.resize(n);
    EXPECT_GT(grow.count(), 0);
  }
  VectorRange<float> r = out(Range<int>(1, 100));
  tavotest::noalloc::Counter counter;
  out = 2.0f * a + 3.0f * b;
  out = exp(a);
  out = log_b(max(a, 0.5f));
  out = dc * cos(b - a) + log10(a);
  out = a * pow(b, 3) + Range<float>(0.0f, 1.0f * (n - 1));
  out = horzcat(a(Range<int>(0, 499)), b(Range<int>(0, 502)));
  dout = min(d / 2.0, 1.0) + a;
  zout = z * 2.0f + z;
  out = abs(zout) + norm2(z);
  m = a * b;
  r = exp(a) * 2.0f;
  EXPECT_EQ(counter.count(), 0);
}

// Per-frame true-envelope estimation allocates nothing once sizes are stable.
TEST(DorixNoAlloc, TrueEnvelopeFrames)
{
  const int b = 1024;
  DoriXVectorDC<float> in(b / 2 + 1, 0.0f);
  for (int k = 0; k <= b / 2; ++k)
    in[k] = 1.0f + 0.5f * std::cos(0.3f * k) + 0.1f * (k % 7);
  for (int flags : {0, 0x10, 0x400, 0x410, 0x202, 0x212, 0x620, 0x100}) {
    dorix::sig_proc::TrueEnvData<float> t;
    t.optFlags = flags;
    t.winLength = b;
    t.voicedFraction = 0.6;
    DoriXVector<float> out;
    for (int order : {30, 30})
      t.getTrueEnvL(in, out, 1.0, order, nullptr);
    tavotest::noalloc::Counter counter;
    for (int r = 0; r < 3; ++r)
      t.getTrueEnvL(in, out, 1.0, 30, nullptr);
    EXPECT_EQ(counter.count(), 0) << flags;
  }
}

// The discrete all-pole fit, the polynomial stabilisation and the Newton LSF
// with their work spaces reserved: no allocation per call, and the results
// of the forms with a work space of their own.
TEST(DorixNoAlloc, AllPoleFitStabilisationAndLsf)
{
  // An order-6 model sampled at 40 harmonics; a polynomial with roots on
  // both sides of the unit circle.
  const double model[7] = {1.0, -0.6, 0.45, -0.2, 0.3, -0.1, 0.05};
  const int H = 40;
  DoriXVector<double> amp(H), freq(H), a, plain;
  for (int h = 0; h < H; ++h) {
    const double f = (h + 1) * 0.5 / (H + 1);
    double re = 0, im = 0;
    for (int k = 0; k < 7; ++k) {
      re += model[k] * std::cos(-6.283185307179586 * k * f);
      im += model[k] * std::sin(-6.283185307179586 * k * f);
    }
    amp[h] = 1.0 / std::sqrt(re * re + im * im);
    freq[h] = f;
  }
  DoriXVector<double> unstable(5), stab, stabPlain;
  const double u[5] = {1.0, -3.1, 2.0, 0.4, -0.2};
  for (int k = 0; k < 5; ++k)
    unstable[k] = u[k];
  DoriXVector<double> lpc(11, 0.0), lsf, lsfPlain, xs, xd, xs2, xd2;
  lpc[0] = 1;
  lpc[1] = -0.9;
  lpc[2] = 0.5;
  lpc[4] = 0.1;

  sig_proc::SpectralDapWork dw;
  dw.reserve(H, 10);
  sig_proc::PolystabWork pw;
  pw.reserve(11);
  sig_proc::LsfWork lw;
  lw.reserve(10);
  a.reserve(11);
  stab.reserve(11);
  lsf.reserve(11);
  const double g0 =
      sig_proc::spectral_dap(amp, 6, freq, plain, false, 1000, true, false, 1e-10, nullptr);
  sig_proc::polystab(unstable, stabPlain);
  sig_proc::poly2lsf_newton(lpc, lsfPlain, xs2, xd2, 1e-12, 64, false);
  sig_proc::poly2lsf_newton(lpc, lsf, xs, xd, 1e-12, 64, false, lw);
  double g = 0;
  {
    tavotest::noalloc::Counter counter;
    for (int order : {6, 10, 6}) {
      g = sig_proc::spectral_dap(amp, order, freq, a, false, 1000, true, false, 1e-10, nullptr, dw);
      sig_proc::polystab(unstable, stab, pw);
      sig_proc::poly2lsf_newton(lpc, lsf, xs, xd, 1e-12, 64, true, lw);
    }
    EXPECT_EQ(counter.count(), 0);
  }
  EXPECT_EQ(g, g0);
  ASSERT_EQ(a.length, plain.length);
  for (int k = 0; k < a.length; ++k)
    EXPECT_EQ(a[k], plain[k]) << k;
  ASSERT_EQ(stab.length, stabPlain.length);
  for (int k = 0; k < stab.length; ++k)
    EXPECT_EQ(stab[k], stabPlain[k]) << k;
  ASSERT_EQ(lsf.length, 10);
  sig_proc::poly2lsf_newton(lpc, lsfPlain, xs2, xd2, 1e-12, 64, true);
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(lsf[k], lsfPlain[k]) << k;
}

// The roots form of the LSF with one work space shared by polynomials of
// several lengths: no allocation per call, and the values and orientation a
// fresh work space gives, for even and odd orders and a polynomial of one
// coefficient.
TEST(DorixNoAlloc, LsfByRoots)
{
  std::vector<DoriXVector<double>> polys;
  for (int n : {11, 10, 7, 2, 1}) {
    DoriXVector<double> a(n, 0.0);
    for (int k = 0; k < n; ++k)
      a[k] = k == 0 ? 1.0 : 0.6 * std::pow(-0.7, k) + 0.05 * k;
    polys.push_back(a);
  }
  polys[2][0] = 2.0; // a0 other than 1
  sig_proc::LsfWork ws;
  ws.reserve(12);
  std::vector<DoriXVector<double>> out(polys.size()), plain(polys.size());
  for (std::size_t i = 0; i < polys.size(); ++i) {
    out[i].reserve(12);
    sig_proc::poly2lsf_cm(polys[i], plain[i]);
  }
  {
    tavotest::noalloc::Counter counter;
    for (int r = 0; r < 2; ++r)
      for (std::size_t i = 0; i < polys.size(); ++i)
        sig_proc::poly2lsf_cm(polys[i], out[i], ws);
    EXPECT_EQ(counter.count(), 0);
  }
  for (std::size_t i = 0; i < polys.size(); ++i) {
    SCOPED_TRACE(polys[i].length);
    ASSERT_EQ(out[i].length, plain[i].length);
    EXPECT_EQ(out[i].column, plain[i].column);
    for (int k = 0; k < out[i].length; ++k)
      EXPECT_EQ(out[i][k], plain[i][k]) << k;
  }
}
