// Weighted moments of a vector about its index positions 0, 1, 2, ...
#ifndef OSK_MOMENTS_H
#define OSK_MOMENTS_H

#ifdef __cplusplus
extern "C" {
#endif

// Centroid sum(i v[i]) / S with S = sum(v[i]) stored in *input_sum; when S is
// not above 0 the result is the middle position (n - 1) / 2.
float osk_weighted_moment_1_indexes(float *input_sum, const float *input, unsigned int n);
float osk_weighted_moment_1_indexes_stride(float *input_sum, const float *input, int stride,
                                           unsigned int n);
// Central moments about the centroid c, divided by S (and by d^order for the
// standardised forms). No checks: callers keep S and d away from 0.
float osk_weighted_moment_2_indexes(const float *input, unsigned int n, float c, float S);
float osk_weighted_moment_2_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                           float S);
float osk_weighted_moment_3_indexes(const float *input, unsigned int n, float c, float S);
float osk_weighted_moment_3_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                           float S);
float osk_weighted_moment_4_indexes(const float *input, unsigned int n, float c, float S);
float osk_weighted_moment_4_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                           float S);
float osk_std_weighted_moment_3_indexes(const float *input, unsigned int n, float c, float S,
                                        float d);
float osk_std_weighted_moment_3_indexes_stride(const float *input, int stride, unsigned int n,
                                               float c, float S, float d);
float osk_std_weighted_moment_4_indexes(const float *input, unsigned int n, float c, float S,
                                        float d);
float osk_std_weighted_moment_4_indexes_stride(const float *input, int stride, unsigned int n,
                                               float c, float S, float d);
float osk_weighted_moment_indexes(const float *input, unsigned int n, float c, float S,
                                  float order);
float osk_weighted_moment_indexes_stride(const float *input, int stride, unsigned int n, float c,
                                         float S, float order);
float osk_std_weighted_moment_indexes(const float *input, unsigned int n, float c, float S, float d,
                                      float order);
float osk_std_weighted_moment_indexes_stride(const float *input, int stride, unsigned int n,
                                             float c, float S, float d, float order);

#ifdef __cplusplus
}
#endif

#endif
