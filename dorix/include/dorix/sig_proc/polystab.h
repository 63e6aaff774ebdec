// Polynomial stabilisation: roots outside the unit circle reflected inside;
// the table form also limits each root's bandwidth by a break-point table.
#ifndef DORIX_SIG_PROC_POLYSTAB_H
#define DORIX_SIG_PROC_POLYSTAB_H

#include <cmath>

#include "dorix/base_algo/interp1.h"
#include "dorix/base_algo/roots.h"

namespace dorix {
namespace sig_proc {

namespace detail_stab {
// b = a: a copy unless b is a.
template <class A, class B> inline void copy_polynomial(const A &a, B &b)
{
  if (static_cast<const void *>(&b) == static_cast<const void *>(&a) ||
      (a.data && b.data == a.data))
    return;
  b.column = a.column;
  b.text = a.text;
  b.resize(a.length);
  for (int i = 0; i < a.length; ++i)
    b.data[i] = a.data[i];
}

// Reflects every root of magnitude above 1 to 1 / conj(root); true when any was.
inline bool reflect(DoriXVector<cplx<double>> &v)
{
  bool any = false;
  for (int k = 0; k < v.length; ++k) {
    const cplx<double> z = v.data[k];
    if (dorix::detail::magnitude(z) > 1.0) {
      v.data[k] = z * (1.0 / (z.re * z.re + z.im * z.im));
      any = true;
    }
  }
  return any;
}

// Work space of polystab: roots, their Leja order and the expansion.
struct PolystabWork {
  DoriXVector<cplx<double>> v, ordered, expansion;
  base_algo::RootsWork roots;
  LejaWork leja;
  // Room for polynomials of up to n coefficients.
  void reserve(int n)
  {
    v.reserve(n);
    ordered.reserve(n);
    expansion.reserve(n + 1);
    roots.reserve(n);
    leja.reserve(n);
  }
};

template <class B> inline void rebuild(const DoriXVector<cplx<double>> &v, B &b, PolystabWork &ws)
{
  leja(v, ws.ordered, true, ws.leja);
  base_algo::poly_LO(ws.ordered, b, ws.expansion);
}
} // namespace detail_stab

using detail_stab::PolystabWork;

// Minimum-phase version of a into b (b may be a), in the work space ws.
template <class A, class B> inline B &polystab(const A &a, B &b, PolystabWork &ws)
{
  base_algo::roots(a, ws.v, ws.roots);
  if (!detail_stab::reflect(ws.v)) {
    detail_stab::copy_polynomial(a, b);
    return b;
  }
  detail_stab::rebuild(ws.v, b, ws);
  return b;
}

// Minimum-phase version of a into b (b may be a).
template <class A, class B> inline B &polystab(const A &a, B &b)
{
  PolystabWork ws;
  return polystab(a, b, ws);
}

// As above, then every root pulled to the radius at which its bandwidth
// reaches the table's minimum at its frequency (table: column 0 frequency,
// column 1 bandwidth, radians per sample). A root below the real axis is
// looked up at |angle|, so a conjugate pair stays conjugate.
template <class A, class T, bool DC, class B>
inline B &polystab(const A &a, const DoriXMatrixT<T, DC> &table, B &b)
{
  DoriXVector<cplx<double>> v;
  base_algo::roots(a, v);
  bool changed = detail_stab::reflect(v);
  const int n = v.length;
  if (n > 0) {
    DoriXVector<double> theta(n), bw(n);
    for (int k = 0; k < n; ++k)
      theta.data[k] =
          std::fabs(static_cast<double>(vec_fun::vec_angle<cplx<double>>::el(v.data[k])));
    const int R = table.rows;
    VectorRange<const T> freq(table.data, R, true), width(table.data + *table.leading_dim, R, true);
    base_algo::interp1m_ns(freq, width, theta, bw);
    for (int k = 0; k < n; ++k) {
      const double c = 2.0 - std::cos(bw.data[k] / 2.0);
      const double rhomax = c - std::sqrt(c * c - 1.0);
      const double rho = dorix::detail::magnitude(v.data[k]);
      if (rho > rhomax) {
        v.data[k] = v.data[k] * (rhomax / rho);
        changed = true;
      }
    }
  }
  if (!changed) {
    detail_stab::copy_polynomial(a, b);
    return b;
  }
  PolystabWork ws;
  detail_stab::rebuild(v, b, ws);
  return b;
}

} // namespace sig_proc
} // namespace dorix

#endif
