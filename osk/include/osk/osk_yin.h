// Fundamental period estimation by the yin method.
#ifndef OSK_YIN_H
#define OSK_YIN_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct osk_yin_minimum {
  float value; // normalised difference at the minimum
  float lag;   // interpolated lag in samples
} osk_yin_minimum;

typedef struct osk_yin_setup {
  unsigned int max_minima;
  osk_yin_minimum *minima;
} osk_yin_setup;

int osk_yin_setup_new(osk_yin_setup **setup, unsigned int max_minima);
void osk_yin_setup_delete(osk_yin_setup *setup);

// Returns the period in samples and stores the normalised difference at the
// chosen minimum in *minimum (1 when none was found). autocorrelation is a work
// buffer of A floats. Without at least 4 lags, or with more lags than input
// samples, nothing is searched: the period is A - 1.5 and the minimum 1.
float osk_yin(float *minimum, float *autocorrelation, unsigned int A, const float *input,
              unsigned int input_size, osk_yin_setup *setup, float threshold);
float osk_yin_stride(float *minimum, float *autocorrelation, int autocorrelation_stride,
                     unsigned int A, const float *input, int input_stride, unsigned int input_size,
                     osk_yin_setup *setup, float threshold);

#ifdef __cplusplus
}
#endif

#endif
