// Typed hash table: chained buckets with typed-atom keys and values, entries
// kept in insertion order so that they can be listed and addressed by
// position; and a growable array of such tables (one per container buffer).
#ifndef KELO_HASH_H
#define KELO_HASH_H

#include "ext.h"
#include "ext_atomic.h"

// Tags of typed atoms beyond the Max atom types (A_NOTHING .. A_OBJ):
// the payload points to a record whose first member is a char pointer.
#define KELO_ATOM_TEXT 99

typedef struct _keloHashEntry {
  t_atom key;
  t_atom value;
  struct _keloHashEntry *bucketNext; // next entry of the same bucket
  struct _keloHashEntry *orderNext;  // next in insertion order (the end sentinel after the last)
  struct _keloHashEntry *orderPrev;  // previous in insertion order (null for the first)
} KeLoHashEntrySt;

typedef struct _keloHash {
  int numBuckets;
  int numEntries;
  int growLimit;
  t_int32_atomic cursorBusy; // in the padding: held by the reader that moves the cursor
  KeLoHashEntrySt **buckets;
  KeLoHashEntrySt *first; // the end sentinel when empty
  KeLoHashEntrySt *last;  // null when empty
  // Terminates the insertion order; the table is not relocatable. It holds
  // no key or value: their payloads keep the cursor, the position and the
  // entry (null when unknown) last reached by position, so that a walk by
  // position steps from there.
  KeLoHashEntrySt end;
} KeLoHashSt;

typedef struct _keloHashArray {
  KeLoHashSt **tables;
  int capacity;
  int count;
} KeLoHashArraySt;

// Size class 1: 7 buckets, 2: 101, 3: 1031, others 101. 1, or 0 without memory.
int keloHash_init(KeLoHashSt *table, int sizeClass);
void keloHash_clear(KeLoHashSt *table);
void keloHash_deinit(KeLoHashSt *table);
// Replaces the destination's entries by the source's, unless the source is
// empty: 1, or 0 when memory did not suffice for an entry (the destination
// then holds part of them).
int keloHash_copy(KeLoHashSt *dst, const KeLoHashSt *src);
// The same, the entries moved: allocates nothing, and the source is left
// empty (with the destination's bucket array).
void keloHash_move(KeLoHashSt *dst, KeLoHashSt *src);
// 1 when an equal key existed (its value replaced, position kept), else 0.
int keloHash_insert(KeLoHashSt *table, const t_atom *key, const t_atom *value);
int keloHash_get(const KeLoHashSt *table, const t_atom *key, t_atom *value);
// Key or value out may be null.
int keloHash_getByIndex(const KeLoHashSt *table, int position, t_atom *key, t_atom *value);
// Another entry holding the new key is removed, so that keys stay unique.
int keloHash_setAtIndex(KeLoHashSt *table, int position, const t_atom *key, const t_atom *value);
int keloHash_remove(KeLoHashSt *table, const t_atom *key);
int keloHash_getNumEntries(const KeLoHashSt *table);

// Key helpers.
unsigned int keloHash_hashKey(const t_atom *key);
int keloHash_keysEqual(const t_atom *a, const t_atom *b);

void keloHash_initHashArray(KeLoHashArraySt *array);
void keloHash_clearHashArray(KeLoHashArraySt *array);
void keloHash_deinitHashArray(KeLoHashArraySt *array);
int keloHash_assureHashArrayMaxSize(KeLoHashArraySt *array, int n);
int keloHash_setHashArraySize(KeLoHashArraySt *array, int n);
void keloHash_insertHashArrayElem(KeLoHashArraySt *array, int position, KeLoHashSt *table);
void keloHash_removeHashArrayElems(KeLoHashArraySt *array, int position, int n);
void keloHash_moveHashArrayElem(KeLoHashArraySt *array, int from, int to);
KeLoHashSt *keloHash_getHashArrayElem(const KeLoHashArraySt *array, int position);
// A new table record initialised with the size class, or null; and its release.
KeLoHashSt *keloHash_new(int sizeClass);
void keloHash_delete(KeLoHashSt *table);

#endif
