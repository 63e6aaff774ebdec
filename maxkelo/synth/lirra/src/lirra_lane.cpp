// Long grains rendered a block at a time: each output channel of such a grain
// is a lane that reads, filters and windows its source frames in order and
// adds the frames due in the current block to the ring, with the arithmetic of
// the grain renderer, so that no block pays for a whole grain.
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
  if (k >= 0 && k < l.frameCount && l.frames)
    x = l.frames[k * l.channels + l.channel];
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
    if (++idx == ringLength)
      idx = 0;
  }
  l.idx = idx;
}

void removeLane(LirraEngine *e, int i)
{
  e->lanes[i] = e->lanes[e->numLanes - 1];
  --e->numLanes;
}

} // namespace

LirraLane *laneTake(LirraEngine *e)
{
  if (!e->lanes || e->numLanes >= e->maxLanes || e->renderAtOnce)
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
  for (int i = 0; i < e->numLanes;) {
    LirraLane &l = e->lanes[i];
    if (l.lead < n) {
      render(e, l, n - l.lead);
      l.lead = 0;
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
    // The lane's next frame lands `lead` frames into the ring: past the fade
    // every frame is cleared.
    if (l.lead >= fade) {
      removeLane(e, i);
      continue;
    }
    if (l.fades == kMaxFades) {
      render(e, l, l.M - l.j);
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
