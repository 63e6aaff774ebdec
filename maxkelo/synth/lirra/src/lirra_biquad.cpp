#include "lirra/lirra_biquad.h"

#include <cmath>
#include <cstddef>

extern "C" {

void biquad_setCoefs(double *b, double *a, unsigned int mode, double freq, double q, double gain)
{
  if (!b || !a || mode < 1 || mode > 9)
    return;
  const double w = M_PI * (freq > 0.0 ? freq : 0.0);
  const double qq = q > 1e-6 ? q : 1e-6;
  const double s = std::sin(w), c = std::cos(w);
  const double alpha = s / (2.0 * qq);
  double b0, b1, b2, a0, a1, a2;
  if (mode <= 6) {
    a0 = 1.0 + alpha;
    a1 = -2.0 * c;
    a2 = 1.0 - alpha;
    switch (mode) {
    case 1:
      b0 = (1.0 - c) / 2.0;
      b1 = 1.0 - c;
      b2 = (1.0 - c) / 2.0;
      break;
    case 2:
      b0 = (1.0 + c) / 2.0;
      b1 = -(1.0 + c);
      b2 = (1.0 + c) / 2.0;
      break;
    case 3:
      b0 = s / 2.0;
      b1 = 0.0;
      b2 = -s / 2.0;
      break;
    case 4:
      b0 = alpha;
      b1 = 0.0;
      b2 = -alpha;
      break;
    case 5:
      b0 = 1.0;
      b1 = -2.0 * c;
      b2 = 1.0;
      break;
    default:
      b0 = 1.0 - alpha;
      b1 = -2.0 * c;
      b2 = 1.0 + alpha;
      break;
    }
  } else {
    const double A = std::sqrt(gain);
    if (mode == 7) {
      b0 = 1.0 + alpha * A;
      b1 = -2.0 * c;
      b2 = 1.0 - alpha * A;
      a0 = 1.0 + alpha / A;
      a1 = -2.0 * c;
      a2 = 1.0 - alpha / A;
    } else {
      const double beta = std::sqrt(A) * s / qq;
      if (mode == 8) {
        b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
        a0 = (A + 1.0) + (A - 1.0) * c + beta;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - beta;
      } else {
        b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
        a0 = (A + 1.0) - (A - 1.0) * c + beta;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - beta;
      }
    }
  }
  b[0] = b0 / a0;
  b[1] = b1 / a0;
  b[2] = mode == 6 ? 1.0 : b2 / a0;
  a[0] = a1 / a0;
  a[1] = a2 / a0;
  if (mode <= 6 && gain != 1.0) {
    b[0] *= gain;
    b[1] *= gain;
    b[2] *= gain;
  }
}

void biquad_calcDF1Stride(double *output, int output_stride, const double *input, int input_stride,
                          int count, const double *b, const double *a, double *state)
{
  if (input_stride <= 0 || count <= 0)
    return;
  double x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
  const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
  for (int i = 0; i < count; ++i) {
    const double x = input[static_cast<std::ptrdiff_t>(i) * input_stride];
    const double y = (b2 * x2 + (b1 * x1 + b0 * x)) - (a2 * y2 + a1 * y1);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    output[static_cast<std::ptrdiff_t>(i) * output_stride] = y;
  }
  state[0] = x1;
  state[1] = x2;
  state[2] = y1;
  state[3] = y2;
}

void biquad_calcDF1(double *output, const double *input, int count, const double *b,
                    const double *a, double *state)
{
  biquad_calcDF1Stride(output, 1, input, 1, count, b, a, state);
}

void biquad_calcDF2tStride(double *output, int output_stride, const double *input, int input_stride,
                           int count, const double *b, const double *a, double *state)
{
  if (input_stride <= 0 || count <= 0)
    return;
  double s1 = state[0], s2 = state[1];
  const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
  for (int i = 0; i < count; ++i) {
    const double x = input[static_cast<std::ptrdiff_t>(i) * input_stride];
    const double y = b0 * x + s1;
    s1 = b1 * x + s2 - a1 * y;
    s2 = b2 * x - a2 * y;
    output[static_cast<std::ptrdiff_t>(i) * output_stride] = y;
  }
  state[0] = s1;
  state[1] = s2;
}

void biquad_calcDF2t(double *output, const double *input, int count, const double *b,
                     const double *a, double *state)
{
  biquad_calcDF2tStride(output, 1, input, 1, count, b, a, state);
}

} // extern "C"
