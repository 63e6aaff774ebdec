// The track record shared by the container library, the container core and
// every client external (which reads several fields in place, as KeLoTrkSt),
// and the track operations.
//
// The field order and widths of KeLoTrackSt are an interface between
// separately built deliverables: never reorder, insert or resize fields.
#ifndef KELO_TRACK_H
#define KELO_TRACK_H

#include <pthread.h>
#include <stddef.h>
#include <string.h>

#include "ext.h"
#include "kelodata/keloHash.h"
#include "kelodata/keloUserTypes.h"

struct _keloContainer;
struct _keloTrack;

// Change flags (changeFlags bits).
#define KELO_CHANGED_VALUES 0x01
#define KELO_CHANGED_APPENDED 0x02
#define KELO_CHANGED_INSERTED 0x04
#define KELO_CHANGED_REMOVED 0x08
#define KELO_CHANGED_INFO 0x10
#define KELO_CHANGED_SAMPLING 0x20
#define KELO_CHANGED_RINGDROP 0x40
#define KELO_CHANGED_CLEARED 0x100 // set by the container core only

// Lowest sample rate (one frame a day) and lowest sample period.
#define KELO_MIN_SAMPLE_RATE 1.1574074074e-5
#define KELO_MIN_SAMPLE_PERIOD 9.31322575e-7
// Every track with data holds at least this many frames.
#define KELO_MIN_CAPACITY 128

typedef pthread_rwlock_t KeLoRWLock;

typedef void (*KeLoTrackListenerFn)(void *client, struct _keloTrack *track, int bufferIndex,
                                    int trackIndex, int changeFlags);

typedef struct _keloTrackListener {
  void *client;
  KeLoTrackListenerFn callback;
  struct _keloTrackListener *next;
} KeLoTrackListenerSt;

typedef struct _keloTrack {
  int mxRows;                     // 1
  int mxCols;                     // 2
  float *mxData;                  // 3
  int *mxVarRows;                 // 4
  int nonNumType;                 // 5
  void **nonNumerics;             // 6
  int nonNumElements;             // 7
  double *timeTags;               // 8
  double sampleRate;              // 9
  double samplePeriod;            // 10
  double sampleOffset;            // 11
  int maxSize;                    // 12
  int size;                       // 13
  int ringSize;                   // 14
  int ringTail;                   // 15, atomic
  double ringTime;                // 16
  int isRing;                     // 17
  int mxRowsRequested;            // 18
  int mxColsRequested;            // 19
  KeLoHashSt info;                // 20
  KeLoRWLock infoLock;            // 21
  int labelIndexActive;           // 22
  KeLoHashSt labelIndex;          // 23
  KeLoRWLock labelIndexLock;      // 24
  void *nonNumUserData;           // 25
  KeLoTrackListenerSt *listeners; // 26
  KeLoRWLock listenerLock;        // 27
  int notifyHold;                 // 28
  int changeFlags;                // 29
  int pendingSize;                // 30
  int changedFirst;               // 31
  int changedCount;               // 32
  int ringDropped;                // frames a ring's appends overwrote since the record was reset
  t_symbol *changedInfoKey;       // 33
  int refCount;                   // 34, atomic
  struct _keloContainer *owner;   // 35
  union {
    struct {
      int bufferIndex; // 36
      int trackIndex;  // 37
    };
    long long place; // both at once (keloTrack_storePlace, keloTrack_loadPlace)
  };
  KeLoHashSt placeTable;     // 38
  KeLoRWLock placeTableLock; // 39
  void *reserved;            // 40: the track itself in an empty track that slots share
  KeLoRWLock reservedLock;   // 41
} KeLoTrackSt;

typedef KeLoTrackSt KeLoTrkSt;

#if defined(__x86_64__) && defined(__linux__)
static_assert(sizeof(KeLoRWLock) == 56, "reader-writer lock size");
static_assert(sizeof(KeLoHashSt) == 96, "typed table size");
static_assert(offsetof(KeLoTrackSt, mxRows) == 0, "mxRows");
static_assert(offsetof(KeLoTrackSt, mxCols) == 4, "mxCols");
static_assert(offsetof(KeLoTrackSt, mxData) == 8, "mxData");
static_assert(offsetof(KeLoTrackSt, mxVarRows) == 16, "mxVarRows");
static_assert(offsetof(KeLoTrackSt, nonNumType) == 24, "nonNumType");
static_assert(offsetof(KeLoTrackSt, nonNumerics) == 32, "nonNumerics");
static_assert(offsetof(KeLoTrackSt, nonNumElements) == 40, "nonNumElements");
static_assert(offsetof(KeLoTrackSt, timeTags) == 48, "timeTags");
static_assert(offsetof(KeLoTrackSt, sampleRate) == 56, "sampleRate");
static_assert(offsetof(KeLoTrackSt, samplePeriod) == 64, "samplePeriod");
static_assert(offsetof(KeLoTrackSt, sampleOffset) == 72, "sampleOffset");
static_assert(offsetof(KeLoTrackSt, maxSize) == 80, "maxSize");
static_assert(offsetof(KeLoTrackSt, size) == 84, "size");
static_assert(offsetof(KeLoTrackSt, ringSize) == 88, "ringSize");
static_assert(offsetof(KeLoTrackSt, ringTail) == 92, "ringTail");
static_assert(offsetof(KeLoTrackSt, ringTime) == 96, "ringTime");
static_assert(offsetof(KeLoTrackSt, isRing) == 104, "isRing");
static_assert(offsetof(KeLoTrackSt, mxRowsRequested) == 108, "mxRowsRequested");
static_assert(offsetof(KeLoTrackSt, mxColsRequested) == 112, "mxColsRequested");
static_assert(offsetof(KeLoTrackSt, info) == 120, "info");
static_assert(offsetof(KeLoTrackSt, infoLock) == 216, "infoLock");
static_assert(offsetof(KeLoTrackSt, labelIndexActive) == 272, "labelIndexActive");
static_assert(offsetof(KeLoTrackSt, labelIndex) == 280, "labelIndex");
static_assert(offsetof(KeLoTrackSt, labelIndexLock) == 376, "labelIndexLock");
static_assert(offsetof(KeLoTrackSt, nonNumUserData) == 432, "nonNumUserData");
static_assert(offsetof(KeLoTrackSt, listeners) == 440, "listeners");
static_assert(offsetof(KeLoTrackSt, listenerLock) == 448, "listenerLock");
static_assert(offsetof(KeLoTrackSt, notifyHold) == 504, "notifyHold");
static_assert(offsetof(KeLoTrackSt, changeFlags) == 508, "changeFlags");
static_assert(offsetof(KeLoTrackSt, pendingSize) == 512, "pendingSize");
static_assert(offsetof(KeLoTrackSt, changedFirst) == 516, "changedFirst");
static_assert(offsetof(KeLoTrackSt, changedCount) == 520, "changedCount");
static_assert(offsetof(KeLoTrackSt, ringDropped) == 524, "ringDropped (in padding)");
static_assert(offsetof(KeLoTrackSt, changedInfoKey) == 528, "changedInfoKey");
static_assert(offsetof(KeLoTrackSt, refCount) == 536, "refCount");
static_assert(offsetof(KeLoTrackSt, owner) == 544, "owner");
static_assert(offsetof(KeLoTrackSt, bufferIndex) == 552, "bufferIndex");
static_assert(offsetof(KeLoTrackSt, trackIndex) == 556, "trackIndex");
static_assert(offsetof(KeLoTrackSt, place) == 552, "place");
static_assert(offsetof(KeLoTrackSt, placeTable) == 560, "placeTable");
static_assert(offsetof(KeLoTrackSt, placeTableLock) == 656, "placeTableLock");
static_assert(offsetof(KeLoTrackSt, reserved) == 712, "reserved");
static_assert(offsetof(KeLoTrackSt, reservedLock) == 720, "reservedLock");
static_assert(sizeof(KeLoTrackSt) == 776, "KeLoTrackSt size");
#endif

// The size, ring head (ringTail) and ring time of a track are read in place
// by the audio thread of the synthesis externals while the main thread edits
// the track: they are written with atomic stores.
inline void keloTrack_storeRingTime(KeLoTrackSt *t, double ms)
{
  __atomic_store(&t->ringTime, &ms, __ATOMIC_RELEASE);
}
inline void keloTrack_storeSize(KeLoTrackSt *t, int n)
{
  __atomic_store_n(&t->size, n, __ATOMIC_RELEASE);
}

// A track's place (bufferIndex, trackIndex) changes where its container is
// edited, under the container's write lock, and is read without that lock
// where a change of the track is told (keloTrack_changed), on the thread that
// edits the track: a follower on the scheduler thread edits its retained
// tracks while the main thread reads a file into their container or moves its
// tracks. Both indices are one atomic word: every store goes through
// keloTrack_storePlace and a reader without the container's lock loads them
// with keloTrack_loadPlace, so that a change told meanwhile names the place
// before or after, or none, never half of each. Readers under the container's
// lock may read the fields themselves.
typedef struct _keloTrackPlace {
  int buffer;
  int track;
} KeLoTrackPlace;
static_assert(sizeof(KeLoTrackPlace) == sizeof(long long) && __atomic_always_lock_free(8, 0) &&
                  offsetof(KeLoTrackSt, place) % sizeof(long long) == 0,
              "a place is one aligned atomic word");

inline void keloTrack_storePlace(KeLoTrackSt *t, int buffer, int track)
{
  const KeLoTrackPlace p = {buffer, track};
  long long word;
  memcpy(&word, &p, sizeof word);
  __atomic_store_n(&t->place, word, __ATOMIC_RELAXED);
}
inline KeLoTrackPlace keloTrack_loadPlace(const KeLoTrackSt *t)
{
  const long long word = __atomic_load_n(&t->place, __ATOMIC_RELAXED);
  KeLoTrackPlace p;
  memcpy(&p, &word, sizeof p);
  return p;
}
// One index changed, the other kept (the writer holds the container's write
// lock, so nothing else stores the place meanwhile).
inline void keloTrack_storeBufferIndex(KeLoTrackSt *t, int buffer)
{
  keloTrack_storePlace(t, buffer, keloTrack_loadPlace(t).track);
}
inline void keloTrack_storeTrackIndex(KeLoTrackSt *t, int track)
{
  keloTrack_storePlace(t, keloTrack_loadPlace(t).buffer, track);
}

// A reader on another thread (a player's audio) may hold the values block of
// a track (mxData): while it does, an edit that would move, rotate, reallocate
// or free those frames gives the track a copy first, and the block lives on,
// unchanged, until its last holder releases it. Appended frames and values
// set in place still go to the held block. Returns the block held (null:
// none). Both are called where the track's edits are (the main thread);
// neither blocks.
float *keloTrack_holdValues(KeLoTrackSt *track);
void keloTrack_releaseValues(float *values);

// Creation, copying, lifetime.
KeLoTrackSt *keloTrack_createEmpty(int capacity, int rows, int cols, int nonNumType, int timeTagged,
                                   int varRows);
KeLoTrackSt *keloTrack_createEmptyRing(int capacity, int ringSize, int rows, int cols,
                                       int nonNumType, int timeTagged, int varRows);
KeLoTrackSt *keloTrack_cloneEmpty(KeLoTrackSt *track);
KeLoTrackSt *keloTrack_cloneModified(KeLoTrackSt *track, int capacity, int rows, int cols,
                                     int nonNumType, int timeTagged, int varRows, int ringSize);
void keloTrack_delete(KeLoTrackSt *track);
int keloTrack_retain(KeLoTrackSt *track);
int keloTrack_release(KeLoTrackSt *track);
int keloTrack_checkKind(const KeLoTrackSt *a, const KeLoTrackSt *b);
// 1 when `empty` (a shared empty track: one that nobody writes) is, field
// for field, the empty track keloTrack_cloneEmpty would make of `src`, and
// that clone would change nothing in `src`; else 0 (also when it cannot
// tell: rings, user-type data, info values other than numbers and symbols).
int keloTrack_isEmptyCopyOf(const KeLoTrackSt *empty, const KeLoTrackSt *src);

// Number of storage frames (capacity plus ring spare frames).
int keloTrack_getStorageSize(const KeLoTrackSt *track);
// Values of one frame (rows x columns), 0 for a track without values.
int keloTrack_getValuesPerFrame(const KeLoTrackSt *track);
// Bytes of the storage of a track of that kind (a clone's), -1 past what one
// request may take.
long long keloTrack_getStorageBytes(const KeLoTrackSt *track);

// Size and frames; indices are logical frame indices.
int keloTrack_setSize(KeLoTrackSt *track, int n);
int keloTrack_append(KeLoTrackSt *track, int n);
int keloTrack_insert(KeLoTrackSt *track, int index, int n, double timeShift);
int keloTrack_remove(KeLoTrackSt *track, int index, int n, double timeShift);
int keloTrack_copySegment(KeLoTrackSt *track, int dstIndex, int srcIndex, int n, double timeShift);
// valsPerFrame -1: rows x columns. timeTags may be null.
void keloTrack_ringAppend(KeLoTrackSt *track, const double *timeTags, const float *values,
                          int valsPerFrame, int numFrames, int accumulate);
void keloTrack_resetRingOnly(KeLoTrackSt *track);
int keloTrack_getIndexInRing(const KeLoTrackSt *track, int index);

// Values, time and sampling.
float keloTrack_setMatrixElement(KeLoTrackSt *track, int frame, int row, int col, float value);
float keloTrack_getMatrixElement(const KeLoTrackSt *track, int frame, int row, int col);
double keloTrack_setTimeTag(KeLoTrackSt *track, int frame, double time);
double keloTrack_getTimeTag(const KeLoTrackSt *track, int frame);
double keloTrack_getTime(const KeLoTrackSt *track, int frame);
double keloTrack_getDuration(const KeLoTrackSt *track, int durationColumn);
int keloTrack_getCurrentIndex(const KeLoTrackSt *track, int hint, double time);
double keloTrack_geFrameMedianInterval(const KeLoTrackSt *track);
// Both return the new sample rate.
double keloTrack_setSampleRate(KeLoTrackSt *track, double hz);
double keloTrack_setSamplePeriod(KeLoTrackSt *track, double ms);
void keloTrack_setSampleOffset(KeLoTrackSt *track, double ms);

// Info table: symbol keys, typed values. setInfo: 1, or 0 when memory did
// not suffice for a new key (nothing changed).
int keloTrack_setInfo(KeLoTrackSt *track, t_symbol *key, const t_atom *value);
void keloTrack_setInfoAtIndex(KeLoTrackSt *track, int position, t_symbol *key, const t_atom *value);
int keloTrack_getInfo(KeLoTrackSt *track, t_symbol *key, t_atom *value);
int keloTrack_getInfoAtIndex(KeLoTrackSt *track, int position, t_symbol **key, t_atom *value);
int keloTrack_getInfoSymbol(KeLoTrackSt *track, t_symbol *key, t_symbol **symbol);

// Change publication.
void keloTrack_changed(KeLoTrackSt *track);
// Whether a track listener's call (of keloTrack_changed) runs on this thread.
int keloTrack_listenersRunHere(void);
void keloTrack_changedSilently(KeLoTrackSt *track);
void keloTrack_changedReset(KeLoTrackSt *track);
void keloTrack_addListener(KeLoTrackSt *track, void *client, KeLoTrackListenerFn callback);
void keloTrack_removeListener(KeLoTrackSt *track, void *client);

// Non-numeric elements (the accessors serve one element per frame).
int keloTrack_hasNonNumericSymbol(const KeLoTrackSt *track);
t_symbol *keloTrack_getNonNumericSymbol(KeLoTrackSt *track, int frame);
void keloTrack_setNonNumericSymbol(KeLoTrackSt *track, int frame, t_symbol *symbol);
void keloTrack_setLabel(KeLoTrackSt *track, int frame, t_symbol *label);
void *keloTrack_getNonNumericUserData(const KeLoTrackSt *track);
void keloTrack_sendNonNumericMessage(KeLoTrackSt *track, void *sender, t_symbol *msg, long argc,
                                     t_atom *argv);
// The same for callers that pass a frame index in place of the sender (not used).
void keloTrack_sendNonNumericMessage(KeLoTrackSt *track, int frame, t_symbol *msg, long argc,
                                     t_atom *argv);

#endif
