// Amplitudes, phases and frequencies per bin from a packed real-FFT spectrum
// of N floats (X[0] bin 0, X[1] bin N/2, then the real and imaginary parts
// of bins 1 to N/2 - 1). Polar outputs hold N + 2 floats: amplitude and
// phase of bins 0 to N/2. The true_tag forms work four bins at a time and
// need N to be a multiple of 8; they replace atan2 by a polynomial.
#ifndef TORNEL_ANALYSIS_ANALYSE_CARTOFREQ_H
#define TORNEL_ANALYSIS_ANALYSE_CARTOFREQ_H

#include "dorix/dorix_types.h"

// Phases as computed.
template <class Tag> void carToPol(int N, const float *X, float *out);
// Phases referred to the centre of a window of W samples.
void carToPolDetrend(int W, int N, const float *X, float *out);
template <class Tag> void carToPolDetrend(int W, int N, const float *X, float *out);
// The trend carToPolDetrend<true_tag> adds to bin k's phase, for bins 0 to
// N/2 - 1 (N/2 floats); it depends on W and N only.
void detrendSteps(int W, int N, float *trend);
// carToPolDetrend<true_tag> with that trend made beforehand, the same values.
void carToPolDetrendSteps(int N, const float *X, const float *trend, float *out);
// Amplitudes, phases 0.
template <class Tag> void carToAmpP0(int N, const float *X, float *out);
// Amplitudes of M complex values (the imaginary part of the first ignored).
template <class Tag> void carToAmpNP(int M, const float *Z, float *out);
// Frequencies by reassignment from FR; X is read up to X[N] (the float after
// the packed values). True when some bin had amplitude 0.
bool cartofreqR(int W, int N, double sr, const float *X, float *out, float *freq, const float *FR);
// Frequencies from the phase advance over `step` samples since the previous
// frame, whose phases `prev` holds (N/2 + 1, updated). True when some bin had
// amplitude 0. A step of 0 ends the run.
template <class Tag>
bool cartofreqVS(int W, int N, double sr, const float *X, double step, float *out, float *freq,
                 float *prev);

template <> void carToPol<dorix::false_tag>(int, const float *, float *);
template <> void carToPol<dorix::true_tag>(int, const float *, float *);
template <> void carToPolDetrend<dorix::false_tag>(int, int, const float *, float *);
template <> void carToPolDetrend<dorix::true_tag>(int, int, const float *, float *);
template <> void carToAmpP0<dorix::false_tag>(int, const float *, float *);
template <> void carToAmpP0<dorix::true_tag>(int, const float *, float *);
template <> void carToAmpNP<dorix::false_tag>(int, const float *, float *);
template <> void carToAmpNP<dorix::true_tag>(int, const float *, float *);
template <>
bool cartofreqVS<dorix::false_tag>(int, int, double, const float *, double, float *, float *,
                                   float *);
template <>
bool cartofreqVS<dorix::true_tag>(int, int, double, const float *, double, float *, float *,
                                  float *);

const char *version_cartofreq();

#endif
