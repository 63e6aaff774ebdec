// Loudness weighting curves (A, B, C, D and ITU-R 468) as amplitude weights.
#ifndef OSK_WEIGHTING_H
#define OSK_WEIGHTING_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum osk_weighting {
  osk_weighting_none = 0,
  osk_weighting_a = 1,
  osk_weighting_b = 2,
  osk_weighting_c = 3,
  osk_weighting_d = 4,
  osk_weighting_itur468 = 5,
  osk_weighting_last = osk_weighting_itur468
} osk_weighting;

// Amplitude weight of a frequency in Hz; 1 at 1 kHz for every curve, 1
// everywhere for none. Values above osk_weighting_last are taken as ITU-R 468.
double osk_weighting_at(osk_weighting weighting, double frequency);

// The weights of the bins 0 ... bins - 1 of a spectrum whose bin k lies at
// k * bin_width Hz: bin 0 (DC) gets 0, except for none, which gives 1 everywhere.
void osk_weighting_table(osk_weighting weighting, double bin_width, float *weights,
                         unsigned int bins);

#ifdef __cplusplus
}
#endif

#endif
