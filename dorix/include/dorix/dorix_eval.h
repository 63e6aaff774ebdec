// Element loops of the evaluation: the four-lane path and the element path.
#ifndef DORIX_DORIX_EVAL_H
#define DORIX_DORIX_EVAL_H

#include <cstdint>
#include <type_traits>

#include "dorix/dorix_expr.h"

namespace dorix {
inline namespace Expression {
namespace helper {

template <class T> struct is_shared_vector : std::false_type {};
template <class T> struct is_shared_vector<DoriXVectorT<T, false>> : std::true_type {};
template <class T> struct is_any_vector : std::false_type {};
template <class T, bool DC> struct is_any_vector<DoriXVectorT<T, DC>> : std::true_type {};

// Stores one computed element. A container element receives a deep copy.
template <class T, class V> inline void store_element(T &dst, const V &v)
{
  if constexpr (is_any_vector<T>::value)
    dst.assign_copy_of(v);
  else
    dst = detail::convert<T>(v);
}

// Whether a tree written into T elements takes the four-lane path.
template <class T, class H>
constexpr bool vector_path_v = H::vec_ok && !H::is_scalar && detail::is_lane_type<T>::value &&
                               std::is_same<typename H::value_type, T>::value;

// Writes elements 0..n-1 of the tree into dst, in increasing order; each
// element (or group) of every operand is read before the same element of dst
// is written. `aligned`: dst lies on a 16-byte boundary.
template <class T, class H> inline void eval_elements(T *dst, int n, const H &h, bool aligned)
{
  int i = 0;
  if constexpr (vector_path_v<T, H>) {
    if (aligned) {
      constexpr int w = simd::Lanes<T>::width;
      const int groups = n / w;
      for (int k = 0; k < groups; ++k)
        simd::store(dst + k * w, h.load(k));
      i = groups * w;
    }
  }
  for (; i < n; ++i)
    store_element(dst[i], h.elem(i));
}

template <class T, class H> inline void eval_elements_scalar(T *dst, int n, const H &h)
{
  for (int i = 0; i < n; ++i)
    store_element(dst[i], h.elem(i));
}

template <class T, bool DC, class H>
DoriXMatrixT<T, DC> &assign_v_nr(DoriXMatrixT<T, DC> &m, const H &h);
} // namespace helper
} // namespace Expression

template <class T, bool DC, class B> auto mtimes(const DoriXMatrixT<T, DC> &A, const B &b);

inline namespace Expression {
namespace helper {

inline bool is_aligned16(const void *p)
{
  return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

} // namespace helper
} // namespace Expression

// Whether assigning X into a dense container of T elements takes the four-lane path.
template <class T, class X> constexpr bool uses_vector_path = helper::vector_path_v<T, handle_t<X>>;

} // namespace dorix

#endif
