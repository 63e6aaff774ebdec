// Records, allocation, sources, marker searches, setters and getters.
#include "lirra_internal.h"

#include "lirra/lirra_interpol.h"
#include "lirra/lirra_random.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace lirra;

static_assert(offsetof(LirraGrainParams, gains) > offsetof(LirraGrainParams, channelOffset),
              "a request copies the fields up to channelOffset, then its own arrays");
static_assert(offsetof(LirraGrainParams, delays) ==
                  offsetof(LirraGrainParams, gains) + sizeof(double *),
              "gains and delays follow the copied block");
static_assert(alignof(LirraSource) <= LIRRA_SOURCES_OFFSET,
              "source records follow the block's count aligned");
static_assert(sizeof(int32_t) == 4, "32-bit record fields");

namespace {

constexpr size_t kParamsCopySize = offsetof(LirraGrainParams, channelOffset) + sizeof(int32_t);

void *defaultMemAllocFun(void *ptr, size_t size, int, void *)
{
  if (size == 0) {
    std::free(ptr);
    return nullptr;
  }
  return ptr ? std::realloc(ptr, size) : std::malloc(size);
}

void release(LirraEngine *e, void **block, int tag)
{
  if (*block)
    e->memFun(*block, 0, tag, e->memUserData);
  *block = nullptr;
}

// A fresh block of `bytes` (the old one freed first); null when it fails or
// when bytes is 0.
void *fresh(LirraEngine *e, void **block, size_t bytes, int tag)
{
  release(e, block, tag);
  if (bytes == 0)
    return nullptr;
  *block = e->memFun(nullptr, bytes, tag, e->memUserData);
  return *block;
}

double centsOf(double ratio)
{
  return ratio > 0.0 && ratio != 1.0 ? 1200.0 * std::log2(ratio) : 0.0;
}

void setVoiceDefaults(const LirraEngine *e, LirraVoice *v, int index)
{
  double *gains = v->params.gains, *delays = v->params.delays;
  LirraGrainParams *queue = v->queue;
  const int32_t queueLength = v->queueLength;
  std::memset(v, 0, sizeof *v);
  v->index = index;
  v->microTiming = 1;
  v->centeredGrains = 1;
  v->repeatMarkers = 1;
  v->synchronousTDI = 1;
  v->voicedOverlap = 1.0;
  v->unvoicedOverlap = 4.0;
  v->voicedLevel = 1.0;
  v->unvoicedLevel = 0.2511886431500606;
  v->voicedScale = 1.0;
  v->lastPeriodRel = 1.0;
  v->periodRel = 1.0;
  v->periodMin = 2.0;
  v->periodMax = kPeriodMaxDefault;
  v->durationMax = e->maxDuration;
  v->delayMax = e->maxDelay;
  v->resamplingMax = e->maxResampling;
  v->resamplingMaxCents = e->maxResampling >= 0.0 ? centsOf(e->maxResampling) : 0.0;
  LirraGrainParams &p = v->params;
  p.durationRel = 1.0;
  p.attackRel = 0.5;
  p.releaseRel = 0.5;
  p.attackCurve = 10.0;
  p.releaseCurve = 10.0;
  p.resampling = 1.0;
  p.gain = 1.0;
  p.filterFreq = 0.5;
  p.filterQ = 1.0;
  p.filterGain = 1.0;
  p.gains = gains;
  p.delays = delays;
  v->queue = queue;
  v->queueLength = queueLength;
  v->filterB[0] = 1.0;
  v->nextOnset = kNone;
  v->grainPosition = -1.0;
  v->lastSourceIndex = -1;
  v->lastMarkerIndex = -1;
  v->lastSegmentPosition = kNone;
  v->markerHint = -1.0;
  publishVoiceState(*v);
}

LirraSource *sourceAt(const LirraEngine *e, int i)
{
  // One load of the block: the audio thread may install another meanwhile,
  // and the records and their count are those of one block.
  void *b = __atomic_load_n(&e->sourceArray, __ATOMIC_ACQUIRE);
  return b && i >= 0 && i < static_cast<const LirraSourceBlock *>(b)->numSources
             ? LIRRA_SOURCE_BLOCK_SOURCES(b) + i
             : nullptr;
}

void updateMarkerScale(LirraSource *s)
{
  s->framesPerMarkerUnit = s->markerTimeUnit * s->sampleRate;
  s->markerUnitsPerFrame = s->framesPerMarkerUnit != 0.0 ? 1.0 / s->framesPerMarkerUnit : 0.0;
}

// A setter: changes the main thread's copy of each voice addressed and
// publishes it.
template <class F> void forVoices(LirraEngine *e, int voice, F f)
{
  int b, en;
  voiceRange(e, voice, &b, &en);
  for (int i = b; i < en; ++i) {
    f(mainVoice(e, i));
    publishSettings(e, i);
  }
}

// The voices the blocks run, for what acts on them directly.
template <class F> void forLiveVoices(LirraEngine *e, int voice, F f)
{
  int b, en;
  voiceRange(e, voice, &b, &en);
  for (int i = b; i < en; ++i)
    f(e->voices[i]);
}

int voiceIndex(const LirraEngine *e, int voice)
{
  if (!e->voices || e->numVoicesAllocated <= 0)
    return -1;
  return voice >= 0 && voice < e->numVoicesAllocated ? voice : 0;
}

// The output gains and delays of `src` into the arrays `dst` has.
void copyChannels(const LirraGrainParams &dst, const LirraGrainParams &src, size_t nc)
{
  if (dst.gains && src.gains)
    std::memcpy(dst.gains, src.gains, nc * sizeof(double));
  if (dst.delays && src.delays)
    std::memcpy(dst.delays, src.delays, nc * sizeof(double));
}

// A copy of a voice's settings into another record, which keeps its own
// output gain and delay arrays (and queue).
void copyVoice(LirraVoice &dst, const LirraVoice &src, size_t nc)
{
  double *gains = dst.params.gains, *delays = dst.params.delays;
  LirraGrainParams *queue = dst.queue;
  const int32_t queueLength = dst.queueLength;
  dst = src;
  dst.params.gains = gains;
  dst.params.delays = delays;
  dst.queue = queue;
  dst.queueLength = queueLength;
  copyChannels(dst.params, src.params, nc);
}

// The main thread's view of whether voice i plays: a request not taken yet,
// else the state the last block published.
bool playingNow(const LirraEngine *e, int i)
{
  const LirraVoice &m = mainVoice(e, i);
  const LirraVoiceState st = publishedVoiceState(e->voices[i]);
  return m.requests.play != st.playRequests ? m.playRequest != 0 : st.playing != 0;
}

// A filter setting changed: the next grain computes its coefficients.
void filterChange(LirraVoice &v)
{
  v.params.filterChanged = 1;
  ++v.requests.filter;
}

std::once_flag processInit;

} // namespace

namespace lirra {

void publishSettings(LirraEngine *e, int i)
{
  LirraVoiceShare &sh = sharesOf(e)[i];
  copyVoice(sh.slot[sh.back], sh.main, static_cast<size_t>(e->numChannels));
  sh.back = __atomic_exchange_n(&sh.middle, sh.back | kFreshSlot, __ATOMIC_ACQ_REL) & 3;
}

void takeFreshSettings(LirraEngine *e, int i)
{
  LirraVoiceShare &sh = sharesOf(e)[i];
  sh.front = __atomic_exchange_n(&sh.middle, sh.front, __ATOMIC_ACQ_REL) & 3;
  const LirraVoice &s = sh.slot[sh.front];
  LirraVoice &v = e->voices[i];
  const LirraVoiceRequests &q = s.requests;
  LirraVoiceRequests &t = v.requests;
  // A period change keeps the period in effect until the next onset moves.
  if (q.varMetro != t.varMetro)
    v.periodChanged = 0;
  if (q.period != t.period) {
    if (!v.periodChanged) {
      v.lastPeriodAbs = v.periodAbs;
      v.lastPeriodRel = v.periodRel;
    }
    v.periodChanged = q.periodClear != q.period;
  }
  copyVoiceSettings(v, s);
  v.segmentSpeedRequest = s.segmentSpeedRequest;
  v.playRequest = s.playRequest;
  // The grain parameters; the trigger flag, which the blocks clear, only when
  // it was set or cleared since, and the filter computed afresh after a change.
  const int32_t force = q.force != t.force ? s.params.forceTrigger : v.params.forceTrigger;
  const int32_t filter = q.filter != t.filter ? 1 : v.params.filterChanged;
  double *gains = v.params.gains, *delays = v.params.delays;
  v.params = s.params;
  v.params.gains = gains;
  v.params.delays = delays;
  v.params.forceTrigger = force;
  v.params.filterChanged = filter;
  copyChannels(v.params, s.params, static_cast<size_t>(e->numChannels));
  // The requests, with the settings they came with.
  if (q.source != t.source)
    v.sourceChanged = 1;
  if (q.position != t.position)
    v.positionChanged = 1;
  if (q.speed != t.speed)
    v.speedChanged = 1;
  if (q.play != t.play) {
    if (s.playRequest) {
      if (!v.playing)
        v.playStarted = 1;
      v.playing = 1;
    } else {
      v.playStarted = 0;
      v.playing = 0;
    }
  }
  if (q.resync != t.resync && v.playing)
    v.playStarted = 1;
  t = q;
}

double ringLengthFor(int D, int L, int B, double R)
{
  // Look-ahead up to D, grain plus output delay up to 2 L, a D-frame grain at
  // ratio R, the block, and the interpolation's run-out.
  return std::ceil(static_cast<double>(B) + D + 2.0 * L + D * R) + 4.0;
}

} // namespace lirra

extern "C" {

// ---- life cycle

void lirra_init(LirraEngine *e, LirraMemFun memFun, void *memUserData, int numChannels,
                int numVoices, int queueLength)
{
  std::call_once(processInit, [] {
    interpol_init();
    random_init();
  });
  std::memset(e, 0, sizeof *e);
  e->memFun = memFun ? memFun : defaultMemAllocFun;
  e->memUserData = memFun ? memUserData : nullptr;
  e->grainTime = kNone;
  e->maxDuration = -1;
  e->maxDelay = -1;
  e->maxResampling = -DBL_MAX;
  e->numChannels = numChannels > 0 ? numChannels : 1;
  e->sampleRate = 1.0;
  lirra_reallocVoices(e, numVoices, queueLength);
}

void lirra_deinit(LirraEngine *e)
{
  if (!e->memFun)
    return;
  release(e, reinterpret_cast<void **>(&e->workBuffer), lirra_memWorkBuffer);
  e->grainData = nullptr;
  release(e, reinterpret_cast<void **>(&e->ring), lirra_memRing);
  e->ringLength = 0;
  release(e, reinterpret_cast<void **>(&e->queueBlock), lirra_memQueues);
  release(e, reinterpret_cast<void **>(&e->channelBlock), lirra_memChannels);
  release(e, reinterpret_cast<void **>(&e->voices), lirra_memVoices);
  e->numVoicesAllocated = e->numVoicesActive = e->numVoices = 0;
  release(e, reinterpret_cast<void **>(&e->lanes), lirra_memLanes);
  e->numLanes = e->maxLanes = 0;
}

void lirra_reallocVoices(LirraEngine *e, int numVoices, int queueLength)
{
  const int V = numVoices > 0 ? numVoices : 0;
  const int Q = queueLength > 2 ? queueLength : 2;
  const size_t nc = static_cast<size_t>(e->numChannels);
  // The voices, then their shares.
  LirraVoice *voices = static_cast<LirraVoice *>(
      fresh(e, reinterpret_cast<void **>(&e->voices),
            V * (sizeof(LirraVoice) + sizeof(LirraVoiceShare)), lirra_memVoices));
  static_assert(sizeof(LirraVoice) % alignof(LirraVoiceShare) == 0, "shares follow aligned");
  LirraVoiceShare *shares = voices ? reinterpret_cast<LirraVoiceShare *>(voices + V) : nullptr;
  if (!voices) {
    release(e, reinterpret_cast<void **>(&e->queueBlock), lirra_memQueues);
    release(e, reinterpret_cast<void **>(&e->channelBlock), lirra_memChannels);
    e->numVoicesAllocated = e->numVoicesActive = e->numVoices = 0;
    return;
  }
  LirraGrainParams *queues = static_cast<LirraGrainParams *>(
      fresh(e, reinterpret_cast<void **>(&e->queueBlock),
            static_cast<size_t>(V) * Q * sizeof(LirraGrainParams), lirra_memQueues));
  // Per voice: its own gains and delays, those of each queue entry, and those
  // of its share's main copy and snapshots.
  const size_t perVoice = (2 * static_cast<size_t>(Q) + 2 + kShareArrays) * nc;
  double *channels = static_cast<double *>(fresh(e, reinterpret_cast<void **>(&e->channelBlock),
                                                 V * perVoice * sizeof(double), lirra_memChannels));
  if (queues)
    std::memset(queues, 0, static_cast<size_t>(V) * Q * sizeof(LirraGrainParams));
  for (int v = 0; v < V; ++v) {
    LirraVoice *voice = voices + v;
    voice->params.gains = voice->params.delays = nullptr;
    voice->queue = nullptr;
    voice->queueLength = 0;
    if (channels) {
      double *slice = channels + v * perVoice;
      voice->params.gains = slice;
      voice->params.delays = slice + nc;
      for (size_t c = 0; c < nc; ++c) {
        slice[c] = 1.0;
        slice[nc + c] = 0.0;
      }
      if (queues) {
        voice->queue = queues + static_cast<size_t>(v) * Q;
        voice->queueLength = Q;
        for (int q = 0; q < Q; ++q) {
          voice->queue[q].gains = slice + (2 + 2 * static_cast<size_t>(q)) * nc;
          voice->queue[q].delays = slice + (3 + 2 * static_cast<size_t>(q)) * nc;
        }
      }
    }
    setVoiceDefaults(e, voice, v);
    LirraVoiceShare &sh = shares[v];
    LirraVoice *copies[4] = {&sh.main, sh.slot, sh.slot + 1, sh.slot + 2};
    for (int k = 0; k < 4; ++k) {
      LirraVoice &c = *copies[k];
      std::memset(&c, 0, sizeof c);
      if (channels) {
        double *slice = channels + v * perVoice + (2 + 2 * static_cast<size_t>(Q) + 2 * k) * nc;
        c.params.gains = slice;
        c.params.delays = slice + nc;
      }
      copyVoice(c, *voice, nc);
      c.queue = nullptr;
      c.queueLength = 0;
    }
    sh.middle = 0;
    sh.back = 1;
    sh.front = 2;
  }
  e->numVoicesAllocated = e->numVoicesActive = e->numVoices = V;
}

void lirra_reallocBuffers(LirraEngine *e, int maxDuration, int maxDelay, int blockSize,
                          double maxResampling, double sampleRate)
{
  const int D = maxDuration > 0 ? maxDuration : 0;
  const int L = maxDelay > 0 ? maxDelay : 0;
  const int B = blockSize > 0 ? blockSize : 1;
  const double R = maxResampling > 1.0 && std::isfinite(maxResampling) ? maxResampling : 1.0;
  const size_t nc = static_cast<size_t>(e->numChannels);

  const size_t workBytes = (static_cast<size_t>(D) + 7) * nc * sizeof(double);
  double *work = static_cast<double *>(
      fresh(e, reinterpret_cast<void **>(&e->workBuffer), workBytes, lirra_memWorkBuffer));
  if (work)
    std::memset(work, 0, workBytes);
  e->grainData = work ? work + 3 * nc : nullptr;
  e->grainFrameCount = e->grainChannelCount = 0;
  e->grainEndFraction = e->grainSpan = 0.0;
  e->grainTime = kNone;
  e->grainTimePending = 0;

  const double length = ringLengthFor(D, L, B, R);
  e->ringLength = 0;
  if (length * static_cast<double>(nc) < 1099511627776.0 && length < 2147483647.0) {
    const size_t bytes = static_cast<size_t>(length) * nc * sizeof(double);
    if (double *ring = static_cast<double *>(
            fresh(e, reinterpret_cast<void **>(&e->ring), bytes, lirra_memRing))) {
      std::memset(ring, 0, bytes);
      e->ringLength = static_cast<int32_t>(length);
    }
  } else {
    release(e, reinterpret_cast<void **>(&e->ring), lirra_memRing);
  }
  e->ringRead = 0;
  e->resetRequested = 0;
  e->numLanes = 0;
  e->maxLanes = 0;
  if (fresh(e, reinterpret_cast<void **>(&e->lanes), lirra::kMaxLanes * sizeof(LirraLane),
            lirra_memLanes))
    e->maxLanes = lirra::kMaxLanes;
  e->sampleRate = sampleRate;
  e->blockSize = B;
  e->maxDuration = D;
  e->maxDelay = L;
  e->maxResampling = R;
  e->maxResamplingCents = centsOf(R);
  // No block runs: the voices and their main copies alike.
  for (int i = 0; i < e->numVoicesAllocated; ++i) {
    for (LirraVoice *p : {&e->voices[i], &mainVoice(e, i)}) {
      LirraVoice &v = *p;
      if (v.durationMax < 0 || v.durationMax > D)
        v.durationMax = D;
      if (v.delayMax < 0 || v.delayMax > L)
        v.delayMax = L;
      if (v.resamplingMax < 0.0 || v.resamplingMax > e->maxResampling)
        v.resamplingMax = e->maxResampling;
      if (v.resamplingMaxCents < 1.0 || v.resamplingMaxCents > e->maxResamplingCents)
        v.resamplingMaxCents = e->maxResamplingCents;
    }
    e->voices[i].queueRead = e->voices[i].queueWrite = 0;
    publishSettings(e, i);
  }
}

void lirra_setSources(LirraEngine *e, void *block)
{
  // Long grains still sounding keep the block they started with (their lanes
  // hold its frames), so they sound out block by block. The getters of other
  // threads read the records through sourceArray alone.
  __atomic_store_n(&e->sourceArray, block, __ATOMIC_RELEASE);
  if (block) {
    const int32_t n = static_cast<LirraSourceBlock *>(block)->numSources;
    e->sources = LIRRA_SOURCE_BLOCK_SOURCES(block);
    e->numSources = n > 0 ? n : 0;
  } else {
    e->sources = nullptr;
    e->numSources = 0;
  }
  for (int i = 0; i < e->numVoicesAllocated; ++i) {
    e->voices[i].lastSourceIndex = -1;
    e->voices[i].markerHint = -1.0;
    publishVoiceState(e->voices[i]);
  }
}

int lirra_sourcesInUse(const LirraEngine *e, const void *block)
{
  return block && lirra::lanesRead(e, block) ? 1 : 0;
}

void lirra_resetQueues(LirraEngine *e)
{
  for (int i = 0; i < e->numVoicesActive; ++i)
    e->voices[i].queueRead = e->voices[i].queueWrite = 0;
}

void lirra_resetOutputs(LirraEngine *e, double fadeTime)
{
  // Stored before the flag that hands it over.
  double f = fadeTime > 0.0 ? fadeTime : 0.0;
  __atomic_store(&e->resetFadeTime, &f, __ATOMIC_RELAXED);
  raiseFlag(&e->resetRequested);
}

double lirra_getTime(const LirraEngine *e)
{
  return e->time;
}

double lirra_getEndTime(const LirraEngine *e)
{
  return e->endTime;
}

// ---- sources

void lirraSource_setAudioFrames(LirraSource *s, float *frames, int32_t *numFramesPtr, int numFrames,
                                int channels, int cycleStart, int ringSize, int storageFrames,
                                int ringHead, int32_t *ringHeadPtr, double ringTime,
                                double *ringTimePtr, double sampleRate, void *userData)
{
  s->frames = frames;
  s->numFramesOwn = numFrames;
  s->numFrames = numFramesPtr ? numFramesPtr : &s->numFramesOwn;
  s->ringHeadOwn = ringHead;
  s->ringHead = ringHeadPtr ? ringHeadPtr : &s->ringHeadOwn;
  s->ringTimeOwn = ringTime;
  s->ringTime = ringTimePtr ? ringTimePtr : &s->ringTimeOwn;
  s->channels = channels > 0 ? channels : 1;
  s->cycleStart = cycleStart > 0 ? cycleStart : 0;
  s->ringSize = ringSize;
  s->storageFrames = storageFrames;
  s->sampleRate = sampleRate;
  s->audioUserData = userData;
  updateMarkerScale(s);
}

void lirraSource_setMarkerTable(LirraSource *s, double *markerTimes, int timesStride,
                                float *columnA, int columnAStride, float *columnB,
                                int columnBStride, int32_t *numMarkersPtr, int numMarkers,
                                double markerTimeUnit, int markerRingSize, int markerStorage,
                                int markerRingHead, int32_t *markerRingHeadPtr,
                                double markerRingOffset, double *markerRingOffsetPtr,
                                void *userData)
{
  s->markerTimes = markerTimes;
  s->markerTimesStride = timesStride;
  s->markerColumnA = columnA;
  s->markerColumnAStride = columnAStride;
  s->markerColumnB = columnB;
  s->markerColumnBStride = columnBStride;
  s->numMarkersOwn = numMarkers;
  s->numMarkers = numMarkersPtr ? numMarkersPtr : &s->numMarkersOwn;
  s->markerTimeUnit = markerTimeUnit;
  s->markerRingSize = markerRingSize;
  s->markerStorage = markerStorage;
  s->markerRingHeadOwn = markerRingHead;
  s->markerRingHead = markerRingHeadPtr ? markerRingHeadPtr : &s->markerRingHeadOwn;
  s->markerRingOffsetOwn = markerRingOffset;
  s->markerRingOffset = markerRingOffsetPtr ? markerRingOffsetPtr : &s->markerRingOffsetOwn;
  s->markerUserData = userData;
  updateMarkerScale(s);
}

void lirra_setSourceAudioFrames(LirraEngine *e, int i, float *frames, int32_t *numFramesPtr,
                                int numFrames, int channels, int cycleStart, int ringSize,
                                int storageFrames, int ringHead, int32_t *ringHeadPtr,
                                double ringTime, double *ringTimePtr, double sampleRate,
                                void *userData)
{
  if (LirraSource *s = sourceAt(e, i))
    lirraSource_setAudioFrames(s, frames, numFramesPtr, numFrames, channels, cycleStart, ringSize,
                               storageFrames, ringHead, ringHeadPtr, ringTime, ringTimePtr,
                               sampleRate, userData);
}

void lirra_setSourceMarkerTable(LirraEngine *e, int i, double *markerTimes, int timesStride,
                                float *columnA, int columnAStride, float *columnB,
                                int columnBStride, int32_t *numMarkersPtr, int numMarkers,
                                double markerTimeUnit, int markerRingSize, int markerStorage,
                                int markerRingHead, int32_t *markerRingHeadPtr,
                                double markerRingOffset, double *markerRingOffsetPtr,
                                void *userData)
{
  if (LirraSource *s = sourceAt(e, i))
    lirraSource_setMarkerTable(s, markerTimes, timesStride, columnA, columnAStride, columnB,
                               columnBStride, numMarkersPtr, numMarkers, markerTimeUnit,
                               markerRingSize, markerStorage, markerRingHead, markerRingHeadPtr,
                               markerRingOffset, markerRingOffsetPtr, userData);
}

int lirra_getSourceNumFrames(const LirraEngine *e, int i)
{
  const LirraSource *s = sourceAt(e, i);
  return s ? frameCount(s) : 0;
}

int lirra_getSourceNumMarkers(const LirraEngine *e, int i)
{
  const LirraSource *s = sourceAt(e, i);
  return s && s->numMarkers ? loadInt(s->numMarkers) : 0;
}

double lirra_getSourceSampleRate(const LirraEngine *e, int i)
{
  const LirraSource *s = sourceAt(e, i);
  return s ? s->sampleRate : 0.0;
}

void *lirra_getSourceAudioUserData(const LirraEngine *e, int i)
{
  const LirraSource *s = sourceAt(e, i);
  return s ? s->audioUserData : nullptr;
}

void *lirra_getSourceMarkerUserData(const LirraEngine *e, int i)
{
  const LirraSource *s = sourceAt(e, i);
  return s ? s->markerUserData : nullptr;
}

int lirraSource_markerAtOrBefore(const LirraSource *s, double P, int hint, double *timeFrames)
{
  const int n = markerCount(s);
  const int off = markerRingOffset(s);
  const double x = (P + 0.5) * s->markerUnitsPerFrame;
  if (n <= 0 || std::isnan(x) || x < markerTime(s, 0)) {
    if (timeFrames)
      *timeFrames = -DBL_MAX * s->framesPerMarkerUnit;
    return -1 + off;
  }
  const double tLast = markerTime(s, n - 1);
  int i;
  if (x >= tLast) {
    i = n - 1;
  } else {
    i = hint - off;
    if (i < 0 || i >= n - 1) {
      const double t0 = markerTime(s, 0);
      const double guess = (x - t0) * (n - 1) / (tLast - t0);
      i = guess > 0.0 ? (guess < n - 2 ? static_cast<int>(guess) : n - 2) : 0;
    }
    while (i + 1 < n - 1 && x >= markerTime(s, i + 1))
      ++i;
    while (i > 0 && x < markerTime(s, i))
      --i;
  }
  if (timeFrames)
    *timeFrames = markerTime(s, i) * s->framesPerMarkerUnit;
  return i + off;
}

int lirraSource_markerAtOrAfter(const LirraSource *s, double P, int hint, double *timeFrames)
{
  const int n = markerCount(s);
  const int off = markerRingOffset(s);
  const double x = (P - 0.5) * s->markerUnitsPerFrame;
  if (n <= 0 || std::isnan(x) || x >= markerTime(s, n - 1)) {
    if (timeFrames)
      *timeFrames = DBL_MAX;
    return n + off;
  }
  const double t0 = markerTime(s, 0);
  int i;
  if (x <= t0) {
    i = 0;
  } else {
    i = hint - off;
    if (i < 0 || i >= n) {
      const double guess = (x - t0) * (n - 1) / (markerTime(s, n - 1) - t0) + 0.5;
      i = guess > 1.0 ? (guess < n - 1 ? static_cast<int>(guess) : n - 1) : 1;
    }
    while (i < n - 1 && x > markerTime(s, i))
      ++i;
    while (i > 1 && x <= markerTime(s, i - 1))
      --i;
  }
  if (timeFrames)
    *timeFrames = markerTime(s, i) * s->framesPerMarkerUnit;
  return i + off;
}

int lirra_getSourceMarkerIndex(const LirraEngine *e, int i, int startIndex, double position)
{
  const LirraSource *s = sourceAt(e, i);
  if (!s || markerCount(s) == 0)
    return startIndex;
  return lirraSource_markerAtOrBefore(s, position, startIndex, nullptr);
}

double lirra_getSourceMarkerTime(const LirraEngine *e, int i, int markerIndex)
{
  const LirraSource *s = sourceAt(e, i);
  const int n = s ? markerCount(s) : 0;
  if (n == 0)
    return 0.0;
  int k = markerIndex % n;
  if (k < 0)
    k += n;
  if (s->markerRingSize != 0 && s->markerRingHead && loadInt(s->markerRingHead) != 0) {
    k -= markerRingOffset(s);
    if (k < 0)
      k = 0;
  }
  return markerTime(s, k);
}

double lirra_getSourceMarkerInterTime(const LirraEngine *e, int i, int *markerIndex,
                                      double position)
{
  const LirraSource *s = sourceAt(e, i);
  const int n = s ? markerCount(s) : 0;
  if (n == 0)
    return 0.0;
  const int off = markerRingOffset(s);
  int k = lirraSource_markerAtOrBefore(s, position, markerIndex ? *markerIndex : -1, nullptr) - off;
  if (n < 2) {
    // A single marker has no interval.
    if (markerIndex)
      *markerIndex = off;
    return 0.0;
  }
  k = k < 0 ? 0 : (k > n - 2 ? n - 2 : k);
  if (markerIndex)
    *markerIndex = k + off;
  return (markerTime(s, k + 1) - markerTime(s, k)) * s->framesPerMarkerUnit;
}

// ---- voice parameters

void lirra_setNumVoices(LirraEngine *e, int count)
{
  __atomic_store_n(&e->numVoices,
                   count < 0 ? 0 : (count > e->numVoicesAllocated ? e->numVoicesAllocated : count),
                   __ATOMIC_RELEASE);
}

void lirra_setSynthMode(LirraEngine *e, int voice, int mode)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.synthMode = mode; });
}

void lirra_setCallback(LirraEngine *e, int voice, LirraSynthCallback callback, void *userData)
{
  forLiveVoices(e, voice, [&](LirraVoice &v) {
    v.callback = callback;
    v.callbackUserData = userData;
  });
}

void lirra_setWindowTables(LirraEngine *e, int voice, int windowType, double *attackTable,
                           double *releaseTable, int tableBits)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.windowType = windowType;
    v.attackTable = attackTable;
    v.releaseTable = releaseTable;
    v.windowTableBits = tableBits;
  });
}

#define LIRRA_FLAG_SETTER(name, field)                                                             \
  void name(LirraEngine *e, int voice, int on)                                                     \
  {                                                                                                \
    forVoices(e, voice, [&](LirraVoice &v) { v.field = on != 0; });                                \
  }
LIRRA_FLAG_SETTER(lirra_setCyclic, cyclic)
LIRRA_FLAG_SETTER(lirra_setMicroTiming, microTiming)
LIRRA_FLAG_SETTER(lirra_setCenteredGrains, centeredGrains)
LIRRA_FLAG_SETTER(lirra_setRepeatMarkers, repeatMarkers)
LIRRA_FLAG_SETTER(lirra_setSynchronousTDI, synchronousTDI)
LIRRA_FLAG_SETTER(lirra_setDuplicateChannels, duplicateChannels)
LIRRA_FLAG_SETTER(lirra_setReverse, params.reverse)
#undef LIRRA_FLAG_SETTER

void lirra_setForceTrigger(LirraEngine *e, int voice, int on)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.params.forceTrigger = on != 0;
    ++v.requests.force;
  });
}

void lirra_setVarMetro(LirraEngine *e, int voice, int on)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.varMetro = on != 0;
    // A period change not taken yet no longer moves the next onset.
    ++v.requests.varMetro;
    v.requests.periodClear = v.requests.period;
  });
}

void lirra_setAdvance(LirraEngine *e, int voice, double frames)
{
  double a = clip(frames, 0.0, e->maxDuration);
  forLiveVoices(e, voice, [&](LirraVoice &v) { __atomic_store(&v.advance, &a, __ATOMIC_RELAXED); });
}

void lirra_setDurationMax(LirraEngine *e, int voice, double frames)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.durationMax = static_cast<int32_t>(clip(frames, 0.0, e->maxDuration));
  });
}

void lirra_setDelayMax(LirraEngine *e, int voice, double frames)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.delayMax = static_cast<int32_t>(clip(frames, 0.0, e->maxDelay));
  });
}

void lirra_setResamplingMax(LirraEngine *e, int voice, double cents)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    const double c = clip(cents, 0.0, e->maxResamplingCents);
    v.resamplingMaxCents = c;
    v.resamplingMax = std::pow(2.0, c / 1200.0);
  });
}

void lirra_setPeriodMinMax(LirraEngine *e, int voice, double min, double max)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.periodMin = min > 0.0 ? min : 0.0;
    v.periodMax = max <= 0.0 ? kPeriodMaxDefault : (max > v.periodMin ? max : v.periodMin);
  });
}

void lirra_setPeriod(LirraEngine *e, int voice, double absolute, double relative)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.periodAbs = absolute;
    v.periodRel = relative;
    ++v.requests.period;
  });
}

void lirra_setFrequency(LirraEngine *e, int voice, double hz)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.periodAbs = hz > 0.0 ? e->sampleRate / hz : 0.0; });
}

void lirra_setTransposition(LirraEngine *e, int voice, double cents)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.periodAbs = 0.0;
    v.periodRel = std::pow(2.0, -cents / 1200.0);
  });
}

void lirra_setPeriodVar(LirraEngine *e, int voice, double absolute, double relative)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.periodVarAbs = absolute;
    v.periodVarRel = relative;
  });
}

void lirra_setSynchronousOverlap(LirraEngine *e, int voice, double voiced, double unvoiced)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.voicedOverlap = voiced > 0.0 ? voiced : 0.0;
    v.unvoicedOverlap = unvoiced > 0.0 ? unvoiced : 0.0;
  });
}

void lirra_setSynchronousVoicedLevel(LirraEngine *e, int voice, double db)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.voicedLevel = std::pow(10.0, db / 20.0); });
}

void lirra_setSynchronousUnvoicedLevel(LirraEngine *e, int voice, double db)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.unvoicedLevel = std::pow(10.0, db / 20.0); });
}

void lirra_setSynchronousVoicedScaling(LirraEngine *e, int voice, double scale, double offset)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.voicedScale = scale;
    v.voicedOffset = offset;
  });
}

void lirra_setSynchronousVoicedMinMax(LirraEngine *e, int voice, double min, double max)
{
  if (!(max != min))
    return; // no range to map
  forVoices(e, voice, [&](LirraVoice &v) {
    v.voicedScale = 1.0 / (max - min);
    v.voicedOffset = -min / (max - min);
  });
}

// The marker search hint is the blocks' own, dropped there when the source
// changed.
void lirra_setSourceIndex(LirraEngine *e, int voice, int index)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.params.sourceIndex = index;
    ++v.requests.source;
  });
}

void lirra_setMarkerIndex(LirraEngine *e, int voice, int index)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.markerIndex = index; });
}

// A position comes with its marker index (the marker at the position).
void lirra_setPosition(LirraEngine *e, int voice, double frames)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.params.markerIndex = -1;
    v.params.position = frames;
    ++v.requests.position;
  });
}

void lirra_setPositionVar(LirraEngine *e, int voice, double frames)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.positionVar = std::fabs(frames); });
}

void lirra_setForceTimePosition(LirraEngine *e, int voice, int value)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    const int old = v.params.forceTimePosition;
    v.params.forceTimePosition = value;
    if (value != old)
      ++v.requests.position;
  });
}

#define LIRRA_PAIR_SETTER(name, a, b)                                                              \
  void name(LirraEngine *e, int voice, double absolute, double relative)                           \
  {                                                                                                \
    forVoices(e, voice, [&](LirraVoice &v) {                                                       \
      v.params.a = absolute;                                                                       \
      v.params.b = relative;                                                                       \
    });                                                                                            \
  }
LIRRA_PAIR_SETTER(lirra_setDuration, durationAbs, durationRel)
LIRRA_PAIR_SETTER(lirra_setDurationVar, durationVarAbs, durationVarRel)
LIRRA_PAIR_SETTER(lirra_setAttack, attackAbs, attackRel)
LIRRA_PAIR_SETTER(lirra_setRelease, releaseAbs, releaseRel)
#undef LIRRA_PAIR_SETTER

void lirra_setOffset(LirraEngine *e, int voice, double frames)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.offset = frames; });
}

void lirra_setAttackCurve(LirraEngine *e, int voice, float curve)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.attackCurve = curve; });
}

void lirra_setReleaseCurve(LirraEngine *e, int voice, float curve)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.releaseCurve = curve; });
}

void lirra_setResampling(LirraEngine *e, int voice, double cents)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    const double c = clip(cents, -v.resamplingMaxCents, v.resamplingMaxCents);
    v.params.resampling = std::pow(2.0, c / 1200.0);
  });
}

void lirra_setResamplingVar(LirraEngine *e, int voice, double cents)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.params.resamplingVar = clip(cents, -v.resamplingMaxCents, v.resamplingMaxCents);
  });
}

void lirra_setGain(LirraEngine *e, int voice, double gain)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.gain = gain; });
}

void lirra_setLevel(LirraEngine *e, int voice, double db)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.gain = std::pow(10.0, db / 20.0); });
}

void lirra_setLevelVar(LirraEngine *e, int voice, double db)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.levelVar = db; });
}

void lirra_setDelay(LirraEngine *e, int voice, double frames)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.delay = clip(frames, 0.0, v.delayMax); });
}

void lirra_setFilterMode(LirraEngine *e, int voice, int mode)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    if (mode == 0) {
      v.params.filterMode = 0;
      return;
    }
    const bool changed = mode != v.params.filterMode;
    v.params.filterMode = mode;
    if (changed)
      filterChange(v);
  });
}

void lirra_setFilterFreq(LirraEngine *e, int voice, double freq)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.params.filterFreq = freq;
    filterChange(v);
  });
}

void lirra_setFilterQ(LirraEngine *e, int voice, double q)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.params.filterQ = q;
    filterChange(v);
  });
}

void lirra_setFilterGain(LirraEngine *e, int voice, double db)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    const double bounded = db == db ? clip(db, -kMaxFilterGainDb, kMaxFilterGainDb) : 0.0;
    v.params.filterGain = std::pow(10.0, bounded / 20.0);
    filterChange(v);
  });
}

void lirra_setFilterFreqVar(LirraEngine *e, int voice, double var)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.filterFreqVar = var; });
}

void lirra_setFilterQVar(LirraEngine *e, int voice, double var)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.filterQVar = var; });
}

void lirra_setOutputChannelOffset(LirraEngine *e, int voice, int channel)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.params.channelOffset = channel; });
}

int lirra_setOutputGain(LirraEngine *e, int voice, int channel, double gain)
{
  const int c = channel < 0 ? 0 : (channel >= e->numChannels ? e->numChannels - 1 : channel);
  forVoices(e, voice, [&](LirraVoice &v) {
    if (v.params.gains)
      v.params.gains[c] = gain;
  });
  return c;
}

int lirra_setOutputDelay(LirraEngine *e, int voice, int channel, double frames)
{
  const int c = channel < 0 ? 0 : (channel >= e->numChannels ? e->numChannels - 1 : channel);
  forVoices(e, voice, [&](LirraVoice &v) {
    if (v.params.delays)
      v.params.delays[c] = clip(frames, 0.0, v.delayMax);
  });
  return c;
}

void lirra_setSegmentPlayMode(LirraEngine *e, int voice, int mode)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.segmentMode = mode; });
}

void lirra_setSegmentPlayStopAtEnd(LirraEngine *e, int voice, int on)
{
  forVoices(e, voice, [&](LirraVoice &v) { v.segmentStopAtEnd = on ? 1.0 : 0.0; });
}

void lirra_setSegmentPlaySpeed(LirraEngine *e, int voice, double speed)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.segmentSpeedRequest = speed;
    ++v.requests.speed;
  });
}

void lirra_setSegmentPlaySpeedAbsolute(LirraEngine *e, int voice, double speed)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.segmentSpeedRequest = speed > 0.0 ? (v.segmentSpeedRequest < 0.0 ? -speed : speed) : 0.0;
    ++v.requests.speed;
  });
}

void lirra_setSegmentPlayBoundaries(LirraEngine *e, int voice, double begin, double end)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.segmentBegin = begin;
    v.segmentEnd = end > begin ? end : begin;
  });
}

// ---- playing and triggering

void lirra_play(LirraEngine *e, int voice, int on)
{
  forVoices(e, voice, [&](LirraVoice &v) {
    v.playRequest = on != 0;
    ++v.requests.play;
  });
}

void lirra_playNow(LirraEngine *e, int voice, int on)
{
  forLiveVoices(e, voice, [&](LirraVoice &v) {
    if (on) {
      if (!v.playing)
        raiseFlag(&v.playStarted);
      v.playing = 1;
    } else {
      takeFlag(&v.playStarted);
      v.playing = 0;
    }
  });
}

void lirra_trigger(LirraEngine *e, int voice)
{
  lirra_trigger_ext(e, voice, 1);
}

void lirra_trigger_ext(LirraEngine *e, int voice, int resync)
{
  const size_t nc = static_cast<size_t>(e->numChannels);
  int b, en;
  voiceRange(e, voice, &b, &en);
  for (int i = b; i < en; ++i) {
    LirraVoice &m = mainVoice(e, i);
    LirraVoice &v = e->voices[i];
    if (resync && playingNow(e, i)) {
      ++m.requests.resync;
      publishSettings(e, i);
      continue;
    }
    if (v.queueLength <= 0)
      continue;
    const int next = (v.queueWrite + 1) % v.queueLength;
    if (next == __atomic_load_n(&v.queueRead, __ATOMIC_ACQUIRE))
      continue; // full: the request is dropped
    // The request is the main thread's copy of the parameters as they stand.
    LirraGrainParams &entry = v.queue[next];
    std::memcpy(&entry, &m.params, kParamsCopySize);
    copyChannels(entry, m.params, nc);
    __atomic_store_n(&v.queueWrite, next, __ATOMIC_RELEASE);
    // The grain it makes computes the filter for the ones after it.
    m.params.filterChanged = 0;
    if (m.params.forceTrigger) {
      m.params.forceTrigger = 0;
      ++m.requests.force;
      publishSettings(e, i);
    }
  }
}

// ---- getters

const LirraVoice *lirra_voiceSettings(const LirraEngine *e, int voice)
{
  const int i = voiceIndex(e, voice);
  return i >= 0 ? &mainVoice(e, i) : nullptr;
}

int lirra_isPlaying(const LirraEngine *e, int voice)
{
  const int i = voiceIndex(e, voice);
  return i >= 0 && playingNow(e, i) ? 1 : 0;
}

int lirra_getNumSynthed(const LirraEngine *e, int voice)
{
  const int i = voiceIndex(e, voice);
  return i >= 0 ? e->voices[i].numSynthed : 0;
}

double lirra_getSegmentPlaySpeed(const LirraEngine *e, int voice)
{
  const int i = voiceIndex(e, voice);
  if (i < 0)
    return 0.0;
  const LirraVoice &m = mainVoice(e, i);
  const LirraVoiceState st = publishedVoiceState(e->voices[i]);
  return m.requests.speed != st.speedRequests ? m.segmentSpeedRequest : st.segmentSpeed;
}

double lirra_getSegmentPlayPosition(const LirraEngine *e, int voice)
{
  const int i = voiceIndex(e, voice);
  if (i < 0)
    return 0.0;
  const LirraVoice &m = mainVoice(e, i);
  const LirraVoiceState st = publishedVoiceState(e->voices[i]);
  return m.requests.position != st.positionRequests ? m.params.position : st.position;
}

int lirra_getSourceIndex(const LirraEngine *e, int voice)
{
  if (!e->voices || voice < 0 || voice >= e->numVoicesAllocated)
    return -1;
  return mainVoice(e, voice).params.sourceIndex;
}

void lirra_getSegmentPlayBoundaries(const LirraEngine *e, int voice, double *begin, double *end)
{
  const int i = voiceIndex(e, voice);
  const LirraVoice *m = i >= 0 ? &mainVoice(e, i) : nullptr;
  if (begin)
    *begin = m ? m->segmentBegin : 0.0;
  if (end)
    *end = m ? m->segmentEnd : 0.0;
}

} // extern "C"
