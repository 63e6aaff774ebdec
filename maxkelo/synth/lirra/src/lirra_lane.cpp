// Long grains rendered a block at a time: each output channel of such a grain
// is a lane that reads, filters and windows its source frames in order and
// adds the frames due in the current block to the ring, with the arithmetic of
// the grain renderer, so that no block pays for a whole grain.
//
// A lane keeps kLaneAhead frames rendered ahead of the block being output and
// remembers what it added for them. Before each block it makes sure its audio
// is still there: lent audio (a buffer~) is asked for again and must be the
// same frames, count and channels (a buffer~ resized, replaced or freed gives
// other frames or none, and none is read); a ring track must not have dropped
// the frames the block reads (nor been cleared). When the audio is gone the
// lane reads nothing more and fades out over the frames it rendered ahead, by
// taking back part of what it added to them: no click beyond that fade.
#include "lirra_internal.h"

#include "lirra/lirra_interpol.h"

#include <cstring>

namespace lirra {
namespace {

// Work frame i of the lane: the source frame, filtered and windowed.
inline double workFrame(LirraLane &l, int64_t i)
{
  if (i < 0 || i >= l.n)
    return 0.0;
  int64_t k = l.reverse ? l.first + l.n - 1 - i : l.first + i;
  if (k >= l.frameCount && l.cyclic && l.cycleLength > 0 && k - l.frameCount < l.cycleLength)
    k = l.cycleStart + (k - l.frameCount);
  double x = 0.0;
  if (k >= 0 && k < l.frameCount && l.frames) {
    const int64_t row = l.storage > 0 ? (l.head + k) % l.storage : k;
    x = loadSample(l.frames + row * l.channels + l.channel);
  }
  if (l.filter) {
    const double y = l.b[0] * x + l.s1;
    l.s1 = l.b[1] * x + l.s2 - l.a[0] * y;
    l.s2 = l.b[2] * x - l.a[1] * y;
    x = y;
  }
  if (i < l.attackEnd)
    x *= lanePartGain(l.attack, static_cast<int>(i));
  if (i >= l.releaseBegin)
    x *= lanePartGain(l.release, static_cast<int>(i));
  return x;
}

// Makes the work frames up to `need`; frames need - 3 .. need stay at hand.
inline void produce(LirraLane &l, int64_t need)
{
  for (; l.next <= need; ++l.next)
    l.history[l.next & 3] = workFrame(l, l.next);
}

inline double at(const LirraLane &l, int64_t m)
{
  return l.history[m & 3];
}

// Adds the lane's next `count` output frames to its ring.
void render(LirraEngine *e, LirraLane &l, int count)
{
  const int end = l.j + count < l.M ? l.j + count : l.M;
  if (end > l.j)
    e->renderedFrames += end - l.j;
  const int ringLength = l.ringLength;
  double *ring = l.ring;
  int idx = l.idx;
  for (; l.j < end; ++l.j) {
    double val;
    if (l.mode == LirraLane::direct) {
      produce(l, l.j - 1);
      val = at(l, l.j - 1);
    } else if (l.mode == LirraLane::oneRow) {
      produce(l, l.j + 1);
      const double *w = l.row;
      val =
          w[0] * at(l, l.j - 2) + w[1] * at(l, l.j - 1) + w[2] * at(l, l.j) + w[3] * at(l, l.j + 1);
    } else {
      produce(l, l.ip + 1);
      const double *w = interpol_table4 + 4 * (l.fraction >> 22);
      val = w[0] * at(l, l.ip - 2) + w[1] * at(l, l.ip - 1) + w[2] * at(l, l.ip) +
            w[3] * at(l, l.ip + 1);
      const uint32_t before = l.fraction;
      l.fraction += l.stepFraction;
      l.ip += l.stepInteger + (l.fraction < before ? 1 : 0);
    }
    double add = l.G * val;
    for (int k = 0; k < l.fades; ++k)
      add *= 1.0 + (l.fadeBase[k] + l.j) * l.fadeStep[k];
    ring[idx] += add;
    l.tail[l.j & (kLaneAhead - 1)] = add;
    if (++idx == ringLength)
      idx = 0;
  }
  l.idx = idx;
}

void removeLane(LirraEngine *e, int i)
{
  if (i != e->numLanes - 1)
    std::memcpy(static_cast<void *>(e->lanes + i), e->lanes + e->numLanes - 1, sizeof(LirraLane));
  --e->numLanes;
}

// Frames the lane rendered that the ring has not output yet.
inline int pendingFrames(const LirraLane &l)
{
  int p = l.j < l.lead ? l.j : l.lead;
  return p < kLaneAhead ? (p > 0 ? p : 0) : kLaneAhead;
}

// Fades the lane out over its pending frames (linearly to zero), reading no
// audio.
void fadeOut(LirraLane &l)
{
  const int p = pendingFrames(l);
  int idx = l.idx - p;
  if (idx < 0)
    idx += l.ringLength;
  for (int i = 0; i < p; ++i) {
    l.ring[idx] -= l.tail[(l.j - p + i) & (kLaneAhead - 1)] * ((i + 1.0) / (p + 1.0));
    if (++idx == l.ringLength)
      idx = 0;
  }
}

// True when the next `count` output frames of a ring lane would read frames
// that the ring has dropped since the grain started, or the track was cleared.
bool ringDropped(const LirraLane &l, int count)
{
  const double now = loadDouble(l.ringTime) * l.ringRate;
  if (!(now >= l.dropped - 0.5) || loadInt(l.numFrames) < l.frameCount)
    return true;
  const double dropped = now - l.dropped;
  // The work frames the block may make: next .. last.
  const int64_t last = l.mode == LirraLane::general
                           ? l.ip + static_cast<int64_t>(count) * (l.stepInteger + 1) + 2
                           : static_cast<int64_t>(l.j) + count + 2;
  const int64_t from = l.next > 0 ? l.next : 0;
  const int64_t to = last < l.n - 1 ? last : l.n - 1;
  if (to < from)
    return false;
  int64_t lowest = l.reverse ? l.first + l.n - 1 - to : l.first + from;
  const int64_t highest = l.reverse ? l.first + l.n - 1 - from : l.first + to;
  if (l.cyclic && l.cycleLength > 0 && highest >= l.frameCount && l.cycleStart < lowest)
    lowest = l.cycleStart;
  if (lowest < 0)
    lowest = 0;
  return lowest < l.frameCount && static_cast<double>(lowest) < dropped;
}

// Renders the lane's next `count` output frames if its audio is still there;
// false (nothing read) when it is gone.
bool renderChecked(LirraEngine *e, LirraLane &l, int count)
{
  if (l.audioKey) {
    int32_t frames = 0, channels = 0;
    const float *lent = e->laneAudio
                            ? e->laneAudio(e->laneAudioUserData, l.audioKey, 1, &frames, &channels)
                            : nullptr;
    if (!lent)
      return false;
    const bool same = lent == l.frames && frames == l.frameCount && channels == l.channels;
    if (same)
      render(e, l, count);
    e->laneAudio(e->laneAudioUserData, l.audioKey, 0, nullptr, nullptr);
    return same;
  }
  if (l.ringTime && ringDropped(l, count))
    return false;
  render(e, l, count);
  return true;
}

} // namespace

LirraLane *laneTake(LirraEngine *e)
{
  // A callback's audio serves a lane only when the callback lent it.
  if (!e->lanes || e->numLanes >= e->maxLanes ||
      (e->renderAtOnce && !(e->laneAudioKey && e->laneAudio)))
    return nullptr;
  LirraLane *l = e->lanes + e->numLanes;
  std::memset(static_cast<void *>(l), 0, sizeof *l);
  return l;
}

void laneStart(LirraEngine *e)
{
  ++e->numLanes;
}

void lanesRender(LirraEngine *e, int n)
{
  const int due = n + kLaneAhead;
  for (int i = 0; i < e->numLanes;) {
    LirraLane &l = e->lanes[i];
    if (l.lead < due) {
      if (!renderChecked(e, l, due - l.lead)) {
        fadeOut(l);
        removeLane(e, i);
        continue;
      }
      // The next frame lands kLaneAhead frames into the next block.
      l.lead = kLaneAhead;
    } else {
      l.lead -= n;
    }
    if (l.j >= l.M)
      removeLane(e, i);
    else
      ++i;
  }
}

void lanesFade(LirraEngine *e, int fade, double step)
{
  constexpr int kMaxFades = sizeof(LirraLane::fadeBase) / sizeof(LirraLane::fadeBase[0]);
  for (int i = 0; i < e->numLanes;) {
    LirraLane &l = e->lanes[i];
    // Its pending frames, the last lands at lead - 1, are faded with the ring
    // (cleared past the fade).
    const int p = pendingFrames(l);
    for (int k = 0; k < p; ++k) {
      const int at = l.lead - p + k;
      l.tail[(l.j - p + k) & (kLaneAhead - 1)] *= at < fade ? 1.0 + at * step : 0.0;
    }
    // The lane's next frame lands `lead` frames into the ring: past the fade
    // every frame is cleared.
    if (l.lead >= fade) {
      removeLane(e, i);
      continue;
    }
    if (l.fades == kMaxFades) {
      if (!renderChecked(e, l, l.M - l.j))
        fadeOut(l);
      removeLane(e, i);
      continue;
    }
    l.fadeBase[l.fades] = l.lead - l.j;
    l.fadeStep[l.fades] = step;
    ++l.fades;
    if (l.M - l.j > fade - l.lead)
      l.M = l.j + fade - l.lead;
    ++i;
  }
}

void lanesDrop(LirraEngine *e)
{
  e->numLanes = 0;
}

bool lanesRead(const LirraEngine *e, const void *sources)
{
  for (int i = 0; i < e->numLanes; ++i)
    if (e->lanes[i].sources == sources)
      return true;
  return false;
}

} // namespace lirra
