// Spectrum forms of a real transform's bins: weighted complex values,
// magnitudes, powers and log powers, as one-sided amplitude spectra.
#ifndef OSK_SPECTRUM_H
#define OSK_SPECTRUM_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum osk_spectrum_mode {
  osk_spectrum_complex = 0,
  osk_spectrum_magnitude = 1,
  osk_spectrum_power = 2,
  osk_spectrum_logpower = 3,
  osk_spectrum_last = osk_spectrum_logpower
} osk_spectrum_mode;

// Log power given to bins whose power is 1e-48 or less.
#define OSK_SPECTRUM_LOGPOWER_FLOOR (-480.0f)

// z holds the bins 0 ... half (half = N / 2) of a real transform of size N as
// interleaved complex values (2 * half + 2 floats). weights (half + 1 values)
// may be null: no weighting. Converts in place and returns the start of the
// result: z itself for complex (2 * half + 2 floats), z + half for the other
// modes (half + 1 floats). Magnitudes and powers count the negative
// frequencies (bins 1 ... half - 1 doubled in amplitude); log powers are of
// the bins as they stand. Modes above
// osk_spectrum_last are taken as log power. Allocates nothing.
float *osk_spectrum_convert(osk_spectrum_mode mode, float *z, const float *weights,
                            unsigned int half);

// Floats of the result for a mode: 2 * half + 2 or half + 1.
unsigned int osk_spectrum_size(osk_spectrum_mode mode, unsigned int half);

#ifdef __cplusplus
}
#endif

#endif
