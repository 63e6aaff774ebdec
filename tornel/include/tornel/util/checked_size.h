// The one checked product of sizes taken from outside input.
#ifndef TORNEL_UTIL_CHECKED_SIZE_H
#define TORNEL_UTIL_CHECKED_SIZE_H

#include <cstdint>

namespace trn_internal {

// a x b into out when both are non-negative and the product is at most limit.
inline bool checkedProduct(std::int64_t a, std::int64_t b, std::int64_t limit, std::int64_t &out)
{
  if (a < 0 || b < 0 || limit < 0)
    return false;
  if (a != 0 && b > limit / a)
    return false;
  out = a * b;
  return out <= limit;
}

} // namespace trn_internal

#endif
