// Time-index searches of the clients: they read the track record in place
// (size, time tags, rate, offset) and start from the hint or a linear guess.
// A sampled track's frame of a time is the container's (keloFrameTime.h): a
// time a rounding error off a frame's is that frame's.
#include <algorithm>
#include <cmath>

#include "kelobinding/keloExt.h"
#include "kelodata/keloFrameTime.h"

namespace {

// Linear guess of a time-tagged track with n >= 1 frames.
double guess(const KeLoTrkSt *t, double time)
{
  // Maps the time range linearly onto indices 0 to n - 1. Tags 0, 10, 10, 20 and time 15 give 15 *
  // 3 / 20 = 2.25.
  int n = t->size;
  double span = t->timeTags[n - 1] - t->timeTags[0];
  // Written as a negation so that a NaN span is caught as well as a zero one, as with a single
  // frame or equal tags.
  if (!(span > 0))
    return 0.0;
  return (time - t->timeTags[0]) * (n - 1) / span;
}

int clampStart(int i, int n)
{
  return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
}

int startAt(const KeLoTrkSt *t, int hint, double time, bool rounded)
{
  int n = t->size;
  // A hint inside the track is taken as it is, however far off. It affects the number of steps,
  // not the result.
  if (hint >= 0 && hint < n)
    return hint;
  double g = guess(t, time);
  return clampStart(rounded ? (int)std::floor(g + 0.5) : (int)g, n);
}

// The last index j with t[j] <= time, from i (t[0] <= time < t[n - 1]).
int lastAtOrBefore(const double *tags, int i, double time)
{
  // Needs ascending tags. From i = n - 1 this loop steps back at least once, because time < tags[n
  // - 1], so tags[i + 1] below stays in range.
  while (i > 0 && time < tags[i])
    --i;
  // Ends without a bounds test because the last tag is greater than time. Among equal tags it
  // moves to the last: time 10 in 0, 10, 10, 20 gives 2.
  while (time >= tags[i + 1])
    ++i;
  return i;
}

} // namespace

double keloTrk_getBegin(const KeLoTrkSt *t)
{
  if (t->timeTags)
    return t->size > 0 ? t->timeTags[0] : 0.0;
  return t->sampleOffset;
}

double keloTrk_getEnd(const KeLoTrkSt *t)
{
  if (t->timeTags)
    return t->size > 0 ? t->timeTags[t->size - 1] : 0.0;
  // One period past the last frame: 10 frames at 1000 Hz from 0 end at 10, though the last frame
  // is at 9. A tagged track ends at its last tag.
  return t->size * t->samplePeriod + t->sampleOffset;
}

int keloTrk_getCurrentIndex(const KeLoTrkSt *t, int hint, double time)
{
  int n = t->size;
  if (n < 1 || std::isnan(time))
    return -1;
  if (t->timeTags) {
    const double *tags = t->timeTags;
    if (time < tags[0])
      return -1;
    if (time >= tags[n - 1])
      return n - 1;
    return lastAtOrBefore(tags, startAt(t, hint, time, false), time);
  }
  double k = keloFrameTime_floor(time, t->sampleOffset, t->sampleRate);
  if (!(k >= 0))
    return -1;
  // Compared as a double before the cast, so a time far past the end cannot overflow the int.
  if (k >= n - 1)
    return n - 1;
  return (int)k;
}

int keloTrk_getNextIndex(const KeLoTrkSt *t, int hint, double time)
{
  int n = t->size;
  if (n <= 0 || std::isnan(time))
    return 0;
  if (t->timeTags) {
    const double *tags = t->timeTags;
    if (time <= tags[0])
      return 0;
    // The last tag's own time also returns n: time 20 in 0, 10, 10, 20 gives 4.
    if (time >= tags[n - 1])
      return n;
    int i = startAt(t, hint, time, false);
    while (time > tags[i])
      ++i;
    // Steps back over equal tags to the first one, so time 10 gives 1 here and 2 in
    // keloTrk_getCurrentIndex.
    while (i > 0 && tags[i - 1] >= time)
      --i;
    return i;
  }
  double k = keloFrameTime_ceil(time, t->sampleOffset, t->sampleRate);
  if (!(k > 0))
    return 0;
  if (k >= n)
    return n;
  return (int)k;
}

int keloTrk_getNearestIndex(const KeLoTrkSt *t, int hint, double time)
{
  int n = t->size;
  if (n < 1)
    return hint;
  if (std::isnan(time))
    return 0;
  if (t->timeTags) {
    const double *tags = t->timeTags;
    if (time <= tags[0])
      return 0;
    if (time >= tags[n - 1])
      return n - 1;
    int j = lastAtOrBefore(tags, startAt(t, hint, time, true), time);
    double d0 = time - tags[j], d1 = tags[j + 1] - time;
    // A tie goes to the later frame: time 5 between tags 0 and 10 gives 1.
    return d0 < d1 ? j : j + 1;
  }
  if (time <= t->sampleOffset)
    return 0;
  double e = keloFrameTime_position(time, t->sampleOffset, t->sampleRate) + 0.5;
  if (e >= n)
    return n - 1;
  return (int)e;
}

int keloTrk_getInterIndex(const KeLoTrkSt *t, int hint, double *fraction, double time)
{
  int n = t->size;
  if (std::isnan(time) && n > 0) {
    *fraction = 0.0;
    return 0;
  }
  if (!t->timeTags) {
    if (n <= 0)
      return -1;
    double d = keloFrameTime_floor(time, t->sampleOffset, t->sampleRate);
    if (d < 0) {
      *fraction = 0.0;
      return 0;
    }
    if (d < n - 1) {
      *fraction = std::max(0.0, keloFrameTime_position(time, t->sampleOffset, t->sampleRate) - d);
      return (int)d;
    }
    *fraction = 0.0;
    return n - 1;
  }
  // An empty track leaves the fraction unwritten on both paths.
  if (n <= 0)
    return hint;
  const double *tags = t->timeTags;
  if (time <= tags[0]) {
    *fraction = 0.0;
    return 0;
  }
  if (time >= tags[n - 1]) {
    *fraction = 0.0;
    return n - 1;
  }
  // The divisor below is positive even with repeated tags, since tags[j] <= time < tags[j + 1].
  // Time 15 gives j = 2 and (15 - 10) / (20 - 10) = 0.5.
  int j = lastAtOrBefore(tags, startAt(t, hint, time, true), time);
  *fraction = (time - tags[j]) / (tags[j + 1] - tags[j]);
  return j;
}
