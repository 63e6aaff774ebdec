/*
 * Exercises the container operations by building small containers, running one operation and
 * reading back names, infos, sizes and slot places. The track factories fill in values that tell
 * where a frame came from, so a moved, copied or zero-filled frame can be told apart after an
 * edit. Box owns one container per scope and turns its state into short strings and numbers that a
 * single EXPECT can compare. Tests that rearrange buffers or tracks mostly end with its
 * consistency check, which ties each track's stored indices to the slot it sits in. The later slot
 * tests compare whole grids instead, because some slots only read as a shared empty track until
 * they are asked for.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ext_obex.h"
#include "kelocore/keloContainerCore.h"
#include "kelocore/keloContainerMerge.h"
#include "kelocore/keloContainerTracks.h"
#include "kelocore/keloTrackOps.h"

namespace {

// gensym gives the same pointer for the same text, so the tests compare names with plain pointer
// equality.
t_symbol *S(const char *s)
{
  return gensym(s);
}

// Frame i holds the value i, so a read value names the frame it came from. A capacity of 0 means
// room for just n frames; sampledTrack(0, 128) gives an empty track with room for 128.
KeLoTrackSt *sampledTrack(int n, int capacity = 0)
{
  KeLoTrackSt *t = keloTrack_createEmpty(capacity ? capacity : n, 1, 1, 0, 0, 0);
  keloTrack_setSize(t, n);
  for (int i = 0; i < n; ++i)
    t->mxData[i] = static_cast<float>(i);
  return t;
}

// Each frame takes rows values, and only its first row is written, with i + 1 so that frame 0
// differs from a zero fill. Tags {0, 500, 1000} with 2 rows put 1, 2 and 3 at mxData[0], [2] and
// [4].
KeLoTrackSt *taggedTrack(const std::vector<double> &tags, int rows = 1)
{
  KeLoTrackSt *t = keloTrack_createEmpty(static_cast<int>(tags.size()), rows, 1, 0, 1, 0);
  keloTrack_setSize(t, static_cast<int>(tags.size()));
  for (size_t i = 0; i < tags.size(); ++i) {
    t->timeTags[i] = tags[i];
    t->mxData[i * rows] = static_cast<float>(i + 1);
  }
  return t;
}

// Has no matrix at all (0 rows, 0 columns), only time tags and labels, so it differs in kind from
// both tracks above.
KeLoTrackSt *labelTrack()
{
  return keloTrack_createEmpty(16, 0, 0, KELO_NONNUM_LABEL, 1, 0);
}

// A container of its own, deleted at the end of the test.
struct Box {
  // A new container starts with one buffer and no tracks, which is why the tests can add to buffer
  // 0 at once.
  KeLoContainerSt *c = keloContainer_new();
  ~Box() { keloContainer_delete(c); }
  KeLoContainerSt *operator->() const { return c; }
  // Together with operator-> this lets a Box stand wherever a container pointer is expected, and
  // lets box->numTracks read the struct directly.
  operator KeLoContainerSt *() const { return c; }
  // Asking for a track this way can give a slot a track of its own where it read as the shared
  // empty one before. Code that must look without that effect uses keloContainer_peekTrack.
  KeLoTrackSt *at(int b, int t) const { return keloContainer_getTrackByIndex(c, b, t); }
  // The container holds the track from here on, so callers don't release it. A null name adds an
  // unnamed track. A failing ASSERT leaves only this helper, not the calling test.
  void add(const char *name, KeLoTrackSt *t, int buffer = 0)
  {
    ASSERT_GE(keloContainer_addTrack(c, buffer, t, name ? S(name) : nullptr), 0);
  }
  void info(int b, const char *key, long v)
  {
    t_atom a;
    atom_setlong(&a, v);
    keloContainer_setBufferInfo(c, b, S(key), &a);
  }
  // Gives -1 when the buffer has no such entry, so the tests store only non-negative numbers. It
  // reads the atom as a long and is meant for entries made with info().
  long infoOf(int b, const char *key)
  {
    t_atom a;
    return keloContainer_getBufferInfo(c, S(key), &a, b) ? static_cast<long>(a.a_w.w_long) : -1;
  }
  // Each name is followed by a space and an unnamed track shows as "-", so three tracks, the last
  // one unnamed, read "a b - ".
  std::string trackNames() const
  {
    std::string s;
    for (int t = 0; t < c->numTracks; ++t) {
      t_symbol *n = keloContainer_getTrackName(c, t);
      s += (n ? n->s_name : "-") + std::string(" ");
    }
    return s;
  }
  // Every slot holds a track that knows its place.
  void expectConsistent() const
  {
    for (int b = 0; b < c->numBuffers; ++b)
      for (int t = 0; t < c->numTracks; ++t) {
        // A null slot has to end the check here, since the next lines read through the pointer.
        KeLoTrackSt *tr = at(b, t);
        ASSERT_NE(tr, nullptr) << b << " " << t;
        EXPECT_EQ(tr->owner, c);
        EXPECT_EQ(tr->bufferIndex, b);
        EXPECT_EQ(tr->trackIndex, t);
      }
  }
};

// ---- buffers ----

TEST(ContainerBuffers, AppendIfUsed)
{
  Box box;
  // A buffer without tracks, name or content counts as unused, so the call hands back index 0 and
  // adds nothing.
  EXPECT_EQ(keloContainer_appendBufferIfUsed(box), 0);
  EXPECT_EQ(box->numBuffers, 1);
  box.add("a", sampledTrack(3));
  EXPECT_EQ(keloContainer_appendBufferIfUsed(box), 1);
  EXPECT_EQ(box->numBuffers, 2);
  box.expectConsistent();

  // A name alone makes a buffer count as used, even without any track.
  Box named;
  keloContainer_setBufferName(named, 0, S("b0"));
  EXPECT_EQ(keloContainer_appendBufferIfUsed(named), 1);

  // Here only the named track decides. No track "other" exists, so buffer 0 can take it; "audio"
  // already has 2 frames there, so a second buffer is added for it.
  Box forTrack;
  forTrack.add("audio", sampledTrack(2));
  EXPECT_EQ(keloContainer_appendBufferForTrack(forTrack, S("other")), 0);
  EXPECT_EQ(keloContainer_appendBufferForTrack(forTrack, S("audio")), 1);
}

TEST(ContainerBuffers, AppendWithATakenName)
{
  Box box;
  box.add("a", sampledTrack(3));
  keloContainer_setBufferName(box, 0, S("x"));
  // The taken name does not stop the append: the buffer arrives unnamed, so "x" still leads to one
  // buffer only.
  EXPECT_EQ(keloContainer_appendBuffer(box, S("x")), 1);
  EXPECT_EQ(keloContainer_getBufferName(box, 1), nullptr);
  EXPECT_EQ(keloContainer_appendBuffer(box, S("y")), 2);
  EXPECT_EQ(keloContainer_getBufferIndexByName(box, S("y")), 2);
  EXPECT_EQ(keloContainer_getBufferIndexByName(box, nullptr), -1);
  box.expectConsistent();
}

TEST(ContainerBuffers, InsertAtZero)
{
  Box box;
  box.add("a", sampledTrack(3));
  box.add("l", labelTrack());
  keloContainer_appendBuffer(box, S("second"));
  keloContainer_setBufferName(box, 0, S("first"));
  box.info(0, "k", 10);
  box.info(1, "k", 11);
  // Kept to show that the shift moves the track object itself instead of copying it.
  KeLoTrackSt *old0 = box.at(0, 0);

  // Names, infos and tracks of the old buffers move up by one together: the info 10 goes from
  // buffer 0 to 1 and 11 from 1 to 2, while the new buffer has no entry and reads as -1.
  EXPECT_EQ(keloContainer_insertBuffer(box, 0, S("new"), 0), 0);
  ASSERT_EQ(box->numBuffers, 3);
  box.expectConsistent();
  EXPECT_EQ(keloContainer_getBufferName(box, 0), S("new"));
  EXPECT_EQ(keloContainer_getBufferName(box, 1), S("first"));
  EXPECT_EQ(keloContainer_getBufferName(box, 2), S("second"));
  EXPECT_EQ(box.infoOf(0, "k"), -1);
  EXPECT_EQ(box.infoOf(1, "k"), 10);
  EXPECT_EQ(box.infoOf(2, "k"), 11);
  EXPECT_EQ(box.at(1, 0), old0);
  // The new buffer's tracks are empty but match the kind of their index in the other buffers, down
  // to the label track.
  EXPECT_EQ(box.at(0, 0)->size, 0);
  EXPECT_TRUE(keloTrack_checkKind(box.at(0, 0), old0));
  EXPECT_EQ(box.at(0, 1)->nonNumType, KELO_NONNUM_LABEL);

  // Unsized: the smallest capacity; a taken name leaves the buffer unnamed.
  EXPECT_EQ(keloContainer_insertBuffer(box, 99, S("first"), 1), 3);
  // Index 99 lies past the end, so the buffer was put last, at index 3. Its name "first" already
  // belongs to buffer 1.
  EXPECT_EQ(keloContainer_getBufferName(box, 3), nullptr);
  EXPECT_EQ(box.at(3, 0)->maxSize, 128);
  box.expectConsistent();

  Box empty;
  // Without any track there is nothing to insert a buffer for: the call is refused and the one
  // initial buffer stays.
  EXPECT_EQ(keloContainer_insertBuffer(empty, 0, S("x"), 0), -1);
  EXPECT_EQ(empty->numBuffers, 1);
}

TEST(ContainerBuffers, CopyBuffer)
{
  Box box;
  box.add("a", sampledTrack(5));
  keloContainer_appendBuffer(box, nullptr);
  keloContainer_appendBuffer(box, nullptr);
  // The target index 7 is limited to the last buffer, 2. Buffer 1 in between must stay empty.
  EXPECT_EQ(keloContainer_copyBuffer(box, 0, 7), 0);
  EXPECT_EQ(box.at(2, 0)->size, 5);
  EXPECT_NE(box.at(2, 0), box.at(0, 0));
  EXPECT_EQ(box.at(1, 0)->size, 0);
  KeLoTrackSt *before = box.at(1, 0);
  // Copying a buffer onto itself must leave the very same track in place, not replace it by a
  // copy.
  EXPECT_EQ(keloContainer_copyBuffer(box, 1, 1), 1);
  EXPECT_EQ(box.at(1, 0), before);
  box.expectConsistent();
}

TEST(ContainerBuffers, InfosAndChecks)
{
  Box box;
  box.add("a", sampledTrack(5));
  t_atom v;
  // Read as an int, 2.9 is cut down to 2, not rounded to 3.
  atom_setfloat(&v, 2.9);
  keloContainer_setBufferInfo(box, 0, S("f"), &v);
  atom_setsym(&v, S("s"));
  keloContainer_setBufferInfo(box, 0, S("s"), &v);
  int i = 5;
  EXPECT_EQ(keloContainer_getBufferInfoInt(box, S("f"), &i, 0), 1);
  EXPECT_EQ(i, 2);
  // Preset again, so that a failed read that still wrote to the variable would show. A symbol is
  // no number, so the read fails and 5 stays.
  i = 5;
  EXPECT_EQ(keloContainer_getBufferInfoInt(box, S("s"), &i, 0), 0);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(keloContainer_getBufferInfoInt(box, S("f"), &i, 3), 0);
  t_symbol *s = nullptr;
  EXPECT_EQ(keloContainer_getBufferInfoSymbol(box, S("s"), &s, 0), 1);
  EXPECT_EQ(s, S("s"));

  // Invalid buffer indices are refused.
  keloContainer_clearBuffer(box, 5);
  keloContainer_clearBuffer(box, -1);
  EXPECT_EQ(keloContainer_getBufferEndTime(box, 9), 0.0);
  EXPECT_EQ(keloContainer_getBufferEndTime(box, -1), 0.0);
  // The end time is that of the last frame, not of the end of its duration: 5 frames one
  // millisecond apart lie at 0 to 4.
  EXPECT_DOUBLE_EQ(keloContainer_getBufferEndTime(box, 0), 4.0);
  EXPECT_EQ(keloContainer_isEmpty(box), 0);
  // Clearing empties the tracks but the test only needs them to hold no frames: a container whose
  // tracks are all empty counts as empty.
  keloContainer_clearBuffer(box, 0);
  EXPECT_EQ(keloContainer_isEmpty(box), 1);

  keloContainer_clearBufferInfo(box, 0);
  EXPECT_EQ(keloContainer_getBufferInfoInt(box, S("f"), &i, 0), 0);
}

TEST(ContainerBuffers, BufferSetup)
{
  Box box;
  box.add("a", sampledTrack(1));
  keloContainer_appendBuffer(box, S("taken"));
  KeLoBufferSetup setup;
  // The setup holds a hash table of its own, so it needs init before the first use and deinit at
  // the end.
  ASSERT_EQ(keloBufferSetup_init(&setup), 1);
  // Buffer 1 already has this name, so applying the setup to buffer 0 must leave that buffer
  // unnamed while its info entries still arrive.
  setup.name = S("taken");
  t_atom k, v;
  atom_setsym(&k, S("key"));
  atom_setlong(&v, 3);
  keloHash_insert(&setup.infos, &k, &v);
  keloContainer_applyBufferSetup(box, 0, &setup);
  EXPECT_EQ(keloContainer_getBufferName(box, 0), nullptr);
  EXPECT_EQ(box.infoOf(0, "key"), 3);
  keloContainer_applyBufferSetup(box, 9, &setup); // entries go to the last buffer
  EXPECT_EQ(box.infoOf(1, "key"), 3);
  keloBufferSetup_clear(&setup);
  EXPECT_EQ(setup.name, nullptr);
  keloBufferSetup_deinit(&setup);
}

TEST(ContainerBuffers, CopyWholeContainer)
{
  Box src;
  src.add("a", sampledTrack(4));
  src.add("b", taggedTrack({1, 2}));
  keloContainer_appendBuffer(src, S("two"));
  keloContainer_setTrackMxColNames(src, 0, std::vector<t_symbol *>{S("x")}.data(), 1);
  src.info(1, "k", 7);
  Box dst;
  // The destination starts with a track of its own to show that a copy replaces the old content
  // instead of adding to it.
  dst.add("old", sampledTrack(1));
  ASSERT_EQ(keloContainer_copy(dst, src), 1);
  EXPECT_EQ(dst->numBuffers, 2);
  EXPECT_EQ(dst.trackNames(), "a b ");
  EXPECT_EQ(keloContainer_getBufferName(dst, 1), S("two"));
  EXPECT_EQ(dst.infoOf(1, "k"), 7);
  EXPECT_EQ(keloContainer_getTrackMxColName(dst, 0, 0), S("x"));
  EXPECT_EQ(dst.at(0, 0)->size, 4);
  // Neither the tracks nor the info tables are shared with the source, so changing or deleting one
  // container leaves the other as it was.
  EXPECT_NE(dst.at(0, 0), src.at(0, 0));
  EXPECT_NE(keloContainer_getBufferInfoTable(dst, 1), keloContainer_getBufferInfoTable(src, 1));
  dst.expectConsistent();
  // Takes away the tracks only; the buffers stay, and so do their infos.
  keloContainer_clearTracks(dst);
  EXPECT_EQ(dst->numTracks, 0);
  EXPECT_EQ(dst->numBuffers, 2);
  EXPECT_EQ(dst.infoOf(1, "k"), 7);
}

// ---- tracks ----

TEST(ContainerTracks, InsertShiftsEveryBuffer)
{
  Box box;
  box.add("t0", sampledTrack(1));
  box.add("t1", sampledTrack(1));
  box.add("t2", sampledTrack(1));
  keloContainer_appendBuffer(box, nullptr);
  // One track from each buffer, since the insertion has to shift the slots of both: old1 goes from
  // index 1 to 2 and old2 from 2 to 3.
  KeLoTrackSt *old1 = box.at(0, 1);
  KeLoTrackSt *old2 = box.at(1, 2);
  KeLoTrackSt *x = taggedTrack({0});
  EXPECT_EQ(keloContainer_insertTrack(box, 0, 1, x, S("new")), 1);
  EXPECT_EQ(box->numTracks, 4);
  box.expectConsistent();
  EXPECT_EQ(box.at(0, 1), x);
  // The other buffer gets an empty track of the same kind as x, because a track index has one kind
  // across the buffers.
  EXPECT_EQ(box.at(1, 1)->size, 0);
  EXPECT_TRUE(keloTrack_checkKind(box.at(1, 1), x));
  EXPECT_EQ(old1->trackIndex, 2);
  EXPECT_EQ(old2->trackIndex, 3);
  EXPECT_EQ(box.trackNames(), "t0 new t1 t2 ");
  // Lookup by name has to follow the shift as well: "t2" was at index 2 before.
  EXPECT_EQ(keloContainer_getTrackIndexByName(box, S("t2")), 3);
  EXPECT_EQ(keloContainer_getTrackIndexByName(box, S("new")), 1);

  // Index -1 appends, and 99 is limited to the end. The second track asks for the taken name "t0"
  // and therefore ends up unnamed, shown as "-".
  EXPECT_EQ(keloContainer_insertTrack(box, 0, -1, sampledTrack(1), S("end")), 4);
  EXPECT_EQ(keloContainer_insertTrack(box, 1, 99, sampledTrack(1), S("t0")), 5);
  EXPECT_EQ(box.trackNames(), "t0 new t1 t2 end - ");
  box.expectConsistent();
}

TEST(ContainerTracks, MoveAndRemove)
{
  Box box;
  for (const char *n : {"a", "b", "c"})
    box.add(n, sampledTrack(1));
  keloContainer_setTrackMxColNames(box, 0, std::vector<t_symbol *>{S("col")}.data(), 1);
  // The target index is limited to the last one, 2, and that is what comes back. The name lookup
  // and the column names have to travel with the track.
  EXPECT_EQ(keloContainer_moveTrack(box, 0, 99), 2);
  EXPECT_EQ(box.trackNames(), "b c a ");
  EXPECT_EQ(keloContainer_getTrackIndexByName(box, S("a")), 2);
  EXPECT_EQ(keloContainer_getTrackIndexByName(box, S("b")), 0);
  EXPECT_EQ(keloContainer_getTrackMxColName(box, 2, 0), S("col"));
  // Unlike the target, a source index out of range is refused and not limited.
  EXPECT_EQ(keloContainer_moveTrack(box, 5, 0), -1);
  box.expectConsistent();

  box.add("d", sampledTrack(1));
  KeLoTrackSt *kept = box.at(0, 1);
  // A reference of the test's own keeps the track alive after its removal, so that its fields can
  // still be read below.
  keloTrack_retain(kept);
  // The count 10 is cut to the 3 tracks that follow index 1, so of "b c a d" only "b" is left.
  EXPECT_EQ(keloContainer_removeTracks(box, 1, 10), 1);
  EXPECT_EQ(box->numTracks, 1);
  EXPECT_EQ(box.trackNames(), "b ");
  EXPECT_EQ(keloContainer_getTrackIndexByName(box, S("c")), -1);
  EXPECT_EQ(keloContainer_getTrackIndexByName(box, S("b")), 0);
  EXPECT_EQ(kept->refCount, 1); // released by the container
  // A removed track must no longer point back to the container, which may be gone before the track
  // is.
  EXPECT_EQ(kept->owner, nullptr);
  EXPECT_EQ(kept->trackIndex, -1);
  keloTrack_release(kept);
  // Only index 0 is left, so starting at 1 is refused, and so is a count of 0.
  EXPECT_EQ(keloContainer_removeTracks(box, 1, 1), -1);
  EXPECT_EQ(keloContainer_removeTracks(box, 0, 0), -1);
  EXPECT_EQ(keloContainer_removeTrack(box, 0), 0);
  EXPECT_EQ(box->numTracks, 0);
}

TEST(ContainerTracks, Finding)
{
  Box box;
  box.add("s", sampledTrack(1));
  box.add(nullptr, sampledTrack(1));
  box.add("t", taggedTrack({0}));
  // The probe joins no container, so the test holds a reference itself and releases it at the end.
  KeLoTrackSt *probe = sampledTrack(1);
  keloTrack_retain(probe);
  // Only the kind counts here, so the first sampled track is found although it has a name.
  EXPECT_EQ(keloContainer_findTrackOfKind(box, probe), 0);
  // Without a name the search wants an unnamed track of the same kind, so it passes over "s" and
  // gives 1. With a name, the name alone decides: "t" is found although it has time tags and the
  // probe has none.
  EXPECT_EQ(keloContainer_findTrackForInsert(box, probe, nullptr), 1);
  EXPECT_EQ(keloContainer_findTrackForInsert(box, probe, S("t")), 2);
  EXPECT_EQ(keloContainer_findTrackForInsert(box, probe, S("zz")), -1);
  EXPECT_EQ(keloContainer_getTrackIndex(box, box.at(0, 2)), 2);
  EXPECT_EQ(keloContainer_getTrackIndex(box, probe), -1);
  // Buffer 5 does not exist; the index is limited to the last buffer, which is 0 here.
  EXPECT_EQ(keloContainer_getTrackByName(box, 5, S("t")), box.at(0, 2));
  EXPECT_EQ(keloContainer_getTrackByName(box, 0, nullptr), nullptr);
  keloTrack_release(probe);
}

TEST(ContainerTracks, ColumnNames)
{
  Box box;
  box.add("s", sampledTrack(1));
  // The count sets the valid column indices: with 3 names, index 2 can be set and index 3 is
  // refused.
  EXPECT_EQ(keloContainer_setTrackMxColNamesCount(box, 0, 3), 1);
  EXPECT_EQ(keloContainer_getTrackMxNumColNames(box, 0), 3);
  EXPECT_EQ(keloContainer_setTrackMxColName(box, 0, 2, S("z")), 1);
  EXPECT_EQ(keloContainer_setTrackMxColName(box, 0, 3, S("z")), 0);
  EXPECT_EQ(keloContainer_getTrackMxColNames(box, 0)[2], S("z"));
  t_atom atoms[2];
  atom_setsym(&atoms[0], S("p"));
  atom_setlong(&atoms[1], 4);
  // An atom that is no symbol still takes up a column, whose name is then null, so later names
  // keep their column.
  EXPECT_EQ(keloContainer_setTrackMxColNamesFromAtoms(box, 0, atoms, 2), 1);
  EXPECT_EQ(keloContainer_getTrackMxNumColNames(box, 0), 2);
  EXPECT_EQ(keloContainer_getTrackMxColName(box, 0, 0), S("p"));
  EXPECT_EQ(keloContainer_getTrackMxColName(box, 0, 1), nullptr);
  EXPECT_EQ(keloContainer_setTrackMxColNamesCount(box, 4, 1), 0);
  EXPECT_EQ(keloContainer_getTrackMxNumColNames(box, -1), 0);
  EXPECT_EQ(keloContainer_getTrackMxColNames(box, 1), nullptr);
}

TEST(ContainerTracks, Rebuilding)
{
  Box box;
  box.add("s", sampledTrack(300, 1000));
  KeLoTrackSt *t = box.at(0, 0);
  // The arguments describe the track as it is, and -1 counts as no change, here for the last
  // argument and in the next call for the label type. Nothing needs rebuilding, so the same track
  // comes back.
  EXPECT_EQ(keloContainer_setTrackKind(box, 0, 0, t->maxSize, 1, 1, 0, 0, 0, -1), t);
  EXPECT_EQ(keloContainer_setTrackKind(box, 0, 0, t->maxSize, 1, 1, -1, 0, 0, 0), t);

  // Cropping cuts the room for 1000 frames down to the 300 in use by putting a new track into the
  // slot. From here on t is no longer the slot's track, so only its address is compared.
  KeLoTrackSt *cropped = keloContainer_cropTrack(box, 0, 0, 1.0);
  ASSERT_NE(cropped, nullptr);
  EXPECT_NE(cropped, t);
  EXPECT_EQ(cropped->maxSize, 300);
  EXPECT_EQ(cropped->size, 300);
  EXPECT_EQ(keloTrack_getMatrixElement(cropped, 299, 0, 0), 299);
  box.expectConsistent();

  KeLoTrackSt *ring = keloContainer_setTrackRingSize(box, 0, 0, 1);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->ringSize, 1);
  // Asking for the ring size the track already has gives the same track back.
  EXPECT_EQ(keloContainer_setTrackRingSize(box, 0, 0, 1), ring);

  KeLoTrackSt *tagged =
      keloContainer_setTrackKind(box, 0, 0, 400, 2, 1, KELO_NONNUM_LABEL, 1, 0, 0);
  ASSERT_NE(tagged, nullptr);
  EXPECT_NE(tagged->timeTags, nullptr);
  EXPECT_EQ(tagged->nonNumType, KELO_NONNUM_LABEL);
  EXPECT_EQ(tagged->mxRows, 2);
  // There is no track index 3, so the call gives null and creates nothing.
  EXPECT_EQ(keloContainer_setTrackKind(box, 0, 3, 400, 2, 1, 0, 1, 0, 0), nullptr);

  // Rows of -1 keep the 2 rows the track has, while the size and columns change.
  KeLoTrackSt *dims = keloContainer_setTrackMaxSizeAndDimensions(box, 0, 0, 500, -1, 3);
  ASSERT_NE(dims, nullptr);
  EXPECT_EQ(dims->maxSize, 500);
  EXPECT_EQ(dims->mxCols, 3);
  EXPECT_EQ(dims->mxRows, 2);
  box.expectConsistent();
}

TEST(ContainerTracks, InsertTime)
{
  Box box;
  box.add("s", sampledTrack(20, 20));
  // The track is full with 20 frames, so 5 more can require a larger one; the code goes on with
  // the returned pointer, not with one fetched before.
  KeLoTrackSt *t = keloContainer_insertTime(box, 0, 0, 10, 5);
  ASSERT_NE(t, nullptr);
  keloTrack_changed(t);
  EXPECT_EQ(t->size, 25);
  EXPECT_GE(t->maxSize, 25);
  for (int i = 10; i < 15; ++i)
    EXPECT_EQ(keloTrack_getMatrixElement(t, i, 0, 0), 0) << i;
  // The frame that was at 10 ms now lies at 15 ms, behind five zero frames.
  EXPECT_EQ(keloTrack_getMatrixElement(t, 15, 0, 0), 10);
  box.expectConsistent();

  box.add("tt", taggedTrack({0, 10, 20}));
  KeLoTrackSt *tagged = box.at(0, 1);
  keloTrack_changedSilently(tagged);
  // Time-tagged tracks get no new frames: tags at or after 10 move by 5, so {0, 10, 20} becomes
  // {0, 15, 25}. The frame count stays at 3, and the track need not be replaced.
  KeLoTrackSt *tt = keloContainer_insertTime(box, 0, 1, 10, 5);
  ASSERT_EQ(tt, tagged);
  EXPECT_EQ(tt->timeTags[1], 15);
  EXPECT_EQ(tt->timeTags[0], 0);
  // Told as the frames it moved, rewritten.
  EXPECT_EQ(tt->changeFlags, KELO_CHANGED_VALUES);
  // Frames 1 and 2 are the ones that moved; frame 0 lies before the insertion and is not part of
  // the change.
  EXPECT_EQ(tt->changedFirst, 1);
  EXPECT_EQ(tt->changedCount, 2);
}

// ---- merging and copying ----

TEST(ContainerMerge, ReplaceAllTakesOverTheSource)
{
  Box dst;
  dst.add("old", sampledTrack(1));
  Box src;
  src.add("a", sampledTrack(2));
  keloContainer_appendBuffer(src, S("b1"));
  src.info(1, "k", 1);
  // The four indices are destination buffer and track, then source buffer and track, with -1 for
  // all of them. The next argument chooses between replacing (0) and appending (1).
  EXPECT_EQ(keloContainer_merge(dst, src, -1, -1, -1, -1, 0, 0), 0);
  EXPECT_EQ(dst->numBuffers, 2);
  EXPECT_EQ(dst.trackNames(), "a ");
  EXPECT_EQ(keloContainer_getBufferName(dst, 1), S("b1"));
  EXPECT_EQ(dst.infoOf(1, "k"), 1);
  // The content is handed over, not copied, so the source is left without tracks and even without
  // buffers.
  EXPECT_EQ(src->numTracks, 0);
  EXPECT_EQ(src->numBuffers, 0);
  dst.expectConsistent();
}

TEST(ContainerMerge, AppendBuffersOrTracks)
{
  Box dst;
  dst.add("pitch", sampledTrack(3));
  Box same;
  same.add("pitch", sampledTrack(2));
  // Both containers have the same track names and kinds, so the source's buffer can be added as a
  // whole behind the existing one.
  EXPECT_EQ(keloContainer_merge(dst, same, -1, -1, -1, -1, 1, 0), 0);
  EXPECT_EQ(dst->numBuffers, 2);
  EXPECT_EQ(dst.at(1, 0)->size, 2);
  dst.expectConsistent();

  Box other;
  other.add("pitch", taggedTrack({0, 1}));
  other.add("extra", sampledTrack(1));
  // Here the shapes differ, so the tracks are merged into the existing buffers instead. "pitch" is
  // taken by a sampled track while the new one has time tags, so it comes in under the name
  // "pitch_compat".
  EXPECT_EQ(keloContainer_merge(dst, other, -1, -1, -1, -1, 1, 0), 0);
  EXPECT_EQ(dst.trackNames(), "pitch pitch_compat extra ");
  EXPECT_NE(dst.at(0, 1)->timeTags, nullptr);
  EXPECT_EQ(dst.at(0, 1)->size, 2);
  EXPECT_EQ(dst.at(1, 1)->size, 0); // an empty clone in the buffer the source did not have
  EXPECT_EQ(other->numTracks, 0);
  dst.expectConsistent();
}

TEST(ContainerMerge, TracksOfAnotherShapeBecomeNewIndices)
{
  Box dst;
  dst.add("a", sampledTrack(1));
  Box src;
  src.add("b", sampledTrack(2));
  src.add("c", taggedTrack({0}));
  keloContainer_appendBuffer(src, nullptr);
  // No names are shared, so both source tracks become new indices, and the destination grows to
  // the source's two buffers.
  EXPECT_EQ(keloContainer_merge(dst, src, -1, -1, -1, -1, 1, 0), 0);
  EXPECT_EQ(dst->numBuffers, 2);
  EXPECT_EQ(dst.trackNames(), "a b c ");
  EXPECT_EQ(dst.at(0, 1)->size, 2);
  EXPECT_EQ(dst.at(1, 0)->size, 0); // a new buffer: empty clones of buffer 0's tracks
  EXPECT_TRUE(keloTrack_checkKind(dst.at(1, 2), dst.at(0, 2)));
  EXPECT_EQ(src->numTracks, 0);
  dst.expectConsistent();
}

TEST(ContainerMerge, CommonNamesOfTheSameKindReplace)
{
  Box dst;
  dst.add("a", sampledTrack(1));
  Box src;
  src.add("a", sampledTrack(5));
  src.add("z", taggedTrack({0}));
  // Kept to show that the source's track itself takes the place of the old "a", with a single
  // reference left, the destination's.
  KeLoTrackSt *a = src.at(0, 0);
  EXPECT_EQ(keloContainer_merge(dst, src, -1, -1, -1, -1, 1, 0), 0);
  EXPECT_EQ(dst.trackNames(), "a z ");
  EXPECT_EQ(dst.at(0, 0), a);
  EXPECT_EQ(a->refCount, 1);
  dst.expectConsistent();
}

TEST(ContainerMerge, AppendTrackDataAfterTheLastTag)
{
  Box dst;
  dst.add("m", taggedTrack({0, 500, 1000}, 2));
  Box src;
  src.add("m", taggedTrack({0, 10, 20}));
  // The source's tags are moved on by the last tag, 1000, so {0, 10, 20} becomes {1000, 1010,
  // 1020}, and the first new frame shares its time with the last old one.
  EXPECT_EQ(keloContainer_merge(dst, src, 0, 0, -1, -1, 1, 0), 0);
  KeLoTrackSt *t = dst.at(0, 0);
  ASSERT_EQ(t->size, 6);
  EXPECT_EQ(std::vector<double>(t->timeTags + 3, t->timeTags + 6),
            (std::vector<double>{1000, 1010, 1020}));
  EXPECT_EQ(keloTrack_getMatrixElement(t, 4, 0, 0), 2); // values of the common rows
  // The source has one row and the destination two, so the second row of the appended frames is
  // filled with zero.
  EXPECT_EQ(keloTrack_getMatrixElement(t, 4, 1, 0), 0);
  dst.expectConsistent();

  // A sampled source keeps the times of its frames.
  Box sampledSrc;
  sampledSrc.add("m", sampledTrack(2));
  EXPECT_EQ(keloContainer_merge(dst, sampledSrc, 0, 0, -1, -1, 1, 0), 0);
  // Fetched again, since growing may have put another track into the slot. The two frames at 0 and
  // 1 ms follow the last tag: 1020 + 0 and 1020 + 1.
  t = dst.at(0, 0);
  ASSERT_EQ(t->size, 8);
  EXPECT_DOUBLE_EQ(t->timeTags[6], 1020);
  EXPECT_DOUBLE_EQ(t->timeTags[7], 1021);
}

TEST(ContainerMerge, ReplaceIntoAllWithATrackIsRefused)
{
  Box dst;
  dst.add("a", sampledTrack(2));
  Box src;
  src.add("b", sampledTrack(1));
  // A destination track of 2 together with all buffers is refused when replacing, and both
  // containers keep what they had.
  EXPECT_EQ(keloContainer_merge(dst, src, -1, 2, -1, -1, 0, 0), -2);
  EXPECT_EQ(dst.trackNames(), "a ");
  EXPECT_EQ(src->numTracks, 1);
}

TEST(ContainerMerge, ReplaceOneTrackOfAllBuffersMovesIt)
{
  Box dst;
  dst.add("a", sampledTrack(2));
  Box src;
  src.add("x", sampledTrack(1));
  src.add("y", sampledTrack(4));
  // Kept to show that the one chosen track, "y", is moved: it becomes the destination's only track
  // and its source slot then reads null.
  KeLoTrackSt *y = src.at(0, 1);
  EXPECT_EQ(keloContainer_merge(dst, src, -1, -1, 0, 1, 0, 0), -2);
  EXPECT_EQ(dst.trackNames(), "y ");
  EXPECT_EQ(dst.at(0, 0), y);
  EXPECT_EQ(src.at(0, 1), nullptr); // held by the destination only
  dst.expectConsistent();
}

TEST(ContainerMerge, TransferBuffer)
{
  Box dst;
  dst.add("a", sampledTrack(2));
  dst.add("b", sampledTrack(2));
  keloContainer_appendBuffer(dst, nullptr);
  Box src;
  src.add("b", taggedTrack({1}));
  src.add("c", sampledTrack(5));
  keloContainer_setBufferName(src, 0, S("in"));
  src.info(0, "k", 4);
  // Tracks are matched by name: "b" replaces the one in buffer 1, "c" becomes a new index, and the
  // buffer's name and infos come along. The incoming "b" has time tags, so buffer 0's "b" must
  // change kind too.
  EXPECT_EQ(keloContainer_merge(dst, src, 1, -1, -1, -1, 0, 0), 0);
  EXPECT_EQ(dst.trackNames(), "a b c ");
  EXPECT_NE(dst.at(1, 1)->timeTags, nullptr);
  EXPECT_NE(dst.at(0, 1)->timeTags, nullptr); // converted to the new kind
  EXPECT_EQ(dst.at(1, 2)->size, 5);
  EXPECT_EQ(dst.at(0, 2)->size, 0);
  EXPECT_EQ(keloContainer_getBufferName(dst, 1), S("in"));
  EXPECT_EQ(dst.infoOf(1, "k"), 4);
  dst.expectConsistent();
}

TEST(ContainerMerge, CopiesBetweenContainers)
{
  Box src;
  for (const char *n : {"a", "b", "c", "d"})
    src.add(n, taggedTrack({0, 10, 20, 30}));
  Box dst;
  dst.add("z", sampledTrack(1));
  // Copies two tracks from index 1 on, "b" and "c", in place of the old content. The source keeps
  // its own tracks.
  EXPECT_EQ(keloContainer_copyTracksFrom(dst, src, 0, 1, 2), 2);
  EXPECT_EQ(dst.trackNames(), "b c ");
  EXPECT_NE(dst.at(0, 0), src.at(0, 1));
  EXPECT_EQ(keloContainer_copyTracksFrom(dst, src, 3, 0, 1), 0);

  // The frames at 10 and 20 fall into the segment, and their tags are counted from its start: 10 -
  // 5 = 5. The result is the number of tracks, 4.
  EXPECT_EQ(keloContainer_copySegmentFrom(dst, src, 0, 5, 20), 4);
  EXPECT_EQ(dst.at(0, 0)->size, 2);
  EXPECT_DOUBLE_EQ(dst.at(0, 0)->timeTags[0], 5);

  // Column names belong to the container and not to the track, so copying a track's segment has to
  // carry them over separately.
  keloContainer_setTrackMxColNames(src, 3, std::vector<t_symbol *>{S("v")}.data(), 1);
  EXPECT_EQ(keloContainer_copyTrackSegmentFrom(dst, src, 0, 3, -1, 100), 1);
  EXPECT_EQ(dst.trackNames(), "d ");
  EXPECT_EQ(keloContainer_getTrackMxColName(dst, 0, 0), S("v"));
  EXPECT_EQ(keloContainer_copyTrackSegmentFrom(dst, src, 0, 9, 0, 1), 0);
}

TEST(ContainerMerge, PasteTimeTaggedSegment)
{
  Box dst;
  dst.add("m", taggedTrack({0, 10, 20, 30}));
  KeLoTrackSt *chunk = taggedTrack({0, 2, 4});
  // Pasting only reads the chunk, so the test keeps a reference and releases it after the last
  // use.
  keloTrack_retain(chunk);
  int grown = 0;
  // Replaces the frames in [10, 20] by three frames lasting 5 ms; later frames shift by -5.
  EXPECT_DOUBLE_EQ(keloContainer_pasteTrackSegment(dst, 0, 0, 10, 10, chunk, 0, 5, 1, &grown, 0),
                   5);
  // The frames at 10 and 20 are gone, the chunk's tags 0, 2 and 4 are moved to start at 10, and
  // the frame at 30 comes 10 - 5 ms earlier, at 25.
  KeLoTrackSt *t = dst.at(0, 0);
  keloTrack_changed(t);
  EXPECT_EQ(std::vector<double>(t->timeTags, t->timeTags + t->size),
            (std::vector<double>{0, 10, 12, 14, 25}));
  EXPECT_EQ(grown, 0);
  KeLoTrackSt *other = sampledTrack(2);
  keloTrack_retain(other);
  // A sampled chunk does not fit a time-tagged track, so the paste is refused with -1.
  EXPECT_EQ(keloContainer_pasteTrackSegment(dst, 0, 0, 0, 1, other, 0, 1, 1, &grown, 0), -1);
  keloTrack_release(other);
  keloTrack_release(chunk);
}

TEST(ContainerMerge, PasteSampledSegment)
{
  Box dst;
  dst.add("s", sampledTrack(10));
  KeLoTrackSt *chunk = sampledTrack(3);
  // Values from 100 up tell the chunk's frames apart from those of the destination, which hold 0
  // to 9.
  for (int i = 0; i < 3; ++i)
    chunk->mxData[i] = static_cast<float>(100 + i);
  keloTrack_retain(chunk);
  int grown = 0;
  // Frames 4 and 5 (4 to 6 ms) give way to the three frames of the chunk.
  EXPECT_DOUBLE_EQ(keloContainer_pasteTrackSegment(dst, 0, 0, 4, 2, chunk, 0, 3, 1, &grown, 0), 3);
  KeLoTrackSt *t = dst.at(0, 0);
  keloTrack_changed(t);
  std::vector<float> v;
  for (int i = 0; i < t->size; ++i)
    v.push_back(keloTrack_getMatrixElement(t, i, 0, 0));
  // 10 frames less 2 and plus 3 make 11, with old frame 6 right behind the chunk.
  EXPECT_EQ(v, (std::vector<float>{0, 1, 2, 3, 100, 101, 102, 6, 7, 8, 9}));
  EXPECT_EQ(grown, 0);
  keloTrack_release(chunk);

  // Whole buffers: index by index when the shapes match, copies into an empty container.
  Box src;
  src.add("s", sampledTrack(2));
  EXPECT_EQ(keloContainer_pasteSegment(dst, 0, 0, 0, src, 0, 0, 2, &grown, 0), 1);
  Box empty;
  EXPECT_EQ(keloContainer_pasteSegment(empty, 0, 0, 0, src, 0, 0, 2, &grown, 0), 1);
  EXPECT_EQ(empty.trackNames(), "s ");
  Box tagged;
  tagged.add("t", taggedTrack({0}));
  // A sampled source does not match the time-tagged track, giving -1, whereas a destination buffer
  // that does not exist gives 0.
  EXPECT_EQ(keloContainer_pasteSegment(tagged, 0, 0, 0, src, 0, 0, 2, &grown, 0), -1);
  EXPECT_EQ(keloContainer_pasteSegment(tagged, 3, 0, 0, src, 0, 0, 2, &grown, 0), 0);
}

// The write slot of a full ring track follows its newest frame also with
// more than one spare frame.
TEST(ContainerTracks, RingWithSeveralSpareFramesKeepsTheNewestFrames)
{
  Box box;
  // Starts without frames but with room for 128, so all content comes from the append below.
  box.add("r", sampledTrack(0, 128));
  KeLoTrackSt *t = keloContainer_setTrackRingSize(box, 0, 0, 3);
  ASSERT_NE(t, nullptr);
  std::vector<float> v(140);
  for (int i = 0; i < 140; ++i)
    v[i] = static_cast<float>(i);
  keloTrack_ringAppend(t, nullptr, v.data(), 1, 140, 0);
  keloTrack_changed(t);
  // Of the 140 frames only the newest 128 stay: the oldest 12 are overwritten, so frame 0 reads 12
  // and frame 127 reads 139.
  ASSERT_EQ(t->size, 128);
  for (int i = 0; i < 128; ++i)
    EXPECT_EQ(keloTrack_getMatrixElement(t, i, 0, 0), i + 12) << i;
}

} // namespace

// ---- slots that hold nothing until written ----

// Buffers and tracks added one by one leave most slots reading as their
// index's shared empty track. Every operation that moves slots about must
// leave each slot reading what a plain grid of (columns, frames) says.
TEST(ContainerSlots, OperationsKeepWhatEverySlotReadsAs)
{
  using Grid = std::vector<std::vector<std::pair<int, int>>>; // per buffer: (columns, frames)
  // The column count marks which track index a slot belongs to and the frame count which slot was
  // written, so a pair in the grid shows where a track ended up.
  auto filled = [](int cols, int frames) {
    KeLoTrackSt *t = keloTrack_createEmpty(8, 1, cols, 0, 0, 0);
    keloTrack_setSize(t, frames);
    return t;
  };
  // b0: A3 B- C-   b1: A- B2 C-   b2: A- B- C4   b3: A- B- C-
  auto build = [&](Box &x) {
    // Adding buffers between the tracks leaves just one written slot in each of the first three
    // buffers and none in the last.
    x.add("a", filled(1, 3), 0);
    ASSERT_EQ(keloContainer_setNumBuffers(x, 3), 3);
    x.add("b", filled(2, 2), 1);
    x.add("c", filled(3, 4), 2);
    ASSERT_EQ(keloContainer_setNumBuffers(x, 4), 4);
  };
  // A pair with 0 frames is a slot not written yet: it reads as an empty track with the right
  // number of columns for its index.
  const Grid start = {{{1, 3}, {2, 0}, {3, 0}},
                      {{1, 0}, {2, 2}, {3, 0}},
                      {{1, 0}, {2, 0}, {3, 4}},
                      {{1, 0}, {2, 0}, {3, 0}}};
  // Looks with keloContainer_peekTrack so that taking the picture does not itself give the slots
  // tracks. A slot that holds nothing at all shows as (-1, -1).
  auto grid = [](KeLoContainerSt *c) {
    Grid g(c->numBuffers);
    for (int b = 0; b < c->numBuffers; ++b)
      for (int t = 0; t < c->numTracks; ++t) {
        KeLoTrackSt *tr = keloContainer_peekTrack(c, b, t);
        g[b].push_back(tr ? std::make_pair(tr->mxCols, tr->size) : std::make_pair(-1, -1));
      }
    return g;
  };
  struct Case {
    const char *what;
    // Returns void because the ASSERT macros used in the cases can only leave a void function.
    std::function<void(Box &)> run;
    Grid expected;
  } cases[] = {
      {"insert a track between",
       [&](Box &x) { ASSERT_EQ(keloContainer_insertTrack(x, 1, 1, filled(4, 1), S("d")), 1); },
       {{{1, 3}, {4, 0}, {2, 0}, {3, 0}},
        {{1, 0}, {4, 1}, {2, 2}, {3, 0}},
        {{1, 0}, {4, 0}, {2, 0}, {3, 4}},
        {{1, 0}, {4, 0}, {2, 0}, {3, 0}}}},
      {"move the first track last",
       [](Box &x) { keloContainer_moveTrack(x, 0, 2); },
       {{{2, 0}, {3, 0}, {1, 3}},
        {{2, 2}, {3, 0}, {1, 0}},
        {{2, 0}, {3, 4}, {1, 0}},
        {{2, 0}, {3, 0}, {1, 0}}}},
      {"remove the middle track",
       [](Box &x) { keloContainer_removeTrack(x, 1); },
       {{{1, 3}, {3, 0}}, {{1, 0}, {3, 0}}, {{1, 0}, {3, 4}}, {{1, 0}, {3, 0}}}},
      {"insert a buffer after the first",
       [](Box &x) { ASSERT_EQ(keloContainer_insertBuffer(x, 1, S("n"), 0), 1); },
       {{{1, 3}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 2}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 4}},
        {{1, 0}, {2, 0}, {3, 0}}}},
      {"move the first buffer last",
       [](Box &x) { keloContainer_moveBuffer(x, 0, 3); },
       {{{1, 0}, {2, 2}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 4}},
        {{1, 0}, {2, 0}, {3, 0}},
        {{1, 3}, {2, 0}, {3, 0}}}},
      {"remove the second buffer",
       [](Box &x) { keloContainer_removeBuffer(x, 1); },
       {{{1, 3}, {2, 0}, {3, 0}}, {{1, 0}, {2, 0}, {3, 4}}, {{1, 0}, {2, 0}, {3, 0}}}},
      {"grow to six buffers",
       [](Box &x) { ASSERT_EQ(keloContainer_setNumBuffers(x, 6), 6); },
       {{{1, 3}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 2}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 4}},
        {{1, 0}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 0}}}},
      {"take a slot's track away",
       [](Box &x) { keloContainer_setTrack(x, 1, 0, nullptr); },
       {{{1, 3}, {2, 0}, {3, 0}},
        {{-1, -1}, {2, 2}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 4}},
        {{1, 0}, {2, 0}, {3, 0}}}},
      {"take a slot's track away, then grow",
       [](Box &x) {
         // A slot emptied on purpose must stay null and not fall back to the shared empty track,
         // also when the buffers grow more than once.
         keloContainer_setTrack(x, 1, 0, nullptr);
         ASSERT_EQ(keloContainer_setNumBuffers(x, 6), 6);
         ASSERT_EQ(keloContainer_setNumBuffers(x, 7), 7);
       },
       {{{1, 3}, {2, 0}, {3, 0}},
        {{-1, -1}, {2, 2}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 4}},
        {{1, 0}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 0}}}},
      {"write into a shared slot",
       [](Box &x) { keloTrack_setSize(x.at(3, 1), 5); },
       {{{1, 3}, {2, 0}, {3, 0}},
        {{1, 0}, {2, 2}, {3, 0}},
        {{1, 0}, {2, 0}, {3, 4}},
        {{1, 0}, {2, 5}, {3, 0}}}},
      {"copy the container into another and back",
       [](Box &x) {
         Box other;
         ASSERT_EQ(keloContainer_copy(other, x), 1);
         // Drops all of the container's own buffers first, so that the grid checked afterwards can
         // only come from the copy.
         keloContainer_setNumBuffers(x, 0);
         ASSERT_EQ(keloContainer_takeOver(x, other), 0);
       },
       start},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from a container of its own, so one case cannot spoil the next.
    Box x;
    build(x);
    ASSERT_EQ(grid(x), start);
    k.run(x);
    // Compared before the loops below, because those ask for tracks with at() and so change which
    // slots hold a track of their own.
    EXPECT_EQ(grid(x), k.expected);
    // every written slot lies inside its row's span, which walks over rows keep to
    for (int b = 0; b < x->numBuffers; ++b) {
      // The span runs from first up to but not including end. A written slot outside it would be
      // passed over by code that walks only the span.
      int first = 0, end = 0;
      keloContainer_rowSpan(x, b, &first, &end);
      for (int t = 0; t < x->numTracks; ++t)
        if (keloContainer_slot(x, b, t)) {
          EXPECT_TRUE(t >= first && t < end)
              << b << " " << t << " outside " << first << ".." << end;
        }
    }
    // and once each slot has a track of its own, every one knows its place
    for (int b = 0; b < x->numBuffers; ++b)
      for (int t = 0; t < x->numTracks; ++t)
        if (KeLoTrackSt *tr = x.at(b, t)) {
          EXPECT_EQ(tr->owner, x.c);
          EXPECT_EQ(tr->bufferIndex, b);
          EXPECT_EQ(tr->trackIndex, t);
        }
    // Giving each slot its own track must not change what it reads as, so the same grid is
    // expected a second time.
    EXPECT_EQ(grid(x), k.expected);
  }
}

// A slot that read as its index's empty track gets a copy of its own, which
// the buffers added next are compared with: both times the two tracks' locks
// are taken in one order (ThreadSanitizer reports the other as a deadlock).
TEST(ContainerSlots, OwnCopyOfAnEmptyTrackThenMoreBuffers)
{
  Box x;
  x.add("a", sampledTrack(2));
  ASSERT_EQ(keloContainer_setNumBuffers(x, 2), 2);
  // This call gives the slot its own copy of the empty track; the size set next makes it differ
  // from the shared one.
  KeLoTrackSt *own = x.at(1, 0);
  ASSERT_NE(own, nullptr);
  keloTrack_setSize(own, 1);
  ASSERT_EQ(keloContainer_setNumBuffers(x, 3), 3);
  EXPECT_EQ(x.at(1, 0), own);
  EXPECT_EQ(own->size, 1);
  // Peeking leaves the new slot on its shared empty track, which must still have the kind of the
  // copy although their sizes differ.
  KeLoTrackSt *added = keloContainer_peekTrack(x, 2, 0);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->size, 0);
  EXPECT_TRUE(keloTrack_checkKind(added, own));
}

// A container merged into itself is refused and left as it was (moving its
// own buffers or tracks onto its end would never finish).
TEST(ContainerMerge, MergingAContainerIntoItselfIsRefused)
{
  Box x;
  // Two buffers and two tracks, one of them unnamed, give each kind of merge something it could
  // move.
  x.add("a", sampledTrack(3));
  x.add(nullptr, sampledTrack(2));
  ASSERT_EQ(keloContainer_setNumBuffers(x, 2), 2);
  struct Case {
    const char *what;
    std::function<int()> run;
  } cases[] = {
      {"append buffers", [&] { return keloContainer_appendBuffersFrom(x, x); }},
      {"transfer a buffer", [&] { return keloContainer_transferBuffer(x, 1, x, 0); }},
      {"merge a track", [&] { return keloContainer_mergeTrack(x, -1, x, 0); }},
      {"merge tracks, renaming", [&] { return keloContainer_mergeTracksFrom(x, -1, x, 1); }},
      {"merge tracks", [&] { return keloContainer_mergeTracksFrom(x, -1, x, 0); }},
  };
  // The cases share one container, since each refusal has to leave it unchanged for the next.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.run(), -1);
    EXPECT_EQ(x->numBuffers, 2);
    EXPECT_EQ(x->numTracks, 2);
    EXPECT_EQ(x.at(0, 0)->size, 3);
    EXPECT_EQ(x.at(0, 1)->size, 2);
    EXPECT_EQ(x.trackNames(), "a - ");
    x.expectConsistent();
  }
}
