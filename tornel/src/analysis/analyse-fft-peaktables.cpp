// The engine's peak-shape tables of a source, built once by the first
// analyser that needs them.
#include "tornel/analysis/analyse-fft.h"
#include "tornel/kernel/trn.h"
#include "tornel/peaks/peak_tables.h"

void Fft::buildPeakShapeTables()
{
  trn_internal::buildSlopeTables(*mOwner->mGlobals, mSource, mFftSize, mVuPeakSlZeroPad,
                                 mVuPeakSlNumSlopes, mVuPeakSlMaxSlope);
}
