// Reductions: sums, extremes and the position of the maximum, median,
// weighted median of value-weight pairs, n-th order differences.
#ifndef DORIX_DORIX_REDUCTIONS_H
#define DORIX_DORIX_REDUCTIONS_H

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

#include "dorix/dorix_containers.h"
#include "dorix/dorix_order.h"

namespace dorix {

struct comp_max {
  template <class T> bool operator()(const T &candidate, const T &current) const
  {
    return candidate > current;
  }
};
struct comp_min {
  template <class T> bool operator()(const T &candidate, const T &current) const
  {
    return candidate < current;
  }
};
struct value_tag {};
struct position_tag {};

namespace detail {
// Gives a result vector n elements along a dimension: a row for dimension 1,
// a column for dimension 2; a single element keeps its orientation.
template <class V> inline void size_along(V &out, int n, int dim)
{
  out.resize(n);
  if (n > 1)
    out.column = (dim != 1);
}

} // namespace detail

// Sum of all elements of a vector-like source, in the element type, in order.
template <class X,
          class = std::enable_if_t<is_dorix_operand<X>::value && !is_matrix_like<X>::value>>
inline auto sum(const X &x)
{
  const auto &h = make_handle(x);
  using T = typename std::decay_t<decltype(h)>::value_type;
  T s = T(0);
  const int n = h.rows() * h.cols();
  for (int i = 0; i < n; ++i)
    s = s + h.elem(i);
  return s;
}

// Column sums (dim 1) or row sums (dim 2) of a matrix-like source into out.
template <class X, class V> inline V &sum(const X &x, V &out, int dim)
{
  const auto &h = make_handle(x);
  using T = typename V::value_type;
  const int r = h.rows(), c = h.cols();
  if (dim == 1) {
    detail::size_along(out, c, 1);
    for (int j = 0; j < c; ++j) {
      T s = T(0);
      for (int i = 0; i < r; ++i)
        s = s + h.elem(j * r + i);
      out.data[j] = s;
    }
  } else {
    out.resize(0);
    out.text = false;
    detail::size_along(out, r, 2);
    for (int i = 0; i < r; ++i)
      out.data[i] = T(0);
    for (int j = 0; j < c; ++j)
      for (int i = 0; i < r; ++i)
        out.data[i] = out.data[i] + h.elem(j * r + i);
  }
  return out;
}

template <class X, class = std::enable_if_t<is_matrix_like<X>::value>>
inline DoriXVector<typename handle_t<X>::value_type> sum(const X &x, int dim = 1)
{
  DoriXVector<typename handle_t<X>::value_type> out;
  sum(x, out, dim);
  return out;
}

// Extremes of each column (dim 1) or row (dim 2) of a matrix into out.
template <class T, bool DC, class V, class Cmp>
inline V &extremes(const DoriXMatrixT<T, DC> &m, V &out, int dim, Cmp cmp)
{
  const int ld = *m.leading_dim;
  if (dim == 1) {
    detail::size_along(out, m.cols, 1);
    for (int j = 0; j < m.cols; ++j) {
      if (m.rows <= 0)
        DoriXError("min/max_elem called for empty vector \n");
      const T *col = m.data + static_cast<std::ptrdiff_t>(j) * ld;
      T best = col[0];
      for (int i = 1; i < m.rows; ++i)
        if (cmp(col[i], best))
          best = col[i];
      out.data[j] = best;
    }
  } else {
    detail::size_along(out, m.rows, 2);
    for (int i = 0; i < m.rows; ++i) {
      if (m.cols <= 0)
        DoriXError("min/max_elem called for empty vector \n");
      T best = m.data[i];
      for (int j = 1; j < m.cols; ++j) {
        const T v = m.data[i + static_cast<std::ptrdiff_t>(j) * ld];
        if (cmp(v, best))
          best = v;
      }
      out.data[i] = best;
    }
  }
  return out;
}

// Extreme value (value tag) or its 0-based position (position tag) over the
// elements in column-major order; the first of equal extremes wins, NaN never.
template <class X, class Cmp> inline auto get_elem(const X &x, Cmp cmp, value_tag)
{
  const auto &h = make_handle(x);
  const int n = h.rows() * h.cols();
  if (n <= 0)
    DoriXError(detail::is_container_source<X>() ? "min/max_elem called for empty vector \n"
                                                : "min/max_elem called for empty expression \n");
  typename std::decay_t<decltype(h)>::value_type best = h.elem(0);
  for (int i = 1; i < n; ++i) {
    const auto v = h.elem(i);
    if (cmp(v, best))
      best = v;
  }
  return best;
}
template <class X, class Cmp> inline int get_elem(const X &x, Cmp cmp, position_tag)
{
  const auto &h = make_handle(x);
  const int n = h.rows() * h.cols();
  if (n <= 0)
    DoriXError("min/max_elem called for empty expression \n");
  auto best = h.elem(0);
  int pos = 0;
  for (int i = 1; i < n; ++i) {
    const auto v = h.elem(i);
    if (cmp(v, best)) {
      best = v;
      pos = i;
    }
  }
  return pos;
}

template <class X, class = std::enable_if_t<is_dorix_operand<X>::value>>
inline auto max_elem(const X &x)
{
  return get_elem(x, comp_max(), value_tag());
}
template <class X, class = std::enable_if_t<is_dorix_operand<X>::value>>
inline auto min_elem(const X &x)
{
  return get_elem(x, comp_min(), value_tag());
}
// Largest (smallest) element of each column of a matrix, as a row.
template <class T, bool DC> inline DoriXVector<T> max(const DoriXMatrixT<T, DC> &m, int dim = 1)
{
  DoriXVector<T> out;
  return extremes(m, out, dim, comp_max());
}
template <class T, bool DC> inline DoriXVector<T> min(const DoriXMatrixT<T, DC> &m, int dim = 1)
{
  DoriXVector<T> out;
  return extremes(m, out, dim, comp_min());
}

// Median of all elements (NaN ordered after every number); NaN when empty.
template <class V, class T> inline T &median(const V &v, T &out)
{
  const int n = v.length;
  if (n == 0) {
    out = std::numeric_limits<T>::quiet_NaN();
    return out;
  }
  DoriXVector<T> w(n);
  for (int i = 0; i < n; ++i)
    w.data[i] = static_cast<T>(v.data[i]);
  const int keep = n / 2 + 1;
  std::partial_sort(w.data, w.data + keep, w.data + n, detail::less_nan_last<T>);
  if (n % 2)
    out = w.data[keep - 1];
  else
    out = (w.data[n / 2 - 1] + w.data[n / 2]) * T(0.5);
  return out;
}

namespace base_algo {

// Ordering key of a pair's value: the value itself, or a record's first field
// through an overload of wmedian_key found by argument lookup.
template <class V, class = std::enable_if_t<std::is_arithmetic<V>::value>>
inline V wmedian_key(const V &v)
{
  return v;
}

// Compares the pairs' values (first members) ascending, NaN last.
struct CMP_struct {
  template <class P> bool operator()(const P &a, const P &b) const
  {
    return detail::less_nan_last(wmedian_key(a.first), wmedian_key(b.first));
  }
};

} // namespace base_algo

// Weighted median of n (value, weight) pairs; the pairs are sorted in place.
template <class P, class V, class Cmp = base_algo::CMP_struct>
inline V &wmedian_from_pairs(P *pairs, int n, V &out, Cmp cmp = Cmp())
{
  std::sort(pairs, pairs + n, cmp);
  float W = 0.0f;
  for (int i = 0; i < n; ++i)
    W += static_cast<float>(pairs[i].second);
  if (n <= 0 || W == 0.0f)
    DoriXError("dorix::wmedian::input weights are zero");
  const float h = W * 0.5f;
  double c = 0.0;
  float mprev = 0.0f;
  for (int j = 0; j < n; ++j) {
    const double wj = static_cast<double>(pairs[j].second);
    c += wj;
    const float mj = static_cast<float>(c - wj * 0.5);
    if (mj >= h) {
      const auto &vj = pairs[j].first;
      const auto &vp = pairs[j > 0 ? j - 1 : 0].first;
      const float d = mj - mprev;
      out = ((h - mprev) / d) * vj + ((mj - h) / d) * vp;
      return out;
    }
    mprev = mj;
  }
  return out;
}

// n-th order differences of a vector-like source (slices read with their step).
template <class X>
inline DoriXVector<typename handle_t<X>::value_type> diff(const X &x, int order = 1)
{
  using T = typename handle_t<X>::value_type;
  const auto &h = make_handle(x);
  const int len = h.rows() * h.cols();
  const bool xcol = h.rows() > 1 && h.cols() == 1;
  DoriXVector<T> out;
  auto orient = [&](int L) {
    if (L > 1)
      out.column = xcol;
  };
  const int L0 = len > 1 ? len - 1 : 0;
  out.resize(xcol ? L0 : 1, xcol ? 1 : L0);
  orient(L0);
  for (int k = 0; k < L0; ++k)
    out.data[k] = h.elem(k + 1) - h.elem(k);
  for (int pass = 1; pass < order; ++pass) {
    const int L = out.length;
    if (L == 0)
      break;
    for (int k = 0; k + 1 < L; ++k)
      out.data[k] = out.data[k + 1] - out.data[k];
    const bool col = out.column;
    out.resize(L - 1);
    out.column = col;
    orient(L - 1);
  }
  return out;
}

// The position of the extreme and its value.
template <class X, class Cmp, class V>
inline int get_elem(const X &x, Cmp cmp, position_tag, V &value)
{
  const int pos = get_elem(x, cmp, position_tag());
  value = make_handle(x).elem(pos);
  return pos;
}

// The names under which the library's callers find the reductions.
namespace basic_ops {
using dorix::max;
using dorix::min;
using dorix::sum;
using dorix::wmedian_from_pairs;
// Largest (smallest) of all elements of a vector-like operand.
template <class X,
          class = std::enable_if_t<is_dorix_operand<X>::value && !is_matrix_like<X>::value>>
inline auto max(const X &x)
{
  return get_elem(x, comp_max(), value_tag());
}
template <class X,
          class = std::enable_if_t<is_dorix_operand<X>::value && !is_matrix_like<X>::value>>
inline auto min(const X &x)
{
  return get_elem(x, comp_min(), value_tag());
}
namespace helper_median {
using dorix::median;
}
namespace mima_supp {
using dorix::get_elem;
}
} // namespace basic_ops

} // namespace dorix

#endif
