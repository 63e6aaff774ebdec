// FFT kernels on AVX-512 vectors: eight complex values per vector, on the
// wide layout and plan (osk_fft_vector.h). This file alone is compiled for
// AVX-512F; the setup takes these kernels only on processors that have it,
// AVX2 and FMA, and hands cores below kMinWideCore values to the AVX2
// kernels. OSK_FFT_NO_AVX2 leaves them out too.
//
// As in osk_fft_avx2.cpp, everything defined here but the entry point has
// internal linkage (checked by osk.FftAVX512ObjectSharesNoCode).
#include "osk_fft_vector.h"

#if defined(__AVX512F__) && defined(__AVX2__) && defined(__FMA__) && !defined(OSK_FFT_NO_AVX2)
#include <immintrin.h>

namespace {

// GCC 12's unmasked forms of some permutes and unpacks merge into an
// undefined vector, which -Wuninitialized reports; the merge-masked forms
// below take every lane (mask all ones) and compile to the same
// instructions.
constexpr __mmask16 kAll16 = 0xffff;
constexpr __mmask8 kAll8 = 0xff;

struct V {
  using R = __m512;
  static constexpr bool kFused = true;
  static constexpr unsigned int L = 8;
  static constexpr osk_fft_vector::Layout kLayout = osk_fft_vector::kWide;
  static R load(const float *p) { return _mm512_loadu_ps(p); }
  static void store(float *p, R v) { _mm512_storeu_ps(p, v); }
  static R add(R a, R b) { return _mm512_add_ps(a, b); }
  static R sub(R a, R b) { return _mm512_sub_ps(a, b); }
  static R mul(R a, R b) { return _mm512_mul_ps(a, b); }
  static R mul_add(R a, R b, R c) { return _mm512_fmadd_ps(a, b, c); }
  static R mul_sub(R a, R b, R c) { return _mm512_fmsub_ps(a, b, c); }
  static R neg_mul_add(R a, R b, R c) { return _mm512_fnmadd_ps(a, b, c); }
  // AVX-512F has no float xor: the integer one does the same on the bits.
  static R bxor(R a, R b)
  {
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), _mm512_castps_si512(b)));
  }
  static R set1(float a) { return _mm512_set1_ps(a); }
  static R set2(float a, float b)
  {
    return _mm512_setr_ps(a, b, a, b, a, b, a, b, a, b, a, b, a, b, a, b);
  }
  static R swap(R v) { return _mm512_mask_permute_ps(v, kAll16, v, _MM_SHUFFLE(2, 3, 0, 1)); }
  static R reverse(R v)
  {
    const __m512d d = _mm512_castps_pd(v);
    return _mm512_castpd_ps(
        _mm512_mask_permutexvar_pd(d, kAll8, _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), d));
  }
  // a + 1 b, the sum rounded once, with b's sign flipped in the odd (resp.
  // even) floats.
  static R add_neg_odd(R a, R b) { return _mm512_fmsubadd_ps(a, _mm512_set1_ps(1.0f), b); }
  static R add_neg_even(R a, R b) { return _mm512_fmaddsub_ps(a, _mm512_set1_ps(1.0f), b); }
  static R even(R lo, R hi) { return _mm512_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)); }
  static R odd(R lo, R hi) { return _mm512_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)); }
  static R unpacklo(R a, R b) { return _mm512_mask_unpacklo_ps(a, kAll16, a, b); }
  static R unpackhi(R a, R b) { return _mm512_mask_unpackhi_ps(a, kAll16, a, b); }
  // The lower and upper 256 bits of v (the casting intrinsic is built on an
  // extraction that merges into an undefined vector too).
  static __m256d lower(__m512d v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
  static __m256d upper(__m512d v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
  // Complex value j of z0 ... z3 (one double each) to dst + dest[j]: pairs
  // per 128 bits, then the 128-bit halves of lanes 2k and 2k + 1 gathered.
  static void store_groups(float *dst, const unsigned int *dest, R z0, R z1, R z2, R z3)
  {
    const __m512d a0 = _mm512_castps_pd(z0), a1 = _mm512_castps_pd(z1);
    const __m512d a2 = _mm512_castps_pd(z2), a3 = _mm512_castps_pd(z3);
    const __m512d t0 = _mm512_mask_unpacklo_pd(a0, kAll8, a0, a1);
    const __m512d t1 = _mm512_mask_unpackhi_pd(a0, kAll8, a0, a1);
    const __m512d t2 = _mm512_mask_unpacklo_pd(a2, kAll8, a2, a3);
    const __m512d t3 = _mm512_mask_unpackhi_pd(a2, kAll8, a2, a3);
    const __m512i lo = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i hi = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const __m512d e0 = _mm512_permutex2var_pd(t0, lo, t2); // values 0 and 2
    const __m512d e1 = _mm512_permutex2var_pd(t1, lo, t3); // 1 and 3
    const __m512d e2 = _mm512_permutex2var_pd(t0, hi, t2); // 4 and 6
    const __m512d e3 = _mm512_permutex2var_pd(t1, hi, t3); // 5 and 7
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[0]), lower(e0));
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[1]), lower(e1));
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[2]), upper(e0));
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[3]), upper(e1));
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[4]), lower(e2));
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[5]), lower(e3));
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[6]), upper(e2));
    _mm256_storeu_pd(reinterpret_cast<double *>(dst + dest[7]), upper(e3));
  }
  static void narrow_core(const osk_fft_setup *s, const float *src, float sigma, float *dst,
                          unsigned int M, bool inverse)
  {
    osk_fft_vector::avx2_kernels()->core(s, src, sigma, dst, M, inverse);
  }
};

#include "osk_fft_kernels.h"

} // namespace

const osk_fft_vector::Kernels *osk_fft_vector::avx512_kernels()
{
  return &kKernels;
}

#else

const osk_fft_vector::Kernels *osk_fft_vector::avx512_kernels()
{
  return nullptr;
}

#endif
