// 16-byte lane groups and the four-lane recipes of the vector evaluation path:
// SSE2 on x86-64, a portable form elsewhere, with the same results.
#ifndef DORIX_DORIX_SIMD_H
#define DORIX_DORIX_SIMD_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dorix/dorix_types.h"

#if defined(__SSE2__) && !defined(DORIX_NO_SSE2)
#include <emmintrin.h>
// Provides a uniform set of overloads that act on whole 16-byte groups, so calling code can load a
// group, combine it with arithmetic or the exp, logarithm and cosine recipes, and store it without
// knowing which build it is in. With this macro defined the groups hold SSE2 registers; otherwise
// they hold plain arrays and each operation loops over the elements. The one-element functions in
// lane follow the same steps and constants as the intrinsic versions, so a change to one must be
// mirrored in the other. The recipes compute each possible outcome and then select per element,
// since four lanes cannot branch separately. Nothing here keeps run-time state.
#define DORIX_HAVE_SSE2 1
#endif

namespace dorix {
namespace simd {

// Copies the bits with memcpy because reading a float through an integer pointer would break the
// aliasing rules. For example, 1.0f gives 0x3F800000. bitsf is the inverse.
inline std::uint32_t fbits(float x)
{
  std::uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}
inline float bitsf(std::uint32_t b)
{
  float x;
  std::memcpy(&x, &b, 4);
  return x;
}

// Rounding conversion to int with the SSE2 convention: ties to even, and the
// integer indefinite value for NaN or out-of-range input.
inline int cvt_round(float v)
{
  // Written as a negated range test so that NaN, which fails both comparisons, also takes this
  // exit. Casting such a value to int would be undefined behaviour.
  if (!(v >= -2147483648.0f && v < 2147483648.0f))
    return INT_MIN;
  // nearbyint follows the current rounding mode, so ties go to even (2.5 to 2, 3.5 to 4) only
  // while the default mode is set; the SSE2 conversion depends on its own control register in the
  // same way.
  return static_cast<int>(std::nearbyint(v));
}

// Constants of the four-lane recipes (single precision).
namespace k {
constexpr float exp_log2e = 1.44269502f;
// exp_c1 and exp_c2 together make -ln 2. exp_c1 is exactly -22713/32768, only 15 significant bits,
// so its product with an exponent of up to 7 bits is exact in a float; the small remainder sits in
// exp_c2. Merging the two would lose low bits of the reduced argument.
constexpr float exp_c1 = -0.693145752f;
constexpr float exp_c2 = -1.42860677e-06f;
constexpr float exp_p0 = 0.00196571997f;
constexpr float exp_p1 = 0.00775529956f;
constexpr float exp_p2 = 0.041945409f;
constexpr float exp_p3 = 0.166598514f;
constexpr float exp_p4 = 0.500007868f;
constexpr float exp_p5 = 0.999999642f;
constexpr float exp_hi = 88.7228317f;
constexpr float exp_lo = -87.3365402f;
constexpr float log_p1 = 0.892766356f;
constexpr float log_p2 = 1.05816424f;
constexpr float log_q1 = 1.90188324f;
constexpr float log_q2 = 1.04000902f;
constexpr float log_r1 = 0.636444628f;
constexpr float log_r2 = 1.16910422f;
constexpr float log_s1 = 1.92333341f;
constexpr float log_s2 = 1.31613243f;
constexpr float log_t = -0.425992101f;
constexpr float log_log2e = 1.44269502f;
constexpr float log_ln2 = 0.693147182f;
constexpr float log_split = 1.23f;
// Decimal logarithm of e, a constant (never set at run time).
constexpr float log10_vscal = 0.434294492f;
constexpr float cos_2pi = 0.63661975f;
// cos_c1 is slightly more than pi/2, and cos_c2 and cos_c3 give the excess back: cos_c1 - cos_c2 -
// cos_c3 is pi/2 to more digits than one float holds. That is why the reduction subtracts the
// first and adds the other two.
constexpr float cos_c1 = 1.5708008f;
constexpr float cos_c2 = 4.4535846e-6f;
constexpr float cos_c3 = 8.7055158e-10f;
constexpr float cos_small = 0.00044363298f;
constexpr float sin_a = -0.00019526304f;
constexpr float sin_b = 0.008332215f;
constexpr float sin_c = 0.16666654f;
constexpr float cos_a = 2.4401925e-5f;
constexpr float cos_b = 0.0013886864f;
constexpr float cos_cc = 0.041666627f;
} // namespace k

// One-lane forms of the recipes; the portable lanes run them lane by lane.
namespace lane {

// Writes x as ki * ln 2 + r, evaluates a polynomial for e^r and scales it by 2^ki. For x = 1: ki =
// round(0.943) = 1, r = 0.30685, the polynomial gives about 1.35914, and doubling it gives
// 2.71828.
inline float exp(float x)
{
  if (x != x)
    return x;
  // The two limits keep ki between -126 and 127, so the exponent field built at the end stays
  // within 1 to 254, the normal floats. Widening either limit would let that field run into the
  // codes for zero or infinity.
  if (x >= k::exp_hi)
    return std::numeric_limits<float>::infinity();
  if (x <= k::exp_lo)
    return 0.0f;
  // Subtracting 0.5 before rounding acts roughly as a floor, which leaves r between about 0 and ln
  // 2 rather than centred on zero. The polynomial is used over that interval.
  const int ki = cvt_round(x * k::exp_log2e - 0.5f);
  const float kf = static_cast<float>(ki);
  const float r = (x + kf * k::exp_c1) + kf * k::exp_c2;
  float p = k::exp_p0 * r + k::exp_p1;
  p = p * r + k::exp_p2;
  p = p * r + k::exp_p3;
  p = p * r + k::exp_p4;
  p = p * r + k::exp_p5;
  p = p * r + 1.0f;
  // Builds 2^ki directly from its bits: ki = 1 gives 128 << 23 = 0x40000000, which is 2.0f.
  return p * bitsf(static_cast<std::uint32_t>(ki + 127) << 23);
}

// Shared core: the base-2 logarithm of 1 + t and the bias.
inline float log_core(float m, float &bias)
{
  float t;
  if (m <= k::log_split) {
    t = m - 1.0f;
    bias = 127.0f;
  } else {
    // Halving m moves t close to zero, from about -0.385 up to 0, and a bias of 126 instead of 127
    // puts the lost factor of two back. For x = 1.5: t = -0.25, q = -0.415, and 127 - 126 - 0.415
    // = 0.585, the base-2 logarithm of 1.5.
    t = m * 0.5f - 1.0f;
    bias = 126.0f;
  }
  const float P = (t - k::log_p1) * t + k::log_p2;
  const float Q = (t - k::log_q1) * t + k::log_q2;
  const float R = (t + k::log_r1) * t + k::log_r2;
  const float S = (t + k::log_s1) * t + k::log_s2;
  return t * (k::log_log2e + ((S * R) * (t * k::log_t)) * (Q * P));
}

// Natural logarithm from the exponent and mantissa fields; the derivation holds for positive
// normal x. The shift keeps the sign bit in E, whereas log10 masks it off.
inline float log_b(float x)
{
  const std::uint32_t b = fbits(x);
  const float m = bitsf((b & 0x007FFFFFu) | 0x3F800000u);
  float E = static_cast<float>(static_cast<int>(b >> 23));
  // An exponent field of 255 with a clear sign means infinity or NaN. Putting x itself in E
  // carries that value through the sum to the result.
  if (E == 255.0f)
    E = x;
  float bias;
  const float q = log_core(m, bias);
  return ((E - bias) + q) * k::log_ln2;
}

// Takes the natural logarithm and scales it. For x = 100 = 1.5625 * 64: E = 133, bias = 126, q =
// -0.356, so ln = 6.644 * 0.69315 = 4.605 and the result is 2.
inline float log10(float x)
{
  const std::uint32_t b = fbits(x);
  const float m = bitsf((b & 0x007FFFFFu) | 0x3F800000u);
  float E = static_cast<float>(static_cast<int>((b & 0x7FFFFFFFu) >> 23));
  // Zeros of either sign and subnormals have an exponent field of 0 and give minus infinity. A
  // field of 255 gives plus infinity for now; the test on x below replaces it for NaN and negative
  // infinity.
  if (E == 255.0f)
    E = std::numeric_limits<float>::infinity();
  else if (E == 0.0f)
    E = -std::numeric_limits<float>::infinity();
  float bias;
  const float q = log_core(m, bias);
  float ln = ((E - bias) + q) * k::log_ln2;
  // The negated comparison catches NaN as well as negative x. Negative zero passes it, because 0
  // <= -0 holds, and so keeps minus infinity.
  if (!(0.0f <= x))
    ln = std::numeric_limits<float>::quiet_NaN();
  return ln * k::log10_vscal;
}

// Removes the nearest multiple qi of pi/2 and treats the cosine as a sine shifted by one quadrant,
// so kk = qi + 1 picks the polynomial and the sign. For x near pi: qi = 2, kk = 3 is odd, r is
// about 0, the cosine polynomial gives 1, and the quadrant test turns it into -1.
inline float cos(float x)
{
  if (std::isinf(x) || x != x)
    return std::numeric_limits<float>::quiet_NaN();
  const int qi = cvt_round(x * k::cos_2pi);
  const float q = static_cast<float>(qi);
  // Clearing the low 12 bits leaves qh with at most 12 significant bits, and ql takes the rest.
  // cos_c1 is 3217/2048, also 12 bits, so qh * cos_c1 and ql * cos_c1 are both exact. Using q *
  // cos_c1 in one step would round for large q.
  const float qh = bitsf(fbits(q) & 0xFFFFF000u);
  const float ql = q - qh;
  const float r =
      ((((x - qh * k::cos_c1) - ql * k::cos_c1) + qh * k::cos_c2) + ql * k::cos_c2) + q * k::cos_c3;
  const float z = r * r;
  // Cannot overflow: the largest float that cvt_round converts is 2147483520.
  const int kk = qi + 1;
  const unsigned ak = kk < 0 ? 0u - static_cast<unsigned>(kk) : static_cast<unsigned>(kk);
  float res;
  if ((ak & 1u) == 0) {
    // For so small an r the sine is taken as r itself and the polynomial is skipped.
    if (std::fabs(r) < k::cos_small)
      res = r;
    else
      res = (((z * k::sin_a + k::sin_b) * z - k::sin_c) * z) * r + r;
  } else {
    res = (((z * k::cos_a - k::cos_b) * z + k::cos_cc) * z - 0.5f) * z + 1.0f;
    // The sine is odd, so for odd quadrants a negative kk flips the sign. Even quadrants need no
    // such step, since r already carries the sign. With kk = -3 this flip and the next one cancel,
    // giving +cos r.
    if (kk < 0)
      res = -res;
  }
  if ((ak & 3u) >= 2u)
    res = -res;
  return res;
}

// Returns b when the operands compare equal or either is NaN, just as the SSE2 maximum does. The
// operand order therefore matters, and std::max would give other results for NaN. The other three
// functions follow the same rule.
inline float max(float a, float b)
{
  return a > b ? a : b;
}
inline float min(float a, float b)
{
  return a < b ? a : b;
}
inline double max(double a, double b)
{
  return a > b ? a : b;
}
inline double min(double a, double b)
{
  return a < b ? a : b;
}

} // namespace lane

// Lane groups: 16 bytes of one element type.
template <class T> struct Lanes;

template <> struct Lanes<float> {
  static constexpr int width = 4;
#if DORIX_HAVE_SSE2
  __m128 v;
#else
  float v[4];
#endif
};
template <> struct Lanes<double> {
  static constexpr int width = 2;
#if DORIX_HAVE_SSE2
  __m128d v;
#else
  double v[2];
#endif
};
// Holds two elements for cplx<float> and one for cplx<double>, stored as an array in both builds.
template <class T> struct Lanes<cplx<T>> {
  static constexpr int width = static_cast<int>(16 / sizeof(cplx<T>));
  cplx<T> v[16 / sizeof(cplx<T>)];
};

using F4 = Lanes<float>;
using D2 = Lanes<double>;

#if DORIX_HAVE_SSE2
// p must be 16-byte aligned, or the aligned load faults. The same holds for store and for the
// double versions; the memcpy versions of the other build accept an unaligned pointer, so a
// misaligned caller shows up only here.
inline F4 load(const float *p)
{
  return {_mm_load_ps(p)};
}
inline void store(float *p, F4 a)
{
  _mm_store_ps(p, a.v);
}
inline F4 set1(float x)
{
  return {_mm_set1_ps(x)};
}
inline F4 add(F4 a, F4 b)
{
  return {_mm_add_ps(a.v, b.v)};
}
inline F4 sub(F4 a, F4 b)
{
  return {_mm_sub_ps(a.v, b.v)};
}
inline F4 mul(F4 a, F4 b)
{
  return {_mm_mul_ps(a.v, b.v)};
}
inline F4 div(F4 a, F4 b)
{
  return {_mm_div_ps(a.v, b.v)};
}
// Gives the second operand where a lane holds a NaN or two equal zeros, so swapping a and b can
// change the result.
inline F4 max(F4 a, F4 b)
{
  return {_mm_max_ps(a.v, b.v)};
}
inline F4 min(F4 a, F4 b)
{
  return {_mm_min_ps(a.v, b.v)};
}
inline D2 load(const double *p)
{
  return {_mm_load_pd(p)};
}
inline void store(double *p, D2 a)
{
  _mm_store_pd(p, a.v);
}
inline D2 set1(double x)
{
  return {_mm_set1_pd(x)};
}
inline D2 add(D2 a, D2 b)
{
  return {_mm_add_pd(a.v, b.v)};
}
inline D2 sub(D2 a, D2 b)
{
  return {_mm_sub_pd(a.v, b.v)};
}
inline D2 mul(D2 a, D2 b)
{
  return {_mm_mul_pd(a.v, b.v)};
}
inline D2 div(D2 a, D2 b)
{
  return {_mm_div_pd(a.v, b.v)};
}
inline D2 max(D2 a, D2 b)
{
  return {_mm_max_pd(a.v, b.v)};
}
inline D2 min(D2 a, D2 b)
{
  return {_mm_min_pd(a.v, b.v)};
}

// Each mask lane must be all ones or all zeros, as the SSE2 comparisons produce; a partial mask
// would mix bits of a and b.
inline __m128 blend(__m128 mask, __m128 a, __m128 b) // mask ? a : b
{
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Lanes beyond the limits yield meaningless intermediate values, since ki may be the indefinite
// integer. The blends at the end overwrite them, so they must stay after the scaling.
inline F4 exp(F4 a)
{
  const __m128 x = a.v;
  const __m128i ki =
      _mm_cvtps_epi32(_mm_sub_ps(_mm_mul_ps(x, _mm_set1_ps(k::exp_log2e)), _mm_set1_ps(0.5f)));
  const __m128 kf = _mm_cvtepi32_ps(ki);
  const __m128 r = _mm_add_ps(_mm_add_ps(x, _mm_mul_ps(kf, _mm_set1_ps(k::exp_c1))),
                              _mm_mul_ps(kf, _mm_set1_ps(k::exp_c2)));
  __m128 p = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(k::exp_p0), r), _mm_set1_ps(k::exp_p1));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(k::exp_p2));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(k::exp_p3));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(k::exp_p4));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(k::exp_p5));
  p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(1.0f));
  const __m128 two_k = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(ki, _mm_set1_epi32(127)), 23));
  __m128 res = _mm_mul_ps(p, two_k);
  res = blend(_mm_cmple_ps(x, _mm_set1_ps(k::exp_lo)), _mm_setzero_ps(), res);
  res = blend(_mm_cmpge_ps(x, _mm_set1_ps(k::exp_hi)),
              _mm_set1_ps(std::numeric_limits<float>::infinity()), res);
  // NaN fails both limit comparisons, so this step is what puts the input NaN back in its lane.
  res = blend(_mm_cmpunord_ps(x, x), x, res);
  return {res};
}

// Unlike the one-lane version, this takes the full x and extracts the mantissa itself, so callers
// pass their input unchanged.
inline __m128 log_core(__m128 x, __m128 &bias)
{
  const __m128i b = _mm_castps_si128(x);
  const __m128 m = _mm_castsi128_ps(
      _mm_or_si128(_mm_and_si128(b, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
  const __m128 low = _mm_cmple_ps(m, _mm_set1_ps(k::log_split));
  const __m128 t = blend(low, _mm_sub_ps(m, _mm_set1_ps(1.0f)),
                         _mm_sub_ps(_mm_mul_ps(m, _mm_set1_ps(0.5f)), _mm_set1_ps(1.0f)));
  bias = blend(low, _mm_set1_ps(127.0f), _mm_set1_ps(126.0f));
  const __m128 P =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(k::log_p1)), t), _mm_set1_ps(k::log_p2));
  const __m128 Q =
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(k::log_q1)), t), _mm_set1_ps(k::log_q2));
  const __m128 R =
      _mm_add_ps(_mm_mul_ps(_mm_add_ps(t, _mm_set1_ps(k::log_r1)), t), _mm_set1_ps(k::log_r2));
  const __m128 S =
      _mm_add_ps(_mm_mul_ps(_mm_add_ps(t, _mm_set1_ps(k::log_s1)), t), _mm_set1_ps(k::log_s2));
  // The grouping of the products matches the one-lane version. Float multiplication is not
  // associative, so regrouping could change the last bits and make the two builds differ.
  const __m128 inner = _mm_mul_ps(
      _mm_mul_ps(_mm_mul_ps(S, R), _mm_mul_ps(t, _mm_set1_ps(k::log_t))), _mm_mul_ps(Q, P));
  return _mm_mul_ps(t, _mm_add_ps(_mm_set1_ps(k::log_log2e), inner));
}

inline F4 log_b(F4 a)
{
  const __m128 x = a.v;
  __m128 E = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_castps_si128(x), 23));
  E = blend(_mm_cmpeq_ps(E, _mm_set1_ps(255.0f)), x, E);
  __m128 bias;
  const __m128 q = log_core(x, bias);
  return {_mm_mul_ps(_mm_add_ps(_mm_sub_ps(E, bias), q), _mm_set1_ps(k::log_ln2))};
}

inline F4 log10(F4 a)
{
  const __m128 x = a.v;
  __m128 E = _mm_cvtepi32_ps(
      _mm_srli_epi32(_mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF)), 23));
  const float inf = std::numeric_limits<float>::infinity();
  const __m128 eE = _mm_cmpeq_ps(E, _mm_set1_ps(255.0f));
  const __m128 eZ = _mm_cmpeq_ps(E, _mm_setzero_ps());
  // The two masks exclude each other, so the nesting order of these blends has no effect.
  E = blend(eE, _mm_set1_ps(inf), blend(eZ, _mm_set1_ps(-inf), E));
  __m128 bias;
  const __m128 q = log_core(x, bias);
  __m128 ln = _mm_mul_ps(_mm_add_ps(_mm_sub_ps(E, bias), q), _mm_set1_ps(k::log_ln2));
  // The comparison is false for NaN and negative lanes, which therefore take the NaN operand. It
  // has to follow the sum, because E alone no longer shows the sign.
  ln = blend(_mm_cmple_ps(_mm_setzero_ps(), x), ln,
             _mm_set1_ps(std::numeric_limits<float>::quiet_NaN()));
  return {_mm_mul_ps(ln, _mm_set1_ps(k::log10_vscal))};
}

inline F4 cos(F4 a)
{
  const __m128 x = a.v;
  const __m128i qi = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(k::cos_2pi)));
  const __m128 q = _mm_cvtepi32_ps(qi);
  const __m128 qh = _mm_castsi128_ps(
      _mm_and_si128(_mm_castps_si128(q), _mm_set1_epi32(static_cast<int>(0xFFFFF000u))));
  const __m128 ql = _mm_sub_ps(q, qh);
  const __m128 c1 = _mm_set1_ps(k::cos_c1), c2 = _mm_set1_ps(k::cos_c2);
  // The five steps keep the order of the one-lane expression. The large cos_c1 products must be
  // cancelled first, so that the small corrections are added to an already reduced value.
  __m128 r = _mm_sub_ps(x, _mm_mul_ps(qh, c1));
  r = _mm_sub_ps(r, _mm_mul_ps(ql, c1));
  r = _mm_add_ps(r, _mm_mul_ps(qh, c2));
  r = _mm_add_ps(r, _mm_mul_ps(ql, c2));
  r = _mm_add_ps(r, _mm_mul_ps(q, _mm_set1_ps(k::cos_c3)));
  const __m128 z = _mm_mul_ps(r, r);
  const __m128i kk = _mm_add_epi32(qi, _mm_set1_epi32(1));
  // |k| via the sign mask: (k ^ s) - s.
  const __m128i s = _mm_srai_epi32(kk, 31);
  // For kk = -3, s is -1: the exclusive or gives 2, and subtracting -1 gives 3.
  const __m128i ak = _mm_sub_epi32(_mm_xor_si128(kk, s), s);
  const __m128 even =
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(ak, _mm_set1_epi32(1)), _mm_setzero_si128()));
  const __m128 absr = _mm_and_ps(r, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  __m128 sn =
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(k::sin_a)), _mm_set1_ps(k::sin_b)), z);
  sn = _mm_mul_ps(_mm_sub_ps(sn, _mm_set1_ps(k::sin_c)), z);
  sn = _mm_add_ps(_mm_mul_ps(sn, r), r);
  sn = blend(_mm_cmplt_ps(absr, _mm_set1_ps(k::cos_small)), r, sn);
  __m128 cs =
      _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(z, _mm_set1_ps(k::cos_a)), _mm_set1_ps(k::cos_b)), z);
  cs = _mm_mul_ps(_mm_add_ps(cs, _mm_set1_ps(k::cos_cc)), z);
  cs = _mm_mul_ps(_mm_sub_ps(cs, _mm_set1_ps(0.5f)), z);
  cs = _mm_add_ps(cs, _mm_set1_ps(1.0f));
  const __m128 signmask = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u)));
  // s is all ones in the lanes where kk is negative, so it serves directly as the blend mask.
  cs = blend(_mm_castsi128_ps(s), _mm_xor_ps(cs, signmask), cs);
  __m128 res = blend(even, sn, cs);
  // Testing bit 1 of ak is the same as the one-lane test (ak & 3) >= 2.
  const __m128 neg =
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(ak, _mm_set1_epi32(2)), _mm_set1_epi32(2)));
  res = blend(neg, _mm_xor_ps(res, signmask), res);
  // Infinite or NaN input: exponent bits all ones.
  const __m128i expo = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7F800000));
  const __m128 bad = _mm_castsi128_ps(_mm_cmpeq_epi32(expo, _mm_set1_epi32(0x7F800000)));
  // Comes last so that it overrides whatever the reduction produced from an infinite or NaN lane.
  res = blend(bad, _mm_set1_ps(std::numeric_limits<float>::quiet_NaN()), res);
  return {res};
}
#else
inline F4 load(const float *p)
{
  F4 r;
  std::memcpy(r.v, p, 16);
  return r;
}
inline void store(float *p, F4 a)
{
  std::memcpy(p, a.v, 16);
}
inline F4 set1(float x)
{
  return {{x, x, x, x}};
}
// Generates one element-wise function per use. The expression argument refers to the loop's locals
// x and y by name, so those names are part of the macro's contract.
#define DORIX_LANES_F4(name, expr)                                                                 \
  inline F4 name(F4 a, F4 b)                                                                       \
  {                                                                                                \
    F4 r;                                                                                          \
    for (int i = 0; i < 4; ++i) {                                                                  \
      const float x = a.v[i], y = b.v[i];                                                          \
      r.v[i] = (expr);                                                                             \
    }                                                                                              \
    return r;                                                                                      \
  }
DORIX_LANES_F4(add, x + y)
DORIX_LANES_F4(sub, x - y)
DORIX_LANES_F4(mul, x *y)
DORIX_LANES_F4(div, x / y)
DORIX_LANES_F4(max, lane::max(x, y))
DORIX_LANES_F4(min, lane::min(x, y))
#undef DORIX_LANES_F4
inline D2 load(const double *p)
{
  D2 r;
  std::memcpy(r.v, p, 16);
  return r;
}
inline void store(double *p, D2 a)
{
  std::memcpy(p, a.v, 16);
}
inline D2 set1(double x)
{
  return {{x, x}};
}
inline D2 add(D2 a, D2 b)
{
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}};
}
inline D2 sub(D2 a, D2 b)
{
  return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}};
}
inline D2 mul(D2 a, D2 b)
{
  return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}};
}
inline D2 div(D2 a, D2 b)
{
  return {{a.v[0] / b.v[0], a.v[1] / b.v[1]}};
}
inline D2 max(D2 a, D2 b)
{
  return {{lane::max(a.v[0], b.v[0]), lane::max(a.v[1], b.v[1])}};
}
inline D2 min(D2 a, D2 b)
{
  return {{lane::min(a.v[0], b.v[0]), lane::min(a.v[1], b.v[1])}};
}
#endif

// Portable four-lane recipes; with SSE2 they serve to check the intrinsics.
namespace portable {
// Each element is read before its own slot is written, so in and out may be the same array. Both
// must hold four floats, with no alignment needed.
#define DORIX_PORTABLE_F4(name)                                                                    \
  inline void name(const float *in, float *out)                                                    \
  {                                                                                                \
    for (int i = 0; i < 4; ++i)                                                                    \
      out[i] = lane::name(in[i]);                                                                  \
  }
DORIX_PORTABLE_F4(exp)
DORIX_PORTABLE_F4(log_b)
DORIX_PORTABLE_F4(log10)
DORIX_PORTABLE_F4(cos)
#undef DORIX_PORTABLE_F4
} // namespace portable

#if !DORIX_HAVE_SSE2
// Forwards to the array version, so this build and the checking functions share one
// implementation. The three wrappers below do the same.
inline F4 exp(F4 a)
{
  F4 r;
  portable::exp(a.v, r.v);
  return r;
}
inline F4 log_b(F4 a)
{
  F4 r;
  portable::log_b(a.v, r.v);
  return r;
}
inline F4 log10(F4 a)
{
  F4 r;
  portable::log10(a.v, r.v);
  return r;
}
inline F4 cos(F4 a)
{
  F4 r;
  portable::cos(a.v, r.v);
  return r;
}
#endif

// Complex groups: the element arithmetic lane by lane (it is the same on both paths).
template <class T> inline Lanes<T> load(const T *p)
{
  Lanes<T> r;
  for (int i = 0; i < Lanes<T>::width; ++i)
    r.v[i] = p[i];
  return r;
}
template <class T> inline void store(T *p, const Lanes<T> &a)
{
  for (int i = 0; i < Lanes<T>::width; ++i)
    p[i] = a.v[i];
}
// An int argument such as set1(2) matches this template better than the float or double overloads
// and fails to compile, because Lanes<int> has no definition; write 2.0f or 2.0.
template <class T> inline Lanes<T> set1(const T &x)
{
  Lanes<T> r;
  for (int i = 0; i < Lanes<T>::width; ++i)
    r.v[i] = x;
  return r;
}

} // namespace simd
} // namespace dorix

#endif
