// Column rotation of a matrix.
#ifndef DORIX_SHF_CIRCSHIFT_H
#define DORIX_SHF_CIRCSHIFT_H

#include <vector>

#include "dorix/dorix_containers.h"

namespace dorix {
namespace shf {

// New column j = old column (j - k) mod cols, for k >= 0; the k last columns
// wait in a double-precision temporary while the others move right.
template <class T> inline void circshift(DoriXMatrix<T> &m, const int &k)
{
  const int nc = m.cols, nr = m.rows;
  if (nc <= 0 || nr <= 0)
    return;
  const int s = ((k % nc) + nc) % nc;
  if (s == 0)
    return;
  std::vector<double> held(static_cast<std::size_t>(s) * nr);
  for (int j = 0; j < s; ++j)
    for (int r = 0; r < nr; ++r)
      held[static_cast<std::size_t>(j) * nr + r] = m(r, nc - s + j);
  for (int j = nc - 1; j >= s; --j)
    for (int r = 0; r < nr; ++r)
      m(r, j) = m(r, j - s);
  for (int j = 0; j < s; ++j)
    for (int r = 0; r < nr; ++r)
      m(r, j) = static_cast<T>(held[static_cast<std::size_t>(j) * nr + r]);
}

} // namespace shf
} // namespace dorix

#endif
