// Container operations of the container core: records of their own, buffers
// that are appended, inserted and copied, lookup by name, clearing, copying a
// whole container, typed reads of buffer infos and the buffer setup that a
// file reader hands to the container.
//
// The data lock (keloContainer_lockExclusive / lockShared / tryLockShared),
// the listeners and the record operations are the container library's
// (keloContainer.h). None of the operations here takes the data lock: the
// caller holds it (exclusively for changes) and calls the listeners after
// unlocking. Buffer-info operations take the buffer-info lock themselves.
#pragma once

#include "kelodata/keloContainer.h"
#include "kelodata/keloHash.h"

// A buffer's name and infos, collected by a file reader and applied after reading.
typedef struct _keloBufferSetup {
  KeLoHashSt infos; // size class 1; not relocatable once initialised
  int bufferIndex;  // -1 until a reader sets it
  t_symbol *name;
} KeLoBufferSetup;

// Record.
KeLoContainerSt *keloContainer_new(void);
void keloContainer_delete(KeLoContainerSt *container);

// Buffers.
// Index of the new buffer: the previous count (also when growing failed).
int keloContainer_appendBuffer(KeLoContainerSt *container, t_symbol *name);
// 0 for a fresh container (one unnamed buffer, no tracks), else a new buffer; -1 on failure.
int keloContainer_appendBufferIfUsed(KeLoContainerSt *container);
// As keloContainer_appendBufferIfUsed, but one unnamed buffer with tracks is
// reused unless it has a track of that name.
int keloContainer_appendBufferForTrack(KeLoContainerSt *container, t_symbol *trackName);
// Index of the new buffer, or -1 (no tracks, no memory).
int keloContainer_insertBuffer(KeLoContainerSt *container, int index, t_symbol *name, int unsized);
// Replaces the tracks of the destination by copies of the source's; the source index, or -1.
int keloContainer_copyBuffer(KeLoContainerSt *container, int source, int destination);
int keloContainer_getBufferIndexByName(KeLoContainerSt *container, t_symbol *name);
void keloContainer_clear(KeLoContainerSt *container);
// Releases every track; buffers, their names and infos stay.
void keloContainer_clearTracks(KeLoContainerSt *container);
// Removes every frame of every track of the buffer; an invalid index does nothing.
void keloContainer_clearBuffer(KeLoContainerSt *container, int buffer);
// 1; 0 when memory did not suffice for all of it: the destination could not
// be sized (it is left cleared), or a track, column names or infos are missing.
int keloContainer_copy(KeLoContainerSt *container, KeLoContainerSt *source);
int keloContainer_isEmpty(KeLoContainerSt *container);
// The largest of 0 and the tracks' end times; 0 for an invalid index.
double keloContainer_getBufferEndTime(KeLoContainerSt *container, int buffer);

// Buffer infos.
void keloContainer_clearBufferInfo(KeLoContainerSt *container, int buffer);
int keloContainer_getBufferInfo(KeLoContainerSt *container, t_symbol *key, t_atom *value,
                                int buffer);
int keloContainer_getBufferInfoInt(KeLoContainerSt *container, t_symbol *key, int *value,
                                   int buffer);
int keloContainer_getBufferInfoFloat(KeLoContainerSt *container, t_symbol *key, double *value,
                                     int buffer);
int keloContainer_getBufferInfoSymbol(KeLoContainerSt *container, t_symbol *key, t_symbol **value,
                                      int buffer);
// Fills a new array (sysmem_newptr; the caller frees it) of key, value pairs
// when *count is 0 or *atoms null; 1 when filled.
int keloContainer_getBufferInfoAtoms(KeLoContainerSt *container, long *count, t_atom **atoms,
                                     int buffer);

// Buffer setup.
int keloBufferSetup_init(KeLoBufferSetup *setup);
void keloBufferSetup_clear(KeLoBufferSetup *setup);
void keloBufferSetup_deinit(KeLoBufferSetup *setup);
// 1; 0 when memory did not suffice for every info entry (those before stay).
int keloContainer_applyBufferSetup(KeLoContainerSt *container, int buffer,
                                   const KeLoBufferSetup *setup);
