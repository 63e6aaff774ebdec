// Cubic resampling and integer-factor downsampling of interleaved float audio.
#ifndef OSK_RESAMPLE_H
#define OSK_RESAMPLE_H

#ifdef __cplusplus
extern "C" {
#endif

// The process-wide table of 4-point Lagrange weights (256 fractions, single
// precision) used by osk_resample_cubic; built on first use.
void osk_cubic_table_init(void);
// Row k of the table: weights of the neighbours -1, 0, +1, +2 at f = k/256.
const float *osk_cubic_table_row(unsigned int k);

// Resamples n interleaved frames of `channels` values by `factor` input frames
// per output frame into at most m output frames; returns the frames written.
// Factor 1 copies min(n, m) frames. Otherwise nothing is written when output
// and input are the same array or n <= 3; the count is
// min(floor((n - 1) / factor) + 1, m).
int osk_resample_cubic(float *output, const float *input, int n, int m, int channels,
                       double factor);

// Writes the mean (single precision) of each group of `factor` consecutive
// values, n / factor outputs; nothing when n < factor. Returns the outputs written.
int osk_downsample_int_mean(float *output, const float *input, int n, int factor);
int osk_downsample_int_mean_stride(float *output, int output_stride, const float *input,
                                   int input_stride, int n, int factor);
// Writes the first value of each group of `factor` values.
int osk_downsample_int_remove(float *output, const float *input, int n, int factor);
int osk_downsample_int_remove_stride(float *output, int output_stride, const float *input,
                                     int input_stride, int n, int factor);

#ifdef __cplusplus
}
#endif
#endif
