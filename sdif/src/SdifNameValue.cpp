// Name-value tables and stream ID tables.
#define SDIF_MODULE "SdifNameValue"
#include "sdif_private.h"

using namespace sdif_detail;

// Builds a pair that owns its own copies of both strings, or reports the failure and returns null.
// The pair is released with SdifKillNameValue, which the tables below register as the destructor
// of their entries.
SdifNameValueT *SdifCreateNameValue(const char *name, const char *value)
{
  SdifNameValueT *p = (SdifNameValueT *)malloc(sizeof(SdifNameValueT));
  if (p) {
    p->Name = dup(name);
    p->Value = dup(value);
  }
  // All three allocations share this failure path. The strings are looked at only when the struct
  // exists, and free accepts null, so it does not matter which of the two copies failed.
  if (!p || !p->Name || !p->Value) {
    if (p) {
      free(p->Name);
      free(p->Value);
    }
    free(p);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "NameValue allocation");
    return nullptr;
  }
  return p;
}

// Takes a void pointer because SdifCreateNameValueTable passes this function to its hash table as
// the entry destructor.
void SdifKillNameValue(void *v)
{
  SdifNameValueT *p = (SdifNameValueT *)v;
  if (!SDIF_FREEABLE(p, "NameValue free"))
    return;
  free(p->Name);
  free(p->Value);
  free(p);
}

const char *SdifNameValueGetName(SdifNameValueT *p)
{
  return p->Name;
}
const char *SdifNameValueGetValue(SdifNameValueT *p)
{
  return p->Value;
}

SdifNameValueTableT *SdifCreateNameValueTable(uint32_t streamID, unsigned int hashSize,
                                              unsigned int numTable)
{
  SdifNameValueTableT *t = (SdifNameValueTableT *)malloc(sizeof(SdifNameValueTableT));
  // NVHT is set only when the struct was allocated, and the next test checks t before NVHT, so the
  // field is never read through a null pointer or before it is set.
  if (t)
    t->NVHT = SdifCreateHashTable(hashSize, eHashChar, SdifKillNameValue);
  if (!t || !t->NVHT) {
    free(t);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "NameValueTable allocation");
    return nullptr;
  }
  t->NumTable = numTable;
  t->StreamID = streamID;
  return t;
}

// Doubles as the element destructor of the list made in SdifCreateNameValuesL. The hash table goes
// first because the only pointer to it lives in t.
void SdifKillNameValueTable(void *p)
{
  SdifNameValueTableT *t = (SdifNameValueTableT *)p;
  if (!SDIF_FREEABLE(t, "NameValueTable free"))
    return;
  SdifKillHashTable(t->NVHT);
  free(t);
}

// Accepts a null table, which is what the callers pass when the list has no current table.
SdifNameValueT *SdifNameValueTableGetNV(SdifNameValueTableT *t, const char *name)
{
  if (!t || !name)
    return nullptr;
  // The key length includes the terminating zero, so "Author" is looked up with 7 bytes.
  // SdifNameValueTablePutNV has to use the same length, or stored names would not be found.
  return (SdifNameValueT *)SdifHashTableSearchChar(t->NVHT, name, (unsigned)strlen(name) + 1);
}

// Each name is stored once per table: a second put of the same name returns null and keeps the
// first value. Null also stands for a missing table, a null name or a failed allocation, so the
// result alone does not tell these apart.
SdifNameValueT *SdifNameValueTablePutNV(SdifNameValueTableT *t, const char *name, const char *value)
{
  if (!t || !name)
    return nullptr;
  if (SdifNameValueTableGetNV(t, name))
    return nullptr;
  SdifNameValueT *p = SdifCreateNameValue(name, value);
  if (!p)
    return nullptr;
  // The hash table owns the pair only once the put has succeeded. Until then it belongs to this
  // function and must be released here.
  if (!SdifHashTablePutChar(t->NVHT, name, (unsigned)strlen(name) + 1, p)) {
    SdifKillNameValue(p);
    return nullptr;
  }
  return p;
}

unsigned int SdifNameValueTableGetNumTable(SdifNameValueTableT *t)
{
  return t->NumTable;
}
uint32_t SdifNameValueTableGetStreamID(SdifNameValueTableT *t)
{
  return t->StreamID;
}
SdifHashTableT *SdifNameValueTableGetHashTable(SdifNameValueTableT *t)
{
  return t->NVHT;
}

// Starts with no table, so puts into the current table return null until SdifNameValuesLNewTable
// has run. The hash size is kept because each later table is created with it.
SdifNameValuesLT *SdifCreateNameValuesL(unsigned int hashSize)
{
  SdifNameValuesLT *l = (SdifNameValuesLT *)malloc(sizeof(SdifNameValuesLT));
  if (l)
    l->NVTList = SdifCreateList(SdifKillNameValueTable);
  if (!l || !l->NVTList) {
    free(l);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "NameValues List allocation");
    return nullptr;
  }
  l->CurrNVT = nullptr;
  l->HashSize = hashSize;
  return l;
}

void SdifKillNameValuesL(SdifNameValuesLT *l)
{
  if (!SDIF_FREEABLE(l, "NameValues List free"))
    return;
  // Releases the tables along with the list, through the destructor given at creation. CurrNVT
  // merely points at one of them and needs no release of its own.
  SdifKillList(l->NVTList);
  free(l);
}

SdifListT *SdifNameValueTableList(SdifNameValuesLT *l)
{
  return l->NVTList;
}

// Appends a table and makes it current, so the puts that follow go into it. The number is the list
// length before the insertion plus one: with two tables present the new one gets 3. The result is
// the list, not the table.
SdifNameValuesLT *SdifNameValuesLNewTable(SdifNameValuesLT *l, uint32_t streamID)
{
  SdifNameValueTableT *t = SdifCreateNameValueTable(streamID, l->HashSize, l->NVTList->NbData + 1);
  if (!t)
    return nullptr;
  if (!SdifListPutTail(l->NVTList, t)) {
    SdifKillNameValueTable(t);
    return nullptr;
  }
  l->CurrNVT = t;
  return l;
}

// Selects by the stored NumTable, not by position. A number above the list length is reported and
// also clears the current table, after which SdifNameValuesLPutCurrNVT stores nothing.
SdifNameValueTableT *SdifNameValuesLSetCurrNVT(SdifNameValuesLT *l, unsigned int numTable)
{
  if (numTable > l->NVTList->NbData) {
    SDIF_REPORT(nullptr, eSdifTagArrayPosition,
                "SdifNameValuesLSetCurrNVT: name table size exeeded");
    l->CurrNVT = nullptr;
    return nullptr;
  }
  for (SdifListNT *n = l->NVTList->Head; n; n = n->Next) {
    SdifNameValueTableT *t = (SdifNameValueTableT *)n->Object;
    if (t->NumTable == numTable) {
      l->CurrNVT = t;
      break;
    }
  }
  return l->CurrNVT;
}

SdifNameValueT *SdifNameValuesLGetCurrNVT(SdifNameValuesLT *l, const char *name)
{
  return SdifNameValueTableGetNV(l->CurrNVT, name);
}

// Searches the tables in list order and ignores which one is current. When two tables hold the
// same name, the one added earlier wins.
SdifNameValueT *SdifNameValuesLGet(SdifNameValuesLT *l, const char *name)
{
  for (SdifListNT *n = l->NVTList->Head; n; n = n->Next) {
    SdifNameValueT *p = SdifNameValueTableGetNV((SdifNameValueTableT *)n->Object, name);
    if (p)
      return p;
  }
  return nullptr;
}

SdifNameValueT *SdifNameValuesLPutCurrNVT(SdifNameValuesLT *l, const char *name, const char *value)
{
  return SdifNameValueTablePutNV(l->CurrNVT, name, value);
}

// Works like SdifNameValuesLPutCurrNVT, but passes name and value through SdifStringToNV first.
// The conversion gets writable copies, so the caller's strings stay as they are.
SdifNameValueT *SdifNameValuesLPutCurrNVTTranslate(SdifNameValuesLT *l, const char *name,
                                                   const char *value)
{
  char *n = dup(name), *v = dup(value);
  SdifNameValueT *p = nullptr;
  if (n && v)
    p = SdifNameValueTablePutNV(l->CurrNVT, SdifStringToNV(n), SdifStringToNV(v));
  // The stored pair made its own copies in SdifCreateNameValue, so both buffers can go whether or
  // not the put succeeded. If one copy failed, the other is still released here.
  free(n);
  free(v);
  return p;
}

// Looks for entries, not tables: a list that holds only empty tables counts as empty.
int SdifNameValuesLIsNotEmpty(SdifNameValuesLT *l)
{
  for (SdifListNT *n = l->NVTList->Head; n; n = n->Next)
    if (((SdifNameValueTableT *)n->Object)->NVHT->NbData > 0)
      return 1;
  return 0;
}

// Removes the table under the list's own cursor, which need not be the one CurrNVT points to.
SdifNameValuesLT *SdifNameValuesLKillCurrNVT(SdifNameValuesLT *l)
{
  SdifNameValueTableT *t = (SdifNameValueTableT *)SdifListGetCurr(l->NVTList);
  if (!t)
    return nullptr;
  // Compared before the removal, because t points to released memory afterwards.
  bool wasCurrent = t == l->CurrNVT;
  if (!SdifKillListCurr(l->NVTList))
    return nullptr;
  // Without this CurrNVT would keep pointing to the killed table. The last table of the list takes
  // over.
  if (wasCurrent)
    l->CurrNVT = (SdifNameValueTableT *)SdifListGetTail(l->NVTList);
  return l;
}

// ---------------------------------------------------------------- stream IDs

SdifStreamIDT *SdifCreateStreamID(uint32_t numID, const char *source, const char *treeWay)
{
  SdifStreamIDT *e = (SdifStreamIDT *)malloc(sizeof(SdifStreamIDT));
  if (e) {
    e->Source = dup(source);
    e->TreeWay = dup(treeWay);
  }
  if (!e || !e->Source || !e->TreeWay) {
    if (e) {
      free(e->Source);
      free(e->TreeWay);
    }
    free(e);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "StreamID allocation");
    return nullptr;
  }
  e->NumID = numID;
  return e;
}

void SdifKillStreamID(void *p)
{
  SdifStreamIDT *e = (SdifStreamIDT *)p;
  if (!SDIF_FREEABLE(e, "StreamID free"))
    return;
  free(e->Source);
  free(e->TreeWay);
  free(e);
}

// Entries are keyed by their 32-bit stream number and released through SdifKillStreamID when the
// table is killed.
SdifStreamIDTableT *SdifCreateStreamIDTable(unsigned int hashSize)
{
  SdifStreamIDTableT *t = (SdifStreamIDTableT *)malloc(sizeof(SdifStreamIDTableT));
  if (t)
    t->SIDHT = SdifCreateHashTable(hashSize, eHashInt4, SdifKillStreamID);
  if (!t || !t->SIDHT) {
    free(t);
    SDIF_REPORT(nullptr, eSdifTagAllocation, "StreamIDTable allocation");
    return nullptr;
  }
  return t;
}

void SdifKillStreamIDTable(SdifStreamIDTableT *t)
{
  if (!SDIF_FREEABLE(t, "StreamIDTable free"))
    return;
  SdifKillHashTable(t->SIDHT);
  free(t);
}

// The first entry for a stream number stays: putting the same number again returns null and
// changes nothing.
SdifStreamIDT *SdifStreamIDTablePutSID(SdifStreamIDTableT *t, uint32_t numID, const char *source,
                                       const char *treeWay)
{
  if (!t || SdifHashTableSearchInt4(t->SIDHT, numID))
    return nullptr;
  SdifStreamIDT *e = SdifCreateStreamID(numID, source, treeWay);
  if (!e)
    return nullptr;
  // As with name-value pairs, ownership passes to the table only on success.
  if (!SdifHashTablePutInt4(t->SIDHT, numID, e)) {
    SdifKillStreamID(e);
    return nullptr;
  }
  return e;
}

SdifStreamIDT *SdifStreamIDTableGetSID(SdifStreamIDTableT *t, uint32_t numID)
{
  return t ? (SdifStreamIDT *)SdifHashTableSearchInt4(t->SIDHT, numID) : nullptr;
}

unsigned int SdifStreamIDTableGetNbData(SdifStreamIDTableT *t)
{
  return t->SIDHT->NbData;
}
uint32_t SdifStreamIDEntryGetSID(SdifStreamIDT *e)
{
  return e->NumID;
}
// The returned string belongs to the entry and is valid only as long as the entry is.
const char *SdifStreamIDEntryGetSource(SdifStreamIDT *e)
{
  return e->Source;
}
const char *SdifStreamIDEntryGetTreeWay(SdifStreamIDT *e)
{
  return e->TreeWay;
}
