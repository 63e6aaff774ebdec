// Building blocks of the track operations that the container core also uses.
// The caller holds the container's data lock where other threads may read.
#ifndef KELO_TRACK_INTERNAL_H
#define KELO_TRACK_INTERNAL_H

#include "kelodata/keloTrack.h"

// Sets every field to its initial value, makes the locks and the three tables;
// 1, or 0 when a table could not be made.
int keloTrack_initStruct(KeLoTrackSt *track);
// Allocates the zero-filled arrays for the storage; the number of storage
// frames, or -1 (nothing left allocated). The type word holds the number of
// elements per frame in its high 16 bits.
int keloTrack_initVectors(KeLoTrackSt *track, int capacity, int ringSize, int rows, int cols,
                          int nonNumType, int timeTagged, int varRows);
void keloTrack_deinitVectors(KeLoTrackSt *track);
// Sampling settings, info table, label index state and user data (never the
// storage geometry) from the source.
// 1, or 0 when memory did not suffice for the info entries.
int keloTrack_copySetup(KeLoTrackSt *dst, KeLoTrackSt *src);
// Copies min(n, source size, destination capacity) frames from frame 0,
// reshaped to the destination; sets the destination's sizes.
void keloTrack_copyVectors(KeLoTrackSt *dst, KeLoTrackSt *src, int n);
// Copies count frames between tracks, limited by the source's size after
// srcFrame and the destination's capacity after dstFrame; the destination's
// sizes grow to dstFrame + count when that is larger. Returns the count.
int keloTrack_copyVectorSegment(KeLoTrackSt *dst, int dstFrame, KeLoTrackSt *src, int srcFrame,
                                int count, double timeShift);
// Opens n empty frames at frame a of the first `end` storage frames.
void keloTrack_insertVectorSegment(KeLoTrackSt *track, int a, int n, int end, double timeShift);
// Appends n frames (as many as the capacity holds) whose values, rows and
// times the caller writes at once: their storage is not cleared first. A ring
// or a track of non-numeric elements appends as keloTrack_append does.
int keloTrack_appendUncleared(KeLoTrackSt *track, int n);
// Capacity of a track without ring frames or non-numeric elements set in
// place, its frames kept (at least its size); new storage is zero-filled.
// The new capacity, or -1 with the track unchanged.
int keloTrack_setCapacity(KeLoTrackSt *track, int capacity);
// Before an edit outside this file moves frames in place: a values block that
// readers hold is replaced by the track's own copy. 0 without memory for it.
int keloTrack_ownValues(KeLoTrackSt *track);
// Removes n frames at frame a of the first `end` storage frames.
void keloTrack_removeVectorSegment(KeLoTrackSt *track, int a, int n, int end, double timeShift);
// The non-numeric type word of a track (elements per frame in the high 16 bits
// when more than one), as creation takes it.
int keloTrack_trackTypeWord(const KeLoTrackSt *track);
// Element copy between tracks of the same non-numeric type.
void keloTrack_copyNonNumericData(KeLoTrackSt *dst, int dstFrame, KeLoTrackSt *src, int srcFrame,
                                  int count);

// Label index, caller holds labelIndexLock exclusively.
void keloTrack_labelIndexEnter(KeLoTrackSt *track, t_symbol *label, int frame);
void keloTrack_labelIndexRebuild(KeLoTrackSt *track);
// Frame recorded for a label, -1 when absent; *unique (optional) 1 when one frame holds it.
int keloTrack_labelIndexLookup(KeLoTrackSt *track, t_symbol *label, int *unique);

#endif
