// Model settings set from Max with a readable range message: limits as the
// shortest decimal that reads back, a type's extreme as no limit.
#pragma once

#include "ext.h"
#include "tev/tev_attribute.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace maxtev {

// The shortest %g text of v that reads back to v in its own type (up to 9
// digits for a float, 17 for a double).
template <typename T> std::string numberText(T v)
{
  char buf[40];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
    const T back = std::is_same_v<T, float> ? T(std::strtof(buf, nullptr))
                                            : T(std::strtod(buf, nullptr));
    if (back == v)
      break;
  }
  return buf;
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

// a set to v; a value outside a's limits is refused with an error on x
// naming the setting, the value and the range, and a keeps its value.
template <typename T> bool setInRange(t_object *x, const char *name, tev::Attribute<T> &a, T v)
{
  if (v < a.getLimitMin() || v > a.getLimitMax()) {
    object_error(x, "%s: %s is out of range (%s)", name, numberText(v).c_str(),
                 rangeText(a).c_str());
    return false;
  }
  a.set(v);
  return true;
}

} // namespace maxtev
