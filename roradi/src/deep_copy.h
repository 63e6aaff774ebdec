// Copies of the matrix library's containers that own fresh storage (its
// plain copies share the block).
#ifndef RORADI_SRC_DEEP_COPY_H
#define RORADI_SRC_DEEP_COPY_H

#include "dorix/dorix_dense_vector"

namespace roradi {

template <class T> dorix::DoriXVector<T> deepCopy(const dorix::DoriXVector<T> &v)
{
  dorix::DoriXVector<T> out(v.length, T(), v.column, v.text);
  for (int i = 0; i < v.length; ++i)
    out[i] = v[i];
  return out;
}

// A vector of vectors: every inner vector copied as well.
template <class T>
dorix::DoriXVector<dorix::DoriXVector<T>>
deepCopy(const dorix::DoriXVector<dorix::DoriXVector<T>> &v)
{
  dorix::DoriXVector<dorix::DoriXVector<T>> out(v.length, dorix::DoriXVector<T>(), v.column);
  for (int i = 0; i < v.length; ++i)
    out[i] = deepCopy(v[i]);
  return out;
}

template <class T> dorix::DoriXMatrix<T> deepCopy(const dorix::DoriXMatrix<T> &m)
{
  dorix::DoriXMatrix<T> out(m.rows, m.cols, T());
  for (int c = 0; c < m.cols; ++c)
    for (int r = 0; r < m.rows; ++r)
      out(r, c) = m(r, c);
  return out;
}

// target takes the values and flags of source into storage of its own.
template <class C> void assignDeep(C &target, const C &source)
{
  if (&target != &source)
    target = deepCopy(source);
}

// Appends b's elements after a's.
template <class T> void append(dorix::DoriXVector<T> &a, const dorix::DoriXVector<T> &b)
{
  a.reserve(a.length + b.length);
  for (int i = 0; i < b.length; ++i)
    a.push_back(b[i]);
}

} // namespace roradi

#endif
