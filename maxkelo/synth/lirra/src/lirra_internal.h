// Engine internals shared by its source files and its tests.
#ifndef LIRRA_INTERNAL_H
#define LIRRA_INTERNAL_H

#include "lirra/lirra.h"

#include <cfloat>
#include <cstdint>

namespace lirra {

constexpr double kNone = DBL_MAX;
constexpr double kPeriodMaxDefault = 4.4942328371557893e307;

// Bounds of what multiplies a sample, so that no setting turns the output
// infinite: a grain's gain and an output channel's gain at most +60 dB, the
// filter's quality factor at most 1000 and its shelf or peak gain within
// +-120 dB, the exponential window's curves within +-100.
constexpr double kMaxGain = 1000.0;
constexpr double kMaxFilterQ = 1000.0;
constexpr double kMaxFilterGainDb = 120.0;
constexpr double kMaxWindowCurve = 100.0;

// Compare-and-swap with a full barrier on the records' int32 flags.
inline bool cas(int32_t *field, int32_t from, int32_t to)
{
  return __atomic_compare_exchange_n(field, &from, to, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
inline void raiseFlag(int32_t *f)
{
  cas(f, 0, 1);
}
inline bool takeFlag(int32_t *f)
{
  return cas(f, 1, 0);
}

inline double clip(double v, double lo, double hi)
{
  return v > hi ? (hi > lo ? hi : lo) : (v < lo ? lo : v);
}

// The counts, heads and offsets that a source reaches through a pointer are
// the track's own, which the main thread rewrites while grains play (appends,
// clears, ring drops): they are loaded atomically, each once per use.
inline int32_t loadInt(const int32_t *p)
{
  return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
inline double loadDouble(const double *p)
{
  double v;
  __atomic_load(p, &v, __ATOMIC_ACQUIRE);
  return v;
}

// A sample of source audio. A buffer~ or a ring track may be written while
// grains read it (a refill, a recorder appending): a read gets the old or the
// new sample, never part of one (writers that store atomically, as the ring
// append does, meet no data race).
inline double loadSample(const float *p)
{
  float v;
  __atomic_load(p, &v, __ATOMIC_RELAXED);
  return v;
}

// The voice's grain state, published for a rendering on another thread (a
// sequence count: odd while the fields are stored; the reader copies them
// again until the count was even and the same before and after). Each field
// is stored with release order after the odd count, so that a reader that
// loads one of them (acquire) sees the count changed. Called by the thread
// that runs the blocks, between them: it never waits.
inline void publishVoiceState(LirraVoice &v)
{
  const uint32_t c = __atomic_load_n(&v.publishedCount, __ATOMIC_RELAXED);
  __atomic_store_n(&v.publishedCount, c + 1, __ATOMIC_RELAXED);
  LirraVoiceState &s = v.published;
  __atomic_store(&s.position, &v.position, __ATOMIC_RELEASE);
  __atomic_store(&s.lastSegmentPosition, &v.lastSegmentPosition, __ATOMIC_RELEASE);
  __atomic_store(&s.lastSegmentPeriod, &v.lastSegmentPeriod, __ATOMIC_RELEASE);
  __atomic_store(&s.markerHint, &v.markerHint, __ATOMIC_RELEASE);
  __atomic_store(&s.segmentSpeed, &v.segmentSpeed, __ATOMIC_RELEASE);
  __atomic_store_n(&s.lastSourceIndex, v.lastSourceIndex, __ATOMIC_RELEASE);
  __atomic_store_n(&s.lastMarkerIndex, v.lastMarkerIndex, __ATOMIC_RELEASE);
  __atomic_store_n(&s.playing, v.playing, __ATOMIC_RELEASE);
  __atomic_store_n(&s.positionRequests, v.requests.position, __ATOMIC_RELEASE);
  __atomic_store_n(&s.speedRequests, v.requests.speed, __ATOMIC_RELEASE);
  __atomic_store_n(&s.playRequests, v.requests.play, __ATOMIC_RELEASE);
  __atomic_store_n(&v.publishedCount, c + 2, __ATOMIC_RELEASE);
}

// One consistent copy of the voice's published grain state (any thread).
LirraVoiceState publishedVoiceState(const LirraVoice &v);

// The plain settings of voice copy `s` that a grain reads, into `v`: what the
// blocks take over as they stand and what a main-thread grain plays with.
inline void copyVoiceSettings(LirraVoice &v, const LirraVoice &s)
{
  v.synthMode = s.synthMode;
  v.cyclic = s.cyclic;
  v.microTiming = s.microTiming;
  v.centeredGrains = s.centeredGrains;
  v.repeatMarkers = s.repeatMarkers;
  v.varMetro = s.varMetro;
  v.windowType = s.windowType;
  v.attackTable = s.attackTable;
  v.releaseTable = s.releaseTable;
  v.windowTableBits = s.windowTableBits;
  v.synchronousTDI = s.synchronousTDI;
  v.voicedOverlap = s.voicedOverlap;
  v.unvoicedOverlap = s.unvoicedOverlap;
  v.voicedLevel = s.voicedLevel;
  v.unvoicedLevel = s.unvoicedLevel;
  v.voicedScale = s.voicedScale;
  v.voicedOffset = s.voicedOffset;
  v.segmentBegin = s.segmentBegin;
  v.segmentEnd = s.segmentEnd;
  v.segmentStopAtEnd = s.segmentStopAtEnd;
  v.segmentMode = s.segmentMode;
  v.periodAbs = s.periodAbs;
  v.periodRel = s.periodRel;
  v.periodVarAbs = s.periodVarAbs;
  v.periodVarRel = s.periodVarRel;
  v.periodMin = s.periodMin;
  v.periodMax = s.periodMax;
  v.durationMax = s.durationMax;
  v.delayMax = s.delayMax;
  v.resamplingMax = s.resamplingMax;
  v.resamplingMaxCents = s.resamplingMaxCents;
  v.duplicateChannels = s.duplicateChannels;
}

} // namespace lirra

// The settings of one voice on their way from the main thread to the blocks:
// the main thread's copy, which its setters change, and three snapshots of
// it. The main thread fills its own snapshot (back) and exchanges it with the
// one in the middle, marked fresh; the block at its start exchanges its own
// (front) with a fresh middle one and takes it over. Each snapshot belongs to
// one thread at a time, handed over by the exchange: nothing waits.
struct LirraVoiceShare {
  LirraVoice main;
  LirraVoice slot[3];
  int32_t middle; // a slot index, kFreshSlot added when the main thread put it there
  int32_t back;   // the main thread's slot
  int32_t front;  // the blocks' slot
};
namespace lirra {

constexpr int32_t kFreshSlot = 4;
// Output gains and delays of a share's main copy and snapshots, per channel.
constexpr int kShareArrays = 8;

// The shares of an engine's voices, after the voices in their block.
inline LirraVoiceShare *sharesOf(const LirraEngine *e)
{
  return reinterpret_cast<LirraVoiceShare *>(e->voices + e->numVoicesAllocated);
}
// The main thread's copy of voice i.
inline LirraVoice &mainVoice(const LirraEngine *e, int i)
{
  return sharesOf(e)[i].main;
}
// The active voices as the main thread sees them (the blocks change the count).
inline int activeVoices(const LirraEngine *e)
{
  return __atomic_load_n(&e->numVoicesActive, __ATOMIC_ACQUIRE);
}
// Publishes the main copy of voice i for the next block (main thread).
void publishSettings(LirraEngine *e, int i);
// Takes over the settings and requests the main thread published for voice i
// (at a block's start), when it published any since.
void takeFreshSettings(LirraEngine *e, int i);
inline void takeSettings(LirraEngine *e, int i)
{
  if (__atomic_load_n(&sharesOf(e)[i].middle, __ATOMIC_ACQUIRE) & kFreshSlot)
    takeFreshSettings(e, i);
}

// Voices addressed by a setter's index: [*begin, *end).
inline void voiceRange(const LirraEngine *e, int voice, int *begin, int *end)
{
  *begin = *end = 0;
  if (!e->voices)
    return;
  if (voice == -1) {
    *end = activeVoices(e);
  } else if (voice >= 0 && voice < e->numVoicesAllocated) {
    *begin = voice;
    *end = voice + 1;
  }
}

// Logical marker i of a source, through the ring mapping.
inline int markerStorageIndex(const LirraSource *s, int i)
{
  const int head = s->markerRingHead ? loadInt(s->markerRingHead) : 0;
  if (s->markerRingSize != 0 && head != 0 && s->markerStorage > 0) {
    int k = (head + i) % s->markerStorage;
    return k < 0 ? k + s->markerStorage : k;
  }
  return i;
}
inline double markerTime(const LirraSource *s, int i)
{
  return s
      ->markerTimes[static_cast<std::ptrdiff_t>(markerStorageIndex(s, i)) * s->markerTimesStride];
}
inline int markerCount(const LirraSource *s)
{
  if (!s->markerTimes || !s->numMarkers)
    return 0;
  const int n = loadInt(s->numMarkers);
  return n > 0 ? n : 0;
}
inline int markerRingOffset(const LirraSource *s)
{
  return s->markerRingOffset ? static_cast<int>(loadDouble(s->markerRingOffset)) : 0;
}
// The frames read in place, at most the storage the source was given.
inline int frameCount(const LirraSource *s)
{
  const int n = s->numFrames ? loadInt(s->numFrames) : 0;
  return s->storageFrames > 0 && n > s->storageFrames ? s->storageFrames : n;
}
// Ring offset of the audio in frames.
inline double ringOffsetFrames(const LirraSource *s)
{
  return s->ringTime ? loadDouble(s->ringTime) * 0.001 * s->sampleRate : 0.0;
}
inline int ringHead(const LirraSource *s)
{
  return s->ringHead ? loadInt(s->ringHead) : 0;
}

// One part of a grain's window (attack or release), applied frame by frame in
// order from `from` on: a linear ramp start + (i - from) x step, a table read
// at a 32-bit phase, or an exponential curve.
struct LirraLanePart {
  enum Kind : int32_t { linearRamp, tableRead, exponentialCurve } kind;
  int32_t from;
  double start, step;
  const double *table;
  int32_t shift;
  uint32_t phase, phaseStep;
  double value, rho, denominator;
  int32_t rising;
};

// The gain of work frame i of a part; parts of kind table and exponential
// advance, so every frame is asked for once, in order.
inline double lanePartGain(LirraLanePart &w, int i)
{
  switch (w.kind) {
  case LirraLanePart::tableRead: {
    const double g = w.table[static_cast<uint64_t>(w.phase) >> w.shift];
    w.phase += w.phaseStep;
    return g;
  }
  case LirraLanePart::exponentialCurve: {
    const double g =
        w.rising ? 1.0 + (1.0 - w.value) / w.denominator : (w.value - 1.0) / w.denominator;
    w.value *= w.rho;
    return g;
  }
  default:
    return w.start + (i - w.from) * w.step;
  }
}

} // namespace lirra

// One output channel of a long grain, rendered a block at a time
// (lirra_lane.cpp): its source frames are read, filtered and windowed in order
// as the output needs them, with the grain renderer's arithmetic.
struct LirraLane {
  // The sources block whose audio the lane reads (kept by the caller until
  // the lane ends).
  const void *sources;
  // Source frames s .. s + n - 1 (read backwards when reversed), channel `channel`.
  const float *frames;
  int64_t frameCount, cycleStart, cycleLength, first;
  int32_t channels, channel, cyclic, reverse, n;
  // Audio lent by a synthesis callback (a buffer~): asked for again through
  // the engine's laneAudio at every block, or null.
  void *audioKey;
  // A ring track: frame k lies in storage row (head + k) mod storage until the
  // ring has dropped k + 1 frames more than the `dropped` it had dropped when
  // the grain started (its ring time in ms at ringRate frames per ms).
  int64_t head, storage;
  const double *ringTime;
  const int32_t *numFrames;
  double ringRate, dropped;
  // Filter (transposed direct form II) and its state.
  int32_t filter;
  double b[3], a[2], s1, s2;
  // Window: the attack for frames below attackEnd, the release from releaseBegin.
  int32_t attackEnd, releaseBegin;
  lirra::LirraLanePart attack, release;
  // Output: channel ring, next ring index, frames before it is due, frames
  // made of M, gain, and the phase of the resampling.
  double *ring;
  int32_t ringLength, idx, lead, j, M;
  double G;
  enum Mode : int32_t { direct, oneRow, general } mode;
  const double *row;
  int64_t ip, stepInteger;
  uint32_t fraction, stepFraction;
  // Work frames made so far; the last four of them.
  int64_t next;
  double history[4];
  // Fades of resets of the outputs: output frame j is scaled by
  // 1 + (fadeBase[k] + j) x fadeStep[k] for each k below fades.
  int32_t fades;
  int32_t fadeBase[4];
  double fadeStep[4];
  // What the lane added for its last output frames (frame j at j mod the
  // length): the frames rendered ahead of the block, which a lane whose audio
  // goes away fades out.
  double tail[128];
};

namespace lirra {

// Grains with more output frames than this are rendered a block at a time.
constexpr int kLaneMinFrames = 2048;
// Lanes an engine holds.
constexpr int kMaxLanes = 512;
// Frames a lane renders ahead of the block being output: the length of its
// fade when its audio goes away.
constexpr int kLaneAhead = static_cast<int>(sizeof(LirraLane::tail) / sizeof(double));
static_assert((kLaneAhead & (kLaneAhead - 1)) == 0, "the tail's length is a power of 2");
// Output frames of long grains rendered whole in one block when no lane is
// free: grains past it are not made (counted in droppedGrains).
constexpr int64_t kWholeFramesPerBlock = 32768;

// A free lane, or null (none left, or a grain to render whole now).
LirraLane *laneTake(LirraEngine *e);
// Puts the lane taken last in flight.
void laneStart(LirraEngine *e);
// Adds the frames of every lane that fall due in the next n output frames.
void lanesRender(LirraEngine *e, int n);
// Before the ring's next `fade` frames are faded by 1 + i x step (frame i)
// and the rest cleared: each lane goes on with that fade over its frames
// within them, and ends there. A lane that already has as many fades as it
// holds adds what is left of it now (no more than the frames of its shortest
// fade), to be faded with the ring.
void lanesFade(LirraEngine *e, int fade, double step);
// Drops every lane (before the ring is cleared).
void lanesDrop(LirraEngine *e);
// 1 while a lane reads the sources block.
bool lanesRead(const LirraEngine *e, const void *sources);

// Renders one grain (see lirra_grain.cpp); returns its clipped duration.
double makeGrain(LirraEngine *e, LirraVoice *v, LirraGrainParams *p, const LirraSource *src,
                 int withVariations, int centered, double position, double positionVar,
                 double offset, double duration, double attackAbs, double attackRel,
                 double releaseAbs, double releaseRel, double gain, double resampling);

// Chooses the source segment of a grain by synthesis mode and renders it;
// returns the period to the next grain (kNone: no grain possible).
double synthGrain(LirraEngine *e, LirraVoice *v, LirraGrainParams *p, int sourceIndex,
                  int markerIndex, double position);

// The same with the source record given (index si, already clipped).
double synthGrainFrom(LirraEngine *e, LirraVoice *v, LirraGrainParams *p, int si,
                      const LirraSource *src, int markerIndex, double position);

// Ring length for the given limits: room for the block, the look-ahead, grain
// and output delays and the longest resampled grain.
double ringLengthFor(int maxDuration, int maxDelay, int blockSize, double maxResampling);

} // namespace lirra

#endif
