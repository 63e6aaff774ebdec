// Track definitions: the record, reading with used flags, and creating a track
// from a definition.
#include "kelo/keloTrackDef.h"

#include <cstring>

#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloHashExt.h"
#include "kelocore/keloTrackOps.h"
#include "z_dsp.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// Keeps a track definition from its set-up to the track made from it. keloTrackDef_init gives the
// fields values that mean "not given", the setters store their own copies of arrays and texts, and
// the getters mark an attribute as used before they look whether it was given. A getter writes to
// the caller's variable only when there is a value, so callers put their defaults there first, as
// keloTrack_createFromDef does. Every definition ends with keloTrackDef_free, which releases the
// info table, the column name array and the selection text.
const int kColNamesStep = 32;

} // namespace

// Returns 0, or -1 when memory ran out; whatever was allocated then stays in the record for
// keloTrackDef_free. It must not run on a definition still in use, as memset drops its pointers
// without freeing them.
int keloTrackDef_init(KeLoTrackDef *d, struct _maxKelo *owner)
{
  memset(d, 0, sizeof(*d));
  // 0 is a valid value for these fields, so -1 stands for "not given".
  d->maxsize = d->size = d->ringtail = -1;
  d->ring = 0;
  d->matrixrows = d->matrixcols = d->matrixvarrows = -1;
  d->extradata = -1;
  d->timetagged = -1;
  d->samplerate = d->sampleoffset = d->endtime = KELO_DEF_UNSET_DOUBLE;
  d->silent = -1;
  d->index = -1;
  d->name = nullptr;
  d->pendingMaxsize = d->pendingSize = d->pendingOffset = d->pendingPeriod = KELO_DEF_UNSET_DOUBLE;
  d->timescale = KELO_DEF_UNSET_DOUBLE;
  d->durationcol = -1;
  d->owner = owner;
  d->info = keloHash_new(1);
  d->colNames =
      reinterpret_cast<t_symbol **>(sysmem_newptrclear(kColNamesStep * sizeof(t_symbol *)));
  d->colNamesCapacity = d->colNames ? kColNamesStep : 0;
  return d->info && d->colNames ? 0 : -1;
}

// Clears pointers and counts as well, so nothing in the record refers to freed memory. The symbols
// themselves are not freed, only the array that lists them.
void keloTrackDef_free(KeLoTrackDef *d)
{
  if (d->info)
    keloHash_delete(d->info);
  d->info = nullptr;
  sysmem_freeptr(d->colNames);
  d->colNames = nullptr;
  d->colNamesCapacity = d->colNamesCount = 0;
  sysmem_freeptr(d->selection);
  d->selection = nullptr;
}

// Replaces the whole list. The array grows but does not shrink, and when it cannot grow the result
// is -1 and the earlier names and count stay in force.
int keloTrackDef_setColNames(KeLoTrackDef *d, t_symbol *const *names, int count)
{
  if (count < 0)
    count = 0;
  if (count > d->colNamesCapacity) {
    // Rounds up to whole steps: 33 names need (33 + 31) / 32 = 2 steps, room for 64.
    int capacity = (count + kColNamesStep - 1) / kColNamesStep * kColNamesStep;
    t_symbol **n = reinterpret_cast<t_symbol **>(
        sysmem_resizeptrclear(d->colNames, (t_ptr_size)capacity * sizeof(t_symbol *)));
    if (!n)
      return -1;
    d->colNames = n;
    d->colNamesCapacity = capacity;
  }
  for (int i = 0; i < count; ++i)
    d->colNames[i] = names[i];
  d->colNamesCount = count;
  return 0;
}

// Stores a copy, or nothing for a null text or when memory is short. The old copy is freed first,
// so text must not point into it.
void keloTrackDef_setSelection(KeLoTrackDef *d, const char *text)
{
  sysmem_freeptr(d->selection);
  d->selection = nullptr;
  if (!text)
    return;
  size_t n = strlen(text) + 1;
  d->selection = reinterpret_cast<char *>(sysmem_newptr((t_ptr_size)n));
  if (d->selection)
    memcpy(d->selection, text, n);
}

// Returns 1 and writes *value when the attribute was given. Otherwise the caller's value stays,
// but the attribute counts as used all the same.
int keloTrackDef_getInt(KeLoTrackDef *d, int id, int *value)
{
  if (id <= 0 || id >= KELO_ATTR_COUNT)
    return 0;
  d->used[id] = 1;
  int v = -1;
  int result = 0;
  switch (id) {
  case KELO_ATTR_MAXSIZE:
    v = d->maxsize;
    // A small maxsize is raised only if a matrix size above 0 was given; otherwise it is delivered
    // as it is.
    if (v >= 0 && v < KELO_MIN_CAPACITY && (d->matrixrows > 0 || d->matrixcols > 0))
      v = KELO_MIN_CAPACITY;
    result = v >= 0;
    break;
  case KELO_ATTR_SIZE:
    v = d->size;
    result = v >= 0;
    break;
  case KELO_ATTR_RING:
    // Starts at 0 rather than -1, so a value is delivered even when no ring was asked for.
    v = d->ring;
    result = v >= 0;
    break;
  case KELO_ATTR_RINGTAIL:
    v = d->ringtail;
    result = v >= 0;
    break;
  case KELO_ATTR_MATRIXROWS:
    v = d->matrixrows;
    // A size of 0 beside a positive other size reads as 1: 0 rows and 3 columns give 1 x 3. With
    // both at 0 they stay 0.
    if (v == 0 && d->matrixcols > 0)
      v = 1;
    result = v >= 0;
    break;
  case KELO_ATTR_MATRIXCOLS:
    v = d->matrixcols;
    if (v == 0 && d->matrixrows > 0)
      v = 1;
    result = v >= 0;
    break;
  case KELO_ATTR_MATRIXVARROWS:
    v = d->matrixvarrows;
    result = v >= 0;
    break;
  case KELO_ATTR_TIMETAGGED:
  case KELO_ATTR_EXTRADATA:
  case KELO_ATTR_INDEX: {
    // Delivered when set; the result stays 0.
    int s = id == KELO_ATTR_TIMETAGGED  ? d->timetagged
            : id == KELO_ATTR_EXTRADATA ? d->extradata
                                        : d->index;
    bool set = id == KELO_ATTR_EXTRADATA ? s != -1 : s >= 0;
    if (set && value)
      *value = s;
    return 0;
  }
  case KELO_ATTR_DURATIONCOL:
    v = d->durationcol;
    result = v >= 0;
    break;
  default:
    return 0;
  }
  if (result && value)
    *value = v;
  return result;
}

int keloTrackDef_getDouble(KeLoTrackDef *d, int id, double *value)
{
  if (id <= 0 || id >= KELO_ATTR_COUNT)
    return 0;
  d->used[id] = 1;
  double v = KELO_DEF_UNSET_DOUBLE;
  switch (id) {
  case KELO_ATTR_SAMPLERATE:
  case KELO_ATTR_FRAMERATE:
    // Two names for one field, so both are marked, whichever was asked for.
    d->used[KELO_ATTR_SAMPLERATE] = d->used[KELO_ATTR_FRAMERATE] = 1;
    v = d->samplerate;
    break;
  case KELO_ATTR_SAMPLEOFFSET:
    v = d->sampleoffset;
    break;
  case KELO_ATTR_ENDTIME:
    v = d->endtime;
    break;
  case KELO_ATTR_SAMPLEPERIOD:
    // The period is derived: 100 frames per second give 10 ms. A rate of 0 has no period and
    // counts as not given.
    if (isSet(d->samplerate) && d->samplerate > 0)
      v = 1000.0 / d->samplerate;
    break;
  case KELO_ATTR_DURATION:
    // 200 frames at 100 per second last 200 * 1000 / 100 = 2000 ms.
    if (isSet(d->samplerate) && d->samplerate > 0 && d->size >= 0)
      v = d->size * 1000.0 / d->samplerate;
    break;
  case KELO_ATTR_TIMESCALE:
    v = d->timescale;
    break;
  default:
    return 0;
  }
  if (!isSet(v))
    return 0;
  if (value)
    *value = v;
  return 1;
}

// The pointers delivered still belong to the definition: callers must not free them, nor use them
// after keloTrackDef_free. *count is written only for the info table and the column names.
int keloTrackDef_getPointer(KeLoTrackDef *d, int id, void **value, int *count)
{
  if (id <= 0 || id >= KELO_ATTR_COUNT)
    return 0;
  d->used[id] = 1;
  switch (id) {
  case KELO_ATTR_INFO: {
    int n = d->info ? keloHash_getNumEntries(d->info) : 0;
    // The table exists from keloTrackDef_init on, so an empty one means that no info was given.
    if (n <= 0)
      return 0;
    if (value)
      *value = d->info;
    if (count)
      *count = n;
    return 1;
  }
  case KELO_ATTR_NAME:
    if (!d->name)
      return 0;
    if (value)
      *value = d->name;
    return 1;
  case KELO_ATTR_MATRIXCOLNAMES:
    if (d->colNamesCount <= 0)
      return 0;
    if (value)
      *value = d->colNames;
    if (count)
      *count = d->colNamesCount;
    return 1;
  case KELO_ATTR_SELECTION:
    if (!d->selection)
      return 0;
    if (value)
      *value = d->selection;
    return 1;
  default:
    return 0;
  }
}

t_symbol *keloTrackDef_getName(KeLoTrackDef *d)
{
  void *p = nullptr;
  return keloTrackDef_getPointer(d, KELO_ATTR_NAME, &p, nullptr) ? static_cast<t_symbol *>(p)
                                                                 : nullptr;
}

// Makes a new track, or a changed clone when existing is given; null when that fails. The values
// set here are defaults that the getters overwrite where the definition has its own.
KeLoTrackSt *keloTrack_createFromDef(KeLoTrackDef *d, KeLoTrackSt *existing)
{
  int maxsize = 256, rows = 1, cols = 1, ringtail = -1, ring = 0, timetagged = 0, varrows = 0,
      extradata = 0;
  double samplerate = 1000.0, sampleoffset = 0.0, endtime = 0.0;
  keloTrackDef_getInt(d, KELO_ATTR_MAXSIZE, &maxsize);
  keloTrackDef_getInt(d, KELO_ATTR_RINGTAIL, &ringtail);
  keloTrackDef_getInt(d, KELO_ATTR_RING, &ring);
  keloTrackDef_getInt(d, KELO_ATTR_MATRIXROWS, &rows);
  keloTrackDef_getInt(d, KELO_ATTR_MATRIXCOLS, &cols);
  keloTrackDef_getInt(d, KELO_ATTR_TIMETAGGED, &timetagged);
  keloTrackDef_getInt(d, KELO_ATTR_MATRIXVARROWS, &varrows);
  keloTrackDef_getInt(d, KELO_ATTR_EXTRADATA, &extradata);
  keloTrackDef_getDouble(d, KELO_ATTR_SAMPLERATE, &samplerate);
  keloTrackDef_getDouble(d, KELO_ATTR_SAMPLEOFFSET, &sampleoffset);
  keloTrackDef_getDouble(d, KELO_ATTR_ENDTIME, &endtime);
  (void)endtime; // read (and so used); a created track does not take it
  // Ring and tail of 1 say "a ring" without a real tail length. At rates above 10000 the tail then
  // becomes one signal block, 64 frames for a block size of 64.
  if (ring == 1 && ringtail == 1 && samplerate > 10000.0 && sys_getblksize() > 1)
    ringtail = (int)sys_getblksize();
  KeLoTrackSt *t;
  if (existing)
    t = keloTrack_cloneModified(existing, maxsize, rows, cols, extradata, timetagged, varrows,
                                ringtail);
  else if (ringtail > 0)
    t = keloTrack_createEmptyRing(maxsize, ringtail, rows, cols, extradata, timetagged, varrows);
  else
    t = keloTrack_createEmpty(maxsize, rows, cols, extradata, timetagged, varrows);
  if (!t)
    return nullptr;
  keloTrack_setSampleRate(t, samplerate);
  keloTrack_setSampleOffset(t, sampleoffset);
  t->ringSize = ringtail;
  t->isRing = ring;
  keloTrack_changedSilently(t);
  return t;
}

// Changes only what the definition gives. Returns 1 when there is no track or no info to merge,
// otherwise the result of the merge.
int keloTrackDef_applyToTrack(KeLoTrackDef *d, KeLoTrackSt *t)
{
  if (!t)
    return 1;
  double v;
  if (keloTrackDef_getDouble(d, KELO_ATTR_SAMPLERATE, &v))
    keloTrack_setSampleRate(t, v);
  if (keloTrackDef_getDouble(d, KELO_ATTR_SAMPLEOFFSET, &v))
    keloTrack_setSampleOffset(t, v);
  void *info = nullptr;
  int n = 0;
  int merged = 1;
  if (keloTrackDef_getPointer(d, KELO_ATTR_INFO, &info, &n)) {
    // The merge gets the address of the track's table and may change it, hence the write lock,
    // held for the merge alone.
    pthread_rwlock_wrlock(&t->infoLock);
    merged = keloHash_merge(&t->info, static_cast<KeLoHashSt *>(info));
    pthread_rwlock_unlock(&t->infoLock);
  }
  return merged;
}

void keloTrackDef_setColumnNames(KeLoTrackDef *d, KeLoContainerSt *c, int track)
{
  void *names = nullptr;
  int n = 0;
  // The track index is tested first: for a negative one the names are not marked as used, and
  // keloTrackDef_warnUnused can still report them.
  if (track < 0 || !keloTrackDef_getPointer(d, KELO_ATTR_MATRIXCOLNAMES, &names, &n))
    return;
  keloContainer_setTrackMxColNames(c, track, static_cast<t_symbol **>(names), n);
}
