// Window weights and windowing of float vectors.
#ifndef OSK_WINDOW_H
#define OSK_WINDOW_H

#ifdef __cplusplus
extern "C" {
#endif

// Periodic Hann window w[i] = 0.5 - 0.5 cos(2 pi i / N), in single precision.
// N = 0 writes nothing. The weights routines return 1.
int osk_window_hann_weights(float *weights, unsigned int n);
int osk_window_hann_weights_stride(float *weights, int stride, unsigned int n);
void osk_window_hann_apply_in_place(float *values, unsigned int n);
void osk_window_hann_apply_in_place_stride(float *values, int stride, unsigned int n);

// Raised cosine with floor alpha: w[i] = alpha + (1 - alpha)/2 (1 - cos(2 pi i / N));
// alpha 0.08 is the Hamming window, alpha 0 the Hann window.
int osk_window_hamming_weights(float *weights, unsigned int n, float alpha);
int osk_window_hamming_weights_stride(float *weights, int stride, unsigned int n, float alpha);
void osk_window_hamming_apply_in_place(float *values, unsigned int n, float alpha);
void osk_window_hamming_apply_in_place_stride(float *values, int stride, unsigned int n,
                                              float alpha);

// output[i] = input[i] * weights[i].
void osk_window_apply(float *output, unsigned int n, const float *input, const float *weights);
void osk_window_apply_stride(float *output, int output_stride, unsigned int n, const float *input,
                             int input_stride, const float *weights, int weights_stride);
void osk_window_apply_in_place(float *values, unsigned int n, const float *weights);
void osk_window_apply_in_place_stride(float *values, int stride, unsigned int n,
                                      const float *weights, int weights_stride);

// A window of W + 1 values laid over N values: element i is multiplied by
// window[round(i * W / N)].
void osk_window_rounded_apply(float *output, unsigned int n, const float *input,
                              const float *window, unsigned int window_size);
void osk_window_rounded_apply_stride(float *output, int output_stride, unsigned int n,
                                     const float *input, int input_stride, const float *window,
                                     int window_stride, unsigned int window_size);
void osk_window_rounded_apply_in_place(float *values, unsigned int n, const float *window,
                                       unsigned int window_size);
void osk_window_rounded_apply_in_place_stride(float *values, int stride, unsigned int n,
                                              const float *window, int window_stride,
                                              unsigned int window_size);

#ifdef __cplusplus
}
#endif
#endif
