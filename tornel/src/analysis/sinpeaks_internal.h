// What the classification, its calibration and the voiced/unvoiced
// frequency share: the peak bandwidth descriptor and the threshold read
// from the calibrated distribution.
#ifndef TORNEL_SRC_ANALYSIS_SINPEAKS_INTERNAL_H
#define TORNEL_SRC_ANALYSIS_SINPEAKS_INTERNAL_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dorix/dorix_containers.h"
#include "dorix/dorix_error.h"

namespace trn_internal {

constexpr float kSinEps = 1.1920929e-7f; // 2^-23

// One draw of drand48's generator (state x), the top 31 bits times scale.
inline double draw(std::uint64_t &x, double scale)
{
  x = (x * 0x5DEECE66DULL + 11) & ((std::uint64_t(1) << 48) - 1);
  return static_cast<double>(static_cast<std::uint32_t>(x >> 17)) * scale;
}

// Normalised spread of peak energy over bins a..b (maximum at m); 1 for a
// negative variance. `width` is the bin count, 0 when b < a (no value then).
template <class A> float peakBandwidth(const A &amp, int m, int a, int b, int &width)
{
  width = b < a ? 0 : b - a + 1;
  if (width == 0)
    return 1.0f;
  const float D = amp[m];
  float S = 0, S1 = 0, S2 = 0;
  for (int j = 0; j < width; ++j) {
    const float r = 10.0f * amp[a + j] / D;
    const float w = (r * r) * (r * r);
    S += w;
    S1 += static_cast<float>(j) * w;
    S2 += static_cast<float>(j) * static_cast<float>(j) * w;
  }
  if (S > kSinEps) {
    S1 /= S;
    S2 /= S;
  }
  const float v = S2 - S1 * S1;
  return v >= 0 ? std::sqrt(v) / static_cast<float>(width) : 1.0f;
}

// The edge at which the cumulative probability reaches e.
inline float nbdThreshold(const dorix::DoriXVector<float> &edges,
                          const dorix::DoriXVector<float> &prob, float e)
{
  if (edges.length != prob.length)
    dorix::DoriXError("interp1m: sizes of input containers xin and yin do not match!\n");
  const int n = prob.length;
  if (n == 0)
    dorix::DoriXError("interp1m: nothing to interpolate, input container xin is empty!\n");
  if (n == 1 || e <= prob[0])
    return edges[0];
  if (e >= prob[n - 1])
    return edges[n - 1];
  int lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (prob[mid] < e)
      lo = mid;
    else
      hi = mid;
  }
  const float dp = prob[hi] - prob[lo];
  if (dp <= kSinEps)
    return edges[lo];
  return ((prob[hi] - e) * edges[lo] + (e - prob[lo]) * edges[hi]) / dp;
}

// Divides x[0..n-1] by the straight line fitted to |x| over the centred
// index (mean a, slope s, the slope bounded by 0.9 a / ((n - 1) / 2) either
// way, so the line keeps a tenth of the mean at both ends); a and s out.
inline void amplitudeDemodulate(float *x, int n, double &a, double &s)
{
  a = s = 0;
  if (n <= 0)
    return;
  const double c = (n - 1) / 2.0;
  double sum = 0, st = 0, tt = 0;
  for (int k = 0; k < n; ++k) {
    const double t = k - c;
    sum += std::fabs(x[k]);
    st += std::fabs(x[k]) * t;
    tt += t * t;
  }
  a = sum / n;
  if (!(a > 0))
    return;
  s = tt > 0 ? st / tt : 0.0;
  if (c > 0) {
    const double bound = 0.9 * a / c;
    s = std::max(-bound, std::min(bound, s));
  }
  for (int k = 0; k < n; ++k)
    x[k] = static_cast<float>(x[k] / (s * (k - c) + a));
}

// Completes a block of v valid samples with the decay of the window (length
// L) from the last valid sample; zeros from L - 1 to `size`.
inline void completeBlock(float *x, int v, int size, const float *window, int L)
{
  if (v <= 0 || v > L)
    return;
  const float w = window[v - 1];
  const float last = x[v - 1];
  for (int k = v; k < L && k < size; ++k)
    x[k] = w != 0 ? window[k] * last / w : 0.0f;
  for (int k = std::max(L - 1, 0); k < size; ++k)
    x[k] = 0.0f;
}

} // namespace trn_internal

#endif
