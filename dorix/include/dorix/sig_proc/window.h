// Analysis windows: Hann and Blackman from the FFT library's generator, and
// the triangular window with zero end points.
#ifndef DORIX_SIG_PROC_WINDOW_H
#define DORIX_SIG_PROC_WINDOW_H

#include <vector>

#include "dorix/dorix_dense_vector"
#include "libfft/libfft.h"

namespace dorix {
namespace sig_proc {

// Hann window of n points into w (a column when n > 1); without end points it
// is the middle n points of the (n + 2)-point window, so no value is 0 (and
// the one-point window, [1], is a column as well).
template <class V> inline V &hanning(int n, V &w, bool withoutEndPoints)
{
  using T = typename V::value_type;
  w.resize(n < 0 ? 0 : n);
  if (n > 1 || (n == 1 && withoutEndPoints))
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

// A new Hann window of n points.
inline DoriXVector<double> hanning(int n, bool withoutEndPoints)
{
  DoriXVector<double> w;
  hanning(n, w, withoutEndPoints);
  return w;
}

// Blackman window of n points (a column when n > 1), exactly symmetric; the
// one-point window is [1], lengths below 1 give an empty window.
inline DoriXVector<double> blackman(int n)
{
  DoriXVector<double> w(n < 0 ? 0 : n, 0.0, n > 1);
  if (n > 0 && !libfft::window(lf_blackman, n, w.data, 0.0))
    DoriXError("blackman:: Error in window");
  return w;
}

// Triangular window of n points with zero end points into w (a column when
// n > 1): the Bartlett window. The one-point window is [1], lengths below 1
// give an empty window.
template <class V> inline V &triang(int n, V &w)
{
  using T = typename V::value_type;
  w.resize(n < 0 ? 0 : n);
  if (n > 1)
    w.column = true;
  if (n <= 0)
    return w;
  if (n == 1) {
    w[0] = T(1);
    return w;
  }
  const int b = (n - 1) / 2;
  const double s = 1.0 / ((n - 1) * 0.5);
  for (int k = 0; k <= b; ++k)
    w[k] = static_cast<T>(k * s);
  for (int k = n / 2; k < n; ++k)
    w[k] = w[b - (k - n / 2)];
  return w;
}

// A new triangular window of n points.
inline DoriXVector<double> triang(int n)
{
  DoriXVector<double> w;
  triang(n, w);
  return w;
}

} // namespace sig_proc
} // namespace dorix

#endif
