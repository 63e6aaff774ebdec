// Block processing, grain scheduling, source segments per synthesis mode and
// the output step.
#include "lirra_internal.h"

#include "lirra/lirra_random.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>

using namespace lirra;

namespace lirra {

namespace {

// A walk makes at most this many steps per voice and block, whatever the
// markers and speeds: the audio thread never spins.
constexpr int kMaxWalkSteps = 1 << 20;

// The index comes back as the caller set it, possibly out of range; clippedSource brings it into
// range before a record is read.
inline int sourceOf(const LirraVoice &v)
{
  return __atomic_load_n(&v.params.sourceIndex, __ATOMIC_ACQUIRE);
}
// A negative index is passed on as it is: in segments mode it makes synthGrainFrom choose the
// marker from the position instead.
inline int markerOf(const LirraVoice &v)
{
  return __atomic_load_n(&v.params.markerIndex, __ATOMIC_ACQUIRE);
}

// The look-ahead of a voice (stored atomically by lirra_setAdvance).
inline double advanceOf(const LirraVoice &v)
{
  double a;
  __atomic_load(&v.advance, &a, __ATOMIC_RELAXED);
  return a;
}

// Takes over the settings the main thread published, the voice count and the
// source changes of the active voices.
void takeOverVoiceCount(LirraEngine *e)
{
  // All allocated voices, not just the active ones, so that a voice switched on further down
  // starts with current settings.
  for (int i = 0; i < e->numVoicesAllocated; ++i)
    takeSettings(e, i);
  // The hint is a marker index of the previous source and would start the search in the wrong
  // place; -1 means no hint.
  for (int i = 0; i < e->numVoicesActive; ++i)
    if (takeFlag(&e->voices[i].sourceChanged))
      e->voices[i].markerHint = -1.0;
  const int target = __atomic_load_n(&e->numVoices, __ATOMIC_ACQUIRE);
  if (target == e->numVoicesActive)
    return;
  // Newly active voices start at rest. Taking the flags discards requests made while the voice was
  // inactive, which would otherwise fire in its first block. When the count shrinks nothing is
  // cleared: the voices beyond it are simply no longer walked.
  for (int i = e->numVoicesActive; i < target; ++i) {
    LirraVoice &v = e->voices[i];
    v.playing = 0;
    takeFlag(&v.playStarted);
    takeFlag(&v.positionChanged);
    takeFlag(&v.speedChanged);
    v.segmentSpeedRequest = 0.0;
    // Empty: the reader catches up with the writer, whose index stays its own.
    __atomic_store_n(&v.queueRead, __atomic_load_n(&v.queueWrite, __ATOMIC_ACQUIRE),
                     __ATOMIC_RELEASE);
    v.nextOnset = kNone;
  }
  // Stored last and with release order, so that a thread which sees the new count also sees the
  // voices it adds already reset.
  __atomic_store_n(&e->numVoicesActive, target, __ATOMIC_RELEASE);
}

inline bool haveSources(const LirraEngine *e)
{
  return e->sources && e->numSources > 0;
}

// Needs at least one source, so callers test haveSources first. The clipped index is written back
// for later comparison with lastSourceIndex: with 3 sources, 7 becomes 2 and -1 becomes 0.
inline const LirraSource *clippedSource(const LirraEngine *e, int *index)
{
  int i = *index;
  if (i >= e->numSources)
    i = e->numSources - 1;
  if (i < 0)
    i = 0;
  *index = i;
  return e->sources + i;
}

// Makes one grain, through the voice's callback if it has one, and returns the frames until the
// next onset before variation, or kNone for no further grain. The current voice and parameters are
// set first because lirra_synthGrain, called from inside the callback, takes them from the engine.
double makeOne(LirraEngine *e, LirraVoice &v, LirraGrainParams *p, int source, int marker,
               double position)
{
  if (v.callback) {
    e->currentVoice = &v;
    e->currentParams = p;
    // The callback's audio is the caller's only while it runs, unless it
    // lends it (lirra_synthGrainWithAudio).
    e->renderAtOnce = 1;
    // While renderAtOnce is set laneTake refuses a lane unless a key is present, so a key left
    // from an earlier grain must not survive into this callback or out of it.
    e->laneAudioKey = nullptr;
    const double d = v.callback(v.callbackUserData, v.index, source, marker, position);
    e->renderAtOnce = 0;
    e->laneAudioKey = nullptr;
    return d;
  }
  return synthGrain(e, &v, p, source, marker, position);
}

// Period after variation and limits; never 0 or below, so that onsets advance.
double nextPeriod(LirraVoice &v, double d)
{
  // The variation grows with the period: with periodVarAbs 50, periodVarRel 0.1 and d 1000, the
  // random factor is scaled by 150. The limits come afterwards, so they hold for the varied
  // period.
  const double V = v.periodVarAbs + v.periodVarRel * d;
  if (V > 0.0)
    d += V * random_getBipolar();
  if (d < v.periodMin)
    d = v.periodMin;
  else if (d > v.periodMax)
    d = v.periodMax;
  // Written as a negation so that NaN, which passes both comparisons above, also ends up as 1. The
  // loop in lirra_process ends only because each period moves the onset forward.
  if (!(d > 0.0))
    d = 1.0;
  return d;
}

// Onset of a voice for this block (kNone when not playing).
double blockOnset(LirraEngine *e, LirraVoice &v, double t0, bool *started)
{
  *started = false;
  // Returns before the start flag is taken, so a pending start stays pending until the voice
  // plays.
  if (!v.playing)
    return kNone;
  // A start puts the first onset on the block's first frame, whatever onset was left from before.
  if (takeFlag(&v.playStarted)) {
    *started = true;
    return t0;
  }
  // Only the wait that remains is rescaled, by new period over old. With t0 1000, the next onset
  // at 1400 and a period going from 800 to 400, the onset moves to 1000 + 400 * 400 / 800 = 1200.
  // The flag is tested last, so it stays set while there is no onset to move.
  if (v.varMetro && v.nextOnset < kNone && takeFlag(&v.periodChanged)) {
    const double P0 = v.lastPeriodAbs + v.lastPeriodRel * v.lastDuration;
    const double P1 = v.periodAbs + v.periodRel * v.lastDuration;
    if (P0 > 0.0)
      v.nextOnset = t0 + (v.nextOnset - t0) * P1 / P0;
    // A new period at or below zero would move the onset into the past, so
    // far that whole periods never bring it back to the block: it is now.
    if (!(v.nextOnset >= t0))
      v.nextOnset = t0;
  }
  (void)e;
  return v.nextOnset;
}

} // namespace

// Segment play boundaries: a position p moving at speed s that crosses
// segmentBegin or segmentEnd is clamped, looped or reflected.
void applyBoundary(LirraVoice &v, double &p, double &s)
{
  // The segment is half open: begin belongs to it, end does not. Only a boundary lying in the
  // direction of movement counts, so a head at rest, or one outside but moving inwards, is left
  // alone.
  const double b = v.segmentBegin, en = v.segmentEnd;
  if (!((s > 0.0 && p >= en) || (s < 0.0 && p < b)))
    return;
  const double range = en - b;
  switch (v.segmentMode) {
  case lirra_segmentClamp:
    // The speed is zeroed in the voice as well as in the caller's copy, because lirra_process
    // reads it from the voice again for each grain. The voice goes on playing on the boundary
    // unless segmentStopAtEnd is set.
    p = s > 0.0 ? en : b;
    s = 0.0;
    v.segmentSpeed = 0.0;
    if (v.segmentStopAtEnd != 0.0)
      v.playing = 0;
    break;
  case lirra_segmentLoop:
    if (!(range > 0.0) || !std::isfinite(p)) {
      p = s > 0.0 ? en : b; // an empty range keeps the position on the boundary
      break;
    }
    // With begin 100, end 300 and p 750, three subtractions of 200 give 150. An overshoot larger
    // than the eight steps can undo is finished with fmod, so the cost does not depend on the
    // distance.
    if (s > 0.0) {
      for (int k = 0; k < 8 && p >= en; ++k)
        p -= range;
      if (p >= en)
        p = b + std::fmod(p - b, range);
    } else {
      for (int k = 0; k < 8 && p < b; ++k)
        p += range;
      if (p < b) {
        // fmod keeps the sign of its first argument, so for p below begin the result lies at or
        // below begin and may need one more range.
        p = b + std::fmod(p - b, range);
        if (p < b)
          p += range;
      }
    }
    break;
  case lirra_segmentAlternate: {
    if (!(range > 0.0) || !std::isfinite(p)) {
      p = s > 0.0 ? en : b;
      s = -s;
      v.segmentSpeed = s;
      break;
    }
    // Two reflections restore the direction, so whole pairs of ranges can be dropped. With begin
    // 0, end 100 and p 1050 moving up, 950 beyond the end becomes 150, p becomes 250, and the loop
    // below reflects it to -50 and then to 50, moving up again.
    if (std::fabs(p - (s > 0.0 ? en : b)) > 8.0 * range) {
      // Far beyond: fold once into the last two ranges.
      const double base = s > 0.0 ? en : b;
      const double d = std::fmod(std::fabs(p - base), 2.0 * range);
      p = s > 0.0 ? en + d : b - d;
    }
    // Each pass mirrors p at the boundary it crossed and turns the speed: with end 100, p 130
    // becomes 70 moving down. The pass limit bounds the loop whatever rounding does.
    for (int k = 0; k < 64 && ((s > 0.0 && p >= en) || (s < 0.0 && p < b)); ++k) {
      p = s > 0.0 ? 2.0 * en - p : 2.0 * b - p;
      s = -s;
    }
    v.segmentSpeed = s;
    break;
  }
  default:
    break;
  }
}

// Resolves the index against the installed sources and hands over to synthGrainFrom. kNone means
// that no grain was made, and stops the schedule of a voice in lirra_process.
double synthGrain(LirraEngine *e, LirraVoice *v, LirraGrainParams *p, int sourceIndex,
                  int markerIndex, double P)
{
  if (!haveSources(e) || !v || !p)
    return kNone;
  int si = sourceIndex;
  const LirraSource *src = clippedSource(e, &si);
  return synthGrainFrom(e, v, p, si, src, markerIndex, P);
}

// Makes the grain of the voice's mode: one per marker segment, one or two around a pitch mark, or
// a plain one from position and duration. A mode that lacks the markers it needs falls through to
// the plain grain. src may be a private copy with lent audio, so si, which must already be
// clipped, serves only for comparison with the last source.
double synthGrainFrom(LirraEngine *e, LirraVoice *v, LirraGrainParams *p, int si,
                      const LirraSource *src, int markerIndex, double P)
{
  if (!v || !p)
    return kNone;
  // The distance by which positions on the source's own time line are ahead of frames in the ring.
  // It is taken off before makeGrain and added back to grainPosition afterwards.
  const double d = ringOffsetFrames(src);
  const int n = markerCount(src);
  const double fpmu = src->framesPerMarkerUnit;

  if (v->synthMode == lirra_modeSegments && n > 0 && p->forceTimePosition == 0) {
    const int off = markerRingOffset(src);
    int mi = markerIndex;
    if (mi < 0) {
      // The marker is searched again only when the position or the source changed or no marker has
      // been played; otherwise the last one still applies.
      if (P != v->lastSegmentPosition || v->lastMarkerIndex < 0 || si != v->lastSourceIndex) {
        double Pw = P;
        const int N = frameCount(src);
        if (v->cyclic && src->frames && N > src->cycleStart) {
          // Wraps the position into the cycle, negative distances included. With 1000 frames and
          // cycleStart 200 the range is 800: position 1100 becomes 300 and position 100 becomes
          // 900.
          const double range = N - src->cycleStart;
          double q = std::fmod(P - src->cycleStart, range);
          if (q < 0.0)
            q += range;
          Pw = q + src->cycleStart;
        }
        mi = lirraSource_markerAtOrBefore(src, Pw, static_cast<int>(v->markerHint), nullptr);
        // Keeps the position as given, not the wrapped one, since the next call compares it with
        // its own unwrapped argument.
        v->lastSegmentPosition = P;
      } else {
        mi = v->lastMarkerIndex;
      }
    }
    // Marker indices outside this function count on as a marker ring drops old entries; taking off
    // the ring offset gives the logical index 0 to n - 1. With 8 markers, logical index 9 becomes
    // 1 when cyclic and 7 otherwise.
    int i = mi - off;
    if (v->cyclic) {
      i %= n;
      if (i < 0)
        i += n;
    } else {
      i = i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
    }
    const int abs = i + off;
    // The same marker of the same source is not played twice unless asked for. No grain is made
    // then, but the last period is returned, so the voice keeps its rhythm and looks again one
    // period later.
    if (!(v->repeatMarkers || p->forceTrigger || abs != v->lastMarkerIndex ||
          si != v->lastSourceIndex))
      return v->lastSegmentPeriod;

    const bool ringTimed = src->ringTime && loadDouble(src->ringTime) > 0.0;
    auto startOf = [&](int k) { return markerTime(src, k) * fpmu; };
    // Offsets from column B are in marker units and are scaled to frames; the voice's own offset
    // is used as it is.
    auto offsetOf = [&](int k) -> double {
      if (!src->markerColumnB)
        return p->offset;
      return src->markerColumnB[static_cast<std::ptrdiff_t>(markerStorageIndex(src, k)) *
                                src->markerColumnBStride] *
             fpmu;
    };
    double S = startOf(i);
    if (ringTimed) {
      // A start that has already dropped out of the ring is moved to the oldest frame.
      S -= d;
      if (S < 0.0)
        S = 0.0;
    }
    const double O = offsetOf(i);
    // A positive offset moves the point from which the segment is measured. With markers at 1000
    // and 3000 and offsets 100 and 200, begin is 1100, the next begin is 3200 and E is 2100.
    const double begin = S + (O > 0.0 ? O : 0.0);
    double E;
    if (i + 1 < n) {
      double Sn = startOf(i + 1) - (ringTimed ? d : 0.0);
      double next;
      // If the following marker has dropped out of the ring too, the segment is cut to end one
      // frame after S.
      if (Sn < 0.0) {
        next = S + 1.0;
      } else {
        const double On = offsetOf(i + 1);
        next = Sn + (On > 0.0 ? On : 0.0);
      }
      E = next - begin;
    } else {
      // The last marker has no successor, so its segment runs to the end of the audio. A cyclic
      // voice adds the stretch before the first marker: last begin 900 of 1000 frames and a first
      // marker at 50 give 100 + 50 = 150.
      E = frameCount(src) - begin;
      if (E < 0.0)
        E = 0.0;
      if (v->cyclic) {
        const double O0 = offsetOf(0);
        E += startOf(0) - (ringTimed ? d : 0.0) + (O0 > 0.0 ? O0 : 0.0);
      }
    }
    double base = E;
    // Column A replaces the segment length for the grain's duration only; the period below still
    // follows E.
    if (src->markerColumnA)
      base = src->markerColumnA[static_cast<std::ptrdiff_t>(markerStorageIndex(src, i)) *
                                src->markerColumnAStride] *
             fpmu;
    double duration = p->durationAbs + p->durationRel * base;
    double start = S;
    // A negative offset starts the grain earlier and lengthens it by the same amount, so its end
    // stays put: S 1000, O -50 and duration 400 give start 950 and duration 450.
    if (O < 0.0) {
      start = S + O;
      duration -= O;
    }
    makeGrain(e, v, p, src, 1, 0, start, p->positionVar, std::fabs(O), duration, p->attackAbs,
              p->attackRel, p->releaseAbs, p->releaseRel, p->gain, p->resampling);
    v->grainPosition += d;
    v->lastDuration = E * v->periodRel;
    const double result = v->periodAbs + E * v->periodRel;
    v->lastSourceIndex = si;
    v->lastMarkerIndex = abs;
    // Handed back by the repeated-marker return above, so it has to be stored with the marker it
    // belongs to.
    v->lastSegmentPeriod = result;
    v->markerHint = abs;
    return result;
  }

  // Two marks are the least that give an interval to take a period from.
  if (v->synthMode == lirra_modeSynchronous && n >= 2) {
    const double x = P * src->markerUnitsPerFrame;
    const double t0 = markerTime(src, 0);
    int vi;
    double w = 0.0;
    if (x > t0) {
      if (x >= markerTime(src, n - 2)) {
        vi = n - 2;
      } else {
        // Looks for the last mark at or before x, no higher than n - 2. A hint from the previous
        // grain is taken if it is in range; a poor start costs steps but does not change the
        // result.
        const int hint = static_cast<int>(v->markerHint);
        if (hint >= 1 && hint < n - 2) {
          vi = hint;
        } else {
          // First guess as if the marks were evenly spaced. With 11 marks 100 units apart from 0
          // and x 450, g is 450 * 8 / 900 + 1 = 5, and the loops below step back to mark 4.
          const double g = (x - t0) * (n - 3) / (markerTime(src, n - 2) - t0) + 1.0;
          vi = g > 0.0 ? (g < n - 2 ? static_cast<int>(g) : n - 2) : 0;
        }
        while (vi + 1 < n - 1 && x >= markerTime(src, vi + 1))
          ++vi;
        while (vi > 0 && x < markerTime(src, vi))
          --vi;
        // Share of the following mark: x 450 between marks 400 and 500 gives 0.5. Without
        // synchronousTDI it stays 0 and a single grain is made.
        if (v->synchronousTDI)
          w = (x - markerTime(src, vi)) / (markerTime(src, vi + 1) - markerTime(src, vi));
      }
      if (vi < 1)
        vi = 0;
    } else {
      // At or before the first mark the second is used, which has an interval before it; with only
      // two marks the limit below brings this back to 0.
      vi = 1;
    }
    if (vi > n - 2)
      vi = n - 2; // the period needs the following mark
    v->markerHint = vi;
    const double dWhole = std::trunc(d);
    // Level correction for two mixed unvoiced grains, whose random positions make them add in
    // power rather than in amplitude. With A 1 and w 0.5 the factor is 1.414, so each weight of
    // 0.5 becomes 0.707; at w 0 or 1 the factor is 1.
    const double K2 = 0.414213562373095, K3 = -0.82842712474619;
    // Builds the grain around mark k. B is the voiced share, 1 when there is no column A, and A
    // the rest; they mix levels and overlaps, and decide how far the grain follows the mark or the
    // position P.
    auto grain = [&](int k, double weight) {
      double B = 1.0;
      if (src->markerColumnA) {
        const double raw =
            src->markerColumnA[static_cast<std::ptrdiff_t>(markerStorageIndex(src, k)) *
                               src->markerColumnAStride];
        B = clip(raw * v->voicedScale + v->voicedOffset, 0.0, 1.0);
      }
      const double A = 1.0 - B;
      const double level = p->gain * (B * v->voicedLevel + A * v->unvoicedLevel);
      const double D = markerTime(src, k) * fpmu;
      // The first mark has no interval before it and the last none after it; using the mark itself
      // makes that side zero long.
      const double L = k > 0 ? markerTime(src, k - 1) * fpmu : D;
      const double M = k < n - 1 ? markerTime(src, k + 1) * fpmu : D;
      const double Kx = p->positionVar <= 0.0 ? 1.0 : 1.0 + A * (K2 + K3 * std::fabs(w - 0.5));
      // The rising side spans the interval before the mark and the falling side this length. Fully
      // voiced with overlap 1 and marks at 900, 1000 and 1120, the grain starts at 900, lasts 220,
      // rises for 100 and falls for 120, so its peak sits on the mark.
      const double Nrel = ((v->unvoicedOverlap * A + v->voicedOverlap * B) * 2.0 - 1.0) * (M - D);
      // The ring offset comes off both the position and the mark once.
      const double start = A * (P - d) + B * (D - dWhole) - (D - L);
      makeGrain(e, v, p, src, 0, 0, start, p->positionVar * A, D - L, (D - L) + Nrel, D - L, 0.0,
                Nrel, 0.0, weight * level * Kx, p->resampling);
    };
    grain(vi, 1.0 - w);
    if (w > 0.0)
      grain(vi + 1, w);
    // The period follows the interval after the mark, blended towards the next one by w: intervals
    // of 100 and 120 with w 0.5 give 110 before scaling by periodRel and the marker unit.
    double result = v->periodAbs;
    if (v->periodRel > 0.0) {
      const double p0 = markerTime(src, vi + 1) - markerTime(src, vi);
      const double p1 = vi + 2 < n ? markerTime(src, vi + 2) - markerTime(src, vi + 1) : p0;
      result += v->periodRel * (p0 + w * (p1 - p0)) * fpmu;
    }
    result = clip(result, v->periodMin, v->periodMax);
    v->lastSourceIndex = si;
    v->grainPosition += d;
    return result;
  }

  // Plain granular.
  double duration = p->durationAbs + p->durationRel * v->periodAbs;
  double start = P - d, offset = p->offset;
  // As for segments, a negative offset moves the start back and lengthens the grain, and makeGrain
  // receives it as a positive amount.
  if (offset < 0.0) {
    start += offset;
    duration -= offset;
    offset = -offset;
  }
  const double g =
      makeGrain(e, v, p, src, 1, v->centeredGrains, start, p->positionVar, offset, duration,
                p->attackAbs, p->attackRel, p->releaseAbs, p->releaseRel, p->gain, p->resampling);
  // The value makeGrain returns, not the requested duration, sets the relative period: 2000 with
  // periodRel 0.5 and periodAbs 0 puts the next onset 1000 frames later.
  v->lastDuration = g;
  v->lastSourceIndex = si;
  v->grainPosition += d;
  return v->periodRel * g + v->periodAbs;
}

namespace {

// Last step of every processing function, run after the block's grains are in the ring. It moves
// the time on, applies a requested reset, lets the lanes add the frames due, then copies the block
// out and clears it.
void ringAdvanceAndOutput(LirraEngine *e, double **out, int n)
{
  // The voices' grain state of this block, for renderings on the main thread.
  for (int i = 0; i < e->numVoicesAllocated; ++i)
    publishVoiceState(e->voices[i]);
  e->time += n;
  e->wholeFrames = 0;
  const int nc = e->numChannels;
  const int L = e->ringLength;
  // Without a ring the time above has still advanced and the outputs are silent.
  if (!e->ring || L <= 0) {
    for (int c = 0; c < nc; ++c)
      if (out && out[c])
        std::memset(out[c], 0, sizeof(double) * n);
    return;
  }
  if (takeFlag(&e->resetRequested)) {
    double fade;
    __atomic_load(&e->resetFadeTime, &fade, __ATOMIC_RELAXED);
    // No fade time, or NaN, clears at once. The lanes go first: one left alive would add the rest
    // of its grain to the emptied ring.
    if (!(fade > 0.0)) {
      lanesDrop(e);
      std::memset(e->ring, 0, sizeof(double) * static_cast<size_t>(L) * nc);
      e->ringRead = 0;
      for (int c = 0; c < nc; ++c)
        if (out && out[c])
          std::memset(out[c], 0, sizeof(double) * n);
      return;
    }
    // With a fade of 4 frames the step is -0.25 and the gains are 1, 0.75, 0.5 and 0.25;
    // everything after that is cleared.
    const int F = fade < L ? static_cast<int>(fade) : L;
    const double step = F > 0 ? -1.0 / F : 0.0;
    // Long grains fade as they go on, over the frames they add later.
    lanesFade(e, F, step);
    for (int c = 0; c < nc; ++c) {
      double *ring = e->ring + static_cast<std::ptrdiff_t>(c) * L;
      int idx = e->ringRead;
      for (int i = 0; i < F; ++i) {
        ring[idx] *= 1.0 + i * step;
        if (++idx == L)
          idx = 0;
      }
      for (int i = F; i < L; ++i) {
        ring[idx] = 0.0;
        if (++idx == L)
          idx = 0;
      }
    }
  }
  // Before the copy, since the lanes add frames that belong to this very block.
  lanesRender(e, n);
  const int count = n < L ? n : L;
  for (int c = 0; c < nc; ++c) {
    double *ring = e->ring + static_cast<std::ptrdiff_t>(c) * L;
    double *o = out ? out[c] : nullptr;
    // The block may wrap around the end of the ring. With ring length 1000, read index 900 and 256
    // frames, 100 come from the end and 156 from the start.
    const int first = count < L - e->ringRead ? count : L - e->ringRead;
    if (o) {
      std::memcpy(o, ring + e->ringRead, sizeof(double) * first);
      std::memcpy(o + first, ring, sizeof(double) * (count - first));
      if (count < n)
        std::memset(o + count, 0, sizeof(double) * (n - count));
      // Source audio may hold NaN or infinities: the outlets never do.
      for (int i = 0; i < count; ++i)
        if (!std::isfinite(o[i]))
          o[i] = 0.0;
    }
    // Grains are added to the ring, so frames that were output must be zero before the write side
    // reaches them again. This happens for channels without an output as well.
    std::memset(ring + e->ringRead, 0, sizeof(double) * first);
    std::memset(ring, 0, sizeof(double) * (count - first));
  }
  e->ringRead = static_cast<int32_t>((e->ringRead + static_cast<int64_t>(n)) % L);
}

double markerFrames(const LirraSource *s, int k)
{
  return markerTime(s, k) * s->framesPerMarkerUnit;
}

// A voice for a grain rendered on the main thread: the settings of the main
// thread's copy `s`, the grain state the last block of `shared` published,
// and nothing of the fields the audio thread writes as it plays (flags,
// onsets, filter state, counts, end times) or that a caller may set between
// blocks (the look-ahead, the playing state, the callback), which a grain
// does not read.
LirraVoice mainThreadVoice(const LirraVoice &s, const LirraVoice &shared)
{
  LirraVoice v{};
  v.index = s.index;
  copyVoiceSettings(v, s);
  v.lastPeriodAbs = s.lastPeriodAbs;
  v.lastPeriodRel = s.lastPeriodRel;
  v.params = s.params;
  // The private grain computes its filter afresh.
  v.params.filterChanged = 1;
  v.filterB[0] = 1.0;
  // One consistent snapshot: reading the shared fields one by one could mix the states of two
  // blocks.
  const LirraVoiceState g = publishedVoiceState(shared);
  v.position = g.position;
  v.lastSegmentPosition = g.lastSegmentPosition;
  v.lastSegmentPeriod = g.lastSegmentPeriod;
  v.markerHint = g.markerHint;
  v.lastSourceIndex = g.lastSourceIndex;
  v.lastMarkerIndex = g.lastMarkerIndex;
  v.grainPosition = -1.0;
  v.nextOnset = kNone;
  return v;
}

} // namespace

// Copies the state without a lock. The writer's count is odd while it stores and different
// afterwards, so a copy counts only if the count was even before and is unchanged after: 6 before
// and 8 after means copying again.
LirraVoiceState publishedVoiceState(const LirraVoice &v)
{
  LirraVoiceState s;
  for (int tries = 0;; ++tries) {
    const uint32_t before = __atomic_load_n(&v.publishedCount, __ATOMIC_ACQUIRE);
    if (before & 1u) {
      // The writer is between its two counts: a few stores.
      if (tries > 64)
        std::this_thread::yield();
      continue;
    }
    const LirraVoiceState &p = v.published;
    __atomic_load(&p.position, &s.position, __ATOMIC_ACQUIRE);
    __atomic_load(&p.lastSegmentPosition, &s.lastSegmentPosition, __ATOMIC_ACQUIRE);
    __atomic_load(&p.lastSegmentPeriod, &s.lastSegmentPeriod, __ATOMIC_ACQUIRE);
    __atomic_load(&p.markerHint, &s.markerHint, __ATOMIC_ACQUIRE);
    __atomic_load(&p.segmentSpeed, &s.segmentSpeed, __ATOMIC_ACQUIRE);
    s.lastSourceIndex = __atomic_load_n(&p.lastSourceIndex, __ATOMIC_ACQUIRE);
    s.lastMarkerIndex = __atomic_load_n(&p.lastMarkerIndex, __ATOMIC_ACQUIRE);
    s.playing = __atomic_load_n(&p.playing, __ATOMIC_ACQUIRE);
    s.positionRequests = __atomic_load_n(&p.positionRequests, __ATOMIC_ACQUIRE);
    s.speedRequests = __atomic_load_n(&p.speedRequests, __ATOMIC_ACQUIRE);
    s.playRequests = __atomic_load_n(&p.playRequests, __ATOMIC_ACQUIRE);
    // The acquire loads above keep this load after them, so relaxed order is enough here.
    if (__atomic_load_n(&v.publishedCount, __ATOMIC_RELAXED) == before)
      return s;
  }
}

} // namespace lirra

extern "C" {

// Renders queued grains first, then walks each voice from onset to onset up to the end of the
// block plus its look-ahead. Each grain's returned period sets the next onset and, times the
// segment speed, the next position.
void lirra_process(LirraEngine *e, double **outputs, int n)
{
  if (n < 0)
    n = 0;
  takeOverVoiceCount(e);
  const double t0 = e->time;
  const bool sources = haveSources(e);
  if (sources) {
    for (int i = 0; i < e->numVoicesActive; ++i) {
      LirraVoice &v = e->voices[i];
      v.numSynthed = 0;
      if (v.queueLength <= 0)
        continue;
      // Read once: entries the writer adds during this loop wait for the next block.
      const int w = __atomic_load_n(&v.queueWrite, __ATOMIC_ACQUIRE);
      int r = v.queueRead;
      while (r != w) {
        // queueRead names the entry consumed last, so the index moves before the entry is used;
        // equal indices mean an empty queue.
        r = (r + 1) % v.queueLength;
        LirraGrainParams *entry = v.queue + r;
        e->grainTime = t0;
        e->grainTimePending = 1;
        // The returned period is ignored, so queued grains do not disturb the voice's own
        // schedule.
        makeOne(e, v, entry, entry->sourceIndex, entry->markerIndex, entry->position);
        // Released only after the grain is made, so that the writer does not refill the entry
        // while it is being read.
        __atomic_store_n(&v.queueRead, r, __ATOMIC_RELEASE);
      }
    }
  }
  for (int i = 0; i < e->numVoicesActive; ++i) {
    LirraVoice &v = e->voices[i];
    const double deadline = t0 + n + advanceOf(v);
    if (!sources) {
      // Without sources the schedule pauses: the onset moves with the time and keeps its distance
      // to the block.
      if (v.nextOnset < kNone)
        v.nextOnset += n;
      continue;
    }
    bool started;
    double onset = blockOnset(e, v, t0, &started);
    if (takeFlag(&v.speedChanged))
      v.segmentSpeed = v.segmentSpeedRequest;
    double pos = v.position;
    if (takeFlag(&v.positionChanged)) {
      pos = v.params.position;
      v.markerHint = -1.0;
    }
    while (onset < deadline) {
      e->grainTime = onset;
      e->grainTimePending = started ? 1 : 0;
      started = false;
      double d = makeOne(e, v, &v.params, sourceOf(v), markerOf(v), pos);
      // The voice rests from here on: nextOnset stays kNone until a start flag gives it a new
      // onset.
      if (d == kNone) {
        onset = kNone;
        break;
      }
      const double period = nextPeriod(v, d);
      onset += period;
      // A copy, because applyBoundary changes its argument and writes the lasting speed to the
      // voice itself. At period 1000 and speed 0.5 the position moves by 500.
      double s = v.segmentSpeed;
      pos += period * s;
      if (s != 0.0)
        applyBoundary(v, pos, s);
      // Read by lirra_getGrain on the main thread.
      __atomic_store_n(&v.params.forceTrigger, 0, __ATOMIC_RELAXED);
      // Playing may have ended during this grain, for instance at a clamped boundary with
      // segmentStopAtEnd.
      if (!v.playing) {
        onset = kNone;
        break;
      }
    }
    v.position = pos;
    v.nextOnset = onset;
  }
  ringAdvanceAndOutput(e, outputs, n);
}

// Like lirra_process, but each grain takes its position from the input at its onset, so segment
// speed and boundaries play no part and the queue is not read.
void lirra_processWithPositionInput(LirraEngine *e, double **outputs, const double *positionMs,
                                    int n)
{
  if (n < 0)
    n = 0;
  takeOverVoiceCount(e);
  const double t0 = e->time;
  const bool sources = haveSources(e);
  for (int i = 0; i < e->numVoicesActive; ++i) {
    LirraVoice &v = e->voices[i];
    const double deadline = t0 + n + advanceOf(v);
    if (!sources) {
      if (v.nextOnset < kNone)
        v.nextOnset += n;
      continue;
    }
    // Grains of this block only, so that callers report each grain once.
    v.numSynthed = 0;
    bool started;
    double onset = blockOnset(e, v, t0, &started);
    const int requested = sourceOf(v);
    int si = requested;
    const LirraSource *src = clippedSource(e, &si);
    double pos = v.position;
    while (onset < deadline && positionMs && n > 0) {
      // Input frame belonging to the onset, with the look-ahead taken off: t0 5000, look-ahead 50
      // and onset 5100.7 give frame 50. Onsets outside the input use its first or last frame.
      double k = std::floor(onset - (t0 + advanceOf(v)));
      k = k > 0.0 ? (k < n - 1 ? k : n - 1) : 0.0;
      pos = positionMs[static_cast<int>(k)] * src->framesPerMarkerUnit;
      e->grainTime = onset;
      e->grainTimePending = started ? 1 : 0;
      started = false;
      // Marker -1 leaves the choice of segment to the position.
      const double d = makeOne(e, v, &v.params, requested, -1, pos);
      if (d == kNone) {
        onset = kNone;
        break;
      }
      const double period = nextPeriod(v, d);
      onset = v.playing ? onset + period : kNone;
    }
    v.position = pos;
    v.nextOnset = onset;
  }
  ringAdvanceAndOutput(e, outputs, n);
}

// Moves a head through the source at the segment speed and makes a grain at the exact time it
// meets each marker. Grain periods are ignored, and nextOnset holds the time the head has reached
// rather than the time of a coming grain.
void lirra_processAligned(LirraEngine *e, double **outputs, int n)
{
  if (n < 0)
    n = 0;
  takeOverVoiceCount(e);
  const double t0 = e->time;
  const bool sources = haveSources(e);
  for (int vi = 0; vi < e->numVoicesActive; ++vi) {
    LirraVoice &v = e->voices[vi];
    const double deadline = t0 + n + advanceOf(v);
    if (!sources) {
      if (v.nextOnset < kNone)
        v.nextOnset += n;
      continue;
    }
    v.numSynthed = 0;
    int si = sourceOf(v);
    const LirraSource *src = clippedSource(e, &si);
    const int count = markerCount(src);
    if (count < 2) {
      v.nextOnset = kNone;
      continue;
    }
    const int off = markerRingOffset(src);
    if (takeFlag(&v.speedChanged))
      v.segmentSpeed = v.segmentSpeedRequest;
    double s = v.segmentSpeed, p, t;
    int hint;
    if (takeFlag(&v.positionChanged)) {
      p = v.params.position;
      if (s != 0.0)
        applyBoundary(v, p, s);
      hint = -1;
      t = t0;
    } else {
      p = v.position;
      t = v.nextOnset;
      hint = static_cast<int>(v.markerHint);
    }
    if (!(t < kNone) || t < t0)
      t = t0; // a resting head takes up again at the block start
    const double b = v.segmentBegin, en = v.segmentEnd;
    bool rested = false;
    int known = -1; // logical index of the next marker once one was played
    for (int steps = 0; t < deadline; ++steps) {
      // A head at speed 0 rests. Running out of steps is not a rest: the time reached is kept and
      // the walk goes on in the next block.
      if (s == 0.0 || steps >= kMaxWalkSteps) {
        rested = s == 0.0;
        break;
      }
      double m;
      int mi;
      if (known >= 0) {
        mi = known + off;
        m = markerFrames(src, known);
        known = -1;
      } else {
        mi = s > 0.0 ? lirraSource_markerAtOrAfter(src, p, hint, &m)
                     : lirraSource_markerAtOrBefore(src, p, hint, &m);
      }
      // The nearest marker lies outside the segment, so the head meets the boundary first.
      const bool beyond = s > 0.0 ? m >= en : m < b;
      if (beyond && (v.segmentMode == lirra_segmentClamp || v.segmentMode == lirra_segmentLoop ||
                     v.segmentMode == lirra_segmentAlternate)) {
        const double boundary = s > 0.0 ? en : b;
        // Time of arrival at the boundary: from t 1000 at p 90 towards 100 at speed 0.5 it is
        // 1020.
        const double tb = t + (boundary - p) / s;
        if (!(tb < deadline)) {
          p += (deadline - t) * s;
          applyBoundary(v, p, s);
          t = deadline;
          break;
        }
        if (v.segmentMode == lirra_segmentClamp) {
          p = boundary;
          s = 0.0;
          t = tb;
          rested = true;
          break;
        }
        if (!(en > b)) {
          // An empty range: the head stays on the boundary for this block.
          p = boundary;
          if (v.segmentMode == lirra_segmentAlternate)
            s = -s;
          t = deadline;
          break;
        }
        if (v.segmentMode == lirra_segmentLoop) {
          p = s > 0.0 ? b : en;
        } else {
          p = boundary;
          s = -s;
        }
        // A head already past the boundary would give an arrival before t; time must not run
        // backwards.
        t = tb > t ? tb : t;
        // The head has jumped or turned, so the old hint no longer fits the next search.
        hint = -1;
        continue;
      }
      const int logical = mi - off;
      // With no marker left in this direction the arrival is kNone, and the head just moves on to
      // the end of the block.
      const double a = (logical >= 0 && logical < count) ? t + (m - p) / s : kNone;
      if (!(a < deadline)) {
        p += (deadline - t) * s;
        applyBoundary(v, p, s);
        t = deadline;
        break;
      }
      e->grainTime = a;
      e->grainTimePending = 0;
      makeOne(e, v, &v.params, si, mi, m);
      hint = mi;
      p = m;
      t = a;
      // The following marker in the direction of play, strictly past this one.
      int k = logical;
      // Markers at the same time as the one played are skipped, so they give one grain together. A
      // new search from p would find the marker just played again.
      if (s > 0.0) {
        do
          ++k;
        while (k < count && markerFrames(src, k) <= m);
      } else {
        do
          --k;
        while (k >= 0 && markerFrames(src, k) >= m);
      }
      if (k >= 0 && k < count) {
        known = k;
        continue;
      }
      p = m + (deadline - a) * s;
      applyBoundary(v, p, s);
      t = deadline;
      break;
    }
    v.position = p;
    v.segmentSpeed = s;
    v.markerHint = hint;
    v.nextOnset = rested ? kNone : t;
  }
  ringAdvanceAndOutput(e, outputs, n);
}

// Follows the position input frame by frame and makes one grain for each marker passed between two
// input values, with the onset interpolated between their frames.
void lirra_processAlignedWithPositionInput(LirraEngine *e, double **outputs,
                                           const double *positionMs, int n)
{
  if (n < 0)
    n = 0;
  takeOverVoiceCount(e);
  const double t0 = e->time;
  const bool sources = haveSources(e);
  for (int vi = 0; vi < e->numVoicesActive; ++vi) {
    LirraVoice &v = e->voices[vi];
    if (!sources) {
      if (v.nextOnset < kNone)
        v.nextOnset += n;
      continue;
    }
    v.numSynthed = 0;
    int si = sourceOf(v);
    const LirraSource *src = clippedSource(e, &si);
    const int count = markerCount(src);
    if (count < 2 || !positionMs) {
      v.nextOnset = kNone;
      continue;
    }
    const int off = markerRingOffset(src);
    const double base = t0 + advanceOf(v);
    // Carried over from the last block, so a marker passed between its last value and this block's
    // first is still played.
    double prev = v.position;
    int hint = static_cast<int>(v.markerHint);
    for (int k = 0; k < n; ++k) {
      const double p = positionMs[k] * src->framesPerMarkerUnit;
      const double step = p - prev;
      if (!(step != 0.0)) {
        continue;
      }
      // A step of more than 16 frames counts as a jump: the head is set down at the new place and
      // the markers in between are not played.
      if (std::fabs(step) > 16.0 || !std::isfinite(step)) {
        hint = lirraSource_markerAtOrAfter(src, p, hint, nullptr);
        prev = p;
        continue;
      }
      // One grain per marker passed on the step from prev to p.
      int m = lirraSource_markerAtOrAfter(src, step > 0.0 ? prev : p, hint, nullptr) - off;
      // Going up, the step covers markers after prev up to and including p; going down, those
      // below prev down to and including p. A marker exactly on an input value is thus played
      // once, even if the direction turns there.
      if (step > 0.0) {
        while (m < count && markerFrames(src, m) <= prev)
          ++m;
        for (; m < count && markerFrames(src, m) <= p; ++m) {
          const double mt = markerFrames(src, m);
          // prev belongs to frame k - 1: with prev 10, p 12 and a marker at 11.5, the onset is
          // three quarters of the way from frame k - 1 to frame k.
          e->grainTime = base + (k - 1) + (mt - prev) / step;
          e->grainTimePending = 0;
          makeOne(e, v, &v.params, si, m + off, mt);
          hint = m + off;
        }
      } else {
        int j = m;
        while (j < count && markerFrames(src, j) < prev)
          ++j;
        // j stands on the first marker at or above prev, so one step down gives the first marker
        // to play.
        for (--j; j >= 0 && markerFrames(src, j) >= p; --j) {
          const double mt = markerFrames(src, j);
          e->grainTime = base + (k - 1) + (prev - mt) / (prev - p);
          e->grainTimePending = 0;
          makeOne(e, v, &v.params, si, j + off, mt);
          hint = j + off;
        }
      }
      prev = p;
    }
    v.position = prev;
    v.markerHint = hint;
  }
  ringAdvanceAndOutput(e, outputs, n);
}

// Makes no new grains and discards queued ones, while grains already in the ring and running lanes
// sound on.
void lirra_processIdle(LirraEngine *e, double **outputs, int n)
{
  if (n < 0)
    n = 0;
  for (int i = 0; i < e->numVoicesAllocated; ++i) {
    LirraVoice &v = e->voices[i];
    v.nextOnset = kNone;
    __atomic_store_n(&v.queueRead, __atomic_load_n(&v.queueWrite, __ATOMIC_ACQUIRE),
                     __ATOMIC_RELEASE);
  }
  ringAdvanceAndOutput(e, outputs, n);
}

// For use inside a voice's callback: before makeOne has set a voice and its parameters there is
// nothing to render with, and kNone is returned.
double lirra_synthGrain(LirraEngine *e, int sourceIndex, int markerIndex, double position)
{
  if (!e->currentVoice || !e->currentParams)
    return kNone;
  return synthGrain(e, e->currentVoice, e->currentParams, sourceIndex, markerIndex, position);
}

double lirra_synthGrainWithAudio(LirraEngine *e, int sourceIndex, int markerIndex, double position,
                                 float *frames, int numFrames, int channels, double sampleRate,
                                 void *key)
{
  if (!e->currentVoice || !e->currentParams || !haveSources(e))
    return kNone;
  // A copy of the record with the lent audio: the installed record, which
  // other threads read, stays as it was published.
  int si = sourceIndex;
  LirraSource own = *clippedSource(e, &si);
  lirraSource_setAudioFrames(&own, frames, nullptr, numFrames, channels, 0, 0, numFrames, 0,
                             nullptr, 0.0, nullptr, sampleRate, own.audioUserData);
  // The key is set only around this grain. It allows laneTake to give the grain a lane that asks
  // for the audio again later; with a null key or no lane audio function the grain is rendered
  // whole before the return.
  e->laneAudioKey = key;
  const double d =
      synthGrainFrom(e, e->currentVoice, e->currentParams, si, &own, markerIndex, position);
  e->laneAudioKey = nullptr;
  return d;
}

// A lane calls the function with 1 to borrow the audio of a key, and with 0 to give it back once a
// non-null pointer was returned.
void lirra_setLaneAudio(LirraEngine *e, LirraLaneAudioFun fun, void *userData)
{
  e->laneAudio = fun;
  e->laneAudioUserData = userData;
}

int lirra_getGrain(LirraEngine *e, float *output, int maxFrames, int channels, int voice)
{
  return lirra_getGrainWithAudio(e, output, maxFrames, channels, voice, nullptr, 0, 0, 0.0);
}

// Renders the voice's next grain through a private engine and returns the number of frames
// written, 0 if there is nothing to render or memory is refused. The voice's callback is not
// called.
int lirra_getGrainWithAudio(LirraEngine *e, float *output, int maxFrames, int channels, int voice,
                            float *frames, int numFrames, int frameChannels, double sampleRate)
{
  // The records and their count of one block: the audio thread may install
  // another meanwhile.
  void *block = __atomic_load_n(&e->sourceArray, __ATOMIC_ACQUIRE);
  const int32_t numSources = block ? static_cast<LirraSourceBlock *>(block)->numSources : 0;
  if (numSources <= 0 || !output || maxFrames <= 0 || !e->voices || voice < 0 ||
      voice >= e->numVoicesAllocated)
    return 0;
  const LirraVoice &shared = e->voices[voice];
  const LirraVoice &settings = mainVoice(e, voice);
  // A private engine of the limits the main thread set; the grain is
  // rendered whole (no lanes) into its own ring.
  LirraEngine c{};
  c.sourceArray = block;
  c.sources = LIRRA_SOURCE_BLOCK_SOURCES(block);
  c.numSources = numSources;
  c.numChannels = channels < 1 ? 1 : (channels > e->numChannels ? e->numChannels : channels);
  c.maxDuration = maxFrames;
  c.maxDelay = e->maxDelay;
  c.blockSize = e->blockSize;
  c.maxResampling = e->maxResampling;
  c.maxResamplingCents = e->maxResamplingCents;
  c.sampleRate = e->sampleRate;
  c.memFun = e->memFun;
  c.memUserData = e->memUserData;
  const size_t nc = static_cast<size_t>(c.numChannels);
  // Computed in double so that the size can be checked before it is converted; ringLength is a
  // 32-bit integer.
  const double length = ringLengthFor(maxFrames, e->maxDelay > 0 ? e->maxDelay : 0,
                                      e->blockSize > 0 ? e->blockSize : 1,
                                      e->maxResampling > 1.0 ? e->maxResampling : 1.0);
  if (!(length * nc < 1099511627776.0) || length >= 2147483647.0)
    return 0;
  // Seven spare frames per channel: grainData starts 3 frames in, which leaves 4 after the longest
  // grain.
  const size_t workBytes = (static_cast<size_t>(maxFrames) + 7) * nc * sizeof(double);
  const size_t ringBytes = static_cast<size_t>(length) * nc * sizeof(double);
  c.workBuffer =
      static_cast<double *>(e->memFun(nullptr, workBytes, lirra_memWorkBuffer, e->memUserData));
  c.ring = static_cast<double *>(e->memFun(nullptr, ringBytes, lirra_memRing, e->memUserData));
  int written = 0;
  if (c.workBuffer && c.ring) {
    std::memset(c.workBuffer, 0, workBytes);
    std::memset(c.ring, 0, ringBytes);
    c.grainData = c.workBuffer + 3 * nc;
    c.ringLength = static_cast<int32_t>(length);
    c.grainTime = c.time;
    c.grainTimePending = 1;
    // Private voice and parameters: the shared voice stays the audio thread's.
    LirraVoice v = mainThreadVoice(settings, shared);
    // The work buffer holds maxFrames frames, so the grain must not grow longer.
    if (v.durationMax > maxFrames)
      v.durationMax = maxFrames;
    double pos = v.position;
    // The counts differ while the audio thread has not yet taken over a requested position; the
    // request is used then, as lirra_process will do.
    if (settings.requests.position != publishedVoiceState(shared).positionRequests) {
      pos = v.params.position;
      v.markerHint = -1.0;
    }
    if (frames) {
      // The lent audio in a copy of the record, as in lirra_synthGrainWithAudio.
      int si = v.params.sourceIndex;
      LirraSource own = *clippedSource(&c, &si);
      lirraSource_setAudioFrames(&own, frames, nullptr, numFrames, frameChannels, 0, 0, numFrames,
                                 0, nullptr, 0.0, nullptr, sampleRate, own.audioUserData);
      synthGrainFrom(&c, &v, &v.params, si, &own, v.params.markerIndex, pos);
    } else {
      synthGrain(&c, &v, &v.params, v.params.sourceIndex, v.params.markerIndex, pos);
    }
    const double last = std::floor(v.lastDuration);
    written = last > 0.0 ? (last < maxFrames ? static_cast<int>(last) : maxFrames) : 0;
    if (written > c.ringLength)
      written = c.ringLength;
    // The channels of the ring lie one after another, so these are the frames of the first
    // channel.
    for (int i = 0; i < written; ++i)
      output[i] = static_cast<float>(c.ring[i]);
  }
  // Each buffer is released on its own, since one may have been allocated and the other refused.
  if (c.workBuffer)
    e->memFun(c.workBuffer, 0, lirra_memWorkBuffer, e->memUserData);
  if (c.ring)
    e->memFun(c.ring, 0, lirra_memRing, e->memUserData);
  return written;
}

} // extern "C"
