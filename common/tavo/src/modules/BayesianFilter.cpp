/*
 * Estimates the level of a signal per channel by keeping a probability for each of a row of
 * candidate levels. init builds grids, uniform distributions and smoothing kernels from the
 * parameters. Each update then spreads the distribution with a forward and a backward filter pass,
 * adds a small chance of a jump, weighs it by the new sample and reports the likeliest level. The
 * distribution left by one update is the starting point of the next, so samples must arrive in
 * time order.
 */
#include "tavo/modules/BayesianFilter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Pads both coefficient sets with zeros to one length and divides by a[0], because lfilterInto
// indexes bn and an together and takes the leading value of an to be 1.
void normalised(const std::vector<double> &b, const std::vector<double> &a, std::vector<double> &bn,
                std::vector<double> &an)
{
  const size_t n = std::max(a.size(), b.size());
  bn.assign(b.begin(), b.end());
  an.assign(a.begin(), a.end());
  bn.resize(n, 0.0);
  an.resize(n, 0.0);
  if (n && an[0] != 1.0) {
    const double a0 = an[0];
    for (double &v : bn)
      v /= a0;
    for (double &v : an)
      v /= a0;
  }
}

void checkExtension(const std::vector<double> &src, int n)
{
  // The signed cast turns the limit for an empty src into -1, which refuses it for any n; unsigned
  // arithmetic would wrap to a huge limit.
  if (n < 0 || static_cast<long>(n) > static_cast<long>(src.size()) - 1)
    throw std::runtime_error("The extension length n is too big. It must not exceed src.size()-1.");
}

} // namespace

namespace bayes_detail {

// z carries the state from sample to sample: what past input and output still add to later
// outputs. y must not be the same vector as x, because x[t] is read again after y[t] is written.
void lfilterInto(const std::vector<double> &bn, const std::vector<double> &an,
                 const std::vector<double> &x, std::vector<double> &y,
                 const std::vector<double> &zi, std::vector<double> &z)
{
  const size_t n = bn.size();
  y.resize(x.size());
  if (n == 0) {
    std::fill(y.begin(), y.end(), 0.0);
    return;
  }
  z.assign(n - 1, 0.0);
  for (size_t k = 0; k < z.size() && k < zi.size(); ++k)
    z[k] = zi[k];
  for (size_t t = 0; t < x.size(); ++t) {
    const double yt = bn[0] * x[t] + (n > 1 ? z[0] : 0.0);
    y[t] = yt;
    if (n < 2)
      continue;
    // Ascending k reads z[k + 1] before this step overwrites it. The last entry has no successor
    // and is set on its own below.
    for (size_t k = 0; k + 2 < n; ++k)
      z[k] = bn[k + 1] * x[t] + z[k + 1] - an[k + 1] * yt;
    z[n - 2] = bn[n - 1] * x[t] - an[n - 1] * yt;
  }
}

void filtfiltInto(const std::vector<double> &b, const std::vector<double> &a,
                  const std::vector<double> &x, std::vector<double> &y, int padtype, int padlen,
                  FiltScratch &s)
{
  int e = 0;
  if (padtype != PadNone)
    e = padlen >= 0 ? padlen : 3 * static_cast<int>(std::max(a.size(), b.size()));
  // Mirroring by e reads x[e], so x needs at least e + 1 values. With padlen -1 and three
  // coefficients e is 9, so ten values are the least.
  if (static_cast<long>(x.size()) <= e)
    throw std::runtime_error("The length of the input vector x must be at least padlen.");
  if (e == 0 || padtype == PadNone)
    s.ext = x;
  else if (padtype == PadEven)
    even_ext(x, s.ext, e);
  else if (padtype == PadOdd)
    odd_ext(x, s.ext, e);
  else
    const_ext(x, s.ext, e);
  normalised(b, a, s.bn, s.an);
  lfilter_zi(b, a, s.zi);
  // zi is the settled state for a constant input of 1. Scaling it by an end value of x, the first
  // for the forward pass and the last for the backward pass, reduces the start-up transient.
  s.z0 = s.zi;
  for (double &v : s.z0)
    v *= x.front();
  lfilterInto(s.bn, s.an, s.ext, s.u, s.z0, s.z);
  std::reverse(s.u.begin(), s.u.end());
  s.z0 = s.zi;
  for (double &v : s.z0)
    v *= x.back();
  lfilterInto(s.bn, s.an, s.u, s.w, s.z0, s.z);
  // Reversing again restores time order. Cutting e values from each end then brings, for example,
  // 118 values with e = 9 back to the 100 of x.
  std::reverse(s.w.begin(), s.w.end());
  y.assign(s.w.begin() + e, s.w.end() - e);
}

} // namespace bayes_detail

void lfilter(const std::vector<double> &b, const std::vector<double> &a,
             const std::vector<double> &x, std::vector<double> &y, const std::vector<double> &zi)
{
  std::vector<double> bn, an, z;
  normalised(b, a, bn, an);
  bayes_detail::lfilterInto(bn, an, x, y, zi, z);
}

void lfilter_zi(const std::vector<double> &b, const std::vector<double> &a, std::vector<double> &zi)
{
  const size_t n = std::max(a.size(), b.size());
  const double a0 = (!a.empty() && a[0] != 1.0) ? a[0] : 1.0;
  auto B = [&](size_t k) { return k < b.size() ? b[k] / a0 : 0.0; };
  auto A = [&](size_t k) { return k < a.size() ? a[k] / a0 : 0.0; };
  zi.assign(n > 1 ? n - 1 : 0, 0.0);
  if (n < 2)
    return;
  // For b = {0.25, 0.5, 0.25} and a = {1}, num is 0.75 and den is 1, so zi becomes {0.75, 0.25}; a
  // constant input of 1 then gives 1 from the first sample on.
  double num = 0.0, den = 1.0;
  for (size_t k = 1; k < n; ++k) {
    num += B(k) - A(k) * B(0);
    den += A(k);
  }
  zi[0] = num / den;
  double asum = 1.0, bsum = 0.0;
  for (size_t k = 1; k + 1 < n; ++k) {
    asum += A(k);
    bsum += B(k) - A(k) * B(0);
    zi[k] = asum * zi[0] - bsum;
  }
}

namespace {

// src extended by n values at each end: left(k) and right(k) give the values
// at distance k + 1 outside each end.
template <class Left, class Right>
void extend(const std::vector<double> &src, std::vector<double> &dst, int n, Left left, Right right)
{
  if (n == 0) {
    dst = src;
    return;
  }
  checkExtension(src, n);
  const size_t L = src.size();
  // dst is overwritten before src is read, so the two must be different vectors.
  dst.assign(L + 2 * static_cast<size_t>(n), 0.0);
  // left receives the distance itself, n down to 1, and right the distance less one. For src {1,
  // 2, 3} and n = 2 the even extension is {3, 2, 1, 2, 3, 2, 1} and the odd one {-1, 0, 1, 2, 3,
  // 4, 5}.
  for (int k = 0; k < n; ++k) {
    dst[k] = left(n - k);
    dst[n + L + k] = right(k);
  }
  std::copy(src.begin(), src.end(), dst.begin() + n);
}

} // namespace

void even_ext(const std::vector<double> &src, std::vector<double> &dst, int n)
{
  const size_t L = src.size();
  extend(
      src, dst, n, [&](int i) { return src[i]; }, [&](int k) { return src[L - 2 - k]; });
}

void odd_ext(const std::vector<double> &src, std::vector<double> &dst, int n)
{
  const size_t L = src.size();
  extend(
      src, dst, n, [&](int i) { return 2.0 * src[0] - src[i]; },
      [&](int k) { return 2.0 * src[L - 1] - src[L - 2 - k]; });
}

void const_ext(const std::vector<double> &src, std::vector<double> &dst, int n)
{
  const size_t L = src.size();
  extend(
      src, dst, n, [&](int) { return src[0]; }, [&](int) { return src[L - 1]; });
}

void filtfilt(const std::vector<double> &b, const std::vector<double> &a,
              const std::vector<double> &x, std::vector<double> &y, int padtype, int padlen)
{
  bayes_detail::FiltScratch scratch;
  bayes_detail::filtfiltInto(b, a, x, y, padtype, padlen, scratch);
}

BayesianFilter::BayesianFilter() : mvc(1, 1.0)
{
  init();
}

// Puts all channels back to a uniform distribution. It has to run again after a change of levels,
// diffusion, jump_rate, samplerate or mvc, since grid and kernel are computed only here.
void BayesianFilter::init()
{
  mvc.resize(channels, 1.0);
  output.assign(channels, 0.0f);
  // Working storage for one update; resized in place, so a restart of the same
  // shape allocates nothing.
  const size_t span = static_cast<size_t>(levels > 0 ? levels : 0) + 2 * 9;
  for (std::vector<double> *v : {&scratch.filt.ext, &scratch.filt.u, &scratch.filt.w})
    v->reserve(span);
  for (std::vector<double> *v :
       {&scratch.filt.bn, &scratch.filt.an, &scratch.filt.zi, &scratch.filt.z0, &scratch.filt.z})
    v->reserve(3);
  scratch.diffused.reserve(span);
  scratch.p.reserve(span);
  grid.resize(channels);
  probabilities.resize(channels);
  kernel.resize(channels);
  const int L = levels > 0 ? levels : 0;
  for (size_t i = 0; i < channels; ++i) {
    grid[i].resize(L);
    probabilities[i].resize(L);
    for (int j = 0; j < L; ++j) {
      // The grid starts at mvc / L and not at 0, because update divides by the squared grid value.
      // With mvc 1 and 100 levels it runs from 0.01 to 1.
      grid[i][j] = mvc[i] * (j + 1) / L;
      probabilities[i][j] = 1.0 / L;
    }
    const double delta = mvc[i] / L;
    // l is the share that one filter pass moves from a level to its two neighbours: diffusion
    // 0.01, delta 0.01 and samplerate 1000 give 0.001, half of it to each side.
    const double l = diffusion * diffusion / (delta * delta * samplerate);
    kernel[i].resize(3);
    kernel[i][0] = 0.5 * l;
    kernel[i][1] = 1.0 - l - jump_rate;
    kernel[i][2] = 0.5 * l;
  }
}

void BayesianFilter::resize(unsigned int n)
{
  if (n != 0) {
    channels = n;
    init();
  }
}

void BayesianFilter::update(const std::vector<float> &o)
{
  if (o.empty())
    return;
  // A different channel count restarts the estimation, so what the channels had gathered so far is
  // lost.
  if (o.size() != channels) {
    channels = o.size();
    init();
  }
  std::vector<double> &p = scratch.p;
  for (size_t i = 0; i < channels; ++i) {
    std::vector<double> &diffused = scratch.diffused;
    bayes_detail::filtfiltInto(kernel[i], one, probabilities[i], diffused, PadOdd, -1,
                               scratch.filt);
    probabilities[i].assign(diffused.begin(), diffused.end());
    for (double &v : probabilities[i])
      v += jump_rate / mvc[i];
    const float q = o[i] * o[i];
    p.assign(probabilities[i].size(), 0.0);
    double sum = 0.0;
    for (size_t k = 0; k < p.size(); ++k) {
      const double g = grid[i][k];
      // Weighs the spread distribution by how well level g explains the squared sample q. Constant
      // factors can be left out, as the next loop divides by the sum.
      p[k] = std::exp(-q / (g * g)) * probabilities[i][k] / (g * g);
      sum += p[k];
    }
    size_t d = 0;
    for (size_t k = 0; k < p.size(); ++k) {
      p[k] /= sum;
      // d never exceeds k, so both values compared are already normalised. On a tie the strict
      // comparison keeps the lower level.
      if (p[k] > p[d])
        d = k;
    }
    output[i] = static_cast<float>(grid[i][d] / mvc[i]);
    probabilities[i].assign(p.begin(), p.end());
  }
}
