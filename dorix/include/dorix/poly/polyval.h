// Polynomial evaluation by Horner's rule, with optional centring and scaling.
#ifndef DORIX_POLY_POLYVAL_H
#define DORIX_POLY_POLYVAL_H

#include "dorix/dorix_containers.h"

namespace dorix {
namespace poly {

// Optional result record; accepted and never filled.
struct PolyResult {};

// Writes "polyval:: PolyResult struct argument not yet supported !\n" to the
// standard error stream, whatever its arguments.
void warning(const char *text, ...);

// y = p(x) over y's length: p double coefficients from the highest power
// down, x float or double points (the arithmetic follows their type); with
// mu, x is replaced by (x - mu[0]) / mu[1].
template <class P, class X, class Y,
          class XT = std::decay_t<decltype(std::declval<const X &>().data[0])>>
inline Y &polyval(const P &p, const X &x, Y &y, PolyResult *S = nullptr,
                  const DoriXVector<XT> *mu = nullptr)
{
  const int np = p.length;
  if (np <= 0)
    DoriXError("polyval:InvalidP -- P  must be a vector.\n");
  if (S)
    warning("polyval:: PolyResult struct argument not yet supported !\n");
  const int xr = x.column ? x.length : 1, xc = x.column ? 1 : x.length;
  if (xr > 1 && xc > 1)
    dorix::detail::orientation_error("VectorRange:: ");
  y.text = false;
  y.column = dorix::detail::orientation_of(xr, xc, y.column);
  const XT p0 = static_cast<XT>(p[0]);
  for (int j = 0; j < y.length; ++j)
    y[j] = p0;
  DoriXVector<XT> scaled;
  const XT *xs = x.data;
  if (mu) {
    if (mu->length < 2)
      DoriXError("polyval ::  mu parameter needs to have at least 2 elements\n");
    scaled = (x - (*mu)[0]) / (*mu)[1];
    xs = scaled.data;
  }
  for (int i = 1; i < np; ++i) {
    const double pi = static_cast<double>(p[i]);
    for (int j = 0; j < y.length; ++j)
      y[j] = static_cast<XT>(static_cast<double>(xs[j] * y[j]) + pi);
  }
  return y;
}

} // namespace poly
} // namespace dorix

#endif
