// Track messages: definitions from message arguments, creating, replacing,
// reshaping, moving, renaming and removing tracks, and whole-track edits
// (clearing, time gaps, resampling, capacity crops).
#include "kelo/keloMessages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloTrackEdit.h"
#include "kelocore/keloTrackOps.h"
#include "kelodata/keloSize.h"
#include "numtext/keloNumberText.h"
#include "osk/osk_resample.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Holds predefMutex for the lifetime of a scope. In this code it is taken inside an Exclusive
// scope, so the order is container lock first, predefMutex second. Keep that order: two threads
// taking them the other way round could wait on each other.
struct PredefLock {
  explicit PredefLock(MaxKelo *x) : m(&x->predefMutex) { pthread_mutex_lock(m); }
  ~PredefLock() { pthread_mutex_unlock(m); }
  pthread_mutex_t *m;
};

// The message handlers call this after the scope of their Exclusive has closed, so listeners run
// without that lock. A buffer or track of -1 stands for no particular one.
void notify(MaxKelo *x, int kind, int buffer, int track)
{
  keloContainer_callListeners(&x->container, kind, buffer, track);
}

// The notification of a placed track: a content change concerns every buffer
// and track.
void notifyPlaced(MaxKelo *x, int kind, int buffer, int track)
{
  // Indices are dropped here because a content change may have shifted other tracks or added a
  // buffer, so a single place would tell listeners too little.
  if (kind == KELO_CONTENT_CHANGED)
    notify(x, kind, -1, -1);
  else
    notify(x, kind, buffer, track);
}

// Returns nothing, so that a void handler can report and leave in one statement, as in return
// missing(x, msg).
void missing(MaxKelo *x, t_symbol *msg)
{
  maxKelo_reportReason(x, "missing argument", msg);
}

// The predefined-name hash knows the name (mutex held).
bool predefNameLocked(MaxKelo *x, t_symbol *name)
{
  // The caller must already hold predefMutex, as the hash is read without taking it. A null name
  // or an absent hash counts as not predefined.
  if (!name || !x->predefNames)
    return false;
  t_atom k, v;
  atom_setsym(&k, name);
  // Being in the hash is not enough: the stored value must be an object.
  return keloHash_get(x->predefNames, &k, &v) && v.a_type == A_OBJ;
}

// Refuses a definition name of a predefined track; true when refused.
bool refusePredefName(MaxKelo *x, t_symbol *name, t_symbol *msg)
{
  // The answer is carried out of the locked scope so that the error is posted with the mutex
  // released. A definition without a name is never refused. With reportErrors off the refusal
  // still holds, just without a message.
  bool taken;
  {
    PredefLock lock(x);
    taken = predefNameLocked(x, name);
  }
  if (taken && x->reportErrors)
    object_error(&x->ob, "cannot use name of predefined track %s in message %s", name->s_name,
                 msg ? msg->s_name : "");
  return taken;
}

// A predefined index whose slot holds a definition, or a predefined name.
bool isPredefTrack(MaxKelo *x, int index)
{
  // Either of two tests is enough: the slot is applied and filled, or the track's name is in the
  // predefined hash. Comparing with predefApplied first keeps slots that are not applied from
  // counting. Indices outside the slot table are answered before the table is read.
  if (index < 0 || index >= KELO_NUM_PREDEF_SLOTS)
    return false;
  t_symbol *name = keloContainer_getTrackName(&x->container, index);
  PredefLock lock(x);
  return (index < x->predefApplied && x->predefSlots[index]) || predefNameLocked(x, name);
}

// Copies the count under the mutex. Inserting, moving and renaming treat indices below it as
// reserved, so with a count of 3 the tracks shown to the user as 1 to 3 stay where they are.
int predefApplied(MaxKelo *x)
{
  PredefLock lock(x);
  return x->predefApplied;
}

// Only reports; the caller has to leave by itself. Tracks are numbered from 1 in messages, hence
// the added 1 when there is no name.
void reportRemovePredef(MaxKelo *x, int index)
{
  if (!x->reportErrors)
    return;
  if (t_symbol *name = keloContainer_getTrackName(&x->container, index))
    object_error(&x->ob, "cannot remove predefined track %s", name->s_name);
  else
    object_error(&x->ob, "cannot remove predefined track %d", index + 1);
}

// Buffer and track arguments (lowest 0) of the first two atoms.
bool bufferAndTrack(MaxKelo *x, t_atom *argv, t_symbol *msg, int *b, int *t)
{
  *b = maxKelo_getBufferArg(x, argv, 0, msg);
  // Leaves *t unwritten when the buffer is invalid, so callers may use the track index only after
  // a true result. Two atoms must be present, which the handlers check beforehand.
  if (*b == KELO_INVALID_INDEX)
    return false;
  *t = maxKelo_getTrackArg(x, argv + 1, 0, msg);
  return *t != KELO_INVALID_INDEX;
}

// Puts a created track that the container did not take back to rest.
void discard(KeLoTrackSt *t)
{
  // Deletes only a track that nobody retains and no container owns. Null is accepted, so failure
  // paths can call this whether or not the track was created.
  if (t && t->refCount <= 0 && !t->owner)
    keloTrack_delete(t);
}

// The track of a parsed definition (after model when given), its name in
// *name when asked, the attributes applied; null, with the definition freed,
// after reporting when out of memory.
KeLoTrackSt *createFromDef(MaxKelo *x, KeLoTrackDef *d, KeLoTrackSt *model, t_symbol *msg,
                           t_symbol **name)
{
  // On success the definition stays alive and the caller must end it, through finishDef,
  // refuseCreated or its own calls. On failure it is already freed and the caller just returns.
  KeLoTrackSt *t = keloTrackDef_createTrack(d, model);
  if (!t) {
    keloTrackDef_free(d);
    maxKelo_reportReason(x, "out of memory", msg);
    return nullptr;
  }
  if (!keloTrackDef_applyToTrack(d, t)) {
    // By now the track exists but has no holder, so it must go along with the definition or it
    // would leak.
    discard(t);
    keloTrackDef_free(d);
    maxKelo_reportReason(x, "out of memory", msg);
    return nullptr;
  }
  if (name)
    *name = keloTrackDef_getName(d);
  return t;
}

// A created track the container did not take: put to rest, the definition
// freed, the reason reported.
void refuseCreated(MaxKelo *x, KeLoTrackDef *d, KeLoTrackSt *t, t_symbol *msg, const char *reason)
{
  // Used once the definition and the track both exist but the container refused the track. It ends
  // both, so the caller must touch neither afterwards.
  discard(t);
  keloTrackDef_free(d);
  maxKelo_reportReason(x, reason, msg);
}

// The column names and unused-option warnings of the track placed at index,
// then the definition freed.
void finishDef(KeLoTrackDef *d, KeLoContainerSt *c, int index, t_symbol *msg)
{
  // Needs the final index, since column names are set in the container under the track's place and
  // not on the track itself. It therefore runs after the track was placed, and the definition is
  // freed last because the two calls before it still read it.
  keloTrackDef_setColumnNames(d, c, index);
  keloTrackDef_warnUnused(d, msg);
  keloTrackDef_free(d);
}

} // namespace

// ---- replacing in every buffer

int maxKelo_replaceTrackInAllBuffers(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track)
{
  // Works in two phases: first build the rebuilt tracks for the other buffers, then install. All
  // allocation of clones happens before the container is touched, so running out of memory halfway
  // cannot leave buffers with differing kinds. Returns 0, or -1 for bad arguments or failure.
  if (!c || !track || index < 0 || index >= c->numTracks)
    return -1;
  buffer = keloContainer_clipBuffer(c, buffer);
  std::vector<std::pair<int, KeLoTrackSt *>> rebuilt;
  bool failed = false;
  // Stops at the first clone that cannot be made. With three buffers and buffer 1 given, buffers 0
  // and 2 are looked at here and buffer 1 takes the track itself.
  for (int b = 0; b < c->numBuffers && !failed; ++b) {
    // The given buffer yields null and is skipped like an empty place. Tracks whose kind already
    // fits the new one are left alone too.
    KeLoTrackSt *t = b == buffer ? nullptr : keloContainer_getTrackByIndex(c, b, index);
    if (!t || keloTrack_checkKind(track, t))
      continue;
    // Columns, type, time tags and variable rows come from the new track; size, rows and ring size
    // stay those of the old one. Redefining a track from 3 to 4 columns and from 100 to 200 frames
    // thus gives the other buffers 4 columns but leaves their capacity.
    KeLoTrackSt *n = keloTrack_cloneModified(
        t, t->maxSize, t->mxRowsRequested, track->mxColsRequested, keloTrack_getTypeWord(track),
        track->timeTags != nullptr, track->mxVarRows != nullptr, t->ringSize);
    if (n) {
      // This hold keeps the clone alive until it is installed or given up; each entry in rebuilt
      // is released exactly once, on either path below.
      keloTrack_retain(n);
      keloTrack_changedSilently(n);
      rebuilt.push_back({b, n});
    }
    failed = !n;
  }
  // The short circuit matters: the given track is installed only when all clones exist. If that
  // step fails, the clones are dropped before any of them was placed.
  if (failed || keloContainer_replaceTrack(c, buffer, index, track, 0) < 0) {
    for (auto &r : rebuilt)
      keloTrack_release(r.second);
    return -1;
  }
  // Gives up the hold only after the container has been handed the clone; the other way round the
  // clone could be gone before it is placed.
  for (auto &r : rebuilt) {
    keloContainer_replaceTrack(c, r.first, index, r.second, 0);
    keloTrack_release(r.second);
  }
  return 0;
}

// ---- definitions

int maxKelo_parseTrackDef(MaxKelo *owner, KeLoTrackDef *d, t_symbol *msg, long argc,
                          const t_atom *argv, int positional, KeLoTrackSt *existing,
                          int copyColNames)
{
  // Its warnings follow the container's report-errors flag.
  if (keloTrackDef_init(d, owner && owner->reportErrors ? owner : nullptr) < 0) {
    // Each failure in this function frees the definition before returning -1, so callers must not
    // free it again. After a 0 it belongs to the caller.
    keloTrackDef_reportOutOfMemory(d, msg);
    keloTrackDef_free(d);
    return -1;
  }
  // Values are laid down in layers: first those of the existing track, then the attributes, then
  // the positional arguments. A 3-column track with 4 as attribute and 5 as positional column
  // count ends with 5, and with neither it stays at 3.
  if (existing) {
    d->maxsize = existing->maxSize;
    d->matrixrows = existing->mxRowsRequested;
    d->matrixcols = existing->mxColsRequested;
    // The track stores time tags and row counts as optional arrays, so having the array is what
    // makes the flag.
    d->timetagged = existing->timeTags ? 1 : 0;
    d->matrixvarrows = existing->mxVarRows ? 1 : 0;
    d->extradata = keloTrack_getTypeWord(existing);
    d->samplerate = existing->sampleRate;
    d->sampleoffset = keloTrack_getSampleOffset(existing);
    d->endtime = keloTrack_getEndTime(existing);
    d->ringtail = existing->ringSize;
    d->ring = existing->ringSize > 0 ? 1 : 0;
    KeLoContainerSt *c = existing->owner;
    // Column names are kept by the container under the track's index, so they are read from the
    // container that owns the existing track, not from the receiving object. A track without owner
    // or place has none to copy.
    const int k = keloTrack_loadPlace(existing).track;
    if (copyColNames && c && k >= 0) {
      int n = keloContainer_getTrackMxNumColNames(c, k);
      t_symbol **names = keloContainer_getTrackMxColNames(c, k);
      if (n > 0 && names && keloTrackDef_setColNames(d, names, n) < 0) {
        keloTrackDef_reportOutOfMemory(d, msg);
        keloTrackDef_free(d);
        return -1;
      }
    }
  }
  // Has to follow the defaults above, which would otherwise overwrite what the message asks for.
  if (maxKelo_parseTrackAttribute(d, msg, argc, argv) < 0) {
    keloTrackDef_free(d);
    return -1;
  }
  // Positional arguments go name, size, columns, rows, and the name may be left out: foo 100 3 2
  // gives name foo, size 100, 3 columns, 2 rows, while 100 3 gives size 100 and 3 columns.
  // Limiting the count by argc keeps the reads inside argv.
  long p = std::min((long)positional, argc);
  long i = 0;
  if (i < p && argv[i].a_type == A_SYM)
    d->name = argv[i++].a_w.w_sym;
  if (i < p)
    keloTrackDef_setAttribute(d, KELO_ATTR_MAXSIZE, 1, argv + i++);
  // An atom that is no number is not consumed, so it stops the columns and the rows alike and both
  // keep their earlier values.
  if (i < p && isNumber(argv[i]))
    d->matrixcols = (int)atom_getlong(argv + i++);
  if (i < p && isNumber(argv[i]))
    d->matrixrows = (int)atom_getlong(argv + i++);
  return 0;
}

// Applies the definition's name to a track already in place. Nothing it refuses is passed back, so
// the caller's other changes to the track stand even when the name does not.
void keloTrackDef_renameTrack(KeLoTrackDef *d, MaxKelo *x, KeLoContainerSt *c, int index)
{
  t_symbol *name = keloTrackDef_getName(d);
  // Symbols are unique per text in Max, so comparing pointers compares names. Returning on the
  // same name avoids a false complaint about a predefined track that merely repeats its own name.
  if (!name || keloContainer_getTrackName(c, index) == name)
    return;
  if (index < predefApplied(x)) {
    if (x->reportErrors)
      object_error(&x->ob, "cannot rename predefined track %d", index + 1);
    return;
  }
  if (keloContainer_setTrackName(c, index, name) < 0 && x->reportErrors)
    object_error(&x->ob, "cannot rename track to name of existing track %s", name->s_name);
}

// ---- clearing and names

void maxKelo_clearTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (maxKelo_countPositionalArgs(x, msg, argc, argv, 0) < 2)
    return missing(x, msg);
  // The edit under the lock too: a failed read on another thread puts back
  // what it found, this clear included, and a clear after it lands after it.
  Exclusive lock(x, msg);
  if (!lock)
    return;
  int b, tr;
  if (!bufferAndTrack(x, argv, msg, &b, &tr))
    return;
  if (KeLoTrackSt *t = keloContainer_getTrackByIndex(&x->container, b, tr)) {
    keloTrack_clear(t);
    // The info is cleared along with the frames here, which maxKelo_clearAllTrackData does not do.
    // An empty place is passed over without a message.
    keloTrack_clearInfo(t);
    keloTrack_changed(t);
  }
}

// Goes through every buffer and track under a single lock, so no other holder of the lock sees
// some tracks cleared and others not. Names, info and the tracks themselves remain.
void maxKelo_clearAllTrackData(MaxKelo *x)
{
  Exclusive lock(x, "clearalltrackdata");
  if (!lock)
    return;
  KeLoContainerSt *c = &x->container;
  for (int b = 0; b < c->numBuffers; ++b)
    for (int t = 0; t < c->numTracks; ++t)
      if (KeLoTrackSt *tr = keloContainer_getTrackByIndex(c, b, t)) {
        keloTrack_clear(tr);
        keloTrack_changed(tr);
      }
}

void maxKelo_renameTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  if (argc < 2 || argv[1].a_type != A_SYM) {
    maxKelo_reportReason(x, "invalid or missing argument", msg);
    return;
  }
  // Declared outside the locked block because the notification after it needs the index.
  int tr;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    tr = maxKelo_getTrackArg(x, argv, 0, msg);
    if (tr == KELO_INVALID_INDEX)
      return;
    t_symbol *name = argv[1].a_w.w_sym;
    if (keloContainer_setTrackName(&x->container, tr, name) < 0 && x->reportErrors)
      object_error(&x->ob, "cannot rename track to name of existing track %s", name->s_name);
  }
  notify(x, KELO_TRACK_NAME_CHANGED, -1, tr);
}

void maxKelo_setTrackNames(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int n;
  // Remembers which tracks were addressed, so that the listeners can be called after the lock is
  // released.
  std::vector<int> named;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    // Atom i belongs to track i, and atoms beyond the last track are ignored. An atom that is not
    // a symbol skips its track: a 0 c addresses the first and third tracks only.
    n = (int)std::min(argc, (long)x->container.numTracks);
    for (int i = 0; i < n; ++i)
      if (argv[i].a_type == A_SYM) {
        keloContainer_setTrackName(&x->container, i, argv[i].a_w.w_sym);
        named.push_back(i);
      }
  }
  for (int i : named)
    notify(x, KELO_TRACK_NAME_CHANGED, -1, i);
}

void maxKelo_setColumnNames(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // The first two atoms are buffer and track, the names follow. With exactly two atoms an empty
  // list of names is passed on.
  if (argc < 2)
    return missing(x, msg);
  int tr = -1;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    int b;
    if (bufferAndTrack(x, argv, msg, &b, &tr))
      keloContainer_setTrackMxColNamesFromAtoms(&x->container, tr, argv + 2, (int)(argc - 2));
    else
      tr = -1;
  }
  // The buffer is -1 because column names are held per track index and shared by the buffers. An
  // invalid argument is announced with track -1 as well.
  notify(x, KELO_TRACK_MXCOLNAMES_CHANGED, -1, tr);
}

// ---- creating and replacing

void maxKelo_addTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // The count includes the buffer atom, which is why the definition is parsed from argv + 1 with
  // one positional argument fewer.
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 1);
  if (pos < 1)
    return missing(x, msg);
  int kind, b, index;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    KeLoTrackDef d;
    if (maxKelo_parseTrackDef(x, &d, msg, argc - 1, argv + 1, pos - 1, nullptr, 0) < 0)
      return;
    if (refusePredefName(x, d.name, msg))
      return keloTrackDef_free(&d);
    t_symbol *name = nullptr;
    KeLoTrackSt *t = createFromDef(x, &d, nullptr, msg, &name);
    if (!t)
      return;
    // Must be looked up before adding: afterwards the name leads to the new track and a
    // replacement could no longer be told from an addition.
    int old = name ? keloContainer_getTrackIndexByName(c, name) : -1;
    index = keloContainer_addTrack(c, b, t, name);
    if (index < 0)
      return refuseCreated(x, &d, t, msg, "out of memory");
    finishDef(&d, c, index, msg);
    // Without an earlier track of that name old is -1, which a valid index never equals, so the
    // result is an addition.
    kind = index == old ? KELO_TRACK_REPLACED : KELO_TRACK_ADDED;
  }
  notify(x, kind, b, index);
}

void maxKelo_addTrackToNewBuffer(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // No buffer atom is expected here, so every positional argument belongs to the definition and
  // none at all is accepted too.
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 1);
  int kind, b, index;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    KeLoTrackDef d;
    if (maxKelo_parseTrackDef(x, &d, msg, argc, argv, pos, nullptr, 0) < 0)
      return;
    if (refusePredefName(x, d.name, msg))
      return keloTrackDef_free(&d);
    t_symbol *name = nullptr;
    KeLoTrackSt *t = createFromDef(x, &d, nullptr, msg, &name);
    if (!t)
      return;
    // Decides whether a new buffer is needed. If a place for the track is found, a buffer is
    // appended and the track goes there at that index; otherwise the track is added as a further
    // one in the last buffer.
    int found = keloContainer_findTrackForInsert(c, t, name);
    if (found >= 0) {
      b = keloContainer_appendBuffer(c, nullptr);
      // A failed append is turned into index -1, so it ends in the same refusal as a failed
      // replacement.
      index = b >= 0 && b < c->numBuffers && maxKelo_replaceTrackInAllBuffers(c, b, found, t) == 0
                  ? found
                  : -1;
      kind = KELO_CONTENT_CHANGED;
    } else {
      b = c->numBuffers - 1;
      index = keloContainer_addTrack(c, b, t, name);
      kind = KELO_TRACK_ADDED;
    }
    if (index < 0)
      return refuseCreated(x, &d, t, msg, "out of memory");
    finishDef(&d, c, index, msg);
  }
  notifyPlaced(x, kind, b, index);
}

void maxKelo_insertTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 1);
  if (pos < 2)
    return missing(x, msg);
  int kind, b, index;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int at;
    if (!bufferAndTrack(x, argv, msg, &b, &at))
      return;
    // Inserting in front of a predefined track would push it out of its slot. With two applied,
    // index 1 is refused and index 2 accepted.
    if (at < predefApplied(x)) {
      if (x->reportErrors)
        object_error(&x->ob, "cannot insert at predefined track %d", at + 1);
      return;
    }
    KeLoTrackDef d;
    if (maxKelo_parseTrackDef(x, &d, msg, argc - 2, argv + 2, pos - 2, nullptr, 0) < 0)
      return;
    if (refusePredefName(x, d.name, msg))
      return keloTrackDef_free(&d);
    t_symbol *name = nullptr;
    KeLoTrackSt *t = createFromDef(x, &d, nullptr, msg, &name);
    if (!t)
      return;
    // A track of the same name is taken out first so that the name is free. The insert position is
    // not adjusted for it: with A B C D and B inserted at index 3, the list is A C D when the
    // insert happens and B comes last.
    int removed = name ? keloContainer_getTrackIndexByName(c, name) : -1;
    if (removed >= 0)
      keloContainer_removeTrack(c, removed);
    index = keloContainer_insertTrack(c, b, at, t, name);
    if (index < 0)
      return refuseCreated(x, &d, t, msg, "out of memory");
    finishDef(&d, c, index, msg);
    // If the new track lands where the old one was, this is a replacement. If there was none it is
    // an addition. If the name moved, say from index 1 to 3, the tracks between have shifted and
    // all content is announced as changed.
    kind = index == removed ? KELO_TRACK_REPLACED
           : removed < 0    ? KELO_TRACK_ADDED
                            : KELO_CONTENT_CHANGED;
  }
  notifyPlaced(x, kind, b, index);
}

void maxKelo_duplicateTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 1);
  if (pos < 2)
    return missing(x, msg);
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int b, tr;
    if (!bufferAndTrack(x, argv, msg, &b, &tr))
      return;
    // Serves as model twice: the parser takes its settings as defaults, and the new track is
    // created after it. Attributes in the message thus alter the copy only.
    KeLoTrackSt *model = keloContainer_getTrackByIndex(c, b, tr);
    if (!model)
      return;
    KeLoTrackDef d;
    if (maxKelo_parseTrackDef(x, &d, msg, argc - 2, argv + 2, pos - 2, model, 1) < 0)
      return;
    t_symbol *name = nullptr;
    KeLoTrackSt *t = createFromDef(x, &d, model, msg, &name);
    if (!t)
      return;
    // A name in use is dropped instead of refused, so the copy is added unnamed and the track
    // bearing the name is not replaced.
    if (name && keloContainer_getTrackIndexByName(c, name) >= 0)
      name = nullptr;
    int index = keloContainer_addTrack(c, b, t, name);
    if (index < 0)
      return refuseCreated(x, &d, t, msg, "out of memory");
    finishDef(&d, c, index, msg);
  }
  notify(x, KELO_CONTENT_CHANGED, -1, -1);
}

void maxKelo_addTrackCopy(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv, KeLoTrackSt *source)
{
  if (argc < 1 || !source)
    return missing(x, msg);
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int b = maxKelo_getBufferArg(x, argv, 0, msg);
    if (b == KELO_INVALID_INDEX)
      return;
    // Without option words there is nothing to alter, so a plain clone is added and no definition
    // is parsed. In that case the copy gets no name.
    if (maxKelo_countOptionWords(argc, argv) == 0) {
      KeLoTrackSt *t = keloTrack_clone(source);
      if (!t || keloContainer_addTrack(c, b, t, nullptr) < 0) {
        discard(t);
        return maxKelo_reportReason(x, "out of memory", msg);
      }
    } else {
      int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 1);
      KeLoTrackDef d;
      if (maxKelo_parseTrackDef(x, &d, msg, argc - 1, argv + 1, pos - 1, source, 1) < 0)
        return;
      t_symbol *name = nullptr;
      KeLoTrackSt *t = createFromDef(x, &d, source, msg, &name);
      if (!t)
        return;
      int named = name ? keloContainer_getTrackIndexByName(c, name) : -1;
      int index;
      if (named < 0) {
        index = keloContainer_addTrack(c, b, t, name);
      } else {
        // Only this buffer's track is exchanged, so the last argument asks for matching kinds; -4
        // is the answer when they differ. A mismatch let through would leave the buffers with
        // different kinds under one index.
        index = keloContainer_replaceTrack(c, b, named, t, 1);
        if (index == -4)
          return refuseCreated(x, &d, t, msg, "track structure mismatch");
      }
      if (index < 0)
        return refuseCreated(x, &d, t, msg, "out of memory");
      finishDef(&d, c, index, msg);
    }
  }
  notify(x, KELO_CONTENT_CHANGED, -1, -1);
}

void maxKelo_redefineTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 1);
  if (pos < 2)
    return missing(x, msg);
  int b, tr;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    if (!bufferAndTrack(x, argv, msg, &b, &tr))
      return;
    KeLoTrackSt *old = keloContainer_getTrackByIndex(c, b, tr);
    if (!old)
      return;
    KeLoTrackDef d;
    // The old track supplies the defaults, so whatever the message leaves out stays as it was. The
    // final 0 keeps the old column names out of the definition.
    if (maxKelo_parseTrackDef(x, &d, msg, argc - 2, argv + 2, pos - 2, old, 0) < 0)
      return;
    if (refusePredefName(x, d.name, msg))
      return keloTrackDef_free(&d);
    // No name is asked for here: it is applied by keloTrackDef_renameTrack after the replacement,
    // so a refused name does not undo the redefinition.
    KeLoTrackSt *t = createFromDef(x, &d, old, msg, nullptr);
    if (!t)
      return;
    // Every buffer keeps the same kinds: the other buffers' tracks follow.
    if (maxKelo_replaceTrackInAllBuffers(c, b, tr, t) < 0)
      return refuseCreated(x, &d, t, msg, "out of memory");
    keloTrackDef_setColumnNames(&d, c, tr);
    keloTrackDef_renameTrack(&d, x, c, tr);
    keloTrackDef_warnUnused(&d, msg);
    keloTrackDef_free(&d);
  }
  notify(x, KELO_TRACK_REPLACED, b, tr);
}

void maxKelo_modifyTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  // Redefining already starts from the old track's settings, so modifying needs no path of its
  // own.
  maxKelo_redefineTrack(x, msg, argc, argv);
}

// ---- order and removal

void maxKelo_moveTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (pos < 2)
    return missing(x, msg);
  int moved;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    int b, tr;
    if (!bufferAndTrack(x, argv, msg, &b, &tr))
      return;
    // The destination counts from 1 in the message and from 0 here, so 4 becomes 3.
    int to = pos > 2 && isNumber(argv[2]) ? (int)atom_getlong(argv + 2) - 1 : -1;
    if (isPredefTrack(x, tr)) {
      if (x->reportErrors)
        object_error(&x->ob, "cannot move predefined track %d in message %s", tr + 1,
                     msg ? msg->s_name : "");
      return;
    }
    // The source was tested above, but a move to a reserved index would displace a predefined
    // track just as well. With two applied, destination 2 is refused and 3 accepted.
    if (to < predefApplied(x)) {
      if (x->reportErrors)
        object_error(&x->ob, "cannot move to predefined track %d", to + 1);
      return;
    }
    moved = keloContainer_moveTrack(&x->container, tr, to);
  }
  // A negative result means nothing moved, so nothing is announced.
  if (moved >= 0)
    notify(x, KELO_CONTENT_CHANGED, -1, -1);
}

void maxKelo_removeTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (pos < 2)
    return missing(x, msg);
  int b, tr;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    if (!bufferAndTrack(x, argv, msg, &b, &tr))
      return;
    if (isPredefTrack(x, tr))
      return reportRemovePredef(x, tr);
    // The buffer only decides whether there is a track to remove. The removal itself takes just
    // the index, so the track leaves all buffers.
    if (!keloContainer_getTrackByIndex(&x->container, b, tr) ||
        keloContainer_removeTrack(&x->container, tr) < 0)
      return;
  }
  notify(x, KELO_TRACK_REMOVED, b, tr);
}

void maxKelo_removeTracks(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (pos < 2)
    return missing(x, msg);
  int removed = 0;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    int b, first;
    if (!bufferAndTrack(x, argv, msg, &b, &first))
      return;
    // A predefined first track ends the whole message, while predefined tracks further on in the
    // range are merely skipped below.
    if (isPredefTrack(x, first))
      return reportRemovePredef(x, first);
    int count = pos > 2 && isNumber(argv[2]) ? (int)atom_getlong(argv + 2) : 0;
    // A missing, zero, negative or too large count means up to the last track. With 6 tracks and
    // first at index 3, a count of 5 becomes 3.
    if (count < 1 || count > c->numTracks - first)
      count = c->numTracks - first;
    int applied = predefApplied(x);
    // Goes from the end because each removal shifts the tracks behind it down. For indices 2 to 4
    // the order is 4, 3, 2; going upwards, removing 2 would turn 3 into the new 2 and it would be
    // skipped.
    for (int t = first + count - 1; t >= first; --t) {
      // The slot is read in a small scope of its own, so that neither the error nor the removal
      // runs with predefMutex held.
      bool slotted;
      {
        PredefLock lock(x);
        slotted = t < applied && t < KELO_NUM_PREDEF_SLOTS && x->predefSlots[t];
      }
      if (slotted) {
        if (x->reportErrors)
          object_error(&x->ob, "cannot remove predefined track %d", t + 1);
        continue;
      }
      if (keloContainer_removeTrack(c, t) >= 0)
        ++removed;
    }
  }
  // One notification covers the whole range, and none is sent when every track was skipped.
  if (removed > 0)
    notify(x, KELO_CONTENT_CHANGED, -1, -1);
}

// ---- whole-track edits

void maxKelo_cropTrackCapacity(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (pos < 2)
    return missing(x, msg);
  int b, tr;
  {
    // Needed just to resolve the indices; it is released before maxKelo_xCropTrack is called. An
    // invalid buffer is copied to tr, so one test below catches both.
    DataLock lock(x, false, msg);
    if (!lock)
      return;
    b = maxKelo_getBufferArg(x, argv, -1, msg);
    tr = b == KELO_INVALID_INDEX ? b : maxKelo_getTrackArg(x, argv + 1, -1, msg);
  }
  if (tr == KELO_INVALID_INDEX)
    return;
  double factor = pos > 2 && isNumber(argv[2]) ? (double)atom_getfloat(argv + 2) : 1.0;
  // Written as a negation so that a factor that is not a number is caught too. A factor of 0.5
  // would ask for less than the present frames and is raised to 1 with a warning.
  if (!(factor >= 1)) {
    char f[KELO_NUMBER_TEXT_SIZE];
    keloNumber_text(factor, f);
    object_warn(&x->ob, "factor %s below 1 in %s message: taken as 1, no frame is removed", f,
                msg->s_name);
    factor = 1;
  }
  // The crop notifies the replaced tracks itself.
  if (maxKelo_xCropTrack(x, b, tr, factor) == -2)
    maxKelo_reportReason(x, "out of memory", msg);
}

namespace {

// Whether a time gap can be opened in the track; when not, says why. A
// negative gap closes up the times of a time-tagged track, but never moves a
// frame before the one before it; a sampled track only takes frames in.
bool gapIsSound(MaxKelo *x, t_symbol *msg, const KeLoTrackSt *t, double time, double duration)
{
  char d[KELO_NUMBER_TEXT_SIZE], reason[4 * KELO_NUMBER_TEXT_SIZE + 96];
  keloNumber_text(duration, d);
  // Comes first because the later tests compare and compute with both values.
  if (!std::isfinite(time) || !std::isfinite(duration)) {
    char a[KELO_NUMBER_TEXT_SIZE];
    keloNumber_text(time, a);
    snprintf(reason, sizeof(reason), "gap of %s ms at %s ms is not a finite time", d, a);
  } else if (duration < 0 && !t->timeTags) {
    snprintf(reason, sizeof(reason), "negative gap of %s ms in a sampled track", d);
  } else if (int f = keloTrack_insertTimeRunsBack(t, time, duration); f > 0) {
    // f is the first frame found to run back, and being above 0 it has a predecessor to name. With
    // frames at 100 and 150 ms, a gap of -80 ms at 120 ms would take the second to 70 ms, ahead of
    // the first.
    char from[KELO_NUMBER_TEXT_SIZE], before[KELO_NUMBER_TEXT_SIZE];
    keloNumber_text(keloTrack_getTimeTag(t, f), from);
    keloNumber_text(keloTrack_getTimeTag(t, f - 1), before);
    snprintf(reason, sizeof(reason),
             "gap of %s ms would move the frame at %s ms before the one at %s ms", d, from, before);
  } else {
    return true;
  }
  maxKelo_reportReason(x, reason, msg);
  return false;
}

// Why a positive gap added no frame to a sampled track of the rate.
void reportNoFrameOpened(MaxKelo *x, t_symbol *msg, double time, double duration, double rate)
{
  char a[KELO_NUMBER_TEXT_SIZE], d[KELO_NUMBER_TEXT_SIZE], r[KELO_NUMBER_TEXT_SIZE];
  char reason[3 * KELO_NUMBER_TEXT_SIZE + 96];
  keloNumber_text(time, a);
  keloNumber_text(duration, d);
  keloNumber_text(rate, r);
  // Duration in seconds times rate is the number of frames asked for: 5 ms at 100 Hz makes 0.5,
  // which opens none, while 10 ms makes 1. If the number is neither too large nor below 1, memory
  // is the remaining reason.
  if (duration * 0.001 * rate >= INT_MAX / 2)
    snprintf(reason, sizeof(reason), "gap of %s ms is too long for a sampled track of %s Hz", d, r);
  else if (duration * 0.001 * rate < 1)
    snprintf(reason, sizeof(reason),
             "gap of %s ms at %s ms opens no frame in a sampled track of %s Hz", d, a, r);
  else
    snprintf(reason, sizeof(reason), "out of memory");
  maxKelo_reportReason(x, reason, msg);
}

} // namespace

void maxKelo_insertTimeGap(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (pos < 4 || !isNumber(argv[2]) || !isNumber(argv[3]))
    return maxKelo_reportReason(x, "missing arguments", msg);
  int b, tr;
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    // The symbol is withheld from both calls because the handler reports one reason of its own for
    // either index.
    b = maxKelo_getBufferArg(x, argv, -1, nullptr);
    tr = b == KELO_INVALID_INDEX ? b : maxKelo_getTrackArg(x, argv + 1, -1, nullptr);
    if (tr == KELO_INVALID_INDEX) {
      maxKelo_reportReason(x, "wronk buffer/track indices", msg);
    } else {
      // A gap goes into a single track, so a buffer of -1 is taken as the first one. A track of -1
      // has no such default and is reported as missing.
      if (b < 0)
        b = 0;
      KeLoTrackSt *t = tr >= 0 ? keloContainer_getTrackByIndex(c, b, tr) : nullptr;
      const double time = atom_getfloat(argv + 2), duration = atom_getfloat(argv + 3);
      if (!t) {
        maxKelo_reportReason(x, "missing track", msg);
      } else if (!gapIsSound(x, msg, t, time, duration)) {
        // refused: nothing changed
      } else {
        // A sampled track may be rebuilt: what the gap should add is noted first.
        const bool sampled = !t->timeTags;
        const int before = t->pendingSize;
        const double rate = t->sampleRate;
        // The result replaces t, since the track may be a new one; the old pointer must not be
        // used after this call.
        if (!(t = keloContainer_insertTime(c, b, tr, time, duration))) {
          maxKelo_reportReason(x, "out of memory", msg);
        } else {
          // Tested before keloTrack_changed, while pendingSize can still be compared with the
          // value noted before the insertion.
          const bool none = sampled && duration > 0 && t->pendingSize == before;
          keloTrack_changed(t);
          if (none)
            reportNoFrameOpened(x, msg, time, duration, rate);
        }
      }
    }
  }
  // Sent after refusals as well, with invalid indices turned into -1.
  notify(x, KELO_CONTENT_CHANGED, b == KELO_INVALID_INDEX ? -1 : b,
         tr == KELO_INVALID_INDEX ? -1 : tr);
}

namespace {

// Resamples n frames of e values by factor input frames per output frame into
// at most m frames. Tracks of up to three frames (too short for the cubic
// kernel) are interpolated linearly, so that they keep their data.
int resampleValues(float *out, const float *in, int n, int m, int e, double factor)
{
  // Expects at least one input frame, room for at least one output frame and a factor above 0; the
  // caller sees to all three.
  if (n > 3)
    return osk_resample_cubic(out, in, n, m, e, factor);
  // Counts the output positions that fall on or before the last input frame. Three frames with
  // factor 0.5 give floor(2 / 0.5) + 1 = 5, at 0, 0.5, 1, 1.5 and 2. With factor 2 there would be
  // two, but the caller's area holds one, so m cuts it to 1.
  int count = std::min((int)std::floor((n - 1) / factor) + 1, m);
  for (int k = 0; k < count; ++k) {
    double p = k * factor;
    int i = std::min((int)p, n - 1);
    // At the last frame there is no next one, so it is blended with itself instead of reading past
    // the input.
    int j = std::min(i + 1, n - 1);
    // Share of the later frame: position 1.5 lies between frames 1 and 2 with 0.5, giving their
    // mean.
    double f = p - i;
    for (int v = 0; v < e; ++v)
      out[(size_t)k * e + v] =
          (float)(in[(size_t)i * e + v] * (1.0 - f) + in[(size_t)j * e + v] * f);
  }
  return count;
}

} // namespace

void maxKelo_resampleTrack(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  int pos = maxKelo_countPositionalArgs(x, msg, argc, argv, 0);
  if (pos < 3)
    return missing(x, msg);
  int b, tr;
  // Both texts are gathered under the lock and posted after it is released.
  std::string tagged;  // the track, when it is time-tagged
  std::string refused; // why a sampled track was not resampled
  {
    Exclusive lock(x, msg);
    if (!lock)
      return;
    KeLoContainerSt *c = &x->container;
    b = maxKelo_getBufferArg(x, argv, -1, msg);
    tr = b == KELO_INVALID_INDEX ? b : maxKelo_getTrackArg(x, argv + 1, -1, msg);
    // Announced after every call, also with an invalid argument (as -1).
    if (b == KELO_INVALID_INDEX || tr == KELO_INVALID_INDEX)
      b = tr = -1;
    else if (b < 0)
      b = 0;
    KeLoTrackSt *t = tr >= 0 ? keloContainer_getTrackByIndex(c, b, tr) : nullptr;
    if (t && t->timeTags) {
      t_symbol *name = keloContainer_getTrackName(c, tr);
      tagged =
          name && *name->s_name ? "'" + std::string(name->s_name) + "'" : std::to_string(tr + 1);
    }
    // Anything that is no number becomes 0, which the tests below refuse, a symbol with its own
    // wording.
    const double rate = isNumber(argv[2]) ? atom_getfloat(argv + 2) : 0.0;
    char hz[KELO_NUMBER_TEXT_SIZE];
    keloNumber_text(rate, hz);
    const int e = t ? keloTrack_getValuesPerFrame(t) : 0;
    // Kept as a double so that a huge count can be compared with the limit before it is cast to
    // int. 1000 frames going from 100 to 50 Hz have factor 2 and make 500.
    const double frames = t && rate > 0 ? std::floor(t->size / (t->sampleRate / rate)) : 0;
    // The order of the cases matters: the refusals of bad rates come before any case that writes
    // the rate to the track, and allocation is reached only with frames, values and a usable rate.
    if (!t || t->timeTags) {
      // no track, or said below
    } else if (argv[2].a_type == A_SYM) {
      refused = std::string("word '") + argv[2].a_w.w_sym->s_name + "' where a rate goes";
    } else if (!(rate > 0) || !std::isfinite(rate)) {
      refused = std::string("rate ") + hz + " Hz " + (rate > 0 ? "not finite" : "not above 0");
    } else if (rate == t->sampleRate) {
      // nothing to do
    } else if (e <= 0) {
      refused = "no values to resample";
    } else if (t->size <= 0) {
      // Nothing to resample: the track takes the rate.
      keloTrack_setSampleRate(t, rate);
      keloTrack_changed(t);
    } else if (frames > (double)INT_MAX / std::max(e, 1)) {
      // Frames times values per frame must fit an int, which is why the limit is divided by e.
      refused = std::string("rate ") + hz + " Hz too high for a track of " +
                std::to_string(t->size) + " frames";
    } else {
      // Resizing may put another track in this place, so the hold keeps the old one valid until
      // giveBack.
      keloTrack_retain(t);
      float *in = nullptr, *out = nullptr;
      // The work areas and the retain are given back however the scope ends.
      auto giveBack = [&] {
        sysmem_freeptr(in);
        sysmem_freeptr(out);
        keloTrack_release(t);
      };
      // The lambda captures by reference, so work areas allocated after this point are covered
      // too. The regular way out calls giveBack itself.
      OnUnwind<decltype(giveBack)> onThrow(giveBack);
      int n = t->size;
      double factor = t->sampleRate / rate;
      // At least one frame is kept: 3 frames going from 100 to 10 Hz come to 0.3, which rounds
      // down to 0 and is raised to 1.
      int area = frames < 1 ? 1 : (int)frames;
      // Computed in a wide type and tested before allocating; a size that does not fit leaves a
      // null pointer and ends as out of memory.
      const long long inBytes = keloSize_product(keloSize_product(n, e, 4), 4, 1);
      const long long outBytes = keloSize_product(keloSize_product(area, e, 4), 4, 1);
      in = keloSize_fits(inBytes) ? reinterpret_cast<float *>(sysmem_newptr((t_ptr_size)inBytes))
                                  : nullptr;
      out = keloSize_fits(outBytes) ? reinterpret_cast<float *>(sysmem_newptr((t_ptr_size)outBytes))
                                    : nullptr;
      if (in && out) {
        // Frames may wrap around in the ring, while the resampler reads them one after another, so
        // they are copied out in order of age. The copy also frees the source data from the
        // rebuild and clearing that follow.
        for (int f = 0; f < n; ++f) {
          int s = keloTrack_getIndexInRing(t, f);
          std::copy(t->mxData + (size_t)s * e, t->mxData + (size_t)(s + 1) * e, in + (size_t)f * e);
        }
        int m = resampleValues(out, in, n, area, e, factor);
        // The track is rebuilt before it is emptied: a failed rebuild keeps it.
        KeLoTrackSt *r = keloContainer_setTrackMaxSize(c, b, tr, m);
        if (r) {
          // Emptied first so that the m appended frames start at the beginning of the storage,
          // where the plain copy below writes them. The intermediate states are marked silently
          // and the finished one by keloTrack_changed.
          keloTrack_clear(r);
          keloTrack_changedSilently(r);
          // The values are written only if room for all m frames was granted, as the copy relies
          // on it.
          if (keloTrack_append(r, m) == m) {
            keloTrack_changedSilently(r);
            std::copy(out, out + (size_t)m * e, r->mxData);
          }
          keloTrack_setSampleRate(r, rate);
          t_atom one;
          atom_setlong(&one, 1);
          keloTrack_setInfo(r, gensym("resampled"), &one);
          keloTrack_changed(r);
        } else {
          refused = "out of memory";
        }
      } else {
        refused = "out of memory";
      }
      // Also reached when an allocation or the rebuild failed.
      giveBack();
    }
  }
  // Only a sampled track has a rate to change.
  if (!tagged.empty() && x->reportErrors)
    object_warn(&x->ob, "track %s is time-tagged in %s message: nothing resampled", tagged.c_str(),
                msg->s_name);
  if (!refused.empty())
    maxKelo_reportReason(x, refused.c_str(), msg);
  // The indices were already reduced to -1 for invalid arguments, so they can be passed as they
  // are.
  notify(x, KELO_CONTENT_CHANGED, b, tr);
}
