// Levinson-Durbin LPC and the Bairstow root finder against closed forms and
// numpy (an independent Levinson recursion in double precision, numpy.roots).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "osk/osk_lpc.h"
#include "testing/python.h"

namespace {

// Exercises LPC analysis and polynomial root finding on small hand-worked inputs and on seeded
// random ones. Random data is held as float before it goes both to the library and to Python
// through tavotest::numpy, so the two sides start from identical values. On the root side,
// get_quads() factors a polynomial into a list of coefficients and roots() turns that list into
// real and imaginary parts.
TEST(OskLpc, SilenceAndTwoCoefficients)
{
  std::vector<float> x(64, 0.0f), a(6, 9.0f), r(6);
  float err = 5;
  osk_lpc(a.data(), 6, &err, r.data(), x.data(), 64);
  EXPECT_EQ(a, (std::vector<float>{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(err, 0.0f);
  // One recursion step by hand: the reflection coefficient is -2/4 = -0.5, and the error is 4 * (1
  // - 0.25) = 3.
  const float rr[2] = {4.0f, 2.0f};
  osk_levinson(a.data(), 2, &err, rr);
  EXPECT_FLOAT_EQ(a[1], -0.5f);
  EXPECT_FLOAT_EQ(err, 4.0f - 1.0f);
}

TEST(OskLpc, Ar2ProcessAgreesWithNumpy)
{
  // x[n] = 1.3 x[n-1] - 0.6 x[n-2] + noise: LPC [1, -1.3, 0.6].
  std::mt19937 gen(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> x(8000, 0.0f);
  for (size_t n = 2; n < x.size(); ++n)
    x[n] = 1.3f * x[n - 1] - 0.6f * x[n - 2] + noise(gen);
  const unsigned int N = 6;
  std::vector<float> a(N), r(N);
  float err;
  osk_lpc(a.data(), N, &err, r.data(), x.data(), static_cast<unsigned int>(x.size()));
  // Loose bounds, because these coefficients are estimated from a finite noisy signal; the tight
  // comparison is the one with numpy below.
  EXPECT_NEAR(a[1], -1.3, 0.05);
  EXPECT_NEAR(a[2], 0.6, 0.05);
  const std::vector<double> ref = tavotest::numpy(R"(
x = ins[0].astype(np.float64); N = 6
r = np.array([np.dot(x[k:], x[:len(x) - k]) for k in range(N)])
a = np.zeros(N); a[0] = 1; e = r[0]
for i in range(1, N):
    k = -(r[i] + np.dot(a[1:i], r[i - 1:0:-1])) / e
    a[1:i + 1] = a[1:i + 1] + k * np.concatenate([a[i - 1:0:-1], [1]])
    e *= 1 - k * k
out = np.concatenate([a, [e]])
)",
                                                  {x});
  ASSERT_EQ(ref.size(), N + 1);
  for (unsigned int i = 0; i < N; ++i)
    EXPECT_NEAR(a[i], ref[i], 1e-3) << i;
  EXPECT_NEAR(err, ref[N], 1e-3 * ref[N]);
  // The strided form computes the same.
  std::vector<float> xs(2 * x.size()), as(2 * N), rs(3 * N);
  for (size_t i = 0; i < x.size(); ++i)
    xs[2 * i] = x[i];
  float errs;
  // The buffers use strides 2, 3 and 2, so a mix-up between the coefficient and autocorrelation
  // strides would show.
  osk_lpc_stride(as.data(), 2, N, &errs, rs.data(), 3, xs.data(), 2,
                 static_cast<unsigned int>(x.size()));
  for (unsigned int i = 0; i < N; ++i)
    EXPECT_EQ(as[2 * i], a[i]);
}

TEST(OskRoots, QuadraticsAndFactors)
{
  double wr[4], wi[4];
  // The leading 1 is implied, so the array holds just the lower coefficients, highest power first.
  const double f1[2] = {-3, 2}; // x^2 - 3x + 2
  EXPECT_EQ(roots(f1, 2, wr, wi), 2);
  EXPECT_DOUBLE_EQ(wr[0], 2);
  EXPECT_DOUBLE_EQ(wr[1], 1);
  const double f2[2] = {0, 1}; // x^2 + 1
  EXPECT_EQ(roots(f2, 2, wr, wi), 2);
  EXPECT_DOUBLE_EQ(wi[0], 1);
  EXPECT_DOUBLE_EQ(wi[1], -1);
  // This is x^2, and the expected count is 0: use the returned count, not the degree, to know how
  // many roots there are.
  const double f3[2] = {0, 0};
  EXPECT_EQ(roots(f3, 2, wr, wi), 0);
  const double f4[3] = {2, -3, 2}; // x + 2 and x^2 - 3x + 2
  EXPECT_EQ(roots(f4, 3, wr, wi), 3);
  EXPECT_DOUBLE_EQ(wr[0], -2);
  // Leading coefficient 2 is divided out in place; degree 2 returns at once.
  double p[3] = {2, -6, 4}, quad[2] = {0.271828, 0.314159}, list[2];
  get_quads(p, 2, quad, list);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(list[0], -3.0);
  EXPECT_EQ(list[1], 2.0);
}

TEST(OskRoots, RandomPolynomialsAgreeWithNumpy)
{
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int degree : {3, 4, 5, 8, 11}) {
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<double> p(degree + 1);
      p[0] = 1.0;
      for (int j = 1; j <= degree; ++j)
        p[j] = u(gen);
      // Rounding to float comes first and q is widened from pf, not copied from p; otherwise the
      // library and numpy would solve slightly different polynomials.
      std::vector<float> pf(p.begin(), p.end());
      const std::vector<double> ref =
          tavotest::numpy("r = np.roots(ins[0].astype(np.float64))\n"
                          "r = sorted(r, key=lambda z: (round(z.real, 6), z.imag))\n"
                          "out = np.array([[z.real, z.imag] for z in r])",
                          {pf});
      ASSERT_EQ(ref.size(), 2u * degree);
      std::vector<double> q(pf.begin(), pf.end()), list(degree), wr(degree), wi(degree);
      double quad[2] = {0.271828, 0.314159};
      // Works on the copy q because the coefficients are modified in place. The resulting list is
      // already in the layout roots() takes.
      get_quads(q.data(), degree, quad, list.data());
      EXPECT_EQ(roots(list.data(), degree, wr.data(), wi.data()), degree);
      std::vector<std::complex<double>> got;
      for (int j = 0; j < degree; ++j)
        got.emplace_back(wr[j], wi[j]);
      // Every reference root has a computed root next to it.
      for (int j = 0; j < degree; ++j) {
        const std::complex<double> z(ref[2 * j], ref[2 * j + 1]);
        // Matching is by nearest distance because the two sides list their roots in different
        // orders.
        double dist = 1e9;
        for (const auto &g : got)
          dist = std::min(dist, std::abs(g - z));
        EXPECT_LT(dist, 1e-6) << "degree " << degree << " root " << z;
      }
    }
  }
}

} // namespace
