// Walking, merging, comparing and pruning typed hash tables, and moving
// table arrays. No locks: the caller holds the lock that guards the table.
#pragma once

#include "kelodata/keloHash.h"

// Called per entry in insertion order; returning 0 stops the walk.
typedef int (*KeLoHashVisitFn)(KeLoHashSt *table, const t_atom *key, const t_atom *value,
                               void *userData);

void keloHash_forEach(KeLoHashSt *table, KeLoHashVisitFn callback, void *userData);
// Inserts every source entry in the source's order (equal keys take the source's value);
// 0 when memory did not suffice for one (those before it are in), else 1.
int keloHash_merge(KeLoHashSt *table, const KeLoHashSt *source);
// Keys present in both; each goes into the output (may be null) with a's value.
int keloHash_intersect(const KeLoHashSt *a, const KeLoHashSt *b, KeLoHashSt *out);
// Keys present in both with equal values; each goes into the output with that value.
int keloHash_countEqual(const KeLoHashSt *a, const KeLoHashSt *b, KeLoHashSt *out);
// Keys present in both whose values differ; each goes into the output with a's value.
int keloHash_countDiffering(const KeLoHashSt *a, const KeLoHashSt *b, KeLoHashSt *out);
// Removes every entry whose value equals the atom; the number removed.
int keloHash_removeValue(KeLoHashSt *table, const t_atom *value);
// Frees the array's pointer array (not its tables) and takes over the source's.
void keloHash_takeHashArray(KeLoHashArraySt *array, KeLoHashArraySt *source);
// Stores the table pointer without freeing the one that was there; 0 out of range.
int keloHash_setHashArrayElem(KeLoHashArraySt *array, int position, KeLoHashSt *table);
