// The helpers of the intra-channel phase synchronisation: zero bins locked
// to a non-zero neighbour's peak, and the per-bin deviation of reassigned
// frequencies from the bin centres.
#ifndef TORNEL_ANALYSIS_ANALYSE_PHASESYNC_FFT_H
#define TORNEL_ANALYSIS_ANALYSE_PHASESYNC_FFT_H

#include "dorix/dorix_containers.h"

class AnaFrame;

// Locks the bins of pos..last that were exactly zero (set in `zeroBins`) and
// are still free to the peak a non-zero neighbour follows; updates the mask.
// Non-zero when bins stay or are found zero.
int forceZeroBinSync(AnaFrame *f, dorix::DoriXVector<dorix::BoolEl> &zeroBins, int pos, int last);
// out[i] = |freq[i] * scale - i| for i below n - 1; out[n - 1] = 0.
void calcFreqBinDiff(const dorix::DoriXVectorDC<float> &freq, float scale,
                     dorix::DoriXVector<float> &out);

// Alternating maxima and minima of amp over first..last, appended to the
// lists; a span ending on a rise clears the classes from its last minimum.
void updateRegion(const dorix::VectorSlice<float> &amp, dorix::DoriXVector<int> &peaks,
                  dorix::DoriXVector<int> &mins, dorix::DoriXVector<int> &adjMins, int first,
                  int last, dorix::DoriXVectorDC<unsigned char> &sinFlags);

const char *version_phasesync_fft();
const char *version_phasesyn_dl();
const char *version_complet_min_max_positions();

#endif
