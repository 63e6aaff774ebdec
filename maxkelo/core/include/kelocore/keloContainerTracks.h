// Track-level container operations of the container core: inserting, moving
// and removing tracks in every buffer, finding tracks, column-name lists and
// rebuilding a track in place. The caller holds the exclusive data lock and
// calls the listeners afterwards.
//
// Adding, replacing and storing tracks (keloContainer_addTrack,
// keloContainer_replaceTrack, keloContainer_setTrack) and the reshaping
// setters (keloContainer_setTrackMaxSize, ...MxDimensions, ...MxVarRows,
// ...NonNumType, ...TimeTagged) are the container library's (keloContainer.h).
#pragma once

#include "kelodata/keloContainer.h"

// Index the track got, or -1 when the container could not grow.
int keloContainer_insertTrack(KeLoContainerSt *container, int buffer, int index, KeLoTrackSt *track,
                              t_symbol *name);

// Final index, or -1 for an invalid from; an out-of-range to means the last index.
int keloContainer_moveTrack(KeLoContainerSt *container, int from, int to);
int keloContainer_removeTrack(KeLoContainerSt *container, int index);
// count is cut at the last track; index, or -1 for an invalid index or count.
int keloContainer_removeTracks(KeLoContainerSt *container, int index, int count);

// Finding.
int keloContainer_getTrackIndex(KeLoContainerSt *container, const KeLoTrackSt *track);
KeLoTrackSt *keloContainer_getTrackByName(KeLoContainerSt *container, int buffer, t_symbol *name);
int keloContainer_findTrackOfKind(KeLoContainerSt *container, const KeLoTrackSt *track);
int keloContainer_findTrackForInsert(KeLoContainerSt *container, const KeLoTrackSt *track,
                                     t_symbol *name);

// Column names (one list per track index). The setters: 1, or 0 for an
// invalid index or when memory did not suffice (the names as they were).
int keloContainer_setTrackMxColNamesCount(KeLoContainerSt *container, int index, int count);
// Room for count names in the index's list, so that setting as many later
// cannot fail: 1, or 0 as the setters (the names as they were).
int keloContainer_reserveTrackMxColNames(KeLoContainerSt *container, int index, int count);
int keloContainer_setTrackMxColName(KeLoContainerSt *container, int index, int column,
                                    t_symbol *name);
int keloContainer_setTrackMxColNames(KeLoContainerSt *container, int index, t_symbol **names,
                                     int count);
int keloContainer_setTrackMxColNamesFromAtoms(KeLoContainerSt *container, int index,
                                              const t_atom *atoms, int count);
int keloContainer_getTrackMxNumColNames(KeLoContainerSt *container, int index);
t_symbol **keloContainer_getTrackMxColNames(KeLoContainerSt *container, int index);

// Rebuilding a track in place: the track in the slot afterwards, or null.
KeLoTrackSt *keloContainer_cropTrack(KeLoContainerSt *container, int buffer, int index,
                                     double factor);
KeLoTrackSt *keloContainer_setTrackMaxSizeAndDimensions(KeLoContainerSt *container, int buffer,
                                                        int index, int capacity, int rows,
                                                        int columns);
KeLoTrackSt *keloContainer_setTrackRingSize(KeLoContainerSt *container, int buffer, int index,
                                            int ringSize);
// type -1 keeps the track's non-numeric type.
KeLoTrackSt *keloContainer_setTrackKind(KeLoContainerSt *container, int buffer, int index,
                                        int capacity, int rows, int columns, int nonNumType,
                                        int timeTagged, int varRows, int ringSize);
KeLoTrackSt *keloContainer_insertTime(KeLoContainerSt *container, int buffer, int index,
                                      double time, double duration);
