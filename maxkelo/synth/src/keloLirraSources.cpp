// The sources of the players: the blocks of source records built from the
// container's tracks and buffer~ objects on the main thread and handed to
// the audio thread without locks, the tasks that build them, the buffer~
// audio lent to grains, and the container notifications.
#include "keloLirraInternal.h"

#include "ext_buffer.h"
#include "kelodata/keloTrack.h"
#include "osk/osk_resample.h"
#include "quenormax/bounded.h"

#include <sched.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kelolirra {

// ---- sources blocks

KeLoLirraSources *newSources(int n)
{
  const size_t records = offsetof(KeLoLirraSources, block) + LIRRA_SOURCE_BLOCK_SIZE(n);
  const size_t align = alignof(KeLoLirraBufferAudio);
  const size_t front = (records + align - 1) / align * align;
  const size_t snapshots = front + static_cast<size_t>(n) * sizeof(KeLoLirraBufferAudio);
  static_assert(sizeof(KeLoLirraBufferAudio) % alignof(void *) == 0, "snapshot pointers aligned");
  const size_t bytes = snapshots + static_cast<size_t>(n) * sizeof(void *);
  KeLoLirraSources *s =
      reinterpret_cast<KeLoLirraSources *>(sysmem_newptrclear(static_cast<long>(bytes)));
  if (s) {
    s->block.numSources = n;
    s->buffers = reinterpret_cast<KeLoLirraBufferAudio *>(reinterpret_cast<char *>(s) + front);
    s->markerSnapshots = reinterpret_cast<void **>(reinterpret_cast<char *>(s) + snapshots);
  }
  return s;
}

void freeSources(KeLoLirraSources *s)
{
  if (!s)
    return;
  LirraSource *src = LIRRA_SOURCE_BLOCK_SOURCES(&s->block);
  for (int i = 0; i < s->block.numSources; ++i) {
    if (src[i].audioUserData) {
      // A source of a track reads the values block it holds.
      keloTrack_releaseValues(src[i].frames);
      keloTrk_release(static_cast<KeLoTrkSt *>(src[i].audioUserData));
    }
    if (src[i].markerUserData)
      keloTrk_release(static_cast<KeLoTrkSt *>(src[i].markerUserData));
    if (s->buffers[i].resampled)
      keloTrk_release(s->buffers[i].resampled);
    sysmem_freeptr(s->markerSnapshots[i]);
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

// The source reads the track's values block as it is now: the block holds it,
// so that an edit moving or reallocating the frames leaves it to the source
// until the block is freed. The size read in place is bounded by its storage.
void setAudioFromTrack(LirraSource *s, KeLoTrkSt *t)
{
  lirraSource_setAudioFrames(s, keloTrack_holdValues(t), &t->size, t->size, t->mxRows * t->mxCols,
                             0, t->ringSize, keloTrack_getStorageSize(t), 0, &t->ringTail,
                             t->ringTime, &t->ringTime, t->sampleRate, t);
}

// The marker table of a source: a snapshot of the track's marker times (in
// logical order) and of columns A and B (-1: none), in one allocation that
// the block keeps in *snapshot. The track stays retained as the table's user
// data. Without memory for the snapshot the source has no markers.
void snapshotMarkers(LirraSource *s, KeLoTrkSt *m, int colA, int colB, void **snapshot)
{
  const int n = m->size > 0 ? m->size : 0;
  const int cols = m->mxCols, stride = m->mxRows * m->mxCols;
  const bool hasA = colA >= 0 && colA < cols && m->mxData;
  const bool hasB = colB >= 0 && colB < cols && m->mxData;
  const size_t bytes = static_cast<size_t>(n) * (sizeof(double) + 2 * sizeof(float));
  char *block = n > 0 && bytes < LONG_MAX
                    ? static_cast<char *>(sysmem_newptr(static_cast<long>(bytes)))
                    : nullptr;
  if (!block) {
    lirraSource_setMarkerTable(s, nullptr, 1, nullptr, 0, nullptr, 0, nullptr, 0, 0.001, 0, 0, 0,
                               nullptr, 0.0, nullptr, m);
    return;
  }
  *snapshot = block;
  double *times = reinterpret_cast<double *>(block);
  float *a = reinterpret_cast<float *>(block + static_cast<size_t>(n) * sizeof(double));
  float *b = a + n;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(keloTrack_getIndexInRing(m, i));
    times[i] = m->timeTags[k];
    a[i] = hasA ? m->mxData[k * stride + colA] : 0.0f;
    b[i] = hasB ? m->mxData[k * stride + colB] : 0.0f;
  }
  lirraSource_setMarkerTable(s, times, 1, hasA ? a : nullptr, 1, hasB ? b : nullptr, 1, nullptr, n,
                             0.001, 0, n, 0, nullptr, std::trunc(m->ringTime), nullptr, m);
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
            snapshotMarkers(s, m, colA, colB, &block->markerSnapshots[i]);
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
  if (maxKeLoLirra_load(&x->resampleAudioInput) && *rate != x->sampleRate) {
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

int grainOfBufferAudio(KeLoLirraSt *x, float *output, int maxFrames)
{
  // The main thread frees blocks itself (freeRetired): the published one stays
  // while this runs.
  void *block = __atomic_load_n(&x->engine.sourceArray, __ATOMIC_ACQUIRE);
  const int n = block ? static_cast<LirraSourceBlock *>(block)->numSources : 0;
  if (n <= 0)
    return lirra_getGrain(E(x), output, maxFrames, 1, 0);
  int si = lirra_getSourceIndex(E(x), 0);
  si = si < 0 ? 0 : (si > n - 1 ? n - 1 : si);
  const KeLoLirraSources *s = reinterpret_cast<const KeLoLirraSources *>(
      static_cast<const char *>(block) - offsetof(KeLoLirraSources, block));
  const KeLoLirraBufferAudio &ba = s->buffers[si];
  t_object *b = ba.buffer;
  if (LIRRA_SOURCE_BLOCK_SOURCES(block)[si].audioUserData || !b ||
      olderBuild(ba.generation, __atomic_load_n(&x->validGeneration, __ATOMIC_SEQ_CST)))
    return lirra_getGrain(E(x), output, maxFrames, 1, 0);
  float *samples = buffer_locksamples(b);
  if (!samples)
    return 0;
  float *audio = samples;
  int frames = static_cast<int>(buffer_getframecount(b));
  int channels = static_cast<int>(buffer_getchannelcount(b));
  double rate = buffer_getsamplerate(b);
  if (x->resampleAudioInput && rate != x->sampleRate) {
    audio = ba.resampled ? ba.resampled->mxData : nullptr;
    frames = ba.resampled ? ba.resampled->size : 0;
    channels = ba.resampled ? ba.resampled->mxRows * ba.resampled->mxCols : 0;
    rate = ba.resampled ? ba.resampled->sampleRate : 0.0;
  }
  const int count =
      audio ? lirra_getGrainWithAudio(E(x), output, maxFrames, 1, 0, audio, frames, channels, rate)
            : 0;
  buffer_unlocksamples(b);
  return count;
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

} // namespace kelolirra

using namespace kelolirra;

void maxKeLoLirra_resampleAudioData(KeLoLirraSt *x)
{
  resampleAudioData(x);
}

double maxKeLoLirra_sourceFramesPerMs(KeLoLirraSt *x)
{
  const double r = lirra_getSourceSampleRate(E(x), x->bufferIndex);
  return 0.001 * (r > 0.0 && r != 1.0 ? r : x->sampleRate);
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
      double begin, end;
      lirra_getSegmentPlayBoundaries(e, 0, &begin, &end);
      const double b = std::isfinite(begin) && begin > -DBL_MAX ? begin * h : begin;
      const double en = std::isfinite(end) && end < DBL_MAX ? end * h : end;
      lirra_setSegmentPlayBoundaries(e, 0, b, en);
      lirra_setSegmentPlaySpeed(e, 0, speed * h);
    }
  }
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
