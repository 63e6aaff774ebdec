/*
 * Turns times in ms into frame indices, by searching a track or by dividing by the frame period.
 */
#include "frame_at_time.h"

#include <climits>

#include "kelobinding/keloExt.h"
#include "quenormax/bounded.h"

namespace hx {

int hx_frameAtTime(const KeLoTrkSt *t, double time)
{
  return t ? keloTrk_getCurrentIndex(t, -1, time) : -1;
}

int hx_frameOfTime(double time, float period)
{
  const int m = quenormax::SaturateToInt(time / static_cast<double>(period));
  // The test against INT_MAX keeps m + 1 from overflowing.
  if (m >= 0 && m < INT_MAX && static_cast<double>(static_cast<float>(m + 1) * period) <= time)
    return m + 1;
  return m;
}

} // namespace hx
