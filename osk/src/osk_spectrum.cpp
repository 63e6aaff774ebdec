#include "osk/osk_spectrum.h"

#include <cmath>

// The one-sided forms are written downwards into z[half ...]: entry half + k is
// written after bins k' > k were read, and bin k itself just before.
float *osk_spectrum_convert(osk_spectrum_mode mode, float *z, const float *g, unsigned int R)
{
  switch (mode) {
  case osk_spectrum_complex:
    if (g) {
      for (unsigned int k = 0; k <= R; ++k) {
        z[2 * k] *= g[k];
        z[2 * k + 1] *= g[k];
      }
    }
    return z;
  case osk_spectrum_magnitude:
    for (unsigned int k = R + 1; k-- > 0;) {
      const float re = z[2 * k], im = z[2 * k + 1];
      float m = std::sqrt(re * re + im * im);
      if (g)
        m *= g[k];
      z[R + k] = (k == 0 || k == R) ? m : 2.0f * m;
    }
    return z + R;
  case osk_spectrum_power:
    for (unsigned int k = R + 1; k-- > 0;) {
      const float re = g ? g[k] * z[2 * k] : z[2 * k];
      const float im = g ? g[k] * z[2 * k + 1] : z[2 * k + 1];
      const float p = re * re + im * im;
      z[R + k] = (k == 0 || k == R) ? p : 4.0f * p;
    }
    return z + R;
  case osk_spectrum_logpower:
  default:
    for (unsigned int k = R + 1; k-- > 0;) {
      const float re = g ? g[k] * z[2 * k] : z[2 * k];
      const float im = g ? g[k] * z[2 * k + 1] : z[2 * k + 1];
      const float p = re * re + im * im;
      z[R + k] = p > 1e-48 ? 10.0f * std::log10(p) : OSK_SPECTRUM_LOGPOWER_FLOOR;
    }
    return z + R;
  }
}

unsigned int osk_spectrum_size(osk_spectrum_mode mode, unsigned int R)
{
  return mode == osk_spectrum_complex ? 2 * R + 2 : R + 1;
}
