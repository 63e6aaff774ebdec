/*
 * Adds partials and noise straight into a complex spectrum, so that one inverse transform can
 * serve them all. A partial is the Hann window's transform, tabulated in steps of 1/128 bin,
 * centred on a fractional bin and turned by a phase read from the sine table. The inject methods
 * only add to X, so it must already hold valid values.
 */
#include "addlib/addlib_base.h"

#include <cmath>
#include <cstdlib>

namespace addlib {
namespace {

// One turn is 4096 steps. The extra 1024 entries let the cosine be read a quarter turn further on
// without wrapping: index 4095 reads sine[5119].
struct Tables {
  float sine[5121];
  float response[8192];
  Tables()
  {
    for (int i = 0; i <= 5120; ++i)
      sine[i] = std::sin(static_cast<float>(i) * 0.0015339808f);
    // m spans -32 bins to just under +32. At 0 and at 128 either way one quotient below would be
    // 0/0, so the limit is stored instead.
    for (int m = -4096; m < 4096; ++m) {
      double r;
      if (m == 0)
        r = 0.25;
      else if (m == 128 || m == -128)
        r = 0.125;
      else if (m == -4096)
        r = 0.0;
      else {
        const double a = m * pi / 128.0;
        r = 0.25 * (0.5 * std::sin(a - pi) / (a - pi) + std::sin(a) / a +
                    0.5 * std::sin(a + pi) / (a + pi));
      }
      response[4096 + m] = static_cast<float>(r);
    }
  }
};

// Built when the library loads.
const Tables tables;

inline float sign(int k)
{
  // Alternating signs from bin to bin shift the sound by half a frame.
  return (k & 1) ? -1.0f : 1.0f;
}

} // namespace

const float *fftmin1::sine_table()
{
  return tables.sine;
}
const float *fftmin1::cosine_table()
{
  return tables.sine + 1024;
}
const float *fftmin1::window_frequency_response()
{
  return tables.response;
}

fftmin1::fftmin1(int coefs)
    : index_generator_(static_cast<uint32_t>(std::rand()) | 1u),
      phase_generator_(static_cast<uint32_t>(std::rand()) | 1u),
      c_(8)
{
  set_coefs(coefs);
}

void fftmin1::inject_partial(complex_float *X, int B, int32_t phi, int c, double d, float A)
{
  const double cd = std::ceil(d);
  // Negated tests make NaN fail too, and the upper limit keeps the cast to int in range.
  if (!(cd > 0.0) || !(cd < 2147483647.0))
    return;
  const int f = static_cast<int>(cd);
  // For d = 10.25, f is 11 and o is 96: bin 11 reads the response at 96, bin 10 at -32.
  const int o = static_cast<int>((cd - d) * 128.0);
  const int idx = table_index(phi);
  const float cs = cosine_table()[idx], sn = sine_table()[idx];
  if (f <= c) {
    // The kernel reaches bin 0: its mirror image at -d folds back. Bins stay
    // below B whatever c and B are.
    for (int k = 1; k <= c - f && k < B; ++k) {
      const float v = sign(k) * A * response(o - 128 * (f + k));
      X[k].re += v * cs;
      X[k].im -= v * sn;
    }
    if (B > 0)
      X[0].re += 2.0f * cs * A * response(o - 128 * f);
    for (int k = 1; k <= f + c - 1 && k < B; ++k) {
      const float v = sign(k) * A * response(o + 128 * (k - f));
      X[k].re += v * cs;
      X[k].im += v * sn;
    }
  } else if (f < B - c && c > 0) {
    // Partials too near the top are dropped whole, so this loop needs no check against B.
    for (int k = f - c; k <= f + c - 1; ++k) {
      const float v = sign(k) * A * response(o + 128 * (k - f));
      X[k].re += v * cs;
      X[k].im += v * sn;
    }
  }
}

void fftmin1::inject_continuous_partial(complex_float *X, int B, double d, float A, int32_t &phase,
                                        int c, double e)
{
  inject_partial(X, B, phase, c, d, A);
  const double x = e * d;
  // Only the fraction of a turn counts: e * d = 5.25 adds a quarter of the range.
  if (std::isfinite(x))
    phase = phase_add(phase, static_cast<int64_t>((x - std::floor(x)) * integer_phase_range));
}

void fftmin1::inject_noise_partial(complex_float *X, int B, double d, float A, int c)
{
  inject_partial(X, B, static_cast<int32_t>(draw(phase_generator_, 2147483647u)), c, d, A);
}

void fftmin1::inject_noise_bin(complex_float *X, int B, int k, float A)
{
  const int i = static_cast<int>(draw(index_generator_, 4095u));
  const float cs = cosine_table()[i], sn = sine_table()[i];
  if (k < 1) {
    if (B < 2)
      return;
    const float v = 0.5f * A * cs;
    X[0].re += v;
    X[1].re -= v;
  } else if (k < B - 1) {
    const float zr = 0.25f * A * sign(k) * cs, zi = 0.25f * A * sign(k) * sn;
    X[k - 1].re -= zr;
    X[k - 1].im -= zi;
    X[k].re += 2.0f * zr;
    X[k].im += 2.0f * zi;
    X[k + 1].re -= zr;
    X[k + 1].im -= zi;
  }
}

complex_float fftmin1::get_argument(int32_t phase)
{
  const int i = table_index(phase);
  return {cosine_table()[i], sine_table()[i]};
}

complex_float fftmin1::get_random_argument(float a)
{
  const int i = static_cast<int>(draw(index_generator_, 4095u));
  return {a * cosine_table()[i], a * sine_table()[i]};
}

} // namespace addlib
