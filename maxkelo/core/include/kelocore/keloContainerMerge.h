// Bringing the content of one container into another: the merge a file reader
// uses to put what it read (into a temporary container) into the target, and
// copies of tracks, time segments and pastes between containers. Moving a
// track hands the source's reference over to the destination; the caller
// holds both containers' data locks (the destination's exclusively).
#pragma once

#include "kelodata/keloContainer.h"

// 1 when the container has no tracks or both have tracks of the same kinds, index by index.
int keloContainer_hasSameTracks(KeLoContainerSt *container, KeLoContainerSt *other);
// A negative buffer or track means all of them; mode 0 replaces, any other appends.
int keloContainer_merge(KeLoContainerSt *dst, KeLoContainerSt *src, int dstBuffer, int dstTrack,
                        int srcBuffer, int srcTrack, int mode, int keepTrackData);
int keloContainer_takeOver(KeLoContainerSt *dst, KeLoContainerSt *src);
// 0, -4 (tracks of other kinds) or -1 (no memory).
int keloContainer_appendBuffersFrom(KeLoContainerSt *dst, KeLoContainerSt *src);
int keloContainer_transferBuffer(KeLoContainerSt *dst, int dstBuffer, KeLoContainerSt *src,
                                 int srcBuffer);
int keloContainer_mergeTrack(KeLoContainerSt *dst, int dstTrack, KeLoContainerSt *src,
                             int srcTrack);
int keloContainer_mergeTracksFrom(KeLoContainerSt *dst, int index, KeLoContainerSt *src,
                                  int rename);
// Mode 0 moves the source track into the slot; other modes append its frames
// after the destination's last time tag. 0 or -1.
int keloContainer_mergeTrackData(KeLoContainerSt *dst, int buffer, int track, KeLoContainerSt *src,
                                 int srcBuffer, int srcTrack, int mode);

// Copies (the destination's tracks are cleared first); the number of tracks copied.
int keloContainer_copyTracksFrom(KeLoContainerSt *dst, KeLoContainerSt *src, int srcBuffer,
                                 int first, int count);
int keloContainer_copySegmentFrom(KeLoContainerSt *dst, KeLoContainerSt *src, int srcBuffer,
                                  double time, double duration);
int keloContainer_copyTrackSegmentFrom(KeLoContainerSt *dst, KeLoContainerSt *src, int srcBuffer,
                                       int track, double time, double duration);

// Pastes: the number of tracks changed (or -1 for kinds that differ) and the
// pasted duration (or -1, or 0 when nothing was done). *grown becomes 1 when
// a track had to be rebuilt with a larger capacity.
int keloContainer_pasteSegment(KeLoContainerSt *dst, int dstBuffer, double time, double duration,
                               KeLoContainerSt *src, int srcBuffer, double srcTime,
                               double srcDuration, int *grown, int fit);
double keloContainer_pasteTrackSegment(KeLoContainerSt *dst, int buffer, int track, double time,
                                       double duration, KeLoTrackSt *source, double srcTime,
                                       double srcDuration, int exactDuration, int *grown, int fit);
