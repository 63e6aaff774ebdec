// The glottal formant envelope of a frame: amplitudes (and phases) of the
// glottal pulse of the frame's f0, from the pulse model's spectrum.
#include <algorithm>
#include <cmath>

#include "tornel/envelope/EnvelopeProcessor.h"

namespace trn_internal {

namespace {

// |z| without overflow.
inline double magnitude(const dorix::cplx<float> &z)
{
  const double a = std::fabs(double(z.re)), b = std::fabs(double(z.im));
  const double big = std::max(a, b), small = std::min(a, b);
  if (big == 0)
    return 0;
  // The larger part is factored out, so no square of a big value is formed: 3 and 4 give r = 0.75
  // and 4 * 1.25 = 5. Two zero parts have returned before this division.
  const double r = small / big;
  return big * std::sqrt(1 + r * r);
}

void flat(dorix::DoriXVectorDC<float> &amp, dorix::DoriXVectorDC<float> *pha, int n)
{
  amp.resize(n);
  std::fill(amp.data, amp.data + n, 1.0f);
  if (pha) {
    pha->resize(n);
    std::fill(pha->data, pha->data + n, 0.0f);
  }
}

} // namespace

void EnvelopeProcessor::createGlottalFormantEnvelope(float f0, float alpha, float asym, float te,
                                                     float ta, float x, float fmax, float &level,
                                                     dorix::DoriXVectorDC<float> &amp,
                                                     dorix::DoriXVectorDC<float> *pha)
{
  const int N = mFftSize, half = N / 2, bins = half + 1;
  const double dLimit = std::round(N * double(fmax) * mInvSampleRate);
  // Limited in double before the cast, so a huge fmax cannot overflow the int and a NaN ends as
  // -1, which takes the flat path below.
  const int d = static_cast<int>(std::max(-1.0, std::min(dLimit, double(half - 1))));
  if (!(f0 > 0) || !(te > 0) || d < 2) {
    flat(amp, pha, bins);
    return;
  }
  mFreqWork.resize(bins);
  // The model's period is 1, so frequencies are passed in multiples of f0: at 48000 Hz, N = 1024
  // and f0 = 93.75, bin k lies at 0.5 * k.
  for (int k = 0; k < bins; ++k)
    mFreqWork[k] = static_cast<float>(k * mSampleRate / (double(N) * f0));
  dorix::DoriXVector<dorix::cplx<float>> &S = mCplxWork;
  mGlottModel.createLFModelSpectrum(te, asym, ta, 1.0f, alpha, x, false, mFreqWork, S);
  // With flow false the model writes exactly 0 at DC, so bin 1 lends its magnitude.
  S[0] = dorix::cplx<float>(static_cast<float>(magnitude(S[1])), 0.0f);
  // The reference bin of f0, limited to the spectrum.
  const int k0 = static_cast<int>(std::min(std::round(N * double(f0) / mSampleRate), double(half)));
  const double m0 = magnitude(S[k0]);
  const double norm = m0 > 0 ? double(te) * te / m0 : 1.0;
  for (int k = 0; k < bins; ++k)
    S[k] =
        dorix::cplx<float>(static_cast<float>(S[k].re * norm), static_cast<float>(S[k].im * norm));

  amp.resize(bins);
  int kmax = 0;
  for (int k = 0; k < bins; ++k) {
    const double m = magnitude(S[k]);
    amp[k] = static_cast<float>(m * m);
    if (amp[k] > amp[kmax])
      kmax = k;
  }
  if (kmax >= d && level <= 0) {
    flat(amp, pha, bins);
    return;
  }
  // A positive level from the caller is used as it is. Otherwise it becomes the largest power
  // within h bins of d, and the reference hands it back.
  if (level <= 0) {
    const int h = static_cast<int>(std::round(N * 0.5 * f0 * 1.2533141373155001 * mInvSampleRate));
    float top = 2.019484e-28f;
    for (int k = std::max(0, d - h); k <= std::min(half, d + h); ++k)
      top = std::max(top, amp[k]);
    level = top;
  }
  // A quarter of level is added to the power, which keeps the amplitudes above zero for the
  // logarithm taken in smoothSourceAlongHarmonics.
  for (int k = 0; k < bins; ++k)
    amp[k] = static_cast<float>(std::sqrt(double(amp[k]) + 0.25 * level));
  if (!pha)
    return;
  pha->resize(bins);
  const double twoPi = 2 * M_PI;
  const double b = twoPi * asym * te * mSampleRate / (double(f0) * N);
  for (int k = 0; k < bins; ++k) {
    const double phi = std::atan2(double(S[k].im), double(S[k].re)) + k * b;
    (*pha)[k] = static_cast<float>(phi - twoPi * std::rint(phi / twoPi));
  }
  const float pi = static_cast<float>(M_PI), tp = static_cast<float>(twoPi);
  // Unwraps against the already corrected neighbour: a step from 3 to -3 differs by -6, which
  // rounds to -1 turn, so -3 becomes 3.28.
  for (int k = 1; k < bins; ++k) {
    const float diff = (*pha)[k] - (*pha)[k - 1];
    if (std::fabs(diff) > pi)
      (*pha)[k] -= tp * std::round(diff / tp);
  }
}

} // namespace trn_internal
