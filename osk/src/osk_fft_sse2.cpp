// FFT kernels on SSE2 vectors: two complex values per vector.
#include "osk_fft_vector.h"

#ifdef __SSE2__
#include <emmintrin.h>

namespace {

struct V {
  using R = __m128;
  // Multiply-adds are a multiply, then an add (two roundings): butterflies
  // take their plain forms.
  static constexpr bool kFused = false;
  static constexpr unsigned int L = 2;
  static constexpr osk_fft_vector::Layout kLayout = osk_fft_vector::kNarrow;
  static R load(const float *p) { return _mm_loadu_ps(p); }
  static void store(float *p, R v) { _mm_storeu_ps(p, v); }
  static R add(R a, R b) { return _mm_add_ps(a, b); }
  static R sub(R a, R b) { return _mm_sub_ps(a, b); }
  static R mul(R a, R b) { return _mm_mul_ps(a, b); }
  static R mul_add(R a, R b, R c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
  static R mul_sub(R a, R b, R c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
  static R neg_mul_add(R a, R b, R c) { return _mm_sub_ps(c, _mm_mul_ps(a, b)); }
  static R bxor(R a, R b) { return _mm_xor_ps(a, b); }
  static R set1(float a) { return _mm_set1_ps(a); }
  static R set2(float a, float b) { return _mm_setr_ps(a, b, a, b); }
  static R swap(R v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
  static R reverse(R v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)); }
  static R add_neg_odd(R a, R b)
  {
    return _mm_add_ps(a, _mm_xor_ps(b, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)));
  }
  static R add_neg_even(R a, R b)
  {
    return _mm_add_ps(a, _mm_xor_ps(b, _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f)));
  }
  // Even and odd floats of lo then hi, per 128 bits (the real and the
  // imaginary parts of the values, in the split lane order), and back.
  static R even(R lo, R hi) { return _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)); }
  static R odd(R lo, R hi) { return _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)); }
  static R unpacklo(R a, R b) { return _mm_unpacklo_ps(a, b); }
  static R unpackhi(R a, R b) { return _mm_unpackhi_ps(a, b); }
  static void store_groups(float *dst, const unsigned int *dest, R z0, R z1, R z2, R z3)
  {
    float *d0 = dst + dest[0], *d1 = dst + dest[1];
    _mm_storeu_ps(d0, _mm_movelh_ps(z0, z1));
    _mm_storeu_ps(d0 + 4, _mm_movelh_ps(z2, z3));
    _mm_storeu_ps(d1, _mm_movehl_ps(z1, z0));
    _mm_storeu_ps(d1 + 4, _mm_movehl_ps(z3, z2));
  }
};

#include "osk_fft_kernels.h"

} // namespace

const osk_fft_vector::Kernels *osk_fft_vector::sse2_kernels()
{
  return &kKernels;
}

#else

const osk_fft_vector::Kernels *osk_fft_vector::sse2_kernels()
{
  return nullptr;
}

#endif
