// The function table of "KeLo": thin methods that take the container's data
// lock, call one container or track operation, release the lock and then send
// the notification.
#include "kelo/KeLo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloSize.h"
#include "safefile/safefile.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// The shared data lock for a method; false when refused, said.
struct Shared : DataLock {
  Shared(MaxKelo *x, const char *method) : DataLock(x, false, method) {}
};

// The methods below call this after the block that holds their lock has closed, so a listener can
// take the data lock itself. A buffer or track of -1 is passed where the change is not tied to one
// slot.
void notify(MaxKelo *x, int kind, int buffer, int track)
{
  keloContainer_callListeners(&x->container, kind, buffer, track);
}

// A new track nobody holds yet.
void dropUnowned(KeLoTrackSt *t)
{
  // A count above 0 means somebody else holds the track, and it is left alone. At 0, the retain
  // and release take the count to 1 and back, so the record leaves through the ordinary release
  // path.
  if (t && t->refCount == 0) {
    keloTrack_retain(t);
    keloTrack_release(t);
  }
}

// Cubic (Catmull-Rom) resampling of interleaved frames by factor = input rate
// / output rate; factor 1 copies. Fewer than 4 input frames give nothing.
int resampleCubic(float *out, const float *in, int inFrames, int outFrames, int channels,
                  double factor)
{
  // The test on factor is written as a negation so that a NaN is refused too; factor <= 0 would
  // let it through.
  if (inFrames < 4 || outFrames <= 0 || channels <= 0 || !(factor > 0))
    return 0;
  // Counts the output positions j * factor that do not pass the last input frame. 1000 input
  // frames give floor(999 / 2) + 1 = 500 at factor 2, and floor(999 / 0.5) + 1 = 1999 at factor
  // 0.5. The value stays a double until it has been compared with outFrames, so a tiny factor
  // cannot overflow the int.
  double possible = std::floor((inFrames - 1) / factor) + 1.0;
  int n = possible < outFrames ? (int)possible : outFrames;
  // At factor 1 the count above is at most inFrames, so the copy stays within the input.
  if (factor == 1.0) {
    std::copy(in, in + (size_t)n * channels, out);
    return n;
  }
  for (int j = 0; j < n; ++j) {
    double p = j * factor;
    int i = (int)p;
    // The choice of n already keeps p within the input; this covers a product that rounding pushes
    // past the last frame.
    if (i > inFrames - 1)
      i = inFrames - 1;
    double f = p - i;
    // At the edges the missing neighbours repeat the edge frame: for i = 0, i0 is 0 as well, and
    // for the last frame i2 and i3 are both that frame.
    int i0 = std::max(i - 1, 0), i2 = std::min(i + 1, inFrames - 1),
        i3 = std::min(i + 2, inFrames - 1);
    for (int ch = 0; ch < channels; ++ch) {
      double y0 = in[(size_t)i0 * channels + ch], y1 = in[(size_t)i * channels + ch],
             y2 = in[(size_t)i2 * channels + ch], y3 = in[(size_t)i3 * channels + ch];
      // The polynomial gives y1 at f = 0 and y2 at f = 1, so neighbouring segments meet. For the
      // values 0, 1, 2, 3, a and b are 0 and c is 1, which gives 1.5 at f = 0.5.
      double a = -0.5 * y0 + 1.5 * y1 - 1.5 * y2 + 0.5 * y3;
      double b = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
      double c = -0.5 * y0 + 0.5 * y2;
      out[(size_t)j * channels + ch] = (float)(((a * f + b) * f + c) * f + y1);
    }
  }
  return n;
}

} // namespace

void maxKelo_xEnableNotify(MaxKelo *x, int flag)
{
  if (x)
    x->notify = flag != 0;
}

// Callers pass the kind last, while notify takes it first, so the arguments change places here.
void maxKelo_xNotify(MaxKelo *x, int buffer, int track, int kind)
{
  if (x)
    notify(x, kind, buffer, track);
}

// A result of 0 can also mean no object or a refused lock. The count is a copy taken under the
// lock, and another thread may change the real one as soon as the method returns.
int maxKelo_xGetNumBuffers(MaxKelo *x)
{
  if (!x)
    return 0;
  Shared lock(x, "xGetNumBuffers");
  if (!lock)
    return 0;
  return x->container.numBuffers;
}

int maxKelo_xGetNumTracks(MaxKelo *x)
{
  if (!x)
    return 0;
  Shared lock(x, "xGetNumTracks");
  if (!lock)
    return 0;
  return x->container.numTracks;
}

int maxKelo_xSetNumBuffers(MaxKelo *x, int n)
{
  if (!x)
    return -1;
  // Declared outside the inner block because the lock must end before the notification, while the
  // result is needed after it.
  int result;
  {
    Exclusive lock(x, "xSetNumBuffers");
    // Leaving from here skips the notification: with the lock refused, nothing was changed.
    if (!lock)
      return -1;
    result = keloContainer_setNumBuffers(&x->container, n);
  }
  notify(x, KELO_NUM_BUFFERS_CHANGED, -1, -1);
  return result;
}

void maxKelo_xClearContainer(MaxKelo *x)
{
  if (!x)
    return;
  {
    // Every frame goes and one buffer is left; the tracks stay.
    Exclusive lock(x, "xClearContainer");
    if (!lock)
      return;
    // The order matters: once the container is down to one buffer, clearing buffer 0 is enough.
    keloContainer_setNumBuffers(&x->container, 1);
    keloContainer_clearBuffer(&x->container, 0);
  }
  notify(x, KELO_CONTENT_CHANGED, -1, -1);
}

void maxKelo_xClearAllContainer(MaxKelo *x)
{
  if (!x)
    return;
  {
    Exclusive lock(x, "xClearAllContainer");
    if (!lock)
      return;
    // Both steps run under one lock, so a reader cannot see the state between them. The second is
    // the one that maxKelo_xClearContainer leaves out.
    keloContainer_clear(&x->container);
    keloContainer_clearTracks(&x->container);
  }
  notify(x, KELO_CONTENT_CHANGED, -1, -1);
}

// A negative buffer adds one track in every buffer. The result is the index given by the last
// addition, -1 for no object, a refused lock or a buffer past the end, and -2 when a track could
// not be created or added.
int maxKelo_xAddTrackEmpty(MaxKelo *x, int buffer, t_symbol *name, int capacity, int cols, int rows,
                           int nonNumType, int timeTagged, int varRows)
{
  if (!x)
    return -1;
  int result = -1;
  {
    Exclusive lock(x, "xAddTrackEmpty");
    if (!lock)
      return -1;
    KeLoContainerSt *c = &x->container;
    if (buffer >= c->numBuffers)
      return -1;
    // With 3 buffers, buffer -1 runs from 0 to 2 and buffer 1 runs from 1 to 1.
    int first = buffer < 0 ? 0 : buffer, last = buffer < 0 ? c->numBuffers - 1 : buffer;
    for (int b = first; b <= last; ++b) {
      // The method takes cols before rows, but keloTrack_createEmpty takes rows before cols.
      KeLoTrackSt *t = keloTrack_createEmpty(capacity, rows, cols, nonNumType, timeTagged, varRows);
      if (!t) {
        result = -2;
        break;
      }
      int index = keloContainer_addTrack(c, b, t, name);
      if (index < 0) {
        // The container did not take the new track, so it would leak if it were not dropped here.
        dropUnowned(t);
        result = -2;
        break;
      }
      result = index;
    }
  }
  // Also sent after -2, because buffers handled before the failure keep their new tracks.
  notify(x, KELO_CONTENT_CHANGED, -1, -1);
  return result;
}

// The track belongs to no container yet, so no lock is needed and the first argument is ignored.
// It is returned with one retain, which the caller gives back through maxKelo_xTrkRelease.
KeLoTrackSt *maxKelo_xCreateTrackEmpty(void *, int capacity, int cols, int rows, int nonNumType,
                                       int timeTagged, int varRows)
{
  KeLoTrackSt *t = keloTrack_createEmpty(capacity, rows, cols, nonNumType, timeTagged, varRows);
  if (t)
    keloTrack_retain(t);
  return t;
}

// Puts a modified clone in place of the track, in every buffer when buffer is negative. The result
// is -1 for no object, a refused lock or a bad buffer, -4 for a track that does not exist, -2 when
// the clone could not be made or placed, and otherwise what the last replacement returned.
int maxKelo_xReplaceTrack(MaxKelo *x, int buffer, int track, int capacity, int cols, int rows,
                          int nonNumType, int timeTagged, int varRows, int ringSize)
{
  if (!x)
    return -1;
  int result = -1;
  {
    Exclusive lock(x, "xReplaceTrack");
    if (!lock)
      return -1;
    KeLoContainerSt *c = &x->container;
    // With 2 tracks, track 2 gives -4, while track -1 gives -1. A buffer past the end gives -1
    // whatever the track is.
    if (buffer >= c->numBuffers || track < 0 || track >= c->numTracks)
      return track < 0 || buffer >= c->numBuffers ? -1 : -4;
    int first = buffer < 0 ? 0 : buffer, last = buffer < 0 ? c->numBuffers - 1 : buffer;
    for (int b = first; b <= last; ++b) {
      KeLoTrackSt *old = keloContainer_getTrackByIndex(c, b, track);
      if (!old) {
        result = -4;
        break;
      }
      // The clone is built from the old record, so it has to exist before the replacement takes
      // that record out of its slot.
      KeLoTrackSt *t = keloTrack_cloneModified(old, capacity, rows, cols, nonNumType, timeTagged,
                                               varRows, ringSize);
      if (!t) {
        result = -2;
        break;
      }
      result = keloContainer_replaceTrack(c, b, track, t, -1);
      if (result < 0) {
        dropUnowned(t);
        result = -2;
        break;
      }
    }
  }
  // A replacement across all buffers is told once, with buffer 0 in place of the negative number.
  notify(x, KELO_TRACK_REPLACED, buffer < 0 ? 0 : buffer, track);
  return result;
}

int maxKelo_xRemoveTrack(MaxKelo *x, int track)
{
  if (!x)
    return -1;
  int result;
  {
    Exclusive lock(x, "xRemoveTrack");
    if (!lock)
      return -1;
    result = keloContainer_removeTrack(&x->container, track);
  }
  // Sent only for a result of 0 or more; the add, insert, replace and crop methods notify whatever
  // their result is.
  if (result >= 0)
    notify(x, KELO_TRACK_REMOVED, -1, track);
  return result;
}

// A negative buffer or track stands for all of them. The result is 0, -1 for no object or a
// refused lock, or -2 as soon as one crop fails.
int maxKelo_xCropTrack(MaxKelo *x, int buffer, int track, double factor)
{
  if (!x)
    return -1;
  int result = 0;
  {
    Exclusive lock(x, "xCropTrack");
    if (!lock)
      return -1;
    KeLoContainerSt *c = &x->container;
    // A buffer past the end becomes the last one: with 3 buffers, buffer 7 crops buffer 2.
    int b0 = buffer < 0 ? 0 : std::min(buffer, c->numBuffers - 1);
    int b1 = buffer < 0 ? c->numBuffers - 1 : b0;
    int t0 = track < 0 ? 0 : track, t1 = track < 0 ? c->numTracks - 1 : track;
    // The break below leaves just the inner loop; the test of result here stops the outer one.
    for (int b = b0; b <= b1 && result == 0; ++b)
      for (int t = t0; t <= t1; ++t)
        if (!keloContainer_cropTrack(c, b, t, factor)) {
          result = -2;
          break;
        }
  }
  notify(x, KELO_TRACK_REPLACED, buffer, track);
  return result;
}

// No lock is taken here before maxKelo_read is called. Buffer and track are both -1 because the
// request names the whole container; maxKelo_xReadBuffer sets the first and maxKelo_xReadTrack
// sets both.
int maxKelo_xReadContainer(MaxKelo *x, t_symbol **file, int append)
{
  if (!x)
    return -1;
  return maxKelo_read(x, -1, -1, file, nullptr, nullptr, 0, nullptr, append, 0, 1, nullptr);
}

int maxKelo_xReadBuffer(MaxKelo *x, int buffer, t_symbol **file)
{
  if (!x)
    return -1;
  return maxKelo_read(x, buffer, -1, file, nullptr, nullptr, 0, nullptr, 0, 0, 1, nullptr);
}

int maxKelo_xReadTrack(MaxKelo *x, int buffer, int track, t_symbol **file, int append)
{
  if (!x)
    return -1;
  return maxKelo_read(x, buffer, track, file, nullptr, nullptr, 0, nullptr, append, append, 1,
                      nullptr);
}

// A client's write that failed returns with errno at the system's reason (0
// when there is none), for the client's own message.
static int writeKeepingErrno(int result)
{
  // Success sets errno to 0, so that the client does not take a value left by an earlier call for
  // the outcome of this one.
  errno = result < 0 ? safefile::lastErrno() : 0;
  return result;
}

int maxKelo_xWriteContainer(MaxKelo *x, t_symbol **file)
{
  if (!x)
    return -1;
  // The write is the argument, so it has finished when writeKeepingErrno asks for the last error.
  // A call put between the two could change that error.
  return writeKeepingErrno(
      maxKelo_write(x, -1, -1, file, 0, nullptr, nullptr, 0, nullptr, nullptr));
}

int maxKelo_xWriteBuffer(MaxKelo *x, int buffer, t_symbol **file)
{
  if (!x)
    return -1;
  return writeKeepingErrno(
      maxKelo_write(x, buffer, -1, file, -1, nullptr, nullptr, 0, nullptr, nullptr));
}

int maxKelo_xWriteTrack(MaxKelo *x, int buffer, int track, t_symbol **file)
{
  if (!x)
    return -1;
  return writeKeepingErrno(
      maxKelo_write(x, buffer, track, file, -2, nullptr, nullptr, 0, nullptr, nullptr));
}

int maxKelo_xSetTrackName(MaxKelo *x, int track, t_symbol *name)
{
  if (!x)
    return -1;
  {
    // A rename is a write: exclusive.
    Exclusive lock(x, "xSetTrackName");
    if (!lock)
      return -1;
    keloContainer_setTrackName(&x->container, track, name);
  }
  notify(x, KELO_TRACK_NAME_CHANGED, -1, track);
  return track;
}

// nullptr also stands for no object or a refused lock. The symbol can be used after the lock is
// gone, because Max keeps its symbols in a table of its own.
t_symbol *maxKelo_xGetTrackName(MaxKelo *x, int track)
{
  if (!x)
    return nullptr;
  Shared lock(x, "xGetTrackName");
  if (!lock)
    return nullptr;
  return keloContainer_getTrackName(&x->container, track);
}

int maxKelo_xGetTrackIndex(MaxKelo *x, t_symbol *name)
{
  if (!x)
    return -1;
  Shared lock(x, "xGetTrackIndex");
  if (!lock)
    return -1;
  return keloContainer_getTrackIndexByName(&x->container, name);
}

// 0, or -4 when the names were not set (no such track, or no memory for them).
int maxKelo_xSetTrackMxColNames(MaxKelo *x, int track, t_symbol **names, int count)
{
  if (!x)
    return -1;
  // Starting at -4 covers a track number outside the range, for which the container is not called
  // at all.
  int result = -4;
  {
    Exclusive lock(x, "xSetTrackMxColNames");
    if (!lock)
      return -1;
    // Checked under the lock, since another thread could otherwise change numTracks between the
    // check and the call.
    if (track >= 0 && track < x->container.numTracks)
      result = keloContainer_setTrackMxColNames(&x->container, track, names, count) ? 0 : -4;
  }
  notify(x, KELO_TRACK_MXCOLNAMES_CHANGED, -1, track);
  return result;
}

t_symbol *maxKelo_xGetTrackMxColName(MaxKelo *x, int track, int column)
{
  if (!x)
    return nullptr;
  Shared lock(x, "xGetTrackMxColName");
  if (!lock)
    return nullptr;
  return keloContainer_getTrackMxColName(&x->container, track, column);
}

int maxKelo_xGetTrackMxColIndex(MaxKelo *x, int track, t_symbol *name)
{
  if (!x)
    return -4;
  Shared lock(x, "xGetTrackMxColIndex");
  if (!lock)
    return -4;
  int i = keloContainer_getTrackMxColIndexByName(&x->container, track, name);
  // Folds the negative answers of the container into -4, the same code as for no object or a
  // refused lock.
  return i < 0 ? -4 : i;
}

// Builds a resampled copy and returns it with one retain for the caller; the container keeps its
// own track. nullptr means there was nothing to resample, the track already has this rate, or a
// lock or memory was refused. With takeLock 0 the caller must already hold the container's lock,
// because the source is read here without one.
KeLoTrackSt *maxKelo_getResampledTrack(MaxKelo *x, int buffer, int track, double rate, int takeLock)
{
  if (!x)
    return nullptr;
  if (takeLock && !keloContainer_lockShared(&x->container)) {
    reportLockRefused(x, gensym("xGetResampledTrack"));
    return nullptr;
  }
  KeLoTrackSt *result = nullptr;
  KeLoTrackSt *src = keloContainer_getTrackByIndex(&x->container, buffer, track);
  if (src) {
    keloTrack_retain(src);
    // The resampler reads mxData as consecutive frames from its start, so the frames must lie in
    // order by then.
    keloTrack_resetRing(src);
    if (src->size > 0 && !src->timeTags && src->mxData && src->sampleRate != rate && rate > 0) {
      double factor = src->sampleRate / rate;
      int channels = keloTrack_getValuesPerFrame(src);
      double resampled = src->size / factor;
      // The block must hold the longer of input and output. 1000 frames at factor 0.5 ask for
      // 2000; at factor 2 the 500 computed frames fit in the 1000 taken. The limit is there
      // because converting a double too large for int is undefined.
      int d = resampled > src->size ? (resampled < 2147483647.0 ? (int)resampled : 2147483647)
                                    : src->size;
      const long long bytes =
          keloSize_product(keloSize_product(d, channels, sizeof(float)), sizeof(float), 1);
      float *block = keloSize_fits(bytes)
                         ? reinterpret_cast<float *>(sysmem_newptr((t_ptr_size)bytes))
                         : nullptr;
      if (block) {
        // e is the number of frames really produced, which can be below d. Fewer than 4 input
        // frames give e = 0.
        int e = resampleCubic(block, src->mxData, src->size, d, channels, factor);
        // The copy needs room for e frames. With a maxSize of 1000, 1999 frames need a clone with
        // a capacity of 2001, while 500 frames fit in a plain empty clone.
        KeLoTrackSt *t = src->maxSize < e
                             ? keloTrack_cloneModified(src, e + 2, src->mxRows, src->mxCols,
                                                       src->nonNumType, src->timeTags != nullptr,
                                                       src->mxVarRows != nullptr, src->ringSize)
                             : keloTrack_cloneEmpty(src);
        if (t) {
          keloTrack_retain(t);
          keloTrack_clear(t);
          // The frames must exist in the track before their values are written. If the append
          // gives fewer than e, the copy is left out, as it would run past the matrix.
          if (keloTrack_append(t, e) == e)
            std::copy(block, block + (size_t)e * channels, t->mxData);
          keloTrack_changed(t);
          keloTrack_setSampleRate(t, rate);
          t_atom one;
          atom_setlong(&one, 1);
          // This entry is what maxKelo_isTrackResampled looks for once the copy sits in a
          // container.
          keloTrack_setInfo(t, gensym("resampled"), &one);
          result = t;
        }
        sysmem_freeptr(block);
      }
    }
    keloTrack_release(src);
  }
  if (takeLock)
    keloContainer_unlock(&x->container);
  return result;
}

KeLoTrackSt *maxKelo_xGetResampledTrack(MaxKelo *x, int buffer, int track, double rate)
{
  return maxKelo_getResampledTrack(x, buffer, track, rate, 1);
}

int maxKelo_isTrackResampled(MaxKelo *x, int buffer, int track)
{
  if (!x)
    return 0;
  Shared lock(x, "isTrackResampled");
  if (!lock)
    return 0;
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&x->container, buffer, track);
  t_atom v;
  // The type of the entry decides, not its value: a stored 0 also counts as resampled.
  return t && keloTrack_getInfo(t, gensym("resampled"), &v) &&
         (v.a_type == A_LONG || v.a_type == A_FLOAT);
}

// The result comes from the container unchanged. A track that it does not take is not released
// here, so the caller's own hold on it stays as it was.
int maxKelo_insertTrackObject(MaxKelo *x, int buffer, int index, KeLoTrackSt *track, t_symbol *name)
{
  if (!x || !track)
    return -1;
  int result;
  {
    Exclusive lock(x, "xInsertTrack");
    if (!lock)
      return -1;
    result = keloContainer_insertTrack(&x->container, buffer, index, track, name);
  }
  notify(x, KELO_CONTENT_CHANGED, -1, -1);
  return result;
}

int maxKelo_xInsertTrack(MaxKelo *x, int buffer, int index, KeLoTrackSt *track, t_symbol *name)
{
  return maxKelo_insertTrackObject(x, buffer, index, track, name);
}

int maxKelo_addTrackObject(MaxKelo *x, int buffer, KeLoTrackSt *track, t_symbol *name)
{
  if (!x || !track)
    return -1;
  int result;
  {
    Exclusive lock(x, "xAddTrack");
    if (!lock)
      return -1;
    result = keloContainer_addTrack(&x->container, buffer, track, name);
  }
  notify(x, KELO_CONTENT_CHANGED, -1, -1);
  return result;
}

int maxKelo_xAddTrack(MaxKelo *x, int buffer, KeLoTrackSt *track, t_symbol *name)
{
  return maxKelo_addTrackObject(x, buffer, track, name);
}

// nullptr can mean that the lock was busy or that there was no track. Failing to get the lock is
// an ordinary outcome here and is not reported. A track that is returned must be given back
// through maxKelo_xTrkRelease.
KeLoTrackSt *maxKelo_xTryTrack(MaxKelo *x, int buffer, int track)
{
  if (!x || !keloContainer_tryLockShared(&x->container))
    return nullptr;
  // Never waits nor allocates: an empty slot may give the empty track it shares.
  KeLoTrackSt *t = keloContainer_tryRetainTrack(&x->container, buffer, track);
  keloContainer_unlock(&x->container);
  return t;
}

KeLoTrackSt *maxKelo_xGetTrack(MaxKelo *x, int buffer, int track)
{
  if (!x)
    return nullptr;
  Shared lock(x, "xGetTrack");
  if (!lock)
    return nullptr;
  KeLoTrackSt *t = keloContainer_getTrackByIndex(&x->container, buffer, track);
  // The retain must come while the lock is still held; after that another thread could replace the
  // track and free it. The caller gives it back through maxKelo_xTrkRelease.
  if (t)
    keloTrack_retain(t);
  return t;
}

// This and the other xTrk methods work directly on a record and take no container lock here, so
// the caller must hold a retain for the length of the call. Passing no callback removes the
// client's listener.
void maxKelo_xTrkListen(KeLoTrackSt *track, void *client, KeLoTrackListenerFn callback)
{
  if (!track)
    return;
  if (callback)
    keloTrack_addListener(track, client, callback);
  else
    keloTrack_removeListener(track, client);
}

int maxKelo_xTrkRelease(KeLoTrackSt *track)
{
  return keloTrack_release(track);
}

int maxKelo_xTrkRetain(KeLoTrackSt *track)
{
  return keloTrack_retain(track);
}

void maxKelo_xTrkClear(KeLoTrackSt *track)
{
  if (track)
    keloTrack_clear(track);
}

int maxKelo_xTrkInsert(KeLoTrackSt *track, int index, int count, double timeShift)
{
  return track ? keloTrack_insert(track, index, count, timeShift) : 0;
}

int maxKelo_xTrkRemove(KeLoTrackSt *track, int index, int count, double timeShift)
{
  return track ? keloTrack_remove(track, index, count, timeShift) : 0;
}

void maxKelo_xTrkSetInfo(KeLoTrackSt *track, t_symbol *key, const t_atom *value)
{
  if (track)
    keloTrack_setInfo(track, key, value);
}

int maxKelo_xTrkGetInfo(KeLoTrackSt *track, t_symbol *key, t_atom *value)
{
  return track ? keloTrack_getInfo(track, key, value) : 0;
}

void maxKelo_xTrkClearInfo(KeLoTrackSt *track)
{
  if (track)
    keloTrack_clearInfo(track);
}

// Returns the period as it stands after the change, not the rate passed in; 0.0 means there was no
// track.
double maxKelo_xTrkSetSampleRate(KeLoTrackSt *track, double hz)
{
  if (!track)
    return 0.0;
  keloTrack_setSampleRate(track, hz);
  return track->samplePeriod;
}

double maxKelo_xTrkSetSamplePeriod(KeLoTrackSt *track, double ms)
{
  return track ? keloTrack_setSamplePeriod(track, ms) : 0.0;
}

void maxKelo_xTrkSetSampleOffset(KeLoTrackSt *track, double ms)
{
  if (track)
    keloTrack_setSampleOffset(track, ms);
}

void maxKelo_xTrkSetEndTime(KeLoTrackSt *track, double ms)
{
  if (track)
    keloTrack_setEndTime(track, ms);
}

void maxKelo_xTrkChanged(KeLoTrackSt *track)
{
  if (track)
    keloTrack_changed(track);
}

t_symbol *maxKelo_xTrkGetChangedInfo(KeLoTrackSt *track)
{
  return track ? keloTrack_getChangedInfoKey(track) : nullptr;
}

int maxKelo_xExtraTypeRegister(t_symbol *name, const void *handlers, long size)
{
  return keloNonNumUserType_register(name, handlers, size);
}

void *maxKelo_xTrkGetUserData(KeLoTrackSt *track)
{
  return track ? keloTrack_getNonNumericUserData(track) : nullptr;
}

t_object *maxKelo_xGetBufferTilda(MaxKelo *x, int index)
{
  return x ? audioBufferReference_getBuffer(&x->audioBuffers, index) : nullptr;
}

int maxKelo_xGetBufferInfo(MaxKelo *x, t_symbol *key, t_atom *value, int buffer)
{
  return x ? keloContainer_getBufferInfo(&x->container, key, value, buffer) : 0;
}

void maxKelo_xSetBufferInfo(MaxKelo *x, t_symbol *key, const t_atom *value, int buffer)
{
  // keloContainer_setBufferInfo takes the buffer before the key, while keloContainer_getBufferInfo
  // takes it last.
  if (x)
    keloContainer_setBufferInfo(&x->container, buffer, key, value);
}

void maxKelo_xSetBufferInfoAtIndex(MaxKelo *x, int position, t_symbol *key, const t_atom *value,
                                   int buffer)
{
  if (x)
    keloContainer_setBufferInfoAtIndex(&x->container, buffer, position, key, value);
}
