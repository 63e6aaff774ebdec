// Element copies, exchanges and reserves of the matrix library's vectors as
// the frames and their headers use them.
#ifndef TORNEL_SRC_DATA_VECTOR_MOVES_H
#define TORNEL_SRC_DATA_VECTOR_MOVES_H

#include <type_traits>
#include <utility>

namespace trn_internal {

// Element by element into a, whose storage stays its own.
template <class V> void copyVector(V &a, const V &b)
{
  a.resize(b.size());
  for (int i = 0; i < b.size(); ++i)
    a[i] = b[i];
  a.column = b.column;
  a.text = b.text;
}

// Storage, length and flags change places.
template <class V> void exchangeVector(V &a, V &b)
{
  std::swap(a.data, b.data);
  std::swap(a.length, b.length);
  std::swap(a.column, b.column);
  std::swap(a.text, b.text);
  std::swap(a.storage, b.storage);
  std::swap(a.ref_count, b.ref_count);
  std::swap(a.owns_storage, b.owns_storage);
}

// Reserving may move the storage: the data pointer follows.
template <class V> void reserveVector(V &v, int n)
{
  v.reserve(n);
  v.data = v.length ? v.storage->data() : nullptr;
}

// A length of n; the existing values stay, new ones are 0.
template <class V> void sizeVector(V &v, int n)
{
  const int old = v.size();
  v.resize(n);
  using T = std::decay_t<decltype(v[0])>;
  for (int i = old; i < n; ++i)
    v[i] = T();
}

} // namespace trn_internal

#endif
