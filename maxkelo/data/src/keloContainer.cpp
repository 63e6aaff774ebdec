#include "kelodata/keloContainer.h"

#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelodata/keloListenerList.h"
#include "kelodata/keloSize.h"
#include "kelodata/keloTrackInternal.h"

// The first index of every track name, rebuilt from the names when they were
// written behind its back. Lookups run under the shared data lock, possibly on
// several threads: the mutex guards the rebuild.
struct _keloTrackNameIndex {
  std::mutex mutex;
  std::unordered_map<t_symbol *, int> first;
  bool stale = true;
};

namespace {

// Steps of 16 slots, at least doubling, so that growing one item at a time
// copies each item a bounded number of times.
int growStep16(int capacity, int n)
{
  long long cap = capacity + (((long long)n - capacity + 15) & ~15LL);
  if (cap < 2LL * capacity)
    cap = 2LL * capacity;
  return cap > 0x7fffffffLL ? n : (int)cap;
}

int colNamesSetSize(KeLoColNamesArraySt *a, int n)
{
  if (n < 0)
    n = 0;
  if (n > a->capacity) {
    int cap = growStep16(a->capacity, n);
    auto *items = static_cast<KeLoSymbolArraySt *>(calloc((size_t)cap, sizeof(KeLoSymbolArraySt)));
    if (!items)
      return 0;
    if (a->items)
      memcpy(items, a->items, sizeof(KeLoSymbolArraySt) * (size_t)a->capacity);
    free(a->items);
    a->items = items;
    a->capacity = cap;
  }
  for (int i = n; i < a->count; ++i)
    keloSymbolArray_deinit(&a->items[i]);
  for (int i = a->count; i < n; ++i)
    memset(&a->items[i], 0, sizeof(KeLoSymbolArraySt));
  a->count = n;
  return 1;
}

void colNamesDeinit(KeLoColNamesArraySt *a)
{
  colNamesSetSize(a, 0);
  free(a->items);
  a->items = nullptr;
  a->capacity = 0;
}

inline KeLoTrackSt *&slot(KeLoContainerSt *c, int b, int t)
{
  return keloContainer_slot(c, b, t);
}

// Rows keep the span of columns where they may hold a written slot. Walks
// over a row stay inside it, and pages of the slot matrix that hold no
// written slot are never written (not even with null), so that they stay
// untouched and take no memory: a matrix of buffers and tracks that each
// wrote a few slots costs what those hold.
const KeLoSlotSpan kNoSpan = {INT_MAX, 0};

inline int rowsOfCapacity(const KeLoContainerSt *c)
{
  return c->trackStride > 0 ? c->trackCapacity / c->trackStride : 0;
}

// Row b may hold a written slot at column t (several lookups may note at once).
inline void noteSlot(KeLoContainerSt *c, int b, int t)
{
  if (!c->rowSpans)
    return;
  KeLoSlotSpan &s = c->rowSpans[b];
  int first = __atomic_load_n(&s.first, __ATOMIC_RELAXED);
  while (t < first && !__atomic_compare_exchange_n(&s.first, &first, t, true, __ATOMIC_RELAXED,
                                                   __ATOMIC_RELAXED)) {
  }
  int end = __atomic_load_n(&s.end, __ATOMIC_RELAXED);
  while (t + 1 > end && !__atomic_compare_exchange_n(&s.end, &end, t + 1, true, __ATOMIC_RELAXED,
                                                     __ATOMIC_RELAXED)) {
  }
}

// The whole row while slots are being moved about, or without spans.
inline void spanOf(const KeLoContainerSt *c, int b, int &first, int &end)
{
  first = 0;
  end = c->numTracks;
  if (c->slotsMoving > 0 || !c->rowSpans)
    return;
  first = std::max(first, __atomic_load_n(&c->rowSpans[b].first, __ATOMIC_RELAXED));
  end = std::min(end, __atomic_load_n(&c->rowSpans[b].end, __ATOMIC_RELAXED));
}

// Takes every row's span anew from its slots.
void recomputeSpans(KeLoContainerSt *c)
{
  if (!c->rowSpans)
    return;
  const int rows = rowsOfCapacity(c);
  for (int b = 0; b < rows; ++b)
    c->rowSpans[b] = kNoSpan;
  for (int b = 0; b < c->numBuffers && b < rows; ++b)
    for (int t = 0; t < c->numTracks; ++t)
      if (keloContainer_slot(c, b, t))
        noteSlot(c, b, t);
}

inline KeLoTrackSt *takeSlot(KeLoContainerSt *c, int b, int t)
{
  KeLoTrackSt *&s = slot(c, b, t);
  KeLoTrackSt *tr = s;
  if (tr)
    s = nullptr;
  return tr;
}

inline void putSlot(KeLoContainerSt *c, int b, int t, KeLoTrackSt *tr)
{
  KeLoTrackSt *&s = slot(c, b, t);
  if (s != tr)
    s = tr;
}

// A slot may hold, instead of a track of its own, an empty track that other
// slots share: never placed (no owner), marked by its `reserved` pointing to
// itself, holding one reference per slot. It stands for the empty copy the
// slot would hold, so that empty copies cost nothing until one is asked for.
inline bool isShared(KeLoTrackSt *t)
{
  return t && __atomic_load_n(&t->reserved, __ATOMIC_ACQUIRE) == t;
}

// An empty copy of a track, to be shared (the shared one itself when it is one).
KeLoTrackSt *sharedEmptyCopy(KeLoTrackSt *t)
{
  if (isShared(t))
    return t;
  KeLoTrackSt *e = keloTrack_cloneEmpty(t);
  if (e)
    e->reserved = e;
  return e;
}

// Shares a track into the slots of buffers [first, end) but `except`, with
// one reference each (taken at once).
void shareTrack(KeLoContainerSt *c, int first, int end, int except, int t, KeLoTrackSt *shared)
{
  int count = 0;
  for (int b = first; b < end; ++b)
    if (b != except) {
      slot(c, b, t) = shared;
      noteSlot(c, b, t);
      ++count;
    }
  __atomic_add_fetch(&shared->refCount, count, __ATOMIC_ACQ_REL);
}

// The empty track that the index's null slots read as, or null.
inline KeLoTrackSt *emptyOf(const KeLoContainerSt *c, int t)
{
  return c->emptyTracks ? c->emptyTracks[t] : nullptr;
}

// Makes `e` (a shared empty track, or null) what the index's null slots read
// as, releasing the one before.
void setEmptyOf(KeLoContainerSt *c, int t, KeLoTrackSt *e)
{
  KeLoTrackSt *old = c->emptyTracks[t];
  if (old == e)
    return;
  if (e)
    keloTrack_retain(e);
  __atomic_store_n(&c->emptyTracks[t], e, __ATOMIC_RELEASE);
  const long long before = c->emptyTrackBytes[t];
  const long long bytes = e ? keloTrack_getStorageBytes(e) : 0;
  c->emptyTrackBytes[t] = bytes;
  c->emptyBytesTotal += (bytes > 0 ? bytes : 0) - (before > 0 ? before : 0);
  c->emptyPastLimit += (bytes < 0) - (before < 0);
  if (old)
    keloTrack_release(old);
}

// No buffer below `rows` has a null slot at the index. Without an empty track
// there, such a slot holds no track, and must not come to read as one.
bool noBareSlot(KeLoContainerSt *c, int rows, int t)
{
  for (int b = 0; b < rows; ++b) {
    int first, end;
    spanOf(c, b, first, end);
    if (t < first || t >= end || !slot(c, b, t))
      return false;
  }
  return true;
}

void releaseEmptyTracks(KeLoContainerSt *c, int first, int end)
{
  for (int t = first; c->emptyTracks && t < end; ++t)
    setEmptyOf(c, t, nullptr);
}

// Guards turning shared empty tracks into tracks of their own, which lookups
// under the shared data lock may do on several threads at once.
// Constant-initialised: its first use (perhaps a lookup on the audio thread)
// allocates nothing and takes no guard.
std::mutex ownMutexInstance;

std::mutex &ownMutex()
{
  return ownMutexInstance;
}

void rwWrite(KeLoRWLock *l)
{
  pthread_rwlock_wrlock(l);
}
void rwRead(KeLoRWLock *l)
{
  pthread_rwlock_rdlock(l);
}
void rwUnlock(KeLoRWLock *l)
{
  pthread_rwlock_unlock(l);
}

t_atom symAtom(t_symbol *s)
{
  t_atom a;
  memset(&a, 0, sizeof(a));
  a.a_type = A_SYM;
  a.a_w.w_sym = s;
  return a;
}

void releaseAllTracks(KeLoContainerSt *c)
{
  if (!c->tracks)
    return;
  for (int b = 0; b < c->numBuffers; ++b) {
    int first, end;
    spanOf(c, b, first, end);
    for (int i = first; i < end; ++i)
      if (KeLoTrackSt *t = takeSlot(c, b, i))
        keloContainer_unplaceTrack(t);
    if (c->rowSpans)
      c->rowSpans[b] = kNoSpan;
  }
  releaseEmptyTracks(c, 0, c->numTracks);
}

// Moves the place table of the old track into the new one, allocating
// nothing. The two locks are taken in address order: a table moved back (a
// failed replacement undone) takes them as the move did.
void movePlaceTable(KeLoTrackSt *to, KeLoTrackSt *from)
{
  if (!to || !from || to == from)
    return;
  KeLoTrackSt *first = std::less<KeLoTrackSt *>()(to, from) ? to : from;
  KeLoTrackSt *second = first == to ? from : to;
  rwWrite(&first->placeTableLock);
  rwWrite(&second->placeTableLock);
  keloHash_move(&to->placeTable, &from->placeTable);
  rwUnlock(&second->placeTableLock);
  rwUnlock(&first->placeTableLock);
}

// Puts a track into an occupied or empty slot: the new one is placed, its
// change record reset and the place table handed over; the old one released.
void swapInTrack(KeLoContainerSt *c, int b, int k, KeLoTrackSt *track)
{
  KeLoTrackSt *old = slot(c, b, k);
  if (old == track)
    return;
  keloContainer_placeTrack(c, b, k, track);
  keloTrack_changedReset(track);
  if (old) {
    movePlaceTable(track, old);
    keloContainer_unplaceTrack(old);
  }
}

// Rebuilds the tracks at index k of every buffer but `except` to the kind of
// `model` (non-numeric type, time tags, var rows), keeping their capacity,
// dimensions and ring size. False when a clone failed (conversion stops).
bool convertOtherBuffers(KeLoContainerSt *c, int except, int k, const KeLoTrackSt *model)
{
  auto convert = [model](KeLoTrackSt *t) {
    return keloTrack_cloneModified(t, t->maxSize, t->mxRowsRequested, t->mxColsRequested,
                                   keloTrack_trackTypeWord(model), model->timeTags != nullptr,
                                   model->mxVarRows != nullptr, t->ringSize);
  };
  // Every rebuilt track is made before any goes in: without memory for one,
  // nothing changes. The null slots read as one empty track: it is rebuilt
  // once for them all.
  KeLoTrackSt *e = emptyOf(c, k);
  const bool convertEmpty = e && !keloTrack_checkKind(model, e);
  std::vector<std::pair<int, KeLoTrackSt *>> made;
  KeLoTrackSt *empty = nullptr;
  bool ok = true;
  try {
    made.reserve((size_t)c->numBuffers);
    if (convertEmpty)
      ok = (empty = convert(e)) != nullptr;
    for (int b = 0; ok && b < c->numBuffers; ++b) {
      KeLoTrackSt *t = b == except ? nullptr : slot(c, b, k);
      if (!t || keloTrack_checkKind(model, t))
        continue;
      KeLoTrackSt *n = convert(t);
      ok = n != nullptr;
      if (ok)
        made.emplace_back(b, n);
    }
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  if (!ok) {
    if (empty)
      keloTrack_delete(empty);
    for (auto &m : made)
      keloTrack_delete(m.second);
    return false;
  }
  if (empty) {
    empty->reserved = empty;
    setEmptyOf(c, k, empty);
  }
  for (auto &m : made)
    swapInTrack(c, m.first, k, m.second);
  return true;
}

} // namespace

// ---------------------------------------------------------------- symbols

int keloSymbolArray_setSize(KeLoSymbolArraySt *a, int n)
{
  if (n < 0)
    n = 0;
  if (n > a->capacity) {
    int cap = growStep16(a->capacity, n);
    auto **items = static_cast<t_symbol **>(calloc((size_t)cap, sizeof(t_symbol *)));
    if (!items)
      return 0;
    if (a->items)
      memcpy(items, a->items, sizeof(t_symbol *) * (size_t)a->capacity);
    free(a->items);
    a->items = items;
    a->capacity = cap;
  }
  for (int i = n; i < a->count; ++i)
    a->items[i] = nullptr;
  for (int i = a->count; i < n; ++i)
    a->items[i] = nullptr;
  a->count = n;
  return 1;
}

void keloSymbolArray_deinit(KeLoSymbolArraySt *a)
{
  free(a->items);
  a->items = nullptr;
  a->capacity = 0;
  a->count = 0;
}

namespace {

// Returns once no other thread is calling the client's listener (any
// listener when client is null). The calls of this thread are not waited for:
// a callback may remove its own listener.
void awaitCalls(KeLoContainerSt *c, const void *client)
{
  const pthread_t self = pthread_self();
  while (true) {
    bool busy = false;
    rwRead(&c->listenerLock);
    for (const KeLoListenerCallSt *k = c->listenerCalls; k && !busy; k = k->next)
      busy = !pthread_equal(k->thread, self) && (!client || k->client == client);
    rwUnlock(&c->listenerLock);
    if (!busy)
      return;
    sched_yield();
  }
}

// Under the listener lock.
bool listed(const KeLoContainerSt *c, const void *client, KeLoContainerListenerFn callback)
{
  for (const KeLoContainerListenerSt *l = c->listeners; l; l = l->next)
    if (l->client == client && l->callback == callback)
      return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------- record

int keloContainer_init(KeLoContainerSt *c)
{
  memset(c, 0, sizeof(*c));
  pthread_rwlock_init(&c->listenerLock, nullptr);
  // Readers first, as glibc's default, but said: a reader that goes
  // unrecorded (past the holders recorded) and takes it again is not held
  // up by a writer waiting.
  pthread_rwlockattr_t readersFirst;
  pthread_rwlockattr_init(&readersFirst);
  pthread_rwlockattr_setkind_np(&readersFirst, PTHREAD_RWLOCK_PREFER_READER_NP);
  pthread_rwlock_init(&c->dataLock, &readersFirst);
  pthread_rwlockattr_destroy(&readersFirst);
  pthread_rwlock_init(&c->bufferInfoLock, nullptr);
  keloHash_initHashArray(&c->bufferInfos);
  c->trackNameIndex = new (std::nothrow) _keloTrackNameIndex;
  return keloContainer_redimension(c, 1, 0);
}

void keloContainer_deinit(KeLoContainerSt *c)
{
  if (!c)
    return;
  keloContainer_freeSlots(c);
  delete c->trackNameIndex;
  c->trackNameIndex = nullptr;
  keloSymbolArray_deinit(&c->bufferNames);
  keloSymbolArray_deinit(&c->trackNames);
  colNamesDeinit(&c->mxColNames);
  keloListenerRemoveAll(&c->listeners, &c->listenerLock);
  awaitCalls(c, nullptr);
  keloHash_deinitHashArray(&c->bufferInfos);
  c->numBuffers = 0;
  c->numTracks = 0;
  pthread_rwlock_destroy(&c->listenerLock);
  pthread_rwlock_destroy(&c->dataLock);
  pthread_rwlock_destroy(&c->bufferInfoLock);
}

void keloContainer_freeSlots(KeLoContainerSt *c)
{
  releaseAllTracks(c);
  free(c->tracks);
  c->tracks = nullptr;
  free(c->emptyTracks);
  c->emptyTracks = nullptr;
  free(c->emptyTrackBytes);
  c->emptyTrackBytes = nullptr;
  c->emptyBytesTotal = 0;
  c->emptyPastLimit = 0;
  free(c->rowSpans);
  c->rowSpans = nullptr;
  c->trackCapacity = 0;
  c->trackStride = 0;
}

namespace {

unsigned long thisThread()
{
  return (unsigned long)pthread_self();
}

// Whether the calling thread holds the data lock exclusively: only it
// writes its own id, so another thread's writes never make this true.
bool ownedHere(const KeLoContainerSt *c)
{
  const unsigned long owner = __atomic_load_n(&c->exclusiveOwner, __ATOMIC_RELAXED);
  return owner != 0 && owner == thisThread();
}

// Why this thread's last take was refused. A plain value: no destructor.
thread_local int tRefusal;

// The calling thread's slot among the shared holders, or null.
KeLoSharedHolderSt *sharedSlotHere(KeLoContainerSt *c)
{
  if (__atomic_load_n(&c->sharedHolderCount, __ATOMIC_ACQUIRE) == 0)
    return nullptr;
  const unsigned long self = thisThread();
  for (KeLoSharedHolderSt &h : c->sharedHolders)
    if (__atomic_load_n(&h.thread, __ATOMIC_RELAXED) == self)
      return &h;
  return nullptr;
}

// Records the calling thread as a shared holder (its first take); false with
// every slot taken.
bool claimSharedSlot(KeLoContainerSt *c)
{
  const unsigned long self = thisThread();
  for (KeLoSharedHolderSt &h : c->sharedHolders) {
    unsigned long expected = 0;
    if (__atomic_load_n(&h.thread, __ATOMIC_RELAXED) == 0 &&
        __atomic_compare_exchange_n(&h.thread, &expected, self, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_RELAXED)) {
      h.depth = 1;
      __atomic_add_fetch(&c->sharedHolderCount, 1, __ATOMIC_RELEASE);
      return true;
    }
  }
  return false;
}

KeLoContainerSt *refused(int why)
{
  tRefusal = why;
  return nullptr;
}

} // namespace

int keloContainer_lockRefusal(void)
{
  return tRefusal;
}

KeLoContainerSt *keloContainer_lockExclusive(KeLoContainerSt *c)
{
  if (!c)
    return c;
  if (ownedHere(c)) {
    ++c->exclusiveDepth;
    return c;
  }
  if (sharedSlotHere(c))
    return refused(KELO_LOCK_READ_HERE);
  // Busy: waited for, unless a track listener runs on this thread (under
  // its container's lock, which the holder here may be waiting for).
  if (pthread_rwlock_trywrlock(&c->dataLock) != 0) {
    if (keloTrack_listenersRunHere())
      return refused(KELO_LOCK_BUSY);
    rwWrite(&c->dataLock);
  }
  c->exclusiveDepth = 1;
  __atomic_store_n(&c->exclusiveOwner, thisThread(), __ATOMIC_RELAXED);
  return c;
}

int keloContainer_isLockedExclusiveHere(const KeLoContainerSt *c)
{
  return c && ownedHere(c);
}

namespace {

KeLoContainerSt *lockShared(KeLoContainerSt *c, bool tryOnly)
{
  if (!c)
    return nullptr;
  if (ownedHere(c)) {
    ++c->exclusiveDepth;
    return c;
  }
  if (KeLoSharedHolderSt *h = sharedSlotHere(c)) {
    ++h->depth;
    return c;
  }
  if (pthread_rwlock_tryrdlock(&c->dataLock) != 0) {
    if (tryOnly)
      return nullptr;
    if (keloTrack_listenersRunHere())
      return refused(KELO_LOCK_BUSY);
    rwRead(&c->dataLock);
  }
  // An unrecorded holder that asked for it exclusively would wait on itself:
  // past the slots a take is refused, but for a try's (the audio thread's,
  // which holds it for a lookup only).
  if (!claimSharedSlot(c) && !tryOnly) {
    rwUnlock(&c->dataLock);
    return refused(KELO_LOCK_READERS);
  }
  return c;
}

} // namespace

KeLoContainerSt *keloContainer_lockShared(KeLoContainerSt *c)
{
  return lockShared(c, false);
}

KeLoContainerSt *keloContainer_tryLockShared(KeLoContainerSt *c)
{
  return lockShared(c, true);
}

void keloContainer_unlock(KeLoContainerSt *c)
{
  if (!c)
    return;
  if (ownedHere(c)) {
    if (--c->exclusiveDepth > 0)
      return;
    __atomic_store_n(&c->exclusiveOwner, 0UL, __ATOMIC_RELAXED);
  } else if (KeLoSharedHolderSt *h = sharedSlotHere(c)) {
    if (--h->depth > 0)
      return;
    __atomic_sub_fetch(&c->sharedHolderCount, 1, __ATOMIC_RELEASE);
    __atomic_store_n(&h->thread, 0UL, __ATOMIC_RELEASE);
  }
  rwUnlock(&c->dataLock);
}

void keloContainer_addListener(KeLoContainerSt *c, void *client, KeLoContainerListenerFn callback)
{
  if (!c)
    return;
  keloListenerAdd(&c->listeners, &c->listenerLock, client, callback);
}

void keloContainer_removeListener(KeLoContainerSt *c, void *client)
{
  if (!c)
    return;
  keloListenerRemove(&c->listeners, &c->listenerLock, client);
  awaitCalls(c, client);
}

// The listeners run outside the listener lock: they take locks of their own
// (a client's mutex, which it holds while it binds to a container and so
// adds a listener), so holding it around them would order the two both ways.
void keloContainer_callListeners(KeLoContainerSt *c, int kind, int bufferIndex, int trackIndex,
                                 long extra, void *extraWord)
{
  if (!c)
    return;
  struct Entry {
    void *client;
    KeLoContainerListenerFn callback;
  };
  constexpr int kLocal = 8;
  // The call's record, linked into the container while the listeners run,
  // and the copy of the list: a listener that throws still unlinks the one
  // (a removal or the container's free waits for it) and frees the other.
  struct Call {
    KeLoContainerSt *c;
    KeLoListenerCallSt record = {pthread_self(), nullptr, nullptr};
    Entry local[kLocal];
    Entry *entries = local;
    explicit Call(KeLoContainerSt *container) : c(container) {}
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;
    ~Call()
    {
      if (entries != local)
        free(entries);
      rwWrite(&c->listenerLock);
      KeLoListenerCallSt **p = &c->listenerCalls;
      while (*p && *p != &record)
        p = &(*p)->next;
      if (*p)
        *p = record.next;
      rwUnlock(&c->listenerLock);
    }
  } call(c);
  int n = 0;
  // Linked before the copy, and each listener marked under the lock as it is
  // called once it is found still listed: a removal that unlinks it before
  // skips the call, one after waits for it to end.
  rwWrite(&c->listenerLock);
  call.record.next = c->listenerCalls;
  c->listenerCalls = &call.record;
  for (KeLoContainerListenerSt *l = c->listeners; l; l = l->next)
    ++n;
  if (n > kLocal)
    call.entries = static_cast<Entry *>(malloc(sizeof(Entry) * static_cast<size_t>(n)));
  if (!call.entries) {
    call.entries = call.local;
    n = kLocal; // out of memory: the first ones only
  }
  int copied = 0;
  for (KeLoContainerListenerSt *l = c->listeners; l && copied < n; l = l->next)
    if (l->callback)
      call.entries[copied++] = {l->client, l->callback};
  rwUnlock(&c->listenerLock);
  for (int i = 0; i < copied; ++i) {
    const Entry &e = call.entries[i];
    rwWrite(&c->listenerLock);
    const bool still = listed(c, e.client, e.callback);
    call.record.client = still ? e.client : nullptr;
    rwUnlock(&c->listenerLock);
    if (still)
      e.callback(e.client, c, bufferIndex, trackIndex, kind, extra, extraWord);
  }
}

// ---------------------------------------------------------------- placing

int keloContainer_clipBuffer(const KeLoContainerSt *c, int buffer)
{
  if (buffer < 0 || c->numBuffers <= 0)
    return 0;
  return buffer >= c->numBuffers ? c->numBuffers - 1 : buffer;
}

void keloContainer_placeTrack(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track)
{
  slot(c, buffer, index) = track;
  if (!track)
    return;
  noteSlot(c, buffer, index);
  track->owner = c;
  keloTrack_storePlace(track, buffer, index);
  keloTrack_retain(track);
}

void keloContainer_unplaceTrack(KeLoTrackSt *track)
{
  if (!track)
    return;
  track->owner = nullptr;
  keloTrack_storePlace(track, -1, -1);
  keloTrack_release(track);
}

// Lays the matrix out anew with `rows` rows of `stride` slots, keeping the
// tracks of the present buffers and tracks; 0, or -1 without memory.
static int relayout(KeLoContainerSt *c, long long rows, int stride)
{
  const long long total = rows * stride;
  if (rows < 0 || total > 0x7fffffffLL)
    return -1;
  auto **nt =
      static_cast<KeLoTrackSt **>(calloc(total > 0 ? (size_t)total : 1, sizeof(KeLoTrackSt *)));
  const size_t width = stride > 0 ? (size_t)stride : 1;
  auto **ne = static_cast<KeLoTrackSt **>(calloc(width, sizeof(KeLoTrackSt *)));
  auto *nb = static_cast<long long *>(calloc(width, sizeof(long long)));
  auto *ns =
      static_cast<KeLoSlotSpan *>(malloc(sizeof(KeLoSlotSpan) * (size_t)std::max(rows, 1LL)));
  if (!nt || !ne || !nb || !ns) {
    free(nt);
    free(ne);
    free(nb);
    free(ns);
    return -1;
  }
  for (long long b = 0; b < rows; ++b)
    ns[b] = kNoSpan;
  const int keepRows = (int)std::min<long long>(rows, c->numBuffers);
  const int keepTracks = std::min(stride, c->numTracks);
  // Only written slots are copied, so that pages of the new matrix that hold
  // none stay untouched.
  if (c->tracks && keepTracks > 0)
    for (int b = 0; b < keepRows; ++b) {
      int first, end;
      spanOf(c, b, first, end);
      KeLoTrackSt *const *from = &slot(c, b, 0);
      KeLoTrackSt **to = &nt[(size_t)b * (size_t)stride];
      for (int t = first; t < std::min(end, keepTracks); ++t)
        if (from[t])
          to[t] = from[t];
      if (c->rowSpans)
        ns[b] = c->rowSpans[b];
    }
  if (c->emptyTracks && keepTracks > 0) {
    memcpy(ne, c->emptyTracks, sizeof(KeLoTrackSt *) * (size_t)keepTracks);
    memcpy(nb, c->emptyTrackBytes, sizeof(long long) * (size_t)keepTracks);
  }
  free(c->tracks);
  free(c->emptyTracks);
  free(c->emptyTrackBytes);
  free(c->rowSpans);
  c->tracks = nt;
  c->emptyTracks = ne;
  c->emptyTrackBytes = nb;
  c->rowSpans = ns;
  c->trackCapacity = (int)total;
  c->trackStride = stride;
  return 0;
}

// Doubles `have` until it reaches `need`, bounded by `limit`.
static long long doubled(long long have, long long need, long long least, long long limit)
{
  long long n = std::max(have, least);
  while (n < need)
    n *= 2;
  return std::min(n, std::max(need, limit));
}

int keloContainer_assureCapacity(KeLoContainerSt *c, int buffers, int tracks)
{
  if (buffers < 0 || tracks < 0)
    return -1;
  const long long slots = 0x7fffffffLL;
  const int stride = c->trackStride;
  const long long rows = stride > 0 ? c->trackCapacity / stride : 0;
  if (tracks > stride) {
    const int wide = (int)doubled(stride, tracks, 4, slots);
    const long long tall =
        std::max<long long>({(long long)buffers, rows, (long long)c->numBuffers, 1});
    if ((long long)wide * tall > slots || relayout(c, tall, wide) < 0)
      return -1;
  } else if (stride > 0 && buffers > rows) {
    const long long tall = doubled(rows, buffers, 4, slots / stride);
    if (tall * stride > slots || relayout(c, tall, stride) < 0)
      return -1;
  }
  return keloHash_assureHashArrayMaxSize(&c->bufferInfos, buffers) ? 0 : -1;
}

int keloContainer_redimension(KeLoContainerSt *c, int n, int m)
{
  if (n < 0 || m < 0)
    return -1;
  if (keloContainer_assureCapacity(c, n, m) < 0)
    return -1;
  // grow the name arrays first so that nothing can fail after the matrix changes
  if (!keloSymbolArray_setSize(&c->bufferNames, std::max(n, c->bufferNames.count)) ||
      !keloSymbolArray_setSize(&c->trackNames, std::max(m, c->trackNames.count)) ||
      !colNamesSetSize(&c->mxColNames, std::max(m, c->mxColNames.count)))
    return -1;
  // new info tables before anything else changes
  int oldInfos = c->bufferInfos.count;
  if (n > oldInfos) {
    if (!keloHash_setHashArraySize(&c->bufferInfos, n))
      return -1;
    for (int b = oldInfos; b < n; ++b) {
      KeLoHashSt *t = keloHash_new(1);
      if (!t) {
        for (int k = oldInfos; k < b; ++k)
          keloHash_delete(c->bufferInfos.tables[k]);
        for (int k = oldInfos; k < n; ++k)
          c->bufferInfos.tables[k] = nullptr;
        c->bufferInfos.count = oldInfos;
        return -1;
      }
      c->bufferInfos.tables[b] = t;
    }
  }
  // Slots that leave the matrix hold nothing (their tracks were released by
  // the caller), so that the matrix can grow again without copying.
  const int oldN = c->numBuffers, oldM = c->numTracks;
  if (c->tracks) {
    for (int b = 0; b < std::min(n, oldN) && m < oldM; ++b) {
      int first, end;
      spanOf(c, b, first, end);
      for (int t = std::max(first, m); t < end; ++t)
        takeSlot(c, b, t);
      if (c->rowSpans && c->rowSpans[b].end > m)
        c->rowSpans[b].end = m;
    }
    for (int b = n; b < oldN; ++b) {
      int first, end;
      spanOf(c, b, first, end);
      for (int t = first; t < end; ++t)
        takeSlot(c, b, t);
      if (c->rowSpans)
        c->rowSpans[b] = kNoSpan;
    }
  }
  if (m < oldM) {
    releaseEmptyTracks(c, m, oldM);
    keloContainer_trackNamesChanged(c);
  }
  keloSymbolArray_setSize(&c->bufferNames, n);
  keloSymbolArray_setSize(&c->trackNames, m);
  colNamesSetSize(&c->mxColNames, m);
  if (n < c->bufferInfos.count) {
    for (int b = n; b < c->bufferInfos.count; ++b) {
      keloHash_delete(c->bufferInfos.tables[b]);
      c->bufferInfos.tables[b] = nullptr;
    }
    c->bufferInfos.count = n;
  }
  c->numBuffers = n;
  c->numTracks = m;
  // A matrix left mostly empty gives its room back (a failure keeps it).
  if (c->trackStride > 0 && (long long)c->trackCapacity > 4096 &&
      (long long)std::max(n, 4) * c->trackStride * 4 < c->trackCapacity)
    relayout(c, std::max(n, 4), c->trackStride);
  return 0;
}

// The memory for `added` more buffers, each with empty clones of the last
// buffer's tracks, can be had.
static bool buffersFit(KeLoContainerSt *c, int added)
{
  // A buffer's info table and slots, a track record with its tables: what the
  // new buffers hold once each of their shared empty tracks has a copy of its own.
  // Every term is at most the limit, so that the sum, which stops once past
  // it, cannot wrap.
  const long long perBuffer = 512, perTrack = (long long)sizeof(KeLoTrackSt) + 4096;
  const long long limit = (long long)std::min<size_t>(keloSize_maxBytes(), LLONG_MAX / 4);
  long long bytes = perBuffer + perTrack * (long long)c->numTracks;
  if (c->numBuffers > 0 && c->tracks) {
    // A null slot reads as its index's empty track: all those tracks, summed,
    // but where a written slot of the last buffer stands instead.
    // A track whose size is past the limit (-1) puts the sum past it too.
    long long empties = c->emptyBytesTotal;
    int pastLimit = c->emptyPastLimit;
    int first, end;
    spanOf(c, c->numBuffers - 1, first, end);
    KeLoTrackSt *const *row = &slot(c, c->numBuffers - 1, 0);
    for (int t = first; t < end && bytes <= limit; ++t) {
      if (!row[t])
        continue;
      if (c->emptyTrackBytes[t] < 0)
        --pastLimit;
      else
        empties -= c->emptyTrackBytes[t];
      const long long own = keloTrack_getStorageBytes(row[t]);
      bytes += own < 0 ? limit + 1 : std::min(limit, own);
    }
    bytes += pastLimit > 0 ? limit + 1 : std::min(limit + 1, empties);
  }
  return added <= 0 || (bytes <= limit && keloSize_fits(keloSize_product(bytes, added, 1)));
}

int keloContainer_canAddBuffers(KeLoContainerSt *c, int count)
{
  return c && count >= 0 && buffersFit(c, count) ? 1 : 0;
}

int keloContainer_setNumBuffers(KeLoContainerSt *c, int n)
{
  if (!c)
    return 0;
  if (n <= 0) {
    releaseAllTracks(c);
    colNamesSetSize(&c->mxColNames, 0);
    keloSymbolArray_setSize(&c->trackNames, 0);
    keloContainer_trackNamesChanged(c);
    keloSymbolArray_setSize(&c->bufferNames, 0);
    keloHash_clearHashArray(&c->bufferInfos);
    c->numTracks = 0;
    c->numBuffers = 0;
    if (keloContainer_redimension(c, 1, 0) < 0) {
      // keep the record usable: one buffer without an info table
      c->numBuffers = 1;
    }
    return c->numBuffers;
  }
  int old = c->numBuffers;
  if (n == old)
    return n;
  if (n < old) {
    for (int b = n; b < old; ++b) {
      int first, end;
      spanOf(c, b, first, end);
      for (int t = first; t < end; ++t)
        keloContainer_unplaceTrack(takeSlot(c, b, t));
    }
    for (int b = n; b < old; ++b)
      c->bufferNames.items[b] = nullptr;
    if (keloContainer_redimension(c, n, c->numTracks) < 0)
      return c->numBuffers;
    return n;
  }
  if (!buffersFit(c, n - old))
    return old;
  if (keloContainer_redimension(c, n, c->numTracks) < 0)
    return old;
  // The new buffers share one empty copy of each track of the last old
  // buffer (the very track when it is a shared one already). Their slots are
  // null: where that copy is what the index's null slots read as, they stay so;
  // it becomes that only where no old slot is left without a track.
  KeLoTrackSt *const *last = c->tracks ? &slot(c, old - 1, 0) : nullptr;
  int first = 0, end = 0;
  if (last)
    spanOf(c, old - 1, first, end);
  for (int t = first; last && t < end; ++t) {
    KeLoTrackSt *src = last[t];
    if (!src)
      continue;
    KeLoTrackSt *e = emptyOf(c, t);
    if (src == e || (e && keloTrack_isEmptyCopyOf(e, src)))
      continue;
    KeLoTrackSt *empty = sharedEmptyCopy(src);
    if (empty && !e && noBareSlot(c, old, t)) {
      setEmptyOf(c, t, empty);
      continue;
    }
    if (src && !empty) {
      for (int bb = old; bb < n; ++bb)
        for (int tt = 0; tt < t; ++tt)
          keloContainer_unplaceTrack(takeSlot(c, bb, tt));
      keloContainer_redimension(c, old, c->numTracks);
      return old;
    }
    if (empty)
      shareTrack(c, old, n, -1, t, empty);
  }
  return n;
}

int keloContainer_insertEmptyClones(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track)
{
  if (!c || !track || index < 0 || index >= c->numTracks)
    return -1;
  // What the other buffers hold once each has a copy of its own.
  const long long perClone =
      keloSize_sum(keloTrack_getStorageBytes(track), (long long)sizeof(KeLoTrackSt) + 4096, 1);
  if (!keloSize_fits(keloSize_product(perClone, c->numBuffers, 1)))
    return -1;
  if (c->numBuffers < 2)
    return 0;
  // One empty copy, which the other buffers' slots (null) read as until one
  // of them is asked for; the buffer's own slot is the caller's to fill.
  (void)buffer;
  KeLoTrackSt *empty = sharedEmptyCopy(track);
  if (!empty)
    return -1;
  setEmptyOf(c, index, empty);
  return 0;
}

int keloContainer_addTrack(KeLoContainerSt *c, int buffer, KeLoTrackSt *track, t_symbol *name)
{
  if (!c || !track)
    return -1;
  int a = keloContainer_clipBuffer(c, buffer);
  int k = name ? keloContainer_getTrackIndexByName(c, name) : -1;
  if (k >= 0) {
    KeLoTrackSt *old = keloContainer_at(c, a, k);
    if (old == track)
      return k;
    // Without memory for the other buffers' tracks of the new kind, nothing
    // changes.
    if (!keloTrack_checkKind(track, old) && !convertOtherBuffers(c, a, k, track))
      return -1;
    swapInTrack(c, a, k, track);
    return k;
  }
  int m = c->numTracks;
  if (keloContainer_redimension(c, c->numBuffers, m + 1) < 0)
    return -1;
  if (keloContainer_insertEmptyClones(c, a, m, track) < 0) {
    keloContainer_redimension(c, c->numBuffers, m);
    return -1;
  }
  keloContainer_placeTrack(c, a, m, track);
  c->trackNames.items[m] = name;
  if (name && c->trackNameIndex) {
    std::lock_guard<std::mutex> lock(c->trackNameIndex->mutex);
    // Without memory for the entry, the next lookup makes the index anew.
    try {
      c->trackNameIndex->first.emplace(name, m);
    } catch (const std::bad_alloc &) {
      c->trackNameIndex->stale = true;
    }
  }
  return m;
}

int keloContainer_replaceTrack(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track,
                               int mode)
{
  if (!c || !track || index < 0 || index >= c->numTracks)
    return -1;
  int a = keloContainer_clipBuffer(c, buffer);
  KeLoTrackSt *old = keloContainer_at(c, a, index);
  if (old == track)
    return index;
  bool same = !old || keloTrack_checkKind(track, old);
  if (mode == 1 && !same)
    return -4;
  if (mode == -1 && !same && !convertOtherBuffers(c, a, index, track))
    return -1;
  swapInTrack(c, a, index, track);
  return index;
}

int keloContainer_setTrack(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track)
{
  if (!c || buffer < 0 || buffer >= c->numBuffers || index < 0 || index >= c->numTracks)
    return -2;
  // A slot left without a track must not read as the index's empty track.
  if (!track && emptyOf(c, index))
    keloContainer_fillEmptySlots(c);
  KeLoTrackSt *old = slot(c, buffer, index);
  if (old == track)
    return 0;
  keloContainer_placeTrack(c, buffer, index, track);
  if (old)
    keloContainer_unplaceTrack(old);
  return 0;
}

// ---------------------------------------------------------------- lookup and names

// Puts an empty copy of a shared empty track into the slot, placed there,
// and gives it; without memory, the shared track itself (still an empty track
// of the right kind). The caller holds ownMutex().
static KeLoTrackSt *ownCopy(KeLoContainerSt *c, int buffer, int track, KeLoTrackSt *shared)
{
  KeLoTrackSt *own = shared ? keloTrack_cloneEmpty(shared) : nullptr;
  if (!own)
    return shared;
  own->owner = c;
  keloTrack_storePlace(own, buffer, track);
  keloTrack_retain(own);
  __atomic_store_n(&slot(c, buffer, track), own, __ATOMIC_RELEASE);
  noteSlot(c, buffer, track);
  return own;
}

KeLoTrackSt *keloContainer_ownTrack(KeLoContainerSt *c, int buffer, int track)
{
  if (!c || !c->tracks || buffer < 0 || buffer >= c->numBuffers || track < 0 ||
      track >= c->numTracks)
    return nullptr;
  KeLoTrackSt **at = &slot(c, buffer, track);
  KeLoTrackSt *t = __atomic_load_n(at, __ATOMIC_ACQUIRE);
  if (t ? !isShared(t) : !emptyOf(c, track))
    return t;
  std::lock_guard<std::mutex> lock(ownMutex());
  t = *at;
  // A null slot gets a copy of the empty track it reads as.
  if (!t)
    return ownCopy(c, buffer, track, emptyOf(c, track));
  if (!isShared(t))
    return t;
  // The last slot that shares it takes it as its own: it is not freed while
  // a lookup that never waits (keloContainer_tryRetainTrack) may be retaining it.
  if (__atomic_load_n(&t->refCount, __ATOMIC_ACQUIRE) == 1) {
    t->owner = c;
    keloTrack_storePlace(t, buffer, track);
    __atomic_store_n(&t->reserved, nullptr, __ATOMIC_RELEASE);
    return t;
  }
  KeLoTrackSt *own = ownCopy(c, buffer, track, t);
  if (own != t)
    keloTrack_release(t); // others share it still
  return own;
}

KeLoTrackSt *keloContainer_peekTrack(KeLoContainerSt *c, int buffer, int track)
{
  if (!c || !c->tracks || track < 0 || track >= c->numTracks || c->numBuffers <= 0)
    return nullptr;
  return keloContainer_at(c, keloContainer_clipBuffer(c, buffer), track);
}

KeLoTrackSt *keloContainer_tryRetainTrack(KeLoContainerSt *c, int buffer, int track)
{
  std::unique_lock<std::mutex> lock(ownMutex(), std::try_to_lock);
  if (!lock.owns_lock())
    return nullptr;
  KeLoTrackSt *t = keloContainer_peekTrack(c, buffer, track);
  if (t)
    keloTrack_retain(t);
  return t;
}

int keloContainer_isSharedSlot(KeLoContainerSt *c, int buffer, int track)
{
  if (!c || !c->tracks || buffer < 0 || buffer >= c->numBuffers || track < 0 ||
      track >= c->numTracks)
    return 0;
  return isShared(keloContainer_at(c, buffer, track)) ? 1 : 0;
}

void keloContainer_fillEmptySlots(KeLoContainerSt *c)
{
  if (!c || !c->tracks || !c->emptyTracks)
    return;
  for (int t = 0; t < c->numTracks; ++t) {
    KeLoTrackSt *e = c->emptyTracks[t];
    if (!e)
      continue;
    int count = 0;
    for (int b = 0; b < c->numBuffers; ++b)
      if (!slot(c, b, t)) {
        slot(c, b, t) = e;
        noteSlot(c, b, t);
        ++count;
      }
    __atomic_add_fetch(&e->refCount, count, __ATOMIC_ACQ_REL);
    setEmptyOf(c, t, nullptr);
  }
}

void keloContainer_beginMovingSlots(KeLoContainerSt *c)
{
  if (!c)
    return;
  keloContainer_fillEmptySlots(c);
  ++c->slotsMoving;
}

void keloContainer_endMovingSlots(KeLoContainerSt *c)
{
  if (!c || c->slotsMoving <= 0)
    return;
  if (--c->slotsMoving == 0)
    recomputeSpans(c);
}

void keloContainer_rowSpan(const KeLoContainerSt *c, int buffer, int *first, int *end)
{
  int f = 0, e = 0;
  if (c && c->tracks && buffer >= 0 && buffer < c->numBuffers)
    spanOf(c, buffer, f, e);
  *first = f;
  *end = std::max(f, e);
}

KeLoTrackSt *keloContainer_getTrackByIndex(KeLoContainerSt *c, int buffer, int track)
{
  if (!c || !c->tracks || track < 0 || track >= c->numTracks || c->numBuffers <= 0)
    return nullptr;
  return keloContainer_ownTrack(c, keloContainer_clipBuffer(c, buffer), track);
}

t_symbol *keloContainer_getTrackName(KeLoContainerSt *c, int index)
{
  if (!c || index < 0 || index >= c->numTracks || index >= c->trackNames.count)
    return nullptr;
  return c->trackNames.items[index];
}

void keloContainer_trackNamesChanged(KeLoContainerSt *c)
{
  if (!c || !c->trackNameIndex)
    return;
  std::lock_guard<std::mutex> lock(c->trackNameIndex->mutex);
  c->trackNameIndex->stale = true;
}

int keloContainer_getTrackIndexByName(KeLoContainerSt *c, t_symbol *name)
{
  if (!c || !name)
    return -1;
  const int count = std::min(c->numTracks, c->trackNames.count);
  auto scan = [&] {
    for (int i = 0; i < count; ++i)
      if (c->trackNames.items[i] == name)
        return i;
    return -1;
  };
  _keloTrackNameIndex *x = c->trackNameIndex;
  if (!x)
    return scan();
  std::lock_guard<std::mutex> lock(x->mutex);
  for (int pass = 0; pass < 2; ++pass) {
    if (x->stale) {
      x->first.clear();
      // Without memory for the index the names are scanned (a lookup never
      // fails, a free's included); the index stays to be made.
      try {
        for (int i = 0; i < count; ++i)
          if (c->trackNames.items[i])
            x->first.emplace(c->trackNames.items[i], i);
      } catch (const std::bad_alloc &) {
        x->first.clear();
        return scan();
      }
      x->stale = false;
    }
    auto it = x->first.find(name);
    if (it == x->first.end())
      return -1;
    if (it->second < count && c->trackNames.items[it->second] == name)
      return it->second;
    x->stale = true; // an entry the names no longer bear
  }
  return -1;
}

int keloContainer_setTrackName(KeLoContainerSt *c, int index, t_symbol *name)
{
  if (!c || index < 0 || index >= c->numTracks || index >= c->trackNames.count)
    return -1;
  int other = keloContainer_getTrackIndexByName(c, name);
  if (other >= 0 && other != index)
    return -1;
  if (c->trackNames.items[index] != name) {
    c->trackNames.items[index] = name;
    keloContainer_trackNamesChanged(c);
  }
  return index;
}

t_symbol *keloContainer_getTrackMxColName(KeLoContainerSt *c, int track, int column)
{
  if (!c || track < 0 || track >= c->numTracks || track >= c->mxColNames.count)
    return nullptr;
  const KeLoSymbolArraySt &a = c->mxColNames.items[track];
  if (column < 0 || column >= a.count)
    return nullptr;
  return a.items[column];
}

int keloContainer_getTrackMxColIndexByName(KeLoContainerSt *c, int track, t_symbol *name)
{
  if (!c || !name || track < 0 || track >= c->numTracks || track >= c->mxColNames.count)
    return -1;
  const KeLoSymbolArraySt &a = c->mxColNames.items[track];
  for (int i = 0; i < a.count; ++i)
    if (a.items[i] == name)
      return i;
  return -1;
}

int keloContainer_setBufferName(KeLoContainerSt *c, int buffer, t_symbol *name)
{
  if (!c || buffer < 0 || buffer >= c->numBuffers || buffer >= c->bufferNames.count)
    return -1;
  if (name)
    for (int b = 0; b < c->numBuffers; ++b)
      if (b != buffer && c->bufferNames.items[b] == name)
        return -1;
  c->bufferNames.items[buffer] = name;
  return buffer;
}

t_symbol *keloContainer_getBufferName(KeLoContainerSt *c, int buffer)
{
  if (!c || buffer < 0 || buffer >= c->numBuffers || buffer >= c->bufferNames.count)
    return nullptr;
  return c->bufferNames.items[buffer];
}

// ---------------------------------------------------------------- buffer infos

KeLoHashSt *keloContainer_getBufferInfoTable(KeLoContainerSt *c, int buffer)
{
  if (!c)
    return nullptr;
  return keloHash_getHashArrayElem(&c->bufferInfos, keloContainer_clipBuffer(c, buffer));
}

int keloContainer_setBufferInfo(KeLoContainerSt *c, int buffer, t_symbol *key, const t_atom *value)
{
  if (!c || !key || buffer < 0 || buffer >= c->numBuffers)
    return 0;
  int set = 0;
  rwWrite(&c->bufferInfoLock);
  if (KeLoHashSt *t = keloHash_getHashArrayElem(&c->bufferInfos, buffer)) {
    t_atom k = symAtom(key);
    const int before = t->numEntries;
    set = 1;
    // 0 from the insert: a new key, unless memory did not suffice for it.
    if (value)
      set = keloHash_insert(t, &k, value) || t->numEntries > before;
    else
      keloHash_remove(t, &k);
  }
  rwUnlock(&c->bufferInfoLock);
  return set;
}

void keloContainer_setBufferInfoAtIndex(KeLoContainerSt *c, int buffer, int position, t_symbol *key,
                                        const t_atom *value)
{
  if (!c || buffer < 0 || buffer >= c->numBuffers)
    return;
  rwWrite(&c->bufferInfoLock);
  KeLoHashSt *t = keloHash_getHashArrayElem(&c->bufferInfos, buffer);
  t_atom oldKey;
  if (t && keloHash_getByIndex(t, position, &oldKey, nullptr)) {
    t_atom k = key ? symAtom(key) : oldKey;
    if (value)
      keloHash_setAtIndex(t, position, &k, value);
    else
      keloHash_remove(t, &k);
  }
  rwUnlock(&c->bufferInfoLock);
}

int keloContainer_getBufferInfoAtIndex(KeLoContainerSt *c, int position, t_symbol **key,
                                       t_atom *value, int buffer)
{
  if (!c || buffer < 0 || buffer >= c->numBuffers)
    return 0;
  rwRead(&c->bufferInfoLock);
  KeLoHashSt *t = keloHash_getHashArrayElem(&c->bufferInfos, buffer);
  t_atom k;
  int r = t ? keloHash_getByIndex(t, position, &k, value) : 0;
  rwUnlock(&c->bufferInfoLock);
  if (r && key && k.a_type == A_SYM)
    *key = k.a_w.w_sym;
  return r;
}

// ---------------------------------------------------------------- buffers

int keloContainer_moveBuffer(KeLoContainerSt *c, int from, int to)
{
  if (!c || c->numBuffers <= 0)
    return -1;
  int last = c->numBuffers - 1;
  from = from < 0 ? 0 : from > last ? last : from;
  to = to < 0 ? 0 : to > last ? last : to;
  if (from == to)
    return from;
  int lo = std::min(from, to), hi = std::max(from, to);
  for (int t = 0; t < c->numTracks; ++t) {
    KeLoTrackSt *taken = slot(c, from, t);
    if (from < to)
      for (int b = from; b < to; ++b)
        putSlot(c, b, t, slot(c, b + 1, t));
    else
      for (int b = from; b > to; --b)
        putSlot(c, b, t, slot(c, b - 1, t));
    putSlot(c, to, t, taken);
    for (int b = lo; b <= hi; ++b)
      if (KeLoTrackSt *tr = slot(c, b, t))
        keloTrack_storeBufferIndex(tr, b);
  }
  if (c->rowSpans) {
    KeLoSlotSpan *spans = c->rowSpans, moved = spans[from];
    if (from < to)
      memmove(&spans[from], &spans[from + 1], sizeof(KeLoSlotSpan) * (size_t)(to - from));
    else
      memmove(&spans[to + 1], &spans[to], sizeof(KeLoSlotSpan) * (size_t)(from - to));
    spans[to] = moved;
  }
  t_symbol **names = c->bufferNames.items;
  t_symbol *n = names[from];
  if (from < to)
    memmove(&names[from], &names[from + 1], sizeof(t_symbol *) * (size_t)(to - from));
  else
    memmove(&names[to + 1], &names[to], sizeof(t_symbol *) * (size_t)(from - to));
  names[to] = n;
  rwWrite(&c->bufferInfoLock);
  keloHash_moveHashArrayElem(&c->bufferInfos, from, to);
  rwUnlock(&c->bufferInfoLock);
  return from;
}

int keloContainer_removeBuffer(KeLoContainerSt *c, int buffer)
{
  if (!c)
    return -1;
  if (c->numBuffers < 2) {
    keloContainer_setNumBuffers(c, 0);
    return 0;
  }
  int last = c->numBuffers - 1;
  int i = (buffer < 0 || buffer > last) ? last : buffer;
  for (int t = 0; t < c->numTracks; ++t) {
    keloContainer_unplaceTrack(takeSlot(c, i, t));
    for (int b = i; b < last; ++b) {
      KeLoTrackSt *moved = slot(c, b + 1, t);
      putSlot(c, b, t, moved);
      if (moved)
        keloTrack_storeBufferIndex(moved, b);
    }
    takeSlot(c, last, t);
  }
  if (c->rowSpans) {
    memmove(&c->rowSpans[i], &c->rowSpans[i + 1], sizeof(KeLoSlotSpan) * (size_t)(last - i));
    c->rowSpans[last] = kNoSpan;
  }
  t_symbol **names = c->bufferNames.items;
  memmove(&names[i], &names[i + 1], sizeof(t_symbol *) * (size_t)(last - i));
  names[last] = nullptr;
  rwWrite(&c->bufferInfoLock);
  keloHash_removeHashArrayElems(&c->bufferInfos, i, 1);
  c->bufferInfos.count = last;
  rwUnlock(&c->bufferInfoLock);
  keloContainer_redimension(c, last, c->numTracks);
  return i;
}

// ---------------------------------------------------------------- reshaping

// A type word in the form keloTrack_trackTypeWord gives (one element: no high bits).
static int normalTypeWord(int word)
{
  int type = word & 0xffff;
  if (type == 0)
    return 0;
  int elements = (unsigned int)word < 65536u ? 1 : (int)(((unsigned int)word >> 16) & 0x7fff);
  return elements > 1 ? (elements << 16) | type : type;
}

static KeLoTrackSt *rebuild(KeLoContainerSt *c, int b, int k, KeLoTrackSt *t, int capacity,
                            int rows, int cols, int type, int timeTagged, int varRows, int mode)
{
  KeLoTrackSt *n =
      keloTrack_cloneModified(t, capacity, rows, cols, type, timeTagged, varRows, t->ringSize);
  if (!n)
    return nullptr;
  keloTrack_retain(n); // held while it is being placed
  int r = keloContainer_replaceTrack(c, b, k, n, mode);
  keloTrack_release(n);
  return r < 0 ? nullptr : n;
}

static KeLoTrackSt *trackAt(KeLoContainerSt *c, int &buffer, int track)
{
  if (!c || track < 0 || track >= c->numTracks)
    return nullptr;
  buffer = keloContainer_clipBuffer(c, buffer);
  return keloContainer_ownTrack(c, buffer, track);
}

static inline int rowsOf(const KeLoTrackSt *t)
{
  return t->mxData ? t->mxRows : t->mxRowsRequested;
}

static inline int colsOf(const KeLoTrackSt *t)
{
  return t->mxData ? t->mxCols : t->mxColsRequested;
}

KeLoTrackSt *keloContainer_setTrackMaxSize(KeLoContainerSt *c, int buffer, int track, int capacity)
{
  KeLoTrackSt *t = trackAt(c, buffer, track);
  if (!t)
    return nullptr;
  bool hasData = t->maxSize > 0;
  int effective = hasData ? std::max(capacity, (int)KELO_MIN_CAPACITY) : 0;
  if (effective == t->maxSize)
    return t;
  return rebuild(c, buffer, track, t, capacity, t->mxRowsRequested, t->mxColsRequested,
                 keloTrack_trackTypeWord(t), t->timeTags != nullptr, t->mxVarRows != nullptr, 0);
}

KeLoTrackSt *keloContainer_setTrackMxDimensions(KeLoContainerSt *c, int buffer, int track, int rows,
                                                int cols)
{
  KeLoTrackSt *t = trackAt(c, buffer, track);
  if (!t)
    return nullptr;
  if (rows < 0)
    rows = rowsOf(t);
  if (cols < 0)
    cols = colsOf(t);
  if (rows == rowsOf(t) && cols == colsOf(t))
    return t;
  return rebuild(c, buffer, track, t, t->maxSize, rows, cols, keloTrack_trackTypeWord(t),
                 t->timeTags != nullptr, t->mxVarRows != nullptr, 0);
}

KeLoTrackSt *keloContainer_setTrackMxVarRows(KeLoContainerSt *c, int buffer, int track, int varRows)
{
  KeLoTrackSt *t = trackAt(c, buffer, track);
  if (!t)
    return nullptr;
  if ((t->mxVarRows != nullptr) == (varRows != 0))
    return t;
  return rebuild(c, buffer, track, t, t->maxSize, t->mxRowsRequested, t->mxColsRequested,
                 keloTrack_trackTypeWord(t), t->timeTags != nullptr, varRows != 0, -1);
}

KeLoTrackSt *keloContainer_setTrackNonNumType(KeLoContainerSt *c, int buffer, int track, int type)
{
  KeLoTrackSt *t = trackAt(c, buffer, track);
  if (!t)
    return nullptr;
  if (keloTrack_trackTypeWord(t) == normalTypeWord(type))
    return t;
  return rebuild(c, buffer, track, t, t->maxSize, t->mxRowsRequested, t->mxColsRequested, type,
                 t->timeTags != nullptr, t->mxVarRows != nullptr, -1);
}

KeLoTrackSt *keloContainer_setTrackTimeTagged(KeLoContainerSt *c, int buffer, int track,
                                              int timeTagged)
{
  KeLoTrackSt *t = trackAt(c, buffer, track);
  if (!t)
    return nullptr;
  if ((t->timeTags != nullptr) == (timeTagged != 0))
    return t;
  return rebuild(c, buffer, track, t, t->maxSize, t->mxRowsRequested, t->mxColsRequested,
                 keloTrack_trackTypeWord(t), timeTagged != 0, t->mxVarRows != nullptr, -1);
}
