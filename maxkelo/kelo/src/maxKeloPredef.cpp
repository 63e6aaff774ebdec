// Predefined tracks: definitions registered by index (slots 0 to 63) and/or
// name that the container keeps in existence and of their kind in every
// buffer. Lock order: the data lock first, then the predefined-track mutex.
// Notifications are sent after both are released, so that a client may call
// back into the container from its handler.
#include "kelo/KeLo.h"

#include <cmath>
#include <new>
#include <vector>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloHashExt.h"
#include "kelocore/keloTrackOps.h"

#include "keloSupport.h"

namespace {

// Holds the predefined-track mutex for one scope, so that early returns release it too. The
// helpers whose names end in Locked take no lock of their own and rely on the caller to hold one.
struct PredefLock {
  explicit PredefLock(MaxKelo *x) : m(&x->predefMutex) { pthread_mutex_lock(m); }
  ~PredefLock() { pthread_mutex_unlock(m); }
  pthread_mutex_t *m;
};

t_atom symAtom(t_symbol *s)
{
  t_atom a;
  atom_setsym(&a, s);
  return a;
}

// A null name, a table not yet made and an entry that is not an object all count as not found. The
// pointer returned is the registered definition itself, not a copy.
KeLoTrackDef *byName(MaxKelo *x, t_symbol *name)
{
  if (!name || !x->predefNames)
    return nullptr;
  t_atom k = symAtom(name), v;
  if (!keloHash_get(x->predefNames, &k, &v) || v.a_type != A_OBJ)
    return nullptr;
  return reinterpret_cast<KeLoTrackDef *>(v.a_w.w_obj);
}

// The slot counts only if its definition also bears the given name, and a name entry found
// afterwards wins over it, whatever its index. With "a" registered at index 5, asking for index 3
// and "a" gives the definition of slot 5. A slot's unnamed definition is found by its index with a
// null name.
KeLoTrackDef *findLocked(MaxKelo *x, int index, t_symbol *name)
{
  if (index > KELO_NUM_PREDEF_SLOTS - 1)
    return nullptr;
  KeLoTrackDef *d = nullptr;
  if (index >= 0 && x->predefSlots[index] && x->predefSlots[index]->name == name)
    d = x->predefSlots[index];
  if (KeLoTrackDef *n = byName(x, name))
    d = n;
  return d;
}

// The result is a set of bits: 1 for a taken slot, 2 for a registered name, 4 for index and name
// belonging together. If slot 3 holds "a", asking for 3 and "a" gives 5 | 6 = 7; asking for 3 and
// a name-only "b" gives 1 | 2 = 3. Zero means that both are free. Without anyIndex, a slot counts
// only once it is applied, that is below predefApplied.
int statusLocked(MaxKelo *x, int index, t_symbol *name, int anyIndex)
{
  if (index > KELO_NUM_PREDEF_SLOTS - 1)
    return 0;
  int status = 0;
  bool indexCounts = index >= 0 && (anyIndex || index < x->predefApplied);
  if (indexCounts && x->predefSlots[index])
    status = x->predefSlots[index]->name == name ? 5 : 1;
  if (KeLoTrackDef *d = byName(x, name))
    status |= (d->index == index && (anyIndex || index < x->predefApplied)) ? 6 : 2;
  return status;
}

// Two steps: the contents of the definition go first, then the block from sysmem_newptr that held
// them. The definition must be out of the slots and the name table by then, since both store the
// bare pointer.
void freeDef(KeLoTrackDef *d)
{
  if (!d)
    return;
  keloTrackDef_free(d);
  sysmem_freeptr(d);
}

void notify(MaxKelo *x, int kind)
{
  keloContainer_callListeners(&x->container, kind, -1, -1);
}

// An error that memory does not suffice to say goes unsaid.
void reportError(MaxKelo *x, const char *text, int value = 0) noexcept
{
  if (!x->reportErrors)
    return;
  try {
    object_error(&x->ob, text, value);
  } catch (...) {
  }
}

void reportOutOfMemory(MaxKelo *x)
{
  reportError(x, "out of memory while creating predefined track");
}

// Removes the registration (slot, name entry) and the tracks it made; the
// caller holds the data lock and the mutex.
void unregisterLocked(MaxKelo *x, KeLoTrackDef *d)
{
  KeLoContainerSt *c = &x->container;
  // The slot is emptied only if it holds this very definition; another one registered at the same
  // index stays.
  if (d->index >= 0 && d->index < KELO_NUM_PREDEF_SLOTS && x->predefSlots[d->index] == d) {
    x->predefSlots[d->index] = nullptr;
    // Applied slots form an unbroken run from 0, so removing one ends the run there. With 5
    // applied, removing index 2 deletes the tracks 2, 3 and 4 and leaves predefApplied at 2. The
    // definitions in slots 3 and 4 stay registered, without tracks.
    if (d->index < x->predefApplied) {
      keloContainer_removeTracks(c, d->index, x->predefApplied - d->index);
      x->predefApplied = d->index;
    }
  }
  if (d->name && byName(x, d->name) == d) {
    t_atom k = symAtom(d->name);
    keloHash_remove(x->predefNames, &k);
    // Only a name-only definition has its track looked up by name here; the track of an indexed
    // one went with the run above.
    if (d->index == -1) {
      int t = keloContainer_getTrackIndexByName(c, d->name);
      if (t >= 0)
        keloContainer_removeTrack(c, t);
      --x->predefNameOnly;
    }
  }
}

// Written as a negated equality so that NaN differs from everything, another NaN included.
bool differs(double a, double b)
{
  return !(a == b);
}

} // namespace

// Registers a new definition and leaves the making of tracks to the queue. Any status other than 0
// refuses the request with -6, so a taken slot or a taken name is enough. Other results are -1
// without a container and -2 when memory runs out.
int maxKelo_xPreDefTrack(MaxKelo *x, int index, t_symbol *name, int cols, int rows, int nonNumType,
                         int timeTagged, int varRows)
{
  if (!x)
    return -1;
  if (index < KELO_NUM_PREDEF_SLOTS) {
    // The lock ends with this block because maxKelo_addPredefTrack takes the same mutex again.
    PredefLock lock(x);
    if (statusLocked(x, index, name, 1))
      return -6;
  }
  if (index >= KELO_NUM_PREDEF_SLOTS)
    return 0; // out of the slots: nothing is registered
  KeLoTrackDef *d = reinterpret_cast<KeLoTrackDef *>(sysmem_newptr(sizeof(KeLoTrackDef)));
  if (!d)
    return -2;
  if (keloTrackDef_init(d, x) < 0) {
    freeDef(d);
    return -2;
  }
  // Only these fields come from the message; the others keep what keloTrackDef_init gave them. A
  // value of -1 leaves an attribute unset.
  d->matrixrows = rows;
  d->matrixcols = cols;
  d->extradata = nonNumType;
  d->timetagged = timeTagged;
  d->matrixvarrows = varRows;
  d->index = index;
  d->name = name;
  maxKelo_addPredefTrack(x, d);
  // maxKelo_addPredefTrack has stored no pointer in this case, so the definition is still owned
  // here. In the other cases it belongs to the registry until it is undefined.
  if (d->index < 0 && !d->name)
    freeDef(d); // neither index nor name: ignored
  return 0;
}

// Stores the pointer in its slot, in the name table or in both, so the definition must outlive its
// registration. An entry already there is replaced, which is why maxKelo_xPreDefTrack asks for the
// status first.
void maxKelo_addPredefTrack(MaxKelo *x, KeLoTrackDef *d)
{
  if (!x || !d || d->index >= KELO_NUM_PREDEF_SLOTS)
    return;
  {
    PredefLock lock(x);
    if (d->index < 0 && !d->name)
      return;
    if (d->index >= 0)
      x->predefSlots[d->index] = d;
    if (d->name) {
      t_atom k = symAtom(d->name), v;
      atom_setobj(&v, d);
      keloHash_insert(x->predefNames, &k, &v);
      // Counts index -1 exactly, the same test as in unregisterLocked, so that the count goes down
      // by what it went up.
      if (d->index == -1)
        ++x->predefNameOnly;
    }
  }
  // Tracks are not built here: the queue element is put at the front of Max's low-priority queue,
  // after the mutex is released.
  qelem_front(x->predefQelem);
}

KeLoTrackDef *maxKelo_findPredefTrack(MaxKelo *x, int index, t_symbol *name)
{
  if (!x || index > KELO_NUM_PREDEF_SLOTS - 1)
    return nullptr;
  PredefLock lock(x);
  return findLocked(x, index, name);
}

int maxKelo_getPredefTrackStatus(MaxKelo *x, int index, t_symbol *name, int anyIndex)
{
  if (!x || index > KELO_NUM_PREDEF_SLOTS - 1)
    return 0;
  PredefLock lock(x);
  return statusLocked(x, index, name, anyIndex);
}

// Changes the registered definition in place and applies it to the existing tracks. All five
// fields are overwritten, so an argument of -1 takes back a value set earlier. The result tells
// whether a definition was found, not how its application went.
int maxKelo_xReDefTrack(MaxKelo *x, int index, t_symbol *name, int cols, int rows, int nonNumType,
                        int timeTagged, int varRows)
{
  if (!x)
    return -1;
  KeLoTrackDef *d = maxKelo_findPredefTrack(x, index, name);
  if (!d)
    return -6;
  {
    PredefLock lock(x);
    d->matrixrows = rows;
    d->timetagged = timeTagged;
    d->extradata = nonNumType;
    d->matrixvarrows = varRows;
    d->matrixcols = cols;
  }
  // Runs without the mutex, since applying takes the data lock first and the mutex second.
  if (d->index < KELO_NUM_PREDEF_SLOTS)
    maxKelo_applyPredefTracks(x, 1);
  return 0;
}

int maxKelo_xUnDefTrack(MaxKelo *x, int index, t_symbol *name)
{
  if (!x)
    return -1;
  KeLoTrackDef *d = maxKelo_findPredefTrack(x, index, name);
  if (!d)
    return -6;
  // A refused data lock leaves the definition registered, so it must not be freed then.
  if (maxKelo_removePredefTrack(x, d) < 0)
    return -1;
  freeDef(d);
  return 0;
}

// Takes the registration and its tracks away but leaves the definition to the caller, who frees it
// only on a result of 0.
int maxKelo_removePredefTrack(MaxKelo *x, KeLoTrackDef *d)
{
  if (!x || !d)
    return -1;
  if (!keloContainer_lockExclusive(&x->container)) {
    keloSupport::reportLockRefused(x, gensym("xUnDefTrack"));
    return -1;
  }
  pthread_mutex_lock(&x->predefMutex);
  unregisterLocked(x, d);
  pthread_mutex_unlock(&x->predefMutex);
  keloContainer_unlock(&x->container);
  notify(x, KELO_CONTENT_CHANGED);
  // Queues another application, so that the definitions still registered are matched against the
  // tracks that remain.
  qelem_set(x->predefQelem);
  return 0;
}

void maxKelo_removeAllPredefTracks(MaxKelo *x)
{
  if (!x)
    return;
  // Every registered definition is undefined and freed: the applied slots
  // from the highest down, the slots beyond them, then the name-only ones
  // from the last. One at a time, so that this step of a free allocates
  // nothing; a removal changes no slot or earlier name entry but its own.
  int applied;
  {
    // A copy is needed because each removal of an applied slot lowers predefApplied. Going down
    // from 3 applied slots, each step deletes one track; starting at slot 0 would delete all three
    // at once.
    PredefLock lock(x);
    applied = x->predefApplied;
  }
  auto remove = [x](KeLoTrackDef *d) {
    // A definition still registered (its removal refused, said) is kept.
    if (d && maxKelo_removePredefTrack(x, d) == 0)
      freeDef(d);
  };
  // The mutex is released before the pointer is handed to remove, which takes the data lock first;
  // holding on to it would reverse the lock order.
  auto slotAt = [x](int i) {
    PredefLock lock(x);
    return x->predefSlots[i];
  };
  for (int i = applied - 1; i >= 0; --i)
    remove(slotAt(i));
  for (int i = applied; i < KELO_NUM_PREDEF_SLOTS; ++i)
    remove(slotAt(i));
  auto nameOnlyAt = [x](int i) -> KeLoTrackDef * {
    PredefLock lock(x);
    t_atom k, v;
    if (!x->predefNames || !keloHash_getByIndex(x->predefNames, i, &k, &v) || v.a_type != A_OBJ)
      return nullptr;
    KeLoTrackDef *d = reinterpret_cast<KeLoTrackDef *>(v.a_w.w_obj);
    // Definitions with an index are in the name table too if they have a name. Those still there
    // were refused above and are not tried again.
    return d->index == -1 ? d : nullptr;
  };
  int n;
  {
    PredefLock lock(x);
    n = x->predefNames ? keloHash_getNumEntries(x->predefNames) : 0;
  }
  for (int i = n - 1; i >= 0; --i)
    remove(nameOnlyAt(i));
}

void maxKelo_predefTrackChanged(MaxKelo *x, KeLoTrackDef *d)
{
  if (x && d && d->index < KELO_NUM_PREDEF_SLOTS)
    maxKelo_applyPredefTracks(x, 1);
}

// Brings the tracks in line with the definitions: the slots in order first, then the name-only
// ones. Returns 0, -1 if the data lock is refused, or -2 if memory runs out, in which case the
// tracks already made stay.
int maxKelo_applyPredefTracks(MaxKelo *x, int notifyFlag)
{
  if (!x)
    return -1;
  KeLoContainerSt *c = &x->container;
  int created = 0, result = 0;
  bool changed = false;
  {
    keloSupport::DataLock data(x, true, "predefined tracks");
    if (!data)
      return -1;
    PredefLock lock(x);
    // A track that memory did not suffice for stops the application: said
    // once the locks are released.
    auto apply = [&](KeLoTrackDef *d) {
      try {
        return maxKelo_applyPredefTrack(x, d, &created) >= 0;
      } catch (const std::bad_alloc &) {
        return false;
      }
    };
    // The index that would continue the run. With slots 0, 1 and 3 filled, 0 and 1 are applied,
    // expected stops at 2, and slot 3 is reported as track 4 and left out.
    int expected = 0;
    for (int i = 0; i < KELO_NUM_PREDEF_SLOTS; ++i) {
      KeLoTrackDef *d = x->predefSlots[i];
      if (!d)
        continue;
      if (i == expected) {
        if (!apply(d)) {
          result = -2;
          break;
        }
        expected = i + 1;
      } else if (i > expected) {
        reportError(x, "cannot predefine track %d (predefined indices are discontinuous)", i + 1);
      }
    }
    int before = c->numTracks;
    // After a failure expected still names the slot that failed, so only the slots that took
    // effect are counted.
    x->predefApplied = expected;
    int n = keloHash_getNumEntries(x->predefNames);
    for (int i = 0; i < n && result == 0; ++i) {
      t_atom k, v;
      if (!keloHash_getByIndex(x->predefNames, i, &k, &v) || v.a_type != A_OBJ)
        continue;
      KeLoTrackDef *d = reinterpret_cast<KeLoTrackDef *>(v.a_w.w_obj);
      // The table also lists the named definitions of the slots, which the first loop has dealt
      // with.
      if (d->index != -1)
        continue;
      if (!apply(d))
        result = -2;
    }
    changed = created > 0 || c->numTracks > before;
  }
  if (result < 0)
    reportOutOfMemory(x);
  if (changed && notifyFlag)
    maxKelo_tellChange(x, KELO_PREDEF_TRACKS_ADDED, -1, -1);
  return result;
}

// Adjusts the track if one with this index and name exists, otherwise inserts a new one. The
// caller holds the exclusive data lock. created grows by one for each track inserted or rebuilt,
// so that callers know when to notify.
int maxKelo_applyPredefTrack(MaxKelo *x, KeLoTrackDef *d, int *created)
{
  KeLoContainerSt *c = &x->container;
  int t = d->index;
  if (t == -1 && d->name)
    t = keloContainer_getTrackIndexByName(c, d->name);
  if (t >= 0 && t < c->numTracks && keloContainer_getTrackName(c, t) == d->name) {
    // These attributes decide how a track's memory is laid out. If none is set, the existing
    // tracks are not rebuilt and only the values further down are written.
    bool kindSet = d->maxsize >= 0 || d->matrixrows >= 0 || d->matrixcols >= 0 ||
                   d->extradata != -1 || d->timetagged >= 0 || d->matrixvarrows >= 0 ||
                   d->ringtail >= 0;
    for (int b = 0; b < c->numBuffers; ++b) {
      KeLoTrackSt *track = keloContainer_getTrackByIndex(c, b, t);
      if (!track)
        continue;
      bool rebuilt = false;
      if (kindSet) {
        // Starts from what the track has now, so that an attribute the definition leaves unset
        // keeps its value; the set ones then replace it one by one.
        int capacity = track->maxSize;
        int rows = track->mxRows > 0 ? track->mxRows : track->mxRowsRequested;
        int cols = track->mxCols > 0 ? track->mxCols : track->mxColsRequested;
        int type = -1;
        int timeTagged = track->timeTags != nullptr;
        int varRows = track->mxVarRows != nullptr;
        int ring = track->ringSize;
        int v;
        if (d->maxsize >= 0 && keloTrackDef_getInt(d, KELO_ATTR_MAXSIZE, &v))
          capacity = v;
        if (d->matrixrows >= 0 && keloTrackDef_getInt(d, KELO_ATTR_MATRIXROWS, &v))
          rows = v;
        if (d->matrixcols >= 0 && keloTrackDef_getInt(d, KELO_ATTR_MATRIXCOLS, &v))
          cols = v;
        if (d->extradata != -1)
          type = d->extradata;
        if (d->timetagged >= 0)
          timeTagged = d->timetagged;
        if (d->matrixvarrows >= 0)
          varRows = d->matrixvarrows;
        if (d->ringtail >= 0)
          ring = d->ringtail;
        KeLoTrackSt *now = keloContainer_setTrackKind(c, b, t, capacity, rows, cols, type,
                                                      timeTagged, varRows, ring);
        if (!now)
          return -2;
        // A different pointer means that the track was replaced, so everything below must work on
        // the new one.
        rebuilt = now != track;
        track = now;
      }
      int iv;
      double dv;
      if (keloTrackDef_getInt(d, KELO_ATTR_SIZE, &iv))
        keloTrack_setSize(track, iv);
      if (keloTrackDef_getDouble(d, KELO_ATTR_SAMPLERATE, &dv))
        keloTrack_setSampleRate(track, dv);
      if (keloTrackDef_getDouble(d, KELO_ATTR_SAMPLEOFFSET, &dv))
        keloTrack_setSampleOffset(track, dv);
      if (keloTrackDef_getDouble(d, KELO_ATTR_ENDTIME, &dv))
        keloTrack_setEndTime(track, dv);
      void *p = nullptr;
      int count = 0;
      if (keloTrackDef_getPointer(d, KELO_ATTR_INFO, &p, &count)) {
        pthread_rwlock_wrlock(&track->infoLock);
        const int merged = keloHash_merge(&track->info, static_cast<KeLoHashSt *>(p));
        // Unlocked before the result is looked at, so that the failing path does not leave the
        // info lock held.
        pthread_rwlock_unlock(&track->infoLock);
        if (!merged) {
          // The settings made before the failed merge have taken effect, so the rebuild is counted
          // and the track marked as changed even now.
          if (rebuilt)
            ++*created;
          keloTrack_changed(track);
          return -2;
        }
      }
      if (d->silent >= 0)
        keloTrack_setSilent(track, d->silent != 0);
      // Column names are set per track index, not per buffer, so once is enough.
      if (b == 0)
        keloTrackDef_setColumnNames(d, c, t);
      if (rebuilt)
        ++*created;
      keloTrack_changed(track);
    }
    return 0;
  }
  // An index equal to the number of tracks appends, and a lower one held by another name inserts
  // there. With 3 tracks, index 3 is accepted while index 5 does nothing and still returns 0. A
  // name not found arrives here as -1.
  if (t <= c->numTracks) {
    KeLoTrackSt *track = keloTrack_createFromDef(d, nullptr);
    if (!track)
      return -2;
    int index = keloTrackDef_applyToTrack(d, track)
                    ? keloContainer_insertTrack(c, 0, t, track, d->name)
                    : -1;
    if (index < 0) {
      // Nobody holds a reference to the new track yet; taking one and dropping it disposes of the
      // track through its count.
      keloTrack_retain(track);
      keloTrack_release(track);
      return -2;
    }
    keloTrackDef_setColumnNames(d, c, index);
    ++*created;
  }
  return 0;
}

// Gives the attribute code of the first conflict with the registered definition, 17 for a
// different index, or 0 if there is no conflict or nothing to compare with. An attribute conflicts
// only if both sides set it. A definition with a name is looked up by name alone, without falling
// back on its slot.
int maxKelo_comparePredefTrack(MaxKelo *x, KeLoTrackDef *d)
{
  if (!x || !d)
    return 0;
  PredefLock lock(x);
  KeLoTrackDef *r = nullptr;
  if (d->name)
    r = byName(x, d->name);
  else if (d->index >= 0 && d->index < KELO_NUM_PREDEF_SLOTS)
    r = x->predefSlots[d->index];
  if (!r)
    return 0;
  if (d->index >= 0 && r->index >= 0 && d->index != r->index)
    return 17;
  // Negative means unset: 4 against 8 is a conflict, -1 against 8 is none.
  auto both = [](int a, int b) { return a >= 0 && b >= 0 && a != b; };
  if (both(d->maxsize, r->maxsize))
    return KELO_ATTR_MAXSIZE;
  if (both(d->size, r->size))
    return KELO_ATTR_SIZE;
  if (both(d->matrixrows, r->matrixrows))
    return KELO_ATTR_MATRIXROWS;
  if (both(d->matrixcols, r->matrixcols))
    return KELO_ATTR_MATRIXCOLS;
  if (both(d->matrixvarrows, r->matrixvarrows))
    return KELO_ATTR_MATRIXVARROWS;
  if (both(d->timetagged, r->timetagged))
    return KELO_ATTR_TIMETAGGED;
  // NaN needs its own test because it fails every comparison with the unset marker.
  auto setD = [](double v) { return std::isnan(v) || v > KELO_DEF_UNSET_DOUBLE; };
  if (setD(d->samplerate) && setD(r->samplerate) && differs(d->samplerate, r->samplerate))
    return KELO_ATTR_SAMPLERATE;
  if (setD(d->sampleoffset) && setD(r->sampleoffset) && differs(d->sampleoffset, r->sampleoffset))
    return KELO_ATTR_SAMPLEOFFSET;
  if (d->extradata != -1 && r->extradata != -1 && d->extradata != r->extradata)
    return KELO_ATTR_EXTRADATA;
  if (d->info && r->info && keloHash_getNumEntries(d->info) > 0 &&
      keloHash_getNumEntries(r->info) > 0 && keloHash_countDiffering(d->info, r->info, nullptr) > 0)
    return KELO_ATTR_INFO;
  if (both(d->silent, r->silent))
    return KELO_ATTR_SILENT;
  if (d->colNamesCount > 0 && r->colNamesCount > 0) {
    // Equal counts are made sure of first, so that the loop stays inside both arrays.
    if (d->colNamesCount != r->colNamesCount)
      return KELO_ATTR_MATRIXCOLNAMES;
    for (int i = 0; i < d->colNamesCount; ++i)
      if (d->colNames[i] != r->colNames[i])
        return KELO_ATTR_MATRIXCOLNAMES;
  }
  return 0;
}

// Applies a differing definition to the tracks without touching the registered one. Null arguments
// and definitions without a conflict both compare as 0 and give -6. The comparison has released
// the mutex before the data lock is taken, which keeps the lock order.
int maxKelo_conformPredefTrack(MaxKelo *x, KeLoTrackDef *d)
{
  if (maxKelo_comparePredefTrack(x, d) == 0)
    return -6;
  int created = 0;
  if (!keloContainer_lockExclusive(&x->container)) {
    keloSupport::reportLockRefused(x, gensym("xReDefTrack"));
    return -1;
  }
  int before = x->container.numTracks;
  int result = maxKelo_applyPredefTrack(x, d, &created);
  bool changed = created > 0 || x->container.numTracks != before;
  keloContainer_unlock(&x->container);
  if (changed)
    notify(x, KELO_CONTENT_CHANGED);
  return result;
}

// Falls back on the empty symbol if there is no definition, no info or no symbol under "gui", so
// the result is not null.
t_symbol *maxKelo_getPredefTrackGui(MaxKelo *x, int index, t_symbol *name)
{
  KeLoTrackDef *d = maxKelo_findPredefTrack(x, index, name);
  t_symbol *gui = gensym("");
  if (d && d->info) {
    PredefLock lock(x);
    t_atom k = symAtom(gensym("gui")), v;
    if (keloHash_get(d->info, &k, &v) && v.a_type == A_SYM)
      gui = v.a_w.w_sym;
  }
  return gui;
}

void maxKelo_clearAllTracks(MaxKelo *x)
{
  if (!x)
    return;
  if (!keloContainer_lockExclusive(&x->container))
    return keloSupport::reportLockRefused(x, gensym("clear"));
  keloContainer_clear(&x->container);
  keloContainer_unlock(&x->container);
  notify(x, KELO_REMOVED_ALL_TRACKS);
  // Makes the predefined tracks anew. It takes the data lock itself, hence the unlock before, and
  // clients hear of the removal before they hear of the additions.
  maxKelo_applyPredefTracks(x, 1);
}

void maxKelo_removeAllTracks(MaxKelo *x)
{
  if (!x)
    return;
  if (!keloContainer_lockExclusive(&x->container))
    return keloSupport::reportLockRefused(x, gensym("xClearAllContainer"));
  // Same sequence as maxKelo_clearAllTracks, but with keloContainer_clearTracks instead of
  // keloContainer_clear.
  keloContainer_clearTracks(&x->container);
  keloContainer_unlock(&x->container);
  notify(x, KELO_REMOVED_ALL_TRACKS);
  maxKelo_applyPredefTracks(x, 1);
}
