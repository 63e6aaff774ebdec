#include "kelocore/keloContainerMerge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelocore/keloContainerCore.h"
#include "keloCoreInternal.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloHashExt.h"
#include "kelodata/keloTrackInternal.h"
#include "kelocore/keloTrackOps.h"

namespace {

inline KeLoTrackSt *&slot(KeLoContainerSt *c, int b, int t)
{
  return keloContainer_slot(c, b, t);
}

// A track to move or to write into: a shared empty track becomes one of the
// slot's own first.
inline KeLoTrackSt *own(KeLoContainerSt *c, int b, int t)
{
  return keloContainer_ownTrack(c, b, t);
}

// Moves below take slots out and put them back as they are stored, so every
// slot first holds what it reads as (and the rows' spans are taken anew after).
struct MovingBoth {
  KeLoMovingSlots dst, src;
  MovingBoth(KeLoContainerSt *d, KeLoContainerSt *s) : dst(d), src(s) {}
};

inline bool validBuffer(const KeLoContainerSt *c, int b)
{
  return b >= 0 && b < c->numBuffers;
}
inline bool validTrack(const KeLoContainerSt *c, int t)
{
  return t >= 0 && t < c->numTracks;
}

// The source slot's reference goes with the track: after placing it in the
// destination (which retained it) the source's reference is dropped without
// deleting.
void handOver(KeLoTrackSt *track)
{
  __atomic_sub_fetch(&track->refCount, 1, __ATOMIC_ACQ_REL);
}

// Moves a track of the source into an empty or occupied destination slot.
void moveInto(KeLoContainerSt *dst, int b, int t, KeLoContainerSt *src, int sb, int st)
{
  KeLoTrackSt *x = own(src, sb, st);
  slot(src, sb, st) = nullptr;
  if (!x)
    return;
  keloContainer_setTrack(dst, b, t, x);
  handOver(x);
}

void copyColNames(KeLoContainerSt *dst, int t, KeLoContainerSt *src, int st)
{
  if (!validTrack(dst, t) || !validTrack(src, st) || st >= src->mxColNames.count)
    return;
  const KeLoSymbolArraySt &from = src->mxColNames.items[st];
  keloContainer_setTrackMxColNames(dst, t, from.items, from.count);
}

// Frees what the source still holds and leaves it without slots, names, tables or counts.
void emptySource(KeLoContainerSt *src)
{
  keloContainer_freeSlots(src);
  keloSymbolArray_deinit(&src->bufferNames);
  keloSymbolArray_deinit(&src->trackNames);
  for (int t = 0; t < src->mxColNames.count; ++t)
    keloSymbolArray_deinit(&src->mxColNames.items[t]);
  free(src->mxColNames.items);
  src->mxColNames.items = nullptr;
  src->mxColNames.capacity = src->mxColNames.count = 0;
  pthread_rwlock_wrlock(&src->bufferInfoLock);
  keloHash_deinitHashArray(&src->bufferInfos);
  pthread_rwlock_unlock(&src->bufferInfoLock);
  src->numBuffers = 0;
  src->numTracks = 0;
}

// Replaces the destination buffer's info table by the source buffer's, which leaves the source.
void takeInfoTable(KeLoContainerSt *dst, int b, KeLoContainerSt *src, int sb)
{
  KeLoInfoLockPair locks(&dst->bufferInfoLock, true, &src->bufferInfoLock, true);
  KeLoHashSt *table = keloHash_getHashArrayElem(&src->bufferInfos, sb);
  if (table) {
    keloHash_delete(keloHash_getHashArrayElem(&dst->bufferInfos, b));
    keloHash_setHashArrayElem(&dst->bufferInfos, b, table);
    keloHash_setHashArrayElem(&src->bufferInfos, sb, nullptr);
  }
}

void setNameIfFree(KeLoContainerSt *c, int t, t_symbol *name)
{
  if (name && keloContainer_getTrackIndexByName(c, name) < 0) {
    c->trackNames.items[t] = name;
    keloContainer_trackNamesChanged(c);
  }
}

// Adds a new track index to every buffer, the given tracks where there are
// some and empty clones of buffer 0's elsewhere; the new index or -1.
int addIndex(KeLoContainerSt *dst)
{
  int T = dst->numTracks;
  if (keloContainer_redimension(dst, dst->numBuffers, T + 1) < 0)
    return -1;
  return T;
}

void fillWithClones(KeLoContainerSt *c, int t, const KeLoTrackSt *model)
{
  if (!model)
    return;
  for (int b = 0; b < c->numBuffers; ++b)
    if (!slot(c, b, t))
      if (KeLoTrackSt *e = keloTrack_cloneEmpty(const_cast<KeLoTrackSt *>(model)))
        keloContainer_placeTrack(c, b, t, e);
}

double timeOf(KeLoTrackSt *t, int frame)
{
  return t->timeTags ? t->timeTags[frame] : keloTrack_getTime(t, frame);
}

// Index of the first frame at or after the time, the size when every frame lies before it.
int firstAtOrAfter(const KeLoTrackSt *t, double x)
{
  int i = keloTrack_getCeilIndex(t, x, -1);
  if (t->timeTags && t->size > 0 && i == t->size - 1 && keloTrack_getTimeTag(t, i) < x)
    return t->size;
  return i;
}

int addCopies(KeLoContainerSt *dst, int buffer, KeLoContainerSt *src, int sb, int first, int count,
              bool segment, double time, double duration)
{
  int copied = 0;
  for (int i = first; i < first + count && i < src->numTracks; ++i) {
    KeLoTrackSt *s = own(src, sb, i);
    if (!s)
      continue;
    KeLoTrackSt *clone =
        segment ? keloTrack_cloneTimeSegment(s, time, duration) : keloTrack_clone(s);
    if (!clone)
      continue;
    keloTrack_retain(clone);
    int k = keloContainer_addTrack(dst, buffer, clone, keloContainer_getTrackName(src, i));
    keloTrack_release(clone);
    if (k < 0)
      continue;
    copyColNames(dst, k, src, i);
    ++copied;
  }
  return copied;
}

// Adds a source track to a destination buffer under its name (replacing a
// track of that name); the track leaves the source, so that exactly one
// container owns it.
void addMoved(KeLoContainerSt *dst, int b, KeLoContainerSt *src, int sb, int st)
{
  if (!validTrack(src, st))
    return;
  KeLoTrackSt *x = own(src, sb, st);
  if (!x)
    return;
  if (keloContainer_addTrack(dst, b, x, keloContainer_getTrackName(src, st)) < 0)
    return;
  slot(src, sb, st) = nullptr;
  handOver(x);
}

} // namespace

int keloContainer_hasSameTracks(KeLoContainerSt *c, KeLoContainerSt *o)
{
  if (!c || !o)
    return 0;
  if (c->numTracks == 0)
    return 1;
  if (c->numTracks != o->numTracks)
    return 0;
  for (int t = 0; t < c->numTracks; ++t)
    if (!keloTrack_checkKind(keloContainer_at(c, 0, t), keloContainer_at(o, 0, t)))
      return 0;
  return 1;
}

int keloContainer_takeOver(KeLoContainerSt *dst, KeLoContainerSt *src)
{
  if (!dst || !src || dst == src)
    return 0;
  keloContainer_setNumBuffers(dst, 0);
  if (src->numTracks <= 0)
    return 0;
  free(dst->tracks);
  dst->tracks = src->tracks;
  free(dst->emptyTracks);
  dst->emptyTracks = src->emptyTracks;
  free(dst->emptyTrackBytes);
  dst->emptyTrackBytes = src->emptyTrackBytes;
  dst->emptyBytesTotal = src->emptyBytesTotal;
  dst->emptyPastLimit = src->emptyPastLimit;
  free(dst->rowSpans);
  dst->rowSpans = src->rowSpans;
  dst->trackCapacity = src->trackCapacity;
  dst->trackStride = src->trackStride;
  keloSymbolArray_deinit(&dst->bufferNames);
  dst->bufferNames = src->bufferNames;
  keloSymbolArray_deinit(&dst->trackNames);
  dst->trackNames = src->trackNames;
  for (int t = 0; t < dst->mxColNames.count; ++t)
    keloSymbolArray_deinit(&dst->mxColNames.items[t]);
  free(dst->mxColNames.items);
  dst->mxColNames = src->mxColNames;
  {
    KeLoInfoLockPair locks(&dst->bufferInfoLock, true, &src->bufferInfoLock, true);
    keloHash_clearHashArray(&dst->bufferInfos);
    keloHash_takeHashArray(&dst->bufferInfos, &src->bufferInfos);
  }
  dst->numBuffers = src->numBuffers;
  dst->numTracks = src->numTracks;
  for (int b = 0; b < dst->numBuffers; ++b) {
    int first, end;
    keloContainer_rowSpan(dst, b, &first, &end);
    for (int i = first; i < end; ++i)
      if (KeLoTrackSt *t = keloContainer_slot(dst, b, i); t && t->owner == src)
        t->owner = dst; // shared empty tracks stay unplaced
  }
  keloContainer_trackNamesChanged(dst);

  src->tracks = nullptr;
  src->emptyTracks = nullptr;
  src->emptyTrackBytes = nullptr;
  src->emptyBytesTotal = 0;
  src->emptyPastLimit = 0;
  src->rowSpans = nullptr;
  src->trackCapacity = 0;
  src->trackStride = 0;
  memset(&src->bufferNames, 0, sizeof src->bufferNames);
  memset(&src->trackNames, 0, sizeof src->trackNames);
  memset(&src->mxColNames, 0, sizeof src->mxColNames);
  src->numBuffers = 0;
  src->numTracks = 0;
  keloContainer_trackNamesChanged(src);
  return 0;
}

int keloContainer_appendBuffersFrom(KeLoContainerSt *dst, KeLoContainerSt *src)
{
  if (!dst || !src || dst == src)
    return -1;
  if (src->numTracks <= 0)
    return 0;
  if (dst->numTracks <= 0)
    return keloContainer_takeOver(dst, src);
  if (!keloContainer_hasSameTracks(dst, src))
    return -4;
  MovingBoth moving(dst, src);
  int B = dst->numBuffers, Bs = src->numBuffers, T = dst->numTracks;
  if (keloContainer_assureCapacity(dst, B + Bs, T) < 0)
    return -1;
  if (keloContainer_redimension(dst, B + Bs, T) < 0)
    return -1;
  for (int b = 0; b < Bs; ++b) {
    for (int t = 0; t < T; ++t)
      moveInto(dst, B + b, t, src, b, t);
    t_symbol *name = keloContainer_getBufferName(src, b);
    if (name && keloContainer_getBufferIndexByName(dst, name) < 0)
      dst->bufferNames.items[B + b] = name;
    takeInfoTable(dst, B + b, src, b);
  }
  emptySource(src);
  return 0;
}

int keloContainer_transferBuffer(KeLoContainerSt *dst, int d, KeLoContainerSt *src, int s)
{
  if (!dst || !src || dst == src || !validBuffer(src, s))
    return dst && dst == src ? -1 : 0;
  MovingBoth moving(dst, src);
  int db = d < 0 ? 0 : keloContainer_clipBuffer(dst, d);
  for (int i = 0; i < src->numTracks; ++i) {
    KeLoTrackSt *x = own(src, s, i);
    if (!x)
      continue;
    t_symbol *name = keloContainer_getTrackName(src, i);
    int k = name ? keloContainer_getTrackIndexByName(dst, name) : -1;
    int used;
    if (k >= 0) {
      if (keloContainer_replaceTrack(dst, db, k, x, -1) < 0)
        continue; // the track stays in the source
      slot(src, s, i) = nullptr;
      handOver(x);
      used = k;
    } else {
      int T = addIndex(dst);
      if (T < 0 || keloContainer_insertEmptyClones(dst, db, T, x) < 0) {
        if (T >= 0)
          keloContainer_redimension(dst, dst->numBuffers, T);
        slot(src, s, i) = nullptr;
        keloContainer_unplaceTrack(x);
        continue;
      }
      moveInto(dst, db, T, src, s, i);
      dst->trackNames.items[T] = name;
      keloContainer_trackNamesChanged(dst);
      used = T;
    }
    copyColNames(dst, used, src, i);
  }
  if (d >= 0) {
    takeInfoTable(dst, db, src, s);
    keloContainer_setBufferName(dst, db, keloContainer_getBufferName(src, s));
  }
  return 0;
}

int keloContainer_mergeTrack(KeLoContainerSt *dst, int c, KeLoContainerSt *src, int i)
{
  if (!dst || !src || dst == src || !validTrack(src, i))
    return -1;
  MovingBoth moving(dst, src);
  if (c < 0) {
    int T = addIndex(dst);
    if (T < 0)
      return -1;
    for (int b = 0; b < dst->numBuffers && b < src->numBuffers; ++b)
      moveInto(dst, b, T, src, b, i);
    fillWithClones(dst, T, slot(dst, 0, T));
    setNameIfFree(dst, T, keloContainer_getTrackName(src, i));
    copyColNames(dst, T, src, i);
    return 0;
  }
  if (!validTrack(dst, c))
    return -1;
  for (int b = 0; b < src->numBuffers && b < dst->numBuffers; ++b) {
    t_symbol *name = keloContainer_getBufferName(src, b);
    int db = name ? keloContainer_getBufferIndexByName(dst, name) : b;
    if (db < 0 || db >= dst->numBuffers)
      continue;
    keloContainer_mergeTrackData(dst, db, c, src, b, i, 0);
  }
  return 0;
}

int keloContainer_mergeTracksFrom(KeLoContainerSt *dst, int index, KeLoContainerSt *src, int rename)
{
  (void)index;
  if (!dst || !src || dst == src)
    return -1;
  if (src->numTracks <= 0)
    return 0;
  if (dst->numBuffers <= 0 || dst->numTracks <= 0)
    return keloContainer_takeOver(dst, src);
  MovingBoth moving(dst, src);

  bool common = false;
  for (int i = 0; i < src->numTracks && !common; ++i) {
    t_symbol *name = keloContainer_getTrackName(src, i);
    common = name && keloContainer_getTrackIndexByName(dst, name) >= 0;
  }
  if (rename && common) {
    int r = 0;
    for (int i = 0; i < src->numTracks && r == 0; ++i) {
      t_symbol *name = keloContainer_getTrackName(src, i);
      int k = name ? keloContainer_getTrackIndexByName(dst, name) : -1;
      if (k >= 0 && keloTrack_checkKind(slot(dst, 0, k), slot(src, 0, i))) {
        r = keloContainer_mergeTrack(dst, k, src, i);
      } else {
        r = keloContainer_mergeTrack(dst, -1, src, i);
        if (r == 0 && k >= 0) {
          char text[1024];
          snprintf(text, sizeof text, "%s_%s", name->s_name, "compat");
          setNameIfFree(dst, dst->numTracks - 1, gensym(text));
        }
      }
    }
    emptySource(src);
    return r;
  }

  int B = dst->numBuffers, T = dst->numTracks, Bs = src->numBuffers, Ts = src->numTracks;
  int nb = std::max(B, Bs);
  if (keloContainer_redimension(dst, nb, T + Ts) < 0)
    return -1;
  // Source buffer 0's tracks stand for the kinds of the new indices.
  std::vector<KeLoTrackSt *> models(Ts);
  for (int i = 0; i < Ts; ++i)
    models[i] = slot(src, 0, i);
  for (KeLoTrackSt *m : models)
    if (m)
      keloTrack_retain(m);

  // Destination buffer of every source buffer: by name first, then its own index while free.
  std::vector<int> target(Bs, -1);
  std::vector<bool> used(nb, false);
  for (int b = 0; b < Bs; ++b) {
    int d = keloContainer_getBufferIndexByName(dst, keloContainer_getBufferName(src, b));
    if (d >= 0 && !used[d]) {
      target[b] = d;
      used[d] = true;
    }
  }
  for (int b = 0; b < Bs; ++b) {
    if (target[b] >= 0)
      continue;
    int d =
        !used[b] ? b : static_cast<int>(std::find(used.begin(), used.end(), false) - used.begin());
    target[b] = d;
    used[d] = true;
  }
  for (int b = 0; b < Bs; ++b)
    for (int i = 0; i < Ts; ++i)
      moveInto(dst, target[b], T + i, src, b, i);
  for (int b = B; b < nb; ++b)
    for (int t = 0; t < T; ++t)
      if (!slot(dst, b, t))
        if (KeLoTrackSt *e = keloTrack_cloneEmpty(slot(dst, 0, t)))
          keloContainer_placeTrack(dst, b, t, e);
  for (int b = 0; b < nb; ++b)
    if (!used[b])
      for (int i = 0; i < Ts; ++i)
        if (models[i] && !slot(dst, b, T + i))
          if (KeLoTrackSt *e = keloTrack_cloneEmpty(models[i]))
            keloContainer_placeTrack(dst, b, T + i, e);
  for (KeLoTrackSt *m : models)
    if (m)
      keloTrack_release(m);
  for (int i = 0; i < Ts; ++i) {
    setNameIfFree(dst, T + i, keloContainer_getTrackName(src, i));
    copyColNames(dst, T + i, src, i);
  }
  emptySource(src);
  return 0;
}

int keloContainer_mergeTrackData(KeLoContainerSt *dst, int b, int t, KeLoContainerSt *src, int sb,
                                 int st, int mode)
{
  if (!dst || !src || !validBuffer(dst, b) || !validTrack(dst, t) || !validBuffer(src, sb) ||
      !validTrack(src, st))
    return -1;
  MovingBoth moving(dst, src);
  if (mode == 0) {
    if (!slot(src, sb, st))
      return -1;
    moveInto(dst, b, t, src, sb, st);
    return 0;
  }
  KeLoTrackSt *s = own(src, sb, st);
  KeLoTrackSt *d = own(dst, b, t);
  if (!s || !d)
    return -1;
  keloTrack_resetRingOnly(s);
  int n = s->size;
  if (n <= 0)
    return 0;
  if (d->maxSize < d->pendingSize + n) {
    d = keloContainer_setTrackMaxSize(dst, b, t, d->pendingSize + n + 1);
    if (!d)
      return -1;
  }
  keloTrack_resetRing(d);
  int old = d->pendingSize;
  double offset = old > 0 && d->timeTags ? d->timeTags[old - 1] : 0.0;
  int added = keloTrack_append(d, n);
  int dRows = d->mxRows, dCols = d->mxCols, sRows = s->mxRows, sCols = s->mxCols;
  for (int k = 0; k < added; ++k) {
    int f = old + k;
    if (d->timeTags)
      d->timeTags[f] = timeOf(s, k) + offset;
    if (d->mxData && s->mxData) {
      int rows = std::min(dRows, s->mxVarRows ? std::min(s->mxVarRows[k], sRows) : sRows);
      int cols = std::min(dCols, sCols);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
          d->mxData[(static_cast<size_t>(f) * dRows + r) * dCols + c] =
              s->mxData[(static_cast<size_t>(k) * sRows + r) * sCols + c];
    }
    if (d->mxVarRows)
      d->mxVarRows[f] = s->mxVarRows ? s->mxVarRows[k] : d->mxRows;
  }
  if (d->nonNumType != 0 && d->nonNumType == s->nonNumType)
    keloTrack_copyNonNumericData(d, old, s, 0, added);
  keloTrack_changed(d);
  return 0;
}

int keloContainer_merge(KeLoContainerSt *dst, KeLoContainerSt *src, int db, int dt, int sb, int st,
                        int mode, int keep)
{
  if (!dst || !src)
    return -1;
  MovingBoth moving(dst, src);
  if (mode == 0) {
    if (db >= 0 && dt >= 0)
      return keloContainer_mergeTrackData(dst, db, dt, src, sb < 0 ? 0 : sb, st < 0 ? 0 : st, 0) < 0
                 ? -1
                 : 0;
    if (db >= 0)
      return keloContainer_transferBuffer(dst, db, src, 0);
    if (dt >= 0)
      return -2;
    if (sb < 0 && st < 0)
      return keloContainer_takeOver(dst, src);
    keloContainer_setNumBuffers(dst, 0);
    if (sb >= 0 && st < 0)
      return keloContainer_transferBuffer(dst, -1, src, sb);
    if (sb >= 0) {
      if (validBuffer(src, sb))
        addMoved(dst, 0, src, sb, st);
      return -2;
    }
    if (validTrack(src, st)) {
      keloContainer_setNumBuffers(dst, src->numBuffers);
      for (int b = 0; b < src->numBuffers && b < dst->numBuffers; ++b)
        addMoved(dst, b, src, b, st);
    }
    return -2;
  }
  if (db >= 0 && dt >= 0)
    return keloContainer_mergeTrackData(dst, db, dt, src, 0, 0, mode);
  if (db >= 0) {
    if (keep && dst->numTracks > 0) {
      int n = std::min(dst->numTracks, src->numTracks);
      for (int t = 0; t < n; ++t) {
        int r = keloContainer_mergeTrackData(dst, db, t, src, 0, t, mode);
        if (r != 0)
          return r;
      }
      return 0;
    }
    return keloContainer_appendBuffersFrom(dst, src);
  }
  if (dt >= 0)
    return keloContainer_mergeTracksFrom(dst, dt, src, 0);
  if (keloContainer_hasSameTracks(dst, src))
    return keloContainer_appendBuffersFrom(dst, src);
  return keloContainer_mergeTracksFrom(dst, -1, src, 1);
}

// ---- copies ----

int keloContainer_copyTracksFrom(KeLoContainerSt *dst, KeLoContainerSt *src, int sb, int first,
                                 int count)
{
  if (!dst || !src)
    return 0;
  keloContainer_clearTracks(dst);
  if (!validBuffer(src, sb) || src->numTracks <= 0)
    return 0;
  first = std::max(0, std::min(first, src->numTracks - 1));
  count = std::min(count, src->numTracks - first);
  return count > 0 ? addCopies(dst, 0, src, sb, first, count, false, 0, 0) : 0;
}

int keloContainer_copySegmentFrom(KeLoContainerSt *dst, KeLoContainerSt *src, int sb, double time,
                                  double duration)
{
  if (!dst || !src)
    return 0;
  keloContainer_clearTracks(dst);
  if (!validBuffer(src, sb))
    return 0;
  return addCopies(dst, 0, src, sb, 0, src->numTracks, true, time, duration);
}

int keloContainer_copyTrackSegmentFrom(KeLoContainerSt *dst, KeLoContainerSt *src, int sb,
                                       int track, double time, double duration)
{
  if (!dst || !src)
    return 0;
  keloContainer_clearTracks(dst);
  if (!validBuffer(src, sb) || !validTrack(src, track))
    return 0;
  return addCopies(dst, 0, src, sb, track, 1, true, time, duration) == 1 ? 1 : 0;
}

// ---- pastes ----

double keloContainer_pasteTrackSegment(KeLoContainerSt *dst, int b, int tr, double t, double d,
                                       KeLoTrackSt *S, double ts, double ds, int exact, int *grown,
                                       int fit)
{
  if (!dst || !S || !validTrack(dst, tr))
    return 0;
  b = keloContainer_clipBuffer(dst, b);
  KeLoTrackSt *P = own(dst, b, tr);
  if (!P)
    return 0;
  if (!keloTrack_checkKind(P, S))
    return -1;
  keloTrack_resetRing(P);
  keloTrack_resetRingOnly(S);
  if (P->timeTags) {
    int first = firstAtOrAfter(P, t);
    int last = keloTrack_getCurrentIndex(P, -1, t + d);
    if (last < first - 1)
      last = first - 1;
    int sFirst = firstAtOrAfter(S, ts);
    int m = std::max(0, keloTrack_getCurrentIndex(S, -1, ts + ds) - sFirst + 1);
    int change = m - (last - first + 1);
    int newSize = P->pendingSize + change;
    if (P->maxSize < newSize) {
      P = keloContainer_setTrackMaxSize(dst, b, tr, newSize);
      if (!P)
        return 0;
      if (grown)
        *grown = 1;
    }
    if (change < 0)
      keloTrack_remove(P, first, -change, ds - d);
    else if (change > 0)
      keloTrack_insert(P, last + 1, change, ds - d);
    else if (ds != d)
      for (int i = first; i < P->pendingSize; ++i)
        P->timeTags[i] += ds - d;
    if (m > 0)
      keloTrack_copyVectorSegment(P, first, S, firstAtOrAfter(S, 0.0), m, t);
    P->changeFlags |= KELO_CHANGED_VALUES;
    P->changedFirst = first;
    P->changedCount = m;
    return ds;
  }
  double R = P->sampleRate, p = P->samplePeriod, o = P->sampleOffset;
  int N = P->pendingSize;
  double e = N * p + o;
  if (!exact)
    ds = S->size * p;
  double g = S->sampleOffset > ts ? S->sampleOffset : 0.0;
  if (e < t + d)
    d = std::max(0.0, e - t);
  double x, c, q, L, newOffset;
  if (t > o) {
    x = t < e ? t - o : e - o;
    c = t < e ? ds - d : t - e + ds;
    q = t - o;
    L = ds;
    newOffset = o;
    g = 0;
  } else {
    L = ds - g;
    c = o - t + L - d;
    newOffset = g + t;
    g = -g;
    x = 0;
    q = 0;
  }
  double u = x * 0.001 * R;
  int F = static_cast<int>(std::floor(u + 0.5));
  double k = c * 0.001 * R - (F - u);
  int K = static_cast<int>(std::floor(k + 0.5));
  if (P->maxSize < N + K) {
    P = keloContainer_setTrackMaxSize(dst, b, tr, N + K);
    if (!P)
      return 0;
    if (grown)
      *grown = 1;
  } else if (fit && P->maxSize < S->maxSize) {
    P = keloContainer_setTrackMaxSize(dst, b, tr, S->maxSize);
    if (!P)
      return 0;
    if (grown)
      *grown = 1;
  }
  if (p * k >= 0)
    keloTrack_insert(P, F, fit ? S->size : K, p * k);
  else
    keloTrack_remove(P, F, -K, 0.0);
  double Q = q * 0.001 * R;
  int D = static_cast<int>(std::floor(Q + 0.5));
  int count = static_cast<int>(std::floor(L * 0.001 * R - (D - Q) + 0.5));
  int copied = count > 0 ? keloTrack_copyVectorSegment(P, D, S, 0, count, g - (D - Q) * p) : 0;
  P->changeFlags |= KELO_CHANGED_VALUES;
  P->changedFirst = D;
  P->changedCount = copied;
  keloTrack_setSampleOffset(P, newOffset);
  P->ringTime = S->ringTime;
  return ds;
}

int keloContainer_pasteSegment(KeLoContainerSt *dst, int db, double time, double duration,
                               KeLoContainerSt *src, int sb, double st, double sd, int *grown,
                               int fit)
{
  if (!dst || !src || !validBuffer(dst, db) || !validBuffer(src, sb))
    return 0;
  if (dst->numTracks == src->numTracks) {
    for (int t = 0; t < dst->numTracks; ++t)
      if (!keloTrack_checkKind(keloContainer_at(dst, db, t), keloContainer_at(src, sb, t)))
        return -1;
    int pasted = 0;
    for (int t = 0; t < dst->numTracks; ++t)
      if (keloContainer_pasteTrackSegment(dst, db, t, time, duration, keloContainer_at(src, sb, t),
                                          st, sd, 1, grown, fit) > 0)
        ++pasted;
    return pasted;
  }
  if (dst->numTracks == 0)
    return addCopies(dst, db, src, sb, 0, src->numTracks, false, 0, 0);
  return 0;
}
