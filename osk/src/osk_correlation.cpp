/*
 * Correlates two signals by sliding the first along the second, one output per lag k. One helper
 * uses a fixed number of products per lag, the other only the products where two signals of length
 * n still overlap. The public functions choose a helper, strides and scaling. Output must not
 * overlap the inputs, because later lags read them again.
 */
#include "osk/osk_correlation.h"

#include <cstddef>

namespace {

using idx = std::ptrdiff_t;

// Output k is the sum of a[k + j] * b[j] for j below c, so a must hold o + c - 1 values. For a =
// 1, 2, 3 and b = 1, 1 with c = 2, the two lags give 3 and 5.
void fast(float *out, idx os, unsigned int o, const float *a, idx as, const float *b, idx bs,
          unsigned int c, float scale, bool scaled)
{
  // Catches o == 0 as well as a zero or negative output stride; nothing is written then.
  if (os * static_cast<idx>(o) < 1)
    return;
  // With no products to add, or a stride of a below 1, the outputs are still set. Multiplying by 0
  // matches what scaling an empty sum would give.
  if (as * static_cast<idx>(c) < 1) {
    for (unsigned int k = 0; k < o; ++k)
      out[k * os] = scaled ? scale * 0.0f : 0.0f;
    return;
  }
  for (unsigned int k = 0; k < o; ++k) {
    const float *x = a + static_cast<idx>(k) * as;
    float sum = 0.0f;
    for (unsigned int j = 0; j < c; ++j)
      sum += x[j * as] * b[j * bs];
    out[k * os] = scaled ? scale * sum : sum;
  }
}

enum class Mode { Raw, RawScaled, Unbiased };

// Both signals have n values, so lag k has n - k products. For a = b = 1, 2, 3 the raw results are
// 14, 8 and 3, and the unbiased ones 14 / 3, 4 and 3.
void shrinking(float *out, idx os, unsigned int o, const float *a, idx as, const float *b, idx bs,
               unsigned int n, float scale, Mode mode)
{
  if (os * static_cast<idx>(o) < 1)
    return;
  for (unsigned int k = 0; k < o; ++k) {
    float v = 0.0f;
    // Lags of n and beyond have no overlap and give 0. The test also keeps n - k from wrapping and
    // m from being 0 in the division.
    if (k < n) {
      const float *x = a + static_cast<idx>(k) * as;
      const unsigned int m = n - k;
      float sum = 0.0f;
      for (unsigned int j = 0; j < m; ++j)
        sum += x[j * as] * b[j * bs];
      v = mode == Mode::Unbiased ? sum / static_cast<float>(m) : sum;
    }
    out[k * os] = mode == Mode::RawScaled ? scale * v : v;
  }
}

} // namespace

void osk_correlation_fast(float *output, unsigned int o, const float *in1, const float *in2,
                          unsigned int c)
{
  fast(output, 1, o, in1, 1, in2, 1, c, 1.0f, false);
}

void osk_correlation_fast_scaled(float *output, unsigned int o, const float *in1, const float *in2,
                                 unsigned int c, float scale)
{
  fast(output, 1, o, in1, 1, in2, 1, c, scale, true);
}

void osk_correlation_raw(float *output, unsigned int o, const float *in1, const float *in2,
                         unsigned int n)
{
  shrinking(output, 1, o, in1, 1, in2, 1, n, 1.0f, Mode::Raw);
}

void osk_correlation_raw_scaled(float *output, unsigned int o, const float *in1, const float *in2,
                                unsigned int n, float scale)
{
  shrinking(output, 1, o, in1, 1, in2, 1, n, scale, Mode::RawScaled);
}

void osk_correlation_unbiased(float *output, unsigned int o, const float *in1, const float *in2,
                              unsigned int n)
{
  shrinking(output, 1, o, in1, 1, in2, 1, n, 1.0f, Mode::Unbiased);
}

void osk_correlation_fast_stride(float *output, int output_stride, unsigned int o, const float *in1,
                                 int in1_stride, const float *in2, int in2_stride, unsigned int c)
{
  fast(output, output_stride, o, in1, in1_stride, in2, in2_stride, c, 1.0f, false);
}

void osk_correlation_fast_scaled_stride(float *output, int output_stride, unsigned int o,
                                        const float *in1, int in1_stride, const float *in2,
                                        int in2_stride, unsigned int c, float scale)
{
  fast(output, output_stride, o, in1, in1_stride, in2, in2_stride, c, scale, true);
}

void osk_correlation_raw_stride(float *output, int output_stride, unsigned int o, const float *in1,
                                int in1_stride, const float *in2, int in2_stride, unsigned int n)
{
  shrinking(output, output_stride, o, in1, in1_stride, in2, in2_stride, n, 1.0f, Mode::Raw);
}

void osk_correlation_raw_scaled_stride(float *output, int output_stride, unsigned int o,
                                       const float *in1, int in1_stride, const float *in2,
                                       int in2_stride, unsigned int n, float scale)
{
  shrinking(output, output_stride, o, in1, in1_stride, in2, in2_stride, n, scale, Mode::RawScaled);
}

void osk_correlation_unbiased_stride(float *output, int output_stride, unsigned int o,
                                     const float *in1, int in1_stride, const float *in2,
                                     int in2_stride, unsigned int n)
{
  shrinking(output, output_stride, o, in1, in1_stride, in2, in2_stride, n, 1.0f, Mode::Unbiased);
}

float osk_correlation_fast_normalization_factor(unsigned int c)
{
  // The mean factor for c products, such as 0.25 for 4; an empty sum gets 1 to avoid dividing by
  // zero.
  return c == 0 ? 1.0f : 1.0f / static_cast<float>(c);
}

float osk_correlation_raw_normalization_factor(unsigned int n)
{
  return n == 0 ? 1.0f : 1.0f / (static_cast<float>(n) + 1.0f);
}
