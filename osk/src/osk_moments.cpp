#include "osk/osk_moments.h"

#include <cmath>
#include <cstddef>

namespace {

inline float at(const float *v, std::ptrdiff_t stride, unsigned int i)
{
  return v[static_cast<std::ptrdiff_t>(i) * stride];
}

float centroid(float *sumOut, const float *v, std::ptrdiff_t stride, unsigned int n)
{
  float S = 0.0f, W = 0.0f;
  for (unsigned int i = 0; i < n; ++i) {
    const float x = at(v, stride, i);
    S += x;
    W += static_cast<float>(i) * x;
  }
  if (sumOut)
    *sumOut = S;
  if (!(S > 0.0f))
    return static_cast<float>(static_cast<unsigned int>(n - 1) * 0.5);
  return W / S;
}

template <int P> float central(const float *v, std::ptrdiff_t stride, unsigned int n, float c)
{
  float sum = 0.0f;
  for (unsigned int i = 0; i < n; ++i) {
    const float d = static_cast<float>(i) - c;
    float p = d;
    for (int k = 1; k < P; ++k)
      p *= d;
    sum += p * at(v, stride, i);
  }
  return sum;
}

float central_pow(const float *v, std::ptrdiff_t stride, unsigned int n, float c, float order)
{
  float sum = 0.0f;
  for (unsigned int i = 0; i < n; ++i)
    sum += std::pow(static_cast<float>(i) - c, order) * at(v, stride, i);
  return sum;
}

} // namespace

float osk_weighted_moment_1_indexes(float *input_sum, const float *input, unsigned int n)
{
  return centroid(input_sum, input, 1, n);
}
float osk_weighted_moment_1_indexes_stride(float *input_sum, const float *input, int stride,
                                           unsigned int n)
{
  return centroid(input_sum, input, stride, n);
}

float osk_weighted_moment_2_indexes(const float *input, unsigned int n, float c, float S)
{
  return central<2>(input, 1, n, c) / S;
}
float osk_weighted_moment_2_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                           float S)
{
  return central<2>(input, stride, n, c) / S;
}

float osk_weighted_moment_3_indexes(const float *input, unsigned int n, float c, float S)
{
  return central<3>(input, 1, n, c) / S;
}
float osk_weighted_moment_3_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                           float S)
{
  return central<3>(input, stride, n, c) / S;
}

float osk_weighted_moment_4_indexes(const float *input, unsigned int n, float c, float S)
{
  return central<4>(input, 1, n, c) / S;
}
float osk_weighted_moment_4_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                           float S)
{
  return central<4>(input, stride, n, c) / S;
}

float osk_std_weighted_moment_3_indexes(const float *input, unsigned int n, float c, float S,
                                        float d)
{
  return central<3>(input, 1, n, c) / S / (d * d * d);
}
float osk_std_weighted_moment_3_indexes_stride(const float *input, int stride, unsigned int n,
                                               float c, float S, float d)
{
  return central<3>(input, stride, n, c) / S / (d * d * d);
}

float osk_std_weighted_moment_4_indexes(const float *input, unsigned int n, float c, float S,
                                        float d)
{
  return central<4>(input, 1, n, c) / S / (d * d * d * d);
}
float osk_std_weighted_moment_4_indexes_stride(const float *input, int stride, unsigned int n,
                                               float c, float S, float d)
{
  return central<4>(input, stride, n, c) / S / (d * d * d * d);
}

float osk_weighted_moment_indexes(const float *input, unsigned int n, float c, float S, float order)
{
  return central_pow(input, 1, n, c, order) / S;
}
float osk_weighted_moment_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                         float S, float order)
{
  return central_pow(input, stride, n, c, order) / S;
}

float osk_std_weighted_moment_indexes(const float *input, unsigned int n, float c, float S, float d,
                                      float order)
{
  return central_pow(input, 1, n, c, order) / S / std::pow(d, order);
}
float osk_std_weighted_moment_indexes_stride(const float *input, int stride, unsigned int n,
                                             float c, float S, float d, float order)
{
  return central_pow(input, stride, n, c, order) / S / std::pow(d, order);
}
