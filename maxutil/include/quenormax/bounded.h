// Numbers from outside (atoms, message arguments) as indices, counts and
// sizes, clipped into a stated range.
#ifndef QUENORMAX_BOUNDED_H
#define QUENORMAX_BOUNDED_H

#include "ext.h"

namespace quenormax {

// A number clipped into [lo, hi]. clipped is set when the value was out of
// the range, NaN, or no number at all (then value is the fallback).
struct BoundedLong {
  t_atom_long value;
  bool clipped;
};

// v clipped into [lo, hi]; hi below lo is taken as lo.
BoundedLong BoundLong(t_atom_long v, t_atom_long lo, t_atom_long hi);
// v truncated toward zero, then clipped into [lo, hi]; NaN gives fallback
// (itself clipped into the range).
BoundedLong BoundDouble(double v, t_atom_long lo, t_atom_long hi, t_atom_long fallback);
// A long or float atom as above; a symbol, an object or a null atom gives
// fallback.
BoundedLong BoundAtom(const t_atom *a, t_atom_long lo, t_atom_long hi, t_atom_long fallback);

// BoundAtom, posting a warning "<what>: <value> out of range, clipped to
// <result>" (or "... is no number, <result> taken") on x when it clipped.
t_atom_long AtomToBounded(t_object *x, const t_atom *a, t_atom_long lo, t_atom_long hi,
                          t_atom_long fallback, const char *what);
// The same for a number received as a double or a long.
t_atom_long DoubleToBounded(t_object *x, double v, t_atom_long lo, t_atom_long hi,
                            t_atom_long fallback, const char *what);
t_atom_long LongToBounded(t_object *x, t_atom_long v, t_atom_long lo, t_atom_long hi,
                          const char *what);

// v truncated toward zero and saturated to the type's range; NaN gives 0.
// For numbers a handler takes as they come (flags, modes, offsets).
t_atom_long SaturateToLong(double v);
int SaturateToInt(double v);

// a * b when the product of the two counts fits below limit; false otherwise
// (negative factors included).
bool CheckedSizeProduct(long long a, long long b, long long limit, long long *out);

} // namespace quenormax

#endif
