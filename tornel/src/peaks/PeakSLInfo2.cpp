/*
 * Estimates a sinusoid's frequency, phase, amplitude and frequency slope from three neighbouring
 * spectral bins. getAbeSmithEst fits parabolas to log amplitude and phase, abesmith turns their
 * coefficients into peak parameters, and analysisFftSize supplies the scale from bins to
 * normalised frequency. A slope spectrum must be loaded first, since the FFT size is derived from
 * its length.
 */
#include "tornel/peaks/PeakSLInfo2.h"

#include <cmath>

#include "tornel/peaks/sinusoid_estimation.h"

// A half spectrum of N/2 + 1 bins gives N: 1025 bins make 2048, and an oversampling of 4 reduces
// that to 512. An oversampling of 0 counts as 1.
int PeakSLInfo2<float>::analysisFftSize() const
{
  const int doubled = mSlopeSpectra.length > 0 ? 2 * mSlopeSpectra[0].length - 2 : -1;
  return doubled / (mOversampling != 0 ? mOversampling : 1);
}

void PeakSLInfo2<float>::getAbeSmithEst(double la, double lb, double lc, double pa, double pb,
                                        double pc, int bin, double &freq, double &phase,
                                        double &amp, double &slope) const
{
  using trn_internal::princarg;
  const double w = mBinWidth;
  // Unwraps the neighbours around the centre phase, as a jump of 2 pi would spoil the fit: with pa
  // = -3 and pb = 3, pa2 becomes about 3.28.
  const double pa2 = princarg(static_cast<float>(pa - pb)) + pb;
  const double pc2 = princarg(static_cast<float>(pc - pb)) + pb;
  const double A2 = ((la + lc) - 2 * lb) * 0.5 / (w * w);
  const double A1 = (lc - la) * 0.5 / w;
  const double P2 = ((pa2 + pc2) - 2 * pb) * 0.5 / (w * w);
  const double P1 = (pc2 - pa2) * 0.5 / w;
  double offset = 0, chirp = 0;
  abesmith(A2, A1, lb, P2, P1, pb, 1.0, amp, offset, chirp, phase);
  slope = mWinLength * 2 * chirp / (2 * M_PI);
  freq = (bin + offset / w) / analysisFftSize();
}

void PeakSLInfo2<float>::abesmith(double A2, double A1, double A0, double P2, double P1, double P0,
                                  double g, double &amp, double &offset, double &chirp,
                                  double &phase) const
{
  // A parabola that does not open downwards has no peak, and the divisions below need A2 clearly
  // negative; the centre bin's values are used instead.
  if (A2 >= -1.1920928955078125e-7) {
    chirp = 0;
    amp = std::exp(A0);
    offset = 0;
    phase = P0;
    return;
  }
  const double l = -A1 / (2 * A2);
  const double D = 4 * (A2 * A2 + P2 * P2);
  const double o = -A2 / D;
  const double m = -P2 / D;
  const double t = (2 * P2 * l + P1) * (-2 * o);
  const double a0 = A0 + A1 * l + A2 * l * l;
  const double p0 = P0 + P1 * l + P2 * l * l;
  if (mBiasCoefs.length < 9) {
    chirp = m;
    amp = std::exp(a0 - t * t / (4 * o) + std::log(1 + (m / o) * (m / o)) / 4);
    offset = l - m * t / o;
    phase = p0 + t * t * m / (4 * o * o) - std::atan(m / o) / 2;
  } else {
    // The nine coefficients correct the closed form above; 1, 0, 1, 0, -1, -1/4, 1/4, 1/4, -1/2
    // would reproduce it exactly.
    const double *c = mBiasCoefs.data;
    const double h = g * l;
    chirp = c[3] * h * t + c[2] * m;
    const double u = (c[1] * h * h + c[0]) * t;
    const double r = chirp / o;
    amp = std::exp(a0 + c[5] * u * u / o + c[6] * std::log(1 + r * r));
    offset = l + c[4] * u * chirp / o;
    phase = p0 + c[7] * u * u * chirp / (o * o) + c[8] * std::atan(r);
  }
  phase = trn_internal::princarg(static_cast<float>(phase));
}
