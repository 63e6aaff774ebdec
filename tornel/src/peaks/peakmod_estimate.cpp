/*
 * Forwards sinusoid estimation and pulse timing to free functions, adding the FFT size, the sample
 * rate and the member buffers they work with.
 */
#include "tornel/analysis/PeakProcessor.h"
#include "tornel/peaks/pulse_reference.h"
#include "tornel/peaks/sinusoid_estimation.h"

void PeakProcessor::extractSinusoidalParameters(DataFrameAna &f, const PeakSLInfo2<float> *sl,
                                                const dorix::DoriXVectorDC<dorix::BoolEl> &exclude)
{
  trn_internal::extractSinusoidalParameters(f, sl, exclude, mFftSize, mSampleRate, mPeakCplx);
}

// freq, phase and slope are passed on by reference. modelRegion takes false as "no usable
// sinusoid" and scales the bins as noise.
bool PeakProcessor::fixSinParFreq(const DataFrameAna &f, bool estimated, int k, double &freq,
                                  double &phase, double &slope) const
{
  return trn_internal::fixSinParFreq(f, mFftSize, mSampleRate, estimated, k, freq, phase, slope);
}

// replaceHarmonics passes half a pitch period as maxShift and, as firstPartial, the index of the
// first partial above the second harmonic.
double PeakProcessor::getPulsRefTime(const dorix::DoriXVector<float> &phases,
                                     const dorix::DoriXVector<float> &freqs,
                                     const dorix::DoriXVector<float> &amps, double maxShift,
                                     int firstPartial)
{
  return trn_internal::pulseReferenceTime(phases, freqs, amps, maxShift, firstPartial, mSampleRate,
                                          mPulsPhases, mPulsScores);
}
