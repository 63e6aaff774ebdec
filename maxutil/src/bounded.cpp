/*
 * Brings numbers from messages into a given integer range and tells whether the value had to be
 * replaced. BoundLong does the exact comparison; BoundDouble adds the handling of NaN, fractions
 * and doubles too large to cast, and BoundAtom chooses between them by atom type. AtomToBounded
 * builds on that and posts a warning on a replacement, and the double and long variants wrap their
 * value in an atom to share it. CheckedSizeProduct stands apart and multiplies sizes under a
 * limit.
 */
#include "quenormax/bounded.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace quenormax {

// An inverted range collapses to lo: bounding 5 to 10..3 makes hi 10 and returns 10, clipped.
BoundedLong BoundLong(t_atom_long v, t_atom_long lo, t_atom_long hi)
{
  if (hi < lo)
    hi = lo;
  if (v < lo)
    return {lo, true};
  if (v > hi)
    return {hi, true};
  return {v, false};
}

// Dropping the fraction does not count as clipping: 3.7 in 0..3 gives 3 with clipped false. NaN
// yields the fallback, itself bounded, with clipped true.
BoundedLong BoundDouble(double v, t_atom_long lo, t_atom_long hi, t_atom_long fallback)
{
  if (hi < lo)
    hi = lo;
  if (std::isnan(v))
    return {BoundLong(fallback, lo, hi).value, true};
  const double t = std::trunc(v);
  // Compare as doubles first: casting an out-of-range double is undefined.
  if (t < static_cast<double>(lo))
    return {lo, true};
  if (t > static_cast<double>(hi))
    return {hi, true};
  // hi rounded up to a double may be 2^63, which no t_atom_long holds.
  if (t >= 9223372036854775807.0)
    return {hi, true};
  // The exact check is still needed because large limits round as doubles. With hi
  // 9007199254740995, the double limit is 9007199254740996, so that value passes above and is
  // clipped here.
  return BoundLong(static_cast<t_atom_long>(t), lo, hi);
}

// Infinities end at the matching limit, and NaN becomes 0.
t_atom_long SaturateToLong(double v)
{
  return BoundDouble(v, std::numeric_limits<t_atom_long>::min(),
                     std::numeric_limits<t_atom_long>::max(), 0)
      .value;
}

int SaturateToInt(double v)
{
  return static_cast<int>(
      BoundDouble(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0).value);
}

// A null atom or one that is no number gives the bounded fallback with clipped set, even when the
// fallback lies within the range.
BoundedLong BoundAtom(const t_atom *a, t_atom_long lo, t_atom_long hi, t_atom_long fallback)
{
  if (a && a->a_type == A_LONG)
    return BoundLong(atom_getlong(a), lo, hi);
  if (a && a->a_type == A_FLOAT)
    return BoundDouble(atom_getfloat(a), lo, hi, fallback);
  if (hi < lo)
    hi = lo;
  return {BoundLong(fallback, lo, hi).value, true};
}

namespace {

void warnClipped(t_object *x, const char *what, const char *given, t_atom_long result)
{
  object_warn(x, "%s: %s out of range, clipped to %lld", what ? what : "value", given,
              static_cast<long long>(result));
}

} // namespace

t_atom_long AtomToBounded(t_object *x, const t_atom *a, t_atom_long lo, t_atom_long hi,
                          t_atom_long fallback, const char *what)
{
  const BoundedLong b = BoundAtom(a, lo, hi, fallback);
  if (!b.clipped)
    return b.value;
  char given[64];
  if (a && a->a_type == A_LONG)
    std::snprintf(given, sizeof given, "%lld", static_cast<long long>(atom_getlong(a)));
  else if (a && a->a_type == A_FLOAT && !std::isnan(atom_getfloat(a)))
    std::snprintf(given, sizeof given, "%g", atom_getfloat(a));
  else {
    // Reached for a null atom, another atom type or NaN, where there is no given number to quote.
    object_warn(x, "%s: no number, %lld taken", what ? what : "value",
                static_cast<long long>(b.value));
    return b.value;
  }
  warnClipped(x, what, given, b.value);
  return b.value;
}

t_atom_long DoubleToBounded(t_object *x, double v, t_atom_long lo, t_atom_long hi,
                            t_atom_long fallback, const char *what)
{
  t_atom a;
  atom_setfloat(&a, v);
  return AtomToBounded(x, &a, lo, hi, fallback, what);
}

t_atom_long LongToBounded(t_object *x, t_atom_long v, t_atom_long lo, t_atom_long hi,
                          const char *what)
{
  t_atom a;
  atom_setlong(&a, v);
  // lo fills the fallback parameter but is not used, because the atom is a long.
  return AtomToBounded(x, &a, lo, hi, lo, what);
}

// Writes out on success alone; out may be null.
bool CheckedSizeProduct(long long a, long long b, long long limit, long long *out)
{
  if (a < 0 || b < 0)
    return false;
  // Dividing first avoids an overflow in the product: with limit 10 and a 3, the quotient is 3, so
  // b 4 is refused and b 3 gives 9.
  if (a != 0 && b > limit / a)
    return false;
  const long long p = a * b;
  // Still catches a product of 0 under a negative limit.
  if (p > limit)
    return false;
  if (out)
    *out = p;
  return true;
}

} // namespace quenormax
