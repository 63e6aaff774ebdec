// What the peak processing takes from the engine's shared tables: the peak
// shape tables of the window size nearest to a frame's, the cut-off bin of
// the voiced/unvoiced remix, and the amplitude factor of transient restarts.
#ifndef TORNEL_PEAKS_PEAK_TABLES_H
#define TORNEL_PEAKS_PEAK_TABLES_H

#include "tornel/peaks/PeakSLInfo2.h"
#include "tornel/util/ParameterHandler.h"

class DataFrameAna;
class Globals;

namespace trn_internal {

// The tables of the listed window size of the slot nearest to size (the
// first of equal distances). No sizes: dorix::error; no tables built for
// the chosen size: InternalError.
const PeakSLInfo2<float> &nearestSlopeInfo(const Globals *g, int slot, int size);

// Builds the slot's peak shape tables once, under the slot's mutex: one per
// window of the slot, for an FFT of fftSize zero-padded K = max(1, zeroPad /
// (fftSize / window length)) times, numSlopes slopes up to maxSlope. Tables
// the slot holds already are kept. ParameterError for tables out of range.
void buildSlopeTables(Globals &g, int slot, int fftSize, int zeroPad, int numSlopes,
                      double maxSlope);

// The bin of cutoffFreq, N / 2 + 1 from half the rate on.
int cutoffBin(int fftSize, double sampleRate, double cutoffFreq);

} // namespace trn_internal

// The overlap-dependent factor of the frame times the gain at its time.
float getAmpRestartFac(Globals *g, ParameterHandler<false> &gain, const DataFrameAna &f);

#endif
