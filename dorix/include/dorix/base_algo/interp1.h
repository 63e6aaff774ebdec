// Linear interpolation: interp1q (out-of-range value outside), interp1m
// (clamped, merging pass over sorted queries; scalar form by bisection) and
// interp1m_ns (clamped, unsorted queries by bisection).
#ifndef DORIX_BASE_ALGO_INTERP1_H
#define DORIX_BASE_ALGO_INTERP1_H

#include <limits>
#include <type_traits>

#include "dorix/dorix_containers.h"
#include "dorix/dorix_search.h"

namespace dorix {
namespace base_algo {

namespace detail_interp {
// Picks the type to calculate in: integers become float, because a point between two integer
// abscissae needs a fraction. Other types stay as they are.
template <class T> struct widen_int {
  using type = T;
};
template <> struct widen_int<int> {
  using type = float;
};
template <> struct widen_int<short> {
  using type = float;
};
template <> struct widen_int<long> {
  using type = float;
};

// Interval test: the width must exceed the machine epsilon of the abscissae.
template <class XT> inline bool wide_enough(const XT &w)
{
  // For floating types the limit is absolute and does not scale with the abscissae: float points
  // closer than about 1.2e-7 count as one point.
  if constexpr (std::is_integral<XT>::value)
    return w > 0;
  else
    return w > std::numeric_limits<XT>::epsilon();
}

template <class Out> inline void shape_output(Out &out, int qr, int qc)
{
  out.resize(qr, qc);
}
} // namespace detail_interp

constexpr double interp1q_out_of_range = 1.7976931348623157e308;

// Interpolation of y(x) at xi, any query order; outside [x0, x(n-1)] the
// largest finite double.
template <class X, class Y, class Q>
inline DoriXVector<double> interp1q(const X &x, const Y &y, const Q &xi)
{
  const auto &hx = make_handle(x);
  const auto &hy = make_handle(y);
  const auto &hq = make_handle(xi);
  const int n = hx.rows() * hx.cols();
  const int m = hq.rows() * hq.cols();
  // The result starts out filled with the out-of-range value, so the early returns and skipped
  // queries below need no further write.
  DoriXVector<double> out(m, interp1q_out_of_range, dorix::detail::orientation_like(xi));
  auto value = [&](int lo, double q) {
    const auto dy = hy.elem(lo + 1) - hy.elem(lo);
    const auto dq = static_cast<std::decay_t<decltype(hx.elem(0))>>(q) - hx.elem(lo);
    const auto dx = hx.elem(lo + 1) - hx.elem(lo);
    return static_cast<double>(hy.elem(lo)) +
           (static_cast<double>(dy) * static_cast<double>(dq)) / static_cast<double>(dx);
  };
  if (m == 1) {
    const double q = static_cast<double>(hq.elem(0));
    // r becomes the index of the last abscissa not above q, which is the lower end of the interval
    // when x is ascending.
    int r = -1;
    for (int k = 0; k < n; ++k)
      if (static_cast<double>(hx.elem(k)) <= q)
        r = k;
    // Also catches an empty x, before the read of element n - 1 below.
    if (r < 0)
      return out;
    // The upper end belongs to the range: for x = {0, 1, 2} and q = 2, r goes from 2 to 1, and
    // interpolating in the last interval gives y(2). With a single abscissa r becomes -1 and the
    // point stays out of range.
    if (q == static_cast<double>(hx.elem(n - 1)))
      r = n - 2;
    if (r < 0 || r >= n - 1)
      return out;
    out.data[0] = value(r, q);
    return out;
  }
  if (m == 0)
    return out;
  // Ranks of the sorted query points among the abscissae.
  DoriXVector<double> xs;
  DoriXVector<int> p;
  DoriXVector<double> qd(m);
  for (int i = 0; i < m; ++i)
    qd.data[i] = static_cast<double>(hq.elem(i));
  sort(qd, xs, p, "ascend");
  // Abscissae and sorted queries are sorted together to find the intervals. For x = {0, 10, 20}
  // and xi = {15, 5} the merged order is 0, 5, 10, 15, 20. The abscissae are put in first, which
  // matters for a query equal to one of them.
  DoriXVector<double> all(n + m);
  for (int k = 0; k < n; ++k)
    all.data[k] = static_cast<double>(hx.elem(k));
  for (int k = 0; k < m; ++k)
    all.data[n + k] = xs.data[k];
  DoriXVector<double> sorted;
  DoriXVector<int> j;
  sort(all, sorted, j, "ascend");
  DoriXVector<int> rank(n + m);
  for (int i = 0; i < n + m; ++i)
    rank.data[j.data[i]] = i + 1;
  // r is the number of abscissae up to the query: its rank less the queries up to and including
  // itself. In the example 5 has rank 2, so r = 1, and 15 has rank 4, so r = 2. p takes the result
  // back to the original query order.
  DoriXVector<int> r(m);
  for (int k = 0; k < m; ++k)
    r.data[p.data[k]] = rank.data[n + k] - (k + 1);
  for (int i = 0; i < m; ++i) {
    if (n > 0 && qd.data[i] == static_cast<double>(hx.elem(n - 1)))
      r.data[i] = n - 1;
    if (r.data[i] > 0 && r.data[i] < n)
      out.data[i] = value(r.data[i] - 1, qd.data[i]);
  }
  return out;
}

// Container form: clamped interpolation at non-decreasing query points,
// written into out (which must hold at least one element per query point).
template <class X, class Y, class Q, class Out>
inline Out &interp1m(const X &xin, const Y &yin, const Q &q, Out &out)
{
  const auto &hx = make_handle(xin);
  const auto &hy = make_handle(yin);
  const auto &hq = make_handle(q);
  const int m = hq.rows() * hq.cols();
  if (out.length < m)
    DoriXError("interp1m: output container does not hold enough elements for the result!\n");
  if (m == 0)
    return out;
  const int n = hx.rows() * hx.cols();
  if (n != hy.rows() * hy.cols())
    DoriXError("interp1m: sizes of input containers xin and yin do not match!\n");
  if (n == 0)
    DoriXError("interp1m: nothing to interpolate, input containers xin is empty!\n");
  detail_interp::shape_output(out, hq.rows(), hq.cols());
  using XT = std::decay_t<decltype(hx.elem(0))>;
  using YT = std::decay_t<decltype(hy.elem(0))>;
  using QT = std::decay_t<decltype(hq.elem(0))>;
  using C = dorix::detail::promote_t<
      dorix::detail::promote_t<typename detail_interp::widen_int<XT>::type, YT>,
      typename detail_interp::widen_int<QT>::type>;
  using OT = std::decay_t<decltype(out[0])>;
  // One abscissa gives a constant. The loop runs over out.length, which can exceed m when out is a
  // VectorRange, whose two-argument resize leaves the length alone.
  if (n == 1) {
    for (int k = 0; k < out.length; ++k)
      out[k] = static_cast<OT>(hy.elem(0));
    return out;
  }
  int k = 0;
  const XT x0 = hx.elem(0);
  const YT y0 = hy.elem(0);
  for (; k < m; ++k) {
    const C qv = static_cast<C>(hq.elem(k));
    if (!(qv <= static_cast<C>(x0)))
      break;
    out[k] = static_cast<OT>(y0);
  }
  // Start with an interval of zero width at x0. From here on k and next move forward and do not go
  // back, giving one pass over both inputs. This is why the queries must not decrease: a smaller
  // one would be calculated from an interval that lies above it.
  XT xlo = x0, xhi = x0;
  YT ylo = y0, yhi = y0;
  int next = 1;
  for (; k < m; ++k) {
    const C qv = static_cast<C>(hq.elem(k));
    while (qv > static_cast<C>(xhi)) {
      // The abscissae are used up. As the queries ascend, the remaining ones lie beyond the end
      // too and take the last y.
      if (next >= n) {
        const YT last = hy.elem(n - 1);
        for (; k < m; ++k)
          out[k] = static_cast<OT>(last);
        return out;
      }
      xlo = xhi;
      ylo = yhi;
      xhi = hx.elem(next);
      yhi = hy.elem(next);
      ++next;
    }
    // Repeated abscissae would divide by zero, so the lower point's y is used. For x = {0, 10}, y
    // = {0, 100} and q = 5 the width is 10 and the result (5 * 0 + 5 * 100) / 10 = 50.
    const XT w = static_cast<XT>(xhi - xlo);
    if (detail_interp::wide_enough(w))
      out[k] = static_cast<OT>(((static_cast<C>(xhi) - qv) * static_cast<C>(ylo) +
                                (qv - static_cast<C>(xlo)) * static_cast<C>(yhi)) /
                               static_cast<C>(w));
    else
      out[k] = static_cast<OT>(ylo);
  }
  return out;
}

// Scalar form: the value at one query point, by bisection.
template <class X, class Y> inline auto interp1m(const X &xin, const Y &yin, double q)
{
  const auto &hx = make_handle(xin);
  const auto &hy = make_handle(yin);
  using XT = std::decay_t<decltype(hx.elem(0))>;
  const int n = hx.rows() * hx.cols();
  if (n != hy.rows() * hy.cols())
    DoriXError("interp1m: sizes of input containers xin and yin do not match!\n");
  if (n == 0)
    DoriXError("interp1m: nothing to interpolate, input container xin is empty!\n");
  if (n == 1 || q <= static_cast<double>(hx.elem(0)))
    return static_cast<XT>(hy.elem(0));
  // The loop keeps x(lo) < q, and q <= x(hi) unless hi is still n - 1. It ends with hi = lo + 1,
  // since n is at least 2 here.
  int lo = 0, hi = n - 1, mid = (n - 1) / 2;
  while (hi - lo > 1) {
    if (q > static_cast<double>(hx.elem(mid)))
      lo = mid;
    else
      hi = mid;
    mid = (lo + hi) / 2;
  }
  // hi stays at n - 1 when q lies in the last interval or beyond it, so the upper clamp can wait
  // until here.
  if (hi == n - 1 && q >= static_cast<double>(hx.elem(n - 1)))
    return static_cast<XT>(hy.elem(n - 1));
  const XT w = static_cast<XT>(hx.elem(hi) - hx.elem(lo));
  if (!detail_interp::wide_enough(w))
    return static_cast<XT>(hy.elem(lo));
  return static_cast<XT>(
      ((static_cast<double>(hx.elem(hi)) - q) * static_cast<double>(hy.elem(lo)) +
       (q - static_cast<double>(hx.elem(lo))) * static_cast<double>(hy.elem(lo + 1))) /
      static_cast<double>(w));
}

// Clamped interpolation at query points in any order, by bisection; the
// formula in the data's precision.
template <class X, class Y, class Q, class Out>
inline Out &interp1m_ns(const X &xin, const Y &yin, const Q &q, Out &out)
{
  const auto &hx = make_handle(xin);
  const auto &hy = make_handle(yin);
  const auto &hq = make_handle(q);
  const int m = hq.rows() * hq.cols();
  if (out.length < m)
    DoriXError("interp1q: output container does not hold enough elements for the result!\n");
  if (m == 0)
    return out;
  const int n = hx.rows() * hx.cols();
  if (n != hy.rows() * hy.cols())
    DoriXError("interp1q: sizes of input containers x and y do not match!\n");
  if (n == 0)
    DoriXError("interp1q: nothing to interpolate, input containers x is empty!\n");
  detail_interp::shape_output(out, hq.rows(), hq.cols());
  using XT = std::decay_t<decltype(hx.elem(0))>;
  using YT = std::decay_t<decltype(hy.elem(0))>;
  using C = dorix::detail::promote_t<typename detail_interp::widen_int<XT>::type, YT>;
  using OT = std::decay_t<decltype(out[0])>;
  auto lerp = [&](int lo, int hi, C qv) {
    const C xl = static_cast<C>(hx.elem(lo)), xh = static_cast<C>(hx.elem(hi));
    return ((xh - qv) * static_cast<C>(hy.elem(lo)) + (qv - xl) * static_cast<C>(hy.elem(hi))) /
           (xh - xl);
  };
  for (int k = 0; k < m; ++k) {
    const C qv = static_cast<C>(hq.elem(k));
    // After both clamps a number lies strictly between the first and last abscissa, which is what
    // the search below starts from. With n = 1 one of the clamps takes it.
    if (qv >= static_cast<C>(hx.elem(n - 1)))
      out[k] = static_cast<OT>(hy.elem(n - 1));
    else if (static_cast<C>(hx.elem(0)) >= qv)
      out[k] = static_cast<OT>(hy.elem(0));
    else if (n < 3)
      out[k] = static_cast<OT>(lerp(0, n - 1, qv));
    else {
      // The search keeps x(lo) <= qv < x(hi), so the width that lerp divides by is not zero. For x
      // = {0, 1, 1, 2} and qv = 1 it ends at lo = 2 and yields y(2), where the container form of
      // interp1m yields y(1).
      int lo = 0, hi = n - 1;
      while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        if (qv >= static_cast<C>(hx.elem(mid)))
          lo = mid;
        else
          hi = mid;
      }
      out[k] = static_cast<OT>(lerp(lo, hi, qv));
    }
  }
  return out;
}

} // namespace base_algo
} // namespace dorix

#endif
