#include "kelodata/keloFrameTime.h"

#include <cmath>

namespace {

// The most rounding error that a position of times of this magnitude holds:
// a few units of the last place of |ms| + |base| (the times' own roundings,
// their difference, the two products), here 2^-44 of it, 256 such units:
// below 2^-13 of a frame up to 2^31 frames.
inline double slack(double ms, double base, double rate)
{
  const double s = (std::fabs(ms) + std::fabs(base)) * 0.001 * std::fabs(rate) * 0x1p-44;
  return std::isfinite(s) ? s : 0.0;
}

} // namespace

double keloFrameTime_ms(double frames, double rate)
{
  return frames * 1000.0 / rate;
}

double keloFrameTime_position(double ms, double base, double rate)
{
  return (ms - base) * 0.001 * rate;
}

double keloFrameTime_floor(double ms, double base, double rate)
{
  return std::floor(keloFrameTime_position(ms, base, rate) + slack(ms, base, rate));
}

double keloFrameTime_ceil(double ms, double base, double rate)
{
  return std::ceil(keloFrameTime_position(ms, base, rate) - slack(ms, base, rate));
}
