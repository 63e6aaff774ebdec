#include "kelodata/keloFrameTime.h"

#include <cmath>

namespace {

// The rounding error that a position computed from times of this magnitude
// can hold: the times' own (each a few roundings off its exact value), that
// of their difference and of the two products, 4 units of the last place
// at most, relative to the positions of the times. 2^-44 is 256 such
// units, and below 2^-13 of a frame up to 2^31 frames.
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
