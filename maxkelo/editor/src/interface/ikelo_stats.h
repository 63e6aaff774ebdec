// Statistics kernels shared by the track and buffer~ tables. Each takes the
// number of values and a reader of value k; none allocates.
#ifndef KELOEDITOR_IKELO_STATS_H
#define KELOEDITOR_IKELO_STATS_H

#include <math.h>

namespace ikelo {

constexpr double kFloatMax = 3.4028234663852886e38;

struct MinMaxRms {
  double min = kFloatMax, max = -kFloatMax, positiveRms = 0.0, negativeRms = 0.0;
};

// Minimum, maximum and the RMS of the non-negative and of the negative values
// (the latter negated), with single-precision sums. NaN belongs to neither sign.
template <class Read> MinMaxRms minMaxRms(long count, Read read)
{
  MinMaxRms r;
  float pos = 0.0f, neg = 0.0f;
  long np = 0, nn = 0;
  for (long k = 0; k < count; ++k) {
    float v = read(k);
    if (v >= 0.0f) {
      pos += v * v;
      ++np;
    } else if (v < 0.0f) {
      neg += v * v;
      ++nn;
    }
    if (v < r.min)
      r.min = v;
    if (v > r.max)
      r.max = v;
  }
  if (np >= 1)
    r.positiveRms = sqrt((double)pos / (double)np);
  if (nn >= 1)
    r.negativeRms = -sqrt((double)neg / (double)nn);
  return r;
}

struct TwoMinMax {
  double min = kFloatMax, max = -kFloatMax, secondMin = kFloatMax, secondMax = -kFloatMax;
};

// Running estimate of the extremes and of the values next to them, one pass.
// Single keeps the running values in single precision.
template <class Real, class Read> TwoMinMax twoMinMaxRunning(long count, Read read)
{
  Real mn = (Real)kFloatMax, mx = (Real)-kFloatMax, smn = mn, smx = mx;
  for (long k = 0; k < count; ++k) {
    Real v = (Real)read(k);
    if (v > mx)
      mx = v;
    if (v < mn)
      mn = v;
    if (mn < v && v < smn)
      smn = v;
    if (smx < v && v < mx)
      smx = v;
  }
  TwoMinMax r;
  r.min = mn;
  r.max = mx;
  r.secondMin = smn;
  r.secondMax = smx;
  return r;
}

// Extremes of the finite values and the finite values nearest to them
// strictly inside, in two passes.
template <class Read> TwoMinMax twoMinMaxExact(long count, Read read)
{
  TwoMinMax r;
  for (long k = 0; k < count; ++k) {
    double v = read(k);
    if (!isfinite(v))
      continue;
    if (v < r.min)
      r.min = v;
    if (v > r.max)
      r.max = v;
  }
  for (long k = 0; k < count; ++k) {
    double v = read(k);
    if (!isfinite(v))
      continue;
    if (v > r.min && v < r.secondMin)
      r.secondMin = v;
    if (v < r.max && v > r.secondMax)
      r.secondMax = v;
  }
  return r;
}

// Extremes of the finite values; false when there is none.
template <class Read> bool minMaxFinite(long count, Read read, double *min, double *max)
{
  bool any = false;
  for (long k = 0; k < count; ++k) {
    double v = read(k);
    if (!isfinite(v))
      continue;
    if (!any) {
      *min = *max = v;
      any = true;
    } else if (v < *min) {
      *min = v;
    } else if (v > *max) {
      *max = v;
    }
  }
  return any;
}

// Mean and standard deviation of the finite values over all count values
// (the skipped ones are counted in N).
template <class Read> void meanStddev(long count, Read read, double *mean, double *stddev)
{
  *mean = 0.0;
  *stddev = 0.0;
  if (count <= 0)
    return;
  double sum = 0.0, squares = 0.0;
  for (long k = 0; k < count; ++k) {
    double v = read(k);
    if (!isfinite(v))
      continue;
    sum += v;
    squares += v * v;
  }
  *mean = sum / (double)count;
  double d = squares / (double)count - *mean * *mean;
  *stddev = d > 0.0 ? sqrt(d) : 0.0;
}

} // namespace ikelo

#endif
