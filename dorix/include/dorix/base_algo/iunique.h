// Sorted distinct values of a range.
#ifndef DORIX_BASE_ALGO_IUNIQUE_H
#define DORIX_BASE_ALGO_IUNIQUE_H

#include <algorithm>

#include "dorix/dorix_containers.h"

namespace dorix {
namespace base_algo {

// Ascending, the first of each run of equal values kept (NaN values never
// compare equal: all kept, after the numbers).
inline void iunique(const float *first, const float *last, DoriXVector<float> &out)
{
  const int n = static_cast<int>(last - first);
  out.resize(n);
  std::copy(first, last, out.data);
  std::sort(out.data, out.data + n, [](float a, float b) {
    if (a != a)
      return false;
    if (b != b)
      return true;
    return a < b;
  });
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (kept == 0 || !(out.data[i] == out.data[kept - 1]))
      out.data[kept++] = out.data[i];
  out.resize(kept);
}

} // namespace base_algo
} // namespace dorix

#endif
