// Rational transfer functions: IIR filtering with a carried state (transposed
// direct form), filtering from a zero state, polynomial division.
#ifndef DORIX_SIG_PROC_FILTER_H
#define DORIX_SIG_PROC_FILTER_H

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "dorix/dorix_containers.h"

namespace dorix {
namespace sig_proc {

namespace {
// Writes the filter's size message to the standard error stream.
inline void VEPRINTF(const char *, int in_size, int out_size)
{
  std::fprintf(stderr, "filter_vec:: input size %d does not fit in output container of size %d \n",
               in_size, out_size);
}
} // namespace

namespace detail_filter {
// b / a[0] and a / a[0] when a[0] differs from 1 by more than 2^-52.
template <class B, class A> struct Normalised {
  using T = double;
  DoriXVector<T> bs, as;
  const T *b = nullptr;
  const T *a = nullptr;
  int nb = 0, na = 0;
  Normalised(const B &bv, const A &av) : nb(bv.length), na(av.length)
  {
    const T a0 = static_cast<T>(av.data[0]);
    const bool scale = std::fabs(a0 - 1.0) > 2.220446049250313e-16;
    const T k = scale ? a0 : T(1);
    if constexpr (std::is_same<std::decay_t<decltype(bv.data[0])>, T>::value) {
      b = bv.data;
    }
    if constexpr (std::is_same<std::decay_t<decltype(av.data[0])>, T>::value) {
      a = av.data;
    }
    if (scale || !b) {
      bs.resize(nb);
      for (int i = 0; i < nb; ++i)
        bs.data[i] = static_cast<T>(bv.data[i]) / k;
      b = bs.data;
    }
    if (scale || !a) {
      as.resize(na);
      as.data[0] = a0;
      for (int i = 1; i < na; ++i)
        as.data[i] = static_cast<T>(av.data[i]) / k;
      a = as.data;
    }
  }
};
} // namespace detail_filter

// Filters x through b(z) / a(z) into y (elements 0..N-1), with the state z
// (at least max(nb, na) - 1 elements) carried in and out.
template <class B, class A, class X, class Z, class Y>
inline Y &filter_vec(const B &b, const A &a, const X &x, Z &z, Y &y)
{
  const auto &hx = make_handle(x);
  const int N = hx.rows() * hx.cols();
  const int nb = b.length, na = a.length;
  if (nb < 1 || na < 1)
    DoriXError("filter_vec:: empty coefficient vector\n");
  if (a.data[0] == 0)
    DoriXError("filter_vec:: first feedback coefficient is zero\n");
  const int L = z.length;
  if ((nb > 1 || na > 1) && L < (nb > na ? nb : na) - 1)
    DoriXError("filter_vec:: state vector too short\n");
  if (y.length < N) {
    VEPRINTF("", N, y.length);
    DoriXError("ERROR:: output vector size too small \n");
  }
  detail_filter::Normalised<B, A> c(b, a);
  if (nb <= 1 && na <= 1) {
    y = c.b[0] * x;
    return y;
  }
  auto *zd = z.data;
  for (int k = 0; k < N; ++k) {
    const double v = static_cast<double>(hx.elem(k));
    const double yk = c.b[0] * v + zd[0];
    y[k] = yk;
    for (int i = 0; i + 1 < L; ++i)
      zd[i] = zd[i + 1];
    zd[L - 1] = 0;
    if (nb == na) {
      for (int i = 0; i < nb - 1; ++i)
        zd[i] = c.b[i + 1] * v - c.a[i + 1] * yk + zd[i];
    } else {
      for (int i = 0; i < nb - 1; ++i)
        zd[i] = zd[i] + c.b[i + 1] * v;
      for (int i = 0; i < na - 1; ++i)
        zd[i] = zd[i] - c.a[i + 1] * yk;
    }
  }
  return y;
}

// FIR filter with real coefficients b over a complex sequence x into y
// (elements 0..N-1), transposed direct form with the delays in state, whose
// length m is the order. One coefficient: y = b0 x (the assignment of y).
template <class B, class X, class S, class Y>
inline Y &filter_vec(const B &b, const X &x, S &state, Y &y)
{
  const auto &hx = make_handle(x);
  const int N = hx.rows() * hx.cols();
  if (y.length < N) {
    VEPRINTF("", N, y.length);
    DoriXError("ERROR:: output vector size too small \n");
  }
  const int nb = b.length;
  if (nb < 2) {
    if (nb < 1)
      DoriXError("filter_vec:: empty coefficient vector\n");
    if constexpr (helper::is_any_vector<Y>::value) {
      y = b.data[0] * x;
    } else {
      // A view keeps its length; only the input's N elements are written.
      if (hx.rows() > 1 && hx.cols() > 1)
        dorix::detail::orientation_error("VectorSlice:: ");
      y.column = dorix::detail::orientation_of(hx.rows(), hx.cols(), y.column);
      y.text = false;
      for (int i = 0; i < N; ++i)
        helper::store_element(
            y[i],
            vec_fun::vec_multiply<std::decay_t<decltype(b.data[0])>,
                                  std::decay_t<decltype(hx.elem(0))>>::el(b.data[0], hx.elem(i)));
    }
    return y;
  }
  const int m = state.length;
  if (m < 1 || m > nb - 1)
    DoriXError("filter_vec:: state length must be the number of coefficients minus one\n");
  using C = std::decay_t<decltype(state.data[0])>;
  using R = std::decay_t<decltype(b.data[0])>;
  C *z = state.data;
  for (int i = 0; i < N; ++i) {
    const C xi = dorix::detail::convert<C>(hx.elem(i));
    const R b0 = b.data[0];
    y[i] = C(b0 * xi.re + z[0].re, b0 * xi.im + z[0].im);
    for (int j = 1; j < m; ++j)
      z[j - 1] = C(b.data[j] * xi.re + z[j].re, b.data[j] * xi.im + z[j].im);
    z[m - 1] = C(b.data[m] * xi.re, b.data[m] * xi.im);
  }
  return y;
}

// Filters x from a zero state into a new vector (a column when x has more than one row).
template <class B, class A, class X>
inline DoriXVector<double> filter(const B &b, const A &a, const X &x)
{
  const auto &hx = make_handle(x);
  const int N = hx.rows() * hx.cols();
  const int L = (b.length > a.length ? b.length : a.length) - 1;
  DoriXVector<double> z(L > 0 ? L : 0, 0.0);
  DoriXVector<double> y(N, 0.0);
  if (hx.rows() > 1)
    y.column = true;
  filter_vec(b, a, x, z, y);
  return y;
}

// Quotient of the polynomials b / a (highest power first) into q.
template <class B, class A, class Q> inline Q &deconv(const B &b, const A &a, Q &q)
{
  const int nb = b.length, na = a.length;
  if (nb < na) {
    for (int i = 0; i < q.length; ++i)
      q.data[i] = 0;
    return q;
  }
  const auto impulse = horzcat(1, constant_matrix(0.0, 1, nb - na));
  DoriXVector<double> y = filter(b, a, impulse);
  q.column = y.column;
  q.text = y.text;
  q.resize(y.length);
  for (int i = 0; i < y.length; ++i)
    q.data[i] = y.data[i];
  return q;
}

} // namespace sig_proc
} // namespace dorix

#endif
