// Four float lanes: SSE2 registers on x86-64, else four floats worked one
// after another in the same order. Both give the same results.
#ifndef TORNEL_SRC_ANALYSIS_LANES4_H
#define TORNEL_SRC_ANALYSIS_LANES4_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trn_internal {

#if defined(__SSE2__)

struct F4 {
  __m128 v;
  static F4 set1(float x) { return {_mm_set1_ps(x)}; }
  // Loads and stores are unaligned, so p needs no 16-byte alignment.
  static F4 load(const float *p) { return {_mm_loadu_ps(p)}; }
  static F4 set(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
  void store(float *p) const { _mm_storeu_ps(p, v); }
  friend F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
  friend F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
  friend F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
  friend F4 max(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
  friend F4 min(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
  friend F4 sqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
  // Bits of the sign, of the magnitude.
  friend F4 signBits(F4 a) { return {_mm_and_ps(a.v, _mm_set1_ps(-0.0f))}; }
  // andnot inverts its first operand, so this clears the sign bit and keeps the rest.
  friend F4 abs(F4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
  friend F4 operator^(F4 a, F4 b) { return {_mm_xor_ps(a.v, b.v)}; }
  // Masks: all bits of a lane set where the comparison holds.
  friend F4 lessEq(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
  friend F4 greater(F4 a, F4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
  friend F4 select(F4 mask, F4 a, F4 b)
  {
    // Works bit by bit, so each mask lane must be all ones or all zeros, as lessEq and greater
    // give.
    return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
  }
  // Interleaves a and b into out[0..7]: a0 b0 a1 b1 ...
  friend void storeInterleaved(float *out, F4 a, F4 b)
  {
    _mm_storeu_ps(out, _mm_unpacklo_ps(a.v, b.v));
    _mm_storeu_ps(out + 4, _mm_unpackhi_ps(a.v, b.v));
  }
  // Real and imaginary parts of the four complex values at p[0..7].
  static void loadComplex(const float *p, F4 &re, F4 &im)
  {
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    // Takes elements 0 and 2 of a, then of b: the four real parts in order. The next line takes 1
    // and 3, the imaginary parts.
    re.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im.v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
  }
};

#else

struct F4 {
  float v[4];
  template <class Op> static F4 map(F4 a, F4 b, Op op)
  {
    F4 r;
    for (int i = 0; i < 4; ++i)
      r.v[i] = op(a.v[i], b.v[i]);
    return r;
  }
  // Copying the bytes reads the bit pattern without breaking the aliasing rules.
  static std::uint32_t bits(float x)
  {
    std::uint32_t u;
    std::memcpy(&u, &x, 4);
    return u;
  }
  static float fromBits(std::uint32_t u)
  {
    float x;
    std::memcpy(&x, &u, 4);
    return x;
  }
  static F4 set1(float x) { return {{x, x, x, x}}; }
  static F4 load(const float *p) { return {{p[0], p[1], p[2], p[3]}}; }
  static F4 set(float a, float b, float c, float d) { return {{a, b, c, d}}; }
  void store(float *p) const { std::memcpy(p, v, sizeof v); }
  friend F4 operator+(F4 a, F4 b)
  {
    return map(a, b, [](float x, float y) { return x + y; });
  }
  friend F4 operator-(F4 a, F4 b)
  {
    return map(a, b, [](float x, float y) { return x - y; });
  }
  friend F4 operator*(F4 a, F4 b)
  {
    return map(a, b, [](float x, float y) { return x * y; });
  }
  friend F4 operator/(F4 a, F4 b)
  {
    return map(a, b, [](float x, float y) { return x / y; });
  }
  // As maxps/minps: the second operand unless the first is larger/smaller.
  friend F4 max(F4 a, F4 b)
  {
    // The order of the operands matters: if either is NaN, or both are equal, the result is y,
    // just as with the register instruction.
    return map(a, b, [](float x, float y) { return x > y ? x : y; });
  }
  friend F4 min(F4 a, F4 b)
  {
    return map(a, b, [](float x, float y) { return x < y ? x : y; });
  }
  friend F4 sqrt(F4 a)
  {
    F4 r;
    for (int i = 0; i < 4; ++i)
      r.v[i] = __builtin_sqrtf(a.v[i]);
    return r;
  }
  friend F4 signBits(F4 a)
  {
    return map(a, a, [](float x, float) { return fromBits(bits(x) & 0x80000000u); });
  }
  friend F4 abs(F4 a)
  {
    return map(a, a, [](float x, float) { return fromBits(bits(x) & 0x7fffffffu); });
  }
  friend F4 operator^(F4 a, F4 b)
  {
    return map(a, b, [](float x, float y) { return fromBits(bits(x) ^ bits(y)); });
  }
  friend F4 lessEq(F4 a, F4 b)
  {
    // All ones is a NaN pattern as a float, so a mask is meant for select and not for arithmetic.
    return map(a, b, [](float x, float y) { return fromBits(x <= y ? 0xffffffffu : 0u); });
  }
  friend F4 greater(F4 a, F4 b)
  {
    return map(a, b, [](float x, float y) { return fromBits(x > y ? 0xffffffffu : 0u); });
  }
  friend F4 select(F4 mask, F4 a, F4 b)
  {
    F4 r;
    for (int i = 0; i < 4; ++i)
      r.v[i] = fromBits((bits(mask.v[i]) & bits(a.v[i])) | (~bits(mask.v[i]) & bits(b.v[i])));
    return r;
  }
  friend void storeInterleaved(float *out, F4 a, F4 b)
  {
    for (int i = 0; i < 4; ++i) {
      out[2 * i] = a.v[i];
      out[2 * i + 1] = b.v[i];
    }
  }
  static void loadComplex(const float *p, F4 &re, F4 &im)
  {
    for (int i = 0; i < 4; ++i) {
      re.v[i] = p[2 * i];
      im.v[i] = p[2 * i + 1];
    }
  }
};

#endif

// rint by adding and subtracting 2^23 with the sign of x (|x| < 2^22).
inline F4 rint23(F4 x)
{
  const F4 t = F4::set1(8388608.0f) ^ signBits(x);
  // Floats from 2^23 to 2^24 are 1 apart, so the addition itself rounds: 2.7 gives 8388611 and
  // then 3, and a tie such as 2.5 goes to the even 2. Taking the sign of x makes -2.7 give -3. The
  // compiler must not reorder the two operations, or they cancel out.
  return (x + t) - t;
}

// x - rint(x / 2pi) 2pi.
inline F4 wrap4(F4 x)
{
  // Brings a phase to about -pi to pi: 7 / 2pi is 1.11, rounded to 1, which leaves 0.717. The
  // quotient must stay within the range of rint23.
  return x - rint23(x * F4::set1(0.15915494f)) * F4::set1(6.2831855f);
}

// The polynomial arctangent in four lanes.
inline F4 atan2_4(F4 y, F4 x)
{
  const F4 halfPi = F4::set1(1.5707964f);
  const F4 one = F4::set1(1.0f);
  // The smallest normal float replaces a zero x, so h1 never divides by zero, and x = y = +0 gives
  // 0.
  const F4 ax = max(abs(x), F4::set1(1.17549435e-38f));
  // Chooses the quotient of magnitude at most 1 for the polynomial: y / x here, else -x / y with a
  // quarter turn added.
  const F4 small = lessEq(abs(y), ax);
  const F4 h1 = y / (ax ^ signBits(x));
  // For y = 0 this lane is infinite or NaN, but small is then set and select discards it.
  const F4 h2 = (x ^ F4::set1(-0.0f)) / y;
  const F4 h = select(small, h1, h2);
  const F4 z = h * h;
  const F4 p1 = (z + F4::set1(1.1907636f)) * z + F4::set1(2.4787807f);
  const F4 p2 = (z - F4::set1(2.154753f)) * z + F4::set1(4.70582f);
  const F4 p3 = (z - F4::set1(4.877095f)) * z + F4::set1(6.6592264f);
  const F4 q = F4::set1(0.0025736135f) * z * p1 * p2 * p3;
  // Odd polynomial in h that starts like the arctangent series, h - h^3 / 3.
  const F4 a = h * (one + z * (F4::set1(-0.33333018f) + q));
  const F4 sy = halfPi ^ signBits(y);
  const F4 sxy = halfPi ^ signBits(x * y);
  // In the small case the two quarter turns cancel for positive x and add up to a half turn, with
  // the sign of y, for negative x. For y = 1 and x = -1, a is -pi/4 and the result 3pi/4. In the
  // other case only the quarter turn with the sign of y is added.
  return select(small, (a + sy) - sxy, a + sy);
}

} // namespace trn_internal

#endif
