/*
 * Computes the amplitude gain of a frequency weighting curve, at one frequency or over a table of
 * evenly spaced bins. Four curves are closed formulas in the squared frequency; the fifth
 * interpolates a dB table and turns the level into a factor. The table function takes its bins
 * from 1 up from the single-frequency one.
 */
#include "osk/osk_weighting.h"

#include <cmath>

namespace {

// ITU-R 468 weighting curve: frequency in Hz, level in dB.
const double itur468Coeffs[21][2] = {
    {31.5, -29.9},  {63, -23.9},    {100, -19.8},  {200, -13.8}, {400, -7.8},  {800, -1.9},
    {1000, 0.0},    {2000, 5.6},    {3150, 9.0},   {4000, 10.5}, {5000, 11.7}, {6300, 12.2},
    {7100, 12.0},   {8000, 11.4},   {9000, 10.1},  {10000, 8.1}, {12500, 0.0}, {14000, -5.3},
    {16000, -11.7}, {20000, -22.2}, {31500, -42.7}};

double itur468Level(double f)
{
  if (f < 31.5)
    return 6.0 * std::log2(f / 31.5) - 29.9;
  int i = 0;
  // The stop at 19 keeps i + 1 inside the 21 rows, so above 31500 Hz the slope of the last segment
  // goes on. For 1500 Hz i is 6 and the level is 0 + 5.6 * 500 / 1000 = 2.8 dB.
  while (i < 19 && itur468Coeffs[i + 1][0] <= f)
    ++i;
  const double f0 = itur468Coeffs[i][0], l0 = itur468Coeffs[i][1];
  const double f1 = itur468Coeffs[i + 1][0], l1 = itur468Coeffs[i + 1][1];
  return l0 + (l1 - l0) * (f - f0) / (f1 - f0);
}

} // namespace

double osk_weighting_at(osk_weighting w, double f)
{
  const double F = f * f;
  const double k2 = 12200.0 * 12200.0;
  switch (w) {
  case osk_weighting_none:
    return 1.0;
  case osk_weighting_a:
    return F * F * k2 /
           (std::sqrt((F + 107.7 * 107.7) * (F + 737.9 * 737.9)) * (F + k2) * (F + 20.6 * 20.6)) *
           1.258953930848941;
  case osk_weighting_b:
    return f * F * k2 / ((F + k2) * std::sqrt(F + 158.5 * 158.5) * (F + 20.6 * 20.6)) *
           1.019724962918924;
  case osk_weighting_c:
    return F * k2 / ((F + k2) * (F + 20.6 * 20.6)) * 1.007146464025963;
  case osk_weighting_d: {
    const double a = 1037918.48 - F, b = 9837328.0 - F;
    return f * 14499.71169934826 *
           std::sqrt((a * a + 1080768.16 * F) / (b * b + 11723776.0 * F) /
                     ((F + 1345600.0) * (F + 79919.29))) *
           0.999730463675085;
  }
  case osk_weighting_itur468:
  default:
    // The factor is ln(10) / 20, so exp turns dB into amplitude: 0 dB gives 1.
    return std::exp(itur468Level(f) * 0.115129254649702);
  }
}

void osk_weighting_table(osk_weighting w, double binWidth, float *weights, unsigned int bins)
{
  if (bins == 0)
    return;
  // Has to come before bin 0 is zeroed below, since the flat table holds 1 there too.
  if (w == osk_weighting_none) {
    for (unsigned int k = 0; k < bins; ++k)
      weights[k] = 1.0f;
    return;
  }
  weights[0] = 0.0f;
  for (unsigned int k = 1; k < bins; ++k)
    weights[k] = static_cast<float>(osk_weighting_at(w, k * binWidth));
}
