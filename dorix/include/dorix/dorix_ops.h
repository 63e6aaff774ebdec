// Element operations of the expression nodes: element functions, result types
// and the 16-byte vector forms.
#ifndef DORIX_DORIX_OPS_H
#define DORIX_DORIX_OPS_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "dorix/dorix_simd.h"
#include "dorix/dorix_types.h"

namespace dorix {

namespace detail {

// Any type that is not complex is its own real type, so operations can name their real result
// without telling the two cases apart.
template <class T> struct real_of {
  using type = T;
};
template <class T> struct real_of<cplx<T>> {
  using type = T;
};

// Common type of two element types.
template <class A, class B, class Enable = void> struct promote {
  using type = std::common_type_t<A, B>;
};
// Equal types stay as they are, BoolEl with BoolEl included. The cases below leave out equal
// pairs, because two matching specialisations would be ambiguous.
template <class A> struct promote<A, A, void> {
  using type = A;
};
// A mask takes on the type of the other side: float with BoolEl stays float, and a complex type
// stays complex.
template <class A> struct promote<A, BoolEl, std::enable_if_t<!std::is_same<A, BoolEl>::value>> {
  using type = A;
};
template <class B> struct promote<BoolEl, B, std::enable_if_t<!std::is_same<B, BoolEl>::value>> {
  using type = B;
};
// The complex side decides the precision: cplx<float> with double gives cplx<float>, not
// cplx<double>. BoolEl is left out because the mask case already covers it.
template <class T, class B>
struct promote<cplx<T>, B,
               std::enable_if_t<!is_cplx<B>::value && !std::is_same<B, BoolEl>::value>> {
  using type = cplx<T>;
};
template <class A, class T>
struct promote<A, cplx<T>,
               std::enable_if_t<!is_cplx<A>::value && !std::is_same<A, BoolEl>::value>> {
  using type = cplx<T>;
};
// For two complex types the wider precision is kept: cplx<float> with cplx<double> gives
// cplx<double>.
template <class T, class U>
struct promote<cplx<T>, cplx<U>, std::enable_if_t<!std::is_same<T, U>::value>> {
  using type = cplx<std::common_type_t<T, U>>;
};
template <class A, class B> using promote_t = typename promote<A, B>::type;

// Value conversion into an element type (a real into a complex gives (x, 0)).
template <class To, class From> inline To convert(const From &x)
{
  // The branch is picked at compile time, so a conversion that would not compile for this pair of
  // types is not instantiated.
  if constexpr (std::is_same<To, From>::value)
    return x;
  else if constexpr (is_cplx<To>::value && is_cplx<From>::value)
    return To(x);
  else if constexpr (is_cplx<To>::value)
    return To(static_cast<typename real_of<To>::type>(x), 0);
  else if constexpr (std::is_same<To, BoolEl>::value)
    return BoolEl(static_cast<bool>(x));
  else
    return static_cast<To>(x);
}

// Operand of a mixed real/complex operation: a real stays real (it scales
// both parts), anything else takes the result type.
template <class R, class X> inline auto as_operand(const X &x)
{
  // Scaling (p, q) by a real s needs just p s and q s. Widening s to (s, 0) would bring in
  // products with 0, which turn into NaN when a part is infinite. The real is also brought to the
  // precision of the result, so a double becomes float for cplx<float>.
  if constexpr (is_cplx<R>::value && !is_cplx<X>::value)
    return static_cast<typename real_of<R>::type>(x);
  else
    return convert<R>(x);
}

// The element types that can be processed in 16-byte groups. Trees of int or BoolEl always take
// the element path.
template <class T>
struct is_lane_type
    : std::integral_constant<
          bool, std::is_same<T, float>::value || std::is_same<T, double>::value ||
                    std::is_same<T, cplx<float>>::value || std::is_same<T, cplx<double>>::value> {};

// Integer power: square and multiply from the lowest bit.
template <class T> inline T int_pow(T x, int n)
{
  if constexpr (std::is_integral<T>::value) {
    // For an integral type a negative exponent gives 0 without looking at the base.
    if (n < 0)
      return 0;
  } else {
    if (n < 0) {
      // The base is inverted first and then raised: 2 to the power -2 becomes 0.5 squared, 0.25.
      x = T(1) / x;
      // Negating the smallest int would overflow. It is left as it is, and the cast to unsigned
      // below gives its magnitude, 2147483648 for a 32-bit int.
      n = n == std::numeric_limits<int>::min() ? n : -n;
    }
  }
  unsigned un = static_cast<unsigned>(n);
  // Small powers multiply strictly from left to right. For 4 the general loop would form (x x)(x
  // x), which can round differently from ((x x) x) x, so dropping a case can change results in the
  // last digits.
  switch (un) {
  case 0:
    return T(1);
  case 1:
    return x;
  case 2:
    return x * x;
  case 3:
    return (x * x) * x;
  case 4:
    return ((x * x) * x) * x;
  default:
    break;
  }
  // r takes x for the lowest bit, and x is then squared once per remaining bit. For n = 5, r
  // starts as x, x becomes x^2 with a clear bit, then x^4 with a set one, and r ends as x times
  // x^4.
  T r = (un & 1u) ? x : T(1);
  un >>= 1;
  while (un) {
    x = x * x;
    if (un & 1u)
      r = r * x;
    un >>= 1;
  }
  return r;
}

} // namespace detail

// Shape kinds of a node.
enum class node_kind { elementwise, unary, horzcat, vertcat, repmat, reshape };

namespace vec_fun {

using detail::as_operand;
using detail::convert;
using detail::promote_t;

// Binary arithmetic. `vec_form(ls, rs)`: whether the 16-byte form applies for
// operands of these element types (ls, rs: the operand is a scalar leaf).
#define DORIX_ARITH_OP(NAME, OPER, SIMDFN, CPLX_VEC)                                               \
  template <class A, class B> struct NAME {                                                        \
    static constexpr node_kind kind = node_kind::elementwise;                                      \
    using result_type = promote_t<A, B>;                                                           \
    static result_type el(const A &a, const B &b)                                                  \
    {                                                                                              \
      return result_type(as_operand<result_type>(a) OPER as_operand<result_type>(b));              \
    }                                                                                              \
    static constexpr bool vec_form(bool ls, bool rs)                                               \
    {                                                                                              \
      (void)ls;                                                                                    \
      (void)rs;                                                                                    \
      if constexpr (std::is_same<A, B>::value &&                                                   \
                    (std::is_same<A, float>::value || std::is_same<A, double>::value))             \
        return true;                                                                               \
      else                                                                                         \
        return CPLX_VEC;                                                                           \
    }                                                                                              \
    template <class LA, class LB> static auto vec(const LA &a, const LB &b)                        \
    {                                                                                              \
      return simd::SIMDFN(a, b);                                                                   \
    }                                                                                              \
  };

// Complex vector forms: plus of two complex operands; multiply of a complex
// float by a float or complex-float scalar; multiply and divide of a complex
// double by a double scalar.
#define DORIX_CF std::is_same<A, cplx<float>>::value
// These tests expand inside vec_form, where A, B, ls and rs are in scope. The conditions below
// that use them are wrapped in parentheses, because the commas in their template arguments would
// otherwise split the macro arguments.
#define DORIX_CD std::is_same<A, cplx<double>>::value
// The real vector forms need float or double on both sides alike, so a float vector plus an int or
// double scalar runs element by element. The element result is cast back to the promoted type:
// unsigned char 200 + 100 is computed as int 300 and stored as 44.
DORIX_ARITH_OP(vec_plus, +, add, (std::is_same<A, B>::value && (DORIX_CF || DORIX_CD)))
DORIX_ARITH_OP(vec_minus, -, sub, false)
DORIX_ARITH_OP(vec_multiply, *, mul,
               ((DORIX_CF &&
                 (std::is_same<B, float>::value || std::is_same<B, cplx<float>>::value) && rs) ||
                (std::is_same<B, cplx<float>>::value &&
                 (std::is_same<A, float>::value || std::is_same<A, cplx<float>>::value) && ls) ||
                (DORIX_CD && std::is_same<B, double>::value && rs) ||
                (std::is_same<B, cplx<double>>::value && std::is_same<A, double>::value && ls)))
DORIX_ARITH_OP(vec_divide, /, div, (DORIX_CD && std::is_same<B, double>::value && rs))
#undef DORIX_CF
#undef DORIX_CD
#undef DORIX_ARITH_OP

// A mask factor gives the value or 0.
template <class A> struct vec_multiply<A, BoolEl> {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = A;
  // The mask selects and does not multiply, so an infinity or NaN under a false mask gives 0,
  // where a product with 0 would give NaN.
  static result_type el(const A &a, BoolEl b) { return b ? a : A(0); }
  static constexpr bool vec_form(bool, bool) { return false; }
};
template <class B> struct vec_multiply<BoolEl, B> {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = B;
  // The same selection with the mask on the left; the result again has the type of the side that
  // is not a mask.
  static result_type el(BoolEl a, const B &b) { return a ? b : B(0); }
  static constexpr bool vec_form(bool, bool) { return false; }
};
// Two masks would match both partial specialisations above, so this full one is needed to settle
// the choice. The result stays a mask.
template <> struct vec_multiply<BoolEl, BoolEl> {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = BoolEl;
  static result_type el(BoolEl a, BoolEl b) { return BoolEl(a && b); }
  static constexpr bool vec_form(bool, bool) { return false; }
};

// Element form: b when a < b, else a. Vector form: a when a > b, else b.
template <class A, class B> struct vec_max {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = promote_t<A, B>;
  static result_type el(const A &a, const B &b)
  {
    // Both values take the promoted type before they are compared, so a mixed pair is compared in
    // the type that is returned.
    const result_type x = convert<result_type>(a), y = convert<result_type>(b);
    // With a NaN on either side the comparison is false and a is returned, so the order of the
    // operands matters.
    return x < y ? y : x;
  }
  static constexpr bool vec_form(bool, bool)
  {
    // Equal types are required because vec takes both groups as one lane type.
    return std::is_same<A, B>::value &&
           (std::is_same<A, float>::value || std::is_same<A, double>::value);
  }
  template <class L> static L vec(const L &a, const L &b) { return simd::max(a, b); }
};
// Element form: b when b < a, else a. Vector form: a when a < b, else b.
template <class A, class B> struct vec_min {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = promote_t<A, B>;
  static result_type el(const A &a, const B &b)
  {
    const result_type x = convert<result_type>(a), y = convert<result_type>(b);
    // Equal values, and pairs that include a NaN, return a here as well.
    return y < x ? y : x;
  }
  static constexpr bool vec_form(bool, bool)
  {
    return std::is_same<A, B>::value &&
           (std::is_same<A, float>::value || std::is_same<A, double>::value);
  }
  template <class L> static L vec(const L &a, const L &b) { return simd::min(a, b); }
};

// An integral exponent keeps the type of the base, so short raised to an int stays short. A BoolEl
// base is the exception: it is promoted, so a mask raised to an int is computed as int.
template <class A, class B> struct vec_pow {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type =
      std::conditional_t<std::is_integral<B>::value && !std::is_same<A, BoolEl>::value, A,
                         promote_t<A, B>>;
  static result_type el(const A &a, const B &b)
  {
    // Integral exponents go through repeated multiplication and not std::pow, and are narrowed to
    // int, so a 64-bit exponent has to fit in one. Other exponents meet the base in the promoted
    // type before std::pow is called.
    if constexpr (std::is_integral<B>::value)
      return detail::int_pow<result_type>(convert<result_type>(a), static_cast<int>(b));
    else
      return std::pow(convert<result_type>(a), convert<result_type>(b));
  }
  static constexpr bool vec_form(bool, bool) { return false; }
};

// Both sides are converted to their promoted type before the comparison, with the usual C++ effect
// on mixed signs: int -1 < unsigned 1 is false, because -1 becomes the largest unsigned value.
#define DORIX_CMP_OP(NAME, OPER)                                                                   \
  template <class A, class B> struct NAME {                                                        \
    static constexpr node_kind kind = node_kind::elementwise;                                      \
    using result_type = BoolEl;                                                                    \
    static BoolEl el(const A &a, const B &b)                                                       \
    {                                                                                              \
      using C = promote_t<A, B>;                                                                   \
      return BoolEl(convert<C>(a) OPER convert<C>(b));                                             \
    }                                                                                              \
    static constexpr bool vec_form(bool, bool) { return false; }                                   \
  };
DORIX_CMP_OP(vec_lt, <)
DORIX_CMP_OP(vec_le, <=)
DORIX_CMP_OP(vec_gt, >)
DORIX_CMP_OP(vec_ge, >=)
DORIX_CMP_OP(vec_eq, ==)
#undef DORIX_CMP_OP

template <class A, class B> struct vec_and {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = BoolEl;
  static BoolEl el(const A &a, const B &b)
  {
    // A value other than 0 counts as true. Expr::elem has computed both arguments by now, so a
    // false left side does not skip work in the right one.
    return BoolEl(static_cast<bool>(a) && static_cast<bool>(b));
  }
  static constexpr bool vec_form(bool, bool) { return false; }
};
template <class A, class B> struct vec_or {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = BoolEl;
  static BoolEl el(const A &a, const B &b)
  {
    return BoolEl(static_cast<bool>(a) || static_cast<bool>(b));
  }
  static constexpr bool vec_form(bool, bool) { return false; }
};

// Pairs a as the real part with b as the imaginary part, in their common real type: float with
// double gives cplx<double>.
template <class A, class B> struct vec_construct_cplx {
  static constexpr node_kind kind = node_kind::elementwise;
  using R = typename detail::real_of<promote_t<A, B>>::type;
  using result_type = cplx<R>;
  static result_type el(const A &a, const B &b)
  {
    return result_type(static_cast<R>(a), static_cast<R>(b));
  }
  static constexpr bool vec_form(bool, bool) { return false; }
};

// One-operand operations.
#define DORIX_UNARY_OP(NAME, RESULT, BODY)                                                         \
  template <class T> struct NAME {                                                                 \
    static constexpr node_kind kind = node_kind::unary;                                            \
    using result_type = RESULT;                                                                    \
    static result_type el(const T &x) { BODY }                                                     \
    static constexpr bool vec_form() { return false; }                                             \
  };

// The bodies are macro arguments, so a comma outside round brackets would split them. norm2, real,
// imag and conj read re and im and so compile only for complex elements, while exp_im takes a real
// angle. isnan relies on NaN being unequal to itself.
DORIX_UNARY_OP(vec_negate, T, return -x;)
DORIX_UNARY_OP(vec_noop, T, return x;)
DORIX_UNARY_OP(vec_norm2, typename detail::real_of<T>::type, return x.im * x.im + x.re * x.re;)
DORIX_UNARY_OP(vec_real, typename detail::real_of<T>::type, return x.re;)
DORIX_UNARY_OP(vec_imag, typename detail::real_of<T>::type, return x.im;)
DORIX_UNARY_OP(vec_conj, T, return T(x.re, -x.im);)
DORIX_UNARY_OP(vec_exp_im, cplx<T>, return cplx<T>(std::cos(x), std::sin(x));)
DORIX_UNARY_OP(vec_sqrt, T, return std::sqrt(x);)
DORIX_UNARY_OP(vec_round, T, return std::round(x);)
DORIX_UNARY_OP(vec_isnan, BoolEl, return BoolEl(x != x);)
#undef DORIX_UNARY_OP

template <class T> struct vec_sin {
  // sin has no vector form, not even for float, so unlike cos it moves the whole tree that
  // contains it to the element path.
  static constexpr node_kind kind = node_kind::unary;
  using result_type = T;
  static result_type el(const T &x) { return std::sin(x); }
  static constexpr bool vec_form() { return false; }
};

// sin(pi x) / (pi x), 1 at 0 exactly.
template <class T> struct vec_sinc {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = T;
  static result_type el(const T &x)
  {
    // Without this test 0 would give 0 / 0, which is NaN.
    if (x == T(0))
      return T(1);
    // The constant is cast to T first, so a float element stays in float arithmetic. For x = 0.5
    // the result is 1 / 1.5708, about 0.637; for x = 1 it is close to 0 but not exactly 0, as px
    // is rounded.
    const T px = static_cast<T>(3.141592653589793) * x;
    return std::sin(px) / px;
  }
  static constexpr bool vec_form() { return false; }
};

// Magnitude of an element; a complex one gives its real type. The larger part is factored out, so
// the squares are taken of a ratio that is at most 1 and large parts do not overflow on the way.
template <class T> struct vec_abs {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = typename detail::real_of<T>::type;
  static result_type el(const T &x)
  {
    if constexpr (is_cplx<T>::value) {
      using R = result_type;
      const R f = std::abs(x.re);
      // With no imaginary part the result is exact and needs no root.
      if (x.im == R(0))
        return f;
      const R g = std::abs(x.im);
      if (f < g) {
        // For 3 + 4i, q is 0.75 and the result is 4 sqrt(1.5625) = 5. With float parts of 3e30 and
        // 4e30 the plain squares would overflow, while this gives about 5e30.
        const R q = f / g;
        return g * std::sqrt(q * q + R(1));
      }
      // The mirror case, where the real part is the larger one. The test keeps f from being 0 as a
      // divisor.
      if (x.re != R(0)) {
        const R q = g / f;
        return f * std::sqrt(q * q + R(1));
      }
      return f;
    } else if constexpr (std::is_unsigned<T>::value) {
      return x;
    } else {
      // Negation promotes short and signed char to int, so the cast brings the value back to T.
      return x < T(0) ? T(-x) : x;
    }
  }
  static constexpr bool vec_form() { return false; }
};

template <class T> struct vec_angle {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = typename detail::real_of<T>::type;
  static result_type el(const T &x)
  {
    using R = result_type;
    // A zero real part of either sign skips atan2 and is settled by the branches below. atan2(0,
    // -0.0) would be pi, whereas those branches give 0.
    if (x.re != R(0) || x.re != x.re)
      return std::atan2(x.im, x.re);
    const R half_pi = static_cast<R>(1.5707963267948966);
    if (x.im > R(0))
      return half_pi;
    if (x.im < R(0))
      return -half_pi;
    return R(0);
  }
  static constexpr bool vec_form() { return false; }
};

// Natural logarithm; of a complex value the principal one, log|z| + i arg z.
template <class T> struct vec_log {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = T;
  static result_type el(const T &x)
  {
    // For the complex value -1 + 0i the magnitude is 1 and the angle pi, so the result is (0, pi).
    // A real -1 goes to std::log and gives NaN, so a negative real has to be made complex first.
    if constexpr (is_cplx<T>::value)
      return T(std::log(vec_abs<T>::el(x)), vec_angle<T>::el(x));
    else
      return std::log(x);
  }
  static constexpr bool vec_form() { return false; }
};

// x - y floor(x (1 + 2^-23) / y); x itself when y is 0.
template <class A, class B> struct vec_mod {
  static constexpr node_kind kind = node_kind::elementwise;
  using result_type = promote_t<A, B>;
  static result_type el(const A &a, const B &b)
  {
    using R = result_type;
    const R x = convert<R>(a), y = convert<R>(b);
    if (y == R(0))
      return x;
    // For 7 and 3 this is 7 - 3 * 2 = 1. The factor lifts quotients that were rounded to just
    // under a whole number: in double 0.3 / 0.1 is 2.9999999999999996, and with the factor the
    // floor is 3 and not 2. The result is then about -5.6e-17 and not 0.1, so callers must accept
    // values slightly below 0.
    return x - y * std::floor(x * (R(1) + R(1.0 / 8388608.0)) / y);
  }
  static constexpr bool vec_form(bool, bool) { return false; }
};

template <class T> struct vec_exp {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = T;
  static result_type el(const T &x)
  {
    if constexpr (std::is_same<T, cplx<float>>::value) {
      // The exponential is taken in double and rounded once to float.
      const float r = static_cast<float>(std::exp(static_cast<double>(x.re)));
      // fmod brings the imaginary part between -6.2831855 and 6.2831855 and keeps its sign, so cos
      // and sin see a small argument.
      const float w = std::fmod(x.im, 6.2831855f);
      return T(std::cos(w) * r, std::sin(w) * r);
    } else {
      return std::exp(x);
    }
  }
  // On the vector path only full groups use vec. eval_elements finishes the remainder with el, so
  // of 10 floats eight come from simd::exp and two from std::exp, and the two may round
  // differently.
  static constexpr bool vec_form() { return std::is_same<T, float>::value; }
  static simd::F4 vec(const simd::F4 &a) { return simd::exp(a); }
};

// Natural logarithm; the vector form is the four-lane recipe.
template <class T> struct vec_log_b {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = T;
  static result_type el(const T &x) { return std::log(x); }
  // el is the same as for a real vec_log, but that operation has no vector form; using log_b is
  // what keeps a float tree on the vector path.
  static constexpr bool vec_form() { return std::is_same<T, float>::value; }
  static simd::F4 vec(const simd::F4 &a) { return simd::log_b(a); }
};

template <class T> struct vec_log10 {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = T;
  // The decimal logarithm of e used by the vector form: a constant.
  static constexpr float vscal = simd::k::log10_vscal;
  static result_type el(const T &x) { return std::log10(x); }
  // As with the other float forms, a double operand uses el for each element and takes the rest of
  // its tree with it.
  static constexpr bool vec_form() { return std::is_same<T, float>::value; }
  static simd::F4 vec(const simd::F4 &a) { return simd::log10(a); }
};

template <class T> struct vec_cos {
  static constexpr node_kind kind = node_kind::unary;
  using result_type = T;
  static result_type el(const T &x) { return std::cos(x); }
  static constexpr bool vec_form() { return std::is_same<T, float>::value; }
  static simd::F4 vec(const simd::F4 &a) { return simd::cos(a); }
};

template <class To> struct static_cast_to {
  // make_unary accepts an operation with one type parameter, so To is fixed by the outer struct
  // and only From is left open.
  template <class From> struct vec_static_cast {
    static constexpr node_kind kind = node_kind::unary;
    using result_type = To;
    static result_type el(const From &x) { return convert<To>(x); }
    static constexpr bool vec_form() { return false; }
  };
};

// Concatenation and replication; T is the element type yielded.
template <class T> struct vec_horzcat_t {
  // There is no el here: Expr::elem picks the side by index and converts to T itself. A and B
  // exist so that the template fits make_binary.
  template <class A, class B> struct op {
    static constexpr node_kind kind = node_kind::horzcat;
    using result_type = T;
    // Expr does not ask for this, since its vec_ok is false for every kind other than unary and
    // elementwise.
    static constexpr bool vec_form(bool, bool) { return false; }
  };
};
template <class T> struct vec_vertcat_t {
  // Differs from the horizontal form only in kind, which makes Expr add up rows and not columns.
  template <class A, class B> struct op {
    static constexpr node_kind kind = node_kind::vertcat;
    using result_type = T;
    static constexpr bool vec_form(bool, bool) { return false; }
  };
};
// B is NoArg, as the target shape travels in ReshapeInfo. The struct only supplies the kind and
// the element type; the index is handled in Expr::elem.
template <class A, class B> struct vec_reshape {
  static constexpr node_kind kind = node_kind::reshape;
  using result_type = A;
  static constexpr bool vec_form(bool, bool) { return false; }
};
// Works the same way with ReplicatorInfo as the right operand, and keeps the element type of the
// source.
template <class A, class B> struct vec_repmat {
  static constexpr node_kind kind = node_kind::repmat;
  using result_type = A;
  static constexpr bool vec_form(bool, bool) { return false; }
};

} // namespace vec_fun
} // namespace dorix

#endif
