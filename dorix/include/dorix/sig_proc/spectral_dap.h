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

// Fits an all-pole polynomial to the power of N spectral samples. The squared amplitudes give a
// cosine-transform sequence R, whose Toeplitz matrix is pseudo-inverted and combined with the
// Fourier matrix E into D; these stay fixed during the iteration. A pass maps the reciprocal of
// the current polynomial through D to a target vector t, moves the coefficients part of the way
// towards t and lets the change of error set the next step width. Normalisation and the optional
// root reflection by polystab come last. The buffers live in SpectralDapWork, so successive calls
// can share one.
struct fft_list_s; // the FFT library's setup handle (not used here)

namespace dorix {
namespace sig_proc {

// Work space of spectral_dap, kept between calls: once reserved for the
// largest point count and order, a call allocates nothing.
struct SpectralDapWork {
  // P holds the N powers and R the q transform values; T, U, VT and Tp are q x q matrices stored
  // by columns, s the singular values. A call refills these buffers, so nothing in them carries
  // over as input to the next.
  std::vector<double> P, R, T, U, VT, s, Tp, t, svd;
  std::vector<cplx<double>> E, D, A, w;
  DoriXVector<double> Rv;
  DoriXVectorDC<double> backup;
  PolystabWork stab;
  void reserve(int points, int order)
  {
    const std::size_t N = static_cast<std::size_t>(points < 0 ? 0 : points);
    // An order of 10 gives 11 coefficients; a negative order still reserves room for one.
    const std::size_t q = static_cast<std::size_t>(order < 0 ? 1 : order + 1);
    P.reserve(N);
    R.reserve(q);
    T.reserve(q * q);
    U.reserve(q * q);
    VT.reserve(q * q);
    s.reserve(q);
    Tp.reserve(q * q);
    t.reserve(q);
    svd.reserve(static_cast<std::size_t>(
        dorix_lapack_interface::gesvd_lwork(static_cast<int>(q), static_cast<int>(q))));
    E.reserve(N * q);
    D.reserve(N * q);
    A.reserve(N);
    w.reserve(N);
    Rv.reserve(static_cast<int>(q));
    backup.reserve(static_cast<int>(q));
    stab.reserve(static_cast<int>(q));
  }
};

// amplitudes and frequencies (cycles per sample) of N samples; coefficients
// receives the order + 1 coefficients (read as the start with warm_start).
// Returns a[0] before normalisation, -1 without frequencies. `passes`, when
// given, receives the number of passes made. ws is the work space.
template <class V, class F, class C>
inline double spectral_dap(const V &amplitudes, int order, const F &frequencies, C &coefficients,
                           bool keep_gain, int pass_limit, bool stabilise, bool warm_start,
                           double tolerance, fft_list_s * /*setup*/, SpectralDapWork &ws,
                           int *passes = nullptr)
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
    // With no samples the result is the polynomial 1, 0, ..., 0, returned before any division by
    // N.
    for (int k = 0; k < q; ++k)
      coefficients[k] = 0.0;
    coefficients[0] = 1.0;
    return -1.0;
  }
  const std::size_t Nz = static_cast<std::size_t>(N), qz = static_cast<std::size_t>(q);
  const double two_pi = 6.283185307179586;
  std::vector<double> &P = ws.P;
  P.resize(Nz);
  for (int m = 0; m < N; ++m) {
    const double amp = std::fabs(static_cast<double>(amplitudes[m]));
    P[static_cast<std::size_t>(m)] = amp * amp;
  }
  // E (N x q) and the matrices below are column-major.
  std::vector<cplx<double>> &E = ws.E;
  E.resize(Nz * qz);
  std::vector<double> &R = ws.R;
  R.resize(qz);
  for (int k = 0; k < q; ++k) {
    double s = 0;
    cplx<double> *Ek = E.data() + static_cast<std::size_t>(k) * Nz;
    for (int m = 0; m < N; ++m) {
      // E(m, k) = exp(-j 2 pi k f): at f = 0.25 and k = 1 the angle is -pi/2 and the entry -j.
      const double ang = (k * -two_pi) * static_cast<double>(frequencies[m]);
      Ek[m] = cplx<double>(std::cos(ang), std::sin(ang));
      s += P[static_cast<std::size_t>(m)] * Ek[m].re;
    }
    // R[0] is the mean power; the higher lags weight the powers by cos(2 pi k f) before averaging.
    R[static_cast<std::size_t>(k)] = s / N;
  }
  std::vector<double> &T = ws.T;
  T.resize(qz * qz);
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < q; ++j)
      T[static_cast<std::size_t>(j) * qz + i] = R[static_cast<std::size_t>(std::abs(i - j))];

  // Pseudo-inverse of T by its singular value decomposition.
  std::vector<double> &U = ws.U, &VT = ws.VT, &s = ws.s;
  U.assign(qz * qz, 0.0);
  VT.assign(qz * qz, 0.0);
  s.resize(qz);
  // The check has to precede the decomposition, because dgesvd overwrites the matrix it is given.
  dorix_lapack_interface::require_finite("spectral_dap", T.data(), qz * qz);
  const int lwork = dorix_lapack_interface::gesvd_lwork(q, q);
  ws.svd.resize(static_cast<std::size_t>(lwork));
  int info = 0;
  dorix_lapack_interface::gesvd('A', 'A', q, q, T.data(), q, s.data(), U.data(), q, VT.data(), q,
                                ws.svd.data(), lwork, info);
  if (info != 0)
    DoriXError("spectral_dap:: LAPACK dgesvd_ failed with info " + std::to_string(info) + "\n");
  double smax = s[0];
  for (double v : s)
    if (v > smax)
      smax = v;
  // Singular values up to tau count as zero, which keeps a near-singular T from blowing up the
  // inverse. For q = 3 and a largest value of 2, tau is 6 double epsilons; the floor of 1 keeps it
  // from sinking below one.
  const double tau = std::max(1.0, q * smax) * 2.220446049250313e-16;
  std::vector<double> &Tp = ws.Tp;
  Tp.assign(qz * qz, 0.0);
  for (int k = 0; k < q; ++k) {
    // The negated comparison skips a NaN as well.
    if (!(s[static_cast<std::size_t>(k)] > tau))
      continue;
    const double inv = 1.0 / s[static_cast<std::size_t>(k)];
    // Adds v_k u_k^T / s_k, so the sum over k is V S^-1 U^T; V is read from VT with swapped
    // indices.
    for (int i = 0; i < q; ++i)
      for (int j = 0; j < q; ++j)
        Tp[static_cast<std::size_t>(j) * qz + i] += inv * VT[static_cast<std::size_t>(i) * qz + k] *
                                                    U[static_cast<std::size_t>(k) * qz + j];
  }
  for (std::size_t i = 0; i < qz * qz; ++i)
    if (std::isinf(Tp[i]))
      DoriXError("dorix::dap::error::inverted autocorrelation matrix contain infinite values");

  C &a = coefficients;
  // With warm_start the coefficients passed in are the starting point, gain included; otherwise
  // levinson supplies the shape and g0 the gain.
  if (!warm_start) {
    DoriXVector<double> &Rv = ws.Rv;
    Rv.column = false;
    Rv.resize(q);
    for (int k = 0; k < q; ++k)
      Rv[k] = R[static_cast<std::size_t>(k)];
    levinson(Rv, a);
    double lsum = 0;
    for (int m = 0; m < N; ++m)
      lsum += std::log(P[static_cast<std::size_t>(m)]);
    // The reciprocal geometric mean of the amplitudes: powers of 4 throughout give exp(-0.5 ln 4)
    // = 0.5.
    const double g0 = std::exp(-0.5 * lsum / N);
    for (int k = 0; k < q; ++k)
      a[k] = a[k] * g0;
  }
  // D (q x N) = (E Tp)^T / N, each sum over increasing inner index.
  std::vector<cplx<double>> &D = ws.D;
  D.resize(qz * Nz);
  for (int k = 0; k < q; ++k)
    for (int m = 0; m < N; ++m) {
      cplx<double> acc(0, 0);
      for (int l = 0; l < q; ++l)
        acc = acc +
              E[static_cast<std::size_t>(l) * Nz + static_cast<std::size_t>(m)] *
                  cplx<double>(Tp[static_cast<std::size_t>(k) * qz + static_cast<std::size_t>(l)],
                               0.0);
      D[static_cast<std::size_t>(m) * qz + static_cast<std::size_t>(k)] = acc;
    }
  for (std::size_t i = 0; i < qz * Nz; ++i) {
    D[i] = D[i] / static_cast<double>(N);
    if (std::isnan(vec_fun::vec_abs<cplx<double>>::el(D[i])))
      DoriXError("dorix::dap::error::matrix D contains nan values");
  }
  a.column = true;
  std::vector<cplx<double>> &A = ws.A;
  A.resize(Nz);
  // A[m] is the polynomial at frequency m, and 1 / |A[m]|^2 the power the model gives there.
  auto model = [&] {
    for (int m = 0; m < N; ++m) {
      cplx<double> acc(0, 0);
      for (int k = 0; k < q; ++k)
        acc = acc + E[static_cast<std::size_t>(k) * Nz + static_cast<std::size_t>(m)] * a[k];
      A[static_cast<std::size_t>(m)] = acc;
    }
  };
  model();

  double alpha = 0.5, prev_err = 0;
  // Starting at -1 lets the first two passes merely record their error; from the third on it is
  // compared with the last accepted one.
  int c = -1;
  // The loop ends when cur is false in two passes running, so a stalled step gets one more try.
  // With pass_limit 5 the count first forces cur false in pass 6, and pass 7 is then the last.
  bool recompute = true, cur = true, prev = true;
  std::vector<double> &t = ws.t;
  t.assign(qz, 0.0);
  std::vector<cplx<double>> &w = ws.w;
  w.resize(Nz);
  DoriXVectorDC<double> &backup = ws.backup;
  backup.column = false;
  backup.text = false;
  backup.resize(0);
  do {
    prev = cur;
    // After a rejected step t still belongs to the restored coefficients and is reused with the
    // smaller alpha; A holds the rejected trial at that point.
    if (recompute) {
      for (int m = 0; m < N; ++m) {
        const cplx<double> z = A[static_cast<std::size_t>(m)];
        // conj(z) / |z|^2 is 1 / z: 2j gives -0.5j.
        w[static_cast<std::size_t>(m)] = cplx<double>(z.re, -z.im) / (z.re * z.re + z.im * z.im);
      }
      for (int k = 0; k < q; ++k) {
        cplx<double> acc(0, 0);
        for (int m = 0; m < N; ++m)
          acc = acc + D[static_cast<std::size_t>(m) * qz + static_cast<std::size_t>(k)] *
                          w[static_cast<std::size_t>(m)];
        t[static_cast<std::size_t>(k)] = acc.re;
      }
    }
    for (int k = 0; k < q; ++k)
      a[k] = (1.0 - alpha) * a[k] + alpha * t[static_cast<std::size_t>(k)];
    model();
    double err = 0;
    for (int m = 0; m < N; ++m) {
      // The error term is 0 where model and given power agree and positive otherwise; a ratio of 2
      // adds about 0.31.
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
      // A rise of the error keeps the loop going, since the halved step may still gain; a fall
      // within tolerance counts as converged.
      cur = (c + 1 < pass_limit) && (diff < 0 || diff > tolerance);
      if (diff <= 0) {
        // Step rejected: prev_err stays as it is, so the retry is measured against the same
        // accepted error.
        alpha *= 0.5;
        a.column = backup.column;
        a.text = backup.text;
        a.resize(backup.length);
        for (int k = 0; k < backup.length; ++k)
          a[k] = backup[k];
        recompute = false;
      } else {
        // Accepted steps widen alpha by a fifth with no upper limit: from 0.5, four of them lead
        // to about 1.04, which overshoots t.
        alpha *= 1.2;
        prev_err = err;
        recompute = true;
      }
    }
    // Taken after a possible rollback, so the backup is the last accepted set.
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
  // Read before the division, because a[0] becomes 1 in the first round of the loop below.
  const double g = a[0];
  if (!keep_gain)
    for (int k = 0; k < a.length; ++k)
      a[k] = a[k] / g;
  if (stabilise)
    polystab(a, a, ws.stab);
  return g;
}

// As above with a work space of its own.
template <class V, class F, class C>
inline double spectral_dap(const V &amplitudes, int order, const F &frequencies, C &coefficients,
                           bool keep_gain, int pass_limit, bool stabilise, bool warm_start,
                           double tolerance, fft_list_s *setup, int *passes = nullptr)
{
  SpectralDapWork ws;
  return spectral_dap(amplitudes, order, frequencies, coefficients, keep_gain, pass_limit,
                      stabilise, warm_start, tolerance, setup, ws, passes);
}

} // namespace sig_proc
} // namespace dorix

#endif
