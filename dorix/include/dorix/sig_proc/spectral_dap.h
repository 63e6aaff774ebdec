// Discrete all-pole model: the all-pole polynomial whose power matches N
// given spectral powers at their frequencies in the Itakura-Saito sense,
// by a damped fixed-point iteration.
#ifndef DORIX_SIG_PROC_SPECTRAL_DAP_H
#define DORIX_SIG_PROC_SPECTRAL_DAP_H

#include <cmath>
#include <string>
#include <vector>

#include "dorix/dorix_dense_vector"
#include "dorix/lapack_interface.h"
#include "dorix/sig_proc/levinson.h"
#include "dorix/sig_proc/polystab.h"

struct fft_list_s; // the FFT library's setup handle (not used here)

namespace dorix {
namespace sig_proc {

// amplitudes and frequencies (cycles per sample) of N samples; coefficients
// receives the order + 1 coefficients (read as the start with warm_start).
// Returns a[0] before normalisation, -1 without frequencies. `passes`, when
// given, receives the number of passes made.
template <class V, class F, class C>
inline double spectral_dap(const V &amplitudes, int order, const F &frequencies, C &coefficients,
                           bool keep_gain, int pass_limit, bool stabilise, bool warm_start,
                           double tolerance, fft_list_s * /*setup*/, int *passes = nullptr)
{
  const int q = order + 1;
  if (coefficients.length != q)
    coefficients.resize(q < 0 ? 0 : q);
  if (passes)
    *passes = 0;
  // No singular values for an empty system: refused before any LAPACK call.
  if (q <= 0)
    DoriXError("min/max_elem called for empty vector \n");
  const int N = frequencies.length;
  if (N == 0) {
    for (int k = 0; k < q; ++k)
      coefficients[k] = 0.0;
    coefficients[0] = 1.0;
    return -1.0;
  }
  const double two_pi = 6.283185307179586;
  std::vector<double> P(static_cast<std::size_t>(N));
  for (int m = 0; m < N; ++m) {
    const double amp = std::fabs(static_cast<double>(amplitudes[m]));
    P[static_cast<std::size_t>(m)] = amp * amp;
  }
  DoriXMatrix<cplx<double>> E(N, q, cplx<double>());
  std::vector<double> R(static_cast<std::size_t>(q));
  for (int k = 0; k < q; ++k) {
    double s = 0;
    for (int m = 0; m < N; ++m) {
      const double ang = (k * -two_pi) * static_cast<double>(frequencies[m]);
      E(m, k) = cplx<double>(std::cos(ang), std::sin(ang));
      s += P[static_cast<std::size_t>(m)] * E(m, k).re;
    }
    R[static_cast<std::size_t>(k)] = s / N;
  }
  DoriXMatrix<double> T(q, q, 0.0);
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j)
      T(i, j) = R[static_cast<std::size_t>(std::abs(i - j))];

  // Pseudo-inverse of T by its singular value decomposition.
  DoriXMatrix<double> U(q, q, 0.0), VT(q, q, 0.0);
  std::vector<double> s(static_cast<std::size_t>(q));
  dorix_lapack_interface::require_finite("spectral_dap", T.data,
                                         static_cast<std::size_t>(q) * static_cast<std::size_t>(q));
  int info = 0;
  dorix_lapack_interface::gesvd('A', 'A', q, q, T.data, q, s.data(), U.data, q, VT.data, q, info);
  if (info != 0)
    DoriXError("spectral_dap:: LAPACK dgesvd_ failed with info " + std::to_string(info) + "\n");
  double smax = s[0];
  for (double v : s)
    if (v > smax)
      smax = v;
  const double tau = std::max(1.0, q * smax) * 2.220446049250313e-16;
  DoriXMatrix<double> Tp(q, q, 0.0);
  for (int k = 0; k < q; ++k) {
    if (!(s[static_cast<std::size_t>(k)] > tau))
      continue;
    const double inv = 1.0 / s[static_cast<std::size_t>(k)];
    for (int i = 0; i < q; ++i)
      for (int j = 0; j < q; ++j)
        Tp(i, j) += inv * VT(k, i) * U(j, k);
  }
  for (int i = 0; i < q * q; ++i)
    if (std::isinf(Tp.data[i]))
      DoriXError("dorix::dap::error::inverted autocorrelation matrix contain infinite values");

  C &a = coefficients;
  if (!warm_start) {
    DoriXVector<double> Rv(q);
    for (int k = 0; k < q; ++k)
      Rv[k] = R[static_cast<std::size_t>(k)];
    levinson(Rv, a);
    double lsum = 0;
    for (int m = 0; m < N; ++m)
      lsum += std::log(P[static_cast<std::size_t>(m)]);
    const double g0 = std::exp(-0.5 * lsum / N);
    for (int k = 0; k < q; ++k)
      a[k] = a[k] * g0;
  }
  DoriXMatrix<cplx<double>> D = transpose_layout(mtimes(E, Tp));
  for (int i = 0; i < q * N; ++i) {
    D.data[i] = D.data[i] / static_cast<double>(N);
    if (std::isnan(vec_fun::vec_abs<cplx<double>>::el(D.data[i])))
      DoriXError("dorix::dap::error::matrix D contains nan values");
  }
  a.column = true;
  std::vector<cplx<double>> A(static_cast<std::size_t>(N));
  auto model = [&] {
    for (int m = 0; m < N; ++m) {
      cplx<double> acc(0, 0);
      for (int k = 0; k < q; ++k)
        acc = acc + E(m, k) * a[k];
      A[static_cast<std::size_t>(m)] = acc;
    }
  };
  model();

  double alpha = 0.5, prev_err = 0;
  int c = -1;
  bool recompute = true, cur = true, prev = true;
  std::vector<double> t(static_cast<std::size_t>(q), 0.0);
  std::vector<cplx<double>> w(static_cast<std::size_t>(N));
  DoriXVectorDC<double> backup;
  do {
    prev = cur;
    if (recompute) {
      for (int m = 0; m < N; ++m) {
        const cplx<double> z = A[static_cast<std::size_t>(m)];
        w[static_cast<std::size_t>(m)] = cplx<double>(z.re, -z.im) / (z.re * z.re + z.im * z.im);
      }
      for (int k = 0; k < q; ++k) {
        cplx<double> acc(0, 0);
        for (int m = 0; m < N; ++m)
          acc = acc + D(k, m) * w[static_cast<std::size_t>(m)];
        t[static_cast<std::size_t>(k)] = acc.re;
      }
    }
    for (int k = 0; k < q; ++k)
      a[k] = (1.0 - alpha) * a[k] + alpha * t[static_cast<std::size_t>(k)];
    model();
    double err = 0;
    for (int m = 0; m < N; ++m) {
      const double inv = 1.0 / vec_fun::vec_abs<cplx<double>>::el(A[static_cast<std::size_t>(m)]);
      const double phat = inv * inv;
      const double ratio = P[static_cast<std::size_t>(m)] / phat;
      err += ratio - std::log(ratio) - 1.0;
    }
    err /= N;
    if (c <= 0) {
      prev_err = err;
    } else {
      const double diff = prev_err - err;
      cur = (c + 1 < pass_limit) && (diff < 0 || diff > tolerance);
      if (diff <= 0) {
        alpha *= 0.5;
        a.column = backup.column;
        a.text = backup.text;
        a.resize(backup.length);
        for (int k = 0; k < backup.length; ++k)
          a[k] = backup[k];
        recompute = false;
      } else {
        alpha *= 1.2;
        prev_err = err;
        recompute = true;
      }
    }
    backup.column = a.column;
    backup.text = a.text;
    backup.resize(a.length);
    for (int k = 0; k < a.length; ++k)
      backup[k] = a[k];
    ++c;
    if (passes)
      ++*passes;
  } while (cur || prev);

  for (int k = 0; k < a.length; ++k)
    if (std::isnan(a[k]))
      DoriXError("dorix::dap::error::result an contains nan values");
  const double g = a[0];
  if (!keep_gain)
    for (int k = 0; k < a.length; ++k)
      a[k] = a[k] / g;
  if (stabilise)
    polystab(a, a);
  return g;
}

} // namespace sig_proc
} // namespace dorix

#endif
