// Line spectral frequencies of a prediction polynomial: by companion-matrix
// roots of the deflated sum and difference polynomials, or by a Newton-type
// iteration on their forms in x = 2 cos(omega) (even orders).
#ifndef DORIX_SIG_PROC_LSF_H
#define DORIX_SIG_PROC_LSF_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "dorix/base_algo/roots.h"
#include "dorix/sig_proc/filter.h"

namespace dorix {
namespace sig_proc {

// Work space of the LSF routines: kept between calls, so that polynomials
// no longer than the ones before allocate nothing.
struct LsfWork {
  std::vector<double> F, E;                     // Newton: sum and difference forms
  std::vector<double> a1, Dp, Sp, P, Q, angles; // roots: deflated polynomials
  DoriXVector<double> Pv, Qv;
  DoriXVector<cplx<double>> rP, rQ;
  base_algo::RootsWork roots;
  // Room for polynomials of order p.
  void reserve(int p)
  {
    const std::size_t n = static_cast<std::size_t>(p < 0 ? 0 : p) + 2;
    for (std::vector<double> *v : {&F, &E, &a1, &Dp, &Sp, &P, &Q, &angles})
      v->reserve(n);
    Pv.reserve(static_cast<int>(n));
    Qv.reserve(static_cast<int>(n));
    rP.reserve(static_cast<int>(n));
    rQ.reserve(static_cast<int>(n));
    roots.reserve(static_cast<int>(n));
  }
};

namespace detail_lsf {
// q = b / d (polynomials, highest power first; d[0] = 1), the remainder dropped.
inline void deflate(const std::vector<double> &b, const double *d, int nd, DoriXVector<double> &q)
{
  const int nb = static_cast<int>(b.size()), n = nb - nd + 1;
  q.resize(n < 0 ? 0 : n);
  for (int i = 0; i < n; ++i) {
    double y = b[static_cast<std::size_t>(i)];
    for (int k = 1; k < nd && k <= i; ++k)
      y -= d[k] * q.data[i - k];
    q.data[i] = y;
  }
}
} // namespace detail_lsf

// Line spectral frequencies of a by the roots of its deflated sum and
// difference polynomials, in the work space ws.
template <class A, class L> inline L &poly2lsf_cm(const A &a, L &lsf, LsfWork &ws)
{
  const int n = a.length;
  // A NaN spreads through the deflation to the end of the sum and difference
  // polynomials, where the root finder would take it for a zero.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(static_cast<double>(a.data[i])))
      DoriXError("poly2lsf:: the polynomial holds a non-finite value (NaN or Inf)\n");
  const std::size_t m = static_cast<std::size_t>(n) + 1;
  std::vector<double> &a1 = ws.a1, &Dp = ws.Dp, &Sp = ws.Sp;
  a1.assign(m, 0.0);
  const double a0 = a.data[0];
  for (int i = 0; i < n; ++i)
    a1[static_cast<std::size_t>(i)] = (a0 == 1.0) ? a.data[i] : a.data[i] / a0;
  Dp.resize(m);
  Sp.resize(m);
  for (int i = 0; i <= n; ++i) {
    Dp[static_cast<std::size_t>(i)] =
        a1[static_cast<std::size_t>(i)] - a1[static_cast<std::size_t>(n - i)];
    Sp[static_cast<std::size_t>(i)] =
        a1[static_cast<std::size_t>(i)] + a1[static_cast<std::size_t>(n - i)];
  }
  if (n % 2) {
    const double dm[2] = {1, -1}, dp[2] = {1, 1};
    detail_lsf::deflate(Dp, dm, 2, ws.Pv);
    detail_lsf::deflate(Sp, dp, 2, ws.Qv);
  } else {
    const double d2[3] = {1, 0, -1}, one[1] = {1};
    detail_lsf::deflate(Dp, d2, 3, ws.Pv);
    detail_lsf::deflate(Sp, one, 1, ws.Qv);
  }
  base_algo::roots(ws.Pv, ws.rP, ws.roots);
  base_algo::roots(ws.Qv, ws.rQ, ws.roots);
  std::vector<double> &angles = ws.angles;
  angles.clear();
  for (int i = 0; i < ws.rP.length; i += 2)
    angles.push_back(vec_fun::vec_angle<cplx<double>>::el(ws.rP.data[i]));
  for (int i = 0; i < ws.rQ.length; i += 2)
    angles.push_back(vec_fun::vec_angle<cplx<double>>::el(ws.rQ.data[i]));
  std::sort(angles.begin(), angles.end(), dorix::detail::less_nan_last<double>);
  const int total = static_cast<int>(angles.size());
  // The orientation the assignment from a sorted row gives: a column when
  // empty, a row from two values on.
  if (total == 0)
    lsf.column = true;
  else if (total > 1)
    lsf.column = false;
  lsf.resize(total);
  for (int k = 0; k < total; ++k)
    lsf.data[k] = angles[static_cast<std::size_t>(k)];
  return lsf;
}

template <class A, class L> inline L &poly2lsf_cm(const A &a, L &lsf)
{
  LsfWork ws;
  return poly2lsf_cm(a, lsf, ws);
}

namespace detail_lsf {
// Sweeps of the simultaneous (Weierstrass) iteration on the real roots xs of
// the monic polynomial F (F[j]: coefficient of x^j, F[n] = 1).
inline void iterate(const std::vector<double> &F, DoriXVector<double> &xs, double tol, int maxiter)
{
  const int n = xs.length;
  int sweeps = 0;
  for (;;) {
    double sum = 0;
    for (int q = 0; q < n; ++q) {
      const double y = xs.data[q];
      double value = F[static_cast<std::size_t>(n)];
      for (int j = n - 1; j >= 0; --j)
        value = value * y + F[static_cast<std::size_t>(j)];
      double den = F[static_cast<std::size_t>(n)];
      for (int j = 0; j < n; ++j)
        if (j != q)
          den *= (y - xs.data[j]);
      const double step = value / den;
      xs.data[q] = y - step;
      sum += step * step;
    }
    ++sweeps;
    if (sweeps >= maxiter || !(sum > tol))
      break;
  }
}
} // namespace detail_lsf

template <class A, class L, class XS, class XD>
inline L &poly2lsf_newton(const A &a, L &lsf, XS &xs, XD &xd, double tol, int maxiter, bool given,
                          LsfWork &ws)
{
  const int Lh = a.length;
  if (Lh % 2 == 0)
    DoriXError("poly2lsf_newton::Odd order not yet implemented");
  const int p = Lh - 1, n = p / 2;
  std::vector<double> &F = ws.F, &E = ws.E;
  F.assign(static_cast<std::size_t>(n) + 1, 0.0);
  E.assign(static_cast<std::size_t>(n) + 1, 0.0);
  F[static_cast<std::size_t>(n)] = E[static_cast<std::size_t>(n)] = 1.0;
  for (int t = 0; t < n; ++t) {
    F[static_cast<std::size_t>(n - 1 - t)] = a.data[1 + t] + a.data[p - t];
    E[static_cast<std::size_t>(n - 1 - t)] = a.data[1 + t] - a.data[p - t];
  }
  if (Lh > 2)
    for (int k = n; k >= 1; --k) {
      F[static_cast<std::size_t>(k - 1)] -= F[static_cast<std::size_t>(k)];
      E[static_cast<std::size_t>(k - 1)] += E[static_cast<std::size_t>(k)];
    }
  if (Lh > 4)
    for (std::vector<double> *H : {&F, &E}) {
      std::vector<double> &h = *H;
      for (int m = 2; m <= n; ++m) {
        for (int k = n; k >= m + 1; --k)
          h[static_cast<std::size_t>(k - 2)] -= h[static_cast<std::size_t>(k)];
        h[static_cast<std::size_t>(m - 2)] -= 2.0 * h[static_cast<std::size_t>(m)];
      }
    }
  if (!given) {
    xs.resize(n);
    xd.resize(n);
    for (int k = 0; k < n; ++k)
      xs.data[k] = xd.data[k] = 2.0 * ((k + 0.5) * 2.0 / n - 1.0);
    if (n > 1)
      xs.column = xd.column = false;
  }
  const double t = tol == -1.0 ? 4.930380657631324e-32 : tol;
  if (xs.length > 0)
    detail_lsf::iterate(F, xs, t, maxiter);
  if (xd.length > 0)
    detail_lsf::iterate(E, xd, t, maxiter);
  for (const auto *v : {&xs, &xd})
    for (int k = 0; k < v->length; ++k) {
      const double x = v->data[k];
      if (std::isnan(x) || std::fabs(0.5 * x) > 1.0)
        DoriXError("Divergence occured in Newton's method for LSF computation");
    }
  const int total = xs.length + xd.length;
  if (lsf.length != total)
    lsf.resize(total);
  for (int k = 0; k < xs.length; ++k)
    lsf.data[k] = std::acos(0.5 * xs.data[k]);
  for (int k = 0; k < xd.length; ++k)
    lsf.data[xs.length + k] = std::acos(0.5 * xd.data[k]);
  std::sort(lsf.data, lsf.data + total, dorix::detail::less_nan_last<double>);
  return lsf;
}

template <class A, class L, class XS, class XD>
inline L &poly2lsf_newton(const A &a, L &lsf, XS &xs, XD &xd, double tol, int maxiter, bool given)
{
  LsfWork ws;
  return poly2lsf_newton(a, lsf, xs, xd, tol, maxiter, given, ws);
}

} // namespace sig_proc
} // namespace dorix

#endif
