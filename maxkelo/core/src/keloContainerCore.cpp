#include "kelocore/keloContainerCore.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ext_obex.h"
#include "ext_sysmem.h"
#include "keloCoreInternal.h"
#include "kelocore/keloHashExt.h"
#include "kelocore/keloTrackOps.h"

namespace {

inline KeLoTrackSt *&slot(KeLoContainerSt *c, int b, int t)
{
  return keloContainer_slot(c, b, t);
}

inline bool validBuffer(const KeLoContainerSt *c, int b)
{
  return c && b >= 0 && b < c->numBuffers;
}

t_atom symbolKey(t_symbol *s)
{
  t_atom a;
  atom_setsym(&a, s);
  return a;
}

// Empties the slots of every track, releasing the tracks (slots that hold
// none are not written).
void releaseAll(KeLoContainerSt *c)
{
  if (!c->tracks)
    return;
  for (int b = 0; b < c->numBuffers; ++b) {
    int first, end;
    keloContainer_rowSpan(c, b, &first, &end);
    for (int i = first; i < end; ++i)
      if (KeLoTrackSt *t = slot(c, b, i)) {
        slot(c, b, i) = nullptr;
        keloContainer_unplaceTrack(t);
      }
  }
}

int lookupBufferInfo(KeLoContainerSt *c, t_symbol *key, t_atom *value, int b)
{
  if (!validBuffer(c, b) || !key)
    return 0;
  t_atom k = symbolKey(key);
  pthread_rwlock_rdlock(&c->bufferInfoLock);
  KeLoHashSt *table = keloHash_getHashArrayElem(&c->bufferInfos, b);
  int found = table ? keloHash_get(table, &k, value) : 0;
  pthread_rwlock_unlock(&c->bufferInfoLock);
  return found;
}

int appendOneBuffer(KeLoContainerSt *c)
{
  int n = c->numBuffers;
  keloContainer_appendBuffer(c, nullptr);
  return c->numBuffers > n ? n : -1;
}

} // namespace

// ---- record ----

KeLoContainerSt *keloContainer_new(void)
{
  KeLoContainerSt *c = static_cast<KeLoContainerSt *>(calloc(1, sizeof(KeLoContainerSt)));
  if (!c)
    return nullptr;
  if (keloContainer_init(c) < 0) {
    keloContainer_deinit(c);
    free(c);
    return nullptr;
  }
  return c;
}

void keloContainer_delete(KeLoContainerSt *c)
{
  if (!c)
    return;
  keloContainer_deinit(c);
  free(c);
}

// ---- buffers ----

int keloContainer_getBufferIndexByName(KeLoContainerSt *c, t_symbol *name)
{
  if (!c || !name)
    return -1;
  for (int b = 0; b < c->numBuffers && b < c->bufferNames.count; ++b)
    if (c->bufferNames.items[b] == name)
      return b;
  return -1;
}

int keloContainer_appendBuffer(KeLoContainerSt *c, t_symbol *name)
{
  if (!c)
    return -1;
  int n = c->numBuffers;
  bool taken = keloContainer_getBufferIndexByName(c, name) >= 0;
  if (keloContainer_setNumBuffers(c, n + 1) == n + 1 && name && !taken)
    keloContainer_setBufferName(c, n, name);
  return n;
}

int keloContainer_appendBufferIfUsed(KeLoContainerSt *c)
{
  if (!c)
    return -1;
  if (c->numBuffers == 1 && c->numTracks == 0 && !keloContainer_getBufferName(c, 0))
    return 0;
  return appendOneBuffer(c);
}

int keloContainer_appendBufferForTrack(KeLoContainerSt *c, t_symbol *trackName)
{
  if (!c)
    return -1;
  if (c->numBuffers == 1 && !keloContainer_getBufferName(c, 0) &&
      (c->numTracks == 0 || keloContainer_getTrackIndexByName(c, trackName) < 0))
    return 0;
  return appendOneBuffer(c);
}

int keloContainer_insertBuffer(KeLoContainerSt *c, int a, t_symbol *name, int unsized)
{
  if (!c)
    return -1;
  KeLoMovingSlots moving(c);
  bool taken = keloContainer_getBufferIndexByName(c, name) >= 0;
  int T = c->numTracks;
  if (T == 0)
    return -1;
  int n = c->numBuffers;
  if (keloContainer_redimension(c, n + 1, T) < 0)
    return -1;

  bool inserted = n > 0 && a >= 0 && a < n;
  int index = inserted ? a : n;
  if (inserted) {
    for (int t = 0; t < T; ++t) {
      for (int b = n - 1; b >= a; --b) {
        KeLoTrackSt *tr = slot(c, b, t);
        slot(c, b + 1, t) = tr;
        if (tr)
          keloTrack_storeBufferIndex(tr, b + 1);
      }
      slot(c, a, t) = nullptr;
    }
    pthread_rwlock_wrlock(&c->bufferInfoLock);
    keloHash_moveHashArrayElem(&c->bufferInfos, n, a);
    pthread_rwlock_unlock(&c->bufferInfoLock);
  }
  int tmpl;
  if (a == 0 && inserted)
    tmpl = 1; // the old buffer 0
  else if (a >= 1 && a <= n)
    tmpl = a - 1;
  else if (a < 0)
    tmpl = 0;
  else
    tmpl = n - 1;

  for (int t = 0; t < T; ++t) {
    KeLoTrackSt *src = slot(c, tmpl, t);
    KeLoTrackSt *clone = nullptr;
    if (src)
      clone = unsized ? keloTrack_cloneEmptyMinimal(src) : keloTrack_cloneEmpty(src);
    if (!clone) {
      for (int k = 0; k < t; ++k) {
        KeLoTrackSt *tr = slot(c, index, k);
        slot(c, index, k) = nullptr;
        keloContainer_unplaceTrack(tr);
      }
      if (inserted) {
        for (int k = 0; k < T; ++k)
          for (int b = a; b < n; ++b) {
            KeLoTrackSt *tr = slot(c, b + 1, k);
            slot(c, b, k) = tr;
            if (tr)
              keloTrack_storeBufferIndex(tr, b);
          }
        pthread_rwlock_wrlock(&c->bufferInfoLock);
        keloHash_moveHashArrayElem(&c->bufferInfos, a, n);
        pthread_rwlock_unlock(&c->bufferInfoLock);
      }
      for (int k = 0; k < T; ++k)
        slot(c, n, k) = nullptr;
      keloContainer_redimension(c, n, T);
      return -1;
    }
    keloContainer_placeTrack(c, index, t, clone);
  }
  t_symbol **names = c->bufferNames.items;
  memmove(&names[index + 1], &names[index], sizeof(t_symbol *) * static_cast<size_t>(n - index));
  names[index] = taken ? nullptr : name;
  return index;
}

int keloContainer_copyBuffer(KeLoContainerSt *c, int s, int d)
{
  if (!c || c->numBuffers <= 0)
    return -1;
  int last = c->numBuffers - 1;
  if (s < 0 || s > last)
    s = last;
  if (d < 0 || d > last)
    d = last;
  if (s == d)
    return s;
  int copied = 0;
  for (int t = 0; t < c->numTracks; ++t) {
    KeLoTrackSt *clone = keloTrack_clone(keloContainer_at(c, s, t));
    if (!clone)
      continue;
    keloContainer_setTrack(c, d, t, clone);
    ++copied;
  }
  return copied ? s : -1;
}

void keloContainer_clear(KeLoContainerSt *c)
{
  if (c)
    keloContainer_setNumBuffers(c, 0);
}

void keloContainer_clearTracks(KeLoContainerSt *c)
{
  if (!c)
    return;
  releaseAll(c);
  for (int t = 0; t < c->trackNames.count; ++t)
    c->trackNames.items[t] = nullptr;
  keloContainer_trackNamesChanged(c);
  if (keloContainer_redimension(c, c->numBuffers, 0) < 0) {
    // The slots are empty already; keep the record consistent without tracks.
    c->numTracks = 0;
  }
}

void keloContainer_clearBuffer(KeLoContainerSt *c, int b)
{
  if (!validBuffer(c, b))
    return;
  for (int t = 0; t < c->numTracks; ++t)
    if (!keloContainer_isSharedSlot(c, b, t)) // a shared one is empty
      keloTrack_clear(slot(c, b, t));
}

int keloContainer_copy(KeLoContainerSt *c, KeLoContainerSt *src)
{
  if (!c || !src || c == src)
    return 0;
  keloContainer_setNumBuffers(c, 0);
  int B = src->numBuffers, T = src->numTracks;
  if (keloContainer_redimension(c, B, T) < 0)
    return 0;
  int whole = 1;
  for (int b = 0; b < B; ++b)
    for (int t = 0; t < T; ++t) {
      KeLoTrackSt *from = keloContainer_at(src, b, t);
      if (KeLoTrackSt *clone = from ? keloTrack_clone(from) : nullptr)
        keloContainer_placeTrack(c, b, t, clone);
      else if (from)
        whole = 0;
    }
  for (int b = 0; b < B; ++b)
    c->bufferNames.items[b] = keloContainer_getBufferName(src, b);
  for (int t = 0; t < T; ++t) {
    c->trackNames.items[t] = keloContainer_getTrackName(src, t);
    if (t < src->mxColNames.count) {
      const KeLoSymbolArraySt &from = src->mxColNames.items[t];
      KeLoSymbolArraySt &to = c->mxColNames.items[t];
      if (!keloSymbolArray_setSize(&to, from.count))
        whole = 0;
      else if (from.count > 0)
        memcpy(to.items, from.items, sizeof(t_symbol *) * static_cast<size_t>(from.count));
    }
  }
  keloContainer_trackNamesChanged(c);
  {
    KeLoInfoLockPair locks(&c->bufferInfoLock, true, &src->bufferInfoLock, false);
    for (int b = 0; b < B; ++b) {
      KeLoHashSt *to = keloHash_getHashArrayElem(&c->bufferInfos, b);
      const KeLoHashSt *from = keloHash_getHashArrayElem(&src->bufferInfos, b);
      if (to && from) {
        keloHash_clear(to);
        if (!keloHash_merge(to, from))
          whole = 0;
      }
    }
  }
  return whole;
}

int keloContainer_isEmpty(KeLoContainerSt *c)
{
  if (!c)
    return 1;
  for (int b = 0; b < c->numBuffers; ++b)
    for (int t = 0; t < c->numTracks; ++t)
      if (slot(c, b, t) && slot(c, b, t)->size > 0)
        return 0;
  return 1;
}

double keloContainer_getBufferEndTime(KeLoContainerSt *c, int b)
{
  if (!validBuffer(c, b))
    return 0.0;
  double end = 0.0;
  for (int t = 0; t < c->numTracks; ++t)
    if (KeLoTrackSt *tr = keloContainer_at(c, b, t))
      end = std::max(end, keloTrack_getEndTime(tr));
  return end;
}

// ---- buffer infos ----

void keloContainer_clearBufferInfo(KeLoContainerSt *c, int b)
{
  if (!validBuffer(c, b))
    return;
  pthread_rwlock_wrlock(&c->bufferInfoLock);
  if (KeLoHashSt *table = keloHash_getHashArrayElem(&c->bufferInfos, b))
    keloHash_clear(table);
  pthread_rwlock_unlock(&c->bufferInfoLock);
}

int keloContainer_getBufferInfo(KeLoContainerSt *c, t_symbol *key, t_atom *value, int b)
{
  if (!value)
    return 0;
  return lookupBufferInfo(c, key, value, b);
}

int keloContainer_getBufferInfoInt(KeLoContainerSt *c, t_symbol *key, int *value, int b)
{
  t_atom v;
  if (!value || !lookupBufferInfo(c, key, &v, b))
    return 0;
  if (v.a_type == A_LONG) {
    *value = static_cast<int>(v.a_w.w_long);
    return 1;
  }
  if (v.a_type == A_FLOAT) {
    double f = v.a_w.w_float;
    *value = !(f == f)                           ? 0
             : f >= static_cast<double>(INT_MAX) ? INT_MAX
             : f <= static_cast<double>(INT_MIN) ? INT_MIN
                                                 : static_cast<int>(f);
    return 1;
  }
  return 0;
}

int keloContainer_getBufferInfoFloat(KeLoContainerSt *c, t_symbol *key, double *value, int b)
{
  t_atom v;
  if (!value || !lookupBufferInfo(c, key, &v, b))
    return 0;
  if (v.a_type == A_LONG) {
    *value = static_cast<double>(v.a_w.w_long);
    return 1;
  }
  if (v.a_type == A_FLOAT) {
    *value = v.a_w.w_float;
    return 1;
  }
  return 0;
}

int keloContainer_getBufferInfoSymbol(KeLoContainerSt *c, t_symbol *key, t_symbol **value, int b)
{
  t_atom v;
  if (!value || !lookupBufferInfo(c, key, &v, b) || v.a_type != A_SYM)
    return 0;
  *value = v.a_w.w_sym;
  return 1;
}

int keloContainer_getBufferInfoAtoms(KeLoContainerSt *c, long *count, t_atom **atoms, int b)
{
  if (!count || !atoms)
    return 0;
  if (!validBuffer(c, b)) {
    *count = 0;
    *atoms = nullptr;
    return 0;
  }
  pthread_rwlock_rdlock(&c->bufferInfoLock);
  int result = keloHash_infoAtoms(keloHash_getHashArrayElem(&c->bufferInfos, b), count, atoms);
  pthread_rwlock_unlock(&c->bufferInfoLock);
  return result;
}

// ---- buffer setup ----

int keloBufferSetup_init(KeLoBufferSetup *s)
{
  if (!s)
    return 0;
  s->bufferIndex = -1;
  s->name = nullptr;
  return keloHash_init(&s->infos, 1);
}

void keloBufferSetup_clear(KeLoBufferSetup *s)
{
  if (!s)
    return;
  keloHash_clear(&s->infos);
  s->bufferIndex = -1;
  s->name = nullptr;
}

void keloBufferSetup_deinit(KeLoBufferSetup *s)
{
  if (s)
    keloHash_deinit(&s->infos);
}

int keloContainer_applyBufferSetup(KeLoContainerSt *c, int b, const KeLoBufferSetup *s)
{
  if (!c || !s)
    return 1;
  if (s->name && validBuffer(c, b)) {
    int holder = keloContainer_getBufferIndexByName(c, s->name);
    if (holder < 0 || holder == b)
      keloContainer_setBufferName(c, b, s->name);
  }
  int merged = 1;
  if (keloHash_getNumEntries(&s->infos) > 0) {
    pthread_rwlock_wrlock(&c->bufferInfoLock);
    if (KeLoHashSt *table = keloContainer_getBufferInfoTable(c, b))
      merged = keloHash_merge(table, &s->infos);
    pthread_rwlock_unlock(&c->bufferInfoLock);
  }
  return merged;
}
