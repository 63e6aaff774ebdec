// Random sequences of the container operations, each from a fixed seed, on
// two containers that also merge into each other. After every operation the
// slot table's bookkeeping must hold: a written slot outside its row's span
// would be skipped when the table is released or grown (a track leaked or
// lost), and the fit check of new buffers relies on the summed sizes of the
// empty tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <string>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerMerge.h"
#include "kelocore/keloContainerTracks.h"
#include "kelodata/keloSize.h"

namespace {

// What is wrong with the record's slot table (empty when nothing is).
std::string faultsOf(KeLoContainerSt *c)
{
  std::string err;
  // Adds one line to the report; with b left at -1 the line names no slot. Collecting instead of
  // stopping at the first fault lets one report show how several faults hang together.
  auto fail = [&](const std::string &s, int b = -1, int t = -1) {
    err += s + (b >= 0 ? " at " + std::to_string(b) + "," + std::to_string(t) : "") + "\n";
  };
  if (c->slotsMoving != 0)
    fail("slots still moving");
  // A record without a slot table ends the check here, so its empty-track fields are not looked
  // at.
  if (!c->tracks)
    return err;
  // Rows are counted from the capacity, not from numBuffers, so spare rows are scanned too. With a
  // capacity of 32, a stride of 8 and 2 buffers, rows 2 and 3 must hold no track at all.
  const int rows = c->trackCapacity / c->trackStride;
  std::map<KeLoTrackSt *, int> held; // references the record holds
  for (int b = 0; b < rows; ++b) {
    // Spare rows keep 0,0 here, as a row past numBuffers has no span to ask for. The matrix test
    // below comes before the span test, so these zeros are not used to judge a track.
    int first = 0, end = 0;
    if (b < c->numBuffers)
      keloContainer_rowSpan(c, b, &first, &end);
    for (int t = 0; t < c->trackStride; ++t) {
      KeLoTrackSt *x = keloContainer_slot(c, b, t);
      if (!x)
        continue;
      // Counted before the place is judged, so that a misplaced track is not also reported for a
      // wrong reference count.
      ++held[x];
      if (b >= c->numBuffers || t >= c->numTracks)
        fail("a track outside the matrix", b, t);
      else if (t < first || t >= end)
        fail("a track outside its row's span", b, t);
      else if (x->reserved != x && (x->owner != c || x->bufferIndex != b || x->trackIndex != t))
        fail("a track that does not know its place", b, t);
    }
  }
  long long bytes = 0;
  int pastLimit = 0;
  // There is one empty track per column, and its reference counts in `held` like that of a slot.
  // Without the emptyTracks array the loop does not run, so both recorded sums must then be 0.
  for (int t = 0; c->emptyTracks && t < c->trackStride; ++t) {
    if (KeLoTrackSt *e = c->emptyTracks[t]) {
      ++held[e];
      if (t >= c->numTracks)
        fail("an empty track outside the matrix", 0, t);
      if (c->emptyTrackBytes[t] != keloTrack_getStorageBytes(e))
        fail("an empty track's size not what it is", 0, t);
    } else if (c->emptyTrackBytes[t] != 0) {
      fail("a size without an empty track", 0, t);
    }
    // A negative size marks a track past the limit. It is counted apart, since adding it would
    // lower the total: sizes 100, -1 and 50 must give emptyBytesTotal 150 and emptyPastLimit 1.
    if (c->emptyTrackBytes[t] < 0)
      ++pastLimit;
    else
      bytes += c->emptyTrackBytes[t];
  }
  if (bytes != c->emptyBytesTotal || pastLimit != c->emptyPastLimit)
    fail("the empty tracks' sizes summed wrongly");
  // The match must be exact: a higher refCount is a reference nobody in this record accounts for,
  // a lower one frees the track while a slot still points to it. Each container is counted alone,
  // so a track held by both would be reported as well.
  for (const auto &[track, count] : held)
    if (track->refCount != count)
      fail("a track held " + std::to_string(count) + " times with " +
           std::to_string(track->refCount) + " references");
  return err;
}

// The fit check of new buffers, summed plainly over the last buffer's slots.
long long lastBufferBytes(KeLoContainerSt *c, long long limit)
{
  // The comparison in fitFaultsOf holds only while keloContainer_canAddBuffers charges these same
  // fixed amounts per buffer and per track.
  const long long perBuffer = 512, perTrack = (long long)sizeof(KeLoTrackSt) + 4096;
  long long bytes = perBuffer;
  // Stops once the sum has passed the limit, so a result above the limit says only that it does
  // not fit, not by how much. Without a table or buffers the result is the bare 512.
  for (int t = 0; c->tracks && c->numBuffers > 0 && t < c->numTracks && bytes <= limit; ++t) {
    KeLoTrackSt *x = keloContainer_slot(c, c->numBuffers - 1, t);
    // A slot without its own track is charged at the size recorded for its column's empty track.
    const long long own = x ? keloTrack_getStorageBytes(x) : c->emptyTrackBytes[t];
    // A negative size becomes limit + 1, which alone ends the loop. Other sizes are capped at the
    // limit, so the sum cannot overflow: with a limit of 10000, a track of 50000 adds 10000 plus
    // perTrack and is already too much.
    bytes += perTrack + (own < 0 ? limit + 1 : std::min(limit, own));
  }
  return bytes;
}

// keloContainer_canAddBuffers against the plain sum, with limits at and
// around what one buffer more takes.
std::string fitFaultsOf(KeLoContainerSt *c)
{
  std::string err;
  // A quarter of LLONG_MAX is high enough to leave real sums uncapped, and low enough that 3 *
  // need below still fits in a long long.
  const long long need = lastBufferBytes(c, LLONG_MAX / 4);
  // With a need of 10000 the limits are 9999, 10000, 19999, 20000 and 30000. At 9999 the sum for
  // one buffer is already over; at 19999 two buffers miss by a single byte.
  for (long long limit : {need - 1, need, 2 * need - 1, 2 * need, 3 * need}) {
    // For an empty container, need is 512: the limits 511, 512 and 1023 are skipped, while 1024
    // and 1536 are tried.
    if (limit < 1024 || limit > (32LL << 20))
      continue;
    // Must be set before the comparison, because both sides of it judge against the current limit.
    keloSize_setMaxBytes((size_t)limit);
    const long long bytes = lastBufferBytes(c, limit);
    for (int added = 1; added <= 3; ++added)
      if ((bytes <= limit && keloSize_fits(keloSize_product(bytes, added, 1))) !=
          (keloContainer_canAddBuffers(c, added) == 1))
        err += "the fit of " + std::to_string(added) + " buffers within " + std::to_string(limit) +
               " bytes\n";
  }
  keloSize_setMaxBytes(0);
  return err;
}

// Owns the two containers and the generator from which every choice is drawn. The arguments of one
// call may draw in any order the compiler picks, so a failing seed is best replayed with the same
// compiler.
class Sequence {
public:
  explicit Sequence(unsigned seed) : rng_(seed) {}
  ~Sequence()
  {
    keloContainer_delete(c[0]);
    keloContainer_delete(c[1]);
  }
  KeLoContainerSt *c[2] = {keloContainer_new(), keloContainer_new()};

  // Gives 0 to n - 1. For n <= 0 it gives 0 without drawing, so empty containers need no special
  // case in the callers.
  int below(int n) { return n <= 0 ? 0 : (int)(rng_() % (unsigned)n); }
  // An index in range, or one outside it on either side.
  int buffer(KeLoContainerSt *x) { return below(x->numBuffers + 2) - 1; }
  // With 3 tracks this gives -1 to 3, where both ends lie outside; with none it gives -1 or 0.
  int track(KeLoContainerSt *x) { return below(x->numTracks + 2) - 1; }

  // Runs operation `op` (of kOps) with `x` as the destination; its name.
  const char *run(int op, KeLoContainerSt *x, KeLoContainerSt *y)
  {
    switch (op) {
    case 0:
      with(newTrack(), [&](KeLoTrackSt *t) { keloContainer_addTrack(x, buffer(x), t, name()); });
      return "addtrack";
    case 1:
      // Three times out of four a small count of 0 to 6, otherwise 0 to 39, so that the table also
      // sees large jumps in both directions.
      keloContainer_setNumBuffers(x, below(4) ? below(7) : below(40));
      return "setnumbuffers";
    case 2:
      keloContainer_appendBuffer(x, name());
      return "appendbuffer";
    case 3:
      keloContainer_insertBuffer(x, buffer(x), name(), below(2));
      return "insertbuffer";
    case 4:
      keloContainer_removeBuffer(x, buffer(x));
      return "removebuffer";
    case 5:
      keloContainer_moveBuffer(x, buffer(x), buffer(x));
      return "movebuffer";
    case 6:
      with(newTrack(),
           [&](KeLoTrackSt *t) { keloContainer_insertTrack(x, buffer(x), track(x), t, name()); });
      return "inserttrack";
    case 7:
      keloContainer_moveTrack(x, track(x), track(x));
      return "movetrack";
    case 8:
      keloContainer_removeTracks(x, track(x), 1 + below(2));
      return "removetracks";
    case 9:
      // The column is drawn from the existing ones, so there must be at least one. One time in
      // three the slot is set to null instead of a new track.
      if (x->numTracks > 0) {
        const int b = below(x->numBuffers), t = below(x->numTracks);
        if (below(3))
          with(newTrack(), [&](KeLoTrackSt *n) { keloContainer_setTrack(x, b, t, n); });
        else
          keloContainer_setTrack(x, b, t, nullptr);
      }
      return "settrack";
    case 10:
      // Resizes the track through its own pointer, not through the container. If it is one of the
      // empty tracks, faultsOf then checks that the recorded size has followed.
      if (KeLoTrackSt *t = keloContainer_getTrackByIndex(x, buffer(x), track(x)))
        keloTrack_setSize(t, below(6));
      return "write into a track";
    case 11:
      keloContainer_copyBuffer(x, buffer(x), buffer(x));
      return "copybuffer";
    case 12:
      keloContainer_clearTracks(x);
      return "cleartracks";
    case 13:
      keloContainer_clearBuffer(x, buffer(x));
      return "clearbuffer";
    case 14:
      with(newTrack(), [&](KeLoTrackSt *t) {
        keloContainer_replaceTrack(x, buffer(x), track(x), t, below(3) - 1);
      });
      return "replacetrack";
    case 15:
      keloContainer_setTrackMaxSize(x, buffer(x), track(x), 4 + below(40));
      return "setmaxsize";
    case 16:
      keloContainer_setTrackTimeTagged(x, buffer(x), track(x), below(2));
      return "settimetagged";
    case 17:
      keloContainer_setTrackNonNumType(x, buffer(x), track(x), below(2));
      return "setnonnumtype";
    case 18:
      keloContainer_setTrackMxVarRows(x, buffer(x), track(x), below(2));
      return "setvarrows";
    case 19:
      keloContainer_setTrackMaxSizeAndDimensions(x, buffer(x), track(x), 4 + below(20),
                                                 1 + below(2), 1 + below(3));
      return "setdimensions";
    case 20:
      keloContainer_setTrackRingSize(x, buffer(x), track(x), below(3));
      return "setringsize";
    case 21:
      keloContainer_setTrackKind(x, buffer(x), track(x), 8, 1, 1 + below(3), -1, below(2), 0, 0);
      return "setkind";
    case 22:
      keloContainer_cropTrack(x, buffer(x), track(x), 0.5);
      return "croptrack";
    case 23:
      keloContainer_insertTime(x, buffer(x), track(x), 1.0, 2.0);
      return "inserttime";
    case 24:
      // The maxima keep both counts at or above their present values, so this operation never asks
      // for a smaller matrix.
      keloContainer_redimension(x, std::max(x->numBuffers, 1 + below(6)),
                                std::max(x->numTracks, below(6)));
      return "grow the matrix";
    case 25:
      keloContainer_appendBufferIfUsed(x);
      return "appendbufferifused";
    case 26:
      keloContainer_appendBufferForTrack(x, name());
      return "appendbufferfortrack";
    case 27:
      keloContainer_clear(x);
      return "clear";
    // between the two containers
    case 28:
      keloContainer_copy(x, y);
      return "copy";
    case 29:
      keloContainer_takeOver(x, y);
      return "takeover";
    case 30:
      keloContainer_appendBuffersFrom(x, y);
      return "appendbuffersfrom";
    case 31:
      keloContainer_transferBuffer(x, buffer(x), y, buffer(y));
      return "transferbuffer";
    case 32:
      keloContainer_mergeTrack(x, track(x), y, track(y));
      return "mergetrack";
    case 33:
      keloContainer_mergeTracksFrom(x, track(x), y, below(2));
      return "mergetracksfrom";
    case 34:
      keloContainer_mergeTrackData(x, buffer(x), track(x), y, buffer(y), track(y), below(2));
      return "mergetrackdata";
    case 35:
      keloContainer_merge(x, y, buffer(x), track(x), buffer(y), track(y), below(2), below(2));
      return "merge";
    case 36:
      keloContainer_copyTracksFrom(x, y, buffer(y), track(y), 1 + below(3));
      return "copytracksfrom";
    case 37:
      keloContainer_copySegmentFrom(x, y, buffer(y), 0, 3);
      return "copysegmentfrom";
    default: {
      int grown = 0;
      keloContainer_pasteSegment(x, buffer(x), 0, 1, y, buffer(y), 0, 2, &grown, below(2));
      return "pastesegment";
    }
    }
  }
  // Cases 0 to 37 plus the default, which runs for 38. An added operation is drawn only if this
  // count is raised with it.
  static constexpr int kOps = 39;

private:
  std::mt19937 rng_;

  t_symbol *name()
  {
    // Three draws in eight give no name; the rest share n3 to n7, so names soon repeat and
    // operations meet names already in use.
    const int k = below(8);
    return k < 3 ? nullptr : gensym(("n" + std::to_string(k)).c_str());
  }
  // One of three kinds, a few frames; null when the memory limit refuses it.
  KeLoTrackSt *newTrack()
  {
    const int kind = below(3);
    KeLoTrackSt *t = keloTrack_createEmpty(8, 1, 1 + kind, 0, kind == 2, 0);
    if (t)
      keloTrack_setSize(t, below(5));
    return t;
  }
  // Hands a new track to an operation that may or may not keep it.
  template <typename F> void with(KeLoTrackSt *t, F f)
  {
    if (!t)
      return;
    // This reference keeps the track alive during the call. If the operation keeps the track, the
    // release leaves the container's references alone, as faultsOf expects; if not, the release
    // frees it.
    keloTrack_retain(t);
    f(t);
    keloTrack_release(t);
  }
};

TEST(ContainerSpans, RandomOperationsKeepTheSlotTableConsistent)
{
  int failed = 0;
  // Gives up after three failing seeds, so that one broken operation does not fill the log with
  // hundreds of reports.
  for (unsigned seed = 1; seed <= 600 && failed < 3; ++seed) {
    // Every third sequence runs under a small memory limit, so that
    // operations also fail half-way and undo what they did.
    const bool limited = seed % 3 == 0;
    // The product is reduced before 2000 is added: seed 3 gets 4991 bytes, seed 600 gets 300200.
    keloSize_setMaxBytes(limited ? 2000 + seed * 997 % 300000 : 0);
    {
      // Lives in its own block so that the containers are both made and deleted under the
      // sequence's limit, before it is lifted.
      Sequence s(seed);
      std::string done;
      for (int i = 0; i < 60; ++i) {
        // The second draw picks the destination; the log marks it as (0) or (1) after the
        // operation's name.
        const int op = s.below(Sequence::kOps), a = s.below(2);
        KeLoContainerSt *x = s.c[a], *y = s.c[1 - a];
        done += std::string(s.run(op, x, y)) + (a ? "(1) " : "(0) ");
        // An emptied source is set up anew (or freed) by its callers.
        for (KeLoContainerSt *c : s.c)
          if (c->numBuffers == 0)
            keloContainer_setNumBuffers(c, 0);
        // Both are checked after each operation, since a merge or takeover can change its source
        // too.
        std::string faults = faultsOf(s.c[0]) + faultsOf(s.c[1]);
        // fitFaultsOf ends by lifting the limit, so in a limited sequence it would leave the
        // remaining operations unlimited.
        if (!limited)
          faults += fitFaultsOf(s.c[0]) + fitFaultsOf(s.c[1]);
        if (!faults.empty()) {
          ADD_FAILURE() << "seed " << seed << ", after " << done << "\n" << faults;
          ++failed;
          break;
        }
      }
    }
    keloSize_setMaxBytes(0);
  }
}

} // namespace
