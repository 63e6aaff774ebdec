/*
 * Generates Hann and Hamming windows and multiplies signals by them or by a window the caller
 * supplies. The unit-stride entry points forward to the strided ones with stride 1, and those
 * check pointers, strides and length before a loop runs. Hann and Hamming compute a weight from
 * its index alone, so the in-place forms need no weight buffer. The rounded forms stretch or
 * shrink a stored window to the length of the signal.
 */
#include "osk/osk_window.h"

#include <cmath>
#include <cstddef>

namespace {

// Strided loops step an index by the stride while it is below stride * N, so a
// stride of 0 or below touches nothing.
inline bool usable(int stride, unsigned int n)
{
  // The test on n also keeps the window constructors from dividing by zero, as both compute 2 pi /
  // n.
  return stride > 0 && n > 0;
}

// Raised cosine that starts at alpha and peaks at 1 for i = n / 2. With alpha 0.08 and n = 4, half
// is 0.46 and the weights are 0.08, 0.54, 1, 0.54.
struct Hamming {
  float alpha, half, step;
  Hamming(unsigned int n, float a)
      : alpha(a),
        half(static_cast<float>((1.0f - a) / 2.0f)),
        step(static_cast<float>(2.0 * M_PI / n))
  {}
  float operator()(unsigned int i) const
  {
    return alpha + half * (1.0f - std::cos(static_cast<float>(i) * step));
  }
};

// Divides the circle by n, not n - 1, so the window is periodic: n = 4 gives 0, 0.5, 1, 0.5, and
// the closing 0 would fall on index 4, which is not produced.
struct Hann {
  float step;
  explicit Hann(unsigned int n) : step(static_cast<float>(2.0 * M_PI / n)) {}
  float operator()(unsigned int i) const
  {
    return 0.5f - 0.5f * std::cos(static_cast<float>(i) * step);
  }
};

template <class W> void fill(float *w, std::ptrdiff_t stride, unsigned int n, const W &win)
{
  for (unsigned int i = 0; i < n; ++i)
    w[i * stride] = win(i);
}

template <class W> void apply(float *v, std::ptrdiff_t stride, unsigned int n, const W &win)
{
  for (unsigned int i = 0; i < n; ++i)
    v[i * stride] *= win(i);
}

// Maps index i of n values to the nearest entry of a window of W: for n = 3 and W = 4, i = 1 gives
// 1.33 and entry 1, i = 2 gives 2.67 and entry 3. The added constant is the largest float below
// 0.5; with 0.5 itself, an x just under one half would round up to 1.
inline unsigned int roundedIndex(unsigned int i, unsigned int W, float invN)
{
  const float x = static_cast<float>(i) * static_cast<float>(W) * invN;
  return static_cast<unsigned int>(x + (x < 0.0f ? -0.49999997f : 0.49999997f));
}

// Takes the nearest window entry without interpolating between neighbours. Output i depends on
// input i alone, so out and in may be the same buffer when their strides are equal.
void rounded(float *out, std::ptrdiff_t os, unsigned int n, const float *in, std::ptrdiff_t is,
             const float *win, std::ptrdiff_t ws, unsigned int W)
{
  const float invN = 1.0f / static_cast<float>(n);
  for (unsigned int i = 0; i < n; ++i)
    out[i * os] = in[i * is] * win[roundedIndex(i, W, invN) * ws];
}

} // namespace

extern "C" {

int osk_window_hann_weights(float *weights, unsigned int n)
{
  return osk_window_hann_weights_stride(weights, 1, n);
}

int osk_window_hann_weights_stride(float *weights, int stride, unsigned int n)
{
  if (weights && usable(stride, n))
    fill(weights, stride, n, Hann(n));
  // The result is 1 even if the check above failed and nothing was written, so it does not tell
  // the caller whether the weights were filled.
  return 1;
}

void osk_window_hann_apply_in_place(float *values, unsigned int n)
{
  osk_window_hann_apply_in_place_stride(values, 1, n);
}

void osk_window_hann_apply_in_place_stride(float *values, int stride, unsigned int n)
{
  if (values && usable(stride, n))
    apply(values, stride, n, Hann(n));
}

int osk_window_hamming_weights(float *weights, unsigned int n, float alpha)
{
  return osk_window_hamming_weights_stride(weights, 1, n, alpha);
}

int osk_window_hamming_weights_stride(float *weights, int stride, unsigned int n, float alpha)
{
  if (weights && usable(stride, n))
    fill(weights, stride, n, Hamming(n, alpha));
  return 1;
}

void osk_window_hamming_apply_in_place(float *values, unsigned int n, float alpha)
{
  osk_window_hamming_apply_in_place_stride(values, 1, n, alpha);
}

void osk_window_hamming_apply_in_place_stride(float *values, int stride, unsigned int n,
                                              float alpha)
{
  if (values && usable(stride, n))
    apply(values, stride, n, Hamming(n, alpha));
}

void osk_window_apply(float *output, unsigned int n, const float *input, const float *weights)
{
  osk_window_apply_stride(output, 1, n, input, 1, weights, 1);
}

void osk_window_apply_stride(float *output, int output_stride, unsigned int n, const float *input,
                             int input_stride, const float *weights, int weights_stride)
{
  // Input and weight strides are tested here because usable looks at the output stride only. A
  // stride of 0 is refused as well, so one weight cannot be spread over all values.
  if (!output || !input || !weights || !usable(output_stride, n) || input_stride <= 0 ||
      weights_stride <= 0)
    return;
  // The index is widened before the multiplication. An unsigned int times an int would be computed
  // in 32 bits and wrap, for example at i = 1500000000 with stride 3.
  for (unsigned int i = 0; i < n; ++i)
    output[static_cast<std::ptrdiff_t>(i) * output_stride] =
        input[static_cast<std::ptrdiff_t>(i) * input_stride] *
        weights[static_cast<std::ptrdiff_t>(i) * weights_stride];
}

void osk_window_apply_in_place(float *values, unsigned int n, const float *weights)
{
  osk_window_apply_in_place_stride(values, 1, n, weights, 1);
}

void osk_window_apply_in_place_stride(float *values, int stride, unsigned int n,
                                      const float *weights, int weights_stride)
{
  if (!values || !weights || !usable(stride, n) || weights_stride <= 0)
    return;
  for (unsigned int i = 0; i < n; ++i)
    values[static_cast<std::ptrdiff_t>(i) * stride] *=
        weights[static_cast<std::ptrdiff_t>(i) * weights_stride];
}

void osk_window_rounded_apply(float *output, unsigned int n, const float *input,
                              const float *window, unsigned int window_size)
{
  osk_window_rounded_apply_stride(output, 1, n, input, 1, window, 1, window_size);
}

void osk_window_rounded_apply_stride(float *output, int output_stride, unsigned int n,
                                     const float *input, int input_stride, const float *window,
                                     int window_stride, unsigned int window_size)
{
  if (!output || !input || !window || !usable(output_stride, n) || input_stride <= 0 ||
      window_stride <= 0)
    return;
  // With a window_size of 0 each index comes out as 0, so window[0] scales every value.
  rounded(output, output_stride, n, input, input_stride, window, window_stride, window_size);
}

void osk_window_rounded_apply_in_place(float *values, unsigned int n, const float *window,
                                       unsigned int window_size)
{
  osk_window_rounded_apply_in_place_stride(values, 1, n, window, 1, window_size);
}

void osk_window_rounded_apply_in_place_stride(float *values, int stride, unsigned int n,
                                              const float *window, int window_stride,
                                              unsigned int window_size)
{
  if (!values || !window || !usable(stride, n) || window_stride <= 0)
    return;
  // Source and destination are the same buffer at the same stride, so each value is read before it
  // is overwritten.
  rounded(values, stride, n, values, stride, window, window_stride, window_size);
}

} // extern "C"
