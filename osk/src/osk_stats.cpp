#include "osk/osk_stats.h"

#include <cmath>
#include <cstdint>

namespace {

// Cell-index form of the selection; `stride` 1 for the plain routine.
float selectRank(float *x, long stride, long n, float rank)
{
  const long f = static_cast<long>(std::floor(rank));
  const long c = static_cast<long>(std::ceil(rank));
  long low = 0, high = n - 1;
  auto X = [&](long e) -> float & { return x[e * stride]; };
  auto exch = [&](long a, long b) {
    const float t = X(a);
    X(a) = X(b);
    X(b) = t;
  };
  while (high > low + 1) {
    const long mid = (low + high) / 2;
    if (X(low) > X(mid))
      exch(low, mid);
    if (X(mid) > X(high)) {
      exch(mid, high);
      if (X(low) > X(mid))
        exch(low, mid);
    }
    exch(mid, high);
    const float p = X(high);
    long i = low, j = high;
    for (;;) {
      do
        ++i;
      while (i < high && X(i) < p);
      do
        --j;
      while (j > low && X(j) > p);
      if (j <= i)
        break;
      exch(i, j);
    }
    X(high) = X(i);
    X(i) = p;
    if (i <= f)
      low = i;
    if (i >= c)
      high = i;
  }
  if (X(low) > X(high))
    exch(low, high);
  if (c == f)
    return X(f);
  const double t = static_cast<double>(rank) - std::floor(static_cast<double>(rank));
  return static_cast<float>((1.0 - t) * X(f) + t * X(f + 1));
}

} // namespace

void osk_mean_variance(float *mean, float *variance, const float *x, unsigned int size)
{
  osk_mean_variance_stride(mean, variance, x, 1, size);
}

void osk_mean_variance_stride(float *mean, float *variance, const float *x, int stride,
                              unsigned int size)
{
  float s = 0.0f, s2 = 0.0f;
  const uint32_t end = size * static_cast<uint32_t>(stride);
  for (uint32_t i = 0; i < end; i += static_cast<uint32_t>(stride)) {
    s += x[i];
    s2 += x[i] * x[i];
  }
  const float inv = 1.0f / static_cast<float>(size);
  const float m = s * inv;
  const float msq = s2 * inv;
  *mean = m;
  *variance = (m * m < msq) ? msq - m * m : 0.0f;
}

void osk_mean_variance_unbiased(float *mean, float *variance, const float *x, unsigned int size)
{
  osk_mean_variance_unbiased_stride(mean, variance, x, 1, size);
}

void osk_mean_variance_unbiased_stride(float *mean, float *variance, const float *x, int stride,
                                       unsigned int size)
{
  float s = 0.0f, s2 = 0.0f;
  const uint32_t end = size * static_cast<uint32_t>(stride);
  for (uint32_t i = 0; i < end; i += static_cast<uint32_t>(stride)) {
    s += x[i];
    s2 += x[i] * x[i];
  }
  const float m = (1.0f / static_cast<float>(size)) * s;
  const float c = size >= 2 ? 1.0f / static_cast<float>(size - 1) : 1.0f;
  *mean = m;
  *variance = (m * m < s2) ? (s2 - static_cast<float>(size) * m * m) * c : 0.0f;
}

float osk_mean(const float *x, unsigned int size)
{
  return osk_mean_stride(x, 1, size);
}

float osk_mean_stride(const float *x, int stride, unsigned int size)
{
  float s = 0.0f;
  const uint32_t end = size * static_cast<uint32_t>(stride);
  for (uint32_t i = 0; i < end; i += static_cast<uint32_t>(stride))
    s += x[i];
  return s / static_cast<float>(size);
}

float osk_variance(const float *x, unsigned int size, float mean)
{
  return osk_variance_stride(x, 1, size, mean);
}

float osk_variance_stride(const float *x, int stride, unsigned int size, float mean)
{
  float s = 0.0f;
  const uint32_t end = size * static_cast<uint32_t>(stride);
  for (uint32_t i = 0; i < end; i += static_cast<uint32_t>(stride)) {
    const float d = x[i] - mean;
    s += d * d;
  }
  return s / static_cast<float>(size);
}

float osk_variance_unbiased(const float *x, unsigned int size, float mean)
{
  return osk_variance_unbiased_stride(x, 1, size, mean);
}

float osk_variance_unbiased_stride(const float *x, int stride, unsigned int size, float mean)
{
  if (size == 0)
    return 0.0f;
  float s = 0.0f;
  const uint32_t end = size * static_cast<uint32_t>(stride);
  for (uint32_t i = 0; i < end; i += static_cast<uint32_t>(stride)) {
    const float d = x[i] - mean;
    s += d * d;
  }
  return size == 1 ? s : s / static_cast<float>(size - 1);
}

float osk_selection(float *x, unsigned int size, float rank)
{
  return selectRank(x, 1, static_cast<long>(size), rank);
}

float osk_selection_stride(float *x, int stride, int size, float rank)
{
  return selectRank(x, stride, size, rank);
}

int osk_delta_weights(float *weights, unsigned int size)
{
  return osk_delta_weights_stride(weights, 1, size);
}

int osk_delta_weights_stride(float *weights, int stride, unsigned int size)
{
  const long h = static_cast<long>(std::floor(size * 0.5));
  for (unsigned int i = 0; i < size; ++i)
    weights[static_cast<long>(i) * stride] = static_cast<float>(static_cast<long>(i) - h);
  return 1;
}

float osk_delta_normalization_factor(unsigned int size)
{
  float s = 0.0f;
  for (unsigned int i = 1; i <= size / 2; ++i)
    s += static_cast<float>(i) * static_cast<float>(i);
  if (size == 0)
    return 0.0f;
  return 0.5f / s;
}

void osk_delta(float *delta, const float *x, const float *weights, unsigned int size)
{
  osk_delta_stride(delta, x, 1, weights, 1, size);
}

void osk_delta_stride(float *delta, const float *x, int xStride, const float *weights, int wStride,
                      unsigned int size)
{
  float d = 0.0f;
  for (unsigned int i = 0; i < size; ++i) {
    const float w = weights[static_cast<long>(i) * wStride];
    if (w != 0.0f)
      d += w * x[static_cast<long>(i) * xStride];
  }
  *delta = d;
}

void osk_delta_vector(float *delta, const float *x, unsigned int columns, const float *weights,
                      unsigned int size)
{
  osk_delta_vector_stride(delta, 1, x, 1, columns, weights, 1, size);
}

void osk_delta_vector_stride(float *delta, int deltaStride, const float *x, int xStride,
                             unsigned int columns, const float *weights, int wStride,
                             unsigned int size)
{
  if (columns == 0)
    return;
  for (unsigned int j = 0; j < columns; ++j)
    delta[static_cast<long>(j) * deltaStride] = 0.0f;
  for (unsigned int i = 0; i < size; ++i) {
    const float w = weights[static_cast<long>(i) * wStride];
    if (w == 0.0f)
      continue;
    const long row = static_cast<long>(i) * columns;
    for (unsigned int j = 0; j < columns; ++j)
      delta[static_cast<long>(j) * deltaStride] += w * x[(row + j) * xStride];
  }
}
