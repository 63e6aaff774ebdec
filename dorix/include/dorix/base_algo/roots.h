// Polynomial roots (companion-matrix eigenvalues), Leja ordering, expansion
// from roots and power-of-two normalisation.
#ifndef DORIX_BASE_ALGO_ROOTS_H
#define DORIX_BASE_ALGO_ROOTS_H

#include <cmath>
#include <string>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "dorix/lapack_interface.h"

namespace dorix {

namespace detail {
// Magnitude without intermediate overflow (complex) or plain absolute value.
template <class T> inline double magnitude(const T &x)
{
  if constexpr (is_cplx<T>::value)
    return static_cast<double>(vec_fun::vec_abs<T>::el(x));
  else
    return std::fabs(static_cast<double>(x));
}
} // namespace detail

namespace base_algo {

// Work space of roots: kept between calls, so that a polynomial no longer
// than the ones before allocates nothing.
struct RootsWork {
  std::vector<double> c, A, V, work, wr, wi;
  // Room for polynomials of up to n coefficients.
  void reserve(int n)
  {
    const std::size_t m = static_cast<std::size_t>(n < 1 ? 1 : n);
    c.reserve(m);
    A.reserve(m * m);
    V.reserve(m * m);
    work.reserve(static_cast<std::size_t>(dorix_lapack_interface::geev_lwork(static_cast<int>(m))));
    wr.reserve(m);
    wi.reserve(m);
  }
};

// Roots of p (highest power first) into r: the zero roots first, then the
// eigenvalues of the companion matrix in the order LAPACK returns them.
template <class P, class R> inline R &roots(const P &p, R &r, RootsWork &ws)
{
  const int n = p.length;
  std::vector<double> &c = ws.c;
  c.assign(p.data, p.data + n);
  if (r.length != n - 1)
    r.resize(n - 1 < 0 ? 0 : n - 1);
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i)
    if (c[static_cast<std::size_t>(i)] != 0 && !std::isnan(c[static_cast<std::size_t>(i)])) {
      if (first < 0)
        first = i;
      last = i;
    }
  if (first < 0) {
    r.resize(0);
    return r;
  }
  const int g = last - first + 1;
  const int m = n - 1 - last;
  for (int i = 0; i < m; ++i)
    r.data[i] = cplx<double>(0, 0);
  if (g >= 2) {
    const int L = g - 1;
    const std::size_t LL = static_cast<std::size_t>(L) * static_cast<std::size_t>(L);
    const double c0 = c[static_cast<std::size_t>(first)];
    ws.A.assign(LL, 0.0);
    ws.V.assign(LL, 0.0);
    double *A = ws.A.data();
    for (int j = 0; j < L; ++j)
      A[static_cast<std::size_t>(j) * L] = -(c[static_cast<std::size_t>(first + j + 1)] / c0);
    for (int i = 0; i + 1 < L; ++i)
      A[static_cast<std::size_t>(i) * L + i + 1] = 1.0;
    dorix_lapack_interface::require_finite("roots", A, LL);
    const int lwork = dorix_lapack_interface::geev_lwork(L);
    ws.work.resize(static_cast<std::size_t>(lwork));
    ws.wr.resize(static_cast<std::size_t>(L));
    ws.wi.resize(static_cast<std::size_t>(L));
    int info = 0;
    dorix_lapack_interface::geev('N', 'V', L, A, L, r.data + m, nullptr, L, ws.V.data(), L,
                                 ws.work.data(), lwork, ws.wr.data(), ws.wi.data(), info);
    if (info != 0)
      DoriXError("roots:: LAPACK dgeev_ failed with info " + std::to_string(info) + "\n");
  }
  return r;
}

template <class P, class R> inline R &roots(const P &p, R &r)
{
  RootsWork ws;
  return roots(p, r, ws);
}

// y = x scale, scale the power of two nearest (on a log scale) to
// 1 / sqrt(max |x| min |x|), zeros skipped for the minimum.
template <class X, class Y> inline Y &normalize_pow2(const X &x, Y &y, double &scale)
{
  const auto &h = make_handle(x);
  const int n = h.rows() * h.cols();
  if (n <= 0)
    DoriXError("Length of the vector to normalize needs to be greater than zero.");
  double hi = 0, lo = std::numeric_limits<double>::infinity(),
         lo_pos = std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    const double a = detail::magnitude(h.elem(i));
    if (a > hi)
      hi = a;
    if (a < lo)
      lo = a;
    if (a > 0 && a < lo_pos)
      lo_pos = a;
  }
  if (hi == 0) {
    scale = 1.0;
    y = x * 1.0;
    return y;
  }
  if (lo == 0)
    lo = lo_pos;
  double k = std::round(std::log2(1.0 / std::exp((std::log(hi) + std::log(lo)) * 0.5)));
  // An infinite or NaN magnitude leaves nothing to balance: no scaling.
  if (!std::isfinite(k))
    k = 0;
  scale = std::ldexp(1.0, static_cast<int>(k));
  y = x * scale;
  return y;
}

// Expands the monic polynomial with roots r into c (real parts kept); w is
// the work vector.
template <class R, class C> inline C &poly_LO(const R &r, C &c, DoriXVector<cplx<double>> &w)
{
  const int N = r.length;
  w.column = false;
  w.resize(N + 1);
  for (int k = 0; k <= N; ++k)
    w.data[k] = cplx<double>(0, 0);
  w.data[0] = cplx<double>(1, 0);
  for (int k = 0; k < N; ++k)
    for (int j = k + 1; j >= 1; --j)
      w.data[j] = w.data[j] - r.data[k] * w.data[j - 1];
  c = real(w);
  return c;
}

template <class R, class C> inline C &poly_LO(const R &r, C &c)
{
  DoriXVector<cplx<double>> w;
  return poly_LO(r, c, w);
}

} // namespace base_algo

namespace sig_proc {

// Work space of leja.
struct LejaWork {
  DoriXVector<int> v, rest;
  DoriXVector<cplx<double>> z;
  DoriXVector<double> D;
  void reserve(int n)
  {
    v.reserve(n);
    rest.reserve(n);
    z.reserve(n);
    D.reserve(n);
  }
};

// The values of x in Leja order: the largest magnitude first, then each one
// maximising the product of its distances to those already chosen.
template <class X, class Y> inline Y &leja(const X &x, Y &y, bool normalise, LejaWork &ws)
{
  const int n = x.length;
  if (y.length != n)
    y.resize(n);
  DoriXVector<int> &v = ws.v;
  v.resize(n);
  for (int i = 0; i < n; ++i)
    v.data[i] = i;
  DoriXVector<cplx<double>> &z = ws.z;
  z.column = false;
  double s = 1.0;
  if (normalise)
    base_algo::normalize_pow2(x, z, s);
  else
    z.op_element_with_size_adjust(x, typename DoriXVector<cplx<double>>::assign_op(),
                                  container_tag());
  if (n == 0)
    DoriXError("min/max_elem called for empty expression \n");
  int i0 = 0;
  double best = detail::magnitude(z.data[0]);
  for (int i = 1; i < n; ++i) {
    const double a = detail::magnitude(z.data[i]);
    if (a > best) {
      best = a;
      i0 = i;
    }
  }
  y.data[0] = z.data[i0];
  DoriXVector<double> &D = ws.D;
  D.resize(n);
  for (int j = 0; j < n; ++j)
    D.data[j] = detail::magnitude(z.data[i0] - z.data[j]);
  int count = n;
  auto remove = [&](int pos) {
    for (int k = pos; k + 1 < count; ++k)
      v.data[k] = v.data[k + 1];
    --count;
  };
  remove(i0);
  for (int i = 1; i < n; ++i) {
    int G = 0;
    for (int j = 1; j < count; ++j)
      if (D.data[v.data[j]] > D.data[v.data[G]])
        G = j;
    const cplx<double> zg = z.data[v.data[G]];
    y.data[i] = zg;
    for (int j = 0; j < count; ++j)
      D.data[v.data[j]] = D.data[v.data[j]] * detail::magnitude(zg - z.data[v.data[j]]);
    remove(G);
    if (count > 0 && normalise && i % 10 == 0) {
      DoriXVector<int> &rest = ws.rest;
      rest.resize(count);
      for (int j = 0; j < count; ++j)
        rest.data[j] = v.data[j];
      auto view = D(rest);
      double dropped;
      base_algo::normalize_pow2(view, view, dropped);
    }
  }
  if (normalise)
    for (int i = 0; i < n; ++i)
      y.data[i] = y.data[i] / s;
  return y;
}

template <class X, class Y> inline Y &leja(const X &x, Y &y, bool normalise)
{
  LejaWork ws;
  return leja(x, y, normalise, ws);
}

} // namespace sig_proc
} // namespace dorix

#endif
