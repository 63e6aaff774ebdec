// Model settings set from Max with a readable range message: limits as the
// shortest decimal that reads back, a type's extreme as no limit.
#pragma once

#include "ext.h"
#include "tev/tev_attribute.h"

#include <limits>
#include <string>

namespace maxtev {

// A limit or a value as tev writes limits: the shortest %g text that reads
// back to it.
template <typename T> std::string numberText(T v)
{
  return tev::detail::limitText(v);
}

// "from a to b", "at least a", "at most b" or "any value".
template <typename T> std::string rangeText(tev::Attribute<T> const &a)
{
  const T lo = a.getLimitMin(), hi = a.getLimitMax();
  const bool hasLo = lo > std::numeric_limits<T>::lowest();
  const bool hasHi = hi < std::numeric_limits<T>::max();
  if (hasLo && hasHi)
    return "from " + numberText(lo) + " to " + numberText(hi);
  if (hasLo)
    return "at least " + numberText(lo) + ", no upper limit";
  if (hasHi)
    return "at most " + numberText(hi) + ", no lower limit";
  return "any value";
}

// a set to v; a value outside a's limits, or not a number, is refused with
// an error on x naming the setting, the value and the range, and a keeps its
// value.
template <typename T> bool setInRange(t_object *x, const char *name, tev::Attribute<T> &a, T v)
{
  if (!(v >= a.getLimitMin() && v <= a.getLimitMax())) {
    object_error(x, "%s: %s is out of range (%s)", name, numberText(v).c_str(),
                 rangeText(a).c_str());
    return false;
  }
  a.set(v);
  return true;
}

} // namespace maxtev
