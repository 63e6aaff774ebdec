/*
 * Keeps a hash table of atoms that also remembers insertion order, and resizable arrays of
 * pointers to such tables. Each entry sits in two chains: a singly linked bucket chain, walked to
 * find a key, and a doubly linked order chain, walked to find a position, to copy or to clear. The
 * order chain ends at a sentinel inside the table, whose spare payloads hold a cursor that
 * shortens repeated access by position. A table has to be initialized before use; changes need
 * exclusive access, while readers share the cursor through an atomic flag.
 */
#include "kelodata/keloHash.h"

#include "kelodata/keloSize.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Must stay ascending, because grow takes the first one above the current bucket count. A table
// that starts with 101 buckets, which is not listed, goes to 127.
const int kPrimes[] = {7,      17,      31,      67,      127,     257,      521,     1031,
                       2053,   4099,    8191,    16411,   32771,   65537,    131071,  262147,
                       524287, 1048583, 2097169, 4194319, 8388617, 16777259, 33554467};

// The atom holds only the record's address, and the text is reached through the record's first
// pointer. The record of a text key therefore has to stay alive and unchanged while its entry is
// in a table, since growth and removal hash it again.
const char *atomText(const t_atom *a)
{
  const void *rec = a->a_w.w_obj;
  if (!rec)
    return nullptr;
  return *static_cast<const char *const *>(rec);
}

// Gives only the starting size. With the limit at three quarters, 7 buckets grow at the 5th entry,
// 101 at the 75th and 1031 at the 773rd.
int bucketsForClass(int sizeClass)
{
  switch (sizeClass) {
  case 1:
    return 7;
  case 3:
    return 1031;
  default:
    return 101;
  }
}

KeLoHashEntrySt *findEntry(const KeLoHashSt *t, const t_atom *key)
{
  // This also keeps the modulo below from dividing by zero in a table without buckets.
  if (!t->buckets || t->numEntries == 0)
    return nullptr;
  unsigned int b = keloHash_hashKey(key) % (unsigned int)t->numBuckets;
  for (KeLoHashEntrySt *e = t->buckets[b]; e; e = e->bucketNext)
    if (keloHash_keysEqual(&e->key, key))
      return e;
  return nullptr;
}

// Finds the chain by hashing the entry's own key, so it has to run before that key is overwritten.
void unlinkFromBucket(KeLoHashSt *t, KeLoHashEntrySt *entry)
{
  unsigned int b = keloHash_hashKey(&entry->key) % (unsigned int)t->numBuckets;
  KeLoHashEntrySt **p = &t->buckets[b];
  while (*p && *p != entry)
    p = &(*p)->bucketNext;
  if (*p)
    *p = entry->bucketNext;
  entry->bucketNext = nullptr;
}

void linkAtBucketEnd(KeLoHashSt *t, KeLoHashEntrySt *entry)
{
  unsigned int b = keloHash_hashKey(&entry->key) % (unsigned int)t->numBuckets;
  KeLoHashEntrySt **p = &t->buckets[b];
  while (*p)
    p = &(*p)->bucketNext;
  entry->bucketNext = nullptr;
  *p = entry;
}

// The cursor, kept in the end sentinel's key and value payloads.
KeLoHashEntrySt *cursorEntry(const KeLoHashSt *t)
{
  return reinterpret_cast<KeLoHashEntrySt *>(t->end.value.a_w.w_obj);
}

// Has a meaning only while cursorEntry is not null.
int cursorPosition(const KeLoHashSt *t)
{
  return (int)t->end.key.a_w.w_long;
}

void setCursor(KeLoHashSt *t, KeLoHashEntrySt *e, int position)
{
  t->end.value.a_w.w_obj = reinterpret_cast<t_object *>(e);
  t->end.key.a_w.w_long = position;
}

// Before e leaves the order (writers hold the table alone): a cursor on e
// moves to the entry that takes its position; one elsewhere may have lost its
// position, and one on the last entry has none to move to: dropped.
void leaveCursor(KeLoHashSt *t, const KeLoHashEntrySt *e)
{
  KeLoHashEntrySt *c = cursorEntry(t);
  if (c == e && e->orderNext != &t->end)
    setCursor(t, e->orderNext, cursorPosition(t));
  else if (c)
    setCursor(t, nullptr, 0);
}

// Leaves the bucket chain, the entry count and the freeing to the caller. The first entry has a
// null orderPrev, and the last one's orderNext is the sentinel, so at either end the table's first
// or last is updated instead of a neighbour.
void unlinkFromOrder(KeLoHashSt *t, KeLoHashEntrySt *e)
{
  leaveCursor(t, e);
  if (e->orderPrev)
    e->orderPrev->orderNext = e->orderNext;
  else
    t->first = e->orderNext;
  if (e->orderNext != &t->end)
    e->orderNext->orderPrev = e->orderPrev;
  else
    t->last = e->orderPrev;
}

void grow(KeLoHashSt *t)
{
  int next = kPrimes[sizeof(kPrimes) / sizeof(kPrimes[0]) - 1];
  for (int p : kPrimes)
    if (p > t->numBuckets) {
      next = p;
      break;
    }
  // At the largest prime the table keeps its size, and further entries only lengthen the chains.
  if (next <= t->numBuckets)
    return;
  auto **nb = static_cast<KeLoHashEntrySt **>(calloc((size_t)next, sizeof(KeLoHashEntrySt *)));
  if (!nb)
    return; // keep the old buckets: the table stays usable, only slower
  for (int i = 0; i < t->numBuckets; ++i) {
    KeLoHashEntrySt *e = t->buckets[i];
    while (e) {
      KeLoHashEntrySt *n = e->bucketNext;
      // A bucket depends on the bucket count, so each entry is placed anew. The nodes themselves
      // stay where they are, which keeps the order chain and the cursor valid. Pushing at the head
      // can reverse a chain, but lookups do not depend on the order within it.
      unsigned int b = keloHash_hashKey(&e->key) % (unsigned int)next;
      e->bucketNext = nb[b];
      nb[b] = e;
      e = n;
    }
  }
  free(t->buckets);
  t->buckets = nb;
  t->numBuckets = next;
  t->growLimit = (int)(next * 0.75);
}

// Steps along the insertion order from e, at position from, to position to.
KeLoHashEntrySt *stepTo(KeLoHashEntrySt *e, int from, int to)
{
  for (; from < to; ++from)
    e = e->orderNext;
  for (; from > to; --from)
    e = e->orderPrev;
  return e;
}

// Positions this near an end are reached from it, the cursor left alone.
const int kNearEnd = 8;

// The entry at a position, reached from the nearer end or from the cursor
// when it is nearer still; the cursor is left there. The table is const to
// its readers but for the cursor, which only the holder of its flag touches.
KeLoHashEntrySt *entryAt(const KeLoHashSt *table, int position)
{
  if (position < 0 || position >= table->numEntries)
    return nullptr;
  auto *t = const_cast<KeLoHashSt *>(table);
  const int last = t->numEntries - 1;
  // With 100 entries, position 60 is 39 steps from the last and 60 from the first, so the walk
  // starts at the last. A cursor at 58 would cut it to 2 steps.
  const bool fromFirst = position <= last - position;
  KeLoHashEntrySt *e = fromFirst ? t->first : t->last;
  int from = fromFirst ? 0 : last;
  // The near-end test comes first, so that a short walk never takes the flag. A reader that finds
  // the flag taken does not wait, but walks from the end.
  if (std::abs(from - position) <= kNearEnd || !ATOMIC_COMPARE_SWAP32(0, 1, &t->cursorBusy))
    return stepTo(e, from, position); // near an end, or another reader has the cursor
  KeLoHashEntrySt *c = cursorEntry(t);
  if (c && std::abs(cursorPosition(t) - position) < std::abs(from - position)) {
    e = c;
    from = cursorPosition(t);
  }
  e = stepTo(e, from, position);
  // Stored before the flag is released, so that the next holder sees an entry and a position that
  // belong together.
  setCursor(t, e, position);
  ATOMIC_DECREMENT(&t->cursorBusy);
  return e;
}

} // namespace

// Keys that keloHash_keysEqual calls equal have to hash alike, or a lookup would search the wrong
// bucket. The reverse is not needed.
unsigned int keloHash_hashKey(const t_atom *key)
{
  switch (key->a_type) {
  case A_LONG:
    return (unsigned int)(uint64_t)key->a_w.w_long;
  case A_FLOAT: {
    // The negated test sends NaN here too, as it fails both comparisons.
    double f = key->a_w.w_float;
    // out-of-range floats have no defined conversion; give them one bucket
    if (!(f > -9.2e18 && f < 9.2e18))
      return 0;
    // The fraction is cut off: 2.2 and 2.9 share a bucket with the integer 2, and
    // keloHash_keysEqual tells them apart.
    return (unsigned int)(uint64_t)(int64_t)f;
  }
  case A_SYM:
  case A_OBJ:
    return (unsigned int)((uintptr_t)key->a_w.w_obj >> 3);
  case KELO_ATOM_TEXT: {
    unsigned int h = 0;
    const char *s = atomText(key);
    // The text "ab" gives 2 * 97 + 98 = 292. Long texts wrap around, which unsigned arithmetic
    // allows.
    if (s)
      for (; *s; ++s)
        h = 2u * h + (unsigned int)(unsigned char)*s;
    return h;
  }
  default:
    return 0;
  }
}

int keloHash_keysEqual(const t_atom *a, const t_atom *b)
{
  // Types are compared first, so the integer 1 and the float 1.0 are two different keys.
  if (a->a_type != b->a_type)
    return 0;
  switch (a->a_type) {
  case A_NOTHING:
    return 1;
  case A_LONG:
    return a->a_w.w_long == b->a_w.w_long;
  case A_FLOAT:
    return a->a_w.w_float == b->a_w.w_float;
  case A_SYM:
  case A_OBJ:
    return a->a_w.w_obj == b->a_w.w_obj;
  case KELO_ATOM_TEXT: {
    const char *sa = atomText(a), *sb = atomText(b);
    // A missing text equals only another missing text, not an empty one.
    if (!sa || !sb)
      return sa == sb;
    return strcmp(sa, sb) == 0;
  }
  default:
    return 0;
  }
}

int keloHash_init(KeLoHashSt *t, int sizeClass)
{
  memset(t, 0, sizeof(*t));
  // An empty table's first is its own sentinel. As this address lies inside the struct, a table
  // must not be copied or relocated byte by byte; keloHash_move repairs the link.
  t->first = &t->end;
  t->end.orderNext = nullptr;
  int n = bucketsForClass(sizeClass);
  t->buckets = static_cast<KeLoHashEntrySt **>(calloc((size_t)n, sizeof(KeLoHashEntrySt *)));
  if (!t->buckets)
    return 0;
  t->numBuckets = n;
  t->growLimit = (int)(n * 0.75);
  return 1;
}

void keloHash_clear(KeLoHashSt *t)
{
  if (t->numEntries == 0 && t->first == &t->end)
    return;
  KeLoHashEntrySt *e = t->first;
  while (e && e != &t->end) {
    KeLoHashEntrySt *n = e->orderNext;
    free(e);
    e = n;
  }
  // The bucket heads still point to the freed entries. The array itself is kept at its grown size
  // for reuse.
  if (t->buckets)
    memset(t->buckets, 0, sizeof(KeLoHashEntrySt *) * (size_t)t->numBuckets);
  t->first = &t->end;
  t->last = nullptr;
  t->numEntries = 0;
  setCursor(t, nullptr, 0);
}

void keloHash_deinit(KeLoHashSt *t)
{
  keloHash_clear(t);
  free(t->buckets);
  t->buckets = nullptr;
  t->numBuckets = 0;
  t->growLimit = 0;
}

// Replaces the contents of dst, except that an empty source leaves them as they are. When memory
// runs out it returns 0, and dst keeps the entries copied so far.
int keloHash_copy(KeLoHashSt *dst, const KeLoHashSt *src)
{
  if (dst == src || src->numEntries == 0)
    return 1;
  keloHash_clear(dst);
  // The source's keys are distinct: each insert adds an entry, or memory
  // did not suffice for it.
  for (const KeLoHashEntrySt *e = src->first; e && e != &src->end; e = e->orderNext) {
    const int before = dst->numEntries;
    if (!keloHash_insert(dst, &e->key, &e->value) && dst->numEntries == before)
      return 0;
  }
  return 1;
}

void keloHash_move(KeLoHashSt *dst, KeLoHashSt *src)
{
  if (dst == src || src->numEntries == 0)
    return;
  keloHash_clear(dst);
  // The entries keep their chains: the bucket arrays change places.
  std::swap(dst->buckets, src->buckets);
  std::swap(dst->numBuckets, src->numBuckets);
  std::swap(dst->growLimit, src->growLimit);
  dst->numEntries = src->numEntries;
  dst->first = src->first;
  dst->last = src->last;
  // The last entry still points to the sentinel of src, where a walk over dst would never meet its
  // own end.
  dst->last->orderNext = &dst->end;
  src->numEntries = 0;
  src->first = &src->end;
  src->last = nullptr;
  // The old cursor points to an entry that now belongs to dst.
  setCursor(src, nullptr, 0);
}

// Returns 1 only when the key was present and its value was replaced. A new entry gives 0, as does
// a failure, so a caller has to compare the entry count to tell them apart, as keloHash_copy does.
// New entries go to the end, so existing positions and the cursor stay valid.
int keloHash_insert(KeLoHashSt *t, const t_atom *key, const t_atom *value)
{
  if (!t->buckets || !key)
    return 0;
  KeLoHashEntrySt *e = findEntry(t, key);
  if (e) {
    if (value)
      e->value = *value;
    else
      memset(&e->value, 0, sizeof(t_atom));
    return 1;
  }
  // The zeroed memory already serves as the value when none is given.
  e = static_cast<KeLoHashEntrySt *>(calloc(1, sizeof(KeLoHashEntrySt)));
  if (!e)
    return 0;
  e->key = *key;
  if (value)
    e->value = *value;
  linkAtBucketEnd(t, e);
  e->orderNext = &t->end;
  e->orderPrev = t->last;
  if (t->last)
    t->last->orderNext = e;
  else
    t->first = e;
  t->last = e;
  t->numEntries++;
  if (t->numEntries >= t->growLimit)
    grow(t);
  return 0;
}

int keloHash_get(const KeLoHashSt *t, const t_atom *key, t_atom *value)
{
  if (!key)
    return 0;
  const KeLoHashEntrySt *e = findEntry(t, key);
  if (!e)
    return 0;
  if (value)
    *value = e->value;
  return 1;
}

int keloHash_getByIndex(const KeLoHashSt *t, int position, t_atom *key, t_atom *value)
{
  const KeLoHashEntrySt *e = entryAt(t, position);
  if (!e)
    return 0;
  if (key)
    *key = e->key;
  if (value)
    *value = e->value;
  return 1;
}

// Replaces key and value in place, so the entry keeps its place in the order. If another entry
// holds the key, that one is removed; when it came earlier, the replaced entry ends up one
// position lower.
int keloHash_setAtIndex(KeLoHashSt *t, int position, const t_atom *key, const t_atom *value)
{
  KeLoHashEntrySt *e = entryAt(t, position);
  if (!e || !key)
    return 0;
  KeLoHashEntrySt *other = findEntry(t, key);
  if (other && other != e) {
    unlinkFromBucket(t, other);
    unlinkFromOrder(t, other);
    free(other);
    t->numEntries--;
  }
  // The entry changes buckets with its key: out under the old hash, in again under the new one.
  unlinkFromBucket(t, e);
  e->key = *key;
  if (value)
    e->value = *value;
  else
    memset(&e->value, 0, sizeof(t_atom));
  linkAtBucketEnd(t, e);
  return 1;
}

int keloHash_remove(KeLoHashSt *t, const t_atom *key)
{
  if (!key)
    return 0;
  KeLoHashEntrySt *e = findEntry(t, key);
  if (!e)
    return 0;
  unlinkFromBucket(t, e);
  unlinkFromOrder(t, e);
  free(e);
  t->numEntries--;
  return 1;
}

int keloHash_getNumEntries(const KeLoHashSt *t)
{
  return t ? t->numEntries : 0;
}

KeLoHashSt *keloHash_new(int sizeClass)
{
  auto *t = static_cast<KeLoHashSt *>(malloc(sizeof(KeLoHashSt)));
  if (!t)
    return nullptr;
  if (!keloHash_init(t, sizeClass)) {
    free(t);
    return nullptr;
  }
  return t;
}

void keloHash_delete(KeLoHashSt *t)
{
  if (!t)
    return;
  keloHash_deinit(t);
  free(t);
}

void keloHash_initHashArray(KeLoHashArraySt *a)
{
  a->tables = nullptr;
  a->capacity = 0;
  a->count = 0;
}

// Deletes the tables too, so the array owns them. The pointer storage stays for reuse.
void keloHash_clearHashArray(KeLoHashArraySt *a)
{
  for (int i = 0; i < a->count; ++i) {
    keloHash_delete(a->tables[i]);
    a->tables[i] = nullptr;
  }
  a->count = 0;
}

void keloHash_deinitHashArray(KeLoHashArraySt *a)
{
  keloHash_clearHashArray(a);
  free(a->tables);
  a->tables = nullptr;
  a->capacity = 0;
}

int keloHash_assureHashArrayMaxSize(KeLoHashArraySt *a, int n)
{
  if (n <= a->capacity)
    return 1;
  // Grown in steps of 16 and at least doubled (so that growing one table at a
  // time copies each pointer a bounded number of times), counted wide: a count
  // near the top of int neither wraps nor asks for more than one request of
  // memory may take; the doubling gives way to the count asked for there.
  const long long step = a->capacity + (((long long)n - a->capacity + 15) & ~15LL);
  // From 32, a request for 33 gives a step to 48, and doubling raises it to 64.
  long long cap = std::max(step, 2LL * a->capacity);
  if (cap > INT_MAX || !keloSize_fits(keloSize_product(cap, (long long)sizeof(KeLoHashSt *), 1)))
    cap = step;
  if (cap > INT_MAX || !keloSize_fits(keloSize_product(cap, (long long)sizeof(KeLoHashSt *), 1)))
    return 0;
  // The old array is released only after the copy, so a failed request leaves it intact.
  auto **nt = static_cast<KeLoHashSt **>(calloc((size_t)cap, sizeof(KeLoHashSt *)));
  if (!nt)
    return 0;
  if (a->tables && a->capacity > 0)
    memcpy(nt, a->tables, sizeof(KeLoHashSt *) * (size_t)a->capacity);
  free(a->tables);
  a->tables = nt;
  a->capacity = (int)cap;
  return 1;
}

int keloHash_setHashArraySize(KeLoHashArraySt *a, int n)
{
  if (n < 0)
    n = 0;
  if (!keloHash_assureHashArrayMaxSize(a, n))
    return 0;
  // Slots past the count may hold stale pointers, so they are cleared before they come into use.
  for (int i = a->count; i < n; ++i)
    a->tables[i] = nullptr;
  a->count = n;
  return 1;
}

// The count does not change and the last slot is overwritten, so the caller first enlarges the
// array by one. With [A, B, null], inserting X at 1 gives [A, X, B].
void keloHash_insertHashArrayElem(KeLoHashArraySt *a, int position, KeLoHashSt *table)
{
  if (position < 0 || position >= a->count)
    return;
  memmove(&a->tables[position + 1], &a->tables[position],
          sizeof(KeLoHashSt *) * (size_t)(a->count - 1 - position));
  a->tables[position] = table;
}

// Deletes the tables and closes the gap, but keeps the count: removing 2 at position 1 from [A, B,
// C, D] leaves [A, D, null, null].
void keloHash_removeHashArrayElems(KeLoHashArraySt *a, int position, int n)
{
  if (position < 0 || position >= a->count || n <= 0)
    return;
  // Compared by subtraction, since position + n could overflow for a large n.
  if (n > a->count - position)
    n = a->count - position;
  for (int i = position; i < position + n; ++i)
    keloHash_delete(a->tables[i]);
  memmove(&a->tables[position], &a->tables[position + n],
          sizeof(KeLoHashSt *) * (size_t)(a->count - position - n));
  for (int i = a->count - n; i < a->count; ++i)
    a->tables[i] = nullptr;
}

// The position to is the final one: moving 0 to 2 in [A, B, C, D] gives [B, C, A, D].
void keloHash_moveHashArrayElem(KeLoHashArraySt *a, int from, int to)
{
  if (from < 0 || from >= a->count || to < 0 || to >= a->count || from == to)
    return;
  KeLoHashSt *t = a->tables[from];
  if (from < to)
    memmove(&a->tables[from], &a->tables[from + 1], sizeof(KeLoHashSt *) * (size_t)(to - from));
  else
    memmove(&a->tables[to + 1], &a->tables[to], sizeof(KeLoHashSt *) * (size_t)(from - to));
  a->tables[to] = t;
}

KeLoHashSt *keloHash_getHashArrayElem(const KeLoHashArraySt *a, int position)
{
  if (position < 0 || position >= a->count)
    return nullptr;
  return a->tables[position];
}
