/*
 * Designs second-order filter coefficients and runs samples through them. Each design function
 * turns a frequency and a q into sine and cosine terms, and one shared helper divides by a0 and
 * stores three b and two a values. The sample functions use that same layout, in two forms whose
 * state differs in size and meaning. State belongs to the caller and carries from call to call, so
 * a signal can be filtered in blocks as long as form and state stay paired.
 */
#include "osk/osk_biquad.h"

#include <cmath>

namespace {

const double kPi = 3.141592653589793;

struct Trig {
  double s, c;
};

// f0 is a fraction of half the sample rate: 1 gives pi, and 0.5 gives pi / 2, a quarter of the
// sample rate. The angle is rounded to float first, so sine and cosine have float precision
// although the designs calculate in double.
Trig trig(double f0)
{
  const float w0 = static_cast<float>(kPi * f0);
  return {static_cast<double>(std::sin(w0)), static_cast<double>(std::cos(w0))};
}

// Normalises so that a0 becomes 1 and need not be stored. Thus a[0] holds a1 and a[as] holds a2, a
// shift the sample functions depend on.
void store(float *b, int bs, float *a, int as, double b0, double b1, double b2, double a0,
           double a1, double a2)
{
  b[0] = static_cast<float>(b0 / a0);
  b[bs] = static_cast<float>(b1 / a0);
  b[2 * bs] = static_cast<float>(b2 / a0);
  a[0] = static_cast<float>(a1 / a0);
  a[as] = static_cast<float>(a2 / a0);
}

} // namespace

// For f0 = 0.5 and q = 0.7071 the sine is 1 and the cosine about 0, giving b = 0.2929, 0.5858,
// 0.2929 and a = 0, 0.1716. Both sides sum to 1.1716 with the implied 1, so constant input passes
// at gain 1. As in the other designs, q must not be 0.
void osk_biquad_lowpass_coefs_stride(float *b, int bs, float *a, int as, double f0, double q)
{
  const Trig t = trig(f0);
  const double al = t.s / (2 * q);
  store(b, bs, a, as, (1 - t.c) / 2, 1 - t.c, (1 - t.c) / 2, 1 + al, -2 * t.c, 1 - al);
}

// The b values sum to 0, so constant input is removed.
void osk_biquad_highpass_coefs_stride(float *b, int bs, float *a, int as, double f0, double q)
{
  const Trig t = trig(f0);
  const double al = t.s / (2 * q);
  store(b, bs, a, as, (1 + t.c) / 2, -(1 + t.c), (1 + t.c) / 2, 1 + al, -2 * t.c, 1 - al);
}

// The gain at f0 equals q, since (s / 2) / al = q.
void osk_biquad_bandpass_constant_skirt_coefs_stride(float *b, int bs, float *a, int as, double f0,
                                                     double q)
{
  const Trig t = trig(f0);
  const double al = t.s / (2 * q);
  store(b, bs, a, as, t.s / 2, 0, -t.s / 2, 1 + al, -2 * t.c, 1 - al);
}

// Using al in place of s / 2 keeps the gain at f0 at 1 for any q.
void osk_biquad_bandpass_constant_peak_coefs_stride(float *b, int bs, float *a, int as, double f0,
                                                    double q)
{
  const Trig t = trig(f0);
  const double al = t.s / (2 * q);
  store(b, bs, a, as, al, 0, -al, 1 + al, -2 * t.c, 1 - al);
}

// The numerator is zero exactly at f0, while at 0 and at half the sample rate the gain is 1.
void osk_biquad_notch_coefs_stride(float *b, int bs, float *a, int as, double f0, double q)
{
  const Trig t = trig(f0);
  const double al = t.s / (2 * q);
  store(b, bs, a, as, 1, -2 * t.c, 1, 1 + al, -2 * t.c, 1 - al);
}

// The numerator is the denominator in reverse order, which leaves magnitudes alone and changes
// only phase.
void osk_biquad_allpass_coefs_stride(float *b, int bs, float *a, int as, double f0, double q)
{
  const Trig t = trig(f0);
  const double al = t.s / (2 * q);
  store(b, bs, a, as, 1 - al, -2 * t.c, 1 + al, 1 + al, -2 * t.c, 1 - al);
}

// gain is a linear factor, not decibels, and must be above 0 because its root A divides al. At f0
// the response is A * A = gain; a gain of 1 makes b and a equal, so the signal passes unchanged.
void osk_biquad_peaking_coefs_stride(float *b, int bs, float *a, int as, double f0, double q,
                                     double gain)
{
  const Trig t = trig(f0);
  const double al = t.s / (2 * q), A = std::sqrt(gain);
  store(b, bs, a, as, 1 + al * A, -2 * t.c, 1 - al * A, 1 + al / A, -2 * t.c, 1 - al / A);
}

// Constant input is scaled by A * A = gain, while the top of the band keeps gain 1. The term be
// equals 2 * sqrt(A) * al.
void osk_biquad_lowshelf_coefs_stride(float *b, int bs, float *a, int as, double f0, double q,
                                      double gain)
{
  const Trig t = trig(f0);
  const double A = std::sqrt(gain), be = std::sqrt(A) * t.s / q, c = t.c;
  store(b, bs, a, as, A * ((A + 1) - (A - 1) * c + be), 2 * A * ((A - 1) - (A + 1) * c),
        A * ((A + 1) - (A - 1) * c - be), (A + 1) + (A - 1) * c + be, -2 * ((A - 1) + (A + 1) * c),
        (A + 1) + (A - 1) * c - be);
}

// Mirrors the low shelf by flipping the sign of the cosine terms, so the full gain applies at the
// top and constant input keeps gain 1.
void osk_biquad_highshelf_coefs_stride(float *b, int bs, float *a, int as, double f0, double q,
                                       double gain)
{
  const Trig t = trig(f0);
  const double A = std::sqrt(gain), be = std::sqrt(A) * t.s / q, c = t.c;
  store(b, bs, a, as, A * ((A + 1) + (A - 1) * c + be), -2 * A * ((A - 1) + (A + 1) * c),
        A * ((A + 1) + (A - 1) * c - be), (A + 1) - (A - 1) * c + be, 2 * ((A - 1) - (A + 1) * c),
        (A + 1) - (A - 1) * c - be);
}

// These macros paste the filter name into the unit-stride wrappers, so a text search for a full
// wrapper name won't find its definition.
#define OSK_BIQUAD_PLAIN(name)                                                                     \
  void osk_biquad_##name##_coefs(float *b, float *a, double f0, double q)                          \
  {                                                                                                \
    osk_biquad_##name##_coefs_stride(b, 1, a, 1, f0, q);                                           \
  }
#define OSK_BIQUAD_PLAIN_GAIN(name)                                                                \
  void osk_biquad_##name##_coefs(float *b, float *a, double f0, double q, double gain)             \
  {                                                                                                \
    osk_biquad_##name##_coefs_stride(b, 1, a, 1, f0, q, gain);                                     \
  }
OSK_BIQUAD_PLAIN(lowpass)
OSK_BIQUAD_PLAIN(highpass)
OSK_BIQUAD_PLAIN(bandpass_constant_skirt)
OSK_BIQUAD_PLAIN(bandpass_constant_peak)
OSK_BIQUAD_PLAIN(notch)
OSK_BIQUAD_PLAIN(allpass)
OSK_BIQUAD_PLAIN_GAIN(peaking)
OSK_BIQUAD_PLAIN_GAIN(lowshelf)
OSK_BIQUAD_PLAIN_GAIN(highshelf)

void osk_biquad_coefs_stride(float *b, int bs, float *a, int as, int type, double f0, double q,
                             double gain)
{
  // Types 6 to 8 return early because gain is already part of their design. An unknown type leaves
  // b and a as they were.
  switch (type) {
  case 0:
    osk_biquad_lowpass_coefs_stride(b, bs, a, as, f0, q);
    break;
  case 1:
    osk_biquad_highpass_coefs_stride(b, bs, a, as, f0, q);
    break;
  case 2:
    osk_biquad_bandpass_constant_skirt_coefs_stride(b, bs, a, as, f0, q);
    break;
  case 3:
    osk_biquad_bandpass_constant_peak_coefs_stride(b, bs, a, as, f0, q);
    break;
  case 4:
    osk_biquad_notch_coefs_stride(b, bs, a, as, f0, q);
    break;
  case 5:
    osk_biquad_allpass_coefs_stride(b, bs, a, as, f0, q);
    break;
  case 6:
    osk_biquad_peaking_coefs_stride(b, bs, a, as, f0, q, gain);
    return;
  case 7:
    osk_biquad_lowshelf_coefs_stride(b, bs, a, as, f0, q, gain);
    return;
  case 8:
    osk_biquad_highshelf_coefs_stride(b, bs, a, as, f0, q, gain);
    return;
  default:
    return;
  }
  // Types 0 to 5 have no gain of their own. Scaling b alone scales the output and leaves the
  // feedback untouched.
  if (gain != 1.0)
    for (int i = 0; i < 3; ++i)
      b[i * bs] = static_cast<float>(b[i * bs] * gain);
}

void osk_biquad_coefs(float *b, float *a, int type, double f0, double q, double gain)
{
  osk_biquad_coefs_stride(b, 1, a, 1, type, f0, q, gain);
}

float osk_biquad_df1_stride(float x, const float *b, int bs, const float *a, int as, float *st,
                            int ss)
{
  const float x1 = st[0], x2 = st[ss], y1 = st[2 * ss], y2 = st[3 * ss];
  const float y = ((b[0] * x + b[bs] * x1) + b[2 * bs] * x2) - a[0] * y1 - a[as] * y2;
  st[0] = x;
  st[ss] = x1;
  st[2 * ss] = y;
  st[3 * ss] = y1;
  return y;
}

// Needs only two state values, which are partial sums and not past samples, so they can't be
// swapped with the other form's state.
float osk_biquad_df2t_stride(float x, const float *b, int bs, const float *a, int as, float *st,
                             int ss)
{
  const float y = b[0] * x + st[0];
  // Must run before the next line, as it needs the old second state value.
  st[0] = b[bs] * x - a[0] * y + st[ss];
  st[ss] = b[2 * bs] * x - a[as] * y;
  return y;
}

float osk_biquad_df1(float x, const float *b, const float *a, float *state)
{
  return osk_biquad_df1_stride(x, b, 1, a, 1, state, 1);
}

float osk_biquad_df2t(float x, const float *b, const float *a, float *state)
{
  return osk_biquad_df2t_stride(x, b, 1, a, 1, state, 1);
}

void osk_biquad_df1_vector_stride(float *y, int ys, const float *x, int xs, unsigned int n,
                                  const float *b, int bs, const float *a, int as, float *state,
                                  int ss)
{
  // The cast keeps the index signed; an unsigned i times a negative stride would wrap. Each input
  // is read before its output is written, so filtering in place works with equal strides.
  for (unsigned int i = 0; i < n; ++i)
    y[static_cast<long>(i) * ys] =
        osk_biquad_df1_stride(x[static_cast<long>(i) * xs], b, bs, a, as, state, ss);
}

void osk_biquad_df2t_vector_stride(float *y, int ys, const float *x, int xs, unsigned int n,
                                   const float *b, int bs, const float *a, int as, float *state,
                                   int ss)
{
  for (unsigned int i = 0; i < n; ++i)
    y[static_cast<long>(i) * ys] =
        osk_biquad_df2t_stride(x[static_cast<long>(i) * xs], b, bs, a, as, state, ss);
}

void osk_biquad_df1_vector(float *y, const float *x, unsigned int n, const float *b, const float *a,
                           float *state)
{
  osk_biquad_df1_vector_stride(y, 1, x, 1, n, b, 1, a, 1, state, 1);
}

void osk_biquad_df2t_vector(float *y, const float *x, unsigned int n, const float *b,
                            const float *a, float *state)
{
  osk_biquad_df2t_vector_stride(y, 1, x, 1, n, b, 1, a, 1, state, 1);
}
