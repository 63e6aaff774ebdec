// The frame nearest to a time, shared by the syllable and sub-syllable stages.
#ifndef RORADI_SRC_NEAREST_H
#define RORADI_SRC_NEAREST_H

#include <cmath>

#include "dorix/dorix_error.h"

namespace roradi {

// The first k of t[0..n-1] with the smallest |t[k] - x|, the distances taken
// in precision R; no element throws the matrix library's empty-expression error.
template <class R> int nearestIndex(const float *t, int n, R x)
{
  if (n <= 0)
    dorix::DoriXError("min/max_elem called for empty expression \n");
  int best = 0;
  R bestDistance = std::fabs(static_cast<R>(t[0]) - x);
  for (int k = 1; k < n; ++k) {
    const R d = std::fabs(static_cast<R>(t[k]) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

} // namespace roradi

#endif
