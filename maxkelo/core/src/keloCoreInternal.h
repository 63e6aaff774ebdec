// Helpers shared by the source files of the container core.
#pragma once

#include <climits>

#include "kelodata/keloHash.h"
#include "kelodata/keloTrack.h"

// Fractional frame index of a time, rounded (0.5 added, truncated toward
// zero); 0 for NaN, clamped to the int range.
inline int roundedIndex(const KeLoTrackSt *t, double time)
{
  double v = (time - t->sampleOffset) * 0.001 * t->sampleRate + 0.5;
  if (!(v == v))
    return 0;
  if (v >= static_cast<double>(INT_MAX))
    return INT_MAX;
  if (v <= static_cast<double>(INT_MIN))
    return INT_MIN;
  return static_cast<int>(v);
}

// The entries of an info table (may be null) as key/value pairs in a new
// array, values of no atom type as A_NOTHING, when *count is 0 or *atoms is
// null: 1 with *count twice the entries, or 0 with *count 0 when out of
// memory. An empty table gives *count 0 and *atoms null; otherwise 0 and
// nothing changed. The caller holds the table's lock.
int keloHash_infoAtoms(KeLoHashSt *table, long *count, t_atom **atoms);
