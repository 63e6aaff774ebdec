// Interpolation, root finding, IIR filtering and deconvolution, polynomial
// evaluation and single-precision sums, against closed forms and scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "dorix/base_algo/fzero.h"
#include "dorix/base_algo/interp1.h"
#include "dorix/dorix_dense_vector"
#include "dorix/poly/polyval.h"
#include "dorix/sig_proc/filter.h"
#include "test_support.h"

using namespace dorix;
using dorixtest::make;
using dorixtest::values;

namespace {
// Largest finite double, which interp1q returns for any query it cannot interpolate. Float tables
// yield it too, so the expected results are held as doubles.
const double M = 1.7976931348623157e308;

// Runs fn and returns the text of a dorix::error, or an empty string when fn returns normally.
// Exceptions of other types are not caught here and fail the test.
template <class F> std::string errorOf(F &&fn)
{
  try {
    fn();
  } catch (const dorix::error &e) {
    return e.what();
  }
  return "";
}

// Returns whatever fn writes to stderr. fn must not throw, because the capture would then never be
// closed; a call that is expected to throw goes through errorOf inside fn, as in ShortOutput.
template <class F> std::string stderrOf(F &&fn)
{
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}
} // namespace

// Pins the rule that sets interp1q apart from interp1m: queries outside the table yield M instead
// of the nearest end value, while both end knots count as inside.
TEST(DorixInterp, Interp1q)
{
  auto x = make<DoriXVector<float>>({0, 1, 2});
  auto y = make<DoriXVector<float>>({10, 20, 30});
  struct Case {
    std::vector<float> q;
    std::vector<double> expected;
  };
  // In the first case 2 hits the last knot and gives 30, 0.5 gives 10 + 0.5 * 10 = 15, and -1 and
  // 3 lie outside and give M. Query order is free, and an empty query gives an empty result.
  const Case cases[] = {
      {{2, 0.5f, -1, 3}, {30, 15, M, M}},
      {{0}, {10}},
      {{2}, {30}},
      {{2, 2, 1.5f}, {30, 30, 25}},
      {{3}, {M}},
      {{-1}, {M}},
      {{}, {}},
      {{0.25f, 0}, {12.5, 10}},
  };
  for (const Case &c : cases) {
    // The third argument makes the query a column, and the result is expected to be a column as
    // well.
    DoriXVector<float> q(static_cast<int>(c.q.size()), 0.0f, true);
    std::copy(c.q.begin(), c.q.end(), q.data);
    const auto r = base_algo::interp1q(x, y, q);
    EXPECT_EQ(values(r), c.expected);
    EXPECT_TRUE(r.column);
  }
  // One knot spans no interval, so even the query 1, which equals that knot, yields M. An empty
  // table behaves the same way.
  auto one = make<DoriXVector<float>>({1});
  EXPECT_EQ(values(base_algo::interp1q(one, one, make<DoriXVector<float>>({1, 2}))),
            (std::vector<double>{M, M}));
  EXPECT_EQ(values(base_algo::interp1q(DoriXVector<float>(), DoriXVector<float>(),
                                       make<DoriXVector<float>>({1}))),
            (std::vector<double>{M}));
  // Random queries against scipy.
  std::mt19937 gen(4);
  std::uniform_real_distribution<float> u(-0.5f, 10.5f);
  std::vector<float> xs(11), ys(11), qs(300);
  for (int i = 0; i < 11; ++i) {
    // Knots are 0, 1.25, 2.25 up to 10.25. The first interval is wider than the rest, so
    // truncating a query does not give its interval index. Queries drawn from -0.5 to 10.5 can
    // miss the table on both sides.
    xs[i] = static_cast<float>(i) + (i ? 0.25f : 0.0f);
    ys[i] = u(gen);
  }
  for (auto &v : qs)
    v = u(gen);
  // Puts two queries exactly on the end knots, which random draws would hardly ever hit.
  qs[0] = xs[10];
  qs[1] = xs[0];
  DoriXVector<float> X(11), Y(11), Q(300);
  std::copy(xs.begin(), xs.end(), X.data);
  std::copy(ys.begin(), ys.end(), Y.data);
  std::copy(qs.begin(), qs.end(), Q.data);
  const auto r = base_algo::interp1q(X, Y, Q);
  // The fill_value must stay equal to M, since the comparison below uses it to recognise
  // out-of-range queries and then allows no tolerance.
  const auto ref =
      tavotest::numpy("from scipy.interpolate import interp1d\n"
                      "f = interp1d(ins[0].astype(np.float64), ins[1].astype(np.float64), "
                      "bounds_error=False, fill_value=1.7976931348623157e308)\n"
                      "out = f(ins[2].astype(np.float64))",
                      {xs, ys, qs});
  ASSERT_EQ(ref.size(), 300u);
  for (int i = 0; i < 300; ++i)
    EXPECT_NEAR(r[i], ref[i], ref[i] == M ? 0.0 : 1e-5) << qs[i];
}

// Covers interp1m with a caller-supplied output: clamping at the ends, shrinking of the output,
// the order of the argument checks, and mixed container types.
TEST(DorixInterp, Interp1mContainerForm)
{
  auto x = make<DoriXVector<double>>({0, 10});
  auto y = make<DoriXVector<double>>({0, 100});
  DoriXVector<double> out(5);
  // Queries beyond the table take the nearest end value: -5 gives 0 and 20 gives 100, while 5
  // interpolates to 50.
  base_algo::interp1m(x, y, make<DoriXVector<double>>({-5, 0, 5, 10, 20}), out);
  EXPECT_EQ(values(out), (std::vector<double>{0, 0, 50, 100, 100}));
  // Narrow interval: y_lo.
  DoriXVector<double> o1(1);
  // The query sits halfway, so plain interpolation would give 1.5. An interval only 1e-20 wide is
  // treated as having no width, and the lower y value 1 is returned.
  base_algo::interp1m(make<DoriXVector<double>>({0, 1e-20}), make<DoriXVector<double>>({1, 2}),
                      make<DoriXVector<double>>({5e-21}), o1);
  EXPECT_EQ(o1[0], 1.0);
  // Output sizing and the error texts in their order.
  DoriXVector<float> big(5, 9.0f);
  auto xf = make<DoriXVector<float>>({0, 1, 2});
  auto yf = make<DoriXVector<float>>({0, 10, 20});
  base_algo::interp1m(xf, yf, make<DoriXVector<float>>({-1, 0.5f, 3}, true), big);
  EXPECT_EQ(values(big), (std::vector<float>{0, 5, 20}));
  EXPECT_TRUE(big.column);
  DoriXVector<float> small(2, 9.0f);
  // Three results cannot fit in two elements. The size check comes before any write, so the 9s
  // must survive.
  EXPECT_EQ(
      errorOf([&] {
        base_algo::interp1m(xf, yf, make<DoriXVector<float>>({1, 2, 3}), small);
      }),
      "dorix error: interp1m: output container does not hold enough elements for the result!\n");
  EXPECT_EQ(values(small), (std::vector<float>{9, 9}));
  // With no queries the call succeeds even though the table is empty and the output has spare
  // elements. The empty-table error below therefore needs at least one query.
  EXPECT_EQ(errorOf([&] {
              base_algo::interp1m(DoriXVector<float>(), DoriXVector<float>(), DoriXVector<float>(),
                                  small);
            }),
            "");
  EXPECT_EQ(errorOf([&] { base_algo::interp1m(xf, make<DoriXVector<float>>({1}), xf, big); }),
            "dorix error: interp1m: sizes of input containers xin and yin do not match!\n");
  EXPECT_EQ(
      errorOf([&] { base_algo::interp1m(DoriXVector<float>(), DoriXVector<float>(), xf, big); }),
      "dorix error: interp1m: nothing to interpolate, input containers xin is empty!\n");
  // A single point fills the whole output; repeated abscissae; unsorted queries.
  DoriXVector<float> o3(3);
  // Both queries miss the only knot at 5 and still get its value 7. The output shrinks from three
  // elements to two.
  base_algo::interp1m(make<DoriXVector<float>>({5}), make<DoriXVector<float>>({7}),
                      make<DoriXVector<float>>({1, 9}), o3);
  EXPECT_EQ(values(o3), (std::vector<float>{7, 7}));
  DoriXVectorDC<float> o2(2);
  // At the repeated abscissa 1 the first of the two y values, 10, is returned. The query 1.5
  // starts from the second one: 20 + 0.5 * 10 = 25.
  base_algo::interp1m(make<DoriXVectorDC<float>>({0, 1, 1, 2}),
                      make<DoriXVectorDC<float>>({0, 10, 20, 30}),
                      make<DoriXVectorDC<float>>({1, 1.5f}), o2);
  EXPECT_EQ(values(o2), (std::vector<float>{10, 25}));
  // Descending queries must work too, and the output container type may differ from that of the
  // inputs.
  base_algo::interp1m(xf, yf, make<DoriXVector<float>>({1.5f, 0.5f}), o2);
  EXPECT_EQ(values(o2), (std::vector<float>{15, 5}));
  // Integer abscissae and expression queries; a view as output.
  DoriXVector<float> base(8, -1.0f);
  // Range ends are inclusive, so this view covers the five elements 1 to 5 of base. The queries
  // below are 0, 0.5, 1, 1.5 and 2.
  VectorRange<float> view = base(Range<int>(1, 5));
  base_algo::interp1m(Range<int>(0, 2), yf, Range<int>(0, 4) * 0.5f, view);
  EXPECT_EQ(std::vector<float>(view.data, view.data + 5), (std::vector<float>{0, 5, 10, 15, 20}));
  // Sorted queries against numpy.interp.
  std::vector<float> xs(20), ys(20), qs(200);
  std::mt19937 gen(8);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  float acc = 0;
  for (int i = 0; i < 20; ++i) {
    // The step of at least 0.1 keeps the knots strictly increasing, which np.interp requires for a
    // meaningful result.
    acc += 0.1f + u(gen);
    xs[i] = acc;
    ys[i] = u(gen) * 10.0f;
  }
  // Evenly spaced queries run from -1 to acc + 1, one unit past the last knot, so clamping is
  // exercised at both ends.
  for (int i = 0; i < 200; ++i)
    qs[i] = -1.0f + static_cast<float>(i) * (acc + 2.0f) / 199.0f;
  DoriXVector<float> X(20), Y(20), Q(200), O(200);
  std::copy(xs.begin(), xs.end(), X.data);
  std::copy(ys.begin(), ys.end(), Y.data);
  std::copy(qs.begin(), qs.end(), Q.data);
  base_algo::interp1m(X, Y, Q, O);
  const auto ref = tavotest::numpy("out = np.interp(ins[2], ins[0], ins[1])", {xs, ys, qs});
  ASSERT_EQ(ref.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_NEAR(O[i], ref[i], 1e-5) << qs[i];
}

// Covers the overload that takes one query and returns the value, and interp1m_ns, whose queries
// come in no particular order.
TEST(DorixInterp, ScalarFormAndUnsorted)
{
  auto x = make<DoriXVector<float>>({1, 2, 4});
  auto y = make<DoriXVector<float>>({1, 4, 16});
  // 3 lies midway between knots 2 and 4, giving 4 + 0.5 * 12 = 10. The next two queries fall
  // outside and clamp to 1 and 16.
  EXPECT_EQ(base_algo::interp1m(x, y, 3.0), 10.0f);
  EXPECT_EQ(base_algo::interp1m(x, y, 0.0), 1.0f);
  EXPECT_EQ(base_algo::interp1m(x, y, 5.0), 16.0f);
  EXPECT_EQ(base_algo::interp1m(x, y, 1.5), 2.5f);
  EXPECT_EQ(errorOf([&] { base_algo::interp1m(x, make<DoriXVector<float>>({1}), 1.0); }),
            "dorix error: interp1m: sizes of input containers xin and yin do not match!\n");
  // The scalar overload says "container" where the container form says "containers", so the two
  // expected texts are not interchangeable.
  EXPECT_EQ(errorOf([&] { base_algo::interp1m(DoriXVector<float>(), DoriXVector<float>(), 1.0); }),
            "dorix error: interp1m: nothing to interpolate, input container xin is empty!\n");
  DoriXVector<double> out(3);
  base_algo::interp1m_ns(make<DoriXVector<float>>({1, 2, 3}),
                         make<DoriXVector<float>>({10, 20, 30}),
                         make<DoriXVector<double>>({3, 1, 2}), out);
  EXPECT_EQ(values(out), (std::vector<double>{30, 10, 20}));
  // 4.5 lies three quarters into the interval from 3 to 5, giving 30 + 0.75 * 20 = 45. The query 0
  // clamps to 10.
  base_algo::interp1m_ns(make<DoriXVector<float>>({1, 2, 3, 5}),
                         make<DoriXVector<float>>({10, 20, 30, 50}),
                         make<DoriXVector<double>>({4.5, 0, 1.5}), out);
  EXPECT_EQ(values(out), (std::vector<double>{45, 10, 15}));
  DoriXVector<double> tiny(1);
  // Errors raised through interp1m_ns carry the prefix interp1q, and the tests compare the whole
  // text.
  EXPECT_EQ(
      errorOf([&] {
        base_algo::interp1m_ns(x, y, make<DoriXVector<double>>({1, 2}), tiny);
      }),
      "dorix error: interp1q: output container does not hold enough elements for the result!\n");
  EXPECT_EQ(errorOf([&] { base_algo::interp1m_ns(x, make<DoriXVector<float>>({1}), x, out); }),
            "dorix error: interp1q: sizes of input containers x and y do not match!\n");
  EXPECT_EQ(
      errorOf([&] { base_algo::interp1m_ns(DoriXVector<float>(), DoriXVector<float>(), x, out); }),
      "dorix error: interp1q: nothing to interpolate, input containers x is empty!\n");
}

namespace {
// Changes sign once, at the cube root of 2: the value is -2 at 0 and 6 at 2.
struct Cube {
  double operator()(double t) const { return t * t * t - 2.0; }
};
// Positive on the whole of [0, 1], so that bracket holds no root. The counter is mutable because
// operator() is const.
struct CubePlusOne {
  mutable int calls = 0;
  double operator()(double t) const
  {
    ++calls;
    return t * t * t + 1.0;
  }
};
// The root is r itself, which lets a test place it exactly on an end of the bracket.
struct Line {
  double r;
  double operator()(double t) const { return t - r; }
};
// The glottal model's three equations (stored doubles in declaration order).
struct Emin {
  // x = 0 solves this equation for any p and nonzero q, so the bracket in the test starts at 0.01
  // to reach the other root.
  double p, q;
  double operator()(double x) const { return x - 1 + std::exp(-(1 - p) * x / q); }
};
struct ANEQl {
  double u0, u1, a, b, c, d, e;
  double operator()(double x) const
  {
    return e - (d * x - c + b * std::exp(-a * x)) / ((b * b + x * x) * d);
  }
};
// Argument and result are rounded to float, so the function moves in small steps and its root is
// less sharply defined than for the double versions.
struct ANEQ {
  double a, b, c, d;
  double operator()(double x) const
  {
    const float xf = static_cast<float>(x);
    return static_cast<float>((c - xf * d) * std::exp(a * xf) - b);
  }
};
} // namespace

// fzero reports failure by returning infinity, both for a bracket without a sign change and for an
// exhausted iteration limit.
TEST(DorixFzero, RootsAndFailures)
{
  // Spacing between 1 and the next larger double, so convergence is asked for down to about the
  // last bit.
  const double tol = 2.220446049250313e-16;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_NEAR(base_algo::fzero(Cube(), std::make_pair(0.0, 2.0), tol, 1000), 1.2599210498948732,
              1.4e-15);
  // The bracket ends may be given in either order.
  EXPECT_NEAR(base_algo::fzero(Cube(), std::make_pair(2.0, 0.0), tol, 1000), 1.2599210498948732,
              1.4e-15);
  CubePlusOne f;
  EXPECT_EQ(base_algo::fzero(f, std::make_pair(0.0, 1.0), tol, 1000), inf);
  // Only the two ends are evaluated before giving up. The count is read from the caller's object,
  // so fzero must not work on a copy of the functor.
  EXPECT_EQ(f.calls, 2);
  EXPECT_EQ(base_algo::fzero(Line{0.0}, std::make_pair(0.0, 1.0), tol, 1000), 0.0);
  EXPECT_EQ(base_algo::fzero(Line{1.0}, std::make_pair(0.0, 1.0), tol, 1000), 1.0);
  // With no iterations allowed the result is infinity, even though the upper end is an exact root.
  EXPECT_EQ(base_algo::fzero(Line{1.0}, std::make_pair(0.0, 1.0), tol, 0), inf);
  // Three iterations are too few for this tolerance, and no best estimate is returned in that
  // case.
  EXPECT_EQ(base_algo::fzero(Cube(), std::make_pair(0.0, 2.0), tol, 3), inf);

  // Against scipy's brentq on the glottal model's equations.
  const Emin emin{0.6, 0.35};
  // Members are filled by position: after the two zeros, a = 2.0, b = 1.5, c = 0.8, d = 1.2 and e
  // = 0.1. The Python text below repeats these numbers, so both must change together.
  const ANEQl aneql{0, 0, 2.0, 1.5, 0.8, 1.2, 0.1};
  const ANEQ aneq{0.7, 0.4, 1.3, 0.9};
  const double r1 = base_algo::fzero(emin, std::make_pair(0.01, 5.0), tol, 1000);
  const double r2 = base_algo::fzero(aneql, std::make_pair(0.0, 20.0), tol, 1000);
  const double r3 = base_algo::fzero(aneq, std::make_pair(0.0, 3.0), tol, 1000);
  const auto ref = tavotest::numpy(
      "from scipy.optimize import brentq\n"
      "import math\n"
      "f1 = lambda x: x - 1 + math.exp(-(1 - 0.6) * x / 0.35)\n"
      "f2 = lambda x: 0.1 - (1.2 * x - 0.8 + 1.5 * math.exp(-2.0 * x)) / ((1.5**2 + x * x) * 1.2)\n"
      "def f3(x):\n"
      "  xf = float(np.float32(x))\n"
      "  return float(np.float32((1.3 - xf * 0.9) * math.exp(0.7 * xf) - 0.4))\n"
      "out = [brentq(f1, 0.01, 5.0, xtol=2.2e-16), brentq(f2, 0.0, 20.0, xtol=2.2e-16), "
      "brentq(f3, 0.0, 3.0, xtol=2.2e-16)]",
      {});
  ASSERT_EQ(ref.size(), 3u);
  EXPECT_NEAR(r1, ref[0], 1e-12);
  EXPECT_NEAR(r2, ref[1], 1e-12);
  EXPECT_NEAR(r3, ref[2], 1e-6); // single-precision function: a flat step at the root
  // Checks the residual directly, independently of the scipy reference.
  EXPECT_NEAR(emin(r1), 0.0, 1e-14);
}

TEST(DorixFilter, FilterAndDeconv)
{
  struct Case {
    std::vector<double> b, a, x, expected;
  };
  // The second case shows the scaling by a[0] = 2: b becomes {1, 2} and a becomes {1, 1}, so the
  // outputs are 1, 2 - 1 = 1 and 0 - 1 = -1. The last case has no feedback and just sums weighted
  // inputs.
  const Case cases[] = {
      {{1}, {1, -0.5}, {1, 0, 0, 0}, {1, 0.5, 0.25, 0.125}},
      {{2, 4}, {2, 2}, {1, 0, 0}, {1, 1, -1}},
      {{0.5}, {1}, {1, 2}, {0.5, 1}},
      {{1, 2, 3}, {1}, {1, 1, 1, 1}, {1, 3, 6, 6}},
  };
  for (const Case &c : cases) {
    DoriXVector<double> b(static_cast<int>(c.b.size())), a(static_cast<int>(c.a.size())),
        x(static_cast<int>(c.x.size()));
    std::copy(c.b.begin(), c.b.end(), b.data);
    std::copy(c.a.begin(), c.a.end(), a.data);
    std::copy(c.x.begin(), c.x.end(), x.data);
    const auto y = sig_proc::filter(b, a, x);
    EXPECT_EQ(values(y), c.expected);
    EXPECT_FALSE(y.column);
  }
  // Orientation follows the input x: rows gave rows above, and a column gives a column here.
  auto col = sig_proc::filter(make<DoriXVector<double>>({1}), make<DoriXVector<double>>({1, -0.5}),
                              make<DoriXVector<double>>({1, 0}, true));
  EXPECT_TRUE(col.column);

  DoriXVectorAR<double, 2> a2{1, 1};
  DoriXVectorAR<double, 3> a3{1, 0, -1};
  DoriXVector<double> q(5, 7.0);
  // Polynomial division: (x^3 + 3x^2 + 3x + 1) / (x + 1) = x^2 + 2x + 1. The quotient has 4 - 2 +
  // 1 = 3 coefficients, so q shrinks from five elements.
  sig_proc::deconv(make<DoriXVector<double>>({1, 3, 3, 1}), a2, q);
  EXPECT_EQ(values(q), (std::vector<double>{1, 2, 1}));
  EXPECT_FALSE(q.column);
  sig_proc::deconv(make<DoriXVector<double>>({1, 0, -1}), a3, q);
  EXPECT_EQ(values(q), (std::vector<double>{1}));
  DoriXVector<double> q2(2, 7.0, true);
  // The divisor is longer than the numerator, so the quotient is zero. The old 7s are overwritten
  // and q2 is still a column.
  sig_proc::deconv(make<DoriXVector<double>>({1, 2}), a3, q2);
  EXPECT_EQ(values(q2), (std::vector<double>{0, 0}));
  EXPECT_TRUE(q2.column);

  // State carried over two calls equals one run, against scipy's lfilter with zi.
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> xs(60);
  for (auto &v : xs)
    v = u(gen);
  auto b = make<DoriXVector<double>>({0.2, 0.3, -0.1});
  auto a = make<DoriXVector<double>>({2.0, -0.6, 0.2, 0.1});
  // The state z needs one element less than the longer of a and b, here 4 - 1 = 3.
  DoriXVector<double> z(3, 0.0), x1(40), x2(20), y1(40), y2(20);
  for (int i = 0; i < 40; ++i)
    x1[i] = xs[static_cast<size_t>(i)];
  for (int i = 0; i < 20; ++i)
    x2[i] = xs[static_cast<size_t>(40 + i)];
  // A nonzero start state, equal to zi in the scipy call, also pins the layout and scaling of z.
  z[0] = 0.5;
  z[2] = -0.25;
  // Each call reads z and leaves the final state in it, so the two blocks must be filtered in this
  // order with z untouched in between.
  sig_proc::filter_vec(b, a, x1, z, y1);
  sig_proc::filter_vec(b, a, x2, z, y2);
  const auto ref =
      tavotest::numpy("from scipy.signal import lfilter\n"
                      "b = np.array([0.2, 0.3, -0.1]); a = np.array([2.0, -0.6, 0.2, 0.1])\n"
                      "zi = np.array([0.5, 0.0, -0.25])\n"
                      "y, zf = lfilter(b, a, ins[0].astype(np.float64), zi=zi)\n"
                      "out = np.concatenate([y, zf])",
                      {xs});
  // 60 output samples followed by the 3 final state values.
  ASSERT_EQ(ref.size(), 63u);
  for (int i = 0; i < 40; ++i)
    EXPECT_NEAR(y1[i], ref[static_cast<size_t>(i)], 1e-12);
  for (int i = 0; i < 20; ++i)
    EXPECT_NEAR(y2[i], ref[static_cast<size_t>(40 + i)], 1e-12);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(z[i], ref[static_cast<size_t>(60 + i)], 1e-12);
}

// An output that is too small causes both a message on stderr and an exception, and the check
// happens before y or z is modified.
TEST(DorixFilter, ShortOutput)
{
  auto b = make<DoriXVector<double>>({1, 1});
  auto a = make<DoriXVector<double>>({1});
  auto x = make<DoriXVector<double>>({1, 2, 3, 4});
  DoriXVector<double> z(1, 0.5), y(3, 9.0);
  std::string what;
  // errorOf has to be the inner wrapper: it absorbs the exception so that the stderr capture can
  // finish.
  const std::string err =
      stderrOf([&] { what = errorOf([&] { sig_proc::filter_vec(b, a, x, z, y); }); });
  EXPECT_EQ(err, "filter_vec:: input size 4 does not fit in output container of size 3 \n");
  EXPECT_EQ(what, "dorix error: ERROR:: output vector size too small \n");
  EXPECT_EQ(values(y), (std::vector<double>{9, 9, 9}));
  EXPECT_EQ(values(z), (std::vector<double>{0.5}));
}

TEST(DorixPolyval, CasesAndErrors)
{
  // Coefficients start with the highest power, so this is x^2 + 2x + 3, which gives 3, 6 and 11 at
  // 0, 1 and 2.
  auto pv = make<DoriXVector<double>>({1, 2, 3});
  VectorRange<const double> p(pv.data, 3);
  auto x = make<DoriXVector<float>>({0, 1, 2});
  DoriXVector<float> ystore(3, 5.0f);
  VectorRange<float> y = ystore(Range<int>(0, 2));
  poly::polyval(p, x, y);
  EXPECT_EQ(values(ystore), (std::vector<float>{3, 6, 11}));
  auto p2v = make<DoriXVector<double>>({1, 0});
  VectorRange<const double> p2(p2v.data, 2);
  // mu holds a shift and a scale: x is replaced by (x - 1) / 2, so 1 and 3 become 0 and 1, and the
  // polynomial x returns them unchanged.
  auto mu = make<DoriXVector<float>>({1, 2});
  auto x2 = make<DoriXVector<float>>({1, 3}, true);
  DoriXVector<float> y2store(2, 0.0f);
  VectorRange<float> y2 = y2store(Range<int>(0, 1));
  poly::polyval(p2, x2, y2, nullptr, &mu);
  EXPECT_EQ(values(y2store), (std::vector<float>{0, 1}));
  // The view takes its orientation from x2.
  EXPECT_TRUE(y2.column);
  poly::PolyResult S;
  // Passing a PolyResult prints a notice but does not throw.
  const std::string err = stderrOf([&] { poly::polyval(p, x, y, &S); });
  EXPECT_EQ(err, "polyval:: PolyResult struct argument not yet supported !\n");
  EXPECT_EQ(values(ystore), (std::vector<float>{3, 6, 11}));
  VectorRange<const double> empty(pv.data, 0);
  EXPECT_EQ(errorOf([&] { poly::polyval(empty, x, y); }),
            "dorix error: polyval:InvalidP -- P  must be a vector.\n");
  auto shortMu = make<DoriXVector<float>>({1});
  EXPECT_EQ(errorOf([&] { poly::polyval(p, x, y, nullptr, &shortMu); }),
            "dorix error: polyval ::  mu parameter needs to have at least 2 elements\n");
  // After the failing calls ystore no longer holds 3, 6, 11, so callers cannot count on the old
  // output surviving an error.
  EXPECT_EQ(values(ystore), (std::vector<float>{1, 1, 1}));
}

TEST(DorixSums, SinglePrecisionSumsOfPowers)
{
  auto r = make<DoriXVector<float>>({1, 2, 3});
  VectorRange<float> rv = r(Range<int>(0, 2));
  EXPECT_EQ(sum(pow(rv, 2)), 14.0f);
  auto r1 = make<DoriXVector<float>>({3, 3});
  auto r2 = make<DoriXVector<float>>({1, 2});
  // The elements are 3 - 2 = 1 and 3 - 4 = -1, whose squares add up to 2.
  EXPECT_EQ(sum(pow(r1(Range<int>(0, 1)) - 2.0f * r2(Range<int>(0, 1)), 2)), 2.0f);
  DoriXVector<float> five(5, 3.0f);
  EXPECT_EQ(sum(pow(five, 0)), 5.0f);
  auto h = make<DoriXVector<float>>({2, 4});
  // Negative integer exponents give true reciprocals: 1/2 + 1/4. The result type must stay float,
  // which the assertion below checks at compile time.
  EXPECT_EQ(sum(pow(h, -1)), 0.75f);
  static_assert(std::is_same<decltype(sum(pow(h, -1))), float>::value, "single precision");
  EXPECT_EQ(sum(pow(Range<int>(1, 3), 2)), 14);
}
