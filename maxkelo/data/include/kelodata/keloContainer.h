// The container record (buffers x tracks of KeLoTrackSt, names, per-buffer
// info tables, locks) and its operations. The caller holds the data lock
// (keloContainer_lockShared / keloContainer_lockExclusive) around every read
// and change of tracks; structural changes take it exclusively.
#ifndef KELO_CONTAINER_H
#define KELO_CONTAINER_H

#include "kelodata/keloHash.h"
#include "kelodata/keloTrack.h"

struct _keloContainer;

typedef void (*KeLoContainerListenerFn)(void *client, struct _keloContainer *container,
                                        int bufferIndex, int trackIndex, int kind, long extra,
                                        void *extraWord);

// One call of a container's listeners, on its caller's stack and linked from
// the container while it runs: the listener it is calling (null between two).
typedef struct _keloListenerCall {
  pthread_t thread;
  void *client;
  struct _keloListenerCall *next;
} KeLoListenerCallSt;

// A thread holding a container's data lock shared, and its count of takes.
#define KELO_SHARED_HOLDERS 32
typedef struct _keloSharedHolder {
  unsigned long thread;
  int depth;
} KeLoSharedHolderSt;

typedef struct _keloContainerListener {
  void *client;
  KeLoContainerListenerFn callback;
  struct _keloContainerListener *next;
} KeLoContainerListenerSt;

// Symbol array; capacity grows in steps of 16, new entries null.
typedef struct _keloSymbolArray {
  t_symbol **items;
  int capacity;
  int count;
} KeLoSymbolArraySt;

// Per track index, the names of its matrix columns.
typedef struct _keloColNamesArray {
  KeLoSymbolArraySt *items;
  int capacity;
  int count;
} KeLoColNamesArraySt;

struct _keloTrackNameIndex;

// Columns [first, end) of a row of slots (none when end <= first).
typedef struct _keloSlotSpan {
  int first;
  int end;
} KeLoSlotSpan;

typedef struct _keloContainer {
  KeLoTrackSt **tracks; // buffer-major: slot b * trackStride + t
  KeLoSymbolArraySt bufferNames;
  KeLoSymbolArraySt trackNames;
  KeLoColNamesArraySt mxColNames;
  int numBuffers;
  int numTracks;
  int trackCapacity; // slots of the tracks array
  int trackStride;   // slots of one buffer's row, at least numTracks; the rest null
  void *coreData;    // the container core's own; never touched here
  KeLoContainerListenerSt *listeners;
  KeLoRWLock listenerLock;
  // The calls of the listeners running, under the listener lock; every
  // external's copy of this code sees them, so that a removal knows the calls
  // on its own thread from those it waits for.
  KeLoListenerCallSt *listenerCalls;
  KeLoRWLock dataLock;
  KeLoHashArraySt bufferInfos; // one info table per buffer
  KeLoRWLock bufferInfoLock;
  struct _keloTrackNameIndex *trackNameIndex; // name -> first index, beside trackNames
  // Per track index (trackStride of them): the empty track that the index's
  // null slots read as (shared, one reference held here), or null. Slots
  // cost nothing until one is written.
  KeLoTrackSt **emptyTracks;
  long long *emptyTrackBytes; // beside emptyTracks: their storage bytes (-1 past the limit)
  long long emptyBytesTotal; // the empty tracks' storage bytes, summed (those past the limit aside)
  int emptyPastLimit;        // empty tracks whose size is past the limit
  // Per row of the matrix's capacity: the columns outside which its slots are
  // null, so that walks over a row skip what was never written.
  KeLoSlotSpan *rowSpans;
  int slotsMoving; // depth of keloContainer_beginMovingSlots: the spans say nothing meanwhile
  // The thread holding the data lock exclusively (0 for none; atomic), and
  // how often it took the lock since: its own further takes, shared or
  // exclusive, nest (a listener called inside a read may edit).
  unsigned long exclusiveOwner;
  int exclusiveDepth;
  // The threads holding the data lock shared, each with how often it took
  // it (a slot's thread is 0 when free; written only by its own thread, with
  // a compare-and-swap to claim it): a holder that asks for the lock
  // exclusively is refused instead of waiting on itself, whichever
  // external's copy of this code took the shared lock.
  KeLoSharedHolderSt sharedHolders[KELO_SHARED_HOLDERS];
  int sharedHolderCount; // slots claimed (atomic)
} KeLoContainerSt;

#if defined(__x86_64__) && defined(__linux__)
static_assert(offsetof(KeLoContainerSt, numBuffers) == 56, "numBuffers");
static_assert(offsetof(KeLoContainerSt, numTracks) == 60, "numTracks");
#endif

// The slot of (buffer, track), both in range, as it is stored: a null slot
// reads as the index's empty track (keloContainer_at).
inline KeLoTrackSt *&keloContainer_slot(KeLoContainerSt *c, int buffer, int track)
{
  return c->tracks[(size_t)buffer * (size_t)c->trackStride + (size_t)track];
}

// What the slot of (buffer, track), both in range, reads as: its track, or
// for a null slot the index's shared empty track (or null). Read only.
inline KeLoTrackSt *keloContainer_at(KeLoContainerSt *c, int buffer, int track)
{
  KeLoTrackSt *t = __atomic_load_n(&keloContainer_slot(c, buffer, track), __ATOMIC_ACQUIRE);
  return t || !c->emptyTracks ? t : __atomic_load_n(&c->emptyTracks[track], __ATOMIC_ACQUIRE);
}

// Gives every null slot that reads as its index's empty track that track
// (with a reference), and drops the empty tracks: afterwards every slot holds
// what it reads as, and a null slot holds nothing. For operations that move
// slots about (exclusive data lock held).
void keloContainer_fillEmptySlots(KeLoContainerSt *c);

// Around an operation that moves slots about or writes them other than
// through this library (exclusive data lock held): the empty slots are filled
// first, and the rows' spans of written slots are taken anew at the end of
// the outermost one. They nest.
void keloContainer_beginMovingSlots(KeLoContainerSt *c);
void keloContainer_endMovingSlots(KeLoContainerSt *c);

// The columns of a row (in range) outside which its slots are null: [*first, *end).
void keloContainer_rowSpan(const KeLoContainerSt *c, int buffer, int *first, int *end);

// Record set-up: 1 buffer, 0 tracks; 0, or -1 without memory.
int keloContainer_init(KeLoContainerSt *c);
void keloContainer_deinit(KeLoContainerSt *c);
// Releases every slot's track and every empty track, and frees the slot
// matrix (no slots, stride 0); counts, names and tables are the caller's.
void keloContainer_freeSlots(KeLoContainerSt *c);

// Data lock. lock* return the record, or null when refused (then do not
// unlock; nothing is taken for null either). The thread that holds it
// exclusively may take it again, either way, and one that holds it shared may
// take it shared again: each take needs its unlock. Never a wait for ever:
// - a thread holding it shared that asks for it exclusively is refused (the
//   holders are recorded in the record, for every external's copy of this
//   code; with KELO_SHARED_HOLDERS threads holding it shared, another
//   thread's shared take is refused, a try's goes unrecorded: a try's holder
//   does not ask for it exclusively);
// - inside a track listener (keloTrack_changed; it runs under its
//   container's lock, which the holder of this one may wait for) a lock not
//   free at once is refused. (Known per external's copy of this code: the
//   container's methods take the lock in the container's.)
KeLoContainerSt *keloContainer_lockExclusive(KeLoContainerSt *c);
KeLoContainerSt *keloContainer_lockShared(KeLoContainerSt *c);
// Why the last take on this thread was refused.
enum KeLoLockRefusal {
  KELO_LOCK_TAKEN = 0,
  KELO_LOCK_READ_HERE = 1, // exclusive asked by a thread that holds it shared
  KELO_LOCK_BUSY = 2,      // not free at once while this thread holds a container's lock
  KELO_LOCK_READERS = 3,   // shared asked while KELO_SHARED_HOLDERS other threads hold it so
};
int keloContainer_lockRefusal(void);
// Whether the calling thread holds the data lock exclusively.
int keloContainer_isLockedExclusiveHere(const KeLoContainerSt *c);
// The shared lock when it is free at once, else null (then do not unlock).
KeLoContainerSt *keloContainer_tryLockShared(KeLoContainerSt *c);
void keloContainer_unlock(KeLoContainerSt *c);

void keloContainer_callListeners(KeLoContainerSt *c, int kind, int bufferIndex, int trackIndex,
                                 long extra = 0, void *extraWord = nullptr);

// Listeners: added at the head; removed nodes are kept for reuse. They are
// called outside the listener lock, from a copy of the list: a removal returns
// once the calls of the client's listener running on other threads have ended
// (however many threads), and a listener removed during a call (on its
// thread) is not called after. The deinit waits for every other thread's call.
void keloContainer_addListener(KeLoContainerSt *c, void *client, KeLoContainerListenerFn callback);
void keloContainer_removeListener(KeLoContainerSt *c, void *client);

// The track of (buffer, track), the buffer clipped into range (none for a
// track out of range); a slot that holds a shared empty track gets an empty
// track of its own first.
KeLoTrackSt *keloContainer_getTrackByIndex(KeLoContainerSt *c, int buffer, int track);
// The same without clipping: null out of range.
KeLoTrackSt *keloContainer_ownTrack(KeLoContainerSt *c, int buffer, int track);
// The track of (buffer, track) as the slot holds it, the buffer clipped into
// range: it allocates nothing and changes nothing (for readers that may not
// allocate, such as the audio thread). A shared empty track comes as it is,
// an empty track of the slot's kind without owner or place: read it only.
KeLoTrackSt *keloContainer_peekTrack(KeLoContainerSt *c, int buffer, int track);
// keloContainer_peekTrack with a reference taken, never waiting: null when a
// slot is being given a track of its own at that moment, for a shared track
// may be released between the look and the reference otherwise.
KeLoTrackSt *keloContainer_tryRetainTrack(KeLoContainerSt *c, int buffer, int track);
// 1 when the slot holds an empty track that other slots share (an unplaced
// one, never written, until keloContainer_ownTrack gives the slot one of its
// own: a copy, or the very track for the last slot that shares it), else 0.
int keloContainer_isSharedSlot(KeLoContainerSt *c, int buffer, int track);
int keloContainer_addTrack(KeLoContainerSt *c, int buffer, KeLoTrackSt *track, t_symbol *name);

t_symbol *keloContainer_getTrackName(KeLoContainerSt *c, int index);
int keloContainer_setTrackName(KeLoContainerSt *c, int index, t_symbol *name);
int keloContainer_getTrackIndexByName(KeLoContainerSt *c, t_symbol *name);
// To be called after the track names were written other than through
// keloContainer_addTrack or keloContainer_setTrackName (the name lookup then
// rebuilds its index once).
void keloContainer_trackNamesChanged(KeLoContainerSt *c);
t_symbol *keloContainer_getTrackMxColName(KeLoContainerSt *c, int track, int column);
int keloContainer_getTrackMxColIndexByName(KeLoContainerSt *c, int track, t_symbol *name);

int keloContainer_setBufferName(KeLoContainerSt *c, int buffer, t_symbol *name);
t_symbol *keloContainer_getBufferName(KeLoContainerSt *c, int buffer);
KeLoHashSt *keloContainer_getBufferInfoTable(KeLoContainerSt *c, int buffer);
// 1, or 0 for an invalid buffer or when memory did not suffice for a new key.
int keloContainer_setBufferInfo(KeLoContainerSt *c, int buffer, t_symbol *key, const t_atom *value);
void keloContainer_setBufferInfoAtIndex(KeLoContainerSt *c, int buffer, int position, t_symbol *key,
                                        const t_atom *value);
int keloContainer_getBufferInfoAtIndex(KeLoContainerSt *c, int position, t_symbol **key,
                                       t_atom *value, int buffer);

int keloContainer_moveBuffer(KeLoContainerSt *c, int from, int to);
int keloContainer_removeBuffer(KeLoContainerSt *c, int buffer);

// Track reshaping: the track now in the slot (the same one when nothing
// changes), or null (track out of range, or no memory).
KeLoTrackSt *keloContainer_setTrackMaxSize(KeLoContainerSt *c, int buffer, int track, int capacity);
KeLoTrackSt *keloContainer_setTrackMxDimensions(KeLoContainerSt *c, int buffer, int track, int rows,
                                                int cols);
KeLoTrackSt *keloContainer_setTrackMxVarRows(KeLoContainerSt *c, int buffer, int track,
                                             int varRows);
KeLoTrackSt *keloContainer_setTrackNonNumType(KeLoContainerSt *c, int buffer, int track, int type);
KeLoTrackSt *keloContainer_setTrackTimeTagged(KeLoContainerSt *c, int buffer, int track,
                                              int timeTagged);

// Operations the container core builds on (exclusive data lock held).
// Number of buffers afterwards; n <= 0 clears everything, leaving one buffer.
int keloContainer_setNumBuffers(KeLoContainerSt *c, int n);
// 1 when the memory for count more buffers (with empty copies of the last
// buffer's tracks) is there, else 0.
int keloContainer_canAddBuffers(KeLoContainerSt *container, int count);
// 0, or -1 without memory (nothing changed). New slots are null: at an index
// with an empty track they read as it (keloContainer_fillEmptySlots first
// where null must mean no track).
int keloContainer_redimension(KeLoContainerSt *c, int buffers, int tracks);
// Slot capacity for buffers x tracks (rows and row length grow by doubling,
// so that adding buffers or tracks one at a time costs amortised constant
// time a slot); 0, or -1 without memory.
int keloContainer_assureCapacity(KeLoContainerSt *c, int buffers, int tracks);
// Replaces the track at (buffer, index). mode 1: kinds must match (-4
// otherwise); mode -1: the other buffers' tracks are converted to the new kind
// (-1 when a clone fails); mode 0: no check. The place table moves to the new
// track; the old one is released. The index, or -1 for an index out of range.
int keloContainer_replaceTrack(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track,
                               int mode);
// Stores a track (or null: no track) into a slot, releasing the track it
// replaces; 0, or -2 for a buffer or index outside the container.
int keloContainer_setTrack(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track);
// An empty clone of the track for every buffer but one at a new index (one
// clone, the index's empty track, which its null slots read as until one of
// them is asked for); 0 or -1.
int keloContainer_insertEmptyClones(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track);
// Places a track: owner, indices and a retain.
void keloContainer_placeTrack(KeLoContainerSt *c, int buffer, int index, KeLoTrackSt *track);
// Takes a track out of its place (owner cleared, indices -1) and releases it.
void keloContainer_unplaceTrack(KeLoTrackSt *track);
// Clips a buffer index into 0 .. numBuffers - 1.
int keloContainer_clipBuffer(const KeLoContainerSt *c, int buffer);

// Symbol arrays.
int keloSymbolArray_setSize(KeLoSymbolArraySt *a, int n);
void keloSymbolArray_deinit(KeLoSymbolArraySt *a);

#endif
