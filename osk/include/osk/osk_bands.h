// Band energies of a spectrum: mel scales (Slaney and HTK), triangular mel
// weight matrices, rectangular bands between limits, and the weighted sums.
//
// A spectrum has N bins, bin k at k * sr / (2 (N - 1)). A weight matrix has B
// rows of N floats (row k = band k); bounds are B pairs (first bin, one past
// the last bin) of the non-zero weights of each row, (0, 0) for none.
#ifndef OSK_OSK_BANDS_H
#define OSK_OSK_BANDS_H

typedef float (*osk_scale_function)(float);

float osk_hz_to_mel_slaney(float f);
float osk_mel_to_hz_slaney(float m);
float osk_hz_to_mel_htk(float f);
float osk_mel_to_hz_htk(float m);

// Triangular mel bands between fmin and fmax; normalisation 1 scales every
// triangle to unit area (2 / (e_(k+2) - e_k)), any other value keeps peaks.
// Returns 1, or 0 when scratch memory could not be obtained.
int osk_spectrum_to_mel_bands_weights(float *weights, unsigned int *bounds, unsigned int N,
                                      unsigned int B, osk_scale_function hzToMel,
                                      osk_scale_function melToHz, float sr, float fmin, float fmax,
                                      float edgeFactor, int normalization);
int osk_spectrum_to_mel_bands_weights_stride(float *weights, int weightStride, unsigned int *bounds,
                                             int boundStride, unsigned int N, unsigned int B,
                                             float sr, float fmin, float fmax, float edgeFactor,
                                             osk_scale_function hzToMel, osk_scale_function melToHz,
                                             int normalization);

// Rectangular bands: limits holds B pairs (low, high) in Hz. A limit maps to
// bin f * 2 (N - 1) / sr, clipped to 0 ... N - 1. Returns 1.
int osk_spectrum_to_bands_weights(float *weights, unsigned int *bounds, const float *limits,
                                  unsigned int N, unsigned int B, float sr);

// band_k = sum of weight(k, j) * spectrum_j over the bounds of band k.
void osk_spectrum_to_bands_abs(float *bands, const float *spectrum, const float *weights,
                               const unsigned int *bounds, unsigned int N, unsigned int B);
void osk_spectrum_to_bands_abs_stride(float *bands, int bandStride, const float *spectrum,
                                      int spectrumStride, const float *weights, int weightStride,
                                      const unsigned int *bounds, int boundStride, unsigned int N,
                                      unsigned int B);
// band_k = (sum of sqrt(spectrum_j) * weight(k, j))^2: for power spectra.
void osk_spectrum_to_bands_square_abs(float *bands, const float *spectrum, const float *weights,
                                      const unsigned int *bounds, unsigned int N, unsigned int B);
void osk_spectrum_to_bands_square_abs_stride(float *bands, int bandStride, const float *spectrum,
                                             int spectrumStride, const float *weights,
                                             int weightStride, const unsigned int *bounds,
                                             int boundStride, unsigned int N, unsigned int B);

// Discrete cosine transform weights: n rows (coefficients) of N floats.
// Types: 1 "plp", 2 "slaney" (orthonormal), 3 "htk", 4 "feacalc". Returns 1,
// or 0 for an unknown type (nothing written).
int osk_dct_weights(float *weights, unsigned int N, unsigned int n, int type);
int osk_dct_weights_stride(float *weights, int weightStride, unsigned int N, unsigned int n,
                           int type);
void osk_dct(float *out, const float *in, const float *weights, unsigned int N, unsigned int n);
void osk_dct_scaled(float *out, const float *in, const float *weights, unsigned int N,
                    unsigned int n, float scale);
void osk_dct_stride(float *out, int outStride, const float *in, int inStride, const float *weights,
                    int weightStride, unsigned int N, unsigned int n);
void osk_dct_stride_scaled(float *out, int outStride, const float *in, int inStride,
                           const float *weights, int weightStride, float scale, unsigned int N,
                           unsigned int n);

#endif
