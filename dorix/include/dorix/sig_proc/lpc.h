// Linear prediction of a block: its autocorrelation by a direct sum or two
// FFTs, then the Levinson-Durbin recursion.
#ifndef DORIX_SIG_PROC_LPC_H
#define DORIX_SIG_PROC_LPC_H

#include <cstdlib>

#include "dorix/dorix_dense_vector"
#include "dorix/sig_proc/fft_bridge.h"
#include "dorix/sig_proc/levinson.h"

namespace dorix {
namespace sig_proc {

// Order-p prediction polynomial of the block x into a; work receives the
// autocorrelation (first p + 1 entries). Returns the prediction error. An
// empty block counts as silence: a = [1, 0, ...], error 0.
template <class X, class A, class W>
inline double lpc(const X &x, int p, A &a, W &work, fft_list_s *setup)
{
  const int n = x.length;
  const int m = p + 1;
  if (a.length != m)
    a.resize(m < 0 ? 0 : m);
  if (m <= 0)
    return levinson(work, a); // raises the empty-output error
  if (n == 0) {
    work.resize(m);
    for (int k = 0; k < m; ++k)
      work[k] = 0.0;
    return levinson(work, a);
  }
  const int t = std::abs(2 * (m > n - 1 ? m : n - 1));
  int N = 1;
  while (N < t)
    N *= 2;
  if (N / (p > 1 ? p : 1) > 19) {
    work.resize(m < 0 ? 0 : m);
    for (int k = 0; k < m; ++k) {
      double s = 0;
      for (int j = 0; j + k < n; ++j)
        s += x[j] * x[j + k];
      work[k] = s / n;
    }
    return levinson(work, a);
  }
  work.resize(N);
  VectorRange<cplx<double>> view(reinterpret_cast<cplx<double> *>(work.data), N / 2);
  hh::assign_to_real(N, x, view, container_tag());
  double *w = work.data;
  if (!libfft::realfft(w, w, N, 1, setup))
    DoriXError("realfft_vec:: Error in realfft");
  w[0] = w[0] * w[0];
  w[1] = w[1] * w[1];
  for (int k = 1; k < N / 2; ++k) {
    const double re = w[2 * k], im = w[2 * k + 1];
    w[2 * k] = re * re + im * im;
    w[2 * k + 1] = 0.0;
  }
  realifft_vec(view, view, N, setup);
  const double hscale = 1.0 / n;
  for (int k = 0; k < N; ++k)
    w[k] = w[k] * hscale;
  VectorRange<double> r(w, N);
  return levinson(r, a);
}

} // namespace sig_proc
} // namespace dorix

#endif
