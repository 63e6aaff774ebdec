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

template <class A, class L> inline L &poly2lsf_cm(const A &a, L &lsf)
{
  const int n = a.length;
  // A NaN spreads through the deflation to the end of the sum and difference
  // polynomials, where the root finder would take it for a zero.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(static_cast<double>(a.data[i])))
      DoriXError("poly2lsf:: the polynomial holds a non-finite value (NaN or Inf)\n");
  DoriXVector<double> a1(n + 1, 0.0);
  const double a0 = a.data[0];
  for (int i = 0; i < n; ++i)
    a1.data[i] = (a0 == 1.0) ? a.data[i] : a.data[i] / a0;
  DoriXVector<double> Dp(n + 1), Sp(n + 1);
  for (int i = 0; i <= n; ++i) {
    Dp.data[i] = a1.data[i] - a1.data[n - i];
    Sp.data[i] = a1.data[i] + a1.data[n - i];
  }
  DoriXVector<double> P, Q;
  if (n % 2) {
    const DoriXVectorAR<double, 2> dm{1, -1}, dp{1, 1};
    deconv(Dp, dm, P);
    deconv(Sp, dp, Q);
  } else {
    const DoriXVectorAR<double, 3> d2{1, 0, -1};
    deconv(Dp, d2, P);
    Q = Sp;
  }
  DoriXVector<cplx<double>> rP, rQ;
  base_algo::roots(P, rP);
  base_algo::roots(Q, rQ);
  DoriXVector<double> angles;
  for (int i = 0; i < rP.length; i += 2)
    angles.push_back(vec_fun::vec_angle<cplx<double>>::el(rP.data[i]));
  for (int i = 0; i < rQ.length; i += 2)
    angles.push_back(vec_fun::vec_angle<cplx<double>>::el(rQ.data[i]));
  const auto sorted = sort(angles);
  lsf.op_element_with_size_adjust(sorted, typename L::assign_op(), container_tag());
  return lsf;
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
inline L &poly2lsf_newton(const A &a, L &lsf, XS &xs, XD &xd, double tol, int maxiter, bool given)
{
  const int Lh = a.length;
  if (Lh % 2 == 0)
    DoriXError("poly2lsf_newton::Odd order not yet implemented");
  const int p = Lh - 1, n = p / 2;
  std::vector<double> F(static_cast<std::size_t>(n) + 1, 0.0),
      E(static_cast<std::size_t>(n) + 1, 0.0);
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

} // namespace sig_proc
} // namespace dorix

#endif
