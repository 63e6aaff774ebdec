// The container object: the nobox class "KeLo", one container of buffers of
// tracks, shared by name between client externals. Clients reach it only
// through the class's table of 56 "x" methods (fetched by name) and receive
// its change notifications through object_attach_byptr / "notify".
#pragma once

#include <pthread.h>

#include "ext.h"
#include "kelodata/keloContainer.h"
#include "kelodata/keloHash.h"
#include "kelodata/keloTrack.h"

#include "kelo/audioBufferReference.h"
#include "kelo/keloTrackDef.h"

#define KELO_NUM_PREDEF_SLOTS 64

// Change kinds of container listeners (and the notification sent for each).
enum {
  KELO_CONTENT_CHANGED = 0,             // "KeLoContentChanged"
  KELO_TRACK_ADDED = 1,                 // "KeLoTrackAdded"
  KELO_TRACK_REMOVED = 2,               // "KeLoTrackRemoved"
  KELO_TRACK_REPLACED = 3,              // "KeLoTrackReplaced"
  KELO_TRACK_NAME_CHANGED = 4,          // "KeLoTrackNameChanged"
  KELO_TRACK_MXCOLNAMES_CHANGED = 5,    // "KeLoTrackMxColNamesChanged"
  KELO_TRACK_KIND_CHANGED = 6,          // "KeLoTrackKindChanged"
  KELO_OUTPUT_TRACK_CHANGED = 7,        // "KeLoOutputTrackChanged"
  KELO_REMOVED_ALL_TRACKS = 8,          // "KeLoRemovedAllTracks"
  KELO_NUM_BUFFERS_CHANGED = 9,         // "KeLoNumBuffersChanged"
  KELO_BUFFER_NAME_CHANGED = 10,        // "KeLoBufferNameChanged"
  KELO_BUFFER_INFO_CHANGED = 11,        // "KeLoBufferInfoChanged"
  KELO_BUFFER_PASTED = 12,              // "KeLoBufferPasted"
  KELO_TRACK_PASTED = 13,               // "KeLoTrackPasted"
  KELO_BUFFER_CUTTED = 14,              // "KeLoBufferCutted"
  KELO_TRACK_CUTTED = 15,               // "KeLoTrackCutted"
  KELO_TRACK_RESAMPLED = 16,            // "KeLoTrackResampled"
  KELO_PREDEF_TRACKS_ADDED = 17,        // "KeLoPredefTracksAdded"
  KELO_ALL_TRACKS_CONTENT_CHANGED = 18, // "KeLoAllTracksContentChanged"
  KELO_TRACK_PURGED = 19,               // "KeLoTrackPurged"
  KELO_BUFFER_APPENDED = 20,            // "KeLoBufferAppended"
  KELO_NUM_NOTIFICATIONS = 21
};

// The data of every container notification.
typedef struct _keloNotifyData {
  int bufferIndex;
  int trackIndex;
} KeLoNotifyData;

// A global-symbol notification, or a free, waiting in the names list
// (maxKeloNames.cpp) until no thread holds the names lock.
typedef struct _keloNamesNote {
  struct _maxKelo *x;
  t_symbol *global; // the notification; none in the object's own free note
  t_symbol *msg;
  struct _keloNamesNote *next;
} KeLoNamesNote;

typedef struct _maxKelo {
  t_object ob;
  void *registration; // of the name in the "kelo" name space; none while unnamed
  t_symbol *name;
  int refCount; // atomic
  KeLoContainerSt container;
  KeLoHashSt *predefNames; // name symbol -> definition (A_OBJ)
  KeLoTrackDef *predefSlots[KELO_NUM_PREDEF_SLOTS];
  int predefApplied;
  int predefNameOnly;
  pthread_mutex_t predefMutex;
  void *predefQelem;
  AudioBufferReference audioBuffers;
  int notify;
  int reportErrors;
  // Under the names lock: the notes waiting that pin the object, whether its
  // last reference went while pinned, the note of its unbinding (made at its
  // binding) and that of its free, so that a free allocates nothing.
  int namesPins;
  int namesUnreferred;
  KeLoNamesNote *unbindNote;
  KeLoNamesNote freeNote;
} MaxKelo;

// ---- class and objects
// Registers "KeLo" (once; later calls do nothing).
void maxKelo_initNoboxClass(void);
t_class *maxKelo_class(void);
void *maxKelo_newNobox(t_symbol *s, long argc, t_atom *argv);
void maxKelo_freeNobox(MaxKelo *x);
// The object of a container record embedded in a MaxKelo, or none.
MaxKelo *maxKelo_fromContainer(KeLoContainerSt *c);
// The notification name of a change kind, or none.
t_symbol *maxKelo_notificationName(int kind);
// The audio-buffer references follow the container's buffers (bound to the
// name first with rename); memory that does not suffice for them is said,
// and they stay as they were.
void maxKelo_followAudioBuffers(MaxKelo *x, bool rename, t_symbol *name) noexcept;

// ---- names and references
MaxKelo *maxKelo_createNamed(t_symbol *name);
MaxKelo *maxKelo_findNamed(t_symbol *name);
int maxKelo_bindOwner(MaxKelo **slot, MaxKelo **previous, t_symbol **name, t_object *client,
                      int owner, int create);
int maxKelo_bindReference(MaxKelo **slot, t_object *client, t_symbol *name);
void maxKelo_setNameUnlocked(MaxKelo *x, t_symbol *name);
void maxKelo_unbindName(MaxKelo *x);
int maxKelo_releaseUnlocked(MaxKelo *x);
// The global symbol "<name>-kelo".
t_symbol *maxKelo_globalSymbol(t_symbol *name);

// Library entries.
MaxKelo *maxKelo_newNamed(t_symbol *name);
void maxKelo_retain(MaxKelo *x);
void maxKelo_release(MaxKelo *x);
void maxKelo_setName(MaxKelo *x, t_symbol *name);
MaxKelo *maxKelo_findNamedLocked(t_symbol *name);
int maxKelo_refer(MaxKelo **slot, MaxKelo **previous, t_symbol **name, t_object *client, int owner);
int maxKelo_referGlobal(MaxKelo **slot, t_object *client, t_symbol *name);
void maxKelo_connect(MaxKelo **slot, t_object *client, t_symbol *name);

// Clipboard.
void maxKelo_initClipboard(void);
KeLoContainerSt *maxKelo_lockClipboard(void);
void maxKelo_unlockClipboard(void);
void maxKelo_setClipboardDuration(double ms);
double maxKelo_getClipboardDuration(void);
void maxKelo_setClipboardReplaced(int flag);
int maxKelo_getClipboardReplaced(void);
void maxKelo_setClipboardState(int state);
int maxKelo_getClipboardState(void);
void maxKelo_setClipboardFilled(int flag);
int maxKelo_getClipboardFilled(void);
void maxKelo_freeClipboard(void);

// ---- predefined tracks
void maxKelo_addPredefTrack(MaxKelo *x, KeLoTrackDef *def);
int maxKelo_removePredefTrack(MaxKelo *x, KeLoTrackDef *def);
void maxKelo_removeAllPredefTracks(MaxKelo *x);
void maxKelo_predefTrackChanged(MaxKelo *x, KeLoTrackDef *def);
KeLoTrackDef *maxKelo_findPredefTrack(MaxKelo *x, int index, t_symbol *name);
int maxKelo_getPredefTrackStatus(MaxKelo *x, int index, t_symbol *name, int anyIndex);
t_symbol *maxKelo_getPredefTrackGui(MaxKelo *x, int index, t_symbol *name);
int maxKelo_comparePredefTrack(MaxKelo *x, KeLoTrackDef *def);
int maxKelo_conformPredefTrack(MaxKelo *x, KeLoTrackDef *def);
// 0, or -2 when memory did not suffice for a track (said): the container
// keeps the others.
int maxKelo_applyPredefTracks(MaxKelo *x, int notify);
// The caller holds the exclusive data lock and the predefined-track mutex.
int maxKelo_applyPredefTrack(MaxKelo *x, KeLoTrackDef *def, int *created);
void maxKelo_clearAllTracks(MaxKelo *x);
void maxKelo_removeAllTracks(MaxKelo *x);

// Tells the clients of a change (KELO_CONTENT_CHANGED ...); a notice that
// memory or a client fails is said as a warning, and nothing is thrown.
void maxKelo_tellChange(MaxKelo *x, int kind, int buffer, int track);

// ---- reading and writing (file result codes: 0 or positive success, negative errors)
// reply: a deferred-call record (kelo/keloDeferred.h) told of the outcome, or none.
struct _keloDeferredCall;
int maxKelo_read(MaxKelo *x, int buffer, int track, t_symbol **file, t_object *msgObject,
                 t_symbol *msgName, long argc, t_atom *argv, int append, int keepTrackData,
                 int notify, struct _keloDeferredCall *reply);
// scope: 0 container, -1 buffer, -2 track (the save dialog's file types).
int maxKelo_write(MaxKelo *x, int buffer, int track, t_symbol **file, int scope,
                  t_object *errorSource, t_symbol *msgName, long argc, t_atom *argv,
                  struct _keloDeferredCall *reply);
// Every track of the selected buffers into a file of its own: "<base>-<track
// name>[-b<buffer>].<ext>" (or "-t<n>" for an unnamed track); names are made
// safe for the file system. A folder as base: "<folder>/<container name>.txt".
// buffer -1: every buffer. The last result.
int maxKelo_writeTracks(MaxKelo *x, int buffer, const char *basePath, t_object *errorSource,
                        t_symbol *msgName, long argc, t_atom *argv,
                        struct _keloDeferredCall *reply);

// ---- the function table (registered in this order)
int maxKelo_xRefOwn(MaxKelo **slot, t_object *client, t_symbol **name);
int maxKelo_xRefSet(MaxKelo **slot, t_object *client, t_symbol *name);
int maxKelo_xRefConnect(MaxKelo **slot, t_object *client, t_symbol *name);
void maxKelo_xEnableNotify(MaxKelo *x, int flag);
void maxKelo_xNotify(MaxKelo *x, int buffer, int track, int kind);
int maxKelo_xGetNumBuffers(MaxKelo *x);
int maxKelo_xGetNumTracks(MaxKelo *x);
int maxKelo_xSetNumBuffers(MaxKelo *x, int n);
void maxKelo_xClearContainer(MaxKelo *x);
void maxKelo_xClearAllContainer(MaxKelo *x);
int maxKelo_xPreDefTrack(MaxKelo *x, int index, t_symbol *name, int cols, int rows, int nonNumType,
                         int timeTagged, int varRows);
int maxKelo_xReDefTrack(MaxKelo *x, int index, t_symbol *name, int cols, int rows, int nonNumType,
                        int timeTagged, int varRows);
int maxKelo_xUnDefTrack(MaxKelo *x, int index, t_symbol *name);
int maxKelo_xAddTrackEmpty(MaxKelo *x, int buffer, t_symbol *name, int capacity, int cols, int rows,
                           int nonNumType, int timeTagged, int varRows);
KeLoTrackSt *maxKelo_xCreateTrackEmpty(void *ignored, int capacity, int cols, int rows,
                                       int nonNumType, int timeTagged, int varRows);
int maxKelo_xReplaceTrack(MaxKelo *x, int buffer, int track, int capacity, int cols, int rows,
                          int nonNumType, int timeTagged, int varRows, int ringSize);
int maxKelo_xRemoveTrack(MaxKelo *x, int track);
int maxKelo_xCropTrack(MaxKelo *x, int buffer, int track, double factor);
int maxKelo_xReadContainer(MaxKelo *x, t_symbol **file, int append);
int maxKelo_xReadBuffer(MaxKelo *x, int buffer, t_symbol **file);
int maxKelo_xReadTrack(MaxKelo *x, int buffer, int track, t_symbol **file, int append);
int maxKelo_xWriteContainer(MaxKelo *x, t_symbol **file);
int maxKelo_xWriteBuffer(MaxKelo *x, int buffer, t_symbol **file);
int maxKelo_xWriteTrack(MaxKelo *x, int buffer, int track, t_symbol **file);
int maxKelo_xSetTrackName(MaxKelo *x, int track, t_symbol *name);
t_symbol *maxKelo_xGetTrackName(MaxKelo *x, int track);
int maxKelo_xGetTrackIndex(MaxKelo *x, t_symbol *name);
int maxKelo_xSetTrackMxColNames(MaxKelo *x, int track, t_symbol **names, int count);
t_symbol *maxKelo_xGetTrackMxColName(MaxKelo *x, int track, int column);
int maxKelo_xGetTrackMxColIndex(MaxKelo *x, int track, t_symbol *name);
KeLoTrackSt *maxKelo_xGetResampledTrack(MaxKelo *x, int buffer, int track, double rate);
int maxKelo_xInsertTrack(MaxKelo *x, int buffer, int index, KeLoTrackSt *track, t_symbol *name);
int maxKelo_xAddTrack(MaxKelo *x, int buffer, KeLoTrackSt *track, t_symbol *name);
KeLoTrackSt *maxKelo_xTryTrack(MaxKelo *x, int buffer, int track);
KeLoTrackSt *maxKelo_xGetTrack(MaxKelo *x, int buffer, int track);
void maxKelo_xTrkListen(KeLoTrackSt *track, void *client, KeLoTrackListenerFn callback);
int maxKelo_xTrkRelease(KeLoTrackSt *track);
int maxKelo_xTrkRetain(KeLoTrackSt *track);
void maxKelo_xTrkClear(KeLoTrackSt *track);
int maxKelo_xTrkInsert(KeLoTrackSt *track, int index, int count, double timeShift);
int maxKelo_xTrkRemove(KeLoTrackSt *track, int index, int count, double timeShift);
void maxKelo_xTrkSetInfo(KeLoTrackSt *track, t_symbol *key, const t_atom *value);
int maxKelo_xTrkGetInfo(KeLoTrackSt *track, t_symbol *key, t_atom *value);
void maxKelo_xTrkClearInfo(KeLoTrackSt *track);
double maxKelo_xTrkSetSampleRate(KeLoTrackSt *track, double hz);
double maxKelo_xTrkSetSamplePeriod(KeLoTrackSt *track, double ms);
void maxKelo_xTrkSetSampleOffset(KeLoTrackSt *track, double ms);
void maxKelo_xTrkSetEndTime(KeLoTrackSt *track, double ms);
void maxKelo_xTrkChanged(KeLoTrackSt *track);
t_symbol *maxKelo_xTrkGetChangedInfo(KeLoTrackSt *track);
int maxKelo_xExtraTypeRegister(t_symbol *name, const void *handlers, long size);
void *maxKelo_xTrkGetUserData(KeLoTrackSt *track);
t_object *maxKelo_xGetBufferTilda(MaxKelo *x, int index);
int maxKelo_xGetBufferInfo(MaxKelo *x, t_symbol *key, t_atom *value, int buffer);
void maxKelo_xSetBufferInfo(MaxKelo *x, t_symbol *key, const t_atom *value, int buffer);
void maxKelo_xSetBufferInfoAtIndex(MaxKelo *x, int position, t_symbol *key, const t_atom *value,
                                   int buffer);

// Library entries of the table.
int maxKelo_insertTrackObject(MaxKelo *x, int buffer, int index, KeLoTrackSt *track,
                              t_symbol *name);
int maxKelo_addTrackObject(MaxKelo *x, int buffer, KeLoTrackSt *track, t_symbol *name);
KeLoTrackSt *maxKelo_getResampledTrack(MaxKelo *x, int buffer, int track, double rate,
                                       int takeLock);
int maxKelo_isTrackResampled(MaxKelo *x, int buffer, int track);
