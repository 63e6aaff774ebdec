// Analysis windows from the FFT library's generator.
#ifndef DORIX_SIG_PROC_WINDOW_H
#define DORIX_SIG_PROC_WINDOW_H

#include <vector>

#include "dorix/dorix_dense_vector"
#include "libfft/libfft.h"

namespace dorix {
namespace sig_proc {

// Hann window of n points into w (a column when n > 1); without end points it
// is the middle n points of the (n + 2)-point window, so no value is 0.
template <class V> inline V &hanning(int n, V &w, bool withoutEndPoints)
{
  using T = typename V::value_type;
  w.resize(n < 0 ? 0 : n);
  if (n > 1)
    w.column = true;
  if (n <= 0)
    return w;
  const int m = withoutEndPoints ? n + 2 : n;
  std::vector<T> full(static_cast<std::size_t>(m));
  if (!libfft::window(lf_hanning, m, full.data(), T(0)))
    DoriXError("hanning:: Error in window");
  const int off = withoutEndPoints ? 1 : 0;
  for (int i = 0; i < n; ++i)
    w[i] = full[static_cast<std::size_t>(i + off)];
  return w;
}

} // namespace sig_proc
} // namespace dorix

#endif
