// Root of a function inside a bracket by Brent's method.
#ifndef DORIX_BASE_ALGO_FZERO_H
#define DORIX_BASE_ALGO_FZERO_H

#include <cmath>
#include <limits>
#include <algorithm>
#include <utility>

namespace dorix {
namespace base_algo {

// f: function object with a const call operator; bracket: two ends in any
// order. Positive infinity when the ends have no sign change or the method
// does not converge within maxiter iterations.
template <class F, class T>
inline T fzero(const F &f, const std::pair<T, T> &bracket, T tol, int maxiter)
{
  T a = bracket.first, b = bracket.second;
  if (a > b)
    std::swap(a, b);
  T fa = f(a), fb = f(b);
  const T inf = std::numeric_limits<T>::infinity();
  if (fa * fb > 0)
    return inf;
  T c = b, fc = fb, d = 0, e = 0;
  const T eps2 = T(4.440892098500626e-16);
  for (int it = 0; it < maxiter; ++it) {
    if ((fb > 0 && fc > 0) || (fb < 0 && fc < 0)) {
      c = a;
      fc = fa;
      d = e = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    if (fb == 0)
      return b;
    const T tol1 = eps2 * std::fabs(b) + T(0.5) * tol;
    const T xm = T(0.5) * (c - b);
    if (std::fabs(xm) <= tol1)
      return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      const T s = fb / fa;
      T p, q;
      if (a == c) {
        p = T(2) * xm * s;
        q = T(1) - s;
      } else {
        const T ra = fa / fc, rb = fb / fc;
        p = s * (T(2) * xm * ra * (ra - rb) - (b - a) * (rb - T(1)));
        q = (ra - T(1)) * (rb - T(1)) * (s - T(1));
      }
      if (p > 0)
        q = -q;
      p = std::fabs(p);
      if (T(2) * p < std::min(T(3) * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = xm;
      }
    } else {
      d = xm;
      e = xm;
    }
    a = b;
    fa = fb;
    if (std::fabs(d) > tol1)
      b = b + d;
    else
      b = xm >= 0 ? b + tol1 : b - tol1;
    fb = f(b);
  }
  return inf;
}

} // namespace base_algo
} // namespace dorix

#endif
