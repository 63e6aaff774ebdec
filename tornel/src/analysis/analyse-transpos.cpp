// Start and end of a transient: the spectrum of the transient peaks back in
// the time domain, the peak of its envelope in the window (the end of the
// attack), the zero of a fitted rising edge (the start) and the temporal
// spread of the envelope.
#include "tornel/analysis/analyse-fft.h"

#include "analysis/vector_fill.h"

#include <algorithm>
#include <cmath>

#include "dorix/dorix_error.h"
#include "libfft/libfft.h"
#include "tornel/util/langmessages.h"

namespace {

constexpr double kUnsetStart = -4.611686018427388e18; // -2^62

// Spread of e^2 over samples lo..hi at times n x T around its own mean.
double envelopeSpread(const float *e, int lo, int hi, double T)
{
  double E = 0, mu = 0;
  for (int n = lo; n <= hi; ++n) {
    const double p = double(e[n]) * e[n];
    E += p;
    mu += n * T * p;
  }
  if (!(E > 0))
    return 0;
  mu /= E;
  double v = 0;
  for (int n = lo; n <= hi; ++n) {
    const double d = n * T - mu;
    v += d * d * double(e[n]) * e[n];
  }
  return std::sqrt(v / E);
}

} // namespace

double Fft::getTransStartEndPosition(double vtime, const dorix::DoriXVectorDC<dorix::BoolEl> &mask,
                                     const dorix::VectorSlice<float> &amp,
                                     const dorix::VectorSlice<float> &pha,
                                     const dorix::DoriXVectorDC<dorix::cplx<float>> &cplx,
                                     const dorix::DoriXVectorDC<int> &minPos,
                                     const dorix::DoriXVectorDC<int> &maxPos, int s, int M,
                                     double &start, double &aux, double &spread)
{
  const int N = mFftSize, half = N / 2;
  const double T = mInvSampleRate;
  // 1. The spectrum of the transient peaks, referred to the first sample.
  mTDSpectrum.resize(half + 1);
  trn_internal::zeroFill(mTDSpectrum);
  const bool packed = cplx.size() == half;
  for (int k = 0; k < maxPos.size() && k + 1 < minPos.size(); ++k) {
    const int peak = maxPos[k];
    if (peak < 0 || peak >= mask.size() || !mask[peak].v)
      continue;
    const int lo = std::max(minPos[k], 0), hi = std::min(minPos[k + 1], half);
    for (int b = lo; b <= hi; ++b) {
      if (cplx.size() == 0) {
        if (b >= amp.size() || b >= pha.size())
          continue;
        const double theta = pha[b] - b * (M - 1) * 2 * M_PI / (2.0 * N);
        mTDSpectrum[b] = dorix::cplx<float>(static_cast<float>(amp[b] * std::cos(theta)),
                                            static_cast<float>(amp[b] * std::sin(theta)));
      } else if (packed && (b == 0 || b == half)) {
        mTDSpectrum[b] = dorix::cplx<float>(b == 0 ? cplx[0].real() : cplx[0].imag(), 0.0f);
      } else if (b < cplx.size()) {
        mTDSpectrum[b] = cplx[b];
      }
    }
  }
  // 2. Packed for the real inverse transform.
  mTDTimeAxis.resize(std::max(N, M));
  float *x = mTDTimeAxis.data;
  x[0] = mTDSpectrum[0].real();
  x[1] = mTDSpectrum[half].real();
  for (int b = 1; b < half; ++b) {
    x[2 * b] = mTDSpectrum[b].real();
    x[2 * b + 1] = mTDSpectrum[b].imag();
  }
  for (int i = N; i < mTDTimeAxis.size(); ++i)
    x[i] = 0;
  if (!libfft::realfft(x, x, N, -1))
    MessageDie("\n*** ERROR: %s\n", LookupMessage("ocanal-data:iffterror"));
  // 3. Envelope and its peak.
  if (M <= 0)
    dorix::DoriXError("min/max_elem called for empty vector \n");
  mTDSegment.resize(M);
  float *e = mTDSegment.data;
  int p = 0;
  for (int n = 0; n < M; ++n) {
    e[n] = std::fabs(x[n]);
    if (e[n] > e[p])
      p = n;
  }
  const double centre = (M - 1) / 2.0;
  const double end = vtime + (p - centre) * T;
  // 5. Spread: of the whole window, then of the rising and falling parts.
  if (spread >= 0) {
    spread = envelopeSpread(e, 0, M - 1, T);
    const double rise = start >= 0 ? envelopeSpread(e, 0, p, T) : -1.0;
    const double fall = aux >= 0 ? envelopeSpread(e, p, M - 1, T) : -1.0;
    spread = rise + fall;
  }
  // 6. Start: a constant level up to a knee, then a line up to the peak.
  if (start >= 0) {
    start = kUnsetStart;
    double best = HUGE_VAL, b0 = 0, b1 = 0;
    int bestKnee = -1;
    const int step = std::max(s, 1);
    for (int j = 0; j < p; j += step) {
      double s11 = 0, s12 = 0, s22 = 0, r1 = 0, r2 = 0;
      for (int n = 0; n <= p; ++n) {
        const double u = n <= j ? 1.0 : double(p - n) / double(p - j);
        const double v = 1.0 - u;
        s11 += u * u;
        s12 += u * v;
        s22 += v * v;
        r1 += u * e[n];
        r2 += v * e[n];
      }
      const double det = s11 * s22 - s12 * s12;
      double a0 = 0, a1 = 0;
      if (std::fabs(det) > 1e-12 * std::max(1.0, s11 * s22)) {
        a0 = (r1 * s22 - r2 * s12) / det;
        a1 = (r2 * s11 - r1 * s12) / det;
      }
      double q = 0;
      for (int n = 0; n <= p; ++n) {
        const double u = n <= j ? 1.0 : double(p - n) / double(p - j);
        const double d = e[n] - (a0 * u + a1 * (1.0 - u));
        q += d * d;
      }
      const double rms = std::sqrt(q / (p + 1));
      if (rms < best) {
        best = rms;
        bestKnee = j;
        b0 = a0;
        b1 = a1;
      }
    }
    if (bestKnee >= 0 && b0 < b1)
      start = vtime + ((p - centre) - (p - bestKnee) * b1 / (b1 - b0)) * T;
  }
  (void)aux;
  return end;
}
