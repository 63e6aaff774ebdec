// Hash tables with text or integer keys, and signature tables.
#define SDIF_MODULE "SdifHash"
#include "sdif_private.h"

#include <new>
#include <string>
#include <unordered_map>

namespace {

// The bins of a text-keyed table by key, kept beside the chains (which keep
// their order: the order of writing), so that a table of many keys is
// searched in one step. Started with the first key, so that it holds every
// bin with its length; given up (the chains searched) when it cannot grow.
using Lookup = std::unordered_map<std::string, SdifHashNT *>;

// A key as it is compared: its bytes up to its end or length, and the length.
std::string lookupKey(const char *key, unsigned int length)
{
  // Only the text up to its terminator counts, or the first length bytes when there is none;
  // strnlen never reads past length.
  std::string k(key, strnlen(key, length));
  // The length is part of the key, so "ab" with length 2 and "ab" with length 4 are two entries.
  // Being of fixed size and last, it cannot be confused with text bytes.
  k.append((const char *)&length, sizeof length);
  return k;
}

Lookup *lookupOf(const SdifHashTableT *table)
{
  return static_cast<Lookup *>(table->Lookup);
}

void dropLookup(SdifHashTableT *table)
{
  // Deleting null does nothing, so this also serves integer tables and tables without a map.
  delete lookupOf(table);
  // Null sends later searches to the chains; a stale pointer would be read as a live map.
  table->Lookup = nullptr;
}

// After a bin was chained: none is started past the first bin.
void addToLookup(SdifHashTableT *table, SdifHashNT *bin, unsigned int length)
{
  // The caller has already counted the bin, so 1 means the first one. A map dropped at the fifth
  // key is not started again at the sixth, as it would lack the five before; emptying the table
  // sets the count to 0 and allows a new one.
  if (!table->Lookup && table->NbData == 1)
    table->Lookup = new (std::nothrow) Lookup;
  if (Lookup *l = lookupOf(table)) {
    try {
      // The map only refers to the bin; the chain owns it, and SdifMakeEmptyHashTable frees it.
      l->emplace(lookupKey(bin->Index.Char, length), bin);
    } catch (const std::bad_alloc &) {
      // A map lacking one bin would report a chained key as missing, so the whole map goes.
      dropLookup(table);
    }
  }
}

} // namespace

SdifHashTableT *SdifCreateHashTable(unsigned int hashSize, int indexType, SdifKillerFT killer)
{
  // The bucket is a remainder by this size, and zero would divide by zero.
  if (hashSize == 0)
    hashSize = 1;
  SdifHashTableT *table = (SdifHashTableT *)malloc(sizeof(SdifHashTableT));
  // Zeroed heads are empty chains.
  SdifHashNT **chains = table ? (SdifHashNT **)calloc(hashSize, sizeof(SdifHashNT *)) : nullptr;
  if (!table || !chains) {
    // The chains are null on this path, so the table is all there can be to free.
    free(table);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "HashTable allocation");
    return nullptr;
  }
  table->Table = chains;
  table->HashSize = hashSize;
  table->IndexType = indexType;
  // Called on each non-null data pointer when the table is emptied; null leaves the data to the
  // caller.
  table->Killer = killer;
  table->NbData = 0;
  table->Lookup = nullptr;
  return table;
}

unsigned int SdifHashChar(const char *key, unsigned int length, unsigned int hashSize)
{
  // The key is read as a number in base 256, reduced at each byte. For "AB" and 31 buckets: 65 %
  // 31 = 3, then (3 * 256 + 66) % 31 = 834 % 31 = 28.
  uint32_t h = 0;
  for (unsigned int i = 0; i < length; i++) {
    // Bytes above 127 count as negative: 0xE9 adds -23, modulo 2^32. Reading them as unsigned
    // would move such keys to other buckets and change the order in which the table is iterated.
    int32_t b = (signed char)key[i];
    h = (uint32_t)(h * 256u + (uint32_t)b) % hashSize;
  }
  return h;
}

SdifHashTableT *SdifHashTablePut(SdifHashTableT *table, const void *key, unsigned int length,
                                 void *data)
{
  switch (table->IndexType) {
  case eHashChar:
    return SdifHashTablePutChar(table, (const char *)key, length, data);
  case eHashInt4: {
    uint32_t k;
    // An integer key is passed by address and must have four readable bytes; length is ignored.
    // Copying avoids any demand on alignment.
    memcpy(&k, key, sizeof k);
    return SdifHashTablePutInt4(table, k, data);
  }
  default:
    return nullptr;
  }
}

namespace {

// Key bytes: the first length bytes of key, but never past its terminating
// zero (the rest zero-filled).
bool keyEquals(const char *stored, const char *key, unsigned int length)
{
  return strncmp(stored, key, length) == 0;
}

} // namespace

SdifHashTableT *SdifHashTablePutChar(SdifHashTableT *table, const char *key, unsigned int length,
                                     void *data)
{
  // A key that already holds data keeps it. The new data is neither stored nor killed, and the
  // result is the same as after an insertion, so the caller cannot tell from it who holds the
  // data.
  if (SdifHashTableSearchChar(table, key, length))
    return table;
  // The extra byte keeps the copy terminated even when the key fills all of length.
  char *copy = (char *)calloc((size_t)length + 1, 1);
  SdifHashNT *bin = (SdifHashNT *)malloc(sizeof(SdifHashNT));
  if (!copy || !bin) {
    free(copy);
    free(bin);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "HashTable bin allocation");
    return nullptr;
  }
  strncpy(copy, key, length);
  // Hash the stored (zero-filled) key, so that a shorter text hashes alike.
  unsigned int bucket = SdifHashChar(copy, length, table->HashSize);
  bin->Index.Char = copy;
  bin->Data = data;
  // New bins go to the front, so within a bucket iteration meets the latest key first.
  bin->Next = table->Table[bucket];
  table->Table[bucket] = bin;
  // Counted before addToLookup, which recognises the first bin by this number.
  table->NbData++;
  addToLookup(table, bin, length);
  return table;
}

SdifHashTableT *SdifHashTablePutInt4(SdifHashTableT *table, uint32_t key, void *data)
{
  unsigned int bucket = key % table->HashSize;
  SdifHashNT **link = &table->Table[bucket];
  // Each chain is kept in ascending order. The link is the address of the pointer to change, so
  // the head needs no special case: with 10 buckets and a chain 3, 23, key 13 stops at 23 and goes
  // in between.
  while (*link && (*link)->Index.Int4 < key)
    link = &(*link)->Next;
  if (*link && (*link)->Index.Int4 == key)
    return table;
  // Allocated after the walk, so a failure leaves the chain as it was.
  SdifHashNT *bin = SDIF_ALLOC(SdifHashNT, false, "HashTable bin allocation");
  if (!bin)
    return nullptr;
  bin->Index.Int4 = key;
  bin->Data = data;
  bin->Next = *link;
  *link = bin;
  table->NbData++;
  return table;
}

void *SdifHashTableSearch(SdifHashTableT *table, const void *key, unsigned int length)
{
  switch (table->IndexType) {
  case eHashChar:
    return SdifHashTableSearchChar(table, (const char *)key, length);
  case eHashInt4: {
    uint32_t k;
    memcpy(&k, key, sizeof k);
    return SdifHashTableSearchInt4(table, k);
  }
  default:
    return nullptr;
  }
}

void *SdifHashTableSearchChar(SdifHashTableT *table, const char *key, unsigned int length)
{
  if (!table || !key)
    return nullptr;
  // While a map exists its answer is final: it holds all bins, so a miss needs no walk of the
  // chains.
  if (const Lookup *l = lookupOf(table)) {
    try {
      auto at = l->find(lookupKey(key, length));
      // Null stands for a missing key as well as for a key stored with null data.
      return at != l->end() ? at->second->Data : nullptr;
    } catch (const std::bad_alloc &) {
      // no room for the key's copy: the chains are searched
    }
  }
  // The bucket of the key as stored: zero-filled after its end.
  char local[256];
  // Keys up to 256 bytes need no allocation. The copy needs no terminator, because the hash goes
  // by length.
  char *copy = length <= sizeof local ? local : (char *)malloc(length);
  if (!copy)
    return nullptr;
  memset(copy, 0, length);
  strncpy(copy, key, length);
  unsigned int bucket = SdifHashChar(copy, length, table->HashSize);
  if (copy != local)
    free(copy);
  for (SdifHashNT *bin = table->Table[bucket]; bin; bin = bin->Next)
    if (keyEquals(bin->Index.Char, key, length))
      return bin->Data;
  return nullptr;
}

void *SdifHashTableSearchInt4(SdifHashTableT *table, uint32_t key)
{
  if (!table)
    return nullptr;
  for (SdifHashNT *bin = table->Table[key % table->HashSize]; bin; bin = bin->Next) {
    if (bin->Index.Int4 == key)
      return bin->Data;
    // Chains ascend, so the first larger key ends the search: looking for 13 in 3, 23 stops at 23.
    if (bin->Index.Int4 > key)
      break;
  }
  return nullptr;
}

unsigned int SdifHashTableGetNbData(SdifHashTableT *table)
{
  return table->NbData;
}

void SdifMakeEmptyHashTable(SdifHashTableT *table)
{
  // The bucket array and its size stay, so the table can be filled again. Iterators standing on
  // one of its bins must be started anew.
  for (unsigned int i = 0; i < table->HashSize; i++) {
    SdifHashNT *bin = table->Table[i];
    while (bin) {
      SdifHashNT *next = bin->Next;
      // Text keys are separate copies owned by the bin; integer keys have nothing to free.
      if (table->IndexType == eHashChar)
        free(bin->Index.Char);
      if (table->Killer && bin->Data)
        table->Killer(bin->Data);
      free(bin);
      bin = next;
    }
    table->Table[i] = nullptr;
  }
  table->NbData = 0;
  // The map's entries point to the bins just freed, so it must not outlive them.
  dropLookup(table);
}

void SdifKillHashTable(SdifHashTableT *table)
{
  if (!SDIF_FREEABLE(table, "HashTable free"))
    return;
  // The chains are reached through the bucket array, so they are emptied before it is freed.
  SdifMakeEmptyHashTable(table);
  free(table->Table);
  free(table);
}

SdifHashTableIteratorT *SdifCreateHashTableIterator(SdifHashTableT *table)
{
  SdifHashTableIteratorT *it =
      SDIF_ALLOC(SdifHashTableIteratorT, true, "HashTableIterator allocation");
  if (!it)
    return nullptr;
  // Without a table, SdifHashTableIteratorInitLoop has to be called before the iterator is used.
  if (table)
    SdifHashTableIteratorInitLoop(it, table);
  return it;
}

void SdifKillHashTableIterator(SdifHashTableIteratorT *iterator)
{
  free(iterator);
}

int SdifHashTableIteratorInitLoop(SdifHashTableIteratorT *it, SdifHashTableT *table)
{
  it->HTable = table;
  it->Bin = nullptr;
  // Stops at the first bucket in use. A null or empty table leaves Bin null, which ends the loop
  // before it starts.
  for (it->BucketIndex = 0; table && it->BucketIndex < table->HashSize; it->BucketIndex++)
    if (table->Table[it->BucketIndex]) {
      it->Bin = table->Table[it->BucketIndex];
      break;
    }
  return it->Bin != nullptr;
}

int SdifHashTableIteratorIsNext(SdifHashTableIteratorT *it)
{
  return it->Bin != nullptr;
}

void *SdifHashTableIteratorGetNext(SdifHashTableIteratorT *it)
{
  // Bin is the one to return next, not the one returned last. Null data also comes back as null,
  // so the end is told by SdifHashTableIteratorIsNext.
  SdifHashNT *bin = it->Bin;
  if (!bin)
    return nullptr;
  it->Bin = bin->Next;
  // At the end of a chain the empty buckets are skipped: after the last bin of bucket 2, with the
  // next in bucket 5, the index goes 3, 4, 5.
  while (!it->Bin && ++it->BucketIndex < it->HTable->HashSize)
    it->Bin = it->HTable->Table[it->BucketIndex];
  return bin->Data;
}

// ---------------------------------------------------------------- signature tables

SdifSignatureTabT *SdifCreateSignatureTab(int capacity)
{
  if (capacity < 1)
    capacity = 1;
  SdifSignatureTabT *t = SDIF_ALLOC(SdifSignatureTabT, false, "NewSignTab");
  if (!t)
    return nullptr;
  t->Tab = (SdifSignature *)calloc((size_t)capacity, sizeof(SdifSignature));
  if (!t->Tab) {
    free(t);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "NewSignTab->Tab");
    return nullptr;
  }
  t->NbSignatureMax = capacity;
  t->NbSignature = 0;
  return t;
}

void SdifKillSignatureTab(SdifSignatureTabT *t)
{
  if (!SDIF_FREEABLE(t, "NewSignTab"))
    return;
  free(t->Tab);
  free(t);
}

SdifSignatureTabT *SdifReAllocSignatureTab(SdifSignatureTabT *t, int capacity)
{
  // The table only grows; a smaller capacity is a success without change.
  if (capacity <= t->NbSignatureMax)
    return t;
  // The result is held apart, so that after a failure the old array is still in the table and
  // still valid.
  SdifSignature *tab = (SdifSignature *)realloc(t->Tab, sizeof(SdifSignature) * (size_t)capacity);
  if (!tab) {
    SDIF_REPORT(nullptr, eSdifTagAllocation, "SignTab->Tab RE-allocation");
    return nullptr;
  }
  memset(tab + t->NbSignatureMax, 0,
         sizeof(SdifSignature) * (size_t)(capacity - t->NbSignatureMax));
  t->Tab = tab;
  t->NbSignatureMax = capacity;
  return t;
}

SdifSignatureTabT *SdifReInitSignatureTab(SdifSignatureTabT *t, int capacity)
{
  if (!SdifReAllocSignatureTab(t, capacity))
    return nullptr;
  // Skipped for zero and below, since a negative count would turn into a huge size. Entries past
  // capacity keep old values, but a count of 0 hides them.
  if (capacity > 0)
    memset(t->Tab, 0, sizeof(SdifSignature) * (size_t)capacity);
  t->NbSignature = 0;
  return t;
}

SdifSignatureTabT *SdifPutInSignatureTab(SdifSignatureTabT *t, SdifSignature signature)
{
  if (t->NbSignature >= t->NbSignatureMax)
    return nullptr; // no room: refused
  t->Tab[t->NbSignature++] = signature;
  return t;
}

SdifSignatureTabT *SdifAddToSignatureTab(SdifSignatureTabT *t, SdifSignature signature)
{
  // A full table of 16 grows to 32, then 48. If that fails the entries are kept and the signature
  // is not added.
  if (t->NbSignature >= t->NbSignatureMax && !SdifReAllocSignatureTab(t, t->NbSignatureMax + 16))
    return nullptr;
  return SdifPutInSignatureTab(t, signature);
}

SdifSignature SdifIsInSignatureTab(SdifSignatureTabT *t, SdifSignature signature)
{
  // The signature itself is the "yes", so 0 gives 0 whether or not it is stored;
  // SdifFindInSignatureTab tells the two apart.
  return SdifFindInSignatureTab(t, signature) >= 0 ? signature : 0;
}

int SdifFindInSignatureTab(SdifSignatureTabT *t, SdifSignature signature)
{
  for (int i = 0; i < t->NbSignature; i++)
    if (t->Tab[i] == signature)
      return i;
  return -1;
}

SdifSignature SdifGetFromSignatureTab(SdifSignatureTabT *t, int index)
{
  if (index < 0 || index >= t->NbSignature)
    return 0;
  return t->Tab[index];
}
