// Dense linear solvers over LAPACK: A \ b by LU (square A) or by the
// minimum-norm least-squares solution (any other A).
#ifndef DORIX_SIG_PROC_DORIX_MLDIVIDE_H
#define DORIX_SIG_PROC_DORIX_MLDIVIDE_H

#include <algorithm>
#include <cstdio>
#include <vector>

#include "dorix/dorix_containers.h"
#include "dorix/lapack_interface.h"

extern "C" {
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b,
            const int *ldb, int *info);
void dgelss_(const int *m, const int *n, const int *nrhs, double *a, const int *lda, double *b,
             const int *ldb, double *s, const double *rcond, int *rank, double *work,
             const int *lwork, int *info);
}

namespace dorix {

namespace dorix_lapack {

namespace detail {

// The argument checks LAPACK makes before it would stop the process from its
// error handler: the negative INFO it would report, or 0.
inline int gesv_arguments(int n, int nrhs, int lda, int ldb)
{
  if (n < 0)
    return -1;
  if (nrhs < 0)
    return -2;
  if (lda < std::max(1, n))
    return -4;
  if (ldb < std::max(1, n))
    return -7;
  return 0;
}
inline int gelss_arguments(int m, int n, int nrhs, int lda, int ldb, int lwork)
{
  if (m < 0)
    return -1;
  if (n < 0)
    return -2;
  if (nrhs < 0)
    return -3;
  if (lda < std::max(1, m))
    return -5;
  if (ldb < std::max(1, std::max(m, n)))
    return -7;
  const int mn = std::min(m, n);
  const int minwork = std::max(1, 3 * mn + std::max(std::max(2 * mn, std::max(m, n)), nrhs));
  if (lwork < minwork)
    return -12;
  return 0;
}
} // namespace detail

// Minimum-norm least-squares solution of A x = B (one column of B, or a row
// of one-element columns); A is overwritten. Returns dgelss' INFO, or -100
// when the row counts differ.
inline int gelss(DoriXMatrix<double> &A, const DoriXMatrix<double> &B, DoriXVector<double> &x,
                 double rcond)
{
  const int m = A.rows, n = A.cols, nrhs = B.cols;
  const int mx = std::max(m, n);
  if (B.rows != m)
    return -100;
  if (std::min(mx, nrhs) >= 2)
    DoriXError("2d resize of vector requested.", ::dorix::detail::kVectorResizeLine,
               ::dorix::detail::kDenseVectorUnit);
  if (rcond == 0)
    rcond = m * 2.220446049250313e-16;
  if (x.length != mx * nrhs)
    x.resize(mx * nrhs);
  if (mx > 1)
    x.column = true;
  else if (nrhs > 1)
    x.column = false;
  for (int q = 0; q < nrhs; ++q)
    for (int i = 0; i < m; ++i)
      x.data[q * mx + i] = B.data[q * m + i];
  dorix_lapack_interface::require_finite("gelss", A.data,
                                         static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
  dorix_lapack_interface::require_finite("gelss", x.data, static_cast<std::size_t>(x.length));
  const int lwork = 5 * mx;
  const int lda = *A.leading_dim, ldb = mx;
  int info = detail::gelss_arguments(m, n, nrhs, lda, ldb, lwork);
  if (info == 0) {
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    std::vector<double> s(static_cast<std::size_t>(std::max(1, std::min(m, n))));
    int rank = 0;
    dgelss_(&m, &n, &nrhs, A.data, &lda, x.data, &ldb, s.data(), &rcond, &rank, work.data(), &lwork,
            &info);
  }
  x.resize(n);
  return info;
}

} // namespace dorix_lapack

namespace matrix_fun {
namespace {

// x = A \ b; returns a vector sharing x's storage. A and b are not changed.
inline DoriXVector<double> mldivide(const DoriXMatrix<double> &A, const DoriXVector<double> &b,
                                    DoriXVector<double> &x)
{
  DoriXMatrix<double> Ac(A.rows, A.cols, 0.0);
  for (int i = 0; i < A.rows * A.cols; ++i)
    Ac.data[i] = A.data[i];
  DoriXMatrix<double> Bc(b.column ? b.length : 1, b.column ? 1 : b.length, 0.0);
  for (int i = 0; i < b.length; ++i)
    Bc.data[i] = b.data[i];
  DoriXVector<int> ipiv(A.rows, 0);
  dorix_lapack_interface::require_finite(
      "mldivide", Ac.data, static_cast<std::size_t>(A.rows) * static_cast<std::size_t>(A.cols));
  dorix_lapack_interface::require_finite("mldivide", Bc.data, static_cast<std::size_t>(b.length));
  int info = 0;
  const bool square = Ac.rows == Ac.cols;
  if (!square) {
    info = dorix_lapack::gelss(Ac, Bc, x, 0.0);
  } else {
    const int n = Ac.rows;
    if (Bc.rows != n) {
      info = -100;
    } else {
      const int nrhs = Bc.cols, lda = *Ac.leading_dim, ldb = n;
      info = dorix_lapack::detail::gesv_arguments(n, nrhs, lda, ldb);
      if (info == 0)
        dgesv_(&n, &nrhs, Ac.data, &lda, ipiv.data, Bc.data, &ldb, &info);
    }
  }
  if (info > 0)
    DoriXError("mldivide :: solution is badly conditioned \n");
  if (info < 0) {
    char text[80];
    std::snprintf(text, sizeof text, "mldivide :: argument error in mldivide info = %d\n", info);
    DoriXError(text);
  }
  if (square)
    x.op_element_with_size_adjust(Bc, DoriXVector<double>::assign_op(), container_tag());
  return x;
}

} // namespace
} // namespace matrix_fun
} // namespace dorix

#endif
