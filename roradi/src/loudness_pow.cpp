// x^p = 2^(p log2 x) in double precision, rounded once to float: log2 from
// the exponent and an odd series of atanh on the mantissa; 2^t from the
// nearest quarter (a power of two times 1, 2^(1/4), 2^(1/2) or 2^(3/4)) and
// a Taylor series on the rest. Both are below 1e-14, far under a float's
// step. Sixteen values at a time, in four independent chains.
#include "loudness_pow.h"

#include <cfloat>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RORADI_POW_X86 1
#endif

namespace {

#ifdef RORADI_POW_X86

// 1 / (2k + 1) for k = 8 .. 0, and 1 / k! for k = 9 .. 0.
constexpr double kAtanh[9] = {1.0 / 17, 1.0 / 15, 1.0 / 13, 1.0 / 11, 1.0 / 9,
                              1.0 / 7,  1.0 / 5,  1.0 / 3,  1.0};
constexpr double kExp[10] = {1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0,
                             1.0 / 24.0,     1.0 / 6.0,     0.5,          1.0,         1.0};
constexpr int kChains = 4;

// y = x^p for 4 kChains positive normal floats.
__attribute__((target("avx2"))) inline void pow_block(const float *x, __m256d p, float *y)
{
  __m256d m[kChains], e[kChains];
  for (int r = 0; r < kChains; ++r) {
    const __m128i b = _mm_castps_si128(_mm_loadu_ps(x + 4 * r));
    const __m128i ex = _mm_sub_epi32(_mm_srli_epi32(b, 23), _mm_set1_epi32(127));
    // The mantissa in [1, 2), then in [sqrt(1/2), sqrt(2)] with the
    // exponent moved on by one.
    const __m128 m1 = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(b, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
    m[r] = _mm256_cvtps_pd(m1);
    const __m256d big = _mm256_cmp_pd(m[r], _mm256_set1_pd(1.4142135623730951), _CMP_GT_OQ);
    m[r] = _mm256_blendv_pd(m[r], _mm256_mul_pd(m[r], _mm256_set1_pd(0.5)), big);
    e[r] = _mm256_add_pd(_mm256_cvtepi32_pd(ex), _mm256_and_pd(big, _mm256_set1_pd(1.0)));
  }
  // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716.
  __m256d s[kChains], s2[kChains], q[kChains];
  const __m256d one = _mm256_set1_pd(1.0);
  for (int r = 0; r < kChains; ++r) {
    s[r] = _mm256_div_pd(_mm256_sub_pd(m[r], one), _mm256_add_pd(m[r], one));
    s2[r] = _mm256_mul_pd(s[r], s[r]);
    q[r] = _mm256_set1_pd(kAtanh[0]);
  }
  for (int i = 1; i < 9; ++i)
    for (int r = 0; r < kChains; ++r)
      q[r] = _mm256_add_pd(_mm256_mul_pd(q[r], s2[r]), _mm256_set1_pd(kAtanh[i]));
  // t = p log2 x = p (e + 2 s q / ln 2); t = n / 4 + u / ln 2, |u| <= ln 2 / 8.
  __m256d n[kChains], u[kChains];
  for (int r = 0; r < kChains; ++r) {
    const __m256d lm = _mm256_mul_pd(_mm256_mul_pd(s[r], q[r]), _mm256_set1_pd(2.8853900817779268));
    const __m256d t = _mm256_mul_pd(p, _mm256_add_pd(e[r], lm));
    n[r] = _mm256_round_pd(_mm256_mul_pd(t, _mm256_set1_pd(4.0)),
                           _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    u[r] = _mm256_mul_pd(_mm256_sub_pd(t, _mm256_mul_pd(n[r], _mm256_set1_pd(0.25))),
                         _mm256_set1_pd(0.69314718055994531));
    q[r] = _mm256_set1_pd(kExp[0]);
  }
  // e^u, the Taylor series to u^9.
  for (int i = 1; i < 10; ++i)
    for (int r = 0; r < kChains; ++r)
      q[r] = _mm256_add_pd(_mm256_mul_pd(q[r], u[r]), _mm256_set1_pd(kExp[i]));
  for (int r = 0; r < kChains; ++r) {
    // n = 4 w + f: 2^w from the exponent bits, 2^(f / 4) from its two bits.
    const __m128i ni = _mm256_cvtpd_epi32(n[r]);
    const __m128i w = _mm_srai_epi32(ni, 2), f = _mm_and_si128(ni, _mm_set1_epi32(3));
    const __m256i f64 = _mm256_cvtepi32_epi64(f);
    const __m256d bit0 = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(f64, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d bit1 = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(f64, _mm256_set1_epi64x(2)), _mm256_set1_epi64x(2)));
    const __m256d quarter =
        _mm256_mul_pd(_mm256_blendv_pd(one, _mm256_set1_pd(1.189207115002721), bit0),
                      _mm256_blendv_pd(one, _mm256_set1_pd(1.4142135623730951), bit1));
    const __m256i scale =
        _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(w, _mm_set1_epi32(1023))), 52);
    const __m256d v = _mm256_mul_pd(_mm256_mul_pd(q[r], quarter), _mm256_castsi256_pd(scale));
    _mm_storeu_ps(y + 4 * r, _mm256_cvtpd_ps(v));
  }
}

__attribute__((target("avx2"))) void pow_avx2(const float *x, float p, float *y, int n)
{
  const __m256d pd = _mm256_set1_pd(double(p));
  const __m128 lo = _mm_set1_ps(FLT_MIN), hi = _mm_set1_ps(FLT_MAX);
  constexpr int block = 4 * kChains;
  int i = 0;
  for (; i + block <= n; i += block) {
    __m128 ok = _mm_set1_ps(-1.0f);
    for (int r = 0; r < kChains; ++r) {
      const __m128 v = _mm_loadu_ps(x + i + 4 * r);
      ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmple_ps(v, hi)));
    }
    if (_mm_movemask_ps(ok) != 15) {
      for (int j = i; j < i + block; ++j)
        y[j] = std::pow(x[j], p);
      continue;
    }
    pow_block(x + i, pd, y + i);
  }
  for (; i < n; ++i)
    y[i] = std::pow(x[i], p);
}

bool has_avx2()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool use_avx2 = has_avx2();

#endif

} // namespace

void roradi_pow_array(const float *x, float p, float *y, int n)
{
#ifdef RORADI_POW_X86
  if (use_avx2 && p >= -1.0f && p <= 1.0f) {
    pow_avx2(x, p, y, n);
    return;
  }
#endif
  for (int i = 0; i < n; ++i)
    y[i] = std::pow(x[i], p);
}
