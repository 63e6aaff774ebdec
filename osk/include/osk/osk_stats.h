// Means, variances, order statistics and regression deltas, plain and strided
// (element k of a strided vector is cell k * stride). Single-precision sums in
// index order; nothing allocates or keeps state. The selections reorder their
// input in place.
#ifndef OSK_OSK_STATS_H
#define OSK_OSK_STATS_H

void osk_mean_variance(float *mean, float *variance, const float *x, unsigned int size);
void osk_mean_variance_stride(float *mean, float *variance, const float *x, int stride,
                              unsigned int size);
void osk_mean_variance_unbiased(float *mean, float *variance, const float *x, unsigned int size);
void osk_mean_variance_unbiased_stride(float *mean, float *variance, const float *x, int stride,
                                       unsigned int size);
float osk_mean(const float *x, unsigned int size);
float osk_mean_stride(const float *x, int stride, unsigned int size);
float osk_variance(const float *x, unsigned int size, float mean);
float osk_variance_stride(const float *x, int stride, unsigned int size, float mean);
float osk_variance_unbiased(const float *x, unsigned int size, float mean);
float osk_variance_unbiased_stride(const float *x, int stride, unsigned int size, float mean);

// Value of a (fractional) rank in ascending order; needs size >= 1 and
// 0 <= rank <= size - 1.
float osk_selection(float *x, unsigned int size, float rank);
float osk_selection_stride(float *x, int stride, int size, float rank);

// weights[i] = i - floor(size / 2); returns 1.
int osk_delta_weights(float *weights, unsigned int size);
int osk_delta_weights_stride(float *weights, int stride, unsigned int size);
// 0.5 / sum_{i=1}^{size/2} i^2: 0 for size 0, +inf for size 1.
float osk_delta_normalization_factor(unsigned int size);
void osk_delta(float *delta, const float *x, const float *weights, unsigned int size);
void osk_delta_stride(float *delta, const float *x, int xStride, const float *weights, int wStride,
                      unsigned int size);
// delta[j] = sum_i weights[i] * x[i * columns + j], rows with weight 0 skipped.
void osk_delta_vector(float *delta, const float *x, unsigned int columns, const float *weights,
                      unsigned int size);
void osk_delta_vector_stride(float *delta, int deltaStride, const float *x, int xStride,
                             unsigned int columns, const float *weights, int wStride,
                             unsigned int size);

#endif
