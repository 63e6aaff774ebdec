// Sinusoidal parameters of the spectral peaks of an analysis frame: the
// Abe-Smith estimate of one peak, the check of its frequency against the
// peak's bin region, the synthesis of its main lobe from the peak shape
// tables, and the split of a frame's spectrum into sinusoids and residual.
// Frequencies are normalised (cycles per sample); bin positions are N times
// a frequency; phases refer to the window centre.
#ifndef TORNEL_PEAKS_SINUSOID_ESTIMATION_H
#define TORNEL_PEAKS_SINUSOID_ESTIMATION_H

#include <cmath>

#include "dorix/dorix_containers.h"
#include "tornel/data/DataFrameAna.h"
#include "tornel/peaks/PeakSLInfo2.h"

namespace trn_internal {

// x - 2 pi rint(x / 2 pi) in single precision.
inline float princarg(float x)
{
  return x - 6.2831855f * std::rint(0.15915494f * x);
}

using CplxWork = dorix::DoriXVector<dorix::cplx<float>>;
using BinFlags = dorix::DoriXVectorDC<dorix::BoolEl>;

// Estimate of peak k: the quadratic interpolation when the peak bin stands
// above both neighbours (each at least a tenth of it), else the bin's
// frequency and phase with the energy of the peak's minima interval.
void estimateSinusoidalParams(const DataFrameAna &f, const PeakSLInfo2<float> &sl, int k,
                              double &freq, double &amp, double &phase, double &slope);

// Brings freq of peak k into its region (half a bin of tolerance) or falls
// back to a bin frequency; true when the peak may be synthesised.
bool fixSinParFreq(const DataFrameAna &f, int fftSize, double sampleRate, bool estimated, int k,
                   double &freq, double &phase, double &slope);

// The main lobe of a peak at binPos over the bins lo .. hi (inclusive) into
// out (hi - lo + 1 values, zero outside the table's lobe).
void getCplxPeakForSlope(const DataFrameAna &f, const PeakSLInfo2<float> &sl, int lo, int hi,
                         CplxWork &out, double phase, double slope, double binPos, float amp,
                         double windowSize, float winEnergy);

// Fills the peak parameters of f and its sinusoidal and residual spectra.
void extractSinusoidalParameters(DataFrameAna &f, const PeakSLInfo2<float> *sl,
                                 const BinFlags &exclude, int fftSize, double sampleRate,
                                 CplxWork &work);

} // namespace trn_internal

#endif
