/*
 * Computes the coefficients and per-value formulas of the scaling functions. Each setup has to run
 * after the module's ranges and effectiveBase are final; scale then applies the formula through
 * scale_frame, which hands it a value x and an index j into the coefficient lists. Lin, log, exp
 * and pow derive coefficients that join input and output ranges, while the four conversions use
 * fixed formulas and replace the output ranges.
 */
#include "tavo/modules/TaVoScalers.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

float toFloat(double x)
{
  return tavo_detail::toFloat(x);
}

// Sizes each coefficient list to n zeros.
void zeroed(int n, std::initializer_list<std::vector<double> *> lists)
{
  for (std::vector<double> *v : lists)
    v->assign(n, 0);
}

} // namespace

// Solves a * inMin + b = outMin and a * inMax + b = outMax. Taking 10 to 20 onto 0 to 100 gives a
// = 10 and b = -100, so 15 becomes 50. inMin and inMax must differ, here and in the log, exp and
// pow setups, which divide by the same difference.
void TaVoScale::ScalerLin::setup(int n)
{
  if (n <= 0)
    return;
  zeroed(n, {&a, &b});
  for (int i = 0; i < n; i++) {
    a[i] = (module->outMax[i] - module->outMin[i]) / (module->inMax[i] - module->inMin[i]);
    b[i] = module->outMin[i] - a[i] * module->inMin[i];
  }
}

void TaVoScale::ScalerLin::scale(bool clip, const float *input, float *output, int frames, int rows)
{
  const double *pa = a.data(), *pb = b.data();
  scale_frame(clip, input, output, frames, rows,
              [=](double x, size_t j) { return pa[j] * x + pb[j]; });
}

// a and b take the input range to 1 ... B, c and d take the logarithm of that to the output range.
// With base 10 and both ranges 0 to 1, a = 9 and b = 1, so 0.5 becomes log10(5.5), about 0.74.
void TaVoScale::ScalerLog::setup(int n)
{
  if (n <= 0)
    return;
  const double B = module->effectiveBase;
  zeroed(n, {&a, &b, &c, &d});
  for (int i = 0; i < n; i++) {
    a[i] = (B - 1) / (module->inMax[i] - module->inMin[i]);
    b[i] = 1 - a[i] * module->inMin[i];
    c[i] = (module->outMax[i] - module->outMin[i]) / std::log(B);
    d[i] = module->outMin[i];
  }
}

void TaVoScale::ScalerLog::scale(bool clip, const float *input, float *output, int frames, int rows)
{
  const double *pa = a.data(), *pb = b.data(), *pc = c.data(), *pd = d.data();
  const double m = module->minLogInUse;
  // An input below inMin can make the argument zero or negative, where logf has no finite result;
  // the lower limit m is there for this.
  scale_frame(clip, input, output, frames, rows, [=](double x, size_t j) {
    return pc[j] * static_cast<double>(logf(toFloat(std::max(m, pa[j] * x + pb[j])))) + pd[j];
  });
}

// The reverse of the log curve: the input range goes to 0 ... log(B), its exponential to 1 ... B,
// and c and d take that to the output range. With base 10 and both ranges 0 to 1, 0.5 becomes
// (3.162 - 1) / 9, about 0.24.
void TaVoScale::ScalerExp::setup(int n)
{
  if (n <= 0)
    return;
  const double B = module->effectiveBase;
  zeroed(n, {&a, &b, &c, &d});
  for (int i = 0; i < n; i++) {
    a[i] = std::log(B) / (module->inMax[i] - module->inMin[i]);
    b[i] = -module->inMin[i] * a[i];
    c[i] = (module->outMax[i] - module->outMin[i]) / (B - 1);
    d[i] = module->outMin[i] - c[i];
  }
}

void TaVoScale::ScalerExp::scale(bool clip, const float *input, float *output, int frames, int rows)
{
  const double *pa = a.data(), *pb = b.data(), *pc = c.data(), *pd = d.data();
  scale_frame(clip, input, output, frames, rows, [=](double x, size_t j) {
    return pc[j] * static_cast<double>(expf(toFloat(pa[j] * x + pb[j]))) + pd[j];
  });
}

// a and b bring the input range to 0 ... 1 before scale applies the power, c and d stretch the
// result. With exponent 2, 5 out of 0 to 10 lands at 0.25 of the output span.
void TaVoScale::ScalerPow::setup(int n)
{
  if (n <= 0)
    return;
  zeroed(n, {&a, &b, &c, &d});
  for (int i = 0; i < n; i++) {
    a[i] = 1 / (module->inMax[i] - module->inMin[i]);
    b[i] = -module->inMin[i] * a[i];
    c[i] = module->outMax[i] - module->outMin[i];
    d[i] = module->outMin[i];
  }
}

void TaVoScale::ScalerPow::scale(bool clip, const float *input, float *output, int frames, int rows)
{
  const double *pa = a.data(), *pb = b.data(), *pc = c.data(), *pd = d.data();
  // The exponent is read at each call and is not part of the coefficients.
  const float p = toFloat(module->baseAttr.value);
  scale_frame(clip, input, output, frames, rows, [=](double x, size_t j) {
    return pc[j] * static_cast<double>(powf(toFloat(pa[j] * x + pb[j]), p)) + pd[j];
  });
}

// The converting kinds clip to the converted input bounds: their setup
// rewrites the module's output ranges, rounded to single precision.
namespace {

template <class Convert>
void convertRanges(std::vector<double> &inMin, std::vector<double> &inMax,
                   std::vector<double> &outMin, std::vector<double> &outMax, int n, Convert convert)
{
  // Output bounds set by the user are replaced here: with mtof, an inMin of 69 makes outMin 440.
  for (int i = 0; i < n; i++) {
    outMin[i] = toFloat(convert(toFloat(inMin[i])));
    outMax[i] = toFloat(convert(toFloat(inMax[i])));
  }
}

} // namespace

// 69 gives 440 and 81 gives 880, as twelve steps make the exponent log(2).
double TaVoScale::ScalerM2F::convert(double x)
{
  return 440.0 * std::exp((x - 69.0) * 0.0577622650467);
}

void TaVoScale::ScalerM2F::setup(int n)
{
  convertRanges(module->inMin, module->inMax, module->outMin, module->outMax, n, convert);
}

void TaVoScale::ScalerM2F::scale(bool clip, const float *input, float *output, int frames, int rows)
{
  scale_frame(clip, input, output, frames, rows, [](double x, size_t) { return convert(x); });
}

// Undoes ScalerM2F::convert, its factor being the reciprocal of the one there, so 880 gives 81.
// Zero and negative inputs, which have no finite logarithm, end at -999.
double TaVoScale::ScalerF2M::convert(double x)
{
  return x <= 1e-10 ? -999.0 : std::log(x / 440.0) * 17.3123404906676 + 69.0;
}

void TaVoScale::ScalerF2M::setup(int n)
{
  convertRanges(module->inMin, module->inMax, module->outMin, module->outMax, n, convert);
}

void TaVoScale::ScalerF2M::scale(bool clip, const float *input, float *output, int frames, int rows)
{
  scale_frame(clip, input, output, frames, rows, [](double x, size_t) { return convert(x); });
}

// 0.5 gives about -6.02. The constant for small inputs continues the curve, which reaches -240 at
// 1e-12.
double TaVoScale::ScalerA2DB::convert(double x)
{
  return x <= 1e-12 ? -240.0 : static_cast<double>(logf(toFloat(x))) * 8.68588963807;
}

void TaVoScale::ScalerA2DB::setup(int n)
{
  convertRanges(module->inMin, module->inMax, module->outMin, module->outMax, n, convert);
}

void TaVoScale::ScalerA2DB::scale(bool clip, const float *input, float *output, int frames,
                                  int rows)
{
  scale_frame(clip, input, output, frames, rows, [](double x, size_t) { return convert(x); });
}

// Undoes ScalerA2DB::convert: -20 gives 0.1. The floor of -240 comes back as about 1e-12, not as
// 0.
double TaVoScale::ScalerDB2A::convert(double x)
{
  return std::exp(x * 0.11512925465);
}

void TaVoScale::ScalerDB2A::setup(int n)
{
  convertRanges(module->inMin, module->inMax, module->outMin, module->outMax, n, convert);
}

void TaVoScale::ScalerDB2A::scale(bool clip, const float *input, float *output, int frames,
                                  int rows)
{
  scale_frame(clip, input, output, frames, rows, [](double x, size_t) { return convert(x); });
}
