// Matrix operations: diagonal matrix, matrix product, transposition.
#ifndef DORIX_DORIX_MATRIX_OPS_H
#define DORIX_DORIX_MATRIX_OPS_H

#include "dorix/dorix_containers.h"

namespace dorix {

// n x n matrix with v on its diagonal.
template <class V> inline DoriXMatrix<typename V::value_type> diag(const V &v)
{
  using T = typename V::value_type;
  DoriXMatrix<T> m;
  m.resize(v.length, v.length, T(0));
  for (int i = 0; i < v.length; ++i)
    m.data[i + i * *m.leading_dim] = v.data[i];
  return m;
}

// A (m x k) times a matrix-shaped operand B (k x p): B is read once, in
// column-major order; result(r, j) accumulates A(r, l) B(l, j) in increasing l.
template <class T, bool DC, class B> inline auto mtimes(const DoriXMatrixT<T, DC> &A, const B &b)
{
  auto it = helper::make_iterator(b);
  using R = detail::promote_t<T, typename decltype(it)::value_type>;
  const int m = A.rows, k = A.cols, p = it.h.cols();
  if (it.h.rows() != k)
    DoriXError("mtimes:: inner matrix dimensions must agree\n");
  DoriXMatrix<R> out(m, p, R(0));
  if (m * p == 0)
    return out;
  const int lda = *A.leading_dim;
  for (int j = 0; j < p; ++j) {
    R *col = out.data + static_cast<std::ptrdiff_t>(j) * m;
    for (int l = 0; l < k; ++l, ++it) {
      const auto bv = *it;
      const T *a = A.data + static_cast<std::ptrdiff_t>(l) * lda;
      for (int r = 0; r < m; ++r)
        col[r] = col[r] + detail::convert<R>(a[r]) * detail::convert<R>(bv);
    }
  }
  return out;
}

// c x r matrix with element (j, i) = M(i, j); complex values are not conjugated.
template <class T, bool DC> inline DoriXMatrix<T> transpose_layout(const DoriXMatrixT<T, DC> &M)
{
  const int r = M.rows, c = M.cols;
  DoriXMatrix<T> out(c, r, T());
  if (r * c == 0)
    return out;
  const int ld = *M.leading_dim;
  for (int i = 0; i < r; ++i) {
    const T *src = M.data + i * M.row_inc;
    T *dst = out.data + static_cast<std::ptrdiff_t>(i) * c;
    for (int j = 0; j < c; ++j)
      dst[j] = src[static_cast<std::ptrdiff_t>(j) * ld];
  }
  return out;
}

namespace matrix_fun {
using dorix::diag;
using dorix::mtimes;
using dorix::transpose_layout;
} // namespace matrix_fun

} // namespace dorix

#endif
