// Cody's rational approximations for erf and erfc, evaluated in float; a
// two-range rational approximation for the inverse.
#include "tornel/util/erf.h"

#include <cmath>

#include "tornel/util/langmessages.h"

namespace {

// kA and kB serve |x| up to 0.46875, kC and kD the range up to 4, kP and kQ everything beyond. The
// last element of kA, kC and kP is the leading coefficient: it seeds the numerator and the loops
// then walk the others from the front, so the element order must not change.
const float kA[5] = {3.16112374387056560e00f, 1.13864154151050156e02f, 3.77485237685302021e02f,
                     3.20937758913846947e03f, 1.85777706184603153e-1f};
const float kB[4] = {2.36012909523441209e01f, 2.44024637934444173e02f, 1.28261652607737228e03f,
                     2.84423683343917062e03f};
const float kC[9] = {5.64188496988670089e-1f, 8.88314979438837594e00f, 6.61191906371416295e01f,
                     2.98635138197400131e02f, 8.81952221241769090e02f, 1.71204761263407058e03f,
                     2.05107837782607147e03f, 1.23033935479799725e03f, 2.15311535474403846e-8f};
const float kD[8] = {1.57449261107098347e01f, 1.17693950891312499e02f, 5.37181101862009858e02f,
                     1.62138957456669019e03f, 3.29079923573345963e03f, 4.36261909014324716e03f,
                     3.43936767414372164e03f, 1.23033935480374942e03f};
const float kP[6] = {3.05326634961232344e-1f, 3.60344899949804439e-1f, 1.25781726111229246e-1f,
                     1.60837851487422766e-2f, 6.58749161529837803e-4f, 1.63153871373020978e-2f};
const float kQ[5] = {2.56852019228982242e00f, 1.87295284992346725e00f, 5.27905102951428412e-1f,
                     6.05183413124413191e-2f, 2.33520497626869185e-3f};
const float kOneOverSqrtPi = 5.6418958354775628695e-1f;
const float kFloatMax = 3.4028235e38f;

// exp(-y*y) in two factors, with f the multiple of 1/16 below y.
float gaussTail(float y)
{
  // For y = 1.03 this gives f = 1 and del = 0.03 * 2.03 = 0.0609. f has few significant bits, so f
  // * f carries no rounding error for exp to magnify, as a plain y * y would.
  const float f = std::trunc(y * 16.0f) / 16.0f;
  const float del = (y - f) * (y + f);
  return std::exp(-f * f) * std::exp(-del);
}

} // namespace

float f_erf(float x)
{
  const float y = std::fabs(x);
  if (y <= 0.46875f) {
    // With ysq at zero the quotient falls to x * kA[3] / kB[3], the slope of erf at the origin.
    const float ysq = y > 1.11e-16f ? y * y : 0.0f;
    float num = kA[4] * ysq;
    float den = ysq;
    for (int i = 0; i < 3; ++i) {
      num = (num + kA[i]) * ysq;
      den = (den + kB[i]) * ysq;
    }
    return x * (num + kA[3]) / (den + kB[3]);
  }
  float erfc;
  if (y <= 4.0f) {
    float num = kC[8] * y;
    float den = y;
    for (int i = 0; i < 7; ++i) {
      num = (num + kC[i]) * y;
      den = (den + kD[i]) * y;
    }
    erfc = (num + kC[7]) / (den + kD[7]) * gaussTail(y);
  } else {
    const float z = 1.0f / (y * y);
    float num = kP[5] * z;
    float den = z;
    for (int i = 0; i < 4; ++i) {
      num = (num + kP[i]) * z;
      den = (den + kQ[i]) * z;
    }
    const float r = z * (num + kP[4]) / (den + kQ[4]);
    erfc = std::fmin(gaussTail(y) * (kOneOverSqrtPi - r) / y, kFloatMax);
  }
  // erfc was computed for |x|, so a negative x gives erfc - 1, the mirrored value.
  return x > 0.0f ? (0.5f - erfc) + 0.5f : erfc - 0.5f - 0.5f;
}

float f_erfinv(float y)
{
  // 0.7f lies just below the double 0.7 and is answered here; the next float above it passes the
  // test y > 0.7f, so no value falls between the two ranges.
  if (std::fabs(double(y)) <= 0.7) {
    const float z = y * y;
    const float num = (((-0.14054333f * z + 0.91462487f) * z - 1.6453496f) * z + 0.8862269f);
    const float den =
        ((((0.012229801f * z - 0.3290975f) * z + 1.4427105f) * z - 2.1183777f) * z + 1.0f);
    return y * num / den;
  }
  if (y < 1.0f && y > 0.7f) {
    // For y = 0.9, w = sqrt(-ln 0.05) = 1.731 and the quotient comes to about 1.163.
    const float w = float(std::sqrt(-std::log((1.0 - double(y)) / 2.0)));
    const float num = ((1.6413453f * w + 3.4295678f) * w - 1.6249065f) * w - 1.9708405f;
    const float prod = (1.6370678f * w + 3.5438893f) * w;
    return float(double(num) / (double(prod) + 1.0));
  }
  // Negative values down to -0.7 were answered by the central range, so only lower ones get here.
  // An input of 1 or more yields kFloatMax in place of infinity.
  if (y < 0.0f)
    MessageDie("erfinv not defined for negative confidence");
  return kFloatMax;
}
