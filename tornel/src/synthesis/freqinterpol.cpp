/*
 * Builds short kernels that work directly on half spectra, applies them, and prepares
 * autocorrelation tables for synthesis windows. The createKernel overloads produce symmetric real
 * taps; interpol2 uses such taps to compute values halfway between bins, while interpol1 convolves
 * a spectrum at its own resolution. Both stream bins through feed after resetFilter, primed with
 * conjugated bins that stand for the negative frequencies of a real signal. createNormVectors
 * chains these steps for each window. mBuf, mCplx and mZ are scratch shared by the methods, so one
 * object must not run two calls at once.
 */
#include "tornel/synthesis/freqinterpol.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dorix/sig_proc/fft_bridge.h"
#include "libfft/libfft.h"
#include "tornel/data/SWindow.h"
#include "tornel/util/TRNError.h"
#include "tornel/util/checked_size.h"

using dorix::DoriXVector;

namespace trn_internal {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Above this many floats a correlation buffer is refused.
constexpr std::int64_t kMaxBufferFloats = std::int64_t(1) << 26;

void realFft(float *buf, int n, int dir)
{
  // Works in place on n floats. The packed form holds bin 0 in buf[0], the Nyquist bin in buf[1],
  // and bin k as re, im from buf[2 * k]; dir 1 goes to the spectrum and -1 back.
  if (!libfft::realfft(buf, buf, n, dir))
    dorix::DoriXError("realfft_vec:: Error in realfft");
}

// Rotates bins 1 .. last of a packed spectrum to zero phase for a window of
// winsize samples in an FFT of fftsize points.
void zeroPhase(float *buf, int last, int winsize, int fftsize)
{
  // A symmetric window has a purely real spectrum after this, which is why the kernel code reads
  // just buf[2 * m]. Bin 0 is real already.
  if (last >= 1)
    libfft::phdetrendc(buf, buf + 2 * (last + 1), buf, winsize, fftsize, 1);
}

// Packed spectrum of n points -> its power spectrum, the Nyquist value
// cleared, then the inverse transform of size n divided by its lag 0.
void autocorrelation(float *buf, int n)
{
  buf[0] = buf[0] * buf[0];
  buf[1] = 0.0f;
  for (int k = 1; k < n / 2; ++k) {
    const float re = buf[2 * k], im = buf[2 * k + 1];
    buf[2 * k] = re * re + im * im;
    buf[2 * k + 1] = 0.0f;
  }
  realFft(buf, n, -1);
  const float r0 = buf[0];
  // Lag 0 is the energy and the divisor below. The negated comparison rejects NaN as well as zero.
  if (!(r0 > 0.0f) || !std::isfinite(r0))
    throw trn_2_103_6::InternalError("Module_Synthese::create_norm_vector",
                                     "window of zero energy\n", -1);
  for (int i = 0; i < n; ++i)
    buf[i] /= r0;
}

// q := 1 / max(r, r[l1]); then q zeroed over l1 .. len - l1 and r over
// l0 .. len - l0 (the upper end of the circular buffer holds the negative lags).
void weightAndCut(DoriXVector<float> &r, DoriXVector<float> &q, int l1, int l0)
{
  const int len = r.length;
  l1 = std::min(std::max(l1, 0), len - 1);
  l0 = std::min(std::max(l0, 0), len - 1);
  q.resize(len);
  // The floor caps the weight at 1 / r[l1], so small correlations cannot blow it up.
  const float floor1 = r[l1];
  for (int i = 0; i < len; ++i)
    q[i] = 1.0f / std::max(r[i], floor1);
  // With len = 100 and l1 = 30, entries 30 to 70 are cleared, leaving lags below 30 on both sides.
  // If 2 * l1 exceeds len the two sides overlap and nothing is cleared.
  if (len - 2 * l1 >= 0)
    for (int i = l1; i <= std::min(len - l1, len - 1); ++i)
      q[i] = 0.0f;
  // r is cut last because q is computed from its full values; with l0 below l1, q covers lags that
  // r no longer holds.
  if (len - 2 * l0 >= 0)
    for (int i = l0; i <= std::min(len - l0, len - 1); ++i)
      r[i] = 0.0f;
}

float magnitude(const float *buf, int m)
{
  return m == 0 ? std::fabs(buf[0]) : std::hypot(buf[2 * m], buf[2 * m + 1]);
}

} // namespace

void FreqInterpolator::createKernel(int N, int, DoriXVector<float> &kernel, float &scale,
                                    float attenuation, float transition)
{
  if (N < 1 || N > (1 << 28))
    throw trn_2_103_6::InternalError("Module_Synthese::create_freq_interpolator_kernel",
                                     "bad FFT size\n", -1);
  const float a8 = attenuation - 8.0f;
  // Kaiser length estimate: attenuation 60 and transition 0.07 give 52 / 2.285 / 0.07 / 6.283 =
  // 51.7, which rounds to 52.
  const double M = double(a8) / 2.285 / double(transition) / kTwoPi;
  if (!std::isfinite(M) || std::fabs(M) > double(1 << 20))
    throw trn_2_103_6::InternalError("Module_Synthese::create_freq_interpolator_kernel",
                                     "bad kernel design parameters\n", -1);
  int L = static_cast<int>(std::nearbyint(M));
  // L must be 3 modulo 4 so that the window centre (L - 1) / 2 is odd and (L + 1) / 4 is whole: 52
  // becomes 55, with t = 14 and 28 taps. The added 4 keeps the remainder positive for negative L.
  while (((L % 4) + 4) % 4 != 3)
    ++L;
  const int t = L < 2 ? 0 : (L + 1) / 4;
  if (t == 0) {
    kernel.resize(0);
    scale = 1.0f;
    return;
  }
  // The odd bins 1 .. 2t - 1 of the 2N-point spectrum are the taps.
  if (2 * t > N)
    throw trn_2_103_6::InternalError("Module_Synthese::create_freq_interpolator_kernel",
                                     "FFT size too small for the interpolation kernel\n", -1);
  // A below 21 would take a power of a negative number.
  const double a21 = std::max(double(attenuation) - 21.0, 0.0);
  const float beta = static_cast<float>(0.5842 * std::pow(a21, 0.4) + 0.07886 * a21);
  DoriXVector<float> w(L, 0.0f);
  libfft::window(lf_kaiser, L, w.data, beta);

  const int n2 = 2 * N;
  mBuf.resize(0);
  mBuf.resize(n2);
  // N equal samples in a transform of 2 * N points put zeros on the even bins other than 0.
  // Existing bins therefore need no taps beyond a scale, and the odd bins give the halfway values.
  for (int i = 0; i < N; ++i)
    mBuf[i] = 2.0f;
  realFft(mBuf.data, n2, 1);
  mBuf[1] = 0.0f;
  zeroPhase(mBuf.data, std::min(L - 1, N - 1), N, n2);

  // mBuf[0] is the sum 2 * N, so scale reduces to the centre value of the Kaiser window.
  scale = mBuf[0] * w[(L - 1) / 2] / float(n2);
  kernel.resize(2 * t);
  for (int i = 0; i < t; ++i) {
    const float v = mBuf[2 * (2 * i + 1)];
    kernel[t + i] = v;
    kernel[t - 1 - i] = v;
  }
  // Window index 2 * k matches the tap's distance from the centre in half bins: for L = 55, tap k
  // = 14 uses w[28], one step from the centre 27, and holds bin 1.
  for (int k = 0; k < 2 * t; ++k)
    kernel[k] = (w[2 * k] / float(n2)) * kernel[k];
}

// Returns the bin at which the useful part of a window spectrum of P bins ends: the first minimum
// after a side lobe peak lower than a thousandth of bin 0, or P - 1 if there is none.
int FreqInterpolator::mainLobeLimit(const float *buf, int P)
{
  if (P < 3)
    return 1;
  // The scan order: bins 0, 2, 3, ..., P - 1.
  auto binAt = [](int p) { return p == 0 ? 0 : p + 1; };
  const int count = P - 1;
  const float c = magnitude(buf, 0);
  bool flag = false;
  float prev = 0.0f;
  for (int p = 0; p < count; ++p) {
    const float v = magnitude(buf, binAt(p));
    const bool hasNext = p + 1 < count;
    const float next = hasNext ? magnitude(buf, binAt(p + 1)) : 0.0f;
    const bool isMax = v > prev && v >= next;
    // With bin 0 at 100, a local maximum of 0.09 qualifies and one of 0.2 does not. The inner loop
    // then walks down to the next minimum, so the lobe itself is still included.
    if (isMax && v < 0.001f * c) {
      for (int j = hasNext ? binAt(p + 1) : P - 1; j <= P - 2; ++j) {
        const float mj = magnitude(buf, j);
        const float before = magnitude(buf, j == 2 ? 0 : j - 1);
        if (mj < before && mj < magnitude(buf, j + 1))
          return j;
      }
      return P - 1;
    }
    // Once a maximum has been seen, this early exit is closed. Bin 0 counts as one unless it is
    // zero or the next scanned bin is higher.
    if (isMax)
      flag = true;
    else if (!flag && v < 0.0001f * c)
      return hasNext ? binAt(p + 1) : P - 1;
    prev = v;
  }
  return P - 1;
}

void FreqInterpolator::createKernel(int N, const DoriXVector<float> &window,
                                    DoriXVector<float> &kernel)
{
  if (N < 4)
    throw trn_2_103_6::InternalError("Module_Synthese::create_freq_interpolator_kernel",
                                     "bad FFT size\n", -1);
  const int W = window.length;
  mBuf.resize(0);
  mBuf.resize(N);
  // The transform reads N floats although at most min(W, N) are copied, so the rest must be zero
  // after the resize from 0.
  std::copy(window.data, window.data + std::min(W, N), mBuf.data);
  realFft(mBuf.data, N, 1);
  mBuf[1] = 0.0f;
  const int limit = mainLobeLimit(mBuf.data, N / 2);
  const int E = std::min(2 * limit, N / 2);
  // f counts the centre tap and one side: limit = 5 with a large N gives E = 10, f = 6 and 11
  // taps.
  const int f = std::min((E + 1) / 2 + 1, N / 2);
  zeroPhase(mBuf.data, std::max(E / 2, f - 1), W, N);
  // Multiplying by a window in time is a convolution of the spectra divided by N, so the taps
  // carry that factor.
  const float inv = 1.0f / float(N);
  kernel.resize(2 * f - 1);
  kernel[f - 1] = mBuf[0] * inv;
  for (int m = 1; m < f; ++m) {
    const float v = mBuf[2 * m] * inv;
    kernel[f - 1 + m] = v;
    kernel[f - 1 - m] = v;
  }
}

void FreqInterpolator::createKernel(int N, const DoriXVector<float> &window,
                                    DoriXVector<float> &kernelA, DoriXVector<float> &kernelB)
{
  if (N < 4)
    throw trn_2_103_6::InternalError("Module_Synthese::create_freq_interpolator_kernel",
                                     "bad FFT size\n", -1);
  const int W = window.length;
  const int n2 = 2 * N;
  mBuf.resize(0);
  mBuf.resize(n2);
  // The factor 2 cancels against the division by 2 * N below, leaving the 1 / N of a convolution
  // over N bins.
  for (int i = 0; i < std::min(W, n2); ++i)
    mBuf[i] = 2.0f * window[i];
  realFft(mBuf.data, n2, 1);
  mBuf[1] = 0.0f;
  const int limit = mainLobeLimit(mBuf.data, N);
  const int E = std::min(2 * limit, N / 2);
  zeroPhase(mBuf.data, E, W, n2);
  const float inv = 1.0f / float(n2);
  // Even bins of the doubled grid go to kernelA, for outputs on existing bins, and odd ones to
  // kernelB, for outputs halfway between. E = 10 gives h = 3 with bins 0, 2, 4 in 5 taps, and l =
  // 3 with bins 1, 3, 5 in 6 taps.
  const int h = (E + 1) / 4 + 1;
  kernelA.resize(2 * h - 1);
  kernelA[h - 1] = mBuf[0] * inv;
  for (int m = 1; m < h; ++m) {
    const float v = mBuf[2 * (2 * m)] * inv;
    kernelA[h - 1 + m] = v;
    kernelA[h - 1 - m] = v;
  }
  const int l = E < 1 ? 0 : (E - 1) / 4 + 1;
  kernelB.resize(2 * l);
  for (int i = 0; i < l; ++i) {
    const float v = mBuf[2 * (2 * i + 1)] * inv;
    kernelB[l + i] = v;
    kernelB[l - 1 - i] = v;
  }
}

void FreqInterpolator::resetFilter(int taps)
{
  // feed writes z[taps - 2], so at least 2 taps are required; both callers test this.
  mZ.resize(taps - 1);
  for (int i = 0; i < mZ.length; ++i)
    mZ[i] = CplxF(0.0f, 0.0f);
}

// One input of the transposed direct form; the state carries over.
CplxF FreqInterpolator::feed(const float *h, int taps, CplxF x)
{
  CplxF *z = mZ.data;
  const int m = taps - 1;
  const CplxF y(h[0] * x.re + z[0].re, h[0] * x.im + z[0].im);
  // Ascending order matters: z[j] has to be read before the next pass overwrites it.
  for (int j = 1; j < m; ++j)
    z[j - 1] = CplxF(h[j] * x.re + z[j].re, h[j] * x.im + z[j].im);
  z[m - 1] = CplxF(h[m] * x.re, h[m] * x.im);
  return y;
}

// y[2i] := x[i], y[2i + 1] := 0, from the top down (x may be y).
void FreqInterpolator::spread(const CplxF *x, int b, CplxF *y)
{
  for (int i = b - 1; i >= 0; --i) {
    // Copied first because for i = 0 source and target are the same element when x is y.
    const CplxF v = x[i];
    y[2 * i + 1] = CplxF(0.0f, 0.0f);
    y[2 * i] = v;
  }
}

template <class V>
void FreqInterpolator::interpol2(const DoriXVector<float> &kernel, float scale, const V &in,
                                 DoriXVector<CplxF> &out, int count)
{
  const int b = in.length;
  if (b > (1 << 29))
    throw trn_2_103_6::InternalError("Module_Synthese::freqInterpol2", "spectrum too long\n", -1);
  // If both arguments share storage, the resize may leave in.data stale, so the data is then read
  // through out. For the same reason b is taken before the resize.
  const bool alias = static_cast<const void *>(in.data) == static_cast<const void *>(out.data);
  if (alias) {
    out.resize(2 * b);
    spread(out.data, b, out.data);
  } else {
    out.resize(2 * b);
    spread(in.data, b, out.data);
  }
  if (b == 0)
    return;
  if (count >= b)
    count = b - 1;
  CplxF *y = out.data;
  // Input bins are read back from the even slots. The filter writes odd slots alone, so it never
  // disturbs its own input.
  auto X = [&](int m) { return m < b ? y[2 * m] : CplxF(0.0f, 0.0f); };
  auto conj = [](CplxF v) { return CplxF(v.re, -v.im); };
  const int d = kernel.length;
  const int t = d / 2;
  if (d >= 2) {
    const float *h = kernel.data;
    resetFilter(d);
    // Fills the delay line with the conjugated bins d + 2 down to 1, then bins 0 to t - 1. The
    // next input, X(t), then yields the value at bin 0.5, which belongs in y[1].
    for (int m = d + 2; m >= 1; --m)
      feed(h, d, conj(X(m)));
    for (int m = 0; m < t; ++m)
      feed(h, d, X(m));
    const int v = std::min(2 * std::max(count, 0), 2 * b - 1);
    // The last bin read is count; later ones are taken as zero. With b = 8, count = 7 and d = 4, K
    // = 6 fills y[1] to y[11], and the zeros fed below yield y[13] and y[15].
    const int K = v >= d ? (v - d) / 2 + 1 : 0;
    for (int i = 0; i < K; ++i)
      y[2 * i + 1] = feed(h, d, X(t + i));
    const int first = 2 * K + 1;
    const int last = std::min(2 * b - 1, first + 2 * d);
    for (int s = first; s <= last; s += 2)
      y[s] = feed(h, d, CplxF(0.0f, 0.0f));
  }
  // Scaling waits until the filter is done, because the filter needs the unscaled even slots. A
  // scale within rounding of 1 is skipped.
  if (std::fabs(scale - 1.0f) > 2.3841858e-7f && count <= (1 << 30) - 1)
    for (int i = 0; i <= count; ++i)
      y[2 * i] = CplxF(y[2 * i].re * scale, y[2 * i].im * scale);
}

template void FreqInterpolator::interpol2<DoriXVector<CplxF>>(const DoriXVector<float> &, float,
                                                              const DoriXVector<CplxF> &,
                                                              DoriXVector<CplxF> &, int);
template void
FreqInterpolator::interpol2<dorix::DoriXVectorDC<CplxF>>(const DoriXVector<float> &, float,
                                                         const dorix::DoriXVectorDC<CplxF> &,
                                                         DoriXVector<CplxF> &, int);

void FreqInterpolator::interpol1(const DoriXVector<float> &kernel,
                                 const DoriXVector<CplxF> &sizeRef, DoriXVector<CplxF> &spectrum,
                                 int limit)
{
  // sizeRef supplies just the length; the data filtered is what spectrum holds.
  spectrum.resize(sizeRef.length);
  const int n = spectrum.length;
  CplxF *s = spectrum.data;
  const int d = kernel.length;
  const int c = d / 2;
  const int o = std::min(limit, n - 1);
  if (d >= 2) {
    const float *h = kernel.data;
    auto X = [&](int m) { return m < n ? s[m] : CplxF(0.0f, 0.0f); };
    resetFilter(d);
    for (int m = d + 2; m >= 1; --m) {
      const CplxF v = X(m);
      feed(h, d, CplxF(v.re, -v.im));
    }
    for (int m = 0; m < c; ++m)
      feed(h, d, X(m));
    // Each output lands c places below the bin being read.
    int outIdx = 0;
    // The write position trails the read position by c, at least 1, so filtering in place does not
    // destroy unread bins.
    for (int m = c; m <= o; ++m)
      s[outIdx++] = feed(h, d, s[m]);
    // Zeros flush out the last c outputs: with d = 5 and o = 9 the loop above writes bins 0 to 7
    // and this one 8 and 9. The test matters when o is smaller than c - 1.
    for (int k = 0; k < c; ++k, ++outIdx) {
      const CplxF y = feed(h, d, CplxF(0.0f, 0.0f));
      if (outIdx <= o)
        s[outIdx] = y;
    }
  } else if (d == 1) {
    for (int m = 0; m <= o; ++m)
      s[m] = CplxF(kernel[0] * s[m].re, kernel[0] * s[m].im);
  }
  for (int m = std::max(o + 1, 0); m < n; ++m)
    s[m] = CplxF(0.0f, 0.0f);
}

void FreqInterpolator::createNormVectors(int N, int S, double D,
                                         const std::vector<SWindow> &windows, ShapeNormVectors &out)
{
  const std::size_t nw = windows.size();
  out.search.resize(nw);
  out.weight.resize(nw);
  out.search2.resize(nw);
  out.weight2.resize(nw);
  out.kernels.resize(nw);
  out.scales.resize(static_cast<int>(nw));
  if (nw == 0)
    return;
  // Both products are bounded before the casts to int, so NS and NS2 fit. An empty window list has
  // already returned and is not checked.
  std::int64_t ns = 0, ns2 = 0;
  if (N < 4 || S < 1 || !checkedProduct(N, S, kMaxBufferFloats, ns) ||
      !checkedProduct(ns, 2, kMaxBufferFloats, ns2))
    throw trn_2_103_6::InternalError("Module_Synthese::create_norm_vector",
                                     "bad FFT size or shape order\n", -1);
  const int NS = static_cast<int>(ns), NS2 = static_cast<int>(ns2);
  for (std::size_t j = 0; j < nw; ++j) {
    const auto &w = windows[j].mWin;
    const int W = w.length;
    const int Wc = std::min(W, N);
    // Plain: circular autocorrelation of the window at 1/S sample steps.
    DoriXVector<float> &r = out.search[j];
    r.resize(0);
    r.resize(N);
    std::copy(w.data, w.data + Wc, r.data);
    realFft(r.data, N, 1);
    // Extending the spectrum from N to NS floats before the inverse transform makes the lag steps
    // S times finer.
    r.resize(NS);
    autocorrelation(r.data, NS);
    // Lags count in steps of 1/S sample: D = 0.25, W = 1000 and S = 2 give about 1600 for L1 and
    // 500 for L0.
    const int L1 = static_cast<int>((D + 0.55) * double(W) * double(S));
    const int L0 = static_cast<int>(D * double(W) * double(S));
    weightAndCut(r, out.weight[j], L1, L0);

    createKernel(N, 0, out.kernels[j], out.scales[static_cast<int>(j)], 60.0f, 0.07f);

    // Doubled: the half-bin spectrum gives the autocorrelation without
    // circular overlap.
    mCplx.resize(0);
    mCplx.resize(N / 2);
    float *f = reinterpret_cast<float *>(mCplx.data);
    std::copy(w.data, w.data + Wc, f);
    realFft(f, N, 1);
    // Drops the Nyquist value packed beside bin 0, since interpol2 reads that pair as an ordinary
    // complex bin.
    f[1] = 0.0f;
    // The symmetric real taps assume a signal centred on time 0, so the window's linear phase has
    // to go before interpolating.
    zeroPhase(f, N / 2 - 1, W, N);
    interpol2(out.kernels[j], out.scales[static_cast<int>(j)], mCplx, mCplx, N / 4);
    // After interpol2 mCplx holds N bins at half-bin spacing. Extending it to NS bins keeps the
    // lag step at 1/S sample while doubling the lag range, so L1 and L0 apply unchanged.
    mCplx.resize(NS);
    DoriXVector<float> &r2 = out.search2[j];
    r2.resize(NS2);
    for (int k = 0; k < NS; ++k) {
      const CplxF v = mCplx[k];
      r2[2 * k] = v.re * v.re + v.im * v.im;
      r2[2 * k + 1] = 0.0f;
    }
    realFft(r2.data, NS2, -1);
    const float r0 = r2[0];
    if (!(r0 > 0.0f) || !std::isfinite(r0))
      throw trn_2_103_6::InternalError("Module_Synthese::create_norm_vector",
                                       "window of zero energy\n", -1);
    for (int i = 0; i < NS2; ++i)
      r2[i] /= r0;
    weightAndCut(r2, out.weight2[j], L1, L0);
  }
}

} // namespace trn_internal

const char *version_freqinterpol()
{
  return "freqinterpol 1.7";
}
