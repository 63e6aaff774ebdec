// The LAPACK routines the library uses, through their Fortran symbols (the
// hidden character-length arguments declared), and thin wrappers.
#ifndef DORIX_LAPACK_INTERFACE_H
#define DORIX_LAPACK_INTERFACE_H

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "dorix/dorix_error.h"
#include "dorix/dorix_types.h"

extern "C" {
void dgeev_(const char *jobvl, const char *jobvr, const int *n, double *a, const int *lda,
            double *wr, double *wi, double *vl, const int *ldvl, double *vr, const int *ldvr,
            double *work, const int *lwork, int *info, std::size_t jobvl_len,
            std::size_t jobvr_len);
void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
             const int *lda, double *s, double *u, const int *ldu, double *vt, const int *ldvt,
             double *work, const int *lwork, int *info, std::size_t jobu_len,
             std::size_t jobvt_len);
}

namespace dorix {
namespace dorix_lapack_interface {

// Throws dorix::error naming `function` when one of the count values at a is
// NaN or infinite. LAPACK's argument checks stop the whole process on such a
// matrix, so every matrix is checked before it is handed over.
inline void require_finite(const char *function, const double *a, std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(a[i]))
      DoriXError(std::string(function) + ":: the matrix holds a non-finite value (NaN or Inf)\n");
}

// Work size of geev for an n x n matrix.
inline int geev_lwork(int n)
{
  return 4 * n + 1;
}

// Eigenvalues (and optionally eigenvectors) of a general real n x n matrix;
// w receives the n eigenvalues. n must be at least 1. work holds lwork
// doubles (at least geev_lwork(n)), wr and wi n each.
inline void geev(char jobvl, char jobvr, int n, double *a, int lda, cplx<double> *w, double *vl,
                 int ldvl, double *vr, int ldvr, double *work, int lwork, double *wr, double *wi,
                 int &info)
{
  dgeev_(&jobvl, &jobvr, &n, a, &lda, wr, wi, vl, &ldvl, vr, &ldvr, work, &lwork, &info, 1, 1);
  for (int i = 0; i < n; ++i)
    w[i] = cplx<double>(wr[i], wi[i]);
}

// As above with work arrays of its own.
inline void geev(char jobvl, char jobvr, int n, double *a, int lda, cplx<double> *w, double *vl,
                 int ldvl, double *vr, int ldvr, int &info)
{
  const int lwork = geev_lwork(n);
  std::vector<double> work(static_cast<std::size_t>(lwork)), wr(static_cast<std::size_t>(n)),
      wi(static_cast<std::size_t>(n));
  geev(jobvl, jobvr, n, a, lda, w, vl, ldvl, vr, ldvr, work.data(), lwork, wr.data(), wi.data(),
       info);
}

// Work size of gesvd for an m x n matrix.
inline int gesvd_lwork(int m, int n)
{
  const int mn = m < n ? m : n, mx = m > n ? m : n;
  return (3 * mn + mx) > 5 * mn ? (3 * mn + mx) : 5 * mn;
}

// Singular value decomposition of a general m x n matrix (both at least 1);
// work holds lwork doubles (at least gesvd_lwork(m, n)).
inline void gesvd(char jobu, char jobvt, int m, int n, double *a, int lda, double *s, double *u,
                  int ldu, double *vt, int ldvt, double *work, int lwork, int &info)
{
  dgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work, &lwork, &info, 1, 1);
}

// As above with a work array of its own.
inline void gesvd(char jobu, char jobvt, int m, int n, double *a, int lda, double *s, double *u,
                  int ldu, double *vt, int ldvt, int &info)
{
  const int lwork = gesvd_lwork(m, n);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  gesvd(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work.data(), lwork, info);
}

} // namespace dorix_lapack_interface
} // namespace dorix

#endif
