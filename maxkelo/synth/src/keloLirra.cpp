#include "kelosynth/keloLirra.h"

#include "ext_buffer.h"
#include "kelodata/quenormaxCommon.h"
#include "kelodata/quenormaxSamples.h"
#include "osk/osk_resample.h"
#include "quenormax/bounded.h"
#include "quenormax/guard.h"

#include <sched.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kLargest = DBL_MAX;
bool bindingFailureReported = false;
bool attackWarned = false;

double windowTables[2][2049];
bool windowTablesBuilt = false;

void buildWindowTables()
{
  if (windowTablesBuilt)
    return;
  for (int i = 0; i < 2048; ++i) {
    windowTables[0][i] = 0.5 - 0.5 * std::cos(i * M_PI / 2048.0);
    windowTables[1][i] = std::sin(i * M_PI / 4096.0);
  }
  windowTables[0][2048] = windowTables[1][2048] = 1.0;
  windowTablesBuilt = true;
}

inline double w(const KeLoLirraSt *x)
{
  return 0.001 * x->sampleRate;
}
inline LirraEngine *E(KeLoLirraSt *x)
{
  return &x->engine;
}

// ---- sources blocks

KeLoLirraSources *newSources(int n)
{
  const size_t records = offsetof(KeLoLirraSources, block) + LIRRA_SOURCE_BLOCK_SIZE(n);
  const size_t align = alignof(KeLoLirraBufferAudio);
  const size_t front = (records + align - 1) / align * align;
  const size_t bytes = front + static_cast<size_t>(n) * sizeof(KeLoLirraBufferAudio);
  KeLoLirraSources *s =
      reinterpret_cast<KeLoLirraSources *>(sysmem_newptrclear(static_cast<long>(bytes)));
  if (s) {
    s->block.numSources = n;
    s->buffers = reinterpret_cast<KeLoLirraBufferAudio *>(reinterpret_cast<char *>(s) + front);
  }
  return s;
}

void freeSources(KeLoLirraSources *s)
{
  if (!s)
    return;
  LirraSource *src = LIRRA_SOURCE_BLOCK_SOURCES(&s->block);
  for (int i = 0; i < s->block.numSources; ++i) {
    if (src[i].audioUserData)
      keloTrk_release(static_cast<KeLoTrkSt *>(src[i].audioUserData));
    if (src[i].markerUserData)
      keloTrk_release(static_cast<KeLoTrkSt *>(src[i].markerUserData));
    if (s->buffers[i].resampled)
      keloTrk_release(s->buffers[i].resampled);
  }
  sysmem_freeptr(s);
}

// True when build a is older than build b (the numbers wrap).
inline bool olderBuild(uint32_t a, uint32_t b)
{
  return static_cast<int32_t>(a - b) < 0;
}

// The buffer~ pointers of every block built so far may be stale (a buffer~ is
// about to go or to change its name): the callback stops using them, and this
// returns once it has left any grain it was making with one. The next build
// resolves them again.
void retireBufferPointers(KeLoLirraSt *x)
{
  __atomic_store_n(&x->validGeneration, x->builtGeneration + 1, __ATOMIC_SEQ_CST);
  while (__atomic_load_n(&x->inBufferCallback, __ATOMIC_SEQ_CST))
    sched_yield();
}

// Frees every block the audio thread retired.
void freeRetired(KeLoLirraSt *x)
{
  KeLoLirraSources *s = __atomic_exchange_n(&x->retiredSources, nullptr, __ATOMIC_ACQ_REL);
  while (s) {
    KeLoLirraSources *next = s->next;
    freeSources(s);
    s = next;
  }
}

// Hands a replaced block to the main thread, which frees it (audio thread).
void retireSources(KeLoLirraSt *x, KeLoLirraSources *old)
{
  KeLoLirraSources *head = __atomic_load_n(&x->retiredSources, __ATOMIC_ACQUIRE);
  do
    old->next = head;
  while (!__atomic_compare_exchange_n(&x->retiredSources, &head, old, true, __ATOMIC_RELEASE,
                                      __ATOMIC_ACQUIRE));
}

// Retires the held blocks that no grain reads any more (audio thread).
void releaseHeld(KeLoLirraSt *x)
{
  KeLoLirraSources **link = &x->heldSources;
  while (KeLoLirraSources *s = *link) {
    if (lirra_sourcesInUse(E(x), &s->block)) {
      link = &s->next;
    } else {
      *link = s->next;
      retireSources(x, s);
    }
  }
}

// Frees the held blocks (no block runs).
void freeHeld(KeLoLirraSt *x)
{
  while (KeLoLirraSources *s = x->heldSources) {
    x->heldSources = s->next;
    freeSources(s);
  }
}

// ---- track ids

int resolveTrack(KeLoLirraSt *x, const t_atom *id)
{
  switch (atom_gettype(id)) {
  case A_LONG:
  case A_FLOAT:
    // 1-based; out of range (NaN included) gives no track.
    return static_cast<int>(quenormax::BoundAtom(id, 0, INT_MAX, 0).value) - 1;
  case A_SYM:
    return x->containerRef ? kelo_getTrackIndex(x->containerRef, atom_getsym(id)) : -1;
  default:
    return -1;
  }
}

bool hasId(const t_atom *id)
{
  return atom_gettype(id) == A_LONG || atom_gettype(id) == A_FLOAT || atom_gettype(id) == A_SYM;
}

int resolveColumn(KeLoLirraSt *x, const t_atom *col)
{
  if (atom_gettype(col) == A_LONG)
    return static_cast<int>(atom_getlong(col));
  if (atom_gettype(col) == A_FLOAT)
    return quenormax::SaturateToInt(atom_getfloat(col));
  if (atom_gettype(col) == A_SYM) {
    const int c = kelo_getTrackMxColIndex(x->containerRef, x->markerTrackIndex, atom_getsym(col));
    if (c < 0)
      object_error(&x->ob.z_ob, "cannot find column '%s' in marker Track",
                   atom_getsym(col)->s_name);
    return c;
  }
  return -1;
}

void setAudioFromTrack(LirraSource *s, KeLoTrkSt *t)
{
  lirraSource_setAudioFrames(s, t->mxData, &t->size, t->size, t->mxRows * t->mxCols, 0, t->ringSize,
                             t->maxSize + t->ringSize, 0, &t->ringTail, t->ringTime, &t->ringTime,
                             t->sampleRate, t);
}

void noAudio(LirraSource *s)
{
  lirraSource_setAudioFrames(s, nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0.0, nullptr, 1.0,
                             nullptr);
}

void emptyMarkers(LirraSource *s)
{
  lirraSource_setMarkerTable(s, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, 0.001, 0, 0, 0,
                             nullptr, 0.0, nullptr, nullptr);
}

// ---- qelem tasks

const char *kResampleWarning = "Audio input is resampled on the fly. To avoid overhead "
                               "explicitly resample the audio track with current system sampling "
                               "rate";

void resampledTrackName(char *buf, size_t size, int index)
{
  std::snprintf(buf, size, "audiotrack-%d", index);
}

// Resampled copies of the audio track of every buffer whose rate differs
// from the audio rate, as "audiotrack-<index>" in the owned container.
void resampleAudioTracksData(KeLoLirraSt *x)
{
  x->audioTrackIndex = -1;
  if (!x->containerRef)
    return;
  systhread_mutex_lock(x->mutex);
  x->audioTrackIndex = hasId(&x->audioTrackId) ? resolveTrack(x, &x->audioTrackId) : -1;
  void *own = x->resampledRef;
  if (own) {
    kelo_enableNotify(x->containerRef, 0);
    kelo_enableNotify(own, 0);
    if (kelo_getNumTracks(x->containerRef) <= 0)
      kelo_clearAllContainer(own);
    const int n = kelo_getNumBuffers(x->containerRef);
    kelo_setNumBuffers(own, n);
    if (x->audioTrackIndex >= 0) {
      char name[64];
      resampledTrackName(name, sizeof name, x->audioTrackIndex);
      for (int i = 0; i < n; ++i) {
        KeLoTrkSt *t = kelo_getTrack(x->containerRef, i, x->audioTrackIndex);
        if (!t)
          continue;
        if (t->mxData && t->sampleRate != x->sampleRate) {
          KeLoTrkSt *copy =
              kelo_getResampledTrack(x->containerRef, i, x->audioTrackIndex, x->sampleRate);
          if (copy) {
            kelo_addTrack(own, i, copy, gensym(name));
            keloTrk_release(copy);
          } else {
            t_symbol *tn = kelo_getTrackName(x->containerRef, x->audioTrackIndex);
            std::printf("can't resample track %s\n", tn ? tn->s_name : "");
          }
        }
        keloTrk_release(t);
      }
    }
    kelo_enableNotify(x->containerRef, 1);
    kelo_enableNotify(own, 1);
  }
  systhread_mutex_unlock(x->mutex);
  if (own)
    kelo_notify(own, -1, x->audioTrackIndex, 15);
}

// Resampled copies of the buffer~ audio of every buffer whose rate differs
// from the audio rate, as "buffertrack" in the owned container.
void resampleAudioBuffersData(KeLoLirraSt *x)
{
  const int n = x->containerRef ? kelo_getNumBuffers(x->containerRef) : 0;
  void *own = x->resampledRef;
  if (!own)
    return;
  systhread_mutex_lock(x->mutex);
  kelo_enableNotify(own, 0);
  kelo_setNumBuffers(own, n);
  const double R = x->sampleRate;
  for (int i = 0; i < n; ++i) {
    t_object *b = kelo_getBufferTilda(x->containerRef, i);
    float *samples = b ? buffer_locksamples(b) : nullptr;
    if (!samples)
      continue;
    const double r = buffer_getsamplerate(b);
    if (r == R || !(r > 0.0)) {
      buffer_unlocksamples(b);
      continue;
    }
    const int frames = static_cast<int>(buffer_getframecount(b));
    const int channels = static_cast<int>(buffer_getchannelcount(b));
    const double m = std::floor(frames / (r / R));
    const double room = std::fmax(frames, m);
    if (!(room * channels < 2147483647.0 / sizeof(float))) {
      buffer_unlocksamples(b);
      object_error(&x->ob.z_ob, "buffer~ too large to resample");
      continue;
    }
    const int cap = static_cast<int>(room);
    float *dst = reinterpret_cast<float *>(
        sysmem_newptr(static_cast<long>(cap) * channels * static_cast<long>(sizeof(float))));
    const int k = dst ? osk_resample_cubic(dst, samples, frames, cap, channels, r / R) : 0;
    buffer_unlocksamples(b);
    KeLoTrkSt *t = k > 0 ? kelo_createTrackEmpty(nullptr, k, channels, 1, 0, 0, 0) : nullptr;
    if (t && keloTrk_insert(t, -1, k, 0.0) == k && t->mxData) {
      std::memcpy(t->mxData, dst, sizeof(float) * static_cast<size_t>(k) * channels);
      keloTrk_changed(t);
      keloTrk_setSampleRate(t, R);
      kelo_addTrack(own, i, t, gensym("buffertrack"));
    }
    if (t)
      keloTrk_release(t);
    sysmem_freeptr(dst);
  }
  kelo_enableNotify(own, 1);
  systhread_mutex_unlock(x->mutex);
  kelo_notify(own, -1, x->audioTrackIndex, 15);
}

void resampleAudioData(KeLoLirraSt *x)
{
  // The track as it is now: the index of the last build may be stale or
  // not found yet.
  if (hasId(&x->audioTrackId) && x->containerRef && resolveTrack(x, &x->audioTrackId) >= 0)
    resampleAudioTracksData(x);
  else
    resampleAudioBuffersData(x);
  object_warn(&x->ob.z_ob, "%s", kResampleWarning);
}

// The buffer~ of every source without audio, and its resampled copy, found
// here on the main thread so that the callback looks nothing up.
void resolveBufferAudio(KeLoLirraSt *x, KeLoLirraSources *block)
{
  if (!x->containerRef)
    return;
  const int copy = x->resampledRef && x->resampleAudioInput
                       ? kelo_getTrackIndex(x->resampledRef, gensym("buffertrack"))
                       : -1;
  LirraSource *src = LIRRA_SOURCE_BLOCK_SOURCES(&block->block);
  for (int i = 0; i < block->block.numSources; ++i) {
    if (src[i].audioUserData)
      continue;
    KeLoLirraBufferAudio &b = block->buffers[i];
    b.buffer = kelo_getBufferTilda(x->containerRef, i);
    if (b.buffer && copy >= 0) {
      b.resampled = kelo_getTrack(x->resampledRef, i, copy);
      if (b.resampled && !b.resampled->mxData) {
        keloTrk_release(b.resampled);
        b.resampled = nullptr;
      }
    }
    // The record keeps the rate of the audio the callback will lend, for the
    // getters of the main thread (the callback never writes the record).
    if (b.buffer) {
      const double rate = b.resampled && x->resampleAudioInput ? b.resampled->sampleRate
                                                               : buffer_getsamplerate(b.buffer);
      if (rate > 0.0)
        src[i].sampleRate = rate;
    }
  }
}

// The resampled copies are made again at the next build.
void requestResample(KeLoLirraSt *x)
{
  int32_t zero = 0;
  __atomic_compare_exchange_n(&x->resampleNeeded, &zero, 1, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
}

void updateSourceBuffers(KeLoLirraSt *x)
{
  if (x->containerRef && x->resampleAudioInput &&
      __atomic_load_n(&x->resampleNeeded, __ATOMIC_SEQ_CST)) {
    resampleAudioData(x);
    int32_t one = 1;
    __atomic_compare_exchange_n(&x->resampleNeeded, &one, 0, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
  }
  x->audioTrackIndex = -1;
  x->markerTrackIndex = -1;
  systhread_mutex_lock(x->mutex);
  freeRetired(x);
  KeLoLirraSources *block = nullptr;
  if (!x->containerRef) {
    block = newSources(0);
  } else {
    const int n = kelo_getNumBuffers(x->containerRef);
    block = newSources(n > 0 ? n : 0);
    if (block) {
      x->audioTrackIndex = hasId(&x->audioTrackId) ? resolveTrack(x, &x->audioTrackId) : -1;
      x->markerTrackIndex = hasId(&x->markerTrackId) ? resolveTrack(x, &x->markerTrackId) : -1;
      int colA = -1, colB = -1;
      if (x->markerTrackIndex >= 0) {
        colA = resolveColumn(x, &x->durationOrVoicedCol);
        colB = resolveColumn(x, &x->offsetCol);
      }
      LirraSource *src = LIRRA_SOURCE_BLOCK_SOURCES(&block->block);
      for (int i = 0; i < block->block.numSources; ++i) {
        LirraSource *s = src + i;
        noAudio(s);
        emptyMarkers(s);
        if (x->audioTrackIndex >= 0) {
          KeLoTrkSt *t = kelo_getTrack(x->containerRef, i, x->audioTrackIndex);
          if (t && t->mxData && x->resampleAudioInput && t->sampleRate != x->sampleRate) {
            // The resampled copy in the owned container, or no audio.
            keloTrk_release(t);
            t = nullptr;
            char name[64];
            resampledTrackName(name, sizeof name, x->audioTrackIndex);
            const int r = x->resampledRef ? kelo_getTrackIndex(x->resampledRef, gensym(name)) : -1;
            KeLoTrkSt *copy = r >= 0 ? kelo_getTrack(x->resampledRef, i, r) : nullptr;
            if (copy && copy->mxData)
              setAudioFromTrack(s, copy);
            else if (copy)
              keloTrk_release(copy);
          } else if (t && t->mxData) {
            setAudioFromTrack(s, t);
          } else if (t) {
            keloTrk_release(t);
          }
        }
        if (x->markerTrackIndex >= 0) {
          KeLoTrkSt *m = kelo_getTrack(x->containerRef, i, x->markerTrackIndex);
          if (m && m->timeTags) {
            const int cols = m->mxCols, stride = m->mxRows * m->mxCols;
            float *a = colA >= 0 && colA < cols && m->mxData ? m->mxData + colA : nullptr;
            float *b = colB >= 0 && colB < cols && m->mxData ? m->mxData + colB : nullptr;
            lirraSource_setMarkerTable(s, m->timeTags, 1, a, stride, b, stride, &m->size, m->size,
                                       0.001, m->ringSize, m->maxSize + m->ringSize, 0,
                                       &m->ringTail, std::trunc(m->ringTime), &m->ringTime, m);
          } else if (m) {
            keloTrk_release(m);
          }
        }
      }
    }
  }
  if (!block) {
    systhread_mutex_unlock(x->mutex);
    return;
  }
  // Publish: a block not yet taken is taken back and freed first.
  KeLoLirraSources *pending = __atomic_load_n(&x->pendingSources, __ATOMIC_ACQUIRE);
  while (pending) {
    if (__atomic_compare_exchange_n(&x->pendingSources, &pending, nullptr, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      freeSources(pending);
      pending = nullptr;
    }
  }
  resolveBufferAudio(x, block);
  block->generation = ++x->builtGeneration;
  for (int i = 0; i < block->block.numSources; ++i)
    block->buffers[i].generation = block->generation;
  __atomic_store_n(&x->pendingSources, block, __ATOMIC_RELEASE);
  systhread_mutex_unlock(x->mutex);
}

void referKeloContainer(KeLoLirraSt *x)
{
  keloRef_set(&x->containerRef, &x->ob.z_ob, x->containerName);
  if (x->containerRef) {
    keloRef_own(&x->resampledRef, &x->ob.z_ob, &x->resampledName);
    // A container found after the DSP set-up has no resampled copies yet.
    requestResample(x);
  }
  qelem_set(x->updateQelem);
}

void complainMissingTrack(KeLoLirraSt *x)
{
  systhread_mutex_lock(x->mutex);
  t_object *o = &x->ob.z_ob;
  const bool named = x->containerName && x->containerName->s_name[0];
  if (!x->containerRef) {
    if (named)
      object_error(o, "cannot connect to KeLo container '%s'", x->containerName->s_name);
    else
      object_error(o, "no KeLo container");
  } else {
    const bool warn = x->trackNotFoundWarning != 0;
    const char *cname = named ? x->containerName->s_name : "";
    if (x->audioTrackIndex < 0 && x->audioTrackIdChanged) {
      const t_atom *id = &x->audioTrackId;
      if (atom_gettype(id) == A_LONG || atom_gettype(id) == A_FLOAT) {
        const long n = atom_gettype(id) == A_LONG ? static_cast<long>(atom_getlong(id))
                                                  : quenormax::SaturateToLong(atom_getfloat(id));
        if (warn) {
          if (named)
            object_warn(o, "cannot connect to audio track %ld of KeLo container '%s'", n, cname);
          else
            object_warn(o, "cannot connect to audio track %ld of unnamed KeLo container", n);
        }
      } else if (atom_gettype(id) == A_SYM && atom_getsym(id) != gensym("[audio]") && warn) {
        if (named)
          object_warn(o, "cannot connect to audio track '%s' of KeLo container '%s'",
                      atom_getsym(id)->s_name, cname);
        else
          object_warn(o, "cannot connect to audio track '%s' of unnamed KeLo container",
                      atom_getsym(id)->s_name);
      }
      x->audioTrackIdChanged = 0;
    }
    if (x->markerTrackIndex < 0 && x->markerTrackIdChanged && warn) {
      const t_atom *id = &x->markerTrackId;
      if (atom_gettype(id) == A_LONG || atom_gettype(id) == A_FLOAT) {
        const long n = atom_gettype(id) == A_LONG ? static_cast<long>(atom_getlong(id))
                                                  : quenormax::SaturateToLong(atom_getfloat(id));
        if (named)
          object_warn(o, "cannot connect to marker track %ld of KeLo container '%s'", n, cname);
        else
          object_warn(o, "cannot connect to marker track %ld of unnamed KeLo container", n);
      } else if (atom_gettype(id) == A_SYM) {
        if (named)
          object_warn(o, "cannot connect to marker track '%s' of KeLo container '%s'",
                      atom_getsym(id)->s_name, cname);
        else
          object_warn(o, "cannot connect to marker track '%s' of unnamed KeLo container",
                      atom_getsym(id)->s_name);
      }
    }
    x->markerTrackIdChanged = 0;
  }
  systhread_mutex_unlock(x->mutex);
}

// ---- synthesis callback for buffer~ audio (audio thread)

// The frames of a buffer's buffer~ audio (or of its resampled copy), with the
// buffer~'s samples locked; null when none may be used now (a buffer~ going,
// none, locked by a resize, or not resampled yet). inBufferCallback stays up
// until unlockBufferAudio.
const float *lockBufferAudio(KeLoLirraSt *x, const KeLoLirraBufferAudio &ba, int32_t *frames,
                             int32_t *channels, double *rate)
{
  // The buffer~ stays alive while this flag is up and its block is valid
  // (retireBufferPointers waits for the flag).
  __atomic_store_n(&x->inBufferCallback, 1, __ATOMIC_SEQ_CST);
  t_object *b = ba.buffer;
  if (!b || olderBuild(ba.generation, __atomic_load_n(&x->validGeneration, __ATOMIC_SEQ_CST))) {
    __atomic_store_n(&x->inBufferCallback, 0, __ATOMIC_RELEASE);
    return nullptr;
  }
  float *samples = buffer_locksamples(b);
  if (!samples) {
    __atomic_store_n(&x->inBufferCallback, 0, __ATOMIC_RELEASE);
    return nullptr;
  }
  *channels = static_cast<int32_t>(buffer_getchannelcount(b));
  *frames = static_cast<int32_t>(buffer_getframecount(b));
  *rate = buffer_getsamplerate(b);
  if (x->resampleAudioInput && *rate != x->sampleRate) {
    const KeLoTrkSt *r = ba.resampled;
    if (!r) {
      // Not resampled yet.
      buffer_unlocksamples(b);
      __atomic_store_n(&x->inBufferCallback, 0, __ATOMIC_RELEASE);
      return nullptr;
    }
    *frames = r->size;
    *channels = r->mxRows * r->mxCols;
    *rate = r->sampleRate;
    return r->mxData;
  }
  return samples;
}

void unlockBufferAudio(KeLoLirraSt *x, const KeLoLirraBufferAudio &ba)
{
  buffer_unlocksamples(ba.buffer);
  __atomic_store_n(&x->inBufferCallback, 0, __ATOMIC_RELEASE);
}

// Lends the buffer~ audio of a block to the lanes of its long grains, block
// by block. A lane reads the samples only while they are locked and only when
// they are the frames it started with: a buffer~ resized (other samples or
// another frame count), replaced or freed (its block retired, see
// retireBufferPointers) lends nothing more, and the grain fades out over the
// frames it rendered ahead.
const float *laneAudio(void *ud, void *key, int acquire, int32_t *frames, int32_t *channels)
{
  KeLoLirraSt *x = static_cast<KeLoLirraSt *>(ud);
  const KeLoLirraBufferAudio &ba = *static_cast<const KeLoLirraBufferAudio *>(key);
  if (!acquire) {
    unlockBufferAudio(x, ba);
    return nullptr;
  }
  double rate = 0.0;
  return lockBufferAudio(x, ba, frames, channels, &rate);
}

double synthCallback(void *ud, int, int sourceIndex, int markerIndex, double position)
{
  KeLoLirraSt *x = static_cast<KeLoLirraSt *>(ud);
  LirraEngine *e = E(x);
  KeLoLirraSources *s = x->currentSources;
  if (!s || sourceIndex < 0 || sourceIndex >= s->block.numSources)
    return x->blockSize;
  KeLoLirraBufferAudio &ba = s->buffers[sourceIndex];
  int32_t frames = 0, channels = 0;
  double rate = 0.0;
  const float *audio = lockBufferAudio(x, ba, &frames, &channels, &rate);
  if (!audio)
    return x->blockSize;
  const double result =
      lirra_synthGrainWithAudio(e, sourceIndex, markerIndex, position, const_cast<float *>(audio),
                                frames, channels, rate, &ba);
  unlockBufferAudio(x, ba);
  return result;
}

// ---- engine pushes

void pushLevel(KeLoLirraSt *x)
{
  lirra_setLevel(E(x), 0, x->mute > 0 ? x->level - 999.0 : x->level);
}

void pushFilterFreqVar(KeLoLirraSt *x)
{
  lirra_setFilterFreqVar(
      E(x), 0, (x->filterFreqVar[1] * x->filterFreq + x->filterFreqVar[0]) * 2.0 / x->sampleRate);
}

void pushFilterQVar(KeLoLirraSt *x)
{
  lirra_setFilterQVar(E(x), 0, x->filterQVar[1] * x->filterQ + x->filterQVar[0]);
}

void setSegmentStart(KeLoLirraSt *x, int forced, double p, double t)
{
  LirraEngine *e = E(x);
  const double target = p * maxKeLoLirra_sourceFramesPerMs(x);
  const double tf = t * w(x);
  double speed = 0.0;
  if (t != 0.0 && !std::isnan(t) && tf != 0.0) {
    lirra_setForceTimePosition(e, 0, forced);
    const double current = lirra_getSegmentPlayPosition(e, 0);
    speed = (target - current) / tf;
    if (target >= current)
      lirra_setSegmentPlayBoundaries(e, 0, -kLargest, target);
    else
      lirra_setSegmentPlayBoundaries(e, 0, target, kLargest);
  } else {
    lirra_setPosition(e, 0, target);
    lirra_setSegmentPlayBoundaries(e, 0, -kLargest, kLargest);
  }
  lirra_setSegmentPlaySpeed(e, 0, speed);
  lirra_setSegmentPlayMode(e, 0, 0);
}

void setSegment(KeLoLirraSt *x, long ac, t_atom *av)
{
  if (ac < 1)
    return;
  if (atom_gettype(av) == A_SYM) {
    if (atom_getsym(av) == gensym("stop")) {
      lirra_setSegmentPlayBoundaries(E(x), 0, -kLargest, kLargest);
      lirra_setSegmentPlaySpeed(E(x), 0, 0.0);
    }
    return;
  }
  double p;
  if (!maxKeLoLirra_number(av, &p))
    return;
  long i = 1;
  double t = 0.0;
  if (i < ac && maxKeLoLirra_number(av + i, &t))
    ++i;
  int forced = 0;
  if (ac - i >= 2 && atom_gettype(av + i) == A_SYM && atom_getsym(av + i) == gensym("@nomarkers")) {
    double f = 0;
    maxKeLoLirra_number(av + i + 1, &f);
    forced = f != 0.0;
  }
  x->position = p;
  setSegmentStart(x, forced, p, t);
}

// ---- messages

void referMethod(KeLoLirraSt *x, t_symbol *name);

void resetOutputsMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  double ms = 0.0;
  if (!(ac >= 1 && maxKeLoLirra_number(av, &ms)) || !(ms > 0.0))
    ms = 0.0;
  lirra_resetOutputs(E(x), ms * w(x));
}

void bangMethod(KeLoLirraSt *x)
{
  lirra_trigger(E(x), 0);
}

void bongMethod(KeLoLirraSt *x)
{
  lirra_setForceTrigger(E(x), 0, 1);
  lirra_trigger_ext(E(x), 0, 0);
}

void positionMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  lirra_setSegmentPlayStopAtEnd(E(x), 0, 0);
  setSegment(x, ac, av);
}

void listMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  lirra_setSegmentPlayStopAtEnd(E(x), 0, 1);
  setSegment(x, ac, av);
  x->play = 1;
  lirra_play(E(x), 0, 1);
}

void floatMethod(KeLoLirraSt *x, double v)
{
  LirraEngine *e = E(x);
  lirra_setSegmentPlayStopAtEnd(e, 0, 1);
  x->position = v;
  lirra_setPosition(e, 0, v * maxKeLoLirra_sourceFramesPerMs(x));
  lirra_setSegmentPlayBoundaries(e, 0, -kLargest, kLargest);
  lirra_setSegmentPlaySpeed(e, 0, 0.0);
  lirra_setSegmentPlayMode(e, 0, 0);
  x->play = 1;
  lirra_play(e, 0, 1);
}

void intMethod(KeLoLirraSt *x, t_atom_long v)
{
  floatMethod(x, static_cast<double>(v));
}

void stopMethod(KeLoLirraSt *x)
{
  lirra_setSegmentPlayBoundaries(E(x), 0, -kLargest, kLargest);
  lirra_setSegmentPlaySpeed(E(x), 0, 0.0);
  x->play = 0;
  lirra_play(E(x), 0, 0);
}

struct GrainCapture {
  t_symbol *name;
  float *samples;
  long count;
};

void freeCapture(GrainCapture *g, t_symbol *, short, t_atom *)
{
  sysmem_freeptr(g->samples);
  sysmem_freeptr(g);
}

void writeCapture(GrainCapture *g, t_symbol *, short, t_atom *)
{
  quenormax::Guarded(nullptr, "getgrain",
                     [g] { capi_buffer_set_samples(g->name, g->samples, g->count, 0); });
  defer_low(g, (method)freeCapture, nullptr, 0, nullptr);
}

void getGrainMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  if (ac < 1 || atom_gettype(av) != A_SYM) {
    object_error(&x->ob.z_ob, "need buffer~ name as argument to getgrain message");
    return;
  }
  const long n = static_cast<long>(x->sampleRate * 0.001 * x->maxDuration);
  if (n <= 0)
    return;
  GrainCapture *g = reinterpret_cast<GrainCapture *>(sysmem_newptrclear(sizeof(GrainCapture)));
  float *samples =
      reinterpret_cast<float *>(sysmem_newptrclear(n * static_cast<long>(sizeof(float))));
  if (!g || !samples) {
    sysmem_freeptr(g);
    sysmem_freeptr(samples);
    object_error(&x->ob.z_ob, "out of memory for getgrain");
    return;
  }
  g->name = atom_getsym(av);
  g->samples = samples;
  g->count = lirra_getGrain(E(x), samples, static_cast<int>(n), 1, 0);
  defer_low(g, (method)writeCapture, nullptr, 0, nullptr);
}

void getVersionMethod(KeLoLirraSt *, long *major, long *minor, long *build, const char **text,
                      const char **date)
{
  if (major)
    *major = 1;
  if (minor)
    *minor = 10;
  if (build)
    *build = 8;
  if (text)
    *text = "";
  if (date)
    *date = "12/10/2023";
}

bool spatialWarned = false;

void spatialWarning(KeLoLirraSt *x)
{
  if (!spatialWarned) {
    spatialWarned = true;
    object_warn(&x->ob.z_ob, "attributes 'spatialmode' and 'spatialparams' are deprecated (please "
                             "use 'duplicatechannels', 'outputoffset' and 'outputgains' instead)");
  }
}

void applySpatialMode(KeLoLirraSt *x)
{
  LirraEngine *e = E(x);
  if (x->spatialMode == 1) {
    x->channelOffset = 0;
    lirra_setOutputChannelOffset(e, 0, 0);
    lirra_setDuplicateChannels(e, 0, 1);
    for (int o = 0; o < x->numOutputs; ++o) {
      x->outputGains[o] = 0.0;
      lirra_setOutputGain(e, 0, o, 0.0);
    }
  } else {
    for (int o = 0; o < x->numOutputs; ++o) {
      x->outputGains[o] = 1.0;
      lirra_setOutputGain(e, 0, o, 1.0);
    }
    x->duplicateChannels = 0;
    lirra_setDuplicateChannels(e, 0, 0);
  }
}

void spatialModeMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  spatialWarning(x);
  double v;
  if (ac >= 1 && maxKeLoLirra_number(av, &v))
    x->spatialMode = v != 0.0 ? 1 : 0;
  else if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("direct"))
    x->spatialMode = 0;
  else if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("gains"))
    x->spatialMode = 1;
  applySpatialMode(x);
}

void spatialParamsMethod(KeLoLirraSt *x, t_symbol *, long ac, t_atom *av)
{
  spatialWarning(x);
  LirraEngine *e = E(x);
  if (x->spatialMode == 1) {
    for (int o = 0; o < x->numOutputs; ++o) {
      double v = 0.0;
      if (o < ac && !maxKeLoLirra_number(av + o, &v))
        v = 0.0;
      lirra_setOutputGain(e, 0, o, v);
    }
  } else {
    double v;
    if (ac >= 1 && maxKeLoLirra_number(av, &v)) {
      x->channelOffset = quenormax::SaturateToLong(v);
      lirra_setOutputChannelOffset(e, 0, static_cast<int>(x->channelOffset));
    }
  }
}

// ---- attribute setters

// Highest buffer index taken (1-based).
constexpr t_atom_long kMaxBufferIndex = 1 << 20;

#define ATTR_SETTER(name) t_max_err name(KeLoLirraSt *x, void *, long ac, t_atom *av)

bool firstNumber(long ac, t_atom *av, double *v)
{
  return ac >= 1 && maxKeLoLirra_number(av, v);
}

ATTR_SETTER(setKeloName)
{
  if (ac < 1 || atom_gettype(av) != A_SYM || atom_getsym(av) == x->containerName)
    return 0;
  systhread_mutex_lock(x->mutex);
  x->containerName = atom_getsym(av);
  char buf[512];
  std::snprintf(buf, sizeof buf, "lirra_%s_resampled", x->containerName->s_name);
  x->resampledName = gensym(buf);
  systhread_mutex_unlock(x->mutex);
  qelem_set(x->referQelem);
  return 0;
}

void setTrackId(KeLoLirraSt *x, t_atom *id, int32_t *changed, long ac, t_atom *av, bool audio)
{
  systhread_mutex_lock(x->mutex);
  if (ac < 1)
    atom_setsym(id, gensym(""));
  else
    *id = av[0];
  if (ac < 1)
    id->a_type = A_NOTHING;
  if (audio) {
    int32_t zero = 0;
    __atomic_compare_exchange_n(&x->resampleNeeded, &zero, 1, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
  }
  *changed = 1;
  systhread_mutex_unlock(x->mutex);
  qelem_set(x->updateQelem);
}

ATTR_SETTER(setAudio)
{
  setTrackId(x, &x->audioTrackId, &x->audioTrackIdChanged, ac, av, true);
  return 0;
}

ATTR_SETTER(setMarkers)
{
  setTrackId(x, &x->markerTrackId, &x->markerTrackIdChanged, ac, av, false);
  return 0;
}

ATTR_SETTER(setBufferIndexAttr)
{
  double v;
  // 1-based from outside; 0 (and below) selects every buffer.
  if (firstNumber(ac, av, &v))
    maxKeLoLirra_setBufferIndex(x, static_cast<int>(quenormax::DoubleToBounded(
                                       &x->ob.z_ob, v, 0, kMaxBufferIndex, 0, "bufferindex")) -
                                       1);
  return 0;
}

ATTR_SETTER(setResampleAudioInput)
{
  double v;
  if (firstNumber(ac, av, &v) && quenormax::SaturateToLong(v) != x->resampleAudioInput) {
    x->resampleAudioInput = quenormax::SaturateToLong(v);
    if (x->resampleAudioInput)
      requestResample(x);
    qelem_set(x->updateQelem);
  }
  return 0;
}

#define ONOFF_SETTER(name, field, engineCall, text)                                                \
  ATTR_SETTER(name)                                                                                \
  {                                                                                                \
    double v;                                                                                      \
    if (!firstNumber(ac, av, &v)) {                                                                \
      object_error(&x->ob.z_ob, text);                                                             \
      return MAX_ERR_GENERIC;                                                                      \
    }                                                                                              \
    x->field = quenormax::SaturateToLong(v) != 0;                                                  \
    engineCall(E(x), 0, static_cast<int>(x->field));                                               \
    return 0;                                                                                      \
  }
ONOFF_SETTER(setCyclic, cyclic, lirra_setCyclic, "invalid or missing argument for cyclic")
ONOFF_SETTER(setMicroTiming, microTiming, lirra_setMicroTiming,
             "invalid or missing argument for microtiming")
ONOFF_SETTER(setVarMetro, varMetro, lirra_setVarMetro, "invalid or missing argument for varmetro")
ONOFF_SETTER(setReverse, reverse, lirra_setReverse, "invalid or missing argument for reverse")
ONOFF_SETTER(setDuplicateChannels, duplicateChannels, lirra_setDuplicateChannels,
             "invalid or missing argument for duplicate channels")

ATTR_SETTER(setMinMaxPeriod)
{
  double mn, mx = 0.0;
  if (!firstNumber(ac, av, &mn)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for minimum and maximum period");
    return MAX_ERR_GENERIC;
  }
  if (ac >= 2 && maxKeLoLirra_number(av + 1, &mx)) {
    if (!(mx > 0.0))
      mx = 0.0;
    else if (mx < mn)
      mx = mn;
  }
  x->minMaxPeriod[0] = mn;
  x->minMaxPeriod[1] = mx;
  lirra_setPeriodMinMax(E(x), 0, mn * w(x), mx * w(x));
  return 0;
}

// ---- the grain buffer budget

const char *kLimitNames[3] = {"maximum duration", "maximum delay", "maximum resampling"};
const char *kLimitUnits[3] = {"ms", "ms", "cents"};

// The three limits of the grain buffers: ms (cents for resampling) as the
// attributes hold them, at a rate and largest block.
struct GrainLimits {
  double ms[3];
  double rate;
  double block;
};

GrainLimits grainLimits(const KeLoLirraSt *x, double rate, double block)
{
  return {{x->maxDurationLimit, x->maxDelayLimit, x->maxResamplingLimit}, rate, block};
}

// Bytes of the work buffer and the output ring that lirra_reallocBuffers
// allocates for these limits on every output channel.
double grainBytes(const GrainLimits &g, int channels)
{
  const double w = 0.001 * g.rate;
  const double D = std::trunc(g.ms[0] * w), L = std::trunc(g.ms[1] * w);
  const double R = std::exp(g.ms[2] * 0.000577622650467);
  const double frames =
      (D + 7.0) + std::ceil(g.block + D + 2.0 * L + D * (R > 1.0 ? R : 1.0)) + 4.0;
  return 8.0 * channels * frames;
}

// Lowers the limits until the grain buffers fit KELOLIRRA_GRAIN_BUDGET: first
// the limit `first` (-1: none in particular), then duration, resampling and
// delay, down to their smallest values (10 ms, 0 cents), each change posted with
// its attribute. True when a limit was lowered.
bool fitGrainBudget(KeLoLirraSt *x, GrainLimits *g, int first)
{
  const double budget = KELOLIRRA_GRAIN_BUDGET;
  if (grainBytes(*g, x->numOutputs) <= budget)
    return false;
  const int order[4] = {first, 0, 2, 1};
  const double frames = budget / (8.0 * x->numOutputs);
  const double w = 0.001 * g->rate;
  bool lowered = false;
  for (int k : order) {
    if (k < 0 || grainBytes(*g, x->numOutputs) <= budget)
      continue;
    const double before = g->ms[k];
    const double D = std::trunc(g->ms[0] * w), L = std::trunc(g->ms[1] * w);
    const double R = std::fmax(std::exp(g->ms[2] * 0.000577622650467), 1.0);
    // What is left for the limit once the others and the fixed parts are counted.
    const double rest = frames - 12.0 - g->block;
    double v;
    if (k == 0)
      v = std::floor((rest - 2.0 * L) / (2.0 + R) - 1.0) / w;
    else if (k == 1)
      v = std::floor((rest - D * (2.0 + R)) / 2.0 - 1.0) / w;
    else
      v = D > 0 ? 1200.0 * std::log2(std::fmax((rest - 2.0 * L - 2.0 * D) / D - 0.01, 1.0)) : 0.0;
    const double low = k == 2 ? 0.0 : 10.0;
    v = !(v >= low) ? low : std::floor(v);
    if (v < before) {
      g->ms[k] = v;
      lowered = true;
      object_warn(
          &x->ob.z_ob,
          "%s %g %s takes more than the %d MB of grain buffers (%d output channels at %g Hz): "
          "limited to %g %s",
          kLimitNames[k], before, kLimitUnits[k], static_cast<int>(budget / (1024.0 * 1024.0)),
          static_cast<int>(x->numOutputs), g->rate, v, kLimitUnits[k]);
    }
  }
  return lowered;
}

// Limits: kind 0 duration, 1 delay, 2 resampling. Sizes stay within what an
// int frame count at 192 kHz can hold (10 000 s); together they stay within
// the grain buffer budget.
constexpr double kTimeLimitMax = 1.0e7;

double *limitField(KeLoLirraSt *x, int kind)
{
  return kind == 0 ? &x->maxDurationLimit : kind == 1 ? &x->maxDelayLimit : &x->maxResamplingLimit;
}

int limitPattern(KeLoLirraSt *x, int kind, long ac, t_atom *av)
{
  static const char *extra[3] = {"extra argument for maximum duration",
                                 "extra argument for maximum delay",
                                 "extra argument for maximum resampling"};
  static const char *invalid[3] = {"invalid or missing argument for maximum duration",
                                   "invalid or missing argument for maximum delay",
                                   "invalid or missing argument for maximum resampling"};
  double *limit = limitField(x, kind);
  double *value = kind == 0 ? &x->maxDuration : kind == 1 ? &x->maxDelay : &x->maxResampling;
  const double open = kind == 2 ? 12000.0 : kLargest;
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "%s", invalid[kind]);
    return -1;
  }
  if (x->processingArgs) {
    double second;
    if (ac >= 2 && maxKeLoLirra_number(av + 1, &second)) {
      // Not a number gives the smallest limit.
      *limit = kind == 2 ? (!(v >= 0) ? 0 : (v > 12000 ? 12000 : v))
                         : (!(v >= 10) ? 10 : (v > kTimeLimitMax ? kTimeLimitMax : v));
      v = second;
    } else {
      *limit = open;
    }
  } else if (ac >= 2) {
    object_warn(&x->ob.z_ob, "%s", extra[kind]);
  }
  const double hi = *limit == kLargest ? kTimeLimitMax : *limit;
  if (kind == 2)
    v = !(v >= 0.0) ? 0.0 : (v > hi ? hi : v);
  else
    v = !(v >= 10.0) ? 10.0 : (v > hi ? hi : v);
  if (x->processingArgs && *limit == open)
    *limit = v;
  if (x->processingArgs) {
    // The new limit with the others within the budget, at the rate known now.
    // The largest vector any DSP set-up may bring, so that it needs no cut.
    GrainLimits g = grainLimits(x, x->sampleRate, KELOLIRRA_MAX_VECTOR);
    if (fitGrainBudget(x, &g, kind))
      *limit = g.ms[kind];
    if (v > *limit)
      v = *limit;
  }
  *value = v;
  if (kind == 0)
    lirra_setDurationMax(E(x), 0, v * w(x));
  else if (kind == 1)
    lirra_setDelayMax(E(x), 0, v * w(x));
  else
    lirra_setResamplingMax(E(x), 0, v);
  return 0;
}

ATTR_SETTER(setMaxDuration)
{
  return limitPattern(x, 0, ac, av) ? MAX_ERR_GENERIC : 0;
}
ATTR_SETTER(setMaxDelay)
{
  return limitPattern(x, 1, ac, av) ? MAX_ERR_GENERIC : 0;
}
ATTR_SETTER(setMaxResampling)
{
  return limitPattern(x, 2, ac, av) ? MAX_ERR_GENERIC : 0;
}

ATTR_SETTER(setAdvance)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for advance");
    return MAX_ERR_GENERIC;
  }
  x->advance = v > 0 ? v : 0;
  lirra_setAdvance(E(x), 0, x->advance * w(x));
  return 0;
}

ATTR_SETTER(setDelay)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for delay");
    return MAX_ERR_GENERIC;
  }
  x->delay = v > 0 ? v : 0;
  lirra_setDelay(E(x), 0, x->delay * w(x));
  return 0;
}

ATTR_SETTER(setPlay)
{
  double v = 1.0;
  const bool on = !(ac >= 1 && maxKeLoLirra_number(av, &v)) || quenormax::SaturateToLong(v) != 0;
  if (x->play == -1 && x->periodUnset) {
    x->period[0] = x->defaultPeriod[0];
    x->period[1] = x->defaultPeriod[1];
    lirra_setPeriod(E(x), 0, x->period[0] * w(x), x->period[1]);
    x->periodUnset = 0;
  }
  x->play = on ? 1 : 0;
  lirra_play(E(x), 0, on);
  if (x->stateOutlet) {
    t_atom a;
    atom_setlong(&a, x->play);
    outlet_anything(x->stateOutlet, gensym("play"), 1, &a);
  }
  return 0;
}

ATTR_SETTER(setPeriod)
{
  if (maxKeLoLirra_pairRule(ac, av, x->period)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for period");
    return MAX_ERR_GENERIC;
  }
  x->periodUnset = 0;
  lirra_setPeriod(E(x), 0, x->period[0] * w(x), x->period[1]);
  return 0;
}

ATTR_SETTER(setPeriodVar)
{
  if (maxKeLoLirra_pairRule(ac, av, x->periodVar)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for period variation");
    return MAX_ERR_GENERIC;
  }
  x->periodUnset = 0;
  lirra_setPeriodVar(E(x), 0, x->periodVar[0] * w(x), x->periodVar[1]);
  return 0;
}

ATTR_SETTER(setPositionVar)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for position variation");
    return MAX_ERR_GENERIC;
  }
  x->positionVar = v;
  lirra_setPositionVar(E(x), 0, v * w(x));
  return 0;
}

int attackRelease(KeLoLirraSt *x, double *pair, long ac, t_atom *av)
{
  double a, b;
  if (!firstNumber(ac, av, &a))
    return -1;
  if (ac >= 2 && maxKeLoLirra_number(av + 1, &b)) {
    pair[0] = a;
    pair[1] = b;
  } else if (a >= 0) {
    pair[0] = a;
    pair[1] = 0;
  } else {
    pair[0] = pair[1] = 0;
    if (!attackWarned) {
      attackWarned = true;
      object_warn(&x->ob.z_ob, "negative values for 'attack' and 'release' are deprecated "
                               "(please use second argument)");
    }
  }
  return 0;
}

ATTR_SETTER(setAttack)
{
  if (attackRelease(x, x->attack, ac, av)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for attack");
    return MAX_ERR_GENERIC;
  }
  lirra_setAttack(E(x), 0, x->attack[0] * w(x), x->attack[1]);
  return 0;
}

ATTR_SETTER(setRelease)
{
  if (attackRelease(x, x->release, ac, av)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for release");
    return MAX_ERR_GENERIC;
  }
  lirra_setRelease(E(x), 0, x->release[0] * w(x), x->release[1]);
  return 0;
}

ATTR_SETTER(setAttackCurve)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for attackcurve");
    return MAX_ERR_GENERIC;
  }
  x->attackCurve = static_cast<float>(v < -1 ? -1 : (v > 1 ? 1 : v));
  lirra_setAttackCurve(E(x), 0, x->attackCurve * 10.0f);
  return 0;
}

ATTR_SETTER(setReleaseCurve)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for releasecurve");
    return MAX_ERR_GENERIC;
  }
  x->releaseCurve = static_cast<float>(v < -1 ? -1 : (v > 1 ? 1 : v));
  lirra_setReleaseCurve(E(x), 0, x->releaseCurve * 10.0f);
  return 0;
}

const char *kWindowNames[4] = {"trapezoid", "cosine", "sine", "exponential"};

ATTR_SETTER(setWindowAttr)
{
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing argument for window");
    return MAX_ERR_GENERIC;
  }
  double v;
  if (maxKeLoLirra_number(av, &v)) {
    if (v < 0) {
      object_error(&x->ob.z_ob, "invalid window function: %d", quenormax::SaturateToInt(v));
      return MAX_ERR_GENERIC;
    }
    maxKeLoLirra_setWindow(x, quenormax::SaturateToInt(v));
    return 0;
  }
  if (atom_gettype(av) == A_SYM) {
    for (int i = 0; i < 4; ++i)
      if (atom_getsym(av) == gensym(kWindowNames[i])) {
        maxKeLoLirra_setWindow(x, i);
        return 0;
      }
    object_error(&x->ob.z_ob, "invalid window function: '%s'", atom_getsym(av)->s_name);
    return MAX_ERR_GENERIC;
  }
  object_error(&x->ob.z_ob, "missing argument for window");
  return MAX_ERR_GENERIC;
}

ATTR_SETTER(setMute)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for mute");
    return MAX_ERR_GENERIC;
  }
  x->mute = quenormax::SaturateToLong(v);
  pushLevel(x);
  return 0;
}

#define VALUE_SETTER(name, field, text, body)                                                      \
  ATTR_SETTER(name)                                                                                \
  {                                                                                                \
    double v;                                                                                      \
    if (!firstNumber(ac, av, &v)) {                                                                \
      object_error(&x->ob.z_ob, text);                                                             \
      return MAX_ERR_GENERIC;                                                                      \
    }                                                                                              \
    x->field = v;                                                                                  \
    body;                                                                                          \
    return 0;                                                                                      \
  }
VALUE_SETTER(setLevel, level, "invalid or missing argument for level", pushLevel(x))
VALUE_SETTER(setLevelVar, levelVar, "invalid or missing argument for level variation",
             lirra_setLevelVar(E(x), 0, v))
VALUE_SETTER(setResampling, resampling, "invalid or missing argument for reampling",
             lirra_setResampling(E(x), 0, v))
VALUE_SETTER(setResamplingVar, resamplingVar, "invalid or missing argument for reampling variation",
             lirra_setResamplingVar(E(x), 0, v))
VALUE_SETTER(setFilterFreq, filterFreq, "invalid or missing argument for filter frequency", {
  lirra_setFilterFreq(E(x), 0, 2.0 * v / x->sampleRate);
  if (x->filterFreqVar[1] != 0.0)
    pushFilterFreqVar(x);
})
VALUE_SETTER(setFilterQ, filterQ, "invalid or missing argument for filter Q-factor", {
  lirra_setFilterQ(E(x), 0, v);
  if (x->filterQVar[1] != 0.0)
    pushFilterQVar(x);
})
VALUE_SETTER(setFilterGain, filterGain, "invalid or missing argument for filter gain",
             lirra_setFilterGain(E(x), 0, v))

ATTR_SETTER(setFilterFreqVar)
{
  if (maxKeLoLirra_pairRule(ac, av, x->filterFreqVar)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for filter frequency variation");
    return MAX_ERR_GENERIC;
  }
  pushFilterFreqVar(x);
  return 0;
}

ATTR_SETTER(setFilterQVar)
{
  double a, r = 0;
  if (!firstNumber(ac, av, &a)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for filter Q-factor variation");
    return MAX_ERR_GENERIC;
  }
  if (!(ac >= 2 && maxKeLoLirra_number(av + 1, &r)))
    r = 0;
  x->filterQVar[0] = a;
  x->filterQVar[1] = r;
  pushFilterQVar(x);
  return 0;
}

ATTR_SETTER(setFilterModeAttr)
{
  static const struct {
    const char *name;
    int mode;
  } names[] = {{"off", 0},       {"lp", 1},       {"lowpass", 1}, {"hp", 2},        {"highpass", 2},
               {"bpcskirt", 3},  {"resonant", 3}, {"bpcpeak", 4}, {"bandpass", 4},  {"notch", 5},
               {"bs", 5},        {"bandstop", 5}, {"allpass", 6}, {"ap", 6},        {"peaking", 7},
               {"peaknotch", 7}, {"lowshelf", 8}, {"ls", 8},      {"highshelf", 9}, {"hs", 9}};
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing argument for filter mode");
    return MAX_ERR_GENERIC;
  }
  double v;
  int mode;
  if (maxKeLoLirra_number(av, &v)) {
    mode = quenormax::SaturateToInt(v);
  } else if (atom_gettype(av) == A_SYM) {
    mode = -1;
    for (const auto &n : names)
      if (atom_getsym(av) == gensym(n.name))
        mode = n.mode;
    if (mode < 0) {
      object_error(&x->ob.z_ob, "invalid filter mode '%s'", atom_getsym(av)->s_name);
      return MAX_ERR_GENERIC;
    }
  } else {
    object_error(&x->ob.z_ob, "invalid argument for filter mode");
    return MAX_ERR_GENERIC;
  }
  if (mode != x->filterMode) {
    x->filterMode = mode;
    lirra_setFilterMode(E(x), 0, mode);
  }
  return 0;
}

ATTR_SETTER(setChannelOffset)
{
  double v;
  if (!firstNumber(ac, av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for channel offset");
    return MAX_ERR_GENERIC;
  }
  x->channelOffset = quenormax::SaturateToLong(v);
  lirra_setOutputChannelOffset(E(x), 0, static_cast<int>(x->channelOffset));
  return 0;
}

ATTR_SETTER(setOutputGains)
{
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing arguments for output gains");
    return MAX_ERR_GENERIC;
  }
  for (int o = 0; o < x->numOutputs; ++o) {
    double v = 0.0;
    if (o < ac && !maxKeLoLirra_number(av + o, &v))
      v = 0.0;
    x->outputGains[o] = v;
    lirra_setOutputGain(E(x), 0, o, v);
  }
  return 0;
}

ATTR_SETTER(setOutputDelays)
{
  if (ac < 1) {
    object_error(&x->ob.z_ob, "missing arguments for output delays");
    return MAX_ERR_GENERIC;
  }
  for (int o = 0; o < x->numOutputs; ++o) {
    double v = 0.0;
    if (o < ac && !maxKeLoLirra_number(av + o, &v))
      v = 0.0;
    x->outputDelays[o] = v;
    lirra_setOutputDelay(E(x), 0, o, v * w(x));
  }
  return 0;
}

t_max_err getOutputArray(KeLoLirraSt *x, const double *values, long *ac, t_atom **av)
{
  if (!*av || *ac < x->numOutputs) {
    t_atom *a = reinterpret_cast<t_atom *>(
        sysmem_newptr(x->numOutputs * static_cast<long>(sizeof(t_atom))));
    if (!a) {
      *ac = 0;
      return MAX_ERR_OUT_OF_MEM;
    }
    if (*av)
      sysmem_freeptr(*av);
    *av = a;
  }
  *ac = x->numOutputs;
  for (int o = 0; o < x->numOutputs; ++o)
    atom_setfloat(*av + o, values[o]);
  return 0;
}

t_max_err getOutputGains(KeLoLirraSt *x, void *, long *ac, t_atom **av)
{
  return getOutputArray(x, x->outputGains, ac, av);
}

t_max_err getOutputDelays(KeLoLirraSt *x, void *, long *ac, t_atom **av)
{
  return getOutputArray(x, x->outputDelays, ac, av);
}

void setColumn(KeLoLirraSt *x, t_atom *col, long ac, t_atom *av)
{
  systhread_mutex_lock(x->mutex);
  if (ac >= 1 &&
      (atom_gettype(av) == A_LONG || atom_gettype(av) == A_FLOAT || atom_gettype(av) == A_SYM))
    *col = av[0];
  else
    col->a_type = A_NOTHING;
  systhread_mutex_unlock(x->mutex);
  qelem_set(x->updateQelem);
}

} // namespace

// ---- public functions

double **maxKeLoLirra_performOutputs(KeLoLirraSt *x, double **outs, long numouts, long n)
{
  double **o = maxKeLoLirra_outputs(x, outs, numouts, n);
  if (x->ob.z_disabled || !o) {
    for (long c = 0; c < numouts; ++c)
      for (long i = 0; i < n; ++i)
        outs[c][i] = 0.0;
    return nullptr;
  }
  return o;
}

double **maxKeLoLirra_outputs(KeLoLirraSt *x, double **outs, long numouts, long n)
{
  if (n > KELOLIRRA_MAX_VECTOR || n < 0)
    return nullptr;
  for (int c = 0; c < x->numOutputs; ++c)
    x->outputPtrs[c] = c < numouts ? outs[c] : x->scratch;
  return x->outputPtrs;
}

int maxKeLoLirra_number(const t_atom *a, double *v)
{
  if (atom_gettype(a) == A_LONG) {
    *v = static_cast<double>(atom_getlong(a));
    return 1;
  }
  if (atom_gettype(a) == A_FLOAT) {
    *v = atom_getfloat(a);
    return 1;
  }
  return 0;
}

int maxKeLoLirra_pairRule(long ac, t_atom *av, double *pair)
{
  double a, b;
  if (ac < 1)
    return -1;
  const bool first = maxKeLoLirra_number(av, &a);
  if (ac >= 2 && first && maxKeLoLirra_number(av + 1, &b)) {
    pair[0] = a;
    pair[1] = b;
    return 0;
  }
  if (!first) {
    if (ac >= 2)
      return -1;
    pair[0] = pair[1] = 0.0;
    return 0;
  }
  pair[0] = a >= 0 ? a : 0.0;
  pair[1] = 0.0;
  return 0;
}

long maxKeLoLirra_countArgs(long argc, t_atom *argv)
{
  return attr_args_offset(static_cast<short>(argc), argv);
}

void maxKeLoLirra_resampleAudioData(KeLoLirraSt *x)
{
  resampleAudioData(x);
}

double maxKeLoLirra_sourceFramesPerMs(KeLoLirraSt *x)
{
  const double r = lirra_getSourceSampleRate(E(x), x->bufferIndex);
  return 0.001 * (r > 0.0 && r != 1.0 ? r : x->sampleRate);
}

t_max_err maxKeLoLirra_setDurationOrVoicedColAttribute(KeLoLirraSt *x, void *, long ac, t_atom *av)
{
  setColumn(x, &x->durationOrVoicedCol, ac, av);
  return 0;
}

t_max_err maxKeLoLirra_setOffsetColAttribute(KeLoLirraSt *x, void *, long ac, t_atom *av)
{
  setColumn(x, &x->offsetCol, ac, av);
  return 0;
}

void maxKeLoLirra_setWindow(KeLoLirraSt *x, int index)
{
  if (index < 0 || index > 3)
    return;
  buildWindowTables();
  double *table = index == 1 ? windowTables[0] : index == 2 ? windowTables[1] : nullptr;
  x->window = gensym(kWindowNames[index]);
  lirra_setWindowTables(E(x), 0, index, table, table, table ? 11 : 0);
}

void maxKeLoLirra_setBufferIndex(KeLoLirraSt *x, int index)
{
  const int n = x->containerRef ? kelo_getNumBuffers(x->containerRef) : 0;
  index = n > 0 ? (index < 0 ? 0 : (index > n - 1 ? n - 1 : index)) : 0;
  if (index == x->bufferIndex)
    return;
  LirraEngine *e = E(x);
  const double oldRate = lirra_getSourceSampleRate(e, x->bufferIndex);
  // Read by the perform routines as it stands.
  __atomic_store_n(&x->bufferIndex, index, __ATOMIC_RELEASE);
  x->bufferIndexAttr = index + 1;
  lirra_setSourceIndex(e, 0, index);
  const double newRate = lirra_getSourceSampleRate(e, index);
  if (oldRate > 0.0 && newRate > 0.0 && newRate != oldRate) {
    const double h = newRate / oldRate;
    lirra_setPosition(e, 0, lirra_getSegmentPlayPosition(e, 0) * h);
    const double speed = lirra_getSegmentPlaySpeed(e, 0);
    if (speed != 0.0) {
      const LirraVoice &v = e->voices[0];
      const double b = std::isfinite(v.segmentBegin) && v.segmentBegin > -DBL_MAX
                           ? v.segmentBegin * h
                           : v.segmentBegin;
      const double en =
          std::isfinite(v.segmentEnd) && v.segmentEnd < DBL_MAX ? v.segmentEnd * h : v.segmentEnd;
      lirra_setSegmentPlayBoundaries(e, 0, b, en);
      lirra_setSegmentPlaySpeed(e, 0, speed * h);
    }
  }
}

void maxKeLoLirra_startPosition(KeLoLirraSt *x, double positionMs, double timeMs)
{
  setSegmentStart(x, 0, positionMs, timeMs);
}

int maxKeLoLirra_initClass(t_class *c)
{
  const int r = keloExt_init();
  if (r != 0) {
    if (!bindingFailureReported) {
      bindingFailureReported = true;
      if (r == -1024)
        error("%s: cannot find KeLo container", c->c_sym ? c->c_sym->s_name : "");
      else
        error("%s: client interface version mismatches loaded KeLo container",
              c->c_sym ? c->c_sym->s_name : "");
    }
    return r;
  }
  class_dspinit(c);
  class_initQuenorMax(c);
  class_addmethod(c, quenormax::GuardedMethod<getVersionMethod>("getVersion"), "getVersion", A_CANT,
                  0);
  class_addmethod(c, quenormax::GuardedMethod<referMethod>("refer"), "refer", A_SYM, 0);
  class_addmethod(c, quenormax::GuardedMethod<resetOutputsMethod>("resetoutputs"), "resetoutputs",
                  A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<bangMethod>("bang"), "bang", 0);
  class_addmethod(c, quenormax::GuardedMethod<bongMethod>("bong"), "bong", 0);
  class_addmethod(c, quenormax::GuardedMethod<positionMethod>("position"), "position", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<listMethod>("list"), "list", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<intMethod>("int"), "int", A_LONG, 0);
  class_addmethod(c, quenormax::GuardedMethod<floatMethod>("float"), "float", A_FLOAT, 0);
  class_addmethod(c, quenormax::GuardedMethod<stopMethod>("stop"), "stop", 0);
  class_addmethod(c, quenormax::GuardedMethod<getGrainMethod>("getgrain"), "getgrain", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<spatialModeMethod>("spatialmode"), "spatialmode",
                  A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<spatialParamsMethod>("spatialparams"),
                  "spatialparams", A_GIMME, 0);

#define ATTR(kind, name, field, label, order, setter)                                              \
  CLASS_ATTR_##kind(c, name, 0, KeLoLirraSt, field);                                               \
  CLASS_ATTR_LABEL(c, name, 0, label);                                                             \
  CLASS_ATTR_ORDER(c, name, 0, #order);                                                            \
  CLASS_ATTR_ACCESSORS(c, name, nullptr, quenormax::GuardedMethod<setter>(name))
#define ATTR_ARRAY(name, field, size, label, order, setter)                                        \
  CLASS_ATTR_DOUBLE_ARRAY(c, name, 0, KeLoLirraSt, field, size);                                   \
  CLASS_ATTR_LABEL(c, name, 0, label);                                                             \
  CLASS_ATTR_ORDER(c, name, 0, #order);                                                            \
  CLASS_ATTR_ACCESSORS(c, name, nullptr, quenormax::GuardedMethod<setter>(name))
#define ONOFF(name) CLASS_ATTR_STYLE(c, name, 0, "onoff")

  ATTR(SYM, "keloname", containerName, "KeLo Container Name", 1, setKeloName);
  ATTR(ATOM, "audio", audioTrackId, "Audio Track Id", 2, setAudio);
  ATTR(ATOM, "markers", markerTrackId, "Marker Track Id", 3, setMarkers);
  ATTR(LONG, "bufferindex", bufferIndexAttr, "Buffer Index", 4, setBufferIndexAttr);
  ATTR(LONG, "resampleaudioinput", resampleAudioInput, "Resample Audio Input", 5,
       setResampleAudioInput);
  ONOFF("resampleaudioinput");
  CLASS_ATTR_SAVE(c, "resampleaudioinput", 0);
  ATTR(LONG, "cyclic", cyclic, "Cyclic Audio", 100, setCyclic);
  ONOFF("cyclic");
  ATTR(LONG, "microtiming", microTiming, "Micro timing", 101, setMicroTiming);
  ONOFF("microtiming");
  ATTR(LONG, "varmetro", varMetro, "Variable Time Period", 102, setVarMetro);
  ONOFF("varmetro");
  ATTR_ARRAY("minmaxperiod", minMaxPeriod, 2, "Minimum Maximum Period", 110, setMinMaxPeriod);
  ATTR(DOUBLE, "maxduration", maxDuration, "Maximum Duration", 111, setMaxDuration);
  ATTR(DOUBLE, "maxdelay", maxDelay, "Maximum Delay", 112, setMaxDelay);
  ATTR(DOUBLE, "maxresampling", maxResampling, "Maximum Resampling", 113, setMaxResampling);
  ATTR(DOUBLE, "advance", advance, "Scheduling Advance", 120, setAdvance);
  ATTR(DOUBLE, "delay", delay, "Scheduling Delay", 121, setDelay);
  ATTR(LONG, "play", play, "Enable Periodic Playing", 1010, setPlay);
  ONOFF("play");
  ATTR_ARRAY("period", period, 2, "Period (Abs/Rel)", 1020, setPeriod);
  ATTR_ARRAY("periodvar", periodVar, 2, "Period Random Variation (Abs/Rel)", 1021, setPeriodVar);
  ATTR(DOUBLE, "positionvar", positionVar, "Position Random Variation", 1022, setPositionVar);
  ATTR_ARRAY("attack", attack, 2, "Attack Time (Abs/Rel)", 1130, setAttack);
  ATTR_ARRAY("release", release, 2, "Release Time (Abs/Rel)", 1131, setRelease);
  ATTR(FLOAT, "attackcurve", attackCurve, "Attack Curve for Exponential Window", 1132,
       setAttackCurve);
  ATTR(FLOAT, "releasecurve", releaseCurve, "Release Curve for Exponential Window", 1133,
       setReleaseCurve);
  ATTR(LONG, "reverse", reverse, "Reverse", 1134, setReverse);
  ONOFF("reverse");
  ATTR(SYM, "window", window, "Window Function", 1135, setWindowAttr);
  CLASS_ATTR_ENUM(c, "window", 0, "trapezoid cosine sine exponential");
  ATTR(LONG, "mute", mute, "Mute grain output (period will continue to run)", 1139, setMute);
  ONOFF("mute");
  ATTR(DOUBLE, "level", level, "Level", 1140, setLevel);
  ATTR(DOUBLE, "levelvar", levelVar, "Level Random Variation", 1141, setLevelVar);
  ATTR(DOUBLE, "resampling", resampling, "Resampling", 1142, setResampling);
  ATTR(DOUBLE, "resamplingvar", resamplingVar, "Resampling Random Variation", 1143,
       setResamplingVar);
  ATTR(LONG, "filtermode", filterMode, "Filter Mode", 1150, setFilterModeAttr);
  CLASS_ATTR_ENUMINDEX(c, "filtermode", 0,
                       "off lowpass highpass resonant bandpass bandstop allpass peaknotch "
                       "lowshelf highshelf");
  ATTR(DOUBLE, "filterfreq", filterFreq, "Filter Cutoff/Center Frequency", 1151, setFilterFreq);
  ATTR_ARRAY("filterfreqvar", filterFreqVar, 2, "Filter Frequency Random Variation (Abs/Rel)", 1152,
             setFilterFreqVar);
  ATTR(DOUBLE, "filterq", filterQ, "Filter Q-Factor", 1153, setFilterQ);
  ATTR_ARRAY("filterqvar", filterQVar, 2, "Filter Q-Factor Random Variation (Abs/Rel)", 1154,
             setFilterQVar);
  ATTR(DOUBLE, "filtergain", filterGain, "Filter Gain", 1155, setFilterGain);
  ATTR(LONG, "duplicatechannels", duplicateChannels, "Duplicate Grain Channels", 2100,
       setDuplicateChannels);
  ONOFF("duplicatechannels");
  ATTR(LONG, "channeloffset", channelOffset, "Output Channel Offset", 2101, setChannelOffset);
  CLASS_ATTR_DOUBLE_ARRAY(c, "outputgains", 0, KeLoLirraSt, outputGains, KELOLIRRA_MAX_OUTPUTS);
  CLASS_ATTR_LABEL(c, "outputgains", 0, "Output Gains");
  CLASS_ATTR_ORDER(c, "outputgains", 0, "2102");
  CLASS_ATTR_ACCESSORS(c, "outputgains", quenormax::GuardedMethod<getOutputGains>("outputgains"),
                       quenormax::GuardedMethod<setOutputGains>("outputgains"));
  CLASS_ATTR_DOUBLE_ARRAY(c, "outputdelays", 0, KeLoLirraSt, outputDelays, KELOLIRRA_MAX_OUTPUTS);
  CLASS_ATTR_LABEL(c, "outputdelays", 0, "Output Delays");
  CLASS_ATTR_ORDER(c, "outputdelays", 0, "2103");
  CLASS_ATTR_ACCESSORS(c, "outputdelays", quenormax::GuardedMethod<getOutputDelays>("outputdelays"),
                       quenormax::GuardedMethod<setOutputDelays>("outputdelays"));
  CLASS_ATTR_LONG(c, "tracknotfoundwarning", 0, KeLoLirraSt, trackNotFoundWarning);
  CLASS_ATTR_LABEL(c, "tracknotfoundwarning", 0,
                   "Allow 'cannot connect to audio/marker track' warning messages [on]");
  CLASS_ATTR_ORDER(c, "tracknotfoundwarning", 0, "9000");
  ONOFF("tracknotfoundwarning");
#undef ATTR
#undef ATTR_ARRAY
#undef ONOFF
  return 0;
}

namespace {
void referMethod(KeLoLirraSt *x, t_symbol *name)
{
  t_atom a;
  atom_setsym(&a, name);
  setKeloName(x, nullptr, 1, &a);
}
} // namespace

void maxKeLoLirra_init(KeLoLirraSt *x, int multichannel, long argc, t_atom *argv)
{
  // Fields after the signal header: zero, then defaults.
  std::memset(reinterpret_cast<char *>(x) + sizeof(t_pxobject), 0,
              sizeof(KeLoLirraSt) - sizeof(t_pxobject));
  x->sampleRate = sys_getsr() > 0 ? sys_getsr() : 44100.0;
  x->numOutputs = 1;
  x->bufferIndexAttr = 1;
  atom_setsym(&x->audioTrackId, gensym("audio"));
  x->markerTrackId.a_type = A_NOTHING;
  x->durationOrVoicedCol.a_type = A_NOTHING;
  x->offsetCol.a_type = A_NOTHING;
  x->audioTrackIndex = x->markerTrackIndex = -1;
  x->play = -1;
  x->periodUnset = 1;
  x->attackCurve = x->releaseCurve = 1.0f;
  x->window = gensym("trapezoid");
  x->varMetro = 1;
  x->minMaxPeriod[0] = 0.2;
  x->maxDurationLimit = x->maxDuration = 5000;
  x->maxDelayLimit = x->maxDelay = 1000;
  x->maxResamplingLimit = x->maxResampling = 2400;
  x->filterFreq = 5000;
  for (int o = 0; o < KELOLIRRA_MAX_OUTPUTS; ++o)
    x->outputGains[o] = 1.0;
  x->trackNotFoundWarning = 1;
  systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_RECURSIVE);
  x->updateQelem = qelem_new(x, quenormax::GuardedMethod<updateSourceBuffers>("update"));
  x->referQelem = qelem_new(x, quenormax::GuardedMethod<referKeloContainer>("keloname"));
  x->complainQelem = qelem_new(x, quenormax::GuardedMethod<complainMissingTrack>("track"));

  long i = 0;
  if (argc > 0 && (atom_gettype(argv) == A_LONG || atom_gettype(argv) == A_FLOAT)) {
    const long n = atom_gettype(argv) == A_LONG ? static_cast<long>(atom_getlong(argv))
                                                : quenormax::SaturateToLong(atom_getfloat(argv));
    x->numOutputs = n < 1 ? 1 : (n > 255 ? 256 : static_cast<int32_t>(n));
    i = 1;
  }
  if (i < argc) {
    if (atom_gettype(argv + i) == A_SYM)
      setKeloName(x, nullptr, 1, argv + i);
    if (argc - i >= 2) {
      systhread_mutex_lock(x->mutex);
      x->markerTrackId = argv[i + 1];
      x->markerTrackIdChanged = 1;
      systhread_mutex_unlock(x->mutex);
      qelem_set(x->updateQelem);
    }
  }
  lirra_init(E(x), nullptr, nullptr, x->numOutputs, 1, 64);
  lirra_setLaneAudio(E(x), laneAudio, x);
  lirra_setSegmentPlayStopAtEnd(E(x), 0, 1);
  dsp_setup(&x->ob, 1);
  if (multichannel) {
    outlet_new(x, "multichannelsignal");
  } else {
    for (int o = 0; o < x->numOutputs; ++o)
      outlet_new(x, "signal");
  }
  x->stateOutlet = nullptr;
  qelem_set(x->updateQelem);
}

void maxKeLoLirra_processArgs(KeLoLirraSt *x, long argc, t_atom *argv)
{
  x->processingArgs = 1;
  attr_args_process(x, static_cast<short>(argc), argv);
  x->processingArgs = 0;
}

void maxKeLoLirra_deinit(KeLoLirraSt *x)
{
  dsp_free(&x->ob);
  lirra_deinit(E(x));
  qelem_unset(x->updateQelem);
  qelem_unset(x->referQelem);
  qelem_unset(x->complainQelem);
  qelem_free(x->updateQelem);
  qelem_free(x->referQelem);
  qelem_free(x->complainQelem);
  freeRetired(x);
  freeHeld(x);
  freeSources(x->currentSources);
  freeSources(__atomic_exchange_n(&x->pendingSources, nullptr, __ATOMIC_ACQ_REL));
  x->currentSources = nullptr;
  keloRef_set(&x->containerRef, &x->ob.z_ob, nullptr);
  if (x->resampledRef) {
    kelo_clearAllContainer(x->resampledRef);
    keloRef_own(&x->resampledRef, &x->ob.z_ob, nullptr);
  }
  systhread_mutex_free(x->mutex);
}

void maxKeLoLirra_updateDsp(KeLoLirraSt *x)
{
  releaseHeld(x);
  KeLoLirraSources *taken = __atomic_load_n(&x->pendingSources, __ATOMIC_ACQUIRE);
  if (!taken || !__atomic_compare_exchange_n(&x->pendingSources, &taken, nullptr, false,
                                             __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    return;
  KeLoLirraSources *old = x->currentSources;
  x->currentSources = taken;
  lirra_setSources(E(x), &taken->block);
  if (old) {
    // Long grains of the replaced block sound out from it: it is kept until
    // they end, then retired.
    if (lirra_sourcesInUse(E(x), &old->block)) {
      old->next = x->heldSources;
      x->heldSources = old;
    } else {
      retireSources(x, old);
    }
  }
  qelem_set(x->complainQelem);
  if (!lirra_getSourceAudioUserData(E(x), 0))
    lirra_setCallback(E(x), 0, synthCallback, x);
  else
    lirra_setCallback(E(x), 0, nullptr, nullptr);
}

int maxKeLoLirra_initDsp(KeLoLirraSt *x, t_perfroutine64 perform, t_object *dsp64, short *count,
                         double samplerate, long maxvectorsize, long)
{
  x->signalInputConnected = count && count[0] ? 1 : 0;
  dsp_add64(dsp64, &x->ob.z_ob, perform, 0, nullptr);
  qelem_set(x->complainQelem);
  if (samplerate == x->sampleRate && maxvectorsize == x->blockSize) {
    lirra_resetQueues(E(x));
    return 0;
  }
  x->sampleRate = samplerate;
  x->blockSize = static_cast<int32_t>(maxvectorsize);
  LirraEngine *e = E(x);
  const double wr = samplerate * 0.001;
  // The limits as this rate and block size let them fit the budget (the
  // attributes keep their values).
  GrainLimits g = grainLimits(x, samplerate, static_cast<double>(maxvectorsize));
  fitGrainBudget(x, &g, -1);
  const double dur = g.ms[0] * wr, del = g.ms[1] * wr;
  if (!(dur < 2147483647.0) || !(del < 2147483647.0)) {
    object_error(&x->ob.z_ob, "maximum duration or delay too large for this sample rate");
    return 0;
  }
  lirra_reallocBuffers(e, static_cast<int>(dur), static_cast<int>(del),
                       static_cast<int>(maxvectorsize), std::exp(g.ms[2] * 0.000577622650467),
                       samplerate);
  if (!e->ring || !e->workBuffer)
    object_error(&x->ob.z_ob, "cannot allocate the grain buffers");
  lirra_setPeriodMinMax(e, 0, x->minMaxPeriod[0] * wr, x->minMaxPeriod[1] * wr);
  lirra_setDurationMax(e, 0, x->maxDuration * wr);
  lirra_setResamplingMax(e, 0, x->maxResampling);
  lirra_setPeriod(e, 0, x->period[0] * wr, x->period[1]);
  lirra_setPeriodVar(e, 0, x->periodVar[0] * wr, x->periodVar[1]);
  lirra_setPosition(e, 0, x->position * maxKeLoLirra_sourceFramesPerMs(x));
  lirra_setSegmentPlayBoundaries(e, 0, -kLargest, kLargest);
  lirra_setSegmentPlaySpeed(e, 0, 0.0);
  lirra_setSegmentPlayMode(e, 0, 0);
  lirra_setPositionVar(e, 0, x->positionVar * wr);
  lirra_setAttack(e, 0, x->attack[0] * wr, x->attack[1]);
  lirra_setRelease(e, 0, x->release[0] * wr, x->release[1]);
  lirra_setAttackCurve(e, 0, x->attackCurve * 10.0f);
  lirra_setReleaseCurve(e, 0, x->releaseCurve * 10.0f);
  pushLevel(x);
  lirra_setLevelVar(e, 0, x->levelVar);
  lirra_setResampling(e, 0, x->resampling);
  lirra_setFilterFreq(e, 0, 2.0 * x->filterFreq / samplerate);
  pushFilterFreqVar(x);
  lirra_setAdvance(e, 0, x->advance * wr);
  lirra_setDelay(e, 0, x->delay * wr);
  for (int o = 0; o < x->numOutputs; ++o)
    lirra_setOutputDelay(e, 0, o, x->outputDelays[o] * wr);
  if (x->containerRef && (hasId(&x->audioTrackId) || kelo_getBufferTilda(x->containerRef, 0))) {
    int32_t zero = 0;
    __atomic_compare_exchange_n(&x->resampleNeeded, &zero, 1, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
  }
  qelem_set(x->updateQelem);
  return 1;
}

t_max_err maxKeLoLirra_notify(KeLoLirraSt *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
  // Notifications arrive while their sender holds its own locks (the owned
  // container's listeners, a buffer~'s references, the container names), and
  // the resampling holds the object's mutex while it calls into those: they
  // take no mutex here, so that every lock is always taken in one order. The
  // references change on the main thread, as the refer task changes them.
  if (sender && sender == __atomic_load_n(&x->resampledRef, __ATOMIC_ACQUIRE)) {
    const int32_t *d = static_cast<const int32_t *>(data);
    if (d && d[1] == __atomic_load_n(&x->audioTrackIndex, __ATOMIC_ACQUIRE)) {
      int32_t one = 1;
      __atomic_compare_exchange_n(&x->resampleNeeded, &one, 0, false, __ATOMIC_SEQ_CST,
                                  __ATOMIC_SEQ_CST);
    }
    return 0;
  }
  if (msg == gensym("globalsymbol_binding")) {
    keloRef_connect(&x->containerRef, &x->ob.z_ob, x->containerName);
    if (x->containerRef) {
      keloRef_own(&x->resampledRef, &x->ob.z_ob, &x->resampledName);
      requestResample(x);
    }
    qelem_set(x->updateQelem);
  } else if (msg == gensym("globalsymbol_unbinding")) {
    retireBufferPointers(x);
    keloRef_set(&x->containerRef, &x->ob.z_ob, nullptr);
    keloRef_own(&x->resampledRef, &x->ob.z_ob, nullptr);
    qelem_set(x->updateQelem);
  }
  if (sender && sender == __atomic_load_n(&x->containerRef, __ATOMIC_ACQUIRE)) {
    // A buffer~ of the container may be going (the container tells its
    // buffer~ changes apart): the callback lets go of the pointers before this
    // returns. Other changes leave the buffer~ audio playing.
    static t_symbol *const sBufferChanged = gensym("KeLoAudioBufferChanged");
    if (msg == sBufferChanged)
      retireBufferPointers(x);
    int32_t zero = 0;
    __atomic_compare_exchange_n(&x->resampleNeeded, &zero, 1, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    qelem_set(x->updateQelem);
  }
  return 0;
}
