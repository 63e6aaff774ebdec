// Element types, index ranges and the aligned allocator of the matrix library.
#ifndef DORIX_DORIX_TYPES_H
#define DORIX_DORIX_TYPES_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

#include "dorix/dorix_error.h"

namespace dorix {

namespace allocator {

// Every block is 16-byte aligned: the four-lane evaluation uses aligned loads.
template <class T> struct aligned_allocator {
  using value_type = T;
  static constexpr std::size_t kAlign = alignof(T) > 16 ? alignof(T) : 16;
  aligned_allocator() noexcept = default;
  template <class U> aligned_allocator(const aligned_allocator<U> &) noexcept {}
  T *allocate(std::size_t n)
  {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
      throw std::bad_alloc();
    return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(kAlign)));
  }
  void deallocate(T *p, std::size_t) noexcept { ::operator delete(p, std::align_val_t(kAlign)); }
  template <class U> bool operator==(const aligned_allocator<U> &) const noexcept { return true; }
  template <class U> bool operator!=(const aligned_allocator<U> &) const noexcept { return false; }
};

} // namespace allocator

namespace dorix_cplx_class {

// Real part then imaginary part, nothing else.
template <class T> struct cplx {
  T re;
  T im;
  constexpr cplx() : re(0), im(0) {}
  constexpr cplx(T r) : re(r), im(0) {}
  constexpr cplx(T r, T i) : re(r), im(i) {}
  template <class U> explicit constexpr cplx(const cplx<U> &o) : re(T(o.re)), im(T(o.im)) {}
  T real() const { return re; }
  T imag() const { return im; }
  bool operator==(const cplx &o) const { return re == o.re && im == o.im; }
  bool operator!=(const cplx &o) const { return !(*this == o); }
};

template <class T> inline cplx<T> operator+(cplx<T> a, cplx<T> b)
{
  return {a.re + b.re, a.im + b.im};
}
template <class T> inline cplx<T> operator-(cplx<T> a, cplx<T> b)
{
  return {a.re - b.re, a.im - b.im};
}
template <class T> inline cplx<T> operator-(cplx<T> a)
{
  return {-a.re, -a.im};
}
template <class T> inline cplx<T> operator*(cplx<T> a, cplx<T> b)
{
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <class T> inline cplx<T> operator*(cplx<T> a, T s)
{
  return {a.re * s, a.im * s};
}
template <class T> inline cplx<T> operator*(T s, cplx<T> a)
{
  return {s * a.re, s * a.im};
}
template <class T> inline cplx<T> operator/(cplx<T> a, T s)
{
  return {a.re / s, a.im / s};
}
template <class T> inline cplx<T> operator/(cplx<T> a, cplx<T> b)
{
  const T k = T(1) / (b.re * b.re + b.im * b.im);
  return {(a.re * b.re + a.im * b.im) * k, (a.im * b.re - a.re * b.im) * k};
}
template <class T> inline cplx<T> operator/(T s, cplx<T> b)
{
  return cplx<T>(s) / b;
}
template <class T> inline cplx<T> operator+(cplx<T> a, T s)
{
  return {a.re + s, a.im};
}
template <class T> inline cplx<T> operator+(T s, cplx<T> a)
{
  return {s + a.re, a.im};
}
template <class T> inline cplx<T> operator-(cplx<T> a, T s)
{
  return {a.re - s, a.im};
}
template <class T> inline cplx<T> operator-(T s, cplx<T> a)
{
  return {s - a.re, -a.im};
}

static_assert(sizeof(cplx<float>) == 2 * sizeof(float), "cplx<float> is two floats");
static_assert(sizeof(cplx<double>) == 2 * sizeof(double), "cplx<double> is two doubles");
static_assert(std::is_standard_layout<cplx<float>>::value, "cplx layout");

} // namespace dorix_cplx_class

using dorix_cplx_class::cplx;

template <class T> struct is_cplx : std::false_type {};
template <class T> struct is_cplx<cplx<T>> : std::true_type {};

// Mask element: one byte, 1 or 0.
struct BoolEl {
  unsigned char v;
  constexpr BoolEl() : v(0) {}
  constexpr BoolEl(bool b) : v(b ? 1 : 0) {}
  constexpr operator bool() const { return v != 0; }
  constexpr BoolEl operator|(BoolEl o) const { return BoolEl(static_cast<bool>(v | o.v)); }
};
static_assert(sizeof(BoolEl) == 1, "BoolEl is one byte");

struct FalseType {};

inline namespace dorix_indices {

template <class T, class Enable = void> struct Range;

// Consecutive integers start..end (inclusive); empty when end < start.
template <> struct Range<int, void> {
  int start = 0;
  int end = -1;
  bool column = false;
  constexpr Range() = default;
  constexpr Range(int s, int e, bool col = false) : start(s), end(e), column(col) {}
  constexpr int size() const { return end >= start ? end - start + 1 : 0; }
  constexpr int operator[](int i) const { return start + i; }
};

namespace detail {
template <class T> constexpr T range_eps()
{
  return std::is_same<T, float>::value ? T(1.0 / 8388608.0) : T(1.0 / 4503599627370496.0);
}

// Element count of a floating range, with the rounding correction for
// differences that land just below an integer.
template <class T> inline int float_range_walk_count(T start, T end)
{
  const T e = range_eps<T>();
  T t;
  if (start == std::trunc(start)) {
    T en = end;
    if ((start < 0 && end > 0) || (start > 0 && end < 0))
      en = end - T(0.5) * (start * (T(1) + e) - start);
    t = en - start;
  } else {
    const T d = end - start;
    const T first =
        (std::fabs(start) < std::fabs(end)) ? (end * (T(1) + e) - end + end - start) : d;
    t = first + (d * (T(1) + e) - d);
  }
  const T tr = std::trunc(t);
  if (!(tr > -2147483648.0) || !(tr < 2147483647.0))
    return 0;
  return static_cast<int>(tr) + 1;
}
} // namespace detail

// Floating range: start, start + ..., end, walked so that the last value is end.
template <class T>
struct Range<T, typename std::enable_if<std::is_floating_point<T>::value>::type> {
  T start = 0;
  T end = -1;
  bool column = false;
  Range() = default;
  Range(T s, T e, bool col = false) : start(s), end(e), column(col) {}
  int walk_count() const { return detail::float_range_walk_count(start, end); }
  int size() const { return start > end ? 0 : walk_count(); }
};

// Int form: start, start + step, ...; the count comes from its user.
// Floating form: a linear sequence of count values from start to end.
template <class T, class Enable = void> struct Slice;
template <> struct Slice<int, void> {
  int start = 0;
  int step = 1;
  Slice() = default;
  Slice(int s, int st) : start(s), step(st) {}
};
template <class T>
struct Slice<T, typename std::enable_if<std::is_floating_point<T>::value>::type> {
  T start = 0;
  T end = 0;
  int count = 0;
  bool column = false;
  Slice() = default;
  Slice(T s, T e, int n, bool col = false) : start(s), end(e), count(n < 0 ? 0 : n), column(col) {}
  int size() const { return count; }
};

} // namespace dorix_indices

using dorix_indices::Range;
using dorix_indices::Slice;

// Tags selecting assignment forms.
struct expression_tag {};
struct container_tag {};
struct vector_tag {};
// Four-lane (true) and scalar (false) forms of a routine.
struct true_tag {};
struct false_tag {};
namespace simd {
struct dont_use_simd_tag {};
} // namespace simd

} // namespace dorix

#endif
