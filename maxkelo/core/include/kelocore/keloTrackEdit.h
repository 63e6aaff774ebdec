// Time-range edits of one track and the frame-level moves, clears and
// row-count changes they rest on. The caller holds the container's data lock
// exclusively and ends the edit with keloTrack_changed (or
// keloTrack_valuesChanged); the edits only record their change.
#pragma once

#include "kelodata/keloTrack.h"

// Opens a gap of the duration at the time. A negative duration that would
// move a time-tagged frame before the frame before it changes nothing.
void keloTrack_insertTime(KeLoTrackSt *track, double time, double duration);
// The frame that a gap of the duration at the time would move before the
// frame before it (the times of a time-tagged track run backwards), or -1.
int keloTrack_insertTimeRunsBack(const KeLoTrackSt *track, double time, double duration);
// Removes the frames of the time range; the number removed.
int keloTrack_removeTime(KeLoTrackSt *track, double time, double duration);
// Removes frames whose time tag repeats the one before; the number removed.
int keloTrack_removeRepeatedTimes(KeLoTrackSt *track);
// Writes up to count frames of the source (from its time 0, shifted by
// timeShift) into the track from frame dstFrame; the number of source frames
// written (0 for a source of another kind).
int keloTrack_pasteTrack(KeLoTrackSt *track, int dstFrame, int count, double timeShift,
                         KeLoTrackSt *source);
// Moves a run of frames; the number of frames moved.
int keloTrack_moveSegment(KeLoTrackSt *track, int dstFrame, int srcFrame, int count,
                          double timeShift);
// Grows the row count of one frame of a variable-rows track (never lowers it).
void keloTrack_setFrameRows(KeLoTrackSt *track, int frame, int rows, int clear);
// Gives a track without row counts one count per storage frame.
void keloTrack_ensureVarRows(KeLoTrackSt *track);

// Frame-level steps; they record nothing.
void clearVectorSegment(KeLoTrackSt *track, int first, int count);
void moveVectorSegment(KeLoTrackSt *track, int dst, int src, int count, int end, double timeShift);
