// Second-order recursive filters: cookbook coefficient formulas of nine types
// and direct form I / transposed direct form II filtering.
//
// Coefficients: b = {b0, b1, b2}, a = {a1, a2} (a0 = 1). The normalised
// frequency f0 is 1 at half the sampling rate (w0 = pi f0). Type codes:
// 0 lowpass, 1 highpass, 2 bandpass (constant skirt), 3 bandpass (0 dB peak),
// 4 notch, 5 allpass, 6 peaking, 7 low shelf, 8 high shelf.
#ifndef OSK_OSK_BIQUAD_H
#define OSK_OSK_BIQUAD_H

void osk_biquad_lowpass_coefs(float *b, float *a, double f0, double q);
void osk_biquad_highpass_coefs(float *b, float *a, double f0, double q);
void osk_biquad_bandpass_constant_skirt_coefs(float *b, float *a, double f0, double q);
void osk_biquad_bandpass_constant_peak_coefs(float *b, float *a, double f0, double q);
void osk_biquad_notch_coefs(float *b, float *a, double f0, double q);
void osk_biquad_allpass_coefs(float *b, float *a, double f0, double q);
void osk_biquad_peaking_coefs(float *b, float *a, double f0, double q, double gain);
void osk_biquad_lowshelf_coefs(float *b, float *a, double f0, double q, double gain);
void osk_biquad_highshelf_coefs(float *b, float *a, double f0, double q, double gain);
void osk_biquad_lowpass_coefs_stride(float *b, int bs, float *a, int as, double f0, double q);
void osk_biquad_highpass_coefs_stride(float *b, int bs, float *a, int as, double f0, double q);
void osk_biquad_bandpass_constant_skirt_coefs_stride(float *b, int bs, float *a, int as, double f0,
                                                     double q);
void osk_biquad_bandpass_constant_peak_coefs_stride(float *b, int bs, float *a, int as, double f0,
                                                    double q);
void osk_biquad_notch_coefs_stride(float *b, int bs, float *a, int as, double f0, double q);
void osk_biquad_allpass_coefs_stride(float *b, int bs, float *a, int as, double f0, double q);
void osk_biquad_peaking_coefs_stride(float *b, int bs, float *a, int as, double f0, double q,
                                     double gain);
void osk_biquad_lowshelf_coefs_stride(float *b, int bs, float *a, int as, double f0, double q,
                                      double gain);
void osk_biquad_highshelf_coefs_stride(float *b, int bs, float *a, int as, double f0, double q,
                                       double gain);
// The formula of a type code; codes 0 to 5 then scale b by gain (when not 1).
void osk_biquad_coefs(float *b, float *a, int type, double f0, double q, double gain);
void osk_biquad_coefs_stride(float *b, int bs, float *a, int as, int type, double f0, double q,
                             double gain);

float osk_biquad_df1(float x, const float *b, const float *a, float *state);
float osk_biquad_df2t(float x, const float *b, const float *a, float *state);
float osk_biquad_df1_stride(float x, const float *b, int bs, const float *a, int as, float *state,
                            int ss);
float osk_biquad_df2t_stride(float x, const float *b, int bs, const float *a, int as, float *state,
                             int ss);
void osk_biquad_df1_vector(float *y, const float *x, unsigned int n, const float *b, const float *a,
                           float *state);
void osk_biquad_df2t_vector(float *y, const float *x, unsigned int n, const float *b,
                            const float *a, float *state);
void osk_biquad_df1_vector_stride(float *y, int ys, const float *x, int xs, unsigned int n,
                                  const float *b, int bs, const float *a, int as, float *state,
                                  int ss);
void osk_biquad_df2t_vector_stride(float *y, int ys, const float *x, int xs, unsigned int n,
                                   const float *b, int bs, const float *a, int as, float *state,
                                   int ss);

#endif
