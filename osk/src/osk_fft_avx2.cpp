// FFT kernels on AVX2 vectors: four complex values per vector. This file alone
// is compiled for AVX2 and FMA; the setup takes these kernels only on
// processors that have both. OSK_FFT_NO_AVX2 leaves them out.
//
// Everything defined here but the entry point has internal linkage (the
// kernels sit in an anonymous namespace, the shared header's functions too):
// an inline function or template instance shared with other files would be
// emitted here with AVX2 instructions, and the linker could keep this copy
// for all of them. The test osk.FftAVX2ObjectSharesNoCode checks the object.
#include "osk_fft_vector.h"

#if defined(__AVX2__) && defined(__FMA__) && !defined(OSK_FFT_NO_AVX2)
#include <immintrin.h>

namespace {

struct V {
  using R = __m256;
  // Multiply-adds round once (fused): butterflies then take the forms that
  // keep most of their work in them.
  static constexpr bool kFused = true;
  static constexpr unsigned int L = 4;
  static constexpr osk_fft_vector::Layout kLayout = osk_fft_vector::kNarrow;
  static R load(const float *p) { return _mm256_loadu_ps(p); }
  static void store(float *p, R v) { _mm256_storeu_ps(p, v); }
  static R add(R a, R b) { return _mm256_add_ps(a, b); }
  static R sub(R a, R b) { return _mm256_sub_ps(a, b); }
  static R mul(R a, R b) { return _mm256_mul_ps(a, b); }
  static R mul_add(R a, R b, R c) { return _mm256_fmadd_ps(a, b, c); }
  static R mul_sub(R a, R b, R c) { return _mm256_fmsub_ps(a, b, c); }
  static R neg_mul_add(R a, R b, R c) { return _mm256_fnmadd_ps(a, b, c); }
  static R bxor(R a, R b) { return _mm256_xor_ps(a, b); }
  static R set1(float a) { return _mm256_set1_ps(a); }
  static R set2(float a, float b) { return _mm256_setr_ps(a, b, a, b, a, b, a, b); }
  static R swap(R v) { return _mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)); }
  static R reverse(R v)
  {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), _MM_SHUFFLE(0, 1, 2, 3)));
  }
  static R add_neg_odd(R a, R b) { return _mm256_fmsubadd_ps(a, _mm256_set1_ps(1.0f), b); }
  static R add_neg_even(R a, R b) { return _mm256_addsub_ps(a, b); }
  // Even and odd floats of lo then hi, per 128 bits (the real and the
  // imaginary parts of the values, in the split lane order), and back.
  static R even(R lo, R hi) { return _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)); }
  static R odd(R lo, R hi) { return _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)); }
  static R unpacklo(R a, R b) { return _mm256_unpacklo_ps(a, b); }
  static R unpackhi(R a, R b) { return _mm256_unpackhi_ps(a, b); }
  static void store_groups(float *dst, const unsigned int *dest, R z0, R z1, R z2, R z3)
  {
    const __m256d a0 = _mm256_castps_pd(z0), a1 = _mm256_castps_pd(z1);
    const __m256d a2 = _mm256_castps_pd(z2), a3 = _mm256_castps_pd(z3);
    const __m256d t0 = _mm256_unpacklo_pd(a0, a1), t1 = _mm256_unpackhi_pd(a0, a1);
    const __m256d t2 = _mm256_unpacklo_pd(a2, a3), t3 = _mm256_unpackhi_pd(a2, a3);
    store(dst + dest[0], _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x20)));
    store(dst + dest[1], _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x20)));
    store(dst + dest[2], _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x31)));
    store(dst + dest[3], _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x31)));
  }
};

#include "osk_fft_kernels.h"

} // namespace

const osk_fft_vector::Kernels *osk_fft_vector::avx2_kernels()
{
  return &kKernels;
}

#else

const osk_fft_vector::Kernels *osk_fft_vector::avx2_kernels()
{
  return nullptr;
}

#endif
