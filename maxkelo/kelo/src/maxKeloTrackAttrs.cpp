// Track attributes on existing tracks: one attribute applied in place (with
// the container's lock and notifications for structural changes), the
// attribute queries of tracks and definitions, and their box messages.
#include "kelo/keloTrackCommands.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "kelo/keloMessages.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloTrackEdit.h"
#include "kelocore/keloTrackOps.h"
#include "z_dsp.h"

#include "keloSupport.h"

using namespace keloSupport;

namespace {

// The container's exclusive data lock for an attribute of one of its tracks;
// false when refused, said.
bool lockForAttribute(KeLoContainerSt *c)
{
  if (keloContainer_lockExclusive(c))
    return true;
  // Without an object behind the container there is nobody to report to, and the refusal shows in
  // the result alone.
  if (MaxKelo *x = maxKelo_fromContainer(c))
    reportLockRefused(x, gensym("setattribute"));
  return false;
}

// A structural change of a track in a container: the change runs under the
// exclusive data lock on the track's slot; the record in the slot afterwards
// replaces the caller's (retain moved), then the listeners hear kind. False
// only when the lock was refused (said): nothing was changed.
template <typename F> bool rebuildInContainer(KeLoTrackSt **track, int kind, F change)
{
  KeLoTrackSt *t = *track;
  KeLoContainerSt *c = t->owner;
  // A track outside a container has no slot to rebuild. The change does not run, yet the result is
  // true, so a caller such as the ring case goes on to its own fields.
  if (!c)
    return true;
  if (!lockForAttribute(c))
    return false;
  // Read after the lock is taken, because the track may have been moved while this thread waited.
  // Copies are kept since t may be freed by the release below, before the listeners are called.
  int b = t->bufferIndex, k = t->trackIndex;
  // If another record has taken the slot in the meantime, nothing is changed and nobody is told.
  bool placed = b >= 0 && k >= 0 && keloContainer_getTrackByIndex(c, b, k) == t;
  if (placed) {
    // change returns the record that is now in the slot: the same one, a new one, or null when
    // there is none to hand over. In the first and last case the caller keeps the record it had.
    KeLoTrackSt *now = change(c, b, k);
    if (now && now != t) {
      // The new record is retained before the old one is released, so the caller holds a live
      // record throughout.
      keloTrack_retain(now);
      *track = now;
      keloTrack_release(t);
    }
  }
  // Unlocked before the listeners run, so that they can take the lock. They are also told when the
  // slot kept its record.
  keloContainer_unlock(c);
  if (placed && kind >= 0)
    keloContainer_callListeners(c, kind, b, k);
  return true;
}

// Ring size chosen for a ring flag.
int ringSizeFor(const KeLoTrackSt *t, int flag)
{
  if (!flag)
    return 0;
  long vs = sys_getblksize();
  // A track with a steady rate above 10 Hz gets one signal vector of ring, so 44100 Hz with a
  // vector of 64 gives 64. A time-tagged or slower track gets 1.
  if (!t->timeTags && t->sampleRate > 10.0 && vs > 1)
    return (int)vs;
  return 1;
}

// Checks the values of an attribute for a track; false when missing or invalid.
bool validForTrack(const KeLoTrackSt *t, int id, long argc, const t_atom *argv)
{
  // applyToTrack reads most values without testing them again, so a case added there needs its
  // test here. v and unit are scratch variables; the values are parsed again when they are
  // applied.
  double v;
  int unit;
  switch (id) {
  case KELO_ATTR_MAXSIZE:
  case KELO_ATTR_SIZE:
  case KELO_ATTR_DURATION:
    return argc >= 1 && valueWithUnit(argv[0], &v, &unit) && v > 0;
  case KELO_ATTR_RING:
  case KELO_ATTR_MATRIXVARROWS:
  case KELO_ATTR_TIMETAGGED:
  case KELO_ATTR_SILENT:
    return maxKelo_parseBool(argc, argv) >= 0;
  case KELO_ATTR_RINGTAIL:
    // Missing or non-numeric values pass and are applied as 0. Numbers are truncated first, so
    // -1.9 passes as -1, while -2 is refused.
    return !(argc >= 1 && isNumber(argv[0]) && truncated(numberOf(argv[0])) < -1);
  case KELO_ATTR_MATRIXROWS:
    // Two numbers mean a frame and its row count, which needs a track with variable rows. One
    // number sets the rows of the whole track.
    if (argc >= 2 && isNumber(argv[0]) && isNumber(argv[1]))
      return t->mxVarRows != nullptr;
    return argc >= 1 && isNumber(argv[0]);
  case KELO_ATTR_MATRIXCOLS:
  case KELO_ATTR_INDEX:
  case KELO_ATTR_TIMESCALE:
  case KELO_ATTR_DURATIONCOL:
    return argc >= 1 && isNumber(argv[0]);
  case KELO_ATTR_SAMPLERATE:
  case KELO_ATTR_FRAMERATE:
    return argc >= 1 &&
           (isNumber(argv[0]) || (argv[0].a_type == A_SYM && argv[0].a_w.w_sym == gensym("audio")));
  case KELO_ATTR_SAMPLEOFFSET:
  case KELO_ATTR_ENDTIME:
    return argc >= 1 && valueWithUnit(argv[0], &v, &unit);
  case KELO_ATTR_EXTRADATA:
    if (argc < 1)
      return false;
    // As a number, just 0 and 1 are accepted after truncation. Other types have to be given by a
    // name that is already registered.
    if (isNumber(argv[0]))
      return truncated(numberOf(argv[0])) == 0 || truncated(numberOf(argv[0])) == 1;
    return argv[0].a_type == A_SYM && keloNonNumUserType_getId(argv[0].a_w.w_sym) >= 0;
  case KELO_ATTR_INFO:
  case KELO_ATTR_MATRIXCOLNAMES:
    return argc >= 1;
  case KELO_ATTR_NAME:
  case KELO_ATTR_SELECTION:
    return argc >= 1 && argv[0].a_type == A_SYM;
  case KELO_ATTR_MATRIXDIMS:
    return argc >= 2 && isNumber(argv[0]) && isNumber(argv[1]);
  case KELO_ATTR_SAMPLEPERIOD:
    if (argc < 1)
      return false;
    // A plain number passes even at 0 or below, because applyToTrack turns it into 1 ms. A value
    // with a unit must be above 0.
    if (isNumber(argv[0]))
      return true;
    return valueWithUnit(argv[0], &v, &unit) && v > 0;
  // Attributes that can be read but not set, such as KELO_ATTR_RINGOFFSET, end here.
  default:
    return false;
  }
}

int extraDataOf(const t_atom &a)
{
  if (isNumber(a))
    return truncated(numberOf(a));
  // Reads the atom as a symbol without testing it, relying on validForTrack having refused other
  // types.
  return keloNonNumUserType_getId(a.a_w.w_sym);
}

// The track side of one attribute (values already checked).
void applyToTrack(KeLoTrackSt **track, KeLoTrackDef *def, int id, long argc, const t_atom *argv)
{
  // After a rebuild this pointer may be stale; from then on only *track names the live record.
  KeLoTrackSt *t = *track;
  double v = 0;
  int unit = 0;
  switch (id) {
  case KELO_ATTR_MAXSIZE: {
    valueWithUnit(argv[0], &v, &unit);
    int frames = maxKelo_unitToFrames(v, unit, t->sampleRate);
    // Capacity is changed through the container's slot, so a track without a container is left as
    // it is, and so is one that already has this capacity.
    if (!t->owner || frames == t->maxSize)
      return;
    KeLoContainerSt *c = t->owner;
    if (!lockForAttribute(c))
      return;
    int b = t->bufferIndex, k = t->trackIndex;
    // Follows the same steps as rebuildInContainer, but tells the listeners only when a new record
    // took the slot. The comparison with t guards against a slot that changed hands while this
    // thread waited for the lock.
    KeLoTrackSt *now = keloContainer_getTrackByIndex(c, b, k) == t
                           ? keloContainer_setTrackMaxSize(c, b, k, frames)
                           : nullptr;
    bool replaced = now && now != t;
    if (replaced) {
      keloTrack_retain(now);
      *track = now;
      keloTrack_release(t);
    }
    keloContainer_unlock(c);
    if (replaced)
      keloContainer_callListeners(c, KELO_TRACK_REPLACED, b, k);
    return;
  }
  case KELO_ATTR_SIZE:
  case KELO_ATTR_DURATION:
    valueWithUnit(argv[0], &v, &unit);
    // Edits the record in place and takes no lock here: maxKelo_setAttribute keeps its own lock
    // during the ids that changesInPlace lists.
    keloTrack_setSize(t, std::max(0, maxKelo_unitToFrames(v, unit, t->sampleRate)));
    keloTrack_changed(t);
    return;
  case KELO_ATTR_RING:
  case KELO_ATTR_RINGTAIL: {
    int size, flag;
    if (id == KELO_ATTR_RING) {
      flag = maxKelo_parseBool(argc, argv);
      size = ringSizeFor(t, flag);
    } else {
      // For a ring tail the size is given and the flag follows from it: 5 sets the flag, while 0
      // and -1 clear it.
      size = argc >= 1 && isNumber(argv[0]) ? truncated(numberOf(argv[0])) : 0;
      flag = size > 0;
    }
    // False means the lock was refused; neither the definition's ringtail nor the flag is then
    // touched.
    if (!rebuildInContainer(track, KELO_TRACK_REPLACED, [&](KeLoContainerSt *c, int b, int k) {
          return keloContainer_setTrackRingSize(c, b, k, size);
        }))
      return;
    if (def && id == KELO_ATTR_RING)
      def->ringtail = size;
    // The flag goes into the record now in the slot (a rebuild replaced the
    // one passed in).
    (*track)->isRing = flag;
    return;
  }
  case KELO_ATTR_MATRIXROWS:
    if (argc >= 2 && isNumber(argv[1])) {
      // Negative when there is no frame to edit.
      int frame = keloTrack_resolveIndexClipped(t, truncated(numberOf(argv[0])));
      if (frame < 0)
        return;
      // Kept between 0 and the rows allocated per frame: with mxRows 4, a request for 9 gives 4
      // and -1 gives 0.
      int rows = std::max(0, std::min(t->mxRows, truncated(numberOf(argv[1]))));
      keloTrack_setFrameRows(t, frame, rows, 1);
      // mxVarRows is indexed by position in the ring, not by frame number, so the frame has to be
      // converted first.
      t->mxVarRows[keloTrack_getIndexInRing(t, frame)] = rows;
      keloTrack_valuesChanged(t, frame, 1);
      keloTrack_changed(t);
      return;
    } else {
      int rows = std::max(0, truncated(numberOf(argv[0])));
      // Just the row count was given. The columns come from the definition if there is one,
      // otherwise -1 marks them as not set.
      int cols = def ? def->matrixcols : -1;
      rebuildInContainer(track, KELO_TRACK_REPLACED, [&](KeLoContainerSt *c, int b, int k) {
        return keloContainer_setTrackMxDimensions(c, b, k, rows, cols);
      });
      return;
    }
  case KELO_ATTR_MATRIXCOLS:
  case KELO_ATTR_MATRIXDIMS: {
    int rows, cols;
    if (id == KELO_ATTR_MATRIXCOLS) {
      cols = std::max(0, truncated(numberOf(argv[0])));
      rows = def ? def->matrixrows : -1;
      if (cols == t->mxCols)
        return;
    } else {
      // The pair comes as columns, then rows: 3 2 means 3 columns and 2 rows.
      cols = std::max(0, truncated(numberOf(argv[0])));
      rows = std::max(0, truncated(numberOf(argv[1])));
    }
    // Columns are part of a track's kind, which every buffer shares: the
    // track of this index is reshaped in every buffer.
    rebuildInContainer(track, KELO_TRACK_REPLACED, [&](KeLoContainerSt *c, int b, int k) {
      for (int o = 0; o < c->numBuffers; ++o)
        if (o != b)
          keloContainer_setTrackMxDimensions(c, o, k, rows, cols);
      // The caller's own buffer is done last, because rebuildInContainer needs the record in that
      // slot in order to move the retain.
      return keloContainer_setTrackMxDimensions(c, b, k, rows, cols);
    });
    return;
  }
  case KELO_ATTR_MATRIXVARROWS: {
    int flag = maxKelo_parseBool(argc, argv);
    rebuildInContainer(track, KELO_TRACK_REPLACED, [&](KeLoContainerSt *c, int b, int k) {
      return keloContainer_setTrackMxVarRows(c, b, k, flag);
    });
    return;
  }
  case KELO_ATTR_TIMETAGGED: {
    int flag = maxKelo_parseBool(argc, argv);
    // Without this test, a track already in the wanted state would be rebuilt and its listeners
    // told for nothing.
    if ((t->timeTags != nullptr) == (flag != 0))
      return;
    rebuildInContainer(track, KELO_TRACK_REPLACED, [&](KeLoContainerSt *c, int b, int k) {
      return keloContainer_setTrackTimeTagged(c, b, k, flag);
    });
    return;
  }
  case KELO_ATTR_SAMPLERATE:
  case KELO_ATTR_FRAMERATE:
    // The one symbol that validForTrack lets through is audio, which means the system's sample
    // rate. Negative rates become 0.
    v = isNumber(argv[0]) ? std::max(0.0, numberOf(argv[0])) : sys_getsr();
    if (v != t->sampleRate) {
      keloTrack_setSampleRate(t, v);
      keloTrack_changed(t);
    }
    return;
  case KELO_ATTR_SAMPLEOFFSET:
    // The start offset applies to tracks without time tags and the end time below to tracks with
    // them. On the other kind the request does nothing, and the caller still gets 1.
    if (t->timeTags)
      return;
    valueWithUnit(argv[0], &v, &unit);
    keloTrack_setSampleOffset(t, maxKelo_unitToMs(v, unit));
    keloTrack_changed(t);
    return;
  case KELO_ATTR_ENDTIME:
    if (!t->timeTags)
      return;
    valueWithUnit(argv[0], &v, &unit);
    keloTrack_setEndTime(t, maxKelo_unitToMs(v, unit));
    keloTrack_changed(t);
    return;
  case KELO_ATTR_EXTRADATA: {
    int type = extraDataOf(argv[0]);
    rebuildInContainer(track, KELO_TRACK_REPLACED, [&](KeLoContainerSt *c, int b, int k) {
      return keloContainer_setTrackNonNumType(c, b, k, type);
    });
    return;
  }
  case KELO_ATTR_INFO:
    // A key on its own is passed on with a null value.
    if (argc == 1) {
      if (argv[0].a_type == A_SYM) {
        keloTrack_setInfo(t, argv[0].a_w.w_sym, nullptr);
        keloTrack_changed(t);
      }
      return;
    }
    // Reads key and value pairs: a 1 b 2 sets a to 1 and b to 2. A key left over at the end has no
    // value and is skipped, and so is a pair whose key is not a symbol.
    for (long i = 0; i + 1 < argc; i += 2)
      if (argv[i].a_type == A_SYM) {
        keloTrack_setInfo(t, argv[i].a_w.w_sym, &argv[i + 1]);
        keloTrack_changed(t);
      }
    return;
  case KELO_ATTR_SILENT:
    keloTrack_setSilent(t, maxKelo_parseBool(argc, argv));
    return;
  case KELO_ATTR_INDEX: {
    KeLoContainerSt *c = t->owner;
    if (!c || !lockForAttribute(c))
      return;
    if (t->trackIndex >= 0)
      keloContainer_moveTrack(c, t->trackIndex, truncated(numberOf(argv[0])));
    keloContainer_unlock(c);
    // Moving one track can shift the numbers of others, so the message names no single slot.
    keloContainer_callListeners(c, KELO_CONTENT_CHANGED, -1, -1);
    return;
  }
  case KELO_ATTR_NAME: {
    KeLoContainerSt *c = t->owner;
    if (!c)
      return;
    // Names are read under the shared lock: the rename takes it exclusively.
    if (!lockForAttribute(c))
      return;
    int b = t->bufferIndex, k = t->trackIndex;
    // The outcome is noted under the lock and reported after it is released, so printing does not
    // hold up other threads.
    bool refused = k >= 0 && keloContainer_setTrackName(c, k, argv[0].a_w.w_sym) < 0;
    keloContainer_unlock(c);
    MaxKelo *x = maxKelo_fromContainer(c);
    if (refused && x && x->reportErrors)
      object_error(&x->ob, "cannot rename track to name of existing track %s",
                   argv[0].a_w.w_sym->s_name);
    keloContainer_callListeners(c, KELO_TRACK_NAME_CHANGED, b, k);
    return;
  }
  case KELO_ATTR_MATRIXCOLNAMES: {
    KeLoContainerSt *c = t->owner;
    if (!c || !lockForAttribute(c))
      return;
    int b = t->bufferIndex, k = t->trackIndex;
    // The names are set by track number alone, without a buffer.
    if (k >= 0)
      keloContainer_setTrackMxColNamesFromAtoms(c, k, argv, (int)argc);
    keloContainer_unlock(c);
    keloContainer_callListeners(c, KELO_TRACK_MXCOLNAMES_CHANGED, b, k);
    return;
  }
  case KELO_ATTR_SAMPLEPERIOD: {
    double ms;
    if (isNumber(argv[0])) {
      ms = numberOf(argv[0]);
      // Keeps the division below away from 0. A period of 10 ms gives 100 Hz, and 0 or less is
      // taken as 1 ms, which gives 1000 Hz.
      if (ms <= 0)
        ms = 1.0;
    } else {
      valueWithUnit(argv[0], &v, &unit);
      ms = maxKelo_unitToMs(v, unit);
    }
    keloTrack_setSampleRate(t, 1000.0 / ms);
    keloTrack_changed(t);
    return;
  }
  default:
    return; // selection, timescale, durationcol: definitions only
  }
}

void putLong(t_atom *a, long v)
{
  atom_setlong(a, v);
}

void putFloat(t_atom *a, double v)
{
  atom_setfloat(a, v);
}

t_symbol *extraDataName(int type)
{
  if (type == 0)
    return gensym("none");
  if (type == KELO_NONNUM_LABEL)
    return gensym("label");
  t_symbol *s = keloNonNumUserType_getName(type);
  // A type without a registered name reads as none, so the getters have a symbol to deliver in
  // every case.
  return s ? s : gensym("none");
}

} // namespace

int keloTrack_applyAttributeRetained(KeLoTrackSt **track, KeLoTrackDef *def, int id, long argc,
                                     const t_atom *argv)
{
  // *track must carry a retain of the caller's. A rebuild may move that retain to a new record, so
  // afterwards the caller releases *track and not a pointer saved earlier.
  KeLoTrackSt *t = track ? *track : nullptr;
  if (t) {
    // The track's check comes before the definition is written, so a value that the track refuses
    // leaves both unchanged.
    if (!validForTrack(t, id, argc, argv))
      return 0;
  } else if (!def) {
    return 0;
  }
  // The rows of one frame say nothing about the track as a whole, so this form is not stored in
  // the definition. Without a track it has nothing to act on and gives 0.
  bool framesForm = id == KELO_ATTR_MATRIXROWS && argc >= 2;
  if (def && !framesForm) {
    int ok = keloTrackDef_setAttribute(def, id, argc, argv);
    if (ok <= 0)
      return 0;
    if (!t)
      return ok;
  } else if (!t) {
    return 0;
  }
  applyToTrack(track, def, id, argc, argv);
  // 1 means that the values were accepted, not that something changed: a capacity equal to the
  // present one also gives 1.
  return 1;
}

int keloTrack_applyAttribute(KeLoTrackSt *track, KeLoTrackDef *def, int id, long argc,
                             const t_atom *argv)
{
  if (!track)
    return keloTrack_applyAttributeRetained(nullptr, def, id, argc, argv);
  // Held for the call, so that a rebuild that replaces it in its container
  // cannot free the record still being written.
  KeLoTrackSt *t = track;
  keloTrack_retain(t);
  // t may name another record after this, and the release below fits whichever it is. The caller's
  // own pointer is not updated, so after a structural change the track has to be fetched again.
  int r = keloTrack_applyAttributeRetained(&t, def, id, argc, argv);
  keloTrack_release(t);
  return r;
}

int keloTrack_setAttribute(KeLoTrackSt *track, KeLoTrackDef *def, int id, long argc,
                           const t_atom *argv)
{
  return keloTrack_applyAttribute(track, def, id, argc, argv);
}

// The number of atoms to reserve for keloTrack_getAttribute, which may then write fewer.
int keloTrack_getAttributeSize(KeLoTrackSt *t, int id)
{
  // KELO_ATTR_DURATION is taken as the highest id; one added after it would get 0 here.
  if (!t || id <= 0 || id > KELO_ATTR_DURATION)
    return 0;
  switch (id) {
  case KELO_ATTR_INFO:
    // Each entry takes a key and a value, so 3 entries need 6 atoms.
    return keloHash_getNumEntries(&t->info) * 2;
  case KELO_ATTR_MATRIXCOLNAMES:
    return std::max(0, t->mxData ? t->mxCols : t->mxColsRequested);
  case KELO_ATTR_MATRIXDIMS:
    return 2;
  default:
    return 1;
  }
}

// Returns the number of atoms written, 0 when there is nothing to tell. out must have room for
// what keloTrack_getAttributeSize reports.
int keloTrack_getAttribute(KeLoTrackSt *t, t_atom *out, int id, long argc, const t_atom *argv)
{
  if (!t || !out)
    return 0;
  // While a track has no matrix memory, its requested dimensions answer instead of the real ones.
  int cols = t->mxData ? t->mxCols : t->mxColsRequested;
  int rows = t->mxData ? t->mxRows : t->mxRowsRequested;
  switch (id) {
  case KELO_ATTR_MAXSIZE:
    putLong(out, t->maxSize);
    return 1;
  case KELO_ATTR_SIZE:
    putLong(out, t->size);
    return 1;
  case KELO_ATTR_RING:
    putLong(out, t->isRing > 0 ? 1 : 0);
    return 1;
  case KELO_ATTR_RINGTAIL:
    putLong(out, t->ringSize);
    return 1;
  case KELO_ATTR_RINGOFFSET:
    putFloat(out, keloTrack_getRingTimeOffset(t));
    return 1;
  case KELO_ATTR_MATRIXROWS:
    // An optional argument picks a frame and asks for its own row count. The test of size makes
    // sure that there is a frame to pick.
    if (t->mxVarRows && argc >= 1 && isNumber(argv[0]) && t->size > 0) {
      int f = keloTrack_resolveIndexClipped(t, truncated(numberOf(argv[0])));
      putLong(out, t->mxVarRows[keloTrack_getIndexInRing(t, f)]);
    } else {
      putLong(out, rows);
    }
    return 1;
  case KELO_ATTR_MATRIXCOLS:
    putLong(out, cols);
    return 1;
  case KELO_ATTR_MATRIXVARROWS:
    putLong(out, t->mxVarRows ? 1 : 0);
    return 1;
  case KELO_ATTR_TIMETAGGED:
    putLong(out, t->timeTags ? 1 : 0);
    return 1;
  case KELO_ATTR_SAMPLERATE:
  case KELO_ATTR_FRAMERATE:
    putFloat(out, t->sampleRate);
    return 1;
  case KELO_ATTR_SAMPLEOFFSET:
    putFloat(out, keloTrack_getSampleOffset(t));
    return 1;
  case KELO_ATTR_ENDTIME:
    putFloat(out, keloTrack_getEndTime(t));
    return 1;
  case KELO_ATTR_EXTRADATA:
    atom_setsym(out, extraDataName(t->nonNumType));
    return 1;
  case KELO_ATTR_INFO: {
    long count = 0;
    t_atom *atoms = nullptr;
    int n = 0;
    if (keloTrack_getInfoAtoms(t, &count, &atoms) && atoms) {
      // Capped at the size reported to callers, so the copy cannot run past the space they
      // reserved.
      n = (int)std::min(count, (long)keloTrack_getAttributeSize(t, id));
      memcpy(out, atoms, sizeof(t_atom) * (size_t)n);
    }
    sysmem_freeptr(atoms);
    return n;
  }
  case KELO_ATTR_SILENT:
    putLong(out, t->notifyHold ? 1 : 0);
    return 1;
  case KELO_ATTR_INDEX:
  case KELO_ATTR_NAME:
  case KELO_ATTR_MATRIXCOLNAMES: {
    KeLoContainerSt *c = t->owner;
    if (!c)
      return 0;
    int n = 0;
    // The index and the names depend on the container, which another thread may be changing, so
    // these three take the shared lock. The other cases read the record without one.
    if (!keloContainer_lockShared(c)) {
      if (MaxKelo *x = maxKelo_fromContainer(c))
        reportLockRefused(x, gensym("getattribute"));
      return 0;
    }
    int k = t->trackIndex;
    // A negative index means that the track has no place in the container; the result is then 0
    // atoms.
    if (k >= 0) {
      if (id == KELO_ATTR_INDEX) {
        putLong(out, k);
        n = 1;
      } else if (id == KELO_ATTR_NAME) {
        t_symbol *s = keloContainer_getTrackName(c, k);
        if (s) {
          atom_setsym(out, s);
          n = 1;
        }
      } else {
        for (int i = 0; i < std::max(0, cols); ++i) {
          t_symbol *s = keloContainer_getTrackMxColName(c, k, i);
          // A column without a name is given as its number, counted from 0, so that positions
          // still match columns: with names a and c around an unnamed column the result is a 1 c.
          if (s)
            atom_setsym(&out[n++], s);
          else
            putLong(&out[n++], i);
        }
      }
    }
    keloContainer_unlock(c);
    return n;
  }
  case KELO_ATTR_MATRIXDIMS:
    putLong(&out[0], cols);
    putLong(&out[1], rows);
    return 2;
  case KELO_ATTR_SAMPLEPERIOD:
    putFloat(out, keloTrack_getSamplePeriod(t));
    return 1;
  case KELO_ATTR_DURATION:
    putFloat(out, keloTrack_getDuration(t, -1));
    return 1;
  default:
    return 0;
  }
}

// 0 means not set, so the size doubles as a test of whether the definition has the attribute. Most
// numeric fields use a negative value for not set, and the comparisons turn that into 0 or 1.
int keloTrackDef_getAttributeSize(KeLoTrackDef *d, int id)
{
  if (!d)
    return 0;
  switch (id) {
  case KELO_ATTR_MAXSIZE:
    return d->maxsize >= 0;
  case KELO_ATTR_SIZE:
    return d->size >= 0;
  case KELO_ATTR_RING:
    return d->ring >= 0;
  case KELO_ATTR_RINGTAIL:
    return d->ringtail >= 0;
  case KELO_ATTR_MATRIXROWS:
    return d->matrixrows >= 0;
  case KELO_ATTR_MATRIXCOLS:
    return d->matrixcols >= 0;
  case KELO_ATTR_MATRIXVARROWS:
    return d->matrixvarrows >= 0;
  case KELO_ATTR_TIMETAGGED:
    return d->timetagged >= 0;
  case KELO_ATTR_SAMPLERATE:
    return isSet(d->samplerate);
  case KELO_ATTR_SAMPLEOFFSET:
    return isSet(d->sampleoffset);
  case KELO_ATTR_ENDTIME:
    return isSet(d->endtime);
  case KELO_ATTR_EXTRADATA:
    return d->extradata != -1;
  case KELO_ATTR_INFO:
    return d->info ? 2 * keloHash_getNumEntries(d->info) : 0;
  case KELO_ATTR_SILENT:
    // A definition with silent switched off counts as one without the attribute.
    return d->silent > 0;
  case KELO_ATTR_INDEX:
    return d->index >= 0;
  case KELO_ATTR_NAME:
    return d->name != nullptr;
  case KELO_ATTR_MATRIXCOLNAMES:
    return d->colNamesCount;
  case KELO_ATTR_MATRIXDIMS:
    // Always 2, even when a dimension is missing; keloTrackDef_getAttribute then delivers 0 atoms.
    return 2;
  // The period has no field of its own here: it counts as set when the rate is.
  case KELO_ATTR_SAMPLEPERIOD:
    return isSet(d->samplerate);
  case KELO_ATTR_DURATION:
    return d->size >= 0;
  default:
    return 0;
  }
}

int keloTrackDef_getAttribute(KeLoTrackDef *d, t_atom *out, int id)
{
  if (!d || !out)
    return 0;
  int iv;
  double dv;
  void *p;
  int count;
  switch (id) {
  case KELO_ATTR_MAXSIZE:
  case KELO_ATTR_SIZE:
  case KELO_ATTR_RINGTAIL:
  case KELO_ATTR_MATRIXROWS:
  case KELO_ATTR_MATRIXCOLS:
  case KELO_ATTR_MATRIXVARROWS:
    if (!keloTrackDef_getInt(d, id, &iv))
      return 0;
    putLong(out, iv);
    return 1;
  case KELO_ATTR_TIMETAGGED:
  case KELO_ATTR_INDEX:
    // Delivered when set, reported as not read.
    iv = -1;
    keloTrackDef_getInt(d, id, &iv);
    if (iv < 0)
      return 0;
    putLong(out, iv);
    return 1;
  case KELO_ATTR_RING:
    if (!keloTrackDef_getInt(d, id, &iv))
      return 0;
    putLong(out, iv > 0 ? 1 : 0);
    return 1;
  case KELO_ATTR_SAMPLERATE:
  case KELO_ATTR_FRAMERATE:
  case KELO_ATTR_SAMPLEOFFSET:
  case KELO_ATTR_ENDTIME:
    if (!keloTrackDef_getDouble(d, id, &dv))
      return 0;
    putFloat(out, dv);
    return 1;
  case KELO_ATTR_EXTRADATA:
    iv = -1;
    // The return value is not looked at. iv starts at -1, so it stays negative unless a type is
    // delivered.
    keloTrackDef_getInt(d, id, &iv);
    if (iv < 0)
      return 0;
    atom_setsym(out, extraDataName(iv));
    return 1;
  case KELO_ATTR_INFO: {
    if (!keloTrackDef_getPointer(d, id, &p, &count) || !p)
      return 0;
    KeLoHashSt *h = static_cast<KeLoHashSt *>(p);
    int n = 0;
    for (int i = 0; i < keloHash_getNumEntries(h); ++i)
      if (keloHash_getByIndex(h, i, &out[n], &out[n + 1]))
        n += 2;
    return n;
  }
  case KELO_ATTR_NAME:
    if (!keloTrackDef_getPointer(d, id, &p, &count) || !p)
      return 0;
    atom_setsym(out, static_cast<t_symbol *>(p));
    return 1;
  case KELO_ATTR_MATRIXCOLNAMES: {
    if (!keloTrackDef_getPointer(d, id, &p, &count) || !p)
      return 0;
    t_symbol **names = static_cast<t_symbol **>(p);
    for (int i = 0; i < count; ++i) {
      // Unnamed columns are filled with their number, as keloTrack_getAttribute does for a track.
      if (names[i])
        atom_setsym(&out[i], names[i]);
      else
        putLong(&out[i], i);
    }
    return count;
  }
  case KELO_ATTR_MATRIXDIMS:
    if (d->matrixcols < 0 || d->matrixrows < 0)
      return 0;
    putLong(&out[0], d->matrixcols);
    putLong(&out[1], d->matrixrows);
    // The two fields are read directly instead of through a getter, so they are marked as used by
    // hand.
    d->used[KELO_ATTR_MATRIXCOLS] = d->used[KELO_ATTR_MATRIXROWS] = 1;
    return 2;
  case KELO_ATTR_SAMPLEPERIOD:
  case KELO_ATTR_DURATION:
    if (!keloTrackDef_getDouble(d, id, &dv))
      return 0;
    putFloat(out, dv);
    return 1;
  default:
    return 0;
  }
}

namespace {

// Attributes that change the track in place; the others rebuild, move or
// rename it under the lock they take themselves, and tell it after.
bool changesInPlace(int id, long argc)
{
  // maxKelo_setAttribute keeps its lock for the ids that give true. An id whose case calls
  // lockForAttribute must therefore give false, or that lock would be requested while it is
  // already held.
  switch (id) {
  case KELO_ATTR_SIZE:
  case KELO_ATTR_DURATION:
  case KELO_ATTR_SAMPLERATE:
  case KELO_ATTR_FRAMERATE:
  case KELO_ATTR_SAMPLEOFFSET:
  case KELO_ATTR_ENDTIME:
  case KELO_ATTR_INFO:
  case KELO_ATTR_SILENT:
  case KELO_ATTR_SAMPLEPERIOD:
    return true;
  case KELO_ATTR_MATRIXROWS:
    return argc >= 2; // the rows of one frame
  default:
    return false;
  }
}

// Whether the track is still in its place in the container (lock held).
bool placedIn(KeLoContainerSt *c, KeLoTrackSt *t)
{
  // The owner is compared first because the two indices have a meaning only within the track's own
  // container.
  return t->owner == c && t->bufferIndex >= 0 && t->trackIndex >= 0 &&
         keloContainer_getTrackByIndex(c, t->bufferIndex, t->trackIndex) == t;
}

} // namespace

// The first two arguments choose the track, and the rest are attribute names, each with its
// values. The attributes are applied one by one, so those before a failing one stay applied.
void maxKelo_setAttribute(MaxKelo *x, t_symbol *msg, long argc, t_atom *argv)
{
  KeLoTrackSt *t = retainedTrack(x, msg, argc, argv);
  if (!t)
    return;
  const char *m = msg ? msg->s_name : "";
  long i = 2;
  if (i < argc && !isAtName(argv[i]) && x->reportErrors)
    object_warn(&x->ob, "ignored arguments before track attributes in %s message", m);
  while (i < argc && !isAtName(argv[i]))
    ++i;
  while (i < argc) {
    t_symbol *at = argv[i].a_w.w_sym;
    int id = maxKelo_getTrackAttributeId(at);
    // Stops at an unknown name and leaves the attributes after it alone. Negative ids, which
    // maxKelo_getAttribute uses for its own messages, are refused here too.
    if (id <= 0) {
      if (x->reportErrors)
        object_warn(&x->ob, "invalid track attribute '%s' in %s message", at->s_name, m);
      break;
    }
    // Finds the end of this attribute's values. In 0 1 @size 10 @samplerate 100, i = 2 gives j =
    // 4, so one value is passed from position 3, and the next round starts at 4.
    long j = i + 1;
    while (j < argc && !isAtName(argv[j]))
      ++j;
    // A failed read on another thread may have put back another record: the
    // track its numbers name then. An edit in place holds the lock, so that
    // such a read puts it back with the track, and one after it lands after it.
    Exclusive lock(x, msg);
    if (!lock)
      break;
    if (!placedIn(&x->container, t)) {
      // The lock is already held, so the variant for that case is used. The old track is released
      // either way; when there is no new one, t is null and the method can leave without a further
      // release.
      KeLoTrackSt *now = retainedTrackLocked(x, msg, argc, argv);
      keloTrack_release(t);
      if (!(t = now))
        return;
    }
    // A structural change takes the exclusive lock itself, so this one must be given up first. The
    // retain on t keeps the record alive in between, and the code that applies the change checks
    // the slot again.
    if (!changesInPlace(id, j - i - 1))
      lock.unlock();
    const bool applied = keloTrack_applyAttributeRetained(&t, nullptr, id, j - i - 1, argv + i + 1);
    lock.unlock();
    // Refused values bring a warning, and the loop still goes on with the next attribute.
    if (!applied && x->reportErrors)
      object_warn(&x->ob, "invalid or missing arguments for track attribute %s in %s message",
                  at->s_name, m);
    i = j;
  }
  keloTrack_release(t);
}

void maxKelo_getAttribute(MaxKelo *x, t_symbol *msg, void *outlet, long *capacity, t_atom **buffer,
                          long argc, t_atom *argv)
{
  // The lookup gives a negative id for the name of a get message, and the sign is turned here. The
  // plain name of an attribute ends up negative and is ignored.
  int id = -maxKelo_getTrackAttributeId(msg);
  if (id <= 0)
    return;
  KeLoTrackSt *t = retainedTrack(x, msg, argc, argv);
  if (!t)
    return;
  // One prefix slot in front of the values, also when there are none.
  long size = keloTrack_getAttributeSize(t, id);
  // Room for the prefix slot, the values and one spare atom. If the buffer cannot grow, nothing is
  // sent out.
  if (grow(capacity, buffer, 1 + size + 1)) {
    t_atom prefix;
    // The + 1 skips the at sign, so the output starts with size and not @size.
    atom_setsym(&prefix, gensym(maxKelo_getTrackAttributeAtName(id) + 1));
    // The values start at slot 1, behind the prefix. Arguments after the buffer and track go
    // along, such as the frame whose row count is wanted.
    long n = keloTrack_getAttribute(t, *buffer + 1, id, argc - 2, argv + 2);
    ClipReport report;
    // n is the number really written and may be below size; with 0 the prefix goes out alone.
    maxKelo_outputAtoms(outlet, n, *buffer + 1, 1, &prefix);
    report.warn(x, msg);
  }
  keloTrack_release(t);
}
