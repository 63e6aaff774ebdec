// The arithmetic of the cross-synthesis mixer: amplitudes by a weighted sum
// plus a weighted product, frequencies by a weighted sum, and the phase
// synchronisation and sinusoid data of the frame dominating the frequency
// mix, thinned by its dominance or cleared when neither dominates.
#ifndef TORNEL_UTIL_CROSSMIX_H
#define TORNEL_UTIL_CROSSMIX_H

class DataFrame;
class FrameHeaderExt;

// wa, wb: amplitude weights of a and b; fa, fb: frequency weights; wp, x:
// weight and exponent of the product; g: dominance threshold. Returns the
// mixed first phase.
float crossMix(const DataFrame *a, const DataFrame *b, DataFrame *out, float wa, float wb, float fa,
               float fb, float wp, float x, float g);
// Clears the output's phase-lock marks, phases, channel sync and lock flags.
void clearSynch(const DataFrame *src, DataFrame *out);
// Zeroes the output's sinusoid flags and the sinusoid arrays src has.
void clearSinusoids(const DataFrame *src, DataFrame *out, FrameHeaderExt &ext);

#endif
