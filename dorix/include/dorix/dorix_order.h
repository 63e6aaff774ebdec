// Orderings used by the sorts: NaN after every number, so that every sort
// sees a strict weak order.
#ifndef DORIX_DORIX_ORDER_H
#define DORIX_DORIX_ORDER_H

#include <type_traits>

namespace dorix {
namespace detail {

template <class T> inline bool is_nan_value(const T &x)
{
  if constexpr (std::is_floating_point<T>::value)
    return x != x;
  else
    return false;
}

// a before b ascending: a < b, NaN last.
template <class T> inline bool less_nan_last(const T &a, const T &b)
{
  const bool na = is_nan_value(a), nb = is_nan_value(b);
  if (na || nb)
    return !na && nb;
  return a < b;
}

// a before b descending: a > b, NaN last.
template <class T> inline bool greater_nan_last(const T &a, const T &b)
{
  const bool na = is_nan_value(a), nb = is_nan_value(b);
  if (na || nb)
    return !na && nb;
  return a > b;
}

// Descending when the mode text starts with 'd' or 'D'.
inline bool is_descending(const char *mode)
{
  return mode && (mode[0] == 'd' || mode[0] == 'D');
}

} // namespace detail
} // namespace dorix

#endif
