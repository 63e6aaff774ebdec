// Small dense row-major matrix: products, transpose and Gauss-Jordan inversion.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace tev {

// Stores a matrix as one row-major array that it either owns or views, and computes products,
// transposes and inverses from it. Element access goes through the data pointer in both cases.
// Operations return a new owning matrix that the caller must delete, and they leave their operands
// unchanged. The pseudo-inverse is built from the other operations, with Gauss-Jordan elimination
// doing the inversion.
template <typename T> class Matrix {
public:
  // Owning matrix of zeros.
  Matrix(unsigned int rows = 0, unsigned int cols = 0)
      : nrows(rows),
        ncols(cols),
        storage(std::size_t(rows) * cols, T(0)),
        data(storage.data()),
        own_storage(true)
  {}
  // View over an outside array of at least rows x cols elements.
  Matrix(unsigned int rows, unsigned int cols, T *outside)
      : nrows(rows),
        ncols(cols),
        data(outside),
        own_storage(false)
  {}
  // A member-wise copy would leave data pointing into the source's storage, so copying is
  // disabled.
  Matrix(Matrix const &) = delete;
  Matrix &operator=(Matrix const &) = delete;

  // With 3 columns, element (1, 2) lies at 1 * 3 + 2 = 5. The index is widened before multiplying
  // so that large sizes do not wrap at 32 bits. Bounds are not checked.
  T &at(unsigned int i, unsigned int j) { return data[std::size_t(i) * ncols + j]; }
  T at(unsigned int i, unsigned int j) const { return data[std::size_t(i) * ncols + j]; }

  Matrix *product(Matrix const *other) const
  {
    if (ncols != other->nrows)
      throw std::runtime_error("Wrong dimensions for matrix product");
    Matrix *r = new Matrix(nrows, other->ncols);
    for (unsigned int i = 0; i < nrows; ++i)
      for (unsigned int j = 0; j < other->ncols; ++j) {
        T s = 0;
        for (unsigned int k = 0; k < ncols; ++k)
          s += at(i, k) * other->at(k, j);
        r->at(i, j) = s;
      }
    return r;
  }

  Matrix *transpose() const
  {
    Matrix *r = new Matrix(ncols, nrows);
    for (unsigned int i = 0; i < nrows; ++i)
      for (unsigned int j = 0; j < ncols; ++j)
        r->at(j, i) = at(i, j);
    return r;
  }

  Matrix *gauss_jordan_inverse(T *determinant) const
  {
    if (nrows != ncols)
      throw std::runtime_error("Gauss-Jordan inversion: Can't invert Non-square matrix");
    unsigned int n = nrows;
    T det = 1;
    // W holds the matrix with the identity to its right. Row operations that turn the left half
    // into the identity turn the right half into the inverse.
    Matrix W(n, 2 * n), V(n, 2 * n);
    for (unsigned int i = 0; i < n; ++i) {
      for (unsigned int j = 0; j < n; ++j)
        W.at(i, j) = at(i, j);
      W.at(i, n + i) = 1;
    }
    for (unsigned int k = 0; k < n; ++k) {
      // Takes the first usable row from k down, not the one with the largest entry; rows above k
      // already hold finished pivots.
      unsigned int r = k;
      // A NaN entry is unusable as a pivot as well as a tiny one.
      while (r < n && !(std::fabs(W.at(r, k)) >= T(1e-9)))
        ++r;
      if (r == n)
        throw std::runtime_error("Non-invertible matrix");
      // The determinant is the product of the pivots, negated at each row swap. For rows (0, 2)
      // and (3, 4), the swap gives -3 and the second pivot 2 gives -6.
      det *= W.at(r, k);
      if (r != k) {
        for (unsigned int j = 0; j < 2 * n; ++j)
          std::swap(W.at(r, j), W.at(k, j));
        det = -det;
      }
      V.storage = W.storage;
      // Assigning the vector may reallocate it, so data has to be pointed at the new buffer.
      V.data = V.storage.data();
      T pivot = W.at(k, k);
      for (unsigned int j = 0; j < 2 * n; ++j)
        V.at(k, j) /= pivot;
      for (unsigned int i = 0; i < n; ++i) {
        if (i == k)
          continue;
        // Read from W, which this step leaves alone: in V the same entry becomes 0 at j = k, and
        // the later columns would then be left uneliminated.
        T f = W.at(i, k);
        for (unsigned int j = 0; j < 2 * n; ++j)
          V.at(i, j) -= f * V.at(k, j);
      }
      W.storage = V.storage;
      W.data = W.storage.data();
    }
    Matrix *inv = new Matrix(n, n);
    for (unsigned int i = 0; i < n; ++i)
      for (unsigned int j = 0; j < n; ++j)
        inv->at(i, j) = W.at(i, n + j);
    *determinant = det;
    return inv;
  }

  Matrix *pinv(T *determinant) const
  {
    if (nrows == ncols)
      return gauss_jordan_inverse(determinant);
    Matrix *t = transpose(), *p = nullptr, *inv = nullptr, *res = nullptr;
    try {
      // The smaller of the two possible products is inverted. For the 1 x 2 matrix (1, 2) that is
      // the 1 x 1 matrix 5, giving the column (0.2, 0.4). A non-square input reports determinant 0
      // on success.
      if (nrows < ncols) {
        p = product(t);
        inv = p->gauss_jordan_inverse(determinant);
        res = t->product(inv);
      } else {
        p = t->product(this);
        inv = p->gauss_jordan_inverse(determinant);
        res = inv->product(t);
      }
    } catch (...) {
      // Pointers not yet assigned are still null, and deleting null does nothing, so this covers a
      // throw at any of the steps.
      delete t;
      delete p;
      delete inv;
      throw;
    }
    *determinant = 0;
    delete t;
    delete p;
    delete inv;
    return res;
  }

  std::uint32_t nrows;
  std::uint32_t ncols;
  // Must stay declared before data: members are initialised in declaration order, and the owning
  // constructor takes data from storage. Empty in a view, whose outside array has to outlive it.
  std::vector<T> storage;
  T *data;
  bool own_storage;
};

} // namespace tev
