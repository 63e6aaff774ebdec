// The Levinson-Durbin recursion on an autocorrelation sequence.
#ifndef DORIX_SIG_PROC_LEVINSON_H
#define DORIX_SIG_PROC_LEVINSON_H

#include "dorix/dorix_dense_vector"

namespace dorix {
namespace sig_proc {

// Prediction polynomial a (its length m fixes the order m - 1) of the
// autocorrelation r; returns the final prediction error.
template <class R, class A> inline double levinson(const R &r, A &a)
{
  const int m = a.length;
  if (r.length < m)
    DoriXError("levinson error: Input autocorr vector needs to contain at least as many elements "
               "as outvec.");
  if (m == 0)
    DoriXError("levinson error: output vector needs to contain at least one element.");
  if (m >= 2 && a.column)
    a.column = false;
  a[0] = 1.0;
  const double r0 = r[0];
  if (r0 < 2.2250738585072014e-308) {
    for (int i = 1; i < m; ++i)
      a[i] = 0.0;
    // A single lag has no r[1]: the error of silence is r[0].
    return r.length >= 2 ? r0 - r[1] : r0;
  }
  if (m == 1)
    return r0;
  double k = -r[1] / r0;
  a[1] = k;
  double err = r0 + k * r[1];
  for (int i = 1; i <= m - 2; ++i) {
    double acc = r[i + 1];
    for (int j = 1; j <= i; ++j)
      acc += a[j] * r[i + 1 - j];
    k = -acc / err;
    for (int j = 1; j < i + 1 - j; ++j) {
      const double aj = a[j], ak = a[i + 1 - j];
      a[j] = aj + k * ak;
      a[i + 1 - j] = ak + k * aj;
    }
    if (i % 2) {
      const int j = (i + 1) / 2;
      a[j] = a[j] + k * a[j];
    }
    a[i + 1] = k;
    err = err + acc * k;
  }
  return err;
}

} // namespace sig_proc
} // namespace dorix

#endif
