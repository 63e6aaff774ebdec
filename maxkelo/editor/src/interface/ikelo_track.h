// Small helpers of the track tables: the track and container behind the
// object and data pointers, frame geometry and bounded element access.
#ifndef KELOEDITOR_IKELO_TRACK_H
#define KELOEDITOR_IKELO_TRACK_H

#include <stddef.h>

#include "kelodata/keloContainer.h"
#include "kelodata/keloTrack.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace ikelo {

inline KeLoTrackSt *track(void *object)
{
  return static_cast<KeLoTrackSt *>(object);
}

// The container that holds the track: the data pointer, else the track's owner.
inline KeLoContainerSt *container(KeLoTrackSt *t, void *data)
{
  if (data)
    return static_cast<KeLoContainerSt *>(data);
  return t ? t->owner : nullptr;
}

// Values per frame (0 without values).
inline long frameSize(const KeLoTrackSt *t)
{
  return t && t->mxData ? (long)t->mxRows * t->mxCols : 0;
}

inline int size(const KeLoTrackSt *t)
{
  return t ? t->size : 0;
}

// Logical frame index among the committed frames.
inline bool inside(const KeLoTrackSt *t, int index)
{
  return t && index >= 0 && index < t->size;
}

// Valid rows of logical frame f: its own row count when the track has them.
inline int frameRows(const KeLoTrackSt *t, int f)
{
  if (!t->mxVarRows)
    return t->mxRows;
  int r = t->mxVarRows[keloTrack_getIndexInRing(t, f)];
  return r < 0 ? 0 : (r > t->mxRows ? t->mxRows : r);
}

// Removes frames, telling the listeners when any went.
inline void removeFrames(KeLoTrackSt *t, int from, int count)
{
  if (t && keloTrack_remove(t, from, count, 0.0) > 0)
    keloTrack_changed(t);
}

// Last time tag (0 without frames) of a time-tagged track, else its size.
inline double lastTimeOrSize(const KeLoTrackSt *t)
{
  if (!t)
    return 0.0;
  if (t->timeTags)
    return t->size > 0 ? keloTrack_getTimeTag(t, t->size - 1) : 0.0;
  return (double)t->size;
}

// Element e of storage frame f, or null outside the committed frames.
inline float *element(KeLoTrackSt *t, long f, long e)
{
  long n = frameSize(t);
  if (n <= 0 || f < 0 || f >= t->size || e < 0 || e >= n)
    return nullptr;
  return t->mxData + (size_t)f * (size_t)n + (size_t)e;
}

// Element (row, col) of storage frame f, or null outside the frame.
inline float *cell(KeLoTrackSt *t, long f, long row, long col)
{
  if (!t || row < 0 || col < 0 || row >= t->mxRows || col >= t->mxCols)
    return nullptr;
  return element(t, f, row * t->mxCols + col);
}

// The values were written in place: tell the listeners so.
inline void markValues(KeLoTrackSt *t)
{
  t->changeFlags |= KELO_CHANGED_VALUES;
}

inline void changed(KeLoTrackSt *t)
{
  markValues(t);
  keloTrack_changed(t);
}

// The container's index of a named column of the track, -1 when absent.
inline int columnByName(KeLoTrackSt *t, void *data, const char *name)
{
  KeLoContainerSt *c = container(t, data);
  const int k = t ? keloTrack_loadPlace(t).track : -1;
  if (!c || k < 0 || !name)
    return -1;
  return keloContainer_getTrackMxColIndexByName(c, k, gensym(name));
}

// The container's name of column col of the track, or null.
inline t_symbol *columnName(KeLoTrackSt *t, void *data, int col)
{
  KeLoContainerSt *c = container(t, data);
  const int k = t ? keloTrack_loadPlace(t).track : -1;
  if (!c || k < 0 || col < 0)
    return nullptr;
  return keloContainer_getTrackMxColName(c, k, col);
}

// Ring state as the tables hand it out.
inline void ringState(const KeLoTrackSt *t, int *head, int *storage, int *ringSize,
                      double *displayOffset)
{
  if (head)
    *head = __atomic_load_n(&t->ringTail, __ATOMIC_ACQUIRE);
  if (storage)
    *storage = keloTrack_getStorageSize(t);
  if (ringSize)
    *ringSize = t->ringSize;
  if (displayOffset)
    *displayOffset = t->ringTime;
}

// Copies a text into the caller's buffer of get_value (at most size - 1
// characters and a zero).
void copyText(char **text, const char *s);

// A curve or wave of a track as a track of its own: the object itself, the
// table registered under the kind and "<kind> <c>" in the caller's buffer;
// the length of that text.
int curveTable(void *object, void *data, int c, const char *kind, void **outObject,
               _drel_guiInterface **outTable, char **outName);
// The container's name of column c of the track, else "<kind> <c>".
const char *curveName(void *object, void *data, int c, const char *kind);

// Moves frame index (values, time tag and non-numeric element) to the place
// of the time among the other frames; its new index. A full track keeps it
// where it is.
int moveFrame(KeLoTrackSt *t, int index, double time);

// Frame index clipped to the committed frames; -1 for an empty track.
inline int clipFrame(const KeLoTrackSt *t, int index)
{
  if (!t || t->size <= 0)
    return -1;
  return index < 0 ? 0 : (index >= t->size ? t->size - 1 : index);
}

} // namespace ikelo

#endif
