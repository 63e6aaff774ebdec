// The client binding of the container external "kelo": keloExt_init takes the
// container's function table from the class "KeLo" by method name, once per
// external; the forwarders below call the bound functions, or return their
// unbound value when the table is not bound. Containers are opaque objects
// held in reference slots (void *); tracks are KeLoTrkSt records, read in
// place by the clients.
#pragma once

#include "ext.h"
#include "kelodata/keloTrack.h"

// 0 bound (also at once after an earlier success), -1024 no container class,
// -1 the container lacks a method of this interface (nothing stays bound).
int keloExt_init(void);
// keloExt_init, posting the client's error text on failure with the name of
// the client external: "<name>: cannot find KeLo container" or "<name>: client
// interface version mismatches loaded KeLo container".
int keloExt_initReport(const char *clientName);
// 1 once bound.
int keloExt_isBound(void);

// Reference slots.
int keloRef_own(void **slot, t_object *client, t_symbol **name);
int keloRef_set(void **slot, t_object *client, t_symbol *name);
int keloRef_connect(void **slot, t_object *client, t_symbol *name);

// Containers.
int kelo_getNumTracks(void *container);
int kelo_getNumBuffers(void *container);
int kelo_setNumBuffers(void *container, int count);
void kelo_clearContainer(void *container);
void kelo_clearAllContainer(void *container);
int kelo_predefTrack(void *container, int index, t_symbol *name, int cols, int rows, int nonNumType,
                     int timeTagged, int varRows);
int kelo_redefTrack(void *container, int index, t_symbol *name, int cols, int rows, int nonNumType,
                    int timeTagged, int varRows);
int kelo_undefTrack(void *container, int index, t_symbol *name);
int kelo_addTrackEmpty(void *container, int buffer, t_symbol *name, int capacity, int cols,
                       int rows, int nonNumType, int timeTagged, int varRows);
KeLoTrkSt *kelo_createTrackEmpty(void *ignored, int capacity, int cols, int rows, int nonNumType,
                                 int timeTagged, int varRows);
int kelo_replaceTrack(void *container, int buffer, int track, int capacity, int cols, int rows,
                      int nonNumType, int timeTagged, int varRows, int ringSize);
int kelo_removeTrack(void *container, int track);
int kelo_cropTrack(void *container, int buffer, int track, double factor);
KeLoTrkSt *kelo_getResampledTrack(void *container, int buffer, int track, double rate);
void kelo_enableNotify(void *container, int flag);
void kelo_notify(void *container, int buffer, int track, int kind);
int kelo_insertTrack(void *container, int buffer, int index, KeLoTrkSt *track, t_symbol *name);
int kelo_addTrack(void *container, int buffer, KeLoTrkSt *track, t_symbol *name);
int kelo_readContainer(void *container, t_symbol **file, int append);
int kelo_writeContainer(void *container, t_symbol **file);
int kelo_readBuffer(void *container, int buffer, t_symbol **file);
int kelo_writeBuffer(void *container, int buffer, t_symbol **file);
int kelo_readTrack(void *container, int buffer, int track, t_symbol **file, int append);
int kelo_writeTrack(void *container, int buffer, int track, t_symbol **file);
int kelo_setTrackName(void *container, int track, t_symbol *name);
t_symbol *kelo_getTrackName(void *container, int track);
int kelo_getTrackIndex(void *container, t_symbol *name);
int kelo_setTrackMxColNames(void *container, int track, t_symbol **names, int count);
t_symbol *kelo_getTrackMxColName(void *container, int track, int column);
int kelo_getTrackMxColIndex(void *container, int track, t_symbol *name);
// Null while the container is being changed; it never waits nor allocates (an
// empty slot may give an empty track other slots share: read it only).
KeLoTrkSt *kelo_tryTrack(void *container, int buffer, int track);
KeLoTrkSt *kelo_getTrack(void *container, int buffer, int track);
t_object *kelo_getBufferTilda(void *container, int index);
int kelo_getBufferInfo(void *container, t_symbol *key, t_atom *value, int buffer);
void kelo_setBufferInfo(void *container, t_symbol *key, const t_atom *value, int buffer);
void kelo_setBufferInfoAtIndex(void *container, int position, t_symbol *key, const t_atom *value,
                               int buffer);

// Tracks.
// A track listener runs on the thread of the change, under its container's
// data lock (held for writing by an edit or a read): it may read and edit
// that container (the lock nests), but should defer work on other containers
// (qelem_set, defer_low): a lock of another container that is not free at
// once is refused there, and the message that asked for it said, instead of
// waiting on a thread that may wait for this one.
void keloTrk_listen(KeLoTrkSt *track, void *client, KeLoTrackListenerFn callback);
int keloTrk_retain(KeLoTrkSt *track);
int keloTrk_release(KeLoTrkSt *track);
void keloTrk_clear(KeLoTrkSt *track);
int keloTrk_insert(KeLoTrkSt *track, int index, int count, double timeShift);
int keloTrk_remove(KeLoTrkSt *track, int index, int count, double timeShift);
int keloTrk_getInfo(KeLoTrkSt *track, t_symbol *key, t_atom *value);
void keloTrk_setInfo(KeLoTrkSt *track, t_symbol *key, const t_atom *value);
void keloTrk_clearInfo(KeLoTrkSt *track);
// The new sample period (ms), and the new sample rate (Hz).
double keloTrk_setSampleRate(KeLoTrkSt *track, double hz);
double keloTrk_setSamplePeriod(KeLoTrkSt *track, double ms);
void keloTrk_setSampleOffset(KeLoTrkSt *track, double ms);
void keloTrk_changed(KeLoTrkSt *track);
t_symbol *keloTrk_getChangedInfo(KeLoTrkSt *track);
int keloType_register(t_symbol *name, const void *handlers, long size);
void *keloTrk_getUserData(KeLoTrkSt *track);

// Time-index searches on a held track, in the client (no lock, no
// allocation): times in ms; the hint (typically the previous result) is where
// a search starts when it is a frame index.
double keloTrk_getBegin(const KeLoTrkSt *track);
double keloTrk_getEnd(const KeLoTrkSt *track);
// The last frame at or before the time; -1 when there is none.
int keloTrk_getCurrentIndex(const KeLoTrkSt *track, int hint, double time);
// The first frame at or after the time; the size past the last frame.
int keloTrk_getNextIndex(const KeLoTrkSt *track, int hint, double time);
// The nearest frame (a tie takes the later one); the hint for an empty track.
int keloTrk_getNearestIndex(const KeLoTrkSt *track, int hint, double time);
// The frame before the time and the fraction towards the next frame.
int keloTrk_getInterIndex(const KeLoTrkSt *track, int hint, double *fraction, double time);
