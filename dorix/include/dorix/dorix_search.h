// Searching and sorting: positions of true elements, sorting permutations,
// sorted copies, histogram counts.
#ifndef DORIX_DORIX_SEARCH_H
#define DORIX_DORIX_SEARCH_H

#include <algorithm>
#include <type_traits>

#include "dorix/dorix_containers.h"
#include "dorix/dorix_order.h"

namespace dorix {

// Positions (column-major) of the true or non-zero elements; a column when
// the source has more than one row.
template <class X, class = std::enable_if_t<is_dorix_operand<X>::value>>
inline DoriXVector<int> find(const X &x)
{
  const auto &h = make_handle(x);
  const int r = h.rows(), c = h.cols(), n = r * c;
  DoriXVector<int> out;
  out.storage->reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i)
    if (static_cast<bool>(h.elem(i)))
      out.push_back(i);
  out.column = r > 1;
  out.text = false;
  return out;
}

// Positions where a predicate of the element (as a double) holds; a column.
template <class V, class Pred, class = std::enable_if_t<!is_dorix_operand<Pred>::value>>
inline DoriXVector<int> find(const V &v, Pred pred)
{
  DoriXVector<int> out;
  out.storage->reserve(static_cast<std::size_t>(v.length > 0 ? v.length / 10 : 0));
  for (int i = 0; i < v.length; ++i)
    if (pred(static_cast<double>(v[i])))
      out.push_back(i);
  out.column = true;
  return out;
}

namespace base_algo {

using dorix::find;

// Sorts positions 0..n-1 by the values v.elem(i): ascending (or descending),
// NaN after every number, equal values by increasing position.
template <class H> inline void sort_positions(int *p, int n, const H &v, bool descending)
{
  if (descending)
    std::sort(p, p + n, [&v](int a, int b) {
      const auto x = v.elem(a), y = v.elem(b);
      if (detail::greater_nan_last(x, y))
        return true;
      if (detail::greater_nan_last(y, x))
        return false;
      return a < b;
    });
  else
    std::sort(p, p + n, [&v](int a, int b) {
      const auto x = v.elem(a), y = v.elem(b);
      if (detail::less_nan_last(x, y))
        return true;
      if (detail::less_nan_last(y, x))
        return false;
      return a < b;
    });
}

// Permutation that sorts x along dimension dim (1: a column, 2: a row);
// equal values keep increasing positions, NaN comes after every number.
template <class X, class IV>
inline IV &sortind(const X &x, IV &p, int dim = 1, const char *mode = nullptr)
{
  const auto &h = make_handle(x);
  const int r = h.rows(), c = h.cols(), n = r * c;
  p.resize(r, c);
  p.column = (r != 1) ? true : (c != 1 ? false : p.column);
  p.text = false;
  for (int i = 0; i < n; ++i)
    p.data[i] = i;
  const bool is_column = r > 1 && c == 1, is_row = r == 1 && c > 1;
  if ((dim != 1 && is_column) || (dim == 1 && is_row) || n <= 1)
    return p;
  using T = typename std::decay_t<decltype(h)>::value_type;
  if constexpr (detail::is_container_source<X>()) {
    sort_positions(p.data, n, h, detail::is_descending(mode));
  } else {
    // An expression is evaluated once, into a temporary.
    DoriXVector<T> vals(n);
    for (int i = 0; i < n; ++i)
      vals.data[i] = h.elem(i);
    sort_positions(p.data, n, make_handle(vals), detail::is_descending(mode));
  }
  return p;
}

// Sorted copy of x in y with the permutation in p.
template <class X, class Y, class IV>
inline void sort(const X &x, Y &y, IV &p, const char *mode = nullptr)
{
  if (static_cast<const void *>(&x) == static_cast<const void *>(&y) ||
      (x.data && static_cast<const void *>(x.data) == static_cast<const void *>(y.data)))
    throw dorix::error(
        "dorix::error",
        "sort (const Tin& datain, Tout& dataout, Tind& outind...) called with inplace arguments\n");
  const auto &h = make_handle(x);
  const int r = h.rows(), c = h.cols(), n = r * c;
  const int dim = (r > 1 && c == 1) ? 1 : 2;
  sortind(x, p, dim, mode);
  y.resize(r, c);
  for (int k = 0; k < n; ++k)
    y.data[k] = static_cast<typename Y::value_type>(h.elem(p.data[k]));
}

// Ascending copy of a double vector as a matrix shaped like it.
template <class T, bool DC> inline DoriXMatrix<T> sort(const DoriXVectorT<T, DC> &x)
{
  DoriXMatrix<T> m(x.column ? x.length : 1, x.column ? 1 : x.length, T());
  if (x.length == 0) {
    m.resize(0, 1, T());
    return m;
  }
  std::copy(x.data, x.data + x.length, m.data);
  std::sort(m.data, m.data + x.length, detail::less_nan_last<T>);
  return m;
}

// Adds the bin counts of x over the edges e to c: e[k] <= v < e[k+1] counts
// in bin k, v == e[m-1] in bin m-1; other values are ignored.
template <class X, class E, class C>
inline C &histc(const X &x, const E &e, C &c, bool clear = true)
{
  const int m = e.length;
  if (m != c.length)
    DoriXError("histc:: edge and output array must have the same number of elements!");
  if (m > 0 && clear)
    for (int k = 0; k < m; ++k)
      c.data[k] = 0;
  if (x.length == 0 || m == 0)
    return c;
  for (int i = 0; i < x.length; ++i) {
    const auto v = x.data[i];
    if (v == e.data[m - 1]) {
      ++c.data[m - 1];
    } else if (m >= 2 && e.data[0] <= v && v < e.data[m - 1]) {
      int lo = 0;
      if (m > 2) {
        int hi = m - 1;
        while (hi - lo > 1) {
          const int mid = (lo + hi) / 2;
          if (v >= e.data[mid])
            lo = mid;
          else
            hi = mid;
        }
      }
      ++c.data[lo];
    }
  }
  return c;
}

} // namespace base_algo

using base_algo::histc;
using base_algo::sort;
using base_algo::sortind;

} // namespace dorix

#endif
