// Track operations of the container core: whole, empty and time-range copies,
// time and index queries, clearing, info-table helpers and the change record.
// No container lock is taken: the caller holds the container's data lock
// (shared for queries, exclusive for edits) and ends an edit with
// keloTrack_changed or a container notification.
#pragma once

#include "kelodata/keloTrack.h"

// Extra change flag: every frame was removed.
#ifndef KELO_CHANGED_CLEARED
#define KELO_CHANGED_CLEARED 0x100
#endif

// Creation and copies: new unplaced tracks with reference count 0, or null.
KeLoTrackSt *keloTrack_new(void);
KeLoTrackSt *keloTrack_clone(KeLoTrackSt *source);
KeLoTrackSt *keloTrack_cloneEmptyMinimal(KeLoTrackSt *source);
// start -DBL_MAX means the track start, duration DBL_MAX up to the track end.
KeLoTrackSt *keloTrack_cloneTimeSegment(KeLoTrackSt *source, double start, double duration);

// Time and index queries.
double keloTrack_getStartTime(const KeLoTrackSt *track);
double keloTrack_getEndTime(const KeLoTrackSt *track);
double keloTrack_getSampleOffset(const KeLoTrackSt *track);
double keloTrack_getSampleRate(const KeLoTrackSt *track);
double keloTrack_getSamplePeriod(const KeLoTrackSt *track);
int keloTrack_getRingSize(const KeLoTrackSt *track);
int keloTrack_getRingHead(const KeLoTrackSt *track);
double keloTrack_getRingTimeOffset(const KeLoTrackSt *track);
// First frame at or after the time (the size itself past the end of a sampled track).
int keloTrack_getCeilIndex(const KeLoTrackSt *track, double time, int hint);
// Nearest frame; a tie goes to the later frame; the hint for an empty track.
int keloTrack_getNearestIndex(const KeLoTrackSt *track, double time, int hint);
// Last frame at or before the time and the fraction towards the next frame.
int keloTrack_getFloorIndexAndFraction(const KeLoTrackSt *track, double time, int hint,
                                       double *fraction);
// A negative index counts from the end; -1 outside the track.
int keloTrack_resolveIndex(const KeLoTrackSt *track, int index);
// As keloTrack_resolveIndex, clipped into the track; -1 only for an empty track.
int keloTrack_resolveIndexClipped(const KeLoTrackSt *track, int index);

// Whole-track edits.
void keloTrack_clear(KeLoTrackSt *track);
void keloTrack_resetRing(KeLoTrackSt *track);
void keloTrack_setEndTime(KeLoTrackSt *track, double time);

// Info table.
void keloTrack_clearInfo(KeLoTrackSt *track);
void keloTrack_copyInfo(KeLoTrackSt *dst, KeLoTrackSt *src);
int keloTrack_getInfoInt(KeLoTrackSt *track, t_symbol *key, int *value);
int keloTrack_getInfoFloat(KeLoTrackSt *track, t_symbol *key, double *value);
// Fills a new array (sysmem_newptr; the caller frees it) of key, value atom
// pairs when *count is 0 or *atoms null; 1 when filled.
int keloTrack_getInfoAtoms(KeLoTrackSt *track, long *count, t_atom **atoms);

// Listeners and change record (keloTrack_addListener and
// keloTrack_removeListener are the track library's).
int keloTrack_hasListener(KeLoTrackSt *track, void *client, KeLoTrackListenerFn callback);
void keloTrack_addChangeFlags(KeLoTrackSt *track, int flags);
void keloTrack_changedWithFlags(KeLoTrackSt *track, int flags);
// The values of frames [start, start + count) changed: recorded (the range
// limited to the track), then told to the listeners.
void keloTrack_recordValuesChanged(KeLoTrackSt *track, int start, int count);
void keloTrack_valuesChanged(KeLoTrackSt *track, int start, int count);
t_symbol *keloTrack_getChangedInfoKey(const KeLoTrackSt *track);
void keloTrack_setSilent(KeLoTrackSt *track, int flag);

// The type word of a track (elements per frame in the high 16 bits), as the
// track constructors take it.
int keloTrack_getTypeWord(const KeLoTrackSt *track);
