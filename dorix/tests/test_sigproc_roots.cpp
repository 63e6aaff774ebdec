// Polynomial roots, Leja order, expansion, power-of-two scaling,
// stabilisation and line spectral frequencies, against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>

#include "dorix/base_algo/roots.h"
#include "dorix/sig_proc/lsf.h"
#include "dorix/sig_proc/polystab.h"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::values;

namespace {
using C = cplx<double>;
const double kPi = 3.141592653589793;

// Copies the coefficients, highest power first, so {1, -3, 2} stands for x^2 - 3x + 2.
DoriXVector<double> poly(const std::vector<double> &c)
{
  DoriXVector<double> p(static_cast<int>(c.size()));
  std::copy(c.begin(), c.end(), p.data);
  return p;
}

// Greedy matching of two multisets of complex values.
double multisetDistance(std::vector<std::complex<double>> a, std::vector<std::complex<double>> b)
{
  // Different counts return a distance larger than the tolerance in use, so a lost or extra root
  // fails the check without a separate test.
  if (a.size() != b.size())
    return 1e300;
  double worst = 0;
  for (const auto &x : a) {
    size_t best = 0;
    for (size_t j = 1; j < b.size(); ++j)
      if (std::abs(b[j] - x) < std::abs(b[best] - x))
        best = j;
    worst = std::max(worst, std::abs(b[best] - x));
    // Taking the matched value out stops two close roots from pairing with the same partner.
    // Greedy matching can overstate the best possible distance but cannot understate it, so a pass
    // is genuine.
    b.erase(b.begin() + static_cast<long>(best));
  }
  return worst;
}

std::vector<float> asFloats(const std::vector<double> &v)
{
  // The oracle takes float32 arrays; pass doubles as pairs of floats exactly.
  std::vector<float> out;
  for (double d : v) {
    // hi is the double rounded to float; the second float holds the remainder. The output is twice
    // as long as the input, and kUnpack adds the pairs again in double.
    const float hi = static_cast<float>(d);
    out.push_back(hi);
    out.push_back(static_cast<float>(d - static_cast<double>(hi)));
  }
  return out;
}
// Defines d() for the numpy scripts, the counterpart of asFloats. It has to come first in a script
// that calls d(ins[i]).
const char *kUnpack = "def d(a):\n  a = a.astype(np.float64)\n  return a[0::2] + a[1::2]\n";

// A random stable polynomial: conjugate pairs (and one real root for odd
// orders) inside radius 0.95.
std::vector<double> stablePoly(int order, std::mt19937 &gen)
{
  // Angles keep 0.05 away from 0 and pi, so the pairs do not collapse into real roots, and the
  // largest radius stays below 1.
  std::uniform_real_distribution<double> rad(0.2, 0.95), ang(0.05, kPi - 0.05);
  DoriXVector<C> r;
  // Makes order / 2 pairs: order 5 gives two, and the remaining root is real, between -0.3 and
  // 0.45. The generator is shared, so the draws depend on the calls before.
  for (int i = 0; i + 1 < order; i += 2) {
    const double rr = rad(gen), th = ang(gen);
    r.push_back(C(rr * std::cos(th), rr * std::sin(th)));
    r.push_back(C(rr * std::cos(th), -rr * std::sin(th)));
  }
  if (order % 2)
    r.push_back(C(rad(gen) - 0.5, 0));
  DoriXVector<double> c;
  // The result has order + 1 coefficients with a leading 1.
  base_algo::poly_LO(r, c);
  return std::vector<double>(c.data, c.data + c.length);
}
} // namespace

TEST(DorixRoots, Cases)
{
  struct Case {
    std::vector<double> p;
    std::vector<C> expected; // in order
  };
  // The zero last coefficient of x^2 + 2x gives a root at 0, listed first. An all-zero polynomial
  // and a constant have no roots, and x^2 + 1 must list +i before -i.
  const Case cases[] = {
      {{1, 2, 0}, {C(0, 0), C(-2, 0)}}, {{1, 0, 0}, {C(0, 0), C(0, 0)}}, {{0, 0, 0}, {}}, {{5}, {}},
      {{1, 0, 1}, {C(0, 1), C(0, -1)}},
  };
  for (const Case &c : cases) {
    DoriXVector<C> r;
    base_algo::roots(poly(c.p), r);
    ASSERT_EQ(r.length, static_cast<int>(c.expected.size()));
    for (int i = 0; i < r.length; ++i) {
      EXPECT_NEAR(r[i].re, c.expected[static_cast<size_t>(i)].re, 1e-14);
      EXPECT_NEAR(r[i].im, c.expected[static_cast<size_t>(i)].im, 1e-14);
    }
  }
  DoriXVector<C> r;
  base_algo::roots(poly({1, -3, 2}), r);
  ASSERT_EQ(r.length, 2);
  // The order of these two roots is left open, so only the larger and the smaller are compared.
  EXPECT_NEAR(std::max(r[0].re, r[1].re), 2.0, 1e-14);
  EXPECT_NEAR(std::min(r[0].re, r[1].re), 1.0, 1e-14);

  // Degrees 1 to 20 against numpy.roots as multisets; poly_LO against numpy.poly.
  std::mt19937 gen(17);
  std::normal_distribution<double> nd;
  std::string script = kUnpack;
  // For a polynomial of degree n the script appends the count, n real parts, n imaginary parts and
  // n + 1 rebuilt coefficients, 3n + 2 numbers in one flat list.
  script += "res = []\n"
            "for i in range(20):\n"
            "  p = d(ins[i])\n"
            "  rt = np.roots(p)\n"
            "  res += [len(rt)] + list(rt.real) + list(rt.imag) + list(np.poly(rt).real)\n"
            "out = res\n";
  std::vector<std::vector<float>> ins;
  std::vector<std::vector<double>> polys;
  for (int deg = 1; deg <= 20; ++deg) {
    std::vector<double> p(static_cast<size_t>(deg) + 1);
    for (auto &v : p)
      v = nd(gen);
    polys.push_back(p);
    ins.push_back(asFloats(p));
  }
  const auto ref = tavotest::numpy(script, ins);
  ASSERT_FALSE(ref.empty());
  // Read position in that flat list. It must advance past the count, the roots and the
  // coefficients in the order the script wrote them.
  size_t at = 0;
  for (int deg = 1; deg <= 20; ++deg) {
    const auto &p = polys[static_cast<size_t>(deg - 1)];
    DoriXVector<C> rr;
    base_algo::roots(poly(p), rr);
    const int n = static_cast<int>(ref[at++]);
    ASSERT_EQ(n, deg);
    std::vector<std::complex<double>> mine, theirs;
    for (int i = 0; i < n; ++i)
      theirs.emplace_back(ref[at + static_cast<size_t>(i)], ref[at + static_cast<size_t>(n + i)]);
    at += 2 * static_cast<size_t>(n);
    for (int i = 0; i < rr.length; ++i)
      mine.emplace_back(rr[i].re, rr[i].im);
    // Neither side promises an order of the roots here, hence the comparison as multisets.
    EXPECT_LT(multisetDistance(mine, theirs), 1e-8) << "degree " << deg;
    DoriXVector<double> c;
    // The expansion uses the roots found here while the reference uses numpy's. Both have a
    // leading 1, so the scale of the random polynomial drops out.
    base_algo::poly_LO(rr, c);
    ASSERT_EQ(c.length, n + 1);
    for (int i = 0; i <= n; ++i)
      EXPECT_NEAR(c[i], ref[at + static_cast<size_t>(i)],
                  1e-8 * (1 + std::fabs(ref[at + static_cast<size_t>(i)])));
    at += static_cast<size_t>(n) + 1;
  }
}

TEST(DorixRoots, PolyLOLejaNormalize)
{
  // Starts with the wrong length, old values and the column flag. No roots give the constant 1 and
  // keep the flag; the calls with roots resize and turn the result into a row.
  DoriXVector<double> c(4, 9.0, true);
  base_algo::poly_LO(DoriXVector<C>(), c);
  EXPECT_EQ(values(c), (std::vector<double>{1}));
  EXPECT_TRUE(c.column);
  // (x - 1)(x - 2) = x^2 - 3x + 2.
  base_algo::poly_LO(make<DoriXVector<C>>({C(1, 0), C(2, 0)}), c);
  EXPECT_EQ(values(c), (std::vector<double>{1, -3, 2}));
  EXPECT_FALSE(c.column);
  base_algo::poly_LO(make<DoriXVector<C>>({C(0, 1), C(0, -1)}), c);
  EXPECT_EQ(values(c), (std::vector<double>{1, 0, 1}));

  for (bool normalise : {false, true}) {
    DoriXVector<C> y;
    // The order starts with the largest magnitude, -2. Next comes the point farthest from it: 1 is
    // at distance 3 and 0.5 at 2.5. Normalising must change neither the order nor the returned
    // values.
    sig_proc::leja(make<DoriXVector<C>>({C(1, 0), C(-2, 0), C(0.5, 0)}), y, normalise);
    EXPECT_EQ(values(y), (std::vector<C>{C(-2, 0), C(1, 0), C(0.5, 0)}));
    sig_proc::leja(make<DoriXVector<C>>({C(3, 0)}), y, normalise);
    EXPECT_EQ(values(y), (std::vector<C>{C(3, 0)}));
    // Both values have magnitude 2; on a tie the one that comes first in the input wins.
    sig_proc::leja(make<DoriXVector<C>>({C(0, 2), C(2, 0)}), y, normalise);
    EXPECT_EQ(y[0], C(0, 2));
  }
  DoriXVector<C> y;
  try {
    sig_proc::leja(DoriXVector<C>(), y, false);
    // Reached only if the call returned without an error, which would otherwise go unnoticed.
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(), "dorix error: min/max_elem called for empty expression \n");
  }
  try {
    // With normalising on, the empty input is refused with a different text from the plain form.
    sig_proc::leja(DoriXVector<C>(), y, true);
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(),
                 "dorix error: Length of the vector to normalize needs to be greater than zero.");
  }

  struct Norm {
    std::vector<double> x;
    double scale;
  };
  // The scales fit one over the geometric mean of the non-zero values, taken to a power of two.
  // For {8, 2} the mean is 4, giving 0.25; for {0, 4, 1} it is 2, giving 0.5; 3 goes to 4. With no
  // non-zero value the scale is 1.
  const Norm norms[] = {{{8, 2}, 0.25}, {{0, 4, 1}, 0.5}, {{3}, 0.25}, {{0, 0}, 1.0}};
  for (const Norm &n : norms) {
    DoriXVector<double> out;
    double s = 0;
    base_algo::normalize_pow2(poly(n.x), out, s);
    EXPECT_EQ(s, n.scale);
    // Multiplying by a power of two does not round here, so exact equality is right.
    for (size_t i = 0; i < n.x.size(); ++i)
      EXPECT_EQ(out[static_cast<int>(i)], n.x[i] * n.scale);
  }
  // Through an index view of doubles, written in place.
  auto d = make<DoriXVector<double>>({8, 100, 2});
  auto idx = make<DoriXVector<int>>({0, 2});
  auto view = d(idx);
  double s = 0;
  // The view is input and output at once. Elements 0 and 2 hold 8 and 2, are scaled by 0.25, and
  // the 100 between them must stay.
  base_algo::normalize_pow2(view, view, s);
  EXPECT_EQ(values(d), (std::vector<double>{2, 100, 0.5}));
}

TEST(DorixPolystab, PlainAndTableForms)
{
  struct Case {
    std::vector<double> a, expected;
  };
  // A root at 2 is reflected to 0.5, a root on the unit circle stays. {2, -4} loses its leading 2
  // because it is rebuilt from its roots, whereas {2, -1} is already stable and comes back
  // unscaled.
  const Case plain[] = {{{1, -0.5}, {1, -0.5}}, {{1, -1}, {1, -1}}, {{1, -2}, {1, -0.5}},
                        {{2, -4}, {1, -0.5}},   {{2, -1}, {2, -1}}, {{1, 0, 4}, {1, 0, 0.25}}};
  for (const Case &c : plain) {
    DoriXVector<double> b;
    sig_proc::polystab(poly(c.a), b);
    ASSERT_EQ(b.length, static_cast<int>(c.expected.size()));
    for (int i = 0; i < b.length; ++i)
      EXPECT_NEAR(b[i], c.expected[static_cast<size_t>(i)], 1e-14);
  }
  auto inplace = poly({1, -0.5});
  const double *before = inplace.data;
  // Input and output may be the same vector; for a stable polynomial neither the storage nor the
  // values change.
  sig_proc::polystab(inplace, inplace);
  EXPECT_EQ(inplace.data, before);
  EXPECT_EQ(values(inplace), (std::vector<double>{1, -0.5}));

  // Builds a table with one row per point: the frequency in radians in column 0 and the bandwidth
  // there in column 1.
  auto table = [](std::vector<float> f, std::vector<float> bw) {
    DoriXMatrix<float> t(static_cast<int>(f.size()), 2, 0.0f);
    for (size_t i = 0; i < f.size(); ++i) {
      t(static_cast<int>(i), 0) = f[i];
      t(static_cast<int>(i), 1) = bw[i];
    }
    return t;
  };
  const float pi = static_cast<float>(kPi);
  auto flat = table({0, pi}, {0.2f, 0.2f});
  auto a = poly({1, -0.99});
  // Bandwidth 0.2 limits the radius to c - sqrt(c^2 - 1) with c = 2 - cos(0.1), about 0.9049. The
  // root at 0.99 is pulled in to that, while the one at 0.5 below lies inside and is returned
  // exactly.
  sig_proc::polystab(a, flat, a);
  EXPECT_NEAR(a[1], -0.90491273, 1e-8);
  auto ok = poly({1, -0.5});
  sig_proc::polystab(ok, flat, ok);
  EXPECT_EQ(values(ok), (std::vector<double>{1, -0.5}));
  // Bandwidth 0 everywhere: the plain form.
  auto zero = table({0, pi}, {0, 0});
  DoriXVector<double> b1, b2;
  const auto p = poly({1, -2.5, 1});
  sig_proc::polystab(p, zero, b1);
  sig_proc::polystab(p, b2);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(b1[i], b2[i], 1e-14);
  // Bandwidth pi: every root pulled to about 0.26794919.
  auto wide = table({0, pi}, {pi, pi});
  DoriXVector<double> b3;
  sig_proc::polystab(poly({1, -1.2, 0.81}), wide, b3);
  DoriXVector<C> r3;
  base_algo::roots(b3, r3);
  for (int i = 0; i < r3.length; ++i)
    EXPECT_NEAR(detail::magnitude(r3[i]), 0.26794919, 1e-6);
  // A conjugate pair with a table that varies with frequency: both members
  // limited alike, the result stays a conjugate pair (real coefficients
  // whose roots have equal radii).
  auto ramp = table({0, pi}, {0.05f, 1.0f});
  const double rr = 0.99, th = 1.0;
  // A pair with radius 0.99 at the angles +1 and -1. The table covers 0 to pi, so the member at
  // the negative angle has to be looked up by its absolute angle.
  DoriXVector<double> pair = poly({1, -2 * rr * std::cos(th), rr * rr}), b4;
  sig_proc::polystab(pair, ramp, b4);
  DoriXVector<C> r4;
  base_algo::roots(b4, r4);
  ASSERT_EQ(r4.length, 2);
  EXPECT_NEAR(detail::magnitude(r4[0]), detail::magnitude(r4[1]), 1e-12);
  EXPECT_NEAR(r4[0].im, -r4[1].im, 1e-12);
  // The bandwidth is interpolated linearly between the table rows: at angle 1 it is about 0.352,
  // which limits the radius to about 0.839.
  const double bwth = 0.05 + (1.0 - 0.05) * th / kPi;
  const double c = 2 - std::cos(bwth / 2);
  EXPECT_NEAR(detail::magnitude(r4[0]), c - std::sqrt(c * c - 1), 1e-6);

  // Random polynomials against reflecting numpy.roots and rebuilding with numpy.poly.
  std::mt19937 gen(23);
  std::normal_distribution<double> nd;
  for (int order = 2; order <= 12; order += 5) {
    std::vector<double> pv(static_cast<size_t>(order) + 1);
    // The leading 1 matters: numpy.poly returns a leading 1, but polystab hands a stable
    // polynomial back with its own scale.
    pv[0] = 1;
    for (size_t i = 1; i < pv.size(); ++i)
      pv[i] = nd(gen);
    DoriXVector<double> out;
    sig_proc::polystab(poly(pv), out);
    // The reference replaces r outside the unit circle by 1 / conj(r), which keeps the angle and
    // inverts the radius.
    const auto ref = tavotest::numpy(std::string(kUnpack) + "r = np.roots(d(ins[0]))\n"
                                                            "big = np.abs(r) > 1\n"
                                                            "r[big] = 1 / np.conj(r[big])\n"
                                                            "out = np.poly(r).real\n",
                                     {asFloats(pv)});
    ASSERT_EQ(ref.size(), pv.size());
    for (int i = 0; i <= order; ++i)
      EXPECT_NEAR(out[i], ref[static_cast<size_t>(i)], 1e-9) << order;
  }
}

TEST(DorixLsf, CasesAndRandom)
{
  struct Case {
    std::vector<double> a;
    std::vector<double> expected;
  };
  // For a = 1 padded to order p, the sum and difference polynomials are 1 + z^-(p+1) and 1 -
  // z^-(p+1), so the frequencies are the multiples of pi / (p + 1) strictly between 0 and pi.
  // Order 0 has none, and a leading 2 changes nothing.
  const Case cases[] = {
      {{1, 0, 0}, {kPi / 3, 2 * kPi / 3}},
      {{1, 0, 0, 0, 0}, {kPi / 5, 2 * kPi / 5, 3 * kPi / 5, 4 * kPi / 5}},
      {{1}, {}},
      {{2, 0, 0}, {kPi / 3, 2 * kPi / 3}},
  };
  for (const Case &c : cases) {
    DoriXVector<double> l1, l2, xs, xd;
    sig_proc::poly2lsf_cm(poly(c.a), l1);
    sig_proc::poly2lsf_newton(poly(c.a), l2, xs, xd, 1e-12, 64, false);
    ASSERT_EQ(l1.length, static_cast<int>(c.expected.size()));
    ASSERT_EQ(l2.length, static_cast<int>(c.expected.size()));
    for (int i = 0; i < l1.length; ++i) {
      EXPECT_NEAR(l1[i], c.expected[static_cast<size_t>(i)], 1e-12);
      EXPECT_NEAR(l2[i], c.expected[static_cast<size_t>(i)], 1e-12);
    }
  }
  DoriXVector<double> l, xs, xd;
  // Odd order by hand: the sum polynomial is 1 + z^-1 + z^-2 with its root at the angle 2 pi / 3.
  // The difference has roots only at 1 and -1, which do not count.
  sig_proc::poly2lsf_cm(poly({1, 0.5}), l);
  ASSERT_EQ(l.length, 1);
  EXPECT_NEAR(l[0], 2 * kPi / 3, 1e-12);
  try {
    // The Newton form refuses the odd order that the other form has just solved.
    sig_proc::poly2lsf_newton(poly({1, 0.5}), l, xs, xd, 1e-12, 64, false);
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(), "dorix error: poly2lsf_newton::Odd order not yet implemented");
  }
  // maxiter 0 runs one sweep; tol -1 iterates to 2^-104.
  DoriXVector<double> one, xs1, xd1;
  sig_proc::poly2lsf_newton(poly({1, 0, 0, 0, 0}), one, xs1, xd1, 1e-12, 0, false);
  // Each estimate vector holds half the order. The estimates are 2 cos of the frequency, so the
  // first one tends to 2 cos(3 pi / 5) = (1 - sqrt(5)) / 2.
  EXPECT_EQ(xs1.length, 2);
  EXPECT_FALSE(std::fabs(xs1[0] - (1 - std::sqrt(5.0)) / 2) <
               1e-12); // not converged after one sweep
  DoriXVector<double> full, xs2, xd2;
  sig_proc::poly2lsf_newton(poly({1, 0, 0, 0, 0}), full, xs2, xd2, -1, 64, false);
  EXPECT_NEAR(xs2[0], (1 - std::sqrt(5.0)) / 2, 1e-15);
  // A warm start from the previous estimates converges at once.
  sig_proc::poly2lsf_newton(poly({1, 0, 0, 0, 0}), full, xs2, xd2, 1e-12, 1, true);
  EXPECT_NEAR(full[0], kPi / 5, 1e-12);
  // Estimates driven outside [-2, 2]: divergence error.
  DoriXVector<double> bad = make<DoriXVector<double>>({50.0}),
                      badd = make<DoriXVector<double>>({0.0}), out;
  try {
    // Order 2 needs one starting value in each vector. An estimate of 50 cannot be 2 cos of a real
    // angle.
    sig_proc::poly2lsf_newton(poly({1, 0, -3}), out, bad, badd, 1e-12, 64, true);
    ADD_FAILURE();
  } catch (const dorix::error &e) {
    EXPECT_STREQ(e.what(),
                 "dorix error: Divergence occured in Newton's method for LSF computation");
  }

  // Stable polynomials of orders 2 to 20 against the angles of numpy.roots.
  std::mt19937 gen(31);
  for (int order = 2; order <= 20; ++order) {
    const auto a = stablePoly(order, gen);
    DoriXVector<double> cm, nw, s1, s2;
    sig_proc::poly2lsf_cm(poly(a), cm);
    ASSERT_EQ(cm.length, order);
    // A zero is appended so that the polynomial can be added to and subtracted from its own
    // reversal. The fixed roots at angles 0 and pi and the lower half plane are filtered out,
    // which leaves as many angles as the order, sorted.
    const auto ref = tavotest::numpy(
        std::string(kUnpack) +
            "a = np.append(d(ins[0]), 0.0)\n"
            "ang = np.angle(np.concatenate([np.roots(a + a[::-1]), np.roots(a - a[::-1])]))\n"
            "out = np.sort(ang[(ang > 1e-9) & (ang < np.pi - 1e-9)])\n",
        {asFloats(a)});
    ASSERT_EQ(ref.size(), static_cast<size_t>(order)) << order;
    for (int i = 0; i < order; ++i)
      EXPECT_NEAR(cm[i], ref[static_cast<size_t>(i)], 1e-7) << order;
    // Odd orders go through poly2lsf_cm alone, since the Newton form refuses them.
    if (order % 2 == 0) {
      sig_proc::poly2lsf_newton(poly(a), nw, s1, s2, 1e-12, 64, false);
      for (int i = 0; i < order; ++i)
        EXPECT_NEAR(nw[i], ref[static_cast<size_t>(i)], 1e-7) << order;
    }
  }
}

TEST(DorixRoots, NormalizePow2LeavesNonFiniteValuesUnscaled)
{
  const double inf = std::numeric_limits<double>::infinity();
  // One infinity sits in a real part at the front, the other, negative, in an imaginary part at
  // the end, so both components and positions are covered.
  struct Case {
    std::vector<C> x;
  } cases[] = {
      {{C(inf, 0), C(0.5, 0)}},
      {{C(1, 0), C(0, -inf)}},
  };
  for (const auto &c : cases) {
    DoriXVector<C> x(static_cast<int>(c.x.size())), y;
    std::copy(c.x.begin(), c.x.end(), x.data);
    // Starts at 0 so that the expected 1 must have been written by the call.
    double scale = 0;
    base_algo::normalize_pow2(x, y, scale);
    EXPECT_EQ(scale, 1.0);
  }
  // The Leja order of roots one of which overflowed keeps them all.
  DoriXVector<C> r(3), out;
  r[0] = C(inf, 0);
  r[1] = C(0.5, 0.5);
  r[2] = C(0.5, -0.5);
  sig_proc::leja(r, out, true);
  // Only the count is checked; where the infinite root ends up in the order is left open.
  EXPECT_EQ(out.length, 3);
}
