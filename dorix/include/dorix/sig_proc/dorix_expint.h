// Exponential integral E1 of complex arguments and the sine integral of real
// ones, both over whole vectors: series below the region polynomial,
// continued fraction above it.
#ifndef DORIX_SIG_PROC_DORIX_EXPINT_H
#define DORIX_SIG_PROC_DORIX_EXPINT_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "dorix/dorix_containers.h"
#include "dorix/poly/polyval.h"

namespace dorix {
namespace sig_proc {

namespace detail_expint {
using C = cplx<double>;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kGamma = 0.5772156649015329;
constexpr double kEps = 2.220446049250313e-16;
constexpr double kTiny = 2.2250738585072014e-308;

// Scaling by the larger part keeps the squares from overflowing: for 3e200 + 4e200i, r is 0.75 and
// the result 4e200 * 1.25 = 5e200.
inline double modulus(const C &z)
{
  if (z.im == 0)
    return std::fabs(z.re);
  const double a = std::fabs(z.re), b = std::fabs(z.im);
  // NaN is caught before std::max and std::min, whose results would depend on argument order.
  if (a != a || b != b)
    return std::numeric_limits<double>::quiet_NaN();
  const double u = std::max(a, b), v = std::min(a, b);
  if (u == 0)
    return 0;
  const double r = v / u;
  return u * std::sqrt(1 + r * r);
}

// Principal logarithm; log 0 = -inf + 0i.
inline C log(const C &z)
{
  // A zero real part bypasses atan2, which would give pi for (0, -0.0); here a zero of either sign
  // gets argument 0.
  double arg;
  if (z.re != 0 || z.re != z.re)
    arg = std::atan2(z.im, z.re);
  else if (z.im > 0)
    arg = kHalfPi;
  else if (z.im < 0)
    arg = -kHalfPi;
  else
    arg = 0;
  return C(std::log(modulus(z)), arg);
}

inline C exp_neg(const C &z)
{
  const double e = std::exp(-z.re);
  // fmod keeps the sign of -z.im and brings the phase strictly between -2 pi and 2 pi before cos
  // and sin.
  const double phi = std::fmod(-z.im, kTwoPi);
  return C(e * std::cos(phi), e * std::sin(phi));
}

// Region polynomial, highest power first.
inline const DoriXVector<double> &region_poly()
{
  // Built once, on the first call, and shared read-only afterwards.
  static const DoriXVector<double> p = [] {
    static const double c[9] = {
        -3.602693626336023e-09, -4.81953845214096e-07, -2.569498322115933e-05,
        -0.000697379085953419,  -0.01019573529845792,  -0.07811863559248197,
        -0.3012432892762715,    -0.7773807325735529,   8.267661952366478};
    DoriXVector<double> v(9, 0.0);
    for (int i = 0; i < 9; ++i)
      v[i] = c[i];
    return v;
  }();
  return p;
}
} // namespace detail_expint

// result = E1 of every element of z (any complex operand), an n x 1 column.
template <class X, class R> R &expint(const X &arg, R &result)
{
  using namespace detail_expint;
  const auto &h = make_handle(arg);
  const int n = h.rows() * h.cols();
  // The whole operand is copied before result is resized, so arg and result may be the same
  // object.
  DoriXVector<C> x(n, C(), true);
  for (int k = 0; k < n; ++k)
    x[k] = dorix::detail::convert<C>(h.elem(k));
  result.resize(n);
  for (int k = 0; k < n; ++k)
    result[k] = C();
  result.column = true;
  result.text = false;
  if (n == 0)
    return result;

  DoriXVector<double> re(n, 0.0, true), pv(n, 0.0, true);
  for (int k = 0; k < n; ++k)
    re[k] = x[k].re;
  poly::polyval(region_poly(), re, pv);
  DoriXVector<int> S, K;
  for (int k = 0; k < n; ++k) {
    const double ai = std::fabs(x[k].im);
    // At re = 0 the polynomial is 8.2677, so 5i goes to the series and 10i to the continued
    // fraction. A NaN fails both comparisons: its index joins neither list and the element keeps
    // the C() stored above.
    if (ai <= pv[k])
      S.push_back(k);
    else if (ai > pv[k])
      K.push_back(k);
  }

  if (S.length > 0) {
    const int m = S.length;
    DoriXVector<C> z(m, C(), true), y(m, C(), true), pterm(m, C(), true), term(m, C(), true);
    for (int i = 0; i < m; ++i) {
      z[i] = x[S[i]];
      // Start of E1(z) = -gamma - log z + z - z^2/4 + z^3/18 - ... At z = 0 the logarithm makes y
      // +inf while the terms stay 0, so the convergence test is met at once.
      y[i] = C(-kGamma) - log(z[i]);
      pterm[i] = z[i];
      term[i] = z[i];
    }
    int j = 1;
    for (;;) {
      bool any = false;
      // All elements advance together until the slowest has converged; the scan stops at the first
      // one still above tolerance.
      for (int i = 0; i < m && !any; ++i)
        any = modulus(term[i]) > kEps * std::max(modulus(y[i]), kTiny);
      if (!any)
        break;
      ++j;
      const double dj = j;
      for (int i = 0; i < m; ++i) {
        y[i] = y[i] + term[i];
        // pterm holds the power over the factorial with alternating sign, and term divides it by j
        // once more. For z = 1, j = 2 gives -1/2 and -1/4, j = 3 gives 1/6 and 1/18.
        pterm[i] = (z[i] * pterm[i]) / (-dj);
        term[i] = pterm[i] / dj;
      }
    }
    for (int i = 0; i < m; ++i)
      result[S[i]] = y[i];
  }

  if (K.length > 0) {
    const int m = K.length;
    // am1/bm1 and am2/bm2 are the last two convergents of the fraction, numerator over
    // denominator; f starts at 1/z.
    DoriXVector<C> z(m, C(), true), am2(m, C(0.0), true), bm2(m, C(1.0), true),
        am1(m, C(1.0), true), bm1(m, C(), true), f(m, C(), true), oldf(m, C(), true);
    for (int i = 0; i < m; ++i) {
      z[i] = x[K[i]];
      bm1[i] = z[i];
      f[i] = am1[i] / bm1[i];
    }
    // Each pass takes two steps with the same alpha: 1 for j = 2 and 3, 2 for j = 4 and 5.
    double j = 2.0;
    for (;;) {
      bool any = false;
      for (int i = 0; i < m && !any; ++i)
        any = modulus(f[i] - oldf[i]) > std::max(modulus(f[i]), kTiny) * kEps * 100;
      if (!any)
        break;
      // Even step.
      double alpha = j / 2;
      for (int i = 0; i < m; ++i) {
        const C a = am1[i] + alpha * am2[i];
        const C b = bm1[i] + alpha * bm2[i];
        // Dividing all four by b leaves the convergents unchanged and stops them from growing; bm1
        // becomes exactly 1, so am1 is the convergent itself. For z = 10, f goes from 0.1 to 1/11,
        // then to 11/120 after the odd step.
        am2[i] = am1[i] / b;
        bm2[i] = bm1[i] / b;
        am1[i] = a / b;
        bm1[i] = C(1.0);
        f[i] = am1[i];
      }
      j += 1;
      // Odd step.
      alpha = (j - 1) / 2;
      for (int i = 0; i < m; ++i) {
        const C beta = z[i];
        const C a = beta * am1[i] + alpha * am2[i];
        const C b = beta * bm1[i] + alpha * bm2[i];
        am2[i] = am1[i] / b;
        bm2[i] = bm1[i] / b;
        am1[i] = a / b;
        bm1[i] = C(1.0);
        // oldf takes the even step's value, so the loop test compares two neighbouring
        // convergents.
        oldf[i] = f[i];
        f[i] = am1[i];
      }
      j += 1;
    }
    DoriXVector<C> value(m, C(), true);
    for (int i = 0; i < m; ++i) {
      // On the negative real axis the fraction is real, and the branch cut's -i pi has to be added
      // separately. In the series it comes from the logarithm.
      const double mask = (z[i].re < 0 && z[i].im == 0) ? 1.0 : 0.0;
      value[i] = exp_neg(z[i]) * f[i] - C(0.0, kPi) * mask;
    }
    result(K) = value;
  }
  result.column = true;
  return result;
}

namespace firls_helper {

namespace detail_sineint {
// The vector form sizes its result like an assignment (2-d refused).
template <class T, bool DC> inline void zero_like(DoriXVectorT<T, DC> &r, int rows, int cols)
{
  if (rows > 1 && cols > 1)
    dorix::detail::orientation_error(DC ? "DoriXVectorDC:: " : "DoriXVector:: ");
  r.text = false;
  r.column = dorix::detail::orientation_of(rows, cols, r.column);
  r.resize(rows * cols);
  for (int i = 0; i < r.length; ++i)
    r[i] = T(0);
}
// A matrix keeps its two dimensions; storage is resized only when the shape differs.
template <class T, bool DC> inline void zero_like(DoriXMatrixT<T, DC> &r, int rows, int cols)
{
  if (r.rows != rows || r.cols != cols)
    r.resize(rows, cols);
  for (int i = 0; i < rows * cols; ++i)
    r.data[i] = T(0);
}
} // namespace detail_sineint

// result = Si of every element of a real operand, at the same linear
// position; Si(x) = Im E1(i x) + pi/2 for x > 0, odd in x.
template <class X, class R> R &sineint(const X &arg, R &result)
{
  const auto &h = make_handle(arg);
  const int rows = h.rows(), cols = h.cols(), n = rows * cols;
  DoriXVector<double> x(n, 0.0, true);
  for (int k = 0; k < n; ++k)
    x[k] = static_cast<double>(h.elem(k));
  // Zero elements enter neither the neg nor the nz list, so this fill supplies Si(0) = 0.
  detail_sineint::zero_like(result, rows, cols);
  DoriXVector<int> neg, nz;
  for (int k = 0; k < n; ++k) {
    if (x[k] < 0) {
      // The index is noted before the sign is dropped, because the last loop needs it to restore
      // oddness.
      neg.push_back(k);
      x[k] = -x[k];
    }
    if (!(x[k] == 0))
      nz.push_back(k);
  }
  if (nz.length > 0) {
    DoriXVector<cplx<double>> ix(nz.length, cplx<double>(), true), q;
    for (int i = 0; i < nz.length; ++i)
      ix[i] = cplx<double>(0.0 * x[nz[i]], x[nz[i]]);
    expint(ix, q);
    // For x = -1 the magnitude 1 gives Im E1(i) = -0.6247, plus pi/2 is 0.9461, and the final loop
    // negates it.
    for (int i = 0; i < nz.length; ++i)
      result.data[nz[i]] = q[i].im + detail_expint::kHalfPi;
  }
  for (int i = 0; i < neg.length; ++i)
    result.data[neg[i]] = -result.data[neg[i]];
  return result;
}

} // namespace firls_helper
} // namespace sig_proc
} // namespace dorix

#endif
