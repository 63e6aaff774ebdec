// The one check of a size product taken from outside input.
#ifndef RORADI_SRC_SIZES_H
#define RORADI_SRC_SIZES_H

#include <climits>
#include <stdexcept>

namespace roradi {

// a x b as an element count of the matrix library (an int), or length_error.
inline int checkedSize(int a, int b)
{
  if (a < 0 || b < 0 || (a > 0 && b > INT_MAX / a))
    throw std::length_error("roradi:: size too large");
  return a * b;
}

} // namespace roradi

#endif
