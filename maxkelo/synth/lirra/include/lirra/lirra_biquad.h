// Biquad filter: coefficients of ten modes, direct form I and transposed
// direct form II, each with a strided variant.
#ifndef LIRRA_BIQUAD_H
#define LIRRA_BIQUAD_H

#ifdef __cplusplus
extern "C" {
#endif

// Filter modes of biquad_setCoefs.
enum {
  biquad_off = 0,
  biquad_lowpass = 1,
  biquad_highpass = 2,
  biquad_resonant = 3,
  biquad_bandpass = 4,
  biquad_bandstop = 5,
  biquad_allpass = 6,
  biquad_peaknotch = 7,
  biquad_lowshelf = 8,
  biquad_highshelf = 9
};

// Writes b (b0, b1, b2) and a (a1, a2), normalised to a0 = 1, for modes 1 to
// 9; mode 0 or above 9 writes nothing. freq is a fraction of the Nyquist
// frequency, gain linear (a broadband gain for modes 1 to 6).
void biquad_setCoefs(double *b, double *a, unsigned int mode, double freq, double q, double gain);

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2; state (x1, x2, y1, y2). Output may
// be the input.
void biquad_calcDF1(double *output, const double *input, int count, const double *b,
                    const double *a, double *state);
void biquad_calcDF1Stride(double *output, int output_stride, const double *input, int input_stride,
                          int count, const double *b, const double *a, double *state);
// Transposed direct form II; state (s1, s2).
void biquad_calcDF2t(double *output, const double *input, int count, const double *b,
                     const double *a, double *state);
void biquad_calcDF2tStride(double *output, int output_stride, const double *input, int input_stride,
                           int count, const double *b, const double *a, double *state);

#ifdef __cplusplus
}
#endif
#endif
