/*
 * Answers time and index queries on tracks, copies them whole or in part, and edits their state.
 * Frames get their times either from explicit tags or from a constant rate counted from a base
 * time, and nearly every query branches on that. The copies share one path: reset the source's
 * ring, create a track of the same kind, copy frames where wanted, then copy the setup. Edits
 * write flags and a frame range into a change record, which keloTrack_changed passes on. The info
 * table, label index and listener list have a lock each.
 */
#include "kelocore/keloTrackOps.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "ext_obex.h"
#include "ext_sysmem.h"
#include "keloCoreInternal.h"
#include "kelodata/keloFrameTime.h"
#include "kelodata/keloTrackInternal.h"
#include "kelodata/keloUserTypes.h"

namespace {

inline bool hasRing(const KeLoTrackSt *t)
{
  return t->ringSize > 0;
}

// Time of logical frame 0 of a sampled track.
inline double sampledBase(const KeLoTrackSt *t)
{
  // ringTime is the time of the frames the ring has dropped: offset 10 and ringTime 250 put frame
  // 0 at 260.
  return t->sampleOffset + (hasRing(t) ? t->ringTime : 0.0);
}

inline double tagAt(const KeLoTrackSt *t, int i)
{
  return keloTrack_getTimeTag(t, i);
}

// Casting a double outside the int range is undefined, so values stick at the int limits and NaN,
// which differs from itself, gives 0.
int truncToInt(double v)
{
  if (!(v == v))
    return 0;
  if (v >= static_cast<double>(INT_MAX))
    return INT_MAX;
  if (v <= static_cast<double>(INT_MIN))
    return INT_MIN;
  return static_cast<int>(v);
}

t_atom symbolKey(t_symbol *s)
{
  t_atom a;
  atom_setsym(&a, s);
  return a;
}

// Last frame whose time tag is at or before x, stepping from a start index;
// first tag <= x < last tag.
int floorTagIndex(const KeLoTrackSt *t, double x, int start)
{
  // With ascending tags the result does not depend on start; a good start just saves steps. Of
  // equal tags the last wins: tags 0, 10, 10, 20 and x = 10 give 2.
  int n = t->size;
  int i = std::max(0, std::min(start, n - 1));
  while (i > 0 && tagAt(t, i) > x)
    --i;
  while (i + 1 < n && tagAt(t, i + 1) <= x)
    ++i;
  return i;
}

// A hint inside the track is taken as it is, otherwise the index is interpolated between the end
// tags: tags 0 to 100 over 11 frames and x = 47 give 4, or 5 with round. Callers first answer
// times at or beyond the end tags, so the span divided by is not zero for a time between them.
int guessIndex(const KeLoTrackSt *t, double x, int hint, bool round)
{
  int n = t->size;
  if (hint >= 0 && hint < n)
    return hint;
  double first = tagAt(t, 0), last = tagAt(t, n - 1);
  double g = (x - first) * (n - 1) / (last - first);
  if (round)
    g = std::floor(g + 0.5);
  return std::max(0, std::min(truncToInt(g), n - 1));
}

// The requested dimensions: a track with rows but no columns (no values) still has frames.
KeLoTrackSt *createOfKind(const KeLoTrackSt *src, int capacity, bool withRing)
{
  int word = keloTrack_getTypeWord(src);
  int rows = src->mxRowsRequested, cols = src->mxColsRequested;
  if (withRing)
    return keloTrack_createEmptyRing(capacity, src->ringSize, rows, cols, word,
                                     src->timeTags != nullptr, src->mxVarRows != nullptr);
  return keloTrack_createEmpty(capacity, rows, cols, word, src->timeTags != nullptr,
                               src->mxVarRows != nullptr);
}

// The new copy t with its source's setup, or none (t deleted) when memory
// did not suffice for all of its info.
KeLoTrackSt *setUp(KeLoTrackSt *t, KeLoTrackSt *src)
{
  if (keloTrack_copySetup(t, src))
    return t;
  keloTrack_delete(t);
  return nullptr;
}

} // namespace

// Packs the element count above the type: 3 elements of type 2 give (3 << 16) | 2 = 196610. A
// single element leaves the upper bits zero, and 0 stands for no such type.
int keloTrack_getTypeWord(const KeLoTrackSt *t)
{
  if (!t || t->nonNumType == 0)
    return 0;
  return t->nonNumElements > 1 ? (t->nonNumElements << 16) | t->nonNumType : t->nonNumType;
}

// ---- creation and copies ----

KeLoTrackSt *keloTrack_new(void)
{
  return keloTrack_createEmpty(0, 0, 0, 0, 0, 0);
}

KeLoTrackSt *keloTrack_clone(KeLoTrackSt *src)
{
  if (!src)
    return nullptr;
  // This works on src itself, so cloning is not a read-only use of the source. The copy takes over
  // ringTime below, or its frames would start at a different time.
  keloTrack_resetRingOnly(src);
  KeLoTrackSt *t = createOfKind(src, src->maxSize, hasRing(src));
  if (!t)
    return nullptr;
  if (hasRing(src))
    t->ringTime = src->ringTime;
  keloTrack_copyVectors(t, src, src->maxSize);
  return setUp(t, src);
}

KeLoTrackSt *keloTrack_cloneEmptyMinimal(KeLoTrackSt *src)
{
  if (!src)
    return nullptr;
  keloTrack_resetRing(src);
  KeLoTrackSt *t = createOfKind(src, 0, false);
  return t ? setUp(t, src) : nullptr;
}

KeLoTrackSt *keloTrack_cloneTimeSegment(KeLoTrackSt *src, double start, double duration)
{
  if (!src)
    return nullptr;
  keloTrack_resetRingOnly(src);
  int n = src->size;
  double trackStart, trackEnd;
  if (src->timeTags) {
    trackStart = n > 0 ? tagAt(src, 0) : 0.0;
    // In a tagged track sampleOffset holds the end time set by keloTrack_setEndTime; a later last
    // tag overrides it.
    trackEnd = n > 0 ? std::max(src->sampleOffset, tagAt(src, n - 1)) : src->sampleOffset;
  } else {
    trackStart = sampledBase(src);
    trackEnd = trackStart + (n - 1) * src->samplePeriod;
  }
  // The extreme values stand for "from the beginning" and "to the end". Start is settled first
  // because the default duration is counted from it: a track from 0 to 1000 with start 200 gets
  // 800.
  if (start == -DBL_MAX)
    start = trackStart;
  if (duration == DBL_MAX)
    duration = trackEnd - start;
  double end = start + duration;

  int first = 0, count = 0;
  double shift = 0.0;
  if (src->timeTags) {
    first = keloTrack_getCeilIndex(src, start, -1);
    int last = keloTrack_getCurrentIndex(src, -1, end);
    // Both ends are included. When no frame lies between them, last falls before first and the
    // count is cut to 0 below.
    count = last - first + 1;
    shift = -start;
  } else if (n > 0) {
    // Frame indices from the frame times, the ring's dropped time included.
    double unused = 0.0;
    first = keloTrack_getFloorIndexAndFraction(src, start, -1, &unused);
    if (first < 0)
      first = 0;
    // The end is rounded up, so the frame after it is taken too: with frames 10 apart from time 0,
    // a segment from 15 to 35 runs from frame 1 to frame 4. e can equal n, which the min brings
    // back to the size.
    int e = keloTrack_getCeilIndex(src, end, -1);
    count = (first < n && e >= 0) ? std::min(n, e + 1) - first : 0;
  }
  if (count < 0)
    count = 0;

  KeLoTrackSt *t = createOfKind(src, count, hasRing(src));
  if (!t)
    return nullptr;
  if (hasRing(src))
    t->ringTime = src->ringTime;
  // An empty segment still yields a track with the source's setup, not null.
  if (count > 0)
    keloTrack_copyVectorSegment(t, 0, src, first, count, shift);
  return setUp(t, src);
}

// ---- time and index queries ----

double keloTrack_getStartTime(const KeLoTrackSt *t)
{
  if (!t)
    return 0.0;
  if (t->timeTags)
    return t->size > 0 ? tagAt(t, 0) : 0.0;
  return sampledBase(t);
}

double keloTrack_getEndTime(const KeLoTrackSt *t)
{
  if (!t)
    return 0.0;
  if (t->timeTags)
    return t->size > 0 ? std::max(t->sampleOffset, tagAt(t, t->size - 1)) : t->sampleOffset;
  // n frames span n - 1 periods: 5 frames of period 10 from base 0 end at 40.
  return sampledBase(t) + (t->size - 1) * t->samplePeriod;
}

double keloTrack_getSampleOffset(const KeLoTrackSt *t)
{
  // In a tagged track the field holds the end time, so it is not given out as an offset.
  return (t && !t->timeTags) ? t->sampleOffset : 0.0;
}
double keloTrack_getSampleRate(const KeLoTrackSt *t)
{
  return t ? t->sampleRate : 0.0;
}
double keloTrack_getSamplePeriod(const KeLoTrackSt *t)
{
  return t ? t->samplePeriod : 0.0;
}
int keloTrack_getRingSize(const KeLoTrackSt *t)
{
  return t ? t->ringSize : -1;
}
int keloTrack_getRingHead(const KeLoTrackSt *t)
{
  // Pairs with the release store in keloTrack_clear: a reader that sees the new tail also sees
  // what was written before it.
  return t ? __atomic_load_n(&t->ringTail, __ATOMIC_ACQUIRE) : 0;
}
double keloTrack_getRingTimeOffset(const KeLoTrackSt *t)
{
  return t ? t->ringTime : 0.0;
}

// Finds the first frame at or after x. Past the end a tagged track gives n - 1 but a sampled one
// gives n, so a caller must check the result against the size before using it as an index.
int keloTrack_getCeilIndex(const KeLoTrackSt *t, double x, int hint)
{
  if (!t || t->size <= 0)
    return 0;
  int n = t->size;
  if (t->timeTags) {
    if (x <= tagAt(t, 0))
      return 0;
    if (x >= tagAt(t, n - 1))
      return n - 1;
    int i = guessIndex(t, x, hint, false);
    while (i < n - 1 && tagAt(t, i) < x)
      ++i;
    // Stepping back over equal tags yields the first of them: tags 0, 10, 10, 20 and x = 10 give
    // 1, where floorTagIndex gives 2.
    while (i > 0 && tagAt(t, i - 1) >= x)
      --i;
    return i;
  }
  // The frame of a time a rounding error above it is that frame.
  double v = keloFrameTime_ceil(x, sampledBase(t), t->sampleRate);
  // Written as a negation so that NaN also lands on frame 0.
  if (!(v > 0))
    return 0;
  if (v >= n)
    return n;
  return truncToInt(v);
}

int keloTrack_getNearestIndex(const KeLoTrackSt *t, double x, int hint)
{
  if (!t || t->size <= 0)
    return hint;
  int n = t->size;
  if (t->timeTags) {
    if (x <= tagAt(t, 0))
      return 0;
    if (x >= tagAt(t, n - 1))
      return n - 1;
    int i = floorTagIndex(t, x, guessIndex(t, x, hint, true));
    // Frame i + 1 exists because x lies before the last tag. A tie goes to the later frame: tags 0
    // and 10 with x = 5 give 1.
    return (x - tagAt(t, i) >= tagAt(t, i + 1) - x) ? i + 1 : i;
  }
  double base = sampledBase(t);
  if (x <= base)
    return 0;
  double v = keloFrameTime_position(x, base, t->sampleRate);
  if (v >= n)
    return n - 1;
  return std::min(truncToInt(v + 0.5), n - 1);
}

// The fraction says how far x lies on the way to the next frame, and is 0 where x is clipped to an
// end. With a null track or an empty tagged one *fraction is not written, so the caller should set
// it beforehand.
int keloTrack_getFloorIndexAndFraction(const KeLoTrackSt *t, double x, int hint, double *fraction)
{
  if (!t)
    return hint;
  int n = t->size;
  double frac = 0.0;
  int result;
  if (!t->timeTags) {
    // The frame of a time a rounding error below it is that frame.
    double i = keloFrameTime_floor(x, sampledBase(t), t->sampleRate);
    if (!(i >= 0.0)) {
      result = 0;
    } else if (i >= n - 1) {
      result = n > 0 ? n - 1 : 0;
    } else {
      result = static_cast<int>(i);
      // The floor forgives a small rounding error, so the position may lie just under i; the max
      // keeps the fraction from going negative.
      frac = std::max(0.0, keloFrameTime_position(x, sampledBase(t), t->sampleRate) - i);
    }
  } else {
    if (n <= 0)
      return hint;
    if (x <= tagAt(t, 0)) {
      result = 0;
    } else if (x >= tagAt(t, n - 1)) {
      result = n - 1;
    } else {
      result = floorTagIndex(t, x, guessIndex(t, x, hint, true));
      // The next tag is later than x, so the divisor is not zero: tags 10 and 20 with x = 13 give
      // 0.3.
      frac = (x - tagAt(t, result)) / (tagAt(t, result + 1) - tagAt(t, result));
    }
  }
  if (fraction)
    *fraction = frac;
  return result;
}

int keloTrack_resolveIndex(const KeLoTrackSt *t, int index)
{
  if (!t || t->size <= 0)
    return -1;
  // Negative indices count from the end: of 5 frames, -1 is frame 4, while -6 and 5 are out of
  // range and give -1.
  long long i = index < 0 ? static_cast<long long>(index) + t->size : index;
  return (i < 0 || i >= t->size) ? -1 : static_cast<int>(i);
}

int keloTrack_resolveIndexClipped(const KeLoTrackSt *t, int index)
{
  if (!t || t->size <= 0)
    return -1;
  long long i = index < 0 ? static_cast<long long>(index) + t->size : index;
  // Indices out of range go to the nearer end: of 5 frames, -9 gives 0 and 12 gives 4.
  return static_cast<int>(std::max(0LL, std::min(i, static_cast<long long>(t->size - 1))));
}

// ---- whole-track edits ----

void keloTrack_clear(KeLoTrackSt *t)
{
  if (!t)
    return;
  // Kept because pendingSize is zeroed below, while the handler and the change record need the old
  // count.
  int old = t->pendingSize;
  if (t->nonNumerics) {
    int el = t->nonNumElements;
    if (t->nonNumType == KELO_NONNUM_LABEL) {
      memset(t->nonNumerics, 0,
             sizeof(void *) * static_cast<size_t>(keloTrack_getStorageSize(t)) * el);
    } else if (const KeLoNonNumUserTypeHandlersSt *h =
                   keloNonNumUserType_getHandlers(t->nonNumType)) {
      keloTrack_resetRingOnly(t);
      if (h->resize && old > 0)
        h->resize(t->nonNumUserData, t->nonNumerics, static_cast<long>(old) * el,
                  -static_cast<long>(old) * el);
    }
  }
  t->changeFlags |= KELO_CHANGED_CLEARED;
  t->changedFirst = 0;
  t->changedCount = old;
  t->pendingSize = 0;
  // The release order lets a reader that acquires the new size see the writes above it as well.
  __atomic_store_n(&t->size, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&t->ringTail, 0, __ATOMIC_RELEASE);
  keloTrack_storeRingTime(t, 0.0);
  if (t->labelIndexActive) {
    pthread_rwlock_wrlock(&t->labelIndexLock);
    keloHash_clear(&t->labelIndex);
    pthread_rwlock_unlock(&t->labelIndexLock);
  }
}

void keloTrack_resetRing(KeLoTrackSt *t)
{
  if (!t)
    return;
  keloTrack_resetRingOnly(t);
  keloTrack_storeRingTime(t, 0.0);
}

void keloTrack_setEndTime(KeLoTrackSt *t, double time)
{
  if (!t || !t->timeTags)
    return;
  // Stored in the field that is the offset of sampled tracks. Listeners are not called here, the
  // flag just waits for the next notification.
  t->sampleOffset = time;
  t->changeFlags |= KELO_CHANGED_SAMPLING;
}

// ---- info table ----

void keloTrack_clearInfo(KeLoTrackSt *t)
{
  if (!t)
    return;
  pthread_rwlock_wrlock(&t->infoLock);
  keloHash_clear(&t->info);
  pthread_rwlock_unlock(&t->infoLock);
}

void keloTrack_copyInfo(KeLoTrackSt *dst, KeLoTrackSt *src)
{
  // Copying a table onto itself would take the same lock twice and block.
  if (!dst || !src || dst == src)
    return;
  // Both locks in one order (by address), whichever way the copy goes, so
  // that copies A to B and B to A at the same time cannot deadlock.
  if (std::less<KeLoTrackSt *>()(src, dst)) {
    pthread_rwlock_rdlock(&src->infoLock);
    pthread_rwlock_wrlock(&dst->infoLock);
  } else {
    pthread_rwlock_wrlock(&dst->infoLock);
    pthread_rwlock_rdlock(&src->infoLock);
  }
  keloHash_copy(&dst->info, &src->info);
  pthread_rwlock_unlock(&dst->infoLock);
  pthread_rwlock_unlock(&src->infoLock);
}

namespace {

// The info entry of key when it is a number: 1 with *value from
// fromLong(long) or fromFloat(double), else 0.
template <typename T, typename FromLong, typename FromFloat>
int infoNumber(KeLoTrackSt *t, t_symbol *key, T *value, FromLong fromLong, FromFloat fromFloat)
{
  if (!t || !key || !value)
    return 0;
  t_atom k = symbolKey(key), v;
  // The value is copied out under the lock and converted after it is released. An entry that is no
  // number leaves *value untouched.
  pthread_rwlock_rdlock(&t->infoLock);
  int found = keloHash_get(&t->info, &k, &v);
  pthread_rwlock_unlock(&t->infoLock);
  if (!found)
    return 0;
  if (v.a_type == A_LONG) {
    *value = fromLong(v.a_w.w_long);
    return 1;
  }
  if (v.a_type == A_FLOAT) {
    *value = fromFloat(v.a_w.w_float);
    return 1;
  }
  return 0;
}

} // namespace

int keloTrack_getInfoInt(KeLoTrackSt *t, t_symbol *key, int *value)
{
  // Float entries are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
  return infoNumber(
      t, key, value, [](t_atom_long v) { return static_cast<int>(v); },
      [](double v) { return truncToInt(v); });
}

int keloTrack_getInfoFloat(KeLoTrackSt *t, t_symbol *key, double *value)
{
  return infoNumber(
      t, key, value, [](t_atom_long v) { return static_cast<double>(v); },
      [](double v) { return v; });
}

int keloTrack_getInfoAtoms(KeLoTrackSt *t, long *count, t_atom **atoms)
{
  if (!t || !count || !atoms)
    return 0;
  pthread_rwlock_rdlock(&t->infoLock);
  int result = keloHash_infoAtoms(&t->info, count, atoms);
  pthread_rwlock_unlock(&t->infoLock);
  return result;
}

// ---- listeners and change record ----

int keloTrack_hasListener(KeLoTrackSt *t, void *client, KeLoTrackListenerFn callback)
{
  if (!t)
    return 0;
  int found = 0;
  pthread_rwlock_wrlock(&t->listenerLock);
  // Both must match: the same client with another callback is a different listener.
  for (KeLoTrackListenerSt *l = t->listeners; l; l = l->next)
    if (l->client == client && l->callback == callback) {
      found = 1;
      break;
    }
  pthread_rwlock_unlock(&t->listenerLock);
  return found;
}

void keloTrack_addChangeFlags(KeLoTrackSt *t, int flags)
{
  if (t)
    t->changeFlags |= flags;
}

void keloTrack_changedWithFlags(KeLoTrackSt *t, int flags)
{
  if (!t)
    return;
  t->changeFlags |= flags;
  keloTrack_changed(t);
}

// Clips the range to the track, so with 10 frames start 8 and count 5 record 3. Flags add up, but
// the range replaces the one before. The track must not be null.
void keloTrack_recordValuesChanged(KeLoTrackSt *t, int start, int count)
{
  int size = std::max(t->size, t->pendingSize);
  if (start > size)
    start = size - 1;
  if (start < 0)
    start = 0;
  count = std::max(0, std::min(count, size - start));
  t->changeFlags |= KELO_CHANGED_VALUES;
  t->changedFirst = start;
  t->changedCount = count;
}

void keloTrack_valuesChanged(KeLoTrackSt *t, int start, int count)
{
  if (!t)
    return;
  keloTrack_recordValuesChanged(t, start, count);
  keloTrack_changed(t);
}

t_symbol *keloTrack_getChangedInfoKey(const KeLoTrackSt *t)
{
  return t ? t->changedInfoKey : nullptr;
}

void keloTrack_setSilent(KeLoTrackSt *t, int flag)
{
  if (!t)
    return;
  // The hold has to be lifted before the notification below.
  t->notifyHold = flag != 0;
  if (flag == 0) {
    // The value changes held back are told as one, of every frame (the
    // record names only the last one's frames).
    if (t->changeFlags & KELO_CHANGED_VALUES) {
      t->changedFirst = 0;
      t->changedCount = std::max(t->size, t->pendingSize);
    }
    keloTrack_changed(t);
    // Emptied after the call, since the record is what the notification tells from; left standing,
    // the flags would be told again with the next change.
    t->changeFlags = 0;
    t->changedInfoKey = nullptr;
    t->changedFirst = 0;
    t->changedCount = 0;
  }
}
