#include "osk/osk_spectrum.h"

#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The one-sided forms are written downwards into z[half ...]: entry half + k is
// written after bins k' > k were read, and bin k itself just before. No read
// ever sees a written entry (bin k reads floats 2k and 2k + 1, below every
// entry written before it), so bins can also be taken in blocks.
namespace {

inline void power_bin(float *z, const float *g, unsigned int half, unsigned int k)
{
  const float re = g ? g[k] * z[2 * k] : z[2 * k];
  const float im = g ? g[k] * z[2 * k + 1] : z[2 * k + 1];
  const float p = re * re + im * im;
  z[half + k] = (k == 0 || k == half) ? p : 4.0f * p;
}

inline void magnitude_bin(float *z, const float *g, unsigned int half, unsigned int k)
{
  const float re = z[2 * k], im = z[2 * k + 1];
  float m = std::sqrt(re * re + im * im);
  if (g)
    m *= g[k];
  z[half + k] = (k == 0 || k == half) ? m : 2.0f * m;
}

#ifdef __SSE2__
// Inner bins four at a time, downwards from bin half - 1, with the operations
// of the one-bin forms (sqrt is correctly rounded in both). A block of bins
// b ... b + 3 loads floats 2b ... 2b + 7 before it stores entries half + b ...
// half + b + 3; with b + 3 < half these loads lie below every entry written
// before. Returns the highest bin not done.
template <bool magnitude> unsigned int inner_bins(float *z, const float *g, unsigned int half)
{
  const __m128 factor = _mm_set1_ps(magnitude ? 2.0f : 4.0f);
  unsigned int top = half - 1;
  for (; top >= 4; top -= 4) {
    const unsigned int b = top - 3;
    const __m128 lo = _mm_loadu_ps(z + 2 * b), hi = _mm_loadu_ps(z + 2 * b + 4);
    __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    __m128 v;
    if (magnitude) {
      v = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
      if (g)
        v = _mm_mul_ps(v, _mm_loadu_ps(g + b));
    } else {
      if (g) {
        const __m128 w = _mm_loadu_ps(g + b);
        re = _mm_mul_ps(w, re);
        im = _mm_mul_ps(w, im);
      }
      v = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    }
    _mm_storeu_ps(z + half + b, _mm_mul_ps(factor, v));
  }
  return top;
}
#endif

template <bool magnitude> void one_sided(float *z, const float *g, unsigned int half)
{
  auto bin = magnitude ? magnitude_bin : power_bin;
  unsigned int top = half;
#ifdef __SSE2__
  if (half >= 5) {
    bin(z, g, half, half);
    top = inner_bins<magnitude>(z, g, half);
  }
#endif
  for (unsigned int k = top + 1; k-- > 0;)
    bin(z, g, half, k);
}

} // namespace

float *osk_spectrum_convert(osk_spectrum_mode mode, float *z, const float *g, unsigned int R)
{
  switch (mode) {
  case osk_spectrum_complex:
    if (g) {
      for (unsigned int k = 0; k <= R; ++k) {
        z[2 * k] *= g[k];
        z[2 * k + 1] *= g[k];
      }
    }
    return z;
  case osk_spectrum_magnitude:
    one_sided<true>(z, g, R);
    return z + R;
  case osk_spectrum_power:
    one_sided<false>(z, g, R);
    return z + R;
  case osk_spectrum_logpower:
  default:
    for (unsigned int k = R + 1; k-- > 0;) {
      const float re = g ? g[k] * z[2 * k] : z[2 * k];
      const float im = g ? g[k] * z[2 * k + 1] : z[2 * k + 1];
      const float p = re * re + im * im;
      z[R + k] = p > 1e-48 ? 10.0f * std::log10(p) : OSK_SPECTRUM_LOGPOWER_FLOOR;
    }
    return z + R;
  }
}

unsigned int osk_spectrum_size(osk_spectrum_mode mode, unsigned int R)
{
  return mode == osk_spectrum_complex ? 2 * R + 2 : R + 1;
}
