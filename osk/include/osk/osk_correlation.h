// Correlation of two vectors over a range of lags.
#ifndef OSK_CORRELATION_H
#define OSK_CORRELATION_H

#ifdef __cplusplus
extern "C" {
#endif

// fast: output[k] = sum_{j<c} in1[k+j] in2[j], k < o (fixed overlap c).
void osk_correlation_fast(float *output, unsigned int o, const float *in1, const float *in2,
                          unsigned int c);
// The factor is passed by value on each call. Going by the fast formula, the highest index read in
// in1 is o + c - 2: with o = 3 and c = 4 that is in1[5], so in1 needs 6 values while in2 needs 4.
void osk_correlation_fast_scaled(float *output, unsigned int o, const float *in1, const float *in2,
                                 unsigned int c, float scale);
// raw: output[k] = sum_{j<n-k} in1[k+j] in2[j]; unbiased divides by n - k.
// Lags at or past n (raw: past n) give 0.
void osk_correlation_raw(float *output, unsigned int o, const float *in1, const float *in2,
                         unsigned int n);
// The overlap shrinks as the lag grows, so neither input is read past n values: with n = 4, lag 1
// sums three products and lag 3 just one.
void osk_correlation_raw_scaled(float *output, unsigned int o, const float *in1, const float *in2,
                                unsigned int n, float scale);
// Dividing by n - k evens out the shrinking overlap: for two vectors of four ones it gives 1 at
// lags 0 to 3, where raw gives 4, 3, 2, 1. At lag n the divisor would be 0, hence the fixed result
// from there on.
void osk_correlation_unbiased(float *output, unsigned int o, const float *in1, const float *in2,
                              unsigned int n);

void osk_correlation_fast_stride(float *output, int output_stride, unsigned int o, const float *in1,
                                 int in1_stride, const float *in2, int in2_stride, unsigned int c);
void osk_correlation_fast_scaled_stride(float *output, int output_stride, unsigned int o,
                                        const float *in1, int in1_stride, const float *in2,
                                        int in2_stride, unsigned int c, float scale);
void osk_correlation_raw_stride(float *output, int output_stride, unsigned int o, const float *in1,
                                int in1_stride, const float *in2, int in2_stride, unsigned int n);
void osk_correlation_raw_scaled_stride(float *output, int output_stride, unsigned int o,
                                       const float *in1, int in1_stride, const float *in2,
                                       int in2_stride, unsigned int n, float scale);
void osk_correlation_unbiased_stride(float *output, int output_stride, unsigned int o,
                                     const float *in1, int in1_stride, const float *in2,
                                     int in2_stride, unsigned int n);

float osk_correlation_fast_normalization_factor(unsigned int c);
float osk_correlation_raw_normalization_factor(unsigned int n);

#ifdef __cplusplus
}
#endif

#endif
