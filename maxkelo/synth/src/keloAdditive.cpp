// "kelo.additive~": resynthesis of partials, residual and envelope tracks of a
// container with the additive engine; source tables copied from the tracks on
// the main thread and handed to the audio thread without a lock.
#include "ext.h"
#include "ext_obex.h"
#include "ext_systhread.h"
#include "z_dsp.h"

#include "addlib/addlib_engine.h"
#include "kelobinding/keloExt.h"
#include "kelodata/keloTrack.h"
#include "kelodata/quenormaxSamples.h"
#include "quenormax/bounded.h"
#include "quenormax/enumitems.h"
#include "quenormax/guard.h"

#include "keloAdditiveCopies.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

using Engine = addlib::engine<int, float, float, KeLoTrkSt>;
using Tables = addlib::composite_tables<KeLoTrkSt>;
using Table = addlib::source_tables<KeLoTrkSt>;
using keloadditive::TrackCopy;

// Capacity of the arrays in Weights. setWeights drops atoms past it, and the variable-size
// attributes in ext_main declare the same limit.
constexpr int kMaxWeights = 256;
// Upper clamp for the outlet count newMethod reads from the first box argument.
constexpr int kMaxOutlets = 256;

// A track the tables are copied from, listened to: its edits are noted in
// `changes` until the next copy. Its listener also keeps the size and values
// block it saw.
struct Additive;
// One watch stands for one track, however many roles or buffers lead to it: watchOf finds it again
// by the track pointer. The listener writes `changes` and the atomic fields; the copy and its
// bookkeeping are handled by updateSourceTables under the object's mutex.
struct Watch {
  Additive *x = nullptr;
  KeLoTrkSt *track = nullptr; // retained
  // Filled by trackListener and emptied by refresh, so edits that come in between two updates add
  // up here.
  keloadditive::ChangeLog changes;
  int seenSize = 0;          // atomic, written by the listener
  float *seenData = nullptr; // atomic, written by the listener
  int seenTail = 0;          // atomic, written by the listener: where the ring's oldest frame was
  // Differs from seenTail while an append is noted but not yet copied: the copy must be played
  // from the place that matches its own contents.
  int copiedTail = 0;        // where it was for the latest copy (the main thread's)
  // The frames the track's change record named when listening began: the
  // first call cannot tell a value change that names them from none.
  int staleFirst = 0, staleCount = 0;
  int staleDropped = 0;      // and the frames it counted as a ring's drops
  // The first trackListener call swaps this to 0 and, having seen 1, measures the track's record
  // against the stale values above.
  int firstCall = 1;         // atomic
  // This reference is separate from those the table sets take with hold, so replacing the copy
  // here does not pull it from under a set still playing.
  TrackCopy *copy = nullptr; // its latest copy (one reference), or none
  // Cleared when watchOf adds the watch to a new list and set after refresh, so a track used in
  // several places is brought up to date once per update and its tables share one copy.
  bool refreshed = false;
};

// A published table set: its tables point into the copies it holds, with
// the frame counts it was given. Retired sets go through a lock-free stack
// and are freed on the main thread.
struct TableSet {
  // Link in the retired stack, written by handOver when the set is pushed.
  TableSet *next = nullptr;
  std::vector<Tables> tables;
  // The tables keep pointers to these elements, so the vector must not be resized after fill.
  // Buffer 2's envelope count, for example, is element 2 * 3 + 1 = 7.
  std::vector<int32_t> sizes;      // three per buffer: partials, envelope, residual
  // A track used in two roles is listed twice, with a hold for each entry, which freeSet gives
  // back one by one.
  std::vector<TrackCopy *> copies; // one reference each
};

// The first `count` values are in use. The array and the count are also the storage that the
// attributes in ext_main are declared on, by field.
struct Weights {
  float values[kMaxWeights];
  long count;
};

// The memory comes from object_alloc, which runs no C++ constructors. That is why the vectors are
// held by pointer and created in newMethod, and why the signal header has to stay the first field.
struct Additive {
  t_pxobject ob;
  // Null when its allocation failed. The object exists even then: setters keep most values in the
  // fields below and perform puts out silence.
  Engine *engine;
  double sampleRate, sampleRateInv;
  int maxVectorSize;
  int numOutlets;
  // Set by dspMethod when a signal is connected to the inlet; it decides whether the position
  // comes from that signal or from speed and bounds.
  char positionInput;
  // Points into positionCopy, and is read by advance while perform pulls the engine.
  const double *positionVector;
  long positionCount;
  t_symbol *containerName;
  void *containerRef;
  // Counts from 1, with 0 for every buffer; the engine is given this value minus one.
  t_atom_long bufferIndex;
  Weights freqBufWgt, ampBufWgt, resBufWgt;
  t_atom partialsId, residualId, envelopeId;
  // Zero-based results of the last updateSourceTables run, with -1 for a role that has no track.
  int partialsIndex, residualIndex, envelopeIndex;
  // One flag per role in the order partials, residual, envelope. Setting a track id raises it and
  // complainMissingTrack lowers it, so a missing track is reported once per setting.
  char complain[3];
  t_atom indexCol, freqCol, ampCol, phiCol;
  // `current` belongs to the audio thread. `pending` is offered by the main thread and taken by
  // whichever side swaps it out. `retired` is pushed to by the audio thread and emptied by the
  // main thread.
  TableSet *current, *pending, *retired;
  t_atom_long playMode;
  // Milliseconds, the lower one first; an infinite value leaves that end open.
  double bounds[2];
  double speed;
  t_atom_long muteOnStill;
  // Where in the input vector the next engine frame reads its position; perform sets it back to 0
  // for each vector.
  long sampleIndex;
  t_atom_long windowSize, interframe, cyclic, maxPartials;
  double parGainAll, parF0, parF0Wgt, parFreqWgt, parFreqVar, parTrans, parShiftAll, parShiftWgt,
      parAmpWgt, parAmpVar, parGainWgt, parPhiVar, parEnvWgt, resGain, resEnvWgt, resPosVar;
  // Working storage for listCell, indexed by the number given in each LIST_METHOD line.
  std::vector<float> *lists[6];
  std::vector<double> *positionCopy;
  // Its size is also the largest vector perform will process, so an empty buffer means silence.
  std::vector<float> *pullBuffer;
  std::vector<Watch *> *listened; // the tracks copied, listened to
  int fullUpdate;                 // atomic: the next update copies every track again
  // Created recursive, so a method entered again on the thread that already holds it does not lock
  // itself out.
  t_systhread_mutex mutex;
  void *updateQelem, *complainQelem;
  // Left by playNotification for notificationMethod, which the clock runs later.
  int notificationKind;
  void *notificationClock;
  void *messageOutlet;
};

// Set at the end of ext_main and used by newMethod to allocate instances.
t_class *additiveClass = nullptr;
// Keeps a failed keloExt_init from being printed again if ext_main runs another time.
bool bindingReported = false;

// Gives back the references the set holds, then the set itself. Null is accepted, so callers can
// pass the result of an exchange directly. It must not be called on a set the engine still reads.
void freeSet(TableSet *s)
{
  if (!s)
    return;
  for (TrackCopy *c : s->copies)
    keloadditive::letGo(c);
  delete s;
}

// Takes the whole stack in a single exchange, so the audio thread can go on pushing meanwhile, and
// no node is popped while another thread might still compare against it.
void freeRetired(Additive *x)
{
  TableSet *s = __atomic_exchange_n(&x->retired, nullptr, __ATOMIC_ACQ_REL);
  while (s) {
    // The link is read first, because freeSet deletes the node that holds it.
    TableSet *next = s->next;
    freeSet(s);
    s = next;
  }
}

// Turns a user's track id into a zero-based index. The number 3 gives 2; 0 gives -1, the same as
// an unset id; a symbol is looked up by name in the container.
int resolveTrack(Additive *x, const t_atom *id)
{
  switch (atom_gettype(id)) {
  case A_LONG:
  case A_FLOAT:
    // 1-based; out of range (NaN included) gives no track.
    return static_cast<int>(quenormax::BoundAtom(id, 0, INT_MAX, 0).value) - 1;
  case A_SYM:
    return kelo_getTrackIndex(x->containerRef, atom_getsym(id));
  default:
    return -1;
  }
}

// Numbers are taken as zero-based columns, unlike track numbers, which start at 1. They are not
// checked here: updateSourceTables compares them with the width of each track. Names are looked up
// in the partials track, so partialsIndex must be resolved before this is called.
int resolveColumn(Additive *x, const t_atom *col)
{
  switch (atom_gettype(col)) {
  case A_LONG:
    return static_cast<int>(atom_getlong(col));
  case A_FLOAT:
    return quenormax::SaturateToInt(atom_getfloat(col));
  case A_SYM: {
    const int c = kelo_getTrackMxColIndex(x->containerRef, x->partialsIndex, atom_getsym(col));
    // The negative result is still returned after the message, and the caller then leaves that
    // column pointer null.
    if (c < 0)
      object_error(&x->ob.z_ob, "cannot find column '%s' in marker Track",
                   atom_getsym(col)->s_name);
    return c;
  }
  default:
    return -1;
  }
}

// Works out when the frames lie, in seconds, from millisecond time tags or from the track's
// regular sampling. With ten frames tagged 0, 10, ... 90 ms, first is 1 and last is 8, giving a
// begin_time of 0.010 and a period of (80 - 10) * 0.001 / 7 = 0.010.
void setTiming(Table &t, const TrackCopy &c, int32_t count, const KeLoTrkSt *k)
{
  // From four frames on, the outermost frame at either end is left out of the estimate. Four
  // frames measure from 1 to 2, while three still measure from 0 to 2.
  int first = count >= 4 ? 1 : 0;
  int last = count - first - 1;
  bool usable = true;
  // Frames without rows are passed over at both ends, so the period is measured between frames
  // that hold data.
  if (c.varRows) {
    while (first < count && keloadditive::rowsAt(c, first) <= 0)
      ++first;
    // Every frame from the start position on is empty, so the tags give no estimate.
    if (first >= count)
      usable = false;
    while (last > first && keloadditive::rowsAt(c, last) <= 0)
      --last;
  }
  // Requiring first < last keeps the divisor below at 1 or more.
  if (usable && first < count && first < last && c.tagged) {
    t.begin_time = keloadditive::tagAt(c, first) * 0.001;
    t.period =
        (keloadditive::tagAt(c, last) - keloadditive::tagAt(c, first)) * 0.001 / (last - first);
    // begin_time is the time of this frame and not of frame 0, so the two must be set together.
    t.first_index = first;
  } else if (count < 2) {
    // A single frame, or none, has no spacing to measure.
    t.begin_time = t.period = 0.0;
    t.first_index = 0;
  } else {
    // No tags, or no two tagged frames to measure between: the track's own offset and period
    // apply, converted from milliseconds.
    t.begin_time = k->sampleOffset * 0.001;
    t.period = k->samplePeriod * 0.001;
    t.first_index = 0;
  }
  // Equal tags or a missing period would divide by zero, so the rate becomes 0 instead.
  t.rate = t.period != 0.0 ? 1.0 / t.period : 0.0;
  // The tags themselves stay in milliseconds in the copy; the scale below brings them to seconds
  // when they are read.
  t.time_tags = c.tagged ? c.view[0].time_tags : nullptr;
  t.time_tag_stride = 1;
  t.time_tag_scale = 0.001;
}

// Brings the copy of a watched track up to date with the track: the changes
// its listener noted copy the blocks they touched and the frames appended;
// the copy replaced stays with the sets that hold it. Throws std::bad_alloc.
void refresh(Watch *w, bool full)
{
  const KeLoTrkSt *k = w->track;
  // Taken before the track is looked at, so an edit made during the copy is noted for the next
  // update. The log is emptied for a full copy too, since that covers whatever it held.
  keloadditive::Changes changes = w->changes.take();
  if (full)
    changes.from = 0;
  // A track without a matrix keeps its watch but has no copy, and updateSourceTables then leaves
  // its table as it was constructed.
  if (!k->mxData) {
    keloadditive::letGo(w->copy);
    w->copy = nullptr;
    return;
  }
  const int storage = keloTrack_getStorageSize(k);
  // The frame count is held between 0 and the storage, so a size that does not match the storage
  // cannot make the copy read past it.
  const int size = std::max(0, std::min(k->size, storage));
  // A ring that has wrapped is copied with all of its storage (the copy is
  // in the order of the storage), in play from where its oldest frame was
  // when its changes were noted: frames it overwrote since are not, and are
  // copied only once told (whole copies play from where it is now).
  if (changes.tail >= 0)
    w->copiedTail = changes.tail;
  // Everything is copied afresh, so the ring's present place goes with it rather than the one
  // noted earlier. A track that is no ring starts at 0.
  if (changes.from == 0 || k->ringSize <= 0)
    w->copiedTail = k->ringSize > 0 ? __atomic_load_n(&k->ringTail, __ATOMIC_ACQUIRE) : 0;
  const int tail = w->copiedTail;
  // With a storage of 100 and the oldest frame at 30, all 100 stored frames are copied and play
  // starts at 30. With the oldest frame at 0, just the `size` frames in use are copied.
  const int start = tail > 0 && tail < storage ? tail : 0;
  TrackCopy *d = keloadditive::update(w->copy, k, start ? storage : size, start, size, changes);
  // A different pointer is a new copy, whose reference passes to the watch. Table sets built
  // earlier keep the replaced one alive through their own references.
  if (d != w->copy) {
    keloadditive::letGo(w->copy);
    w->copy = d;
  }
}

// The copy of track k in its slot of the set: the table reads the copy's
// frames in play, block by block.
void fill(Table &t, int32_t &size, TrackCopy *c, const KeLoTrkSt *k)
{
  // `size` is an element of the set's vector and t.size keeps its address, so the table and its
  // count live and die with the set.
  size = c->played;
  t.ring_start = c->start;
  // A copy that does not wrap gets a limit that no frame index exceeds, so reading it never turns
  // back to the start.
  t.ring_storage = c->start ? c->count : INT_MAX;
  // The table is left without a track, as its values come from the copy, which later edits of the
  // track do not alter.
  t.track = nullptr;
  t.size = &size;
  t.values_per_frame = k->mxRows * k->mxCols;
  t.rows = k->mxRows;
  t.values = c->view[0].values;
  t.values_stride = 1;
  t.blocks = c->view.get();
  t.block_shift = c->shift;
  // Called last because it is given the count stored in `size` above.
  setTiming(t, *c, size, k);
}

// Notes that frames [first, first + count) of the play order of track k (its
// oldest frame stored at `tail`; past the play order, the frames stored after
// the newest one) were rewritten, as they are stored.
void noteRewritten(keloadditive::Changes &c, const KeLoTrkSt *k, int tail, int first, int count)
{
  const int storage = keloTrack_getStorageSize(k);
  // With no storage, or more frames than it holds, the range cannot be placed, so everything
  // counts as changed.
  if (storage <= 0 || count > storage) {
    keloadditive::changedFrom(c, 0);
    return;
  }
  // The sum is made in long long so that a large position cannot overflow int before the modulo.
  // With a storage of 10, tail 7, first 2 and count 4, s is 9, one frame fits before the end, and
  // the noted ranges are [9, 10) and [0, 3).
  const int s = static_cast<int>((static_cast<long long>(first) + tail) % storage);
  const int before = std::min(count, storage - s); // the storage ends after them
  keloadditive::changedRange(c, s, before);
  // The part that wraps to the start of the storage; its count is 0 when the range fits before the
  // end.
  keloadditive::changedRange(c, 0, count - before);
}

// Notes the frames a full ring's appends overwrote, its oldest frame stored at
// `tail` before and at `now` after them: the `count` frames the track counts
// as overwritten since the last notice, stored after the newest one; false
// when that count does not tell them (a whole storage or more, or one its
// oldest frame did not move on by: the ring put in order meanwhile, or a
// record cleared untold).
bool noteRingDrops(keloadditive::Changes &c, const KeLoTrkSt *k, int tail, int now, long long count)
{
  const int storage = keloTrack_getStorageSize(k);
  // The distance below makes sense only for a real ring with both places inside its storage.
  if (storage <= 0 || k->maxSize <= 0 || tail < 0 || tail >= storage || now < 0 || now >= storage)
    return false;
  // After a whole turn of the ring, the oldest frame's place no longer tells how far it went.
  if (count <= 0 || count >= storage)
    return false;
  // The forward distance around the ring: with a storage of 10, from 8 to 1 is 1 + 10 - 8 = 3. The
  // drop count has to be 3 as well, or the caller falls back to a full copy.
  const long long moved = now >= tail ? now - tail : static_cast<long long>(now) + storage - tail;
  if (moved != count)
    return false;
  // Counted from the old tail, position maxSize is the first one past the newest frame. With a
  // storage of 10, maxSize 8, tail 5 and two drops, (8 + 5) % 10 = 3, so the stored frames 3 and 4
  // are noted.
  noteRewritten(c, k, tail, k->maxSize, static_cast<int>(count));
  return true;
}

// A change of a track copied, on the thread that made it (with the track's
// listener lock held): what it may have changed is noted and the tables
// brought up to date on the main thread. Frames appended past those seen
// (their values written too) leave the frames before them; values rewritten
// in place, the size and values block as they were, leave the other frames;
// frames a full ring overwrote with those appended (it moves on by as many)
// leave the others; a call that names no change, the size, values block and
// ring as they were, changes nothing; anything else may have changed every
// frame.
void trackListener(void *client, KeLoTrkSt *k, int, int, int changeFlags)
{
  Watch *w = static_cast<Watch *>(client);
  // The exchange lets exactly one call see the initial 1.
  const bool first = __atomic_exchange_n(&w->firstCall, 0, __ATOMIC_ACQ_REL);
  // On the first call the record may still name frames from before listening began. If it is
  // unchanged since then, it cannot be trusted to describe this edit, and the in-place case below
  // is ruled out.
  const bool framesNamed =
      !first || k->changedFirst != w->staleFirst || k->changedCount != w->staleCount;
  // The first call takes off what was counted before listening began; later calls use the track's
  // count as it stands.
  const long long drops = static_cast<long long>(k->ringDropped) - (first ? w->staleDropped : 0);
  const int size = __atomic_load_n(&k->size, __ATOMIC_ACQUIRE);
  // Reading the old value and storing the new one in one step leaves every call comparing with the
  // call before it.
  const int seen = __atomic_exchange_n(&w->seenSize, size, __ATOMIC_ACQ_REL);
  float *const data = k->mxData;
  // A new values block means the matrix was reallocated, which rules out the cases that trust the
  // frames to have stayed where they were.
  const bool moved = __atomic_exchange_n(&w->seenData, data, __ATOMIC_ACQ_REL) != data;
  const int tail = __atomic_load_n(&k->ringTail, __ATOMIC_ACQUIRE);
  const int seenTail = __atomic_exchange_n(&w->seenTail, tail, __ATOMIC_ACQ_REL);
  const bool still = tail == seenTail;
  // Without the info and timing bits, what remains tells whether frames were touched. Timing needs
  // no copying, because setTiming reads it from the track at each update.
  const int frames = changeFlags & ~(KELO_CHANGED_INFO | KELO_CHANGED_SAMPLING);
  const int appended = KELO_CHANGED_APPENDED, dropped = KELO_CHANGED_RINGDROP;
  // Starts as no change; the branches below add to it, going from the cheapest case to the full
  // copy.
  keloadditive::Changes c = keloadditive::noChanges();
  if (changeFlags == 0 && size == seen && !moved && still) {
    // nothing changed
  } else if (changeFlags != 0 && frames == 0 && still) {
    // the info or the timing only, read at every update
  } else if ((frames == appended || frames == (appended | KELO_CHANGED_VALUES)) &&
             k->changedFirst >= seen && still) {
    // With 100 frames seen and 5 appended, changes start at frame 100 and frames 0 to 99 stay as
    // copied.
    keloadditive::changedFrom(c, seen);
  } else if (frames == KELO_CHANGED_VALUES && framesNamed && size == seen && !moved && still &&
             k->changedCount > 0) {
    // Frames rewritten in place.
    noteRewritten(c, k, tail, k->changedFirst, k->changedCount);
  } else if (k->ringSize > 0 && !moved &&
             (frames == dropped ||
              (frames == (appended | dropped) && seenTail == 0 && k->changedFirst >= seen)) &&
             noteRingDrops(c, k, seenTail, tail, drops)) {
    // A full ring's appends (the first ones may have filled it).
    if (frames & appended)
      keloadditive::changedFrom(c, seen);
  } else {
    // The fallback costs a full copy but holds for any edit. A new kind of change should end up
    // here until a narrower case is shown to cover it.
    keloadditive::changedFrom(c, 0);
  }
  // Noted in one step with the ring's place: a copy made meanwhile takes
  // both or neither.
  c.tail = tail;
  w->changes.note(c);
  // Setting a qelem that is already waiting does not queue it twice, so a burst of edits leads to
  // one update that takes them together.
  qelem_set(w->x->updateQelem);
}

void unwatch(Watch *w)
{
  // Listening ends first, since the listener writes to this watch. The track is released after
  // that, and the watch itself goes last.
  keloTrk_listen(w->track, w, nullptr);
  keloTrk_release(w->track);
  keloadditive::letGo(w->copy);
  delete w;
}

// The watches of the new tables (in `next`, taken over) instead of the old
// ones: those no longer used stop listening and let their copies go.
void watchOnly(Additive *x, std::vector<Watch *> &next)
{
  // Watches are compared by pointer. One present in both lists is left alone, with its listener,
  // log and copy intact.
  if (x->listened) {
    for (Watch *w : *x->listened)
      if (std::find(next.begin(), next.end(), w) == next.end())
        unwatch(w);
    x->listened->swap(next);
  } else {
    // With no vector to record them in, the new watches could not be ended later, so they are
    // ended now. Table sets still hold the copies they use.
    for (Watch *w : next)
      unwatch(w);
  }
  // After the swap this list holds the old pointers, some of them deleted just above, so it must
  // not be used again.
  next.clear();
}

// The watch of track k (retained, taken over) in `next`: one already there or
// in the watches in force, or a new one listening. Throws std::bad_alloc (k
// released).
Watch *watchOf(Additive *x, std::vector<Watch *> &next, KeLoTrkSt *k)
{
  // The track arrives with one reference. A watch owns a single one, so the paths that find an
  // existing watch release the one passed in.
  for (Watch *w : next)
    if (w->track == k) {
      keloTrk_release(k);
      return w;
    }
  Watch *w = nullptr;
  if (x->listened)
    for (Watch *old : *x->listened)
      if (old->track == k)
        w = old;
  // The room is made before a watch is created, so the push_back at the end cannot throw and lose
  // a watch that is already listening.
  try {
    next.reserve(next.size() + 1);
  } catch (const std::bad_alloc &) {
    keloTrk_release(k);
    throw;
  }
  // A watch in force is reused with its copy and its noted changes, which is what lets refresh
  // copy only parts of a track.
  if (w) {
    keloTrk_release(k);
  } else {
    // Allocated without throwing so that the track can be released before the failure is passed
    // on.
    w = new (std::nothrow) Watch;
    if (!w) {
      keloTrk_release(k);
      throw std::bad_alloc();
    }
    w->x = x;
    w->track = k;
    // What the listener will compare its first call with; these have to be in place before it is
    // registered.
    w->seenSize = k->size;
    w->seenData = k->mxData;
    w->seenTail = __atomic_load_n(&k->ringTail, __ATOMIC_ACQUIRE);
    w->copiedTail = w->seenTail;
    // Changes no listener was told of are in the first copy: their record
    // goes (a silent track keeps what it holds back for its listeners).
    if (!k->listeners && !k->notifyHold)
      keloTrack_changedReset(k);
    w->staleFirst = k->changedFirst;
    w->staleCount = k->changedCount;
    w->staleDropped = k->ringDropped;
    // Registered last, because the listener may run on another thread as soon as the track knows
    // it.
    keloTrk_listen(k, w, trackListener);
  }
  w->refreshed = false;
  next.push_back(w);
  return w;
}

// Used when the container, a track id or a column changes. The flag is stored before the qelem is
// set, so the update that follows finds it. trackListener sets the qelem without the flag, as its
// noted changes are enough.
void requestUpdate(Additive *x)
{
  __atomic_store_n(&x->fullUpdate, 1, __ATOMIC_RELEASE);
  qelem_set(x->updateQelem);
}

// Runs from the update qelem. It resolves the ids, brings the copies up to date, fills a new table
// set and offers it to the audio thread through `pending`. The set in use is not altered; any
// failure leaves it playing and asks for a full copy next time.
void updateSourceTables(Additive *x)
{
  systhread_mutex_lock(x->mutex);
  freeRetired(x);
  // Cleared at the start, so a request that comes in while the tables are built raises it again
  // for the next run.
  const bool full = __atomic_exchange_n(&x->fullUpdate, 0, __ATOMIC_ACQ_REL) != 0;
  // Without a container these stay at -1, which complainMissingTrack reads as not found.
  x->partialsIndex = x->residualIndex = x->envelopeIndex = -1;
  TableSet *set = new (std::nothrow) TableSet;
  if (!set) {
    // The flag was used up above; it goes back so that the next update still copies everything.
    __atomic_store_n(&x->fullUpdate, 1, __ATOMIC_RELEASE);
    object_error(&x->ob.z_ob, "out of memory for the source tables");
    systhread_mutex_unlock(x->mutex);
    return;
  }
  std::vector<Watch *> watches;
  bool failed = false;
  if (x->containerRef) {
    const int n = kelo_getNumBuffers(x->containerRef);
    // The partials come first, since column names are looked up in their track.
    x->partialsIndex = resolveTrack(x, &x->partialsId);
    x->residualIndex = resolveTrack(x, &x->residualId);
    x->envelopeIndex = resolveTrack(x, &x->envelopeId);
    int cols[4] = {-1, -1, -1, -1};
    if (x->partialsIndex >= 0) {
      cols[0] = resolveColumn(x, &x->indexCol);
      cols[1] = resolveColumn(x, &x->freqCol);
      cols[2] = resolveColumn(x, &x->ampCol);
      cols[3] = resolveColumn(x, &x->phiCol);
    }
    // The vectors, watchOf and refresh can all run out of memory. The handler merely notes it, and
    // the clean-up is done in one place below.
    try {
      // A negative buffer count is treated as none.
      set->tables.resize(static_cast<size_t>(n > 0 ? n : 0));
      set->sizes.resize(set->tables.size() * 3);
      // There are at most three copies per buffer, so with this reserve the push_back below cannot
      // throw between taking a hold and recording it.
      set->copies.reserve(set->sizes.size());
      for (int i = 0; i < n; ++i) {
        Tables &t = set->tables[static_cast<size_t>(i)];
        int32_t *size = &set->sizes[static_cast<size_t>(i) * 3];
        // Partials, envelope, residual: this order has to match the table pointers below and the
        // layout of `sizes`.
        const int ids[3] = {x->partialsIndex, x->envelopeIndex, x->residualIndex};
        Table *table[3] = {&t.partials, &t.envelope, &t.residual};
        for (int j = 0; j < 3; ++j) {
          KeLoTrkSt *k = ids[j] >= 0 ? kelo_getTrack(x->containerRef, i, ids[j]) : nullptr;
          if (!k)
            continue;
          // From here the watch is responsible for the reference on k, so this loop never releases
          // it.
          Watch *w = watchOf(x, watches, k);
          // A track met a second time keeps the copy made a moment ago, and its tables agree with
          // each other.
          if (!w->refreshed) {
            refresh(w, full);
            w->refreshed = true;
          }
          if (!w->copy)
            continue;
          // The set takes its own reference, so its tables stay valid when a later refresh
          // replaces the watch's copy.
          keloadditive::hold(w->copy);
          set->copies.push_back(w->copy);
          fill(*table[j], size[j], w->copy, k);
          if (j == 0) {
            const int columns = k->mxCols;
            const float **ptr[4] = {&t.partials.index_column, &t.partials.frequency_column,
                                    &t.partials.amplitude_column, &t.partials.phase_column};
            // A column that was not found, or that lies past this track's width, becomes null.
            // Widths can differ between buffers, so the test is made for each track: column 3
            // exists with four columns but not with three.
            for (int col = 0; col < 4; ++col)
              *ptr[col] =
                  cols[col] >= 0 && cols[col] < columns ? t.partials.values + cols[col] : nullptr;
            t.partials.column_stride = columns;
            // Tracks with varying row counts have one count per frame to step through.
            if (w->copy->varRows) {
              t.partials.frame_rows = w->copy->view[0].rows;
              t.partials.frame_rows_stride = 1;
            } else {
              // A stride of 0 makes the same count serve for every frame. It is read from the
              // copy, which the set keeps alive.
              t.partials.frame_rows = &w->copy->fixedRows;
              t.partials.frame_rows_stride = 0;
            }
          }
        }
      }
    } catch (const std::bad_alloc &) {
      failed = true;
    }
  }
  // Freeing the unfinished set first gives back the holds it took on copies.
  if (failed) {
    // The tables in force stay, their tracks still listened to; the next
    // update copies every track again.
    freeSet(set);
    // The old watches join the new list, so that watchOnly below ends none of them.
    if (x->listened) {
      try {
        watches.reserve(watches.size() + x->listened->size());
        for (Watch *w : *x->listened)
          if (std::find(watches.begin(), watches.end(), w) == watches.end())
            watches.push_back(w);
      } catch (const std::bad_alloc &) {
        // Swapping needs no memory. watchOnly then finds the old watches in `watches` and ends the
        // ones that are in the new list alone.
        watches.swap(*x->listened); // the old ones stay, the new ones go
      }
    }
    __atomic_store_n(&x->fullUpdate, 1, __ATOMIC_RELEASE);
    object_error(&x->ob.z_ob, "out of memory for the source tables");
  } else {
    // A set the audio thread has not picked up yet is withdrawn. Both sides take it by compare and
    // exchange, so one of them gets it; if the audio thread was faster, the failed exchange
    // reloads null and the loop ends.
    TableSet *pending = __atomic_load_n(&x->pending, __ATOMIC_ACQUIRE);
    while (pending) {
      if (__atomic_compare_exchange_n(&x->pending, &pending, nullptr, false, __ATOMIC_SEQ_CST,
                                      __ATOMIC_SEQ_CST)) {
        // The engine has not been given this set, so it can be freed here without going through
        // the retired stack.
        freeSet(pending);
        pending = nullptr;
      }
    }
    // The release order makes the contents of the set visible to the audio thread before the
    // pointer is.
    __atomic_store_n(&x->pending, set, __ATOMIC_RELEASE);
  }
  // Done in both outcomes, as `watches` owns its entries until they are handed over here.
  watchOnly(x, watches);
  systhread_mutex_unlock(x->mutex);
}

// Reports roles whose id was set but led to no track, using the indices of the latest update. It
// runs from its own qelem, set when new tables are taken up and when the signal chain is built.
void complainMissingTrack(Additive *x)
{
  systhread_mutex_lock(x->mutex);
  t_object *o = &x->ob.z_ob;
  if (!x->containerRef) {
    if (x->containerName)
      object_error(o, "cannot connect to KeLo container '%s'", x->containerName->s_name);
    else
      object_error(o, "no KeLo container");
  } else {
    const char *names[3] = {"partials", "envelope", "residual"};
    const t_atom *ids[3] = {&x->partialsId, &x->envelopeId, &x->residualId};
    const int idx[3] = {x->partialsIndex, x->envelopeIndex, x->residualIndex};
    // The names run partials, envelope, residual, but the flags run partials, residual, envelope:
    // the envelope, second here, uses flag 2.
    const int flag[3] = {0, 2, 1};
    for (int k = 0; k < 3; ++k) {
      char &f = x->complain[flag[k]];
      // Found, or already reported since the id was last set.
      if (idx[k] >= 0 || !f)
        continue;
      const t_atom *id = ids[k];
      const char *cname = x->containerName ? x->containerName->s_name : "";
      // The number is printed as it was given, counting from 1. An id that is neither number nor
      // symbol lowers the flag without a message.
      if (atom_gettype(id) == A_LONG || atom_gettype(id) == A_FLOAT)
        object_error(o, "cannot connect to %s track %d of KeLo container '%s'", names[k],
                     quenormax::SaturateToInt(atom_getfloat(id)), cname);
      else if (atom_gettype(id) == A_SYM)
        object_error(o, "cannot connect to %s track '%s' of KeLo container '%s'", names[k],
                     atom_getsym(id)->s_name, cname);
      f = 0;
    }
  }
  systhread_mutex_unlock(x->mutex);
}

// ---- audio thread

void handOver(Additive *x)
{
  // The plain load keeps vectors without news cheap. If the exchange fails, the main thread has
  // withdrawn the set and the next vector looks again.
  TableSet *taken = __atomic_load_n(&x->pending, __ATOMIC_ACQUIRE);
  if (!taken || !__atomic_compare_exchange_n(&x->pending, &taken, nullptr, false, __ATOMIC_SEQ_CST,
                                             __ATOMIC_SEQ_CST))
    return;
  TableSet *old = x->current;
  x->current = taken;
  // The engine moves to the new tables before the old set is pushed, because the main thread may
  // free a retired set at once.
  x->engine->set_tables(taken->tables.data(), static_cast<int>(taken->tables.size()));
  if (old) {
    TableSet *head = __atomic_load_n(&x->retired, __ATOMIC_ACQUIRE);
    do
      old->next = head;
    // The weak exchange may fail for no reason or because the stack was emptied; it then reloads
    // `head`, and the loop sets the link again.
    while (!__atomic_compare_exchange_n(&x->retired, &head, old, true, __ATOMIC_RELEASE,
                                        __ATOMIC_ACQUIRE));
  }
  // Missing tracks are reported after the tables they concern have been taken up; the printing
  // itself is left to the qelem.
  qelem_set(x->complainQelem);
}

// Before each engine frame with position input: the position at the frame's
// sample, stepping by half the engine's window, within the vector.
void advance(Engine *e, void *ud)
{
  Additive *x = static_cast<Additive *>(ud);
  const long n = x->positionCount;
  if (!x->positionVector || n <= 0)
    return;
  // The input counts as standing still when its first and last samples are equal, whatever lies
  // between them.
  const double first = x->positionVector[0], last = x->positionVector[n - 1];
  e->attributes.speed.set_value(x->muteOnStill && last == first ? 0.0 : 1.0);
  // Engine frames can reach past the vector. With 64 samples and a window of 256 the step is 128,
  // so the second frame reads sample 63, the last one.
  const long i = x->sampleIndex < n ? x->sampleIndex : n - 1;
  e->attributes.position.set_value(x->positionVector[i] * 0.001);
  x->sampleIndex += e->window_size() / 2;
}

void playNotification(Engine *, int kind, void *ud)
{
  Additive *x = static_cast<Additive *>(ud);
  x->notificationKind = kind;
  // A clock with no delay moves the outlet calls out of the signal processing.
  clock_fdelay(x->notificationClock, 0);
}

void perform(Additive *x, t_object *, double **ins, long, double **outs, long numouts, long n, long,
             void *)
{
  // The outlets are still written, since their memory may hold anything. A vector longer than
  // pullBuffer, which includes the case where that buffer could not be allocated, is silenced too.
  if (x->ob.z_disabled || !x->engine || n > static_cast<long>(x->pullBuffer->size())) {
    for (long c = 0; c < numouts; ++c)
      for (long i = 0; i < n; ++i)
        outs[c][i] = 0.0;
    return;
  }
  // Tables change here, between vectors, and not while the engine is pulling.
  handOver(x);
  if (x->positionInput) {
    // The input may share memory with an output: copy it first.
    std::copy(ins[0], ins[0] + n, x->positionCopy->data());
    x->positionVector = x->positionCopy->data();
    x->positionCount = n;
  }
  // advance counts from the start of this vector's input.
  x->sampleIndex = 0;
  float *buf = x->pullBuffer->data();
  // The engine writes one float channel. The loop below widens it for each outlet and turns NaN
  // and infinities into 0, so they do not spread down the signal chain.
  x->engine->pull(buf, static_cast<int>(n));
  // Every outlet carries the same synthesis; the engine advances once per vector.
  for (long c = 0; c < numouts; ++c)
    for (long i = 0; i < n; ++i)
      outs[c][i] = std::isfinite(buf[i]) ? buf[i] : 0.0;
}

// ---- main thread

void notificationMethod(Additive *x);

// Prepares engine and buffers for the new sample rate and vector size, and adds perform to the
// chain last, when what it reads is ready.
void dspMethod(Additive *x, t_object *dsp64, short *count, double sr, long maxvs, long)
{
  if (!x->engine) {
    object_error(&x->ob.z_ob, "no synthesis engine (out of memory)");
    return;
  }
  Engine &e = *x->engine;
  // The entry for the inlet is nonzero when a signal is connected.
  x->positionInput = count && count[0] ? 1 : 0;
  // With a position signal the limits come from the tracks; without one the `bounds` attribute
  // sets them.
  e.attributes.begin_from_tracks.set_value(x->positionInput != 0);
  e.attributes.end_from_tracks.set_value(x->positionInput != 0);
  if (x->positionInput) {
    e.set_advance_callback(advance, x);
  } else {
    e.attributes.begin.set_value(x->bounds[0] * 0.001);
    e.attributes.end.set_value(x->bounds[1] * 0.001);
    // Without the callback the engine moves on by its own speed, and a callback left from an
    // earlier chain would go on setting position and speed.
    e.set_advance_callback(nullptr, nullptr);
  }
  x->sampleRate = sr;
  x->sampleRateInv = sr != 0.0 ? 1.0 / sr : 0.0;
  x->maxVectorSize = static_cast<int>(maxvs);
  // An exception must not leave this method half done: on failure pullBuffer ends up empty, and
  // perform answers that with silence.
  try {
    x->positionCopy->assign(static_cast<size_t>(maxvs), 0.0);
    x->pullBuffer->assign(static_cast<size_t>(maxvs), 0.0f);
  } catch (const std::bad_alloc &) {
    object_error(&x->ob.z_ob, "out of memory for the signal vectors");
    x->pullBuffer->clear();
  }
  // The rate is set before init, which follows it directly.
  e.attributes.sample_rate.set_value(sr);
  if (!e.init())
    object_error(&x->ob.z_ob, "out of memory for the synthesis buffers");
  dsp_add64(dsp64, &x->ob.z_ob, (t_perfroutine64)quenormax::GuardedPerform<perform>(), 0, nullptr);
  qelem_set(x->complainQelem);
}

// Keeps the attribute's field and the engine in step; the messages that start or stop playing end
// up here.
void setSpeed(Additive *x, double v)
{
  x->speed = v;
  if (x->engine)
    x->engine->attributes.speed.set_value(v);
}

// A position that was set but not yet taken up by the engine wins over the engine's own, so asking
// right after a jump gives the target and not the old place.
double currentPositionMs(Additive *x)
{
  if (!x->engine)
    return 0.0;
  const auto &p = x->engine->attributes.position;
  return (p.changed() ? p.peek() : x->engine->position()) * 1000.0;
}

void notificationMethod(Additive *x)
{
  // The engine stopped by itself. Storing 0 makes the speed attribute show it before the message
  // goes out.
  if (x->notificationKind == addlib::play_notification_stopped) {
    setSpeed(x, 0.0);
    outlet_anything(x->messageOutlet, gensym("end"), 0, nullptr);
  } else if (x->notificationKind == addlib::play_notification_reversed) {
    // The field takes over the engine's speed after the reversal, unless a newer value is still
    // waiting to be taken up.
    const auto &s = x->engine->attributes.speed;
    x->speed = s.changed() ? s.peek() : x->engine->speed();
    outlet_anything(x->messageOutlet, gensym("end"), 0, nullptr);
  }
}

// When the atom is not a number, *v keeps its value, so callers can preset a default, as
// listMethod does for the duration.
bool number(const t_atom *a, double *v)
{
  if (atom_gettype(a) == A_LONG || atom_gettype(a) == A_FLOAT) {
    *v = atom_getfloat(a);
    return true;
  }
  return false;
}

// A missing or non-numeric end stays open, and the two ends may come in either order. The input
// 500 200 gives 200 to 500, and 100 alone gives 100 to infinity.
void setBounds(Additive *x, long ac, t_atom *av)
{
  double a = -HUGE_VAL, b = HUGE_VAL;
  if (ac >= 1 && !number(av, &a))
    a = -HUGE_VAL;
  if (!(ac >= 2 && number(av + 1, &b)))
    b = HUGE_VAL;
  // fmin and fmax return the other operand when one is NaN, so a NaN end does not get into the
  // pair.
  x->bounds[0] = std::fmin(a, b);
  x->bounds[1] = std::fmax(a, b);
  if (x->engine) {
    Engine &e = *x->engine;
    // The explicit limits apply once the engine is no longer told to take them from the tracks.
    e.attributes.begin_from_tracks.set_value(false);
    e.attributes.end_from_tracks.set_value(false);
    e.attributes.begin.set_value(x->bounds[0] * 0.001);
    e.attributes.end.set_value(x->bounds[1] * 0.001);
    e.attributes.speed.set_value(x->speed);
  }
}

t_max_err boundsSetter(Additive *x, void *, long ac, t_atom *av)
{
  setBounds(x, ac, av);
  return 0;
}

// 0 plays straight, 1 loops, 2 goes back and forth; other values are clamped, so 5 becomes 2. Mode
// 2 switches on loop and palindrome together.
void setPlayMode(Additive *x, t_atom_long v)
{
  x->playMode = v < 0 ? 0 : (v > 2 ? 2 : v);
  if (x->engine) {
    x->engine->attributes.loop.set_value(x->playMode > 0);
    x->engine->attributes.palindrome.set_value(x->playMode > 1);
    x->engine->attributes.speed.set_value(x->speed);
  }
}

// Float64 and long attributes: one setter per name through a table.
struct NumberAttr {
  // Compared with the attribute's own name in numberSetter, so it must be spelled exactly as in
  // ext_main.
  const char *name;
  // Stores the value in its field, for reading the attribute back, and passes it to the engine.
  void (*apply)(Additive *x, double v);
};

// Expands to a lambda that the table entries call on the spot. Without an engine it does nothing,
// and the field alone keeps the value. `expr` may use v.
#define CELL(cell, expr)                                                                           \
  [](Additive *x, double v) {                                                                      \
    if (x->engine)                                                                                 \
      x->engine->attributes.cell.set_value(expr);                                                  \
  }

// Written so that NaN fails the first test and gives 0; 1.7 gives 1.
double clamp01(double v)
{
  return v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0;
}

// Each name declared in the `nums` table of ext_main needs an entry here, or numberSetter refuses
// to set it.
const NumberAttr kNumbers[] = {
    {"pargainall",
     [](Additive *x, double v) {
       x->parGainAll = v;
       CELL(partials_gain, static_cast<float>(v))(x, v);
     }},
    {"parf0",
     [](Additive *x, double v) {
       x->parF0 = v;
       CELL(f0, static_cast<float>(v))(x, v);
     }},
    {"parf0wgt",
     [](Additive *x, double v) {
       // The clamped value is stored as well, so reading the attribute shows the weight in effect.
       x->parF0Wgt = clamp01(v);
       CELL(f0_weight, static_cast<float>(clamp01(v)))(x, v);
     }},
    {"parfreqwgt",
     [](Additive *x, double v) {
       x->parFreqWgt = clamp01(v);
       CELL(freq_weight, static_cast<float>(clamp01(v)))(x, v);
     }},
    {"parfreqvar",
     [](Additive *x, double v) {
       x->parFreqVar = v;
       CELL(freq_variation, static_cast<float>(v))(x, v);
     }},
    {"partrans",
     [](Additive *x, double v) {
       x->parTrans = v;
       CELL(transpose, static_cast<float>(v))(x, v);
     }},
    {"parshiftall",
     [](Additive *x, double v) {
       x->parShiftAll = v;
       CELL(shift, static_cast<float>(v))(x, v);
     }},
    {"parshiftwgt",
     [](Additive *x, double v) {
       x->parShiftWgt = v;
       CELL(shift_weight, static_cast<float>(v))(x, v);
     }},
    {"parampwgt",
     [](Additive *x, double v) {
       x->parAmpWgt = v;
       CELL(amp_weight, static_cast<float>(v))(x, v);
     }},
    {"parampvar",
     [](Additive *x, double v) {
       x->parAmpVar = v;
       CELL(amp_variation, static_cast<float>(v))(x, v);
     }},
    {"pargainwgt",
     [](Additive *x, double v) {
       x->parGainWgt = v;
       CELL(gain_weight, static_cast<float>(v))(x, v);
     }},
    {"parphivar",
     [](Additive *x, double v) {
       x->parPhiVar = v;
       CELL(phase_variation, static_cast<float>(v))(x, v);
     }},
    {"parenvwgt",
     [](Additive *x, double v) {
       x->parEnvWgt = v;
       CELL(envelope_weight, static_cast<float>(v))(x, v);
     }},
    {"resgain",
     [](Additive *x, double v) {
       x->resGain = v;
       CELL(residual_gain, static_cast<float>(v))(x, v);
     }},
    {"resenvwgt",
     [](Additive *x, double v) {
       x->resEnvWgt = v;
       CELL(residual_envelope_weight, static_cast<float>(v))(x, v);
     }},
    {"resposvar",
     [](Additive *x, double v) {
       // The field stays in milliseconds and the engine gets seconds: 20 is passed on as 0.02.
       x->resPosVar = v;
       CELL(residual_position_variation, static_cast<float>(v * 0.001))(x, v);
     }},
    {"playmode", [](Additive *x, double v) { setPlayMode(x, quenormax::SaturateToLong(v)); }},
    {"speed", [](Additive *x, double v) { setSpeed(x, v); }},
    {"muteonstill",
     [](Additive *x, double v) {
       // Any nonzero number counts as on and is stored as 1.
       x->muteOnStill = v != 0.0;
       CELL(mute_on_still, v != 0.0)(x, v);
     }},
    {"maxpartials",
     [](Additive *x, double v) {
       // Field and engine saturate separately, the field at the range of long and the engine at
       // that of int.
       x->maxPartials = quenormax::SaturateToLong(v);
       CELL(partials_max, quenormax::SaturateToInt(v))(x, v);
     }},
    {"windowsize",
     [](Additive *x, double v) {
       x->windowSize = quenormax::SaturateToLong(v);
       CELL(window_size, quenormax::SaturateToInt(v))(x, v);
     }},
    {"interframe",
     [](Additive *x, double v) {
       x->interframe = v != 0.0;
       CELL(interpolation, v != 0.0)(x, v);
     }},
    {"cyclic",
     [](Additive *x, double v) {
       x->cyclic = v != 0.0;
       CELL(cyclic, v != 0.0)(x, v);
     }},
};
#undef CELL

// The one setter behind the attributes in `nums`: it asks the attribute for its name, turns the
// argument into a number and applies the matching entry.
t_max_err numberSetter(Additive *x, t_object *attr, long ac, t_atom *av)
{
  t_symbol *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
  double v;
  // An enumerated attribute also takes an item by name; another word is refused.
  if (ac >= 1 && atom_gettype(av) == A_SYM && !quenormax::EnumItems(&x->ob.z_ob, name).empty()) {
    // For playmode the word loop gives item 1. A negative result leaves the stored value as it
    // was.
    const long i = quenormax::EnumItemOrRefuse(&x->ob.z_ob, name, atom_getsym(av));
    if (i < 0)
      return MAX_ERR_GENERIC;
    v = static_cast<double>(i);
  } else if (ac < 1 || !number(av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for %s", name ? name->s_name : "");
    return MAX_ERR_GENERIC;
  }
  // Symbols are unique per name, so comparing pointers compares names.
  for (const NumberAttr &a : kNumbers)
    if (name == gensym(a.name)) {
      a.apply(x, v);
      return 0;
    }
  return MAX_ERR_GENERIC;
}

void setWeights(Additive *x, Weights &w, addlib::list_attribute Engine::*, long ac, t_atom *av,
                addlib::list_attribute &cell)
{
  (void)x;
  // Weights past the capacity are dropped without a message.
  const long n = ac < kMaxWeights ? ac : kMaxWeights;
  for (long i = 0; i < n; ++i) {
    double v = 0.0;
    // An atom that is not a number counts as weight 0 and keeps its place, so later weights still
    // belong to the right buffer.
    w.values[i] = number(av + i, &v) ? static_cast<float>(v) : 0.0f;
  }
  w.count = n;
  cell.set_value(w.values, static_cast<size_t>(n));
}

// Makes a setter for one weight list. Field and engine cell change together; without an engine
// neither does.
#define WEIGHTS_SETTER(fn, field, cellName)                                                        \
  t_max_err fn(Additive *x, void *, long ac, t_atom *av)                                           \
  {                                                                                                \
    if (x->engine)                                                                                 \
      setWeights(x, x->field, nullptr, ac, av, x->engine->attributes.cellName);                    \
    return 0;                                                                                      \
  }
WEIGHTS_SETTER(setFreqBufWgt, freqBufWgt, freq_buffer_weights)
WEIGHTS_SETTER(setAmpBufWgt, ampBufWgt, amp_buffer_weights)
WEIGHTS_SETTER(setResBufWgt, resBufWgt, residual_buffer_weights)

t_max_err getWeights(const Weights &w, long *ac, t_atom **av)
{
  const long n = w.count > 0 ? w.count : 0;
  // The caller's array is reused when it is large enough. Otherwise a new one is allocated with
  // sysmem_newptr, the allocator that matches how Max frees attribute atoms.
  if (!*av || *ac < n) {
    // An empty list still allocates one atom, so that the request is not for zero bytes.
    t_atom *a = reinterpret_cast<t_atom *>(
        sysmem_newptr((n > 0 ? n : 1) * static_cast<long>(sizeof(t_atom))));
    if (!a) {
      *ac = 0;
      // The caller's old array is untouched, as it is freed only after the new one exists.
      return MAX_ERR_OUT_OF_MEM;
    }
    if (*av)
      sysmem_freeptr(*av);
    *av = a;
  }
  *ac = n;
  for (long i = 0; i < n; ++i)
    atom_setfloat(*av + i, w.values[i]);
  return 0;
}
t_max_err getFreqBufWgt(Additive *x, void *, long *ac, t_atom **av)
{
  return getWeights(x->freqBufWgt, ac, av);
}
t_max_err getAmpBufWgt(Additive *x, void *, long *ac, t_atom **av)
{
  return getWeights(x->ampBufWgt, ac, av);
}
t_max_err getResBufWgt(Additive *x, void *, long *ac, t_atom **av)
{
  return getWeights(x->resBufWgt, ac, av);
}

// Setting the same name again does nothing, so it neither reconnects nor copies the tracks anew.
// The name and the reference change together under the mutex, since updateSourceTables reads the
// reference under it.
t_max_err setKeloName(Additive *x, void *, long ac, t_atom *av)
{
  if (ac < 1 || atom_gettype(av) != A_SYM || atom_getsym(av) == x->containerName)
    return 0;
  systhread_mutex_lock(x->mutex);
  x->containerName = atom_getsym(av);
  keloRef_set(&x->containerRef, &x->ob.z_ob, x->containerName);
  systhread_mutex_unlock(x->mutex);
  requestUpdate(x);
  return 0;
}

t_max_err setBufferIndex(Additive *x, void *, long ac, t_atom *av)
{
  double v;
  if (ac >= 1 && number(av, &v)) {
    // 1-based from outside; 0 (and below) selects every buffer.
    x->bufferIndex = quenormax::DoubleToBounded(&x->ob.z_ob, v, 0, 1 << 20, 0, "bufferindex");
    if (x->engine)
      x->engine->attributes.buffer_index.set_value(static_cast<int>(x->bufferIndex) - 1);
  } else if (ac >= 1 && atom_gettype(av) == A_SYM && atom_getsym(av) == gensym("all")) {
    x->bufferIndex = 0;
    if (x->engine)
      x->engine->attributes.buffer_index.set_value(-1);
  }
  return 0;
}

// An empty argument list clears the id, which resolveTrack turns into -1. The id changes under the
// mutex because an update may be reading it; the lookup itself is left to the update requested at
// the end.
void setTrackId(Additive *x, t_atom *id, char *flag, long ac, t_atom *av)
{
  systhread_mutex_lock(x->mutex);
  if (ac >= 1)
    *id = av[0];
  else
    id->a_type = A_NOTHING;
  *flag = 1;
  systhread_mutex_unlock(x->mutex);
  requestUpdate(x);
}

t_max_err setPartials(Additive *x, void *, long ac, t_atom *av)
{
  setTrackId(x, &x->partialsId, &x->complain[0], ac, av);
  return 0;
}
t_max_err setResidual(Additive *x, void *, long ac, t_atom *av)
{
  // Flag 1 belongs to the residual and flag 2 to the envelope, as complainMissingTrack expects.
  setTrackId(x, &x->residualId, &x->complain[1], ac, av);
  return 0;
}
t_max_err setEnvelope(Additive *x, void *, long ac, t_atom *av)
{
  setTrackId(x, &x->envelopeId, &x->complain[2], ac, av);
  return 0;
}

// Works like setTrackId but accepts numbers and symbols alone; anything else leaves the role
// without a column.
void setColumn(Additive *x, t_atom *col, long ac, t_atom *av)
{
  systhread_mutex_lock(x->mutex);
  if (ac >= 1 &&
      (atom_gettype(av) == A_LONG || atom_gettype(av) == A_FLOAT || atom_gettype(av) == A_SYM))
    *col = av[0];
  else
    col->a_type = A_NOTHING;
  systhread_mutex_unlock(x->mutex);
  requestUpdate(x);
}

#define COLUMN_SETTER(fn, field)                                                                   \
  t_max_err fn(Additive *x, void *, long ac, t_atom *av)                                           \
  {                                                                                                \
    setColumn(x, &x->field, ac, av);                                                               \
    return 0;                                                                                      \
  }
COLUMN_SETTER(setIndexCol, indexCol)
COLUMN_SETTER(setFreqCol, freqCol)
COLUMN_SETTER(setAmpCol, ampCol)
COLUMN_SETTER(setPhiCol, phiCol)

// ---- messages

void referMethod(Additive *x, t_symbol *s)
{
  // Goes through the attribute's setter, so the message gets the same locking, name check and
  // update.
  t_atom a;
  atom_setsym(&a, s);
  setKeloName(x, nullptr, 1, &a);
}

// Accepted without effect, so sending the message raises no error.
void resetOutputsMethod(Additive *, t_symbol *, long, t_atom *) {}

// Takes milliseconds and leaves the speed alone; callers that want to stop at the new place set
// the speed to 0 themselves.
void jump(Additive *x, double ms)
{
  if (x->engine)
    x->engine->attributes.position.set_value(ms * 0.001);
}

void jumpMethod(Additive *x, t_symbol *, long ac, t_atom *av)
{
  double v;
  if (ac < 1 || !number(av, &v)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for %s", "jump");
    return;
  }
  jump(x, v);
}

// One number jumps there and stops. A second, positive one is a duration in milliseconds: the
// object plays from where it is to the target in that time. From 1000, the list 3000 500 sets the
// bounds to 1000 and 3000 and the speed to 4.
void listMethod(Additive *x, t_symbol *, long ac, t_atom *av)
{
  double target, duration = 0.0;
  if (ac < 1 || !number(av, &target)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for %s", "list");
    return;
  }
  if (ac >= 2 && number(av + 1, &duration) && duration > 0.0) {
    // Read before the bounds change, as it is both the starting bound and the basis of the speed.
    const double t = currentPositionMs(x);
    // Straight play, so that it ends at the target instead of looping back.
    setPlayMode(x, 0);
    t_atom b[2];
    atom_setfloat(b, t);
    atom_setfloat(b + 1, target);
    setBounds(x, 2, b);
    // A target behind the current position gives a negative speed; setBounds has already put the
    // two ends in order.
    setSpeed(x, (target - t) / duration);
  } else {
    jump(x, target);
    setSpeed(x, 0.0);
  }
}

void floatMethod(Additive *x, double v)
{
  jump(x, v);
  setSpeed(x, 0.0);
}

void intMethod(Additive *x, t_atom_long v)
{
  floatMethod(x, static_cast<double>(v));
}

void stopMethod(Additive *x)
{
  setSpeed(x, 0.0);
}

void getPositionMethod(Additive *x)
{
  t_atom a;
  atom_setfloat(&a, currentPositionMs(x));
  outlet_anything(x->messageOutlet, gensym("position"), 1, &a);
}

// Shared by the list messages: converts the atoms into the reused vector for `which` and hands
// them to the engine's cell. Just the first atom is checked for being a number.
void listCell(Additive *x, t_symbol *s, long ac, t_atom *av, int which,
              addlib::list_attribute Additive::*, addlib::list_attribute &cell)
{
  if (ac < 1 || !(atom_gettype(av) == A_LONG || atom_gettype(av) == A_FLOAT)) {
    object_error(&x->ob.z_ob, "invalid or missing argument for %s", s->s_name);
    return;
  }
  std::vector<float> &l = *x->lists[which];
  l.resize(static_cast<size_t>(ac));
  for (long i = 0; i < ac; ++i)
    l[static_cast<size_t>(i)] = atom_gettype(av + i) == A_FLOAT
                                    ? static_cast<float>(atom_getfloat(av + i))
                                    : static_cast<float>(atom_getlong(av + i));
  // set_value returns how many values it took, and a smaller number than was sent means the list
  // was cut.
  if (cell.set_value(l) < l.size())
    object_warn(&x->ob.z_ob, "%s: only the first %d values are used", s->s_name,
                static_cast<int>(addlib::list_capacity));
}

// `which` picks the working vector in Additive::lists, so a new message needs its own number and
// room in that array.
#define LIST_METHOD(fn, which, cellName)                                                           \
  void fn(Additive *x, t_symbol *s, long ac, t_atom *av)                                           \
  {                                                                                                \
    if (x->engine)                                                                                 \
      listCell(x, s, ac, av, which, nullptr, x->engine->attributes.cellName);                      \
  }
LIST_METHOD(parFreqMethod, 0, freqs)
LIST_METHOD(parShiftMethod, 1, shifts)
LIST_METHOD(parGainMethod, 2, gains)
LIST_METHOD(parAmpMethod, 3, amps)
LIST_METHOD(parEnvMethod, 4, envelope)
LIST_METHOD(resEnvMethod, 5, residual_envelope)

void assistMethod(Additive *x, void *, long io, long index, char *s)
{
  // Signal outlets have the indices 0 to numOutlets - 1; the message outlet follows them.
  if (io == ASSIST_INLET)
    snprintf(s, 256, "messages");
  else if (index >= x->numOutlets)
    snprintf(s, 256, "current marker and buffer index");
  else
    snprintf(s, 256, "synthesis output");
}

t_max_err notifyMethod(Additive *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
  systhread_mutex_lock(x->mutex);
  // The named container came into being, so the reference is connected and the tables are built
  // from it.
  if (msg == gensym("globalsymbol_binding")) {
    keloRef_connect(&x->containerRef, &x->ob.z_ob, x->containerName);
    requestUpdate(x);
  } else if (msg == gensym("globalsymbol_unbinding")) {
    // The container went away. With the reference cleared, the next update publishes a set without
    // tables.
    keloRef_connect(&x->containerRef, &x->ob.z_ob, nullptr);
    requestUpdate(x);
  }
  // The null tests matter: without a container the reference is null too, and would match a null
  // sender or data.
  if ((data && data == x->containerRef) || (sender && sender == x->containerRef))
    requestUpdate(x);
  systhread_mutex_unlock(x->mutex);
  return 0;
}

// Sets the defaults, creates queues, vectors and outlets, then the engine, and applies typed
// attributes at the very end, when everything their setters touch exists.
void *newMethod(t_symbol *, long argc, t_atom *argv)
{
  Additive *x = static_cast<Additive *>(object_alloc(additiveClass));
  if (!x)
    return nullptr;
  // Fields after the signal header are zero from object_alloc; set the rest.
  x->numOutlets = 1;
  // The first buffer, matching the engine's buffer_index of 0 set below.
  x->bufferIndex = 1;
  for (Weights *w : {&x->freqBufWgt, &x->ampBufWgt, &x->resBufWgt}) {
    // One full weight, the same list that is given to the engine below.
    w->values[0] = 1.0f;
    w->count = 1;
  }
  for (t_atom *id : {&x->partialsId, &x->residualId, &x->envelopeId})
    id->a_type = A_NOTHING;
  x->partialsIndex = x->residualIndex = x->envelopeIndex = -1;
  // Standard column names, looked up in the partials track unless the user sets others.
  atom_setsym(&x->indexCol, gensym("Index"));
  atom_setsym(&x->freqCol, gensym("Frequency"));
  atom_setsym(&x->ampCol, gensym("Amplitude"));
  atom_setsym(&x->phiCol, gensym("Phase"));
  x->bounds[0] = -HUGE_VAL;
  x->bounds[1] = HUGE_VAL;
  x->maxPartials = 256;
  systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_RECURSIVE);
  // Created before the container is connected and attributes are processed, as both can set these
  // queues.
  x->updateQelem = qelem_new(x, quenormax::GuardedMethod<updateSourceTables>("update"));
  x->complainQelem = qelem_new(x, quenormax::GuardedMethod<complainMissingTrack>("track"));
  x->notificationClock = clock_new(x, quenormax::GuardedMethod<notificationMethod>("notification"));
  for (auto &l : x->lists)
    l = new (std::nothrow) std::vector<float>;
  x->positionCopy = new (std::nothrow) std::vector<double>;
  x->pullBuffer = new (std::nothrow) std::vector<float>;
  x->listened = new (std::nothrow) std::vector<Watch *>;

  // The number of plain arguments, before the first typed @ attribute.
  const long n = attr_args_offset(static_cast<short>(argc), argv);
  long i = 0;
  // A leading number is the outlet count. With the arguments 2 foo 3 the box gets two signal
  // outlets, container foo and partials track 3.
  if (i < n && (atom_gettype(argv) == A_LONG || atom_gettype(argv) == A_FLOAT)) {
    const long c = quenormax::SaturateToLong(atom_getfloat(argv));
    x->numOutlets = c < 1 ? 1 : (c >= kMaxOutlets ? kMaxOutlets : static_cast<int>(c));
    ++i;
  }
  if (i < n && atom_gettype(argv + i) == A_SYM) {
    x->containerName = atom_getsym(argv + i);
    ++i;
  }
  if (i < n) {
    x->partialsId = argv[i];
    // Raised as setPartials would do, so that a track id typed in the box is reported when it is
    // not found.
    x->complain[0] = 1;
  }
  // Max lays out outlets from right to left, so the one created first is the rightmost.
  x->messageOutlet = outlet_new(x, nullptr);
  dsp_setup(&x->ob, 1);
  for (int o = 0; o < x->numOutlets; ++o)
    outlet_new(x, "signal");
  x->engine = new (std::nothrow) Engine;
  if (x->engine) {
    Engine &e = *x->engine;
    e.set_notification_callback(playNotification, x);
    e.attributes.buffer_index.set_value(0);
    const float one = 1.0f;
    e.attributes.freq_buffer_weights.set_value(&one, 1);
    e.attributes.amp_buffer_weights.set_value(&one, 1);
    e.attributes.residual_buffer_weights.set_value(&one, 1);
    e.attributes.enabled.set_value(true);
    e.attributes.window_size.set_value(0);
    e.attributes.interpolation.set_value(false);
    e.attributes.speed.set_value(0.0);
    e.attributes.mute_on_still.set_value(false);
    e.attributes.loop.set_value(false);
    e.attributes.palindrome.set_value(false);
    e.attributes.partials_max.set_value(256);
    // The two gains start from the engine's own defaults, so the attributes show what is in
    // effect.
    x->parGainAll = e.attributes.partials_gain.peek();
    x->resGain = e.attributes.residual_gain.peek();
  } else {
    object_error(&x->ob.z_ob, "out of memory for the synthesis engine");
  }
  // Connected before the update is queued, so that its first run has a container to read.
  if (x->containerName)
    keloRef_set(&x->containerRef, &x->ob.z_ob, x->containerName);
  // Queued at the front rather than run here, so the tables are built by the same path as later
  // updates.
  qelem_front(x->updateQelem);
  // Comes last so that typed attributes override the defaults and reach the engine.
  attr_args_process(x, static_cast<short>(argc), argv);
  return x;
}

// Takes the object down in the order of who uses what: signal processing first, then listeners,
// queues, tables, engine and the mutex.
void freeMethod(Additive *x)
{
  dsp_free(&x->ob);
  // No listener runs past this point: then the qelem it sets can go.
  std::vector<Watch *> none;
  // An empty list makes watchOnly end every watch.
  watchOnly(x, none);
  // Cancels updates still waiting before their queue is freed.
  qelem_unset(x->updateQelem);
  qelem_unset(x->complainQelem);
  qelem_free(x->updateQelem);
  qelem_free(x->complainQelem);
  freeRetired(x);
  // The audio thread no longer runs perform after dsp_free, so its set can be freed from here.
  freeSet(x->current);
  freeSet(__atomic_exchange_n(&x->pending, nullptr, __ATOMIC_ACQ_REL));
  keloRef_set(&x->containerRef, &x->ob.z_ob, nullptr);
  delete x->engine;
  // Comes after the container is let go, as notifyMethod locks this mutex.
  systhread_mutex_free(x->mutex);
  for (auto &l : x->lists)
    delete l;
  delete x->positionCopy;
  delete x->pullBuffer;
  delete x->listened;
  freeobject(static_cast<t_object *>(x->notificationClock));
}

} // namespace

extern "C" C74_EXPORT void ext_main(void *)
{
  t_class *c = class_new("kelo.additive~", quenormax::GuardedMethod<newMethod>("kelo.additive~"),
                         quenormax::GuardedMethod<freeMethod>("kelo.additive~"), sizeof(Additive),
                         nullptr, A_GIMME, 0);
  class_initQuenorMax(c);
  const int r = keloExt_init();
  // Returning before class_register leaves the class unavailable, so no instance can exist without
  // a working container interface.
  if (r != 0) {
    if (!bindingReported) {
      bindingReported = true;
      if (r == -1024)
        error("%s: cannot find KeLo container", "kelo.additive~");
      else
        error("%s: client interface version mismatches loaded KeLo container", "kelo.additive~");
    }
    return;
  }
  class_dspinit(c);
  // A_CANT marks messages that Max sends itself and that cannot be typed in a message box.
  class_addmethod(c, quenormax::GuardedMethod<dspMethod>("dsp64"), "dsp64", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<assistMethod>("assist"), "assist", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<notifyMethod>("notify"), "notify", A_CANT, 0);
  class_addmethod(c, quenormax::GuardedMethod<referMethod>("refer"), "refer", A_SYM, 0);
  class_addmethod(c, quenormax::GuardedMethod<resetOutputsMethod>("resetoutputs"), "resetoutputs",
                  A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<jumpMethod>("jump"), "jump", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<listMethod>("list"), "list", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<intMethod>("int"), "int", A_LONG, 0);
  class_addmethod(c, quenormax::GuardedMethod<floatMethod>("float"), "float", A_FLOAT, 0);
  class_addmethod(c, quenormax::GuardedMethod<stopMethod>("stop"), "stop", 0);
  class_addmethod(c, quenormax::GuardedMethod<getPositionMethod>("getposition"), "getposition", 0);
  class_addmethod(c, quenormax::GuardedMethod<parFreqMethod>("parfreq"), "parfreq", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<parShiftMethod>("parshift"), "parshift", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<parGainMethod>("pargain"), "pargain", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<parAmpMethod>("paramp"), "paramp", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<parEnvMethod>("parenv"), "parenv", A_GIMME, 0);
  class_addmethod(c, quenormax::GuardedMethod<resEnvMethod>("resenv"), "resenv", A_GIMME, 0);

  CLASS_ATTR_SYM(c, "keloname", 0, Additive, containerName);
  CLASS_ATTR_LABEL(c, "keloname", 0, "KeLo Container Name");
  CLASS_ATTR_ORDER(c, "keloname", 0, "0");
  // The null getter leaves reading to Max, straight from the field; the setter is needed for its
  // side effects.
  CLASS_ATTR_ACCESSORS(c, "keloname", nullptr, quenormax::GuardedMethod<setKeloName>("keloname"));
  CLASS_ATTR_ATOM_LONG(c, "bufferindex", 0, Additive, bufferIndex);
  CLASS_ATTR_LABEL(c, "bufferindex", 0, "Buffer Index or Indices");
  CLASS_ATTR_ORDER(c, "bufferindex", 0, "1");
  CLASS_ATTR_STYLE(c, "bufferindex", 0, "text");
  CLASS_ATTR_ACCESSORS(c, "bufferindex", nullptr,
                       quenormax::GuardedMethod<setBufferIndex>("bufferindex"));
  // Attributes that hold a single atom, number or symbol. The offset lets Max read the field
  // directly, while the setter locks and requests an update.
  struct AtomAttr {
    const char *name, *label, *order;
    long offset;
    method setter;
  } atoms[] = {
      {"partials", "Track Id of Partials", "2", (long)offsetof(Additive, partialsId),
       quenormax::GuardedAccessor<setPartials>()},
      {"residual", "Track Id of Residual", "3", (long)offsetof(Additive, residualId),
       quenormax::GuardedAccessor<setResidual>()},
      {"envelope", "Track Id of Envelope", "4", (long)offsetof(Additive, envelopeId),
       quenormax::GuardedAccessor<setEnvelope>()},
      {"parindexcol", "Column of Partial Indices", "5", (long)offsetof(Additive, indexCol),
       quenormax::GuardedAccessor<setIndexCol>()},
      {"parfreqcol", "Column of Partial Frequencies", "6", (long)offsetof(Additive, freqCol),
       quenormax::GuardedAccessor<setFreqCol>()},
      {"parampcol", "Column of Partial Amplitudes", "7", (long)offsetof(Additive, ampCol),
       quenormax::GuardedAccessor<setAmpCol>()},
      {"parphicol", "Column of Partial Phases", "8", (long)offsetof(Additive, phiCol),
       quenormax::GuardedAccessor<setPhiCol>()},
  };
  for (const AtomAttr &a : atoms) {
    class_addattr(c, attr_offset_new(a.name, gensym("atom"), 0, nullptr, a.setter, a.offset));
    CLASS_ATTR_LABEL(c, a.name, 0, a.label);
    CLASS_ATTR_ORDER(c, a.name, 0, a.order);
  }
  // `type` has to agree with the C type at `offset`, float64 with double and long with
  // t_atom_long, since Max reads the field through it.
  struct Num {
    const char *name, *label, *order, *type, *style;
    long offset;
  } nums[] = {
      {"pargainall", "Partial Gain (All Partials, in dB)", "9", "float64", nullptr,
       (long)offsetof(Additive, parGainAll)},
      {"parf0", "Constant Fundamental Frequencies (in Hz)", "10", "float64", nullptr,
       (long)offsetof(Additive, parF0)},
      {"parf0wgt", "Weight of Constant Fundamental Frequency", "11", "float64", nullptr,
       (long)offsetof(Additive, parF0Wgt)},
      {"parfreqwgt", "Weight of Constant Partial Frequencies", "12", "float64", nullptr,
       (long)offsetof(Additive, parFreqWgt)},
      {"parfreqvar", "Variation of Partial Frequencies (in Hz)", "14", "float64", nullptr,
       (long)offsetof(Additive, parFreqVar)},
      {"partrans", "Partial Frequency Transposition (in cent)", "15", "float64", nullptr,
       (long)offsetof(Additive, parTrans)},
      {"parshiftall", "Partial Frequency Shift (All Partials, in Hz)", "16", "float64", nullptr,
       (long)offsetof(Additive, parShiftAll)},
      {"parshiftwgt", "Weight of Partial Frequency Shifts", "17", "float64", nullptr,
       (long)offsetof(Additive, parShiftWgt)},
      {"parampwgt", "Weight of Constant Partial Amplitudes", "18", "float64", nullptr,
       (long)offsetof(Additive, parAmpWgt)},
      {"parampvar", "Variation of Partial Amplitude (factor)", "20", "float64", nullptr,
       (long)offsetof(Additive, parAmpVar)},
      {"pargainwgt", "Weight of Partial Gains", "21", "float64", nullptr,
       (long)offsetof(Additive, parGainWgt)},
      {"parphivar", "Variation of Partial Phase (0 to 1)", "22", "float64", nullptr,
       (long)offsetof(Additive, parPhiVar)},
      {"parenvwgt", "Weight of Constant Partial Envelope", "23", "float64", nullptr,
       (long)offsetof(Additive, parEnvWgt)},
      {"resgain", "Residual Gain (dB)", "25", "float64", nullptr,
       (long)offsetof(Additive, resGain)},
      {"resenvwgt", "Weight of Constant Residual Envelope", "26", "float64", nullptr,
       (long)offsetof(Additive, resEnvWgt)},
      {"resposvar", "Variation of Residual Position (in ms)", "27", "float64", nullptr,
       (long)offsetof(Additive, resPosVar)},
      {"playmode", "Play/Loop Mode", "28", "long", "enumindex", (long)offsetof(Additive, playMode)},
      {"speed", "Play/Loop Speed", "30", "float64", nullptr, (long)offsetof(Additive, speed)},
      {"muteonstill", "Mute When Not Playing/Looping", "31", "long", "onoff",
       (long)offsetof(Additive, muteOnStill)},
      {"maxpartials", "Maximum Number of Partials", "32", "long", nullptr,
       (long)offsetof(Additive, maxPartials)},
      {"windowsize", "Window Size (in sample frames)", "33", "long", nullptr,
       (long)offsetof(Additive, windowSize)},
      {"interframe", "Interpolate Between Frames", "34", "long", "onoff",
       (long)offsetof(Additive, interframe)},
      {"cyclic", "Cyclic Residual", "35", "long", "onoff", (long)offsetof(Additive, cyclic)},
  };
  for (const Num &a : nums) {
    class_addattr(c, attr_offset_new(a.name, gensym(a.type), 0, nullptr,
                                     quenormax::GuardedAccessor<numberSetter>(), a.offset));
    CLASS_ATTR_LABEL(c, a.name, 0, a.label);
    CLASS_ATTR_ORDER(c, a.name, 0, a.order);
    if (a.style)
      CLASS_ATTR_STYLE(c, a.name, 0, a.style);
  }
  // The order of the words gives the numbers setPlayMode expects: 0, 1 and 2.
  CLASS_ATTR_ENUMINDEX(c, "playmode", 0, "straight loop palindrome");
  CLASS_ATTR_FLOAT_VARSIZE(c, "parfreqbufwgt", 0, Additive, freqBufWgt.values, freqBufWgt.count,
                           kMaxWeights);
  CLASS_ATTR_LABEL(c, "parfreqbufwgt", 0, "Buffer Weights of Partial Frequencies");
  CLASS_ATTR_ORDER(c, "parfreqbufwgt", 0, "13");
  CLASS_ATTR_ACCESSORS(c, "parfreqbufwgt", quenormax::GuardedMethod<getFreqBufWgt>("parfreqbufwgt"),
                       quenormax::GuardedMethod<setFreqBufWgt>("parfreqbufwgt"));
  CLASS_ATTR_FLOAT_VARSIZE(c, "parampbufwgt", 0, Additive, ampBufWgt.values, ampBufWgt.count,
                           kMaxWeights);
  CLASS_ATTR_LABEL(c, "parampbufwgt", 0, "Buffer Weights of Partial Amplitudes");
  CLASS_ATTR_ORDER(c, "parampbufwgt", 0, "19");
  CLASS_ATTR_ACCESSORS(c, "parampbufwgt", quenormax::GuardedMethod<getAmpBufWgt>("parampbufwgt"),
                       quenormax::GuardedMethod<setAmpBufWgt>("parampbufwgt"));
  CLASS_ATTR_FLOAT_VARSIZE(c, "resbufwgt", 0, Additive, resBufWgt.values, resBufWgt.count,
                           kMaxWeights);
  CLASS_ATTR_LABEL(c, "resbufwgt", 0, "Buffer Weights of Residual");
  CLASS_ATTR_ORDER(c, "resbufwgt", 0, "24");
  CLASS_ATTR_ACCESSORS(c, "resbufwgt", quenormax::GuardedMethod<getResBufWgt>("resbufwgt"),
                       quenormax::GuardedMethod<setResBufWgt>("resbufwgt"));
  // Read straight from the field as two doubles, so what is shown is the pair after setBounds has
  // sorted it.
  CLASS_ATTR_DOUBLE_ARRAY(c, "bounds", 0, Additive, bounds, 2);
  CLASS_ATTR_LABEL(c, "bounds", 0, "Play/Loop Boundaries");
  CLASS_ATTR_ORDER(c, "bounds", 0, "29");
  CLASS_ATTR_ACCESSORS(c, "bounds", nullptr, quenormax::GuardedMethod<boundsSetter>("bounds"));
  class_register(CLASS_BOX, c);
  // newMethod allocates from this pointer, so it is set once the class is complete.
  additiveClass = c;
}
