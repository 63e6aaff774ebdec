// Two vector forms, both in double precision and rounded once to float.
// AVX-512: x = 2^(16 a + b - 127) c (1 + r) with c the middle of the
// mantissa's sixteenth, so x^p = A[a] B[b] C[c] (1 + r)^p from three tables
// of sixteen (made for p once per call, looked up in registers) and the
// binomial series of (1 + r)^p, |r| <= 1/33, to r^7 (below 1e-12).
// AVX2: x^p = 2^(p log2 x): log2 from the exponent and an odd series of
// atanh on the mantissa; 2^t from the nearest quarter (a power of two times
// 1, 2^(1/4), 2^(1/2) or 2^(3/4)) and a Taylor series on the rest. Both are
// below 1e-14, far under a float's step. Sixteen values at a time, in four
// independent chains.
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

constexpr int kTerms = 8; // (1 + r)^p to r^7
// All lanes (the zeroing forms, whose plain ones leave GCC warning about
// their undefined source).
constexpr __mmask8 kAll = 0xff;

// The tables of one exponent p: A by the high four bits of the double's
// exponent (a + 8 modulo 16), B by its low four, C and 1 / c by the
// mantissa's first four bits; the series' coefficients from r^7 down.
struct PowTables {
  alignas(64) double a[16], b[16], c[16], inv[16];
  double series[kTerms];
  explicit PowTables(float pf)
  {
    const double p = pf;
    for (int i = 0; i < 16; ++i) {
      a[(i + 8) % 16] = std::exp2(p * double(16 * i - 127));
      b[i] = std::exp2(p * double(i));
      const double m = 1.0 + (double(i) + 0.5) / 16.0;
      c[i] = std::pow(m, p);
      inv[i] = 1.0 / m;
    }
    double t = 1;
    double up[kTerms];
    for (int k = 0; k < kTerms; ++k) {
      up[k] = t;
      t *= (p - double(k)) / double(k + 1);
    }
    for (int k = 0; k < kTerms; ++k)
      series[k] = up[kTerms - 1 - k];
  }
};

// y = x^p for 8 positive normal floats, or zeros when p is in (0, 1).
__attribute__((target("avx512f"))) inline __m256 pow8(__m256 x, const PowTables &t,
                                                      const __m512d *tab)
{
  const __m512d d = _mm512_maskz_cvtps_pd(kAll, x);
  const __m512i bits = _mm512_castpd_si512(d);
  const __m512i ia = _mm512_maskz_srli_epi64(kAll, bits, 56),
                ib = _mm512_maskz_srli_epi64(kAll, bits, 52),
                ic = _mm512_maskz_srli_epi64(kAll, bits, 48);
  const __m512d m = _mm512_castsi512_pd(
      _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi64(0x000fffffffffffffLL)),
                      _mm512_set1_epi64(0x3ff0000000000000LL)));
  const __m512d inv = _mm512_permutex2var_pd(tab[6], ic, tab[7]);
  const __m512d r = _mm512_fmsub_pd(m, inv, _mm512_set1_pd(1.0));
  __m512d q = _mm512_set1_pd(t.series[0]);
  for (int k = 1; k < kTerms; ++k)
    q = _mm512_fmadd_pd(q, r, _mm512_set1_pd(t.series[k]));
  const __m512d ab = _mm512_mul_pd(_mm512_permutex2var_pd(tab[0], ia, tab[1]),
                                   _mm512_permutex2var_pd(tab[2], ib, tab[3]));
  const __m512d v = _mm512_mul_pd(q, _mm512_mul_pd(ab, _mm512_permutex2var_pd(tab[4], ic, tab[5])));
  // Zero in, zero out (only asked for when p is in (0, 1)).
  const __mmask8 zero = _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_EQ_OQ);
  return _mm512_maskz_cvtpd_ps(kAll, _mm512_mask_blend_pd(zero, v, _mm512_setzero_pd()));
}

__attribute__((target("avx512f"))) void pow_avx512(const float *x, float p, float *y, int n)
{
  const PowTables t(p);
  const __m512d tab[8] = {_mm512_load_pd(t.a),   _mm512_load_pd(t.a + 8),
                          _mm512_load_pd(t.b),   _mm512_load_pd(t.b + 8),
                          _mm512_load_pd(t.c),   _mm512_load_pd(t.c + 8),
                          _mm512_load_pd(t.inv), _mm512_load_pd(t.inv + 8)};
  const __m512 lo = _mm512_set1_ps(FLT_MIN), hi = _mm512_set1_ps(FLT_MAX);
  const bool zeros = p > 0.0f && p < 1.0f; // 0^p = +0, also for -0
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512 v = _mm512_loadu_ps(x + i);
    __mmask16 ok = _mm512_cmp_ps_mask(v, lo, _CMP_GE_OQ) & _mm512_cmp_ps_mask(v, hi, _CMP_LE_OQ);
    if (zeros)
      ok |= _mm512_cmp_ps_mask(v, _mm512_setzero_ps(), _CMP_EQ_OQ);
    if (ok != 0xffff) {
      for (int j = i; j < i + 16; ++j)
        y[j] = std::pow(x[j], p);
      continue;
    }
    const __m256 r0 = pow8(_mm256_loadu_ps(x + i), t, tab);
    const __m256 r1 = pow8(_mm256_loadu_ps(x + i + 8), t, tab);
    _mm256_storeu_ps(y + i, r0);
    _mm256_storeu_ps(y + i + 8, r1);
  }
  for (; i < n; ++i)
    y[i] = std::pow(x[i], p);
}

bool has_avx512()
{
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

const bool use_avx512 = has_avx512();

#endif

} // namespace

bool roradi_has_avx2()
{
#ifdef RORADI_POW_X86
  return use_avx2;
#else
  return false;
#endif
}

int roradi_pow_levels()
{
#ifdef RORADI_POW_X86
  return use_avx512 ? 3 : use_avx2 ? 2 : 1;
#else
  return 1;
#endif
}

void roradi_pow_array_at(int level, const float *x, float p, float *y, int n)
{
  const bool vector = p >= -1.0f && p <= 1.0f;
#ifdef RORADI_POW_X86
  if (vector && level == 3 && use_avx512) {
    pow_avx512(x, p, y, n);
    return;
  }
  if (vector && level >= 2 && use_avx2) {
    pow_avx2(x, p, y, n);
    return;
  }
#endif
  (void)vector, (void)level;
  for (int i = 0; i < n; ++i)
    y[i] = std::pow(x[i], p);
}

void roradi_pow_array(const float *x, float p, float *y, int n)
{
  roradi_pow_array_at(roradi_pow_levels(), x, p, y, n);
}
