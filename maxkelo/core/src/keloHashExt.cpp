/*
 * Whole-table work on top of the basic hash calls: comparing, merging, visiting, removing by value
 * and flattening into atoms, plus two operations on arrays of tables. The walks follow orderNext
 * from first and stop at null or at the table's own end entry. Comparisons share one walk that
 * differs only in its mode.
 */
#include "kelocore/keloHashExt.h"

#include <cstdlib>

#include "ext_sysmem.h"
#include "keloCoreInternal.h"

namespace {

enum CompareMode { kPresent, kEqual, kDiffering };

// Counts the keys held by both tables that pass the mode: kPresent looks at the key alone, the
// other two also compare the values. The count does not depend on out, which may be null.
int compareTables(const KeLoHashSt *a, const KeLoHashSt *b, KeLoHashSt *out, CompareMode mode)
{
  if (!a || !b)
    return 0;
  // Walk the smaller table so that the cost follows it; a when the counts are equal.
  bool walkA = a->numEntries <= b->numEntries;
  const KeLoHashSt *walked = walkA ? a : b;
  const KeLoHashSt *other = walkA ? b : a;
  int count = 0;
  for (const KeLoHashEntrySt *e = walked->first; e && e != &walked->end; e = e->orderNext) {
    t_atom found;
    if (!keloHash_get(other, &e->key, &found))
      continue;
    // Back in a/b order whichever table is walked, so out gets a's value: for x=1 in a and x=2 in
    // b, kDiffering stores x=1.
    const t_atom &va = walkA ? e->value : found;
    const t_atom &vb = walkA ? found : e->value;
    bool equal = keloHash_keysEqual(&va, &vb) != 0;
    if ((mode == kEqual && !equal) || (mode == kDiffering && equal))
      continue;
    ++count;
    if (out)
      keloHash_insert(out, &e->key, &va);
  }
  return count;
}

} // namespace

void keloHash_forEach(KeLoHashSt *table, KeLoHashVisitFn callback, void *userData)
{
  if (!table || !callback)
    return;
  KeLoHashEntrySt *e = table->first;
  while (e && e != &table->end) {
    // Read before the call, so the callback may remove the entry it is given; a zero return ends
    // the walk.
    KeLoHashEntrySt *next = e->orderNext;
    if (!callback(table, &e->key, &e->value, userData))
      return;
    e = next;
  }
}

// On a 0 return, the entries merged so far stay in table.
int keloHash_merge(KeLoHashSt *table, const KeLoHashSt *source)
{
  if (!table || !source || table == source)
    return 1;
  for (const KeLoHashEntrySt *e = source->first; e && e != &source->end; e = e->orderNext) {
    const int before = table->numEntries;
    // 0 from the insert: a new entry, unless memory did not suffice for it.
    if (!keloHash_insert(table, &e->key, &e->value) && table->numEntries == before)
      return 0;
  }
  return 1;
}

int keloHash_intersect(const KeLoHashSt *a, const KeLoHashSt *b, KeLoHashSt *out)
{
  return compareTables(a, b, out, kPresent);
}

int keloHash_countEqual(const KeLoHashSt *a, const KeLoHashSt *b, KeLoHashSt *out)
{
  return compareTables(a, b, out, kEqual);
}

int keloHash_countDiffering(const KeLoHashSt *a, const KeLoHashSt *b, KeLoHashSt *out)
{
  return compareTables(a, b, out, kDiffering);
}

int keloHash_removeValue(KeLoHashSt *table, const t_atom *value)
{
  if (!table || !value)
    return 0;
  int removed = 0;
  KeLoHashEntrySt *e = table->first;
  while (e && e != &table->end) {
    KeLoHashEntrySt *next = e->orderNext;
    if (keloHash_keysEqual(&e->value, value)) {
      // A copy, so the key passed does not point into the entry being removed.
      t_atom key = e->key;
      removed += keloHash_remove(table, &key);
    }
    e = next;
  }
  return removed;
}

void keloHash_takeHashArray(KeLoHashArraySt *array, KeLoHashArraySt *source)
{
  if (!array || !source || array == source)
    return;
  // Frees only the pointer block, not the tables it points to. Emptying source afterwards leaves
  // the block with one owner.
  free(array->tables);
  array->tables = source->tables;
  array->capacity = source->capacity;
  array->count = source->count;
  source->tables = nullptr;
  source->capacity = 0;
  source->count = 0;
}

int keloHash_setHashArrayElem(KeLoHashArraySt *array, int position, KeLoHashSt *table)
{
  if (!array || position < 0 || position >= array->count)
    return 0;
  // The pointer that stood here is overwritten, not released.
  array->tables[position] = table;
  return 1;
}

int keloHash_infoAtoms(KeLoHashSt *table, long *count, t_atom **atoms)
{
  int n = table ? keloHash_getNumEntries(table) : 0;
  int result = 0;
  // An empty or null table resets both outputs and returns 0. A caller's own non-empty list is
  // left untouched, also with 0.
  if (n <= 0) {
    *count = 0;
    *atoms = nullptr;
  } else if (*count == 0 || !*atoms) {
    // Keys and values alternate: 3 entries give 6 atoms, with entry 1 at 2 and 3.
    t_atom *a =
        reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom) * 2 * static_cast<size_t>(n)));
    if (!a) {
      *count = 0;
    } else {
      for (int i = 0; i < n; ++i) {
        t_atom key, value;
        keloHash_getByIndex(table, i, &key, &value);
        a[2 * i] = key;
        if (value.a_type >= A_LONG && value.a_type <= A_OBJ)
          a[2 * i + 1] = value;
        else
          a[2 * i + 1].a_type = A_NOTHING;
      }
      *atoms = a;
      *count = 2 * n;
      result = 1;
    }
  }
  return result;
}
