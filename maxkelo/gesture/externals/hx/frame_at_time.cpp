#include "frame_at_time.h"

#include <algorithm>
#include <climits>

#include "kelodata/keloFrameTime.h"
#include "quenormax/bounded.h"

namespace hx {

int hx_frameAtTime(const KeLoTrkSt *t, double time)
{
  if (!t || t->size <= 0)
    return -1;
  const int N = t->size;
  if (t->timeTags) {
    const double *tt = t->timeTags;
    if (time < tt[0])
      return -1;
    if (time >= tt[N - 1])
      return N - 1;
    const double guess =
        (time - tt[0]) / (tt[N - 1] - tt[0] > 0 ? tt[N - 1] - tt[0] : 1.0) * (N - 1);
    int i = guess >= 0 ? quenormax::SaturateToInt(std::min<double>(guess, N - 1)) : 0;
    while (i > 0 && tt[i] > time)
      --i;
    while (i + 1 < N && tt[i + 1] <= time)
      ++i;
    return i;
  }
  // A time a rounding error below a frame's is that frame's.
  const double f = keloFrameTime_floor(time, t->sampleOffset, t->sampleRate);
  if (!(f >= 0))
    return -1;
  return static_cast<int>(std::min<double>(f, N - 1));
}

int hx_frameOfTime(double time, float period)
{
  const int m = quenormax::SaturateToInt(time / static_cast<double>(period));
  if (m >= 0 && m < INT_MAX && static_cast<double>(static_cast<float>(m + 1) * period) <= time)
    return m + 1;
  return m;
}

} // namespace hx
