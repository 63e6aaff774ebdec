/*
 * Edits a container's grid of track slots, one row per buffer and one column per track index,
 * along with the track names and matrix column names kept in parallel arrays by the same index.
 * Inserting, moving and removing shift the slots in each buffer, rewrite the index stored in the
 * shifted tracks, and then shift both arrays the same way, so that one index keeps meaning one
 * track. Changes of capacity, dimensions, type or ring size instead build a modified clone and put
 * it in the old track's slot. Callers must therefore go on with the returned pointer, as the one
 * they held before may have been replaced.
 */
#include "kelocore/keloContainerTracks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "keloCoreInternal.h"
#include "kelocore/keloTrackEdit.h"
#include "kelocore/keloTrackOps.h"

namespace {

inline KeLoTrackSt *&slot(KeLoContainerSt *c, int b, int t)
{
  return keloContainer_slot(c, b, t);
}

inline bool validTrack(const KeLoContainerSt *c, int t)
{
  return c && t >= 0 && t < c->numTracks;
}

// Maps negative ring sizes to 0, so that the comparisons below treat -1 and 0 as the same setting
// and do not rebuild for it.
inline int ringOf(const KeLoTrackSt *t)
{
  return t->ringSize > 0 ? t->ringSize : 0;
}

// Writes the clipped number back to the caller's buffer, so that a later rebuild puts its clone
// into the same slot this track came from.
KeLoTrackSt *trackAt(KeLoContainerSt *c, int &buffer, int index)
{
  if (!validTrack(c, index))
    return nullptr;
  buffer = keloContainer_clipBuffer(c, buffer);
  return keloContainer_ownTrack(c, buffer, index);
}

// Puts a rebuilt track into the slot (mode of keloContainer_replaceTrack);
// the new track, or null (the clone is freed).
KeLoTrackSt *placeRebuilt(KeLoContainerSt *c, int b, int k, KeLoTrackSt *clone, int mode)
{
  if (!clone)
    return nullptr;
  // The extra reference keeps the clone alive across the replacement. If that fails, the release
  // drops the last reference; if it succeeds, the slot's reference remains and the caller gets a
  // pointer without one of its own.
  keloTrack_retain(clone);
  int r = keloContainer_replaceTrack(c, b, k, clone, mode);
  keloTrack_release(clone);
  return r < 0 ? nullptr : clone;
}

KeLoTrackSt *rebuild(KeLoContainerSt *c, int b, int k, KeLoTrackSt *t, int capacity, int rows,
                     int cols, int type, int timeTagged, int varRows, int ringSize, int mode)
{
  return placeRebuilt(
      c, b, k,
      keloTrack_cloneModified(t, capacity, rows, cols, type, timeTagged, varRows, ringSize), mode);
}

// Moves one item and shifts those in between by one place: with A B C D, from 0 to 2 gives B C A
// D, and from 3 to 1 gives A D B C. Items are moved as raw bytes, so T must be a type that allows
// this, such as a pointer or a plain struct.
template <typename T> void rotate(T *items, int from, int to)
{
  if (from == to)
    return;
  T taken = items[from];
  if (from < to)
    memmove(&items[from], &items[from + 1], sizeof(T) * static_cast<size_t>(to - from));
  else
    memmove(&items[to + 1], &items[to], sizeof(T) * static_cast<size_t>(from - to));
  items[to] = taken;
}

} // namespace

int keloContainer_insertTrack(KeLoContainerSt *c, int buffer, int r, KeLoTrackSt *track,
                              t_symbol *name)
{
  if (!c || !track)
    return -1;
  // Stays in force until the function returns, so it also covers the undo path.
  KeLoMovingSlots moving(c);
  int a = keloContainer_clipBuffer(c, buffer);
  // A name that another track already has is not given twice: the new track is still inserted, but
  // without a name.
  bool taken = name && keloContainer_getTrackIndexByName(c, name) >= 0;
  int T = c->numTracks, B = c->numBuffers;
  // Growing comes first because nothing has moved yet, so a failure here needs no undo.
  if (keloContainer_redimension(c, B, T + 1) < 0)
    return -1;
  // A position outside 0 to T appends: with three tracks, -1 and 5 both become 3, while 1 stays 1.
  int p = (T == 0 || r < 0 || r > T) ? T : r;
  for (int b = 0; b < B; ++b) {
    // Runs downward so that a slot is copied before it is overwritten: with T = 3 and p = 1, track
    // 2 goes to 3, then 1 goes to 2.
    for (int t = T - 1; t >= p; --t) {
      KeLoTrackSt *tr = slot(c, b, t);
      slot(c, b, t + 1) = tr;
      if (tr)
        keloTrack_storeTrackIndex(tr, t + 1);
    }
    // After the shift this slot still repeats the pointer now at p + 1, so it is emptied before
    // the new track is placed.
    slot(c, b, p) = nullptr;
  }
  keloContainer_placeTrack(c, a, p, track);
  keloTrack_changedReset(track);
  if (keloContainer_insertEmptyClones(c, a, p, track) < 0) {
    // Undo: the buffers keep a track at every index.
    slot(c, a, p) = nullptr;
    track->owner = nullptr;
    keloTrack_storePlace(track, -1, -1);
    // Drop the container's reference without deleting: the track stays the caller's.
    __atomic_sub_fetch(&track->refCount, 1, __ATOMIC_ACQ_REL);
    // Mirrors the insertion shift, running upward this time, and gives the tracks back their
    // former indices.
    for (int b = 0; b < B; ++b)
      for (int t = p; t < T; ++t) {
        KeLoTrackSt *tr = slot(c, b, t + 1);
        slot(c, b, t) = tr;
        if (tr)
          keloTrack_storeTrackIndex(tr, t);
      }
    for (int b = 0; b < B; ++b)
      slot(c, b, T) = nullptr;
    keloContainer_redimension(c, B, T);
    return -1;
  }
  // The names and column names shift only after the last step that can fail, which is why the undo
  // above leaves them alone.
  t_symbol **names = c->trackNames.items;
  memmove(&names[p + 1], &names[p], sizeof(t_symbol *) * static_cast<size_t>(T - p));
  names[p] = taken ? nullptr : name;
  keloContainer_trackNamesChanged(c);
  KeLoSymbolArraySt *cols = c->mxColNames.items;
  memmove(&cols[p + 1], &cols[p], sizeof(KeLoSymbolArraySt) * static_cast<size_t>(T - p));
  // Entry p still points to the same array as entry p + 1 after the move. Zeroing it starts an
  // empty list; otherwise two tracks would share one array.
  memset(&cols[p], 0, sizeof(KeLoSymbolArraySt));
  return p;
}

// Returns the final position, or -1 for an invalid source. A target out of range means the last
// index.
int keloContainer_moveTrack(KeLoContainerSt *c, int from, int to)
{
  if (!validTrack(c, from))
    return -1;
  int last = c->numTracks - 1;
  if (to < 0 || to > last)
    to = last;
  if (from == to)
    return to;
  KeLoMovingSlots moving(c);
  int lo = std::min(from, to), hi = std::max(from, to);
  for (int b = 0; b < c->numBuffers; ++b) {
    // Rotating through a pointer to the first slot relies on the slots of one buffer lying next to
    // each other in memory.
    KeLoTrackSt **row = &slot(c, b, 0);
    rotate(row, from, to);
    // Tracks outside lo to hi have not changed place, so their stored index is still right.
    for (int t = lo; t <= hi; ++t)
      if (row[t])
        keloTrack_storeTrackIndex(row[t], t);
  }
  rotate(c->trackNames.items, from, to);
  keloContainer_trackNamesChanged(c);
  rotate(c->mxColNames.items, from, to);
  return to;
}

int keloContainer_removeTrack(KeLoContainerSt *c, int index)
{
  return keloContainer_removeTracks(c, index, 1);
}

int keloContainer_removeTracks(KeLoContainerSt *c, int index, int count)
{
  if (!validTrack(c, index))
    return -1;
  int T = c->numTracks;
  // Limits the run to the tracks that exist: with five tracks, index 3 and count 10 remove two. It
  // also keeps index + count within T in the loops below.
  count = std::min(count, T - index);
  if (count < 1)
    return -1;
  KeLoMovingSlots moving(c);
  for (int b = 0; b < c->numBuffers; ++b) {
    for (int t = index; t < index + count; ++t) {
      KeLoTrackSt *tr = slot(c, b, t);
      slot(c, b, t) = nullptr;
      keloContainer_unplaceTrack(tr);
    }
    // Closes the gap in ascending order and empties what it leaves: with T = 5, index 1 and count
    // 2, tracks 3 and 4 go to 1 and 2, and slots 3 and 4 end up null.
    for (int t = index + count; t < T; ++t) {
      KeLoTrackSt *tr = slot(c, b, t);
      slot(c, b, t - count) = tr;
      slot(c, b, t) = nullptr;
      if (tr)
        keloTrack_storeTrackIndex(tr, t - count);
    }
  }
  t_symbol **names = c->trackNames.items;
  memmove(&names[index], &names[index + count],
          sizeof(t_symbol *) * static_cast<size_t>(T - index - count));
  for (int t = T - count; t < T; ++t)
    names[t] = nullptr;
  keloContainer_trackNamesChanged(c);
  KeLoSymbolArraySt *cols = c->mxColNames.items;
  // The removed lists must be released before the move below overwrites their entries, or their
  // arrays would be lost.
  for (int t = index; t < index + count; ++t)
    keloSymbolArray_deinit(&cols[t]);
  memmove(&cols[index], &cols[index + count],
          sizeof(KeLoSymbolArraySt) * static_cast<size_t>(T - index - count));
  // The tail entries still point to arrays that now belong to lower indices, so they are cleared
  // without being released.
  memset(&cols[T - count], 0, sizeof(KeLoSymbolArraySt) * static_cast<size_t>(count));
  // Shrinking comes last, once the remaining tracks and names have left the columns that are cut
  // off.
  keloContainer_redimension(c, c->numBuffers, T - count);
  return index;
}

// ---- finding ----

int keloContainer_getTrackIndex(KeLoContainerSt *c, const KeLoTrackSt *track)
{
  if (!c || !track)
    return -1;
  // Compares pointers, not contents, and looks through the buffers in turn. The result tells the
  // track index but not the buffer it was found in.
  for (int b = 0; b < c->numBuffers; ++b)
    for (int t = 0; t < c->numTracks; ++t)
      if (keloContainer_at(c, b, t) == track)
        return t;
  return -1;
}

KeLoTrackSt *keloContainer_getTrackByName(KeLoContainerSt *c, int buffer, t_symbol *name)
{
  if (!c || !name)
    return nullptr;
  int t = keloContainer_getTrackIndexByName(c, name);
  return t < 0 ? nullptr : keloContainer_getTrackByIndex(c, buffer, t);
}

int keloContainer_findTrackOfKind(KeLoContainerSt *c, const KeLoTrackSt *track)
{
  if (!c || !track)
    return -1;
  // Only buffer 0 is searched, and the first match wins.
  for (int t = 0; t < c->numTracks; ++t)
    if (keloTrack_checkKind(keloContainer_at(c, 0, t), track))
      return t;
  return -1;
}

int keloContainer_findTrackForInsert(KeLoContainerSt *c, const KeLoTrackSt *track, t_symbol *name)
{
  if (!c)
    return -1;
  // A given name alone decides: its track is returned without a check of its kind, and an unknown
  // name gives -1 even if a track of the right kind exists.
  if (name)
    return keloContainer_getTrackIndexByName(c, name);
  if (!track)
    return -1;
  // Without a name, only unnamed tracks qualify, so data is not directed into a named track just
  // because the kind matches.
  for (int t = 0; t < c->numTracks; ++t)
    if (keloTrack_checkKind(keloContainer_at(c, 0, t), track) && !keloContainer_getTrackName(c, t))
      return t;
  return -1;
}

// ---- column names ----

int keloContainer_setTrackMxColNamesCount(KeLoContainerSt *c, int index, int count)
{
  // The list array is checked separately from the track count, since a valid track index alone
  // does not prove that it has an entry here.
  if (!validTrack(c, index) || index >= c->mxColNames.count)
    return 0;
  return keloSymbolArray_setSize(&c->mxColNames.items[index], count);
}

int keloContainer_reserveTrackMxColNames(KeLoContainerSt *c, int index, int count)
{
  if (!validTrack(c, index) || index >= c->mxColNames.count)
    return 0;
  KeLoSymbolArraySt &list = c->mxColNames.items[index];
  const int names = list.count;
  // Makes room by growing the list and then setting the old count again: two names with a request
  // for five go to size 5 and back to 2. This works only as long as shrinking keeps the capacity.
  return list.capacity >= count ||
         (keloSymbolArray_setSize(&list, count) && keloSymbolArray_setSize(&list, names));
}

int keloContainer_setTrackMxColName(KeLoContainerSt *c, int index, int column, t_symbol *name)
{
  if (!validTrack(c, index) || index >= c->mxColNames.count)
    return 0;
  KeLoSymbolArraySt &list = c->mxColNames.items[index];
  // Does not grow the list, so the count has to be set before a name can be stored at a new
  // column.
  if (column < 0 || column >= list.count)
    return 0;
  list.items[column] = name;
  return 1;
}

int keloContainer_setTrackMxColNames(KeLoContainerSt *c, int index, t_symbol **names, int count)
{
  if (!validTrack(c, index) || index >= c->mxColNames.count)
    return 0;
  KeLoSymbolArraySt &list = c->mxColNames.items[index];
  if (!keloSymbolArray_setSize(&list, count))
    return 0;
  if (names && count > 0)
    memcpy(list.items, names, sizeof(t_symbol *) * static_cast<size_t>(count));
  return 1;
}

int keloContainer_setTrackMxColNamesFromAtoms(KeLoContainerSt *c, int index, const t_atom *atoms,
                                              int count)
{
  if (!validTrack(c, index) || index >= c->mxColNames.count)
    return 0;
  KeLoSymbolArraySt &list = c->mxColNames.items[index];
  if (!keloSymbolArray_setSize(&list, count))
    return 0;
  // An atom that is not a symbol gives a null name instead of being skipped, so later names stay
  // at their columns. Null atoms clear the whole list.
  for (int i = 0; i < list.count; ++i)
    list.items[i] = (atoms && atoms[i].a_type == A_SYM) ? atoms[i].a_w.w_sym : nullptr;
  return 1;
}

int keloContainer_getTrackMxNumColNames(KeLoContainerSt *c, int index)
{
  if (!validTrack(c, index) || index >= c->mxColNames.count)
    return 0;
  return c->mxColNames.items[index].count;
}

// Hands out the container's own array, not a copy, so a later resize of the list can leave the
// pointer stale.
t_symbol **keloContainer_getTrackMxColNames(KeLoContainerSt *c, int index)
{
  if (!validTrack(c, index) || index >= c->mxColNames.count)
    return nullptr;
  return c->mxColNames.items[index].items;
}

// ---- rebuilding ----

KeLoTrackSt *keloContainer_cropTrack(KeLoContainerSt *c, int buffer, int index, double factor)
{
  KeLoTrackSt *t = trackAt(c, buffer, index);
  if (!t)
    return nullptr;
  // The track keeps its frames: the capacity never drops below its size.
  double cap = t->size * factor + 0.5;
  // The negated test also catches NaN, and the upper limit is checked before the cast because
  // converting a too large double to int is undefined. With size 10, factor 1.5 gives 15, while
  // 0.5 gives 5 and is then raised to 10.
  int capacity = !(cap > 0)                            ? 0
                 : cap >= static_cast<double>(INT_MAX) ? INT_MAX
                                                       : static_cast<int>(cap);
  capacity = std::max(capacity, t->size);
  return rebuild(c, buffer, index, t, capacity, t->mxRowsRequested, t->mxColsRequested,
                 keloTrack_getTypeWord(t), t->timeTags != nullptr, t->mxVarRows != nullptr,
                 t->ringSize, 0);
}

KeLoTrackSt *keloContainer_setTrackMaxSizeAndDimensions(KeLoContainerSt *c, int buffer, int index,
                                                        int capacity, int rows, int cols)
{
  KeLoTrackSt *t = trackAt(c, buffer, index);
  if (!t)
    return nullptr;
  // Negative rows or cols keep the current request; capacity has no such default and is passed on
  // as given.
  if (rows < 0)
    rows = t->mxRowsRequested;
  if (cols < 0)
    cols = t->mxColsRequested;
  if (capacity == t->maxSize && rows == t->mxRowsRequested && cols == t->mxColsRequested)
    return t;
  return rebuild(c, buffer, index, t, capacity, rows, cols, keloTrack_getTypeWord(t),
                 t->timeTags != nullptr, t->mxVarRows != nullptr, t->ringSize, 0);
}

KeLoTrackSt *keloContainer_setTrackRingSize(KeLoContainerSt *c, int buffer, int index, int ringSize)
{
  KeLoTrackSt *t = trackAt(c, buffer, index);
  if (!t)
    return nullptr;
  if (ringOf(t) == (ringSize > 0 ? ringSize : 0))
    return t;
  return rebuild(c, buffer, index, t, t->maxSize, t->mxRowsRequested, t->mxColsRequested,
                 keloTrack_getTypeWord(t), t->timeTags != nullptr, t->mxVarRows != nullptr,
                 ringSize, 0);
}

KeLoTrackSt *keloContainer_setTrackKind(KeLoContainerSt *c, int buffer, int index, int capacity,
                                        int rows, int cols, int type, int timeTagged, int varRows,
                                        int ringSize)
{
  KeLoTrackSt *t = trackAt(c, buffer, index);
  if (!t)
    return nullptr;
  int word = keloTrack_getTypeWord(t);
  if (type == -1)
    type = word;
  // Type 0 also counts as unchanged when nonNumType is 0, even if the type word differs, which
  // avoids a needless rebuild.
  bool sameType = type == word || (type == 0 && t->nonNumType == 0);
  if (capacity == t->maxSize && rows == t->mxRowsRequested && cols == t->mxColsRequested &&
      ringOf(t) == (ringSize > 0 ? ringSize : 0) && (timeTagged != 0) == (t->timeTags != nullptr) &&
      (varRows != 0) == (t->mxVarRows != nullptr) && sameType)
    return t;
  return rebuild(c, buffer, index, t, capacity, rows, cols, type, timeTagged != 0, varRows != 0,
                 ringSize, -1);
}

KeLoTrackSt *keloContainer_insertTime(KeLoContainerSt *c, int buffer, int index, double time,
                                      double duration)
{
  KeLoTrackSt *t = trackAt(c, buffer, index);
  if (!t)
    return nullptr;
  // Time-tagged tracks handle the insertion themselves; the index arithmetic below applies only to
  // tracks whose frame times follow from the sample rate.
  if (t->timeTags) {
    keloTrack_insertTime(t, time, duration);
    return t;
  }
  int first = roundedIndex(t, time);
  // Rounds both ends and subtracts, rather than rounding the duration: with offset 0 and rate
  // 1000, time 2 and duration 3 give indices 2 and 5, so three frames. The wider type keeps the
  // difference from overflowing when an end was clamped to the int range.
  long long count = static_cast<long long>(roundedIndex(t, time + duration)) - first;
  if (count <= 0 || count > INT_MAX / 2)
    return t;
  if (t->pendingSize + count > t->maxSize) {
    // Growing may replace the track, so the insertion must use the returned pointer. If it fails,
    // no frames have been inserted.
    t = keloContainer_setTrackMaxSize(c, buffer, index, static_cast<int>(t->pendingSize + count));
    if (!t)
      return nullptr;
  }
  // A time before the first frame opens the gap at the start.
  keloTrack_insert(t, first < 0 ? 0 : first, static_cast<int>(count), 0.0);
  return t;
}
