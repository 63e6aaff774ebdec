/*
 * Checks the track operations through their C interface: index searches, copies, whole-track
 * edits, labels and edits of time ranges. The helpers build 1 x 1 tracks in which frame i holds
 * the value i, so the values read back after an edit tell which original frame landed where. Edits
 * show first in pendingSize and in the change record (changeFlags, changedFirst, changedCount), so
 * several tests call keloTrack_changedSilently after the set-up, to have the record describe the
 * edit alone. The expected numbers also fix the edge rules: which end of a range counts, what an
 * empty track gives, and which outputs stay untouched on failure.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ext_obex.h"
#include "ext_sysmem.h"
#include "kelocore/keloNonNum.h"
#include "kelocore/keloTrackEdit.h"
#include "kelocore/keloTrackOps.h"
#include "testing/python.h"
#include "testing/tempdir.h"

namespace {

// Holds one reference for the length of a scope, so a test that stops early at an ASSERT still
// releases its tracks. The implicit conversion lets the wrapper be passed straight to the C
// functions.
struct TrackPtr {
  KeLoTrackSt *t;
  explicit TrackPtr(KeLoTrackSt *track) : t(track) { keloTrack_retain(t); }
  ~TrackPtr() { keloTrack_release(t); }
  KeLoTrackSt *operator->() const { return t; }
  operator KeLoTrackSt *() const { return t; }
};

// A time-tagged 1 x 1 track with the tags (and values 0, 1, 2, ...).
KeLoTrackSt *tagged(const std::vector<double> &tags, int type = 0)
{
  // The arguments are capacity, rows, columns, non-numeric type, time-tagged and variable rows;
  // the fifth is what sets this builder apart from sampled().
  KeLoTrackSt *t = keloTrack_createEmpty(static_cast<int>(tags.size()), 1, 1, type, 1, 0);
  // The size comes before the writes, which go directly into the storage and leave no entry in the
  // change record.
  keloTrack_setSize(t, static_cast<int>(tags.size()));
  for (size_t i = 0; i < tags.size(); ++i) {
    t->timeTags[i] = tags[i];
    t->mxData[i] = static_cast<float>(i);
  }
  return t;
}

// A sampled 1 x 1 track with n frames of values 0, 1, 2, ...
KeLoTrackSt *sampled(int n, double rate = 1000.0, double offset = 0.0, int capacity = 0)
{
  // A capacity of 0 means just n frames are asked for. Tests that insert frames pass a larger one,
  // as an insertion stops at the capacity.
  KeLoTrackSt *t = keloTrack_createEmpty(capacity ? capacity : n, 1, 1, 0, 0, 0);
  // The rate is in frames per second while times are in milliseconds: frame i lies at offset + i *
  // 1000 / rate, so at a rate of 100 frame 3 lies at 30 ms.
  keloTrack_setSampleRate(t, rate);
  keloTrack_setSampleOffset(t, offset);
  keloTrack_setSize(t, n);
  for (int i = 0; i < n; ++i)
    t->mxData[i] = static_cast<float>(i);
  return t;
}

std::vector<double> tagsOf(KeLoTrackSt *t)
{
  // Reads up to pendingSize rather than size, so that an edit shows before its change is
  // announced.
  return std::vector<double>(t->timeTags, t->timeTags + t->pendingSize);
}

std::vector<float> valuesOf(KeLoTrackSt *t)
{
  std::vector<float> v;
  for (int i = 0; i < t->pendingSize; ++i)
    v.push_back(keloTrack_getMatrixElement(t, i, 0, 0));
  return v;
}

// ---- index queries ----

TEST(TrackQueries, IndexSearches)
{
  TrackPtr tt(tagged({0, 10, 20, 30}));
  TrackPtr sp(sampled(4, 100.0)); // frames at 0, 10, 20, 30 ms
  TrackPtr empty(tagged({}));
  // The last argument of the searches is a hint where to begin. A far-off one (3 for the tag at
  // frame 1) does not alter the result; only the empty track hands it back. Past the end the two
  // kinds differ: a tagged track gives its last frame (3), a sampled one the index after it (4).
  // The insertion tests below show the same split.
  struct Case {
    const char *what;
    int got, expected;
  } cases[] = {
      {"ceil tagged inside", keloTrack_getCeilIndex(tt, 11, -1), 2},
      {"ceil tagged on a tag", keloTrack_getCeilIndex(tt, 10, 3), 1},
      {"ceil tagged beyond the end", keloTrack_getCeilIndex(tt, 99, -1), 3},
      {"ceil sampled beyond the end", keloTrack_getCeilIndex(sp, 99, -1), 4},
      {"ceil sampled inside", keloTrack_getCeilIndex(sp, 11, -1), 2},
      {"nearest tagged tie goes later", keloTrack_getNearestIndex(tt, 15, -1), 2},
      {"nearest tagged below the tie", keloTrack_getNearestIndex(tt, 14.9, 0), 1},
      {"nearest sampled tie goes later", keloTrack_getNearestIndex(sp, 15, -1), 2},
      {"nearest empty gives the hint", keloTrack_getNearestIndex(empty, 5, 7), 7},
      {"resolve from the end", keloTrack_resolveIndex(tt, -1), 3},
      {"resolve outside", keloTrack_resolveIndex(tt, -5), -1},
      {"resolve clipped", keloTrack_resolveIndexClipped(tt, 9), 3},
      {"resolve clipped from the end", keloTrack_resolveIndexClipped(tt, -9), 0},
      {"resolve clipped empty", keloTrack_resolveIndexClipped(empty, 0), -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.expected) << c.what;

  double f = -1;
  // 12.5 lies a quarter of the way from tag 10 (frame 1) to tag 20, hence floor 1 and fraction
  // 0.25.
  EXPECT_EQ(keloTrack_getFloorIndexAndFraction(tt, 12.5, -1, &f), 1);
  EXPECT_DOUBLE_EQ(f, 0.25);
  EXPECT_EQ(keloTrack_getFloorIndexAndFraction(sp, 25, -1, &f), 2);
  EXPECT_DOUBLE_EQ(f, 0.5);
  // A marker value: with no frames the hint comes back and the fraction is not written, so callers
  // must set it beforehand.
  f = 42;
  EXPECT_EQ(keloTrack_getFloorIndexAndFraction(empty, 5, 3, &f), 3);
  EXPECT_EQ(f, 42);
}

TEST(TrackQueries, StartAndEndTimes)
{
  TrackPtr tt(tagged({5, 10}));
  EXPECT_DOUBLE_EQ(keloTrack_getStartTime(tt), 5);
  EXPECT_DOUBLE_EQ(keloTrack_getEndTime(tt), 10);
  keloTrack_setEndTime(tt, 50);
  EXPECT_DOUBLE_EQ(keloTrack_getEndTime(tt), 50);
  // A tagged track reports offset 0 even though its first tag is 5; its start time comes from the
  // tag.
  EXPECT_DOUBLE_EQ(keloTrack_getSampleOffset(tt), 0);
  TrackPtr sp(sampled(5, 1000.0, 100.0));
  EXPECT_DOUBLE_EQ(keloTrack_getStartTime(sp), 100);
  // The end is the time of the last frame, not the end of its period: 100 + 4 * 1 ms = 104.
  EXPECT_DOUBLE_EQ(keloTrack_getEndTime(sp), 104);
}

// ---- copies ----

TEST(TrackCopies, TimeSegments)
{
  TrackPtr tt(tagged({10, 20, 30, 40}));
  // With the unbounded range the copy's times count from the first tag, so 10 becomes 0.
  TrackPtr all(keloTrack_cloneTimeSegment(tt, -DBL_MAX, DBL_MAX));
  EXPECT_EQ(tagsOf(all), (std::vector<double>{0, 10, 20, 30}));
  EXPECT_EQ(valuesOf(all), (std::vector<float>{0, 1, 2, 3}));
  // With a bounded range the times count from the start asked for, not from the first frame found:
  // [15, 35] holds the tags 20 and 30, which become 5 and 15.
  TrackPtr mid(keloTrack_cloneTimeSegment(tt, 15, 20));
  EXPECT_EQ(tagsOf(mid), (std::vector<double>{5, 15}));
  EXPECT_EQ(valuesOf(mid), (std::vector<float>{1, 2}));

  TrackPtr sp(sampled(10));
  TrackPtr wholeSampled(keloTrack_cloneTimeSegment(sp, -DBL_MAX, DBL_MAX));
  EXPECT_EQ(wholeSampled->size, 10);
  // Both ends belong to the range: 3 to 5 ms at 1 ms a frame gives three frames, not two.
  TrackPtr part(keloTrack_cloneTimeSegment(sp, 3, 2));
  EXPECT_EQ(valuesOf(part), (std::vector<float>{3, 4, 5}));
}

TEST(TrackCopies, TimeSegmentOfAWrappedRing)
{
  // 128 frames and one spare frame; 130 frames appended: the two oldest dropped.
  TrackPtr ring(keloTrack_createEmptyRing(128, 1, 1, 1, 0, 0, 0));
  std::vector<float> values(130);
  for (int i = 0; i < 130; ++i)
    values[i] = static_cast<float>(i);
  keloTrack_ringAppend(ring, nullptr, values.data(), 1, 130, 0);
  keloTrack_changed(ring);
  // Without a moved head the frames would lie in one piece and the copy below would not cross the
  // wrap, so the test stops here.
  ASSERT_GT(keloTrack_getRingHead(ring), 0);
  ASSERT_DOUBLE_EQ(keloTrack_getRingTimeOffset(ring), 2.0);
  // Frame i lies at i + 2 ms and holds the value i + 2.
  TrackPtr seg(keloTrack_cloneTimeSegment(ring, 10, 2));
  // 10 ms is frame 8 here, holding 10. A copy that left out the ring's time offset would start at
  // frame 10 and give 12, 13, 14.
  EXPECT_EQ(valuesOf(seg), (std::vector<float>{10, 11, 12}));
}

TEST(TrackCopies, CloneKeepsEverythingAndMinimalCloneIsEmpty)
{
  TrackPtr tt(tagged({1, 2, 3}, KELO_NONNUM_LABEL));
  keloTrack_setLabel(tt, 1, gensym("x"));
  TrackPtr c(keloTrack_clone(tt));
  EXPECT_EQ(tagsOf(c), tagsOf(tt));
  EXPECT_EQ(keloTrack_getNonNumericSymbol(c, 1), gensym("x"));
  TrackPtr m(keloTrack_cloneEmptyMinimal(tt));
  EXPECT_EQ(m->size, 0);
  // The minimal clone has a capacity of 128 whatever the source's: the same comes out below for a
  // source of 200.
  EXPECT_EQ(m->maxSize, 128);
  EXPECT_TRUE(keloTrack_checkKind(m, tt));

  // Rows without columns: frames (with row counts) but no values; copies keep the frames.
  TrackPtr counted(keloTrack_createEmpty(200, 2, 0, 0, 0, 1));
  // Seven frames exist with no value stored for them, so a copy must go by the frame count and not
  // by the presence of values.
  keloTrack_setSize(counted, 7);
  TrackPtr full(keloTrack_clone(counted));
  EXPECT_EQ(full->maxSize, 200);
  EXPECT_EQ(full->size, 7);
  EXPECT_TRUE(keloTrack_checkKind(full, counted));
  TrackPtr minimal(keloTrack_cloneEmptyMinimal(counted));
  EXPECT_EQ(minimal->maxSize, 128);
  EXPECT_TRUE(keloTrack_checkKind(minimal, counted));
}

// ---- whole-track edits, info and change record ----

TEST(TrackEdits, ClearRecordsTheOldSize)
{
  TrackPtr t(tagged({1, 2, 3}, KELO_NONNUM_LABEL));
  keloTrack_setLabel(t, 0, gensym("a"));
  keloTrack_changedSilently(t);
  keloTrack_clear(t);
  EXPECT_EQ(t->size, 0);
  EXPECT_EQ(t->pendingSize, 0);
  EXPECT_EQ(t->changedFirst, 0);
  // The size is already 0, so the record is where the number of frames dropped can still be read.
  EXPECT_EQ(t->changedCount, 3);
  EXPECT_TRUE(t->changeFlags & KELO_CHANGED_CLEARED);
  // Clearing keeps the storage for reuse, but empties the label slots so that no old label shows
  // in frames added later.
  EXPECT_NE(t->timeTags, nullptr);
  EXPECT_NE(t->mxData, nullptr);
  EXPECT_EQ(t->nonNumerics[0], nullptr);
}

TEST(TrackEdits, ValuesChangedClipsTheRange)
{
  TrackPtr t(sampled(4));
  keloTrack_changedSilently(t);
  keloTrack_valuesChanged(t, 10, 5); // no listener: the record stays
  // The start 10 is clipped to the last frame, 3, and the count 5 to the one frame left from
  // there.
  EXPECT_EQ(t->changedFirst, 3);
  EXPECT_EQ(t->changedCount, 1);
  EXPECT_TRUE(t->changeFlags & KELO_CHANGED_VALUES);
  keloTrack_setSilent(t, 1);
  EXPECT_EQ(t->notifyHold, 1);
  // Lifting the hold ends the pending record, which is why the flags and the count read 0
  // afterwards.
  keloTrack_setSilent(t, 0);
  EXPECT_EQ(t->notifyHold, 0);
  EXPECT_EQ(t->changeFlags, 0);
  EXPECT_EQ(t->changedCount, 0);
}

TEST(TrackEdits, InfoHelpers)
{
  TrackPtr a(sampled(1)), b(sampled(1));
  t_atom v;
  atom_setfloat(&v, 2.9);
  keloTrack_setInfo(a, gensym("f"), &v);
  atom_setsym(&v, gensym("text"));
  keloTrack_setInfo(a, gensym("s"), &v);
  int i = 7;
  EXPECT_EQ(keloTrack_getInfoInt(a, gensym("f"), &i), 1);
  // The float 2.9 is truncated, not rounded.
  EXPECT_EQ(i, 2);
  // Set again as a marker: a text entry is no number, so the call returns 0 and leaves the output
  // alone.
  i = 7;
  EXPECT_EQ(keloTrack_getInfoInt(a, gensym("s"), &i), 0);
  EXPECT_EQ(i, 7);
  double d = 0;
  EXPECT_EQ(keloTrack_getInfoFloat(a, gensym("f"), &d), 1);
  EXPECT_DOUBLE_EQ(d, 2.9);

  long count = 0;
  t_atom *atoms = nullptr;
  EXPECT_EQ(keloTrack_getInfoAtoms(a, &count, &atoms), 1);
  // Two entries come out flat as key, value, key, value in the order they were set. The array
  // belongs to the caller, who frees it below.
  ASSERT_EQ(count, 4);
  EXPECT_EQ(atoms[0].a_w.w_sym, gensym("f"));
  EXPECT_EQ(atoms[3].a_w.w_sym, gensym("text"));
  sysmem_freeptr(atoms);

  // An empty source leaves the destination's entries.
  keloTrack_copyInfo(a, b);
  EXPECT_EQ(keloTrack_getInfoInt(a, gensym("f"), &i), 1);
  keloTrack_copyInfo(b, a);
  EXPECT_EQ(keloTrack_getInfoInt(b, gensym("f"), &i), 1);
  keloTrack_clearInfo(b);
  EXPECT_EQ(keloTrack_getInfoInt(b, gensym("f"), &i), 0);
}

// Copies both ways at once take the two info locks in one order: they end.
TEST(TrackEdits, InfoCopiesBothWaysAtOnce)
{
  TrackPtr a(sampled(1)), b(sampled(1));
  t_atom v;
  atom_setlong(&v, 1);
  keloTrack_setInfo(a, gensym("x"), &v);
  keloTrack_setInfo(b, gensym("y"), &v);
  // A deadlock would show here as a join that never returns, not as a failed expectation; the many
  // rounds make it likely that the two directions overlap.
  std::thread one([&] {
    for (int i = 0; i < 2000; ++i)
      keloTrack_copyInfo(a, b);
  });
  std::thread two([&] {
    for (int i = 0; i < 2000; ++i)
      keloTrack_copyInfo(b, a);
  });
  one.join();
  two.join();
  // Each copy replaces the destination's entries: both end with one of the two.
  int n = 0;
  for (KeLoTrackSt *t : {a.t, b.t})
    EXPECT_TRUE(keloTrack_getInfoInt(t, gensym("x"), &n) ||
                keloTrack_getInfoInt(t, gensym("y"), &n));
}

// Never meant to do anything: the test needs only its address, as a listener is looked up by
// client and callback together but removed by client alone.
void listener(void *, KeLoTrackSt *, int, int, int) {}

TEST(TrackEdits, HasListener)
{
  TrackPtr t(sampled(1));
  int client = 0;
  EXPECT_EQ(keloTrack_hasListener(t, &client, listener), 0);
  keloTrack_addListener(t, &client, listener);
  EXPECT_EQ(keloTrack_hasListener(t, &client, listener), 1);
  keloTrack_removeListener(t, &client);
  EXPECT_EQ(keloTrack_hasListener(t, &client, listener), 0);
}

// ---- labels and text tokens ----

TEST(Labels, LookupThroughTheHash)
{
  TrackPtr t(tagged({0, 1, 2, 3}, KELO_NONNUM_LABEL));
  TrackPtr plain(sampled(2));
  int unique = 9;
  EXPECT_EQ(keloTrack_getLabelIndex(plain, gensym("a"), &unique), -1);
  // These labels are set while the hash is off, so the lookup after enabling it shows that the
  // frames already labelled are taken in.
  keloTrack_setLabel(t, 2, gensym("a"));
  keloTrack_setLabel(t, 3, gensym("b"));
  EXPECT_EQ(keloTrack_getLabelIndex(t, gensym("a"), &unique), -1); // hash off
  EXPECT_EQ(unique, 9);
  keloTrack_setLabelHashEnabled(t, 1);
  EXPECT_EQ(keloTrack_getLabelIndex(t, gensym("a"), &unique), 2);
  EXPECT_EQ(unique, 1);
  // A second frame with "a", at frame 0: the entry marks several frames at frame 0.
  keloTrack_setLabel(t, 0, gensym("a"));
  EXPECT_EQ(keloTrack_getLabelIndex(t, gensym("a"), &unique), 0);
  EXPECT_EQ(unique, 0);
  EXPECT_EQ(keloTrack_getLabelIndex(t, gensym(""), nullptr), -1);
  keloTrack_setLabelHashEnabled(t, 0);
  EXPECT_EQ(keloTrack_getLabelIndex(t, gensym("b"), nullptr), -1);
}

// A token is quoted when it holds white space, a quote, a backslash or a delimiter, or when the
// whole word reads as a number. Inside quotes only the quote and the backslash get a backslash; a
// tab stays as it is. "info" merely begins like "inf" and stays bare.
TEST(Labels, TextTokens)
{
  struct Case {
    const char *text;
    const char *written;
  } cases[] = {
      {"abc", "abc;"},
      {"1 a", "\"1 a\";"},
      {"a\"b", "\"a\\\"b\";"},
      {"a\\b", "\"a\\\\b\";"},
      {"x\ty", "\"x\ty\";"},
      {"", ";"},
      // Words the reader would read as numbers, delimiters or no token.
      {"inf", "\"inf\";"},
      {"-Infinity", "\"-Infinity\";"},
      {"nan", "\"nan\";"},
      {"a,b", "\"a,b\";"},
      {"()", "\"()\";"},
      {"info", "info;"},
      {"-", "-;"},
  };
  tavotest::TempFolder dir;
  for (const Case &c : cases) {
    std::string path = dir.file("t.txt");
    // Opening with "w" empties the file, so each case reads back only its own token; the close
    // must come before the read, as it flushes the text.
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    keloText_writeSymbol(f, c.text, ';');
    fclose(f);
    std::vector<unsigned char> b = tavotest::readBytes(path);
    EXPECT_EQ(std::string(b.begin(), b.end()), c.written) << c.text;
  }
}

// User type ids are stored one lower than in memory (258 as 257) while built-in ids stay as they
// are. On reading, the one is added back, except to INT_MAX, where it would overflow.
TEST(Labels, StoredUserTypeIds)
{
  EXPECT_EQ(keloNonNumType_toStoredId(KELO_NONNUM_USER_FIRST), 256);
  EXPECT_EQ(keloNonNumType_toStoredId(258), 257);
  EXPECT_EQ(keloNonNumType_toStoredId(KELO_NONNUM_LABEL), 1);
  EXPECT_EQ(keloNonNumType_fromStoredId(256), KELO_NONNUM_USER_FIRST);
  EXPECT_EQ(keloNonNumType_fromStoredId(0), 0);
  EXPECT_EQ(keloNonNumType_fromStoredId(INT_MAX), INT_MAX);
}

// ---- time-range edits ----

TEST(TimeEdits, RemoveRepeatedTimes)
{
  TrackPtr t(tagged({0, 0, 0, 5, 5, 7}));
  // The first frame of each run of equal tags stays, hence the values 0, 3 and 5; the result is
  // the number removed.
  EXPECT_EQ(keloTrack_removeRepeatedTimes(t), 3);
  EXPECT_EQ(tagsOf(t), (std::vector<double>{0, 5, 7}));
  EXPECT_EQ(valuesOf(t), (std::vector<float>{0, 3, 5}));
  EXPECT_TRUE(t->changeFlags & KELO_CHANGED_VALUES);
  // NaN compares unequal even to itself, so two of them in a row are no repeat.
  TrackPtr n(tagged({NAN, NAN, 1}));
  EXPECT_EQ(keloTrack_removeRepeatedTimes(n), 0);
  TrackPtr s(sampled(3));
  EXPECT_EQ(keloTrack_removeRepeatedTimes(s), 0);
}

// A negative gap closes up time, but never moves a frame before the one
// before it: such a gap, or one that is not finite, changes nothing.
TEST(TimeEdits, NegativeGapsKeepTheTimesAscending)
{
  // Frames from the time on move by the duration, and only the first of them can pass its
  // neighbour. At 150 with -100 the tag 200 lands on 100, equal to frame 1 and allowed; with -101
  // it would land on 99, so frame 2 is named and nothing moves. The index is -1 when no frame
  // would pass, which also holds for NaN and infinity, though these change nothing either.
  const struct {
    double time, duration;
    int runsBack; // the frame that would pass the one before it
    std::vector<double> tags;
  } cases[] = {
      {50, -2000, 1, {0, 100, 200}},
      {150, -50, -1, {0, 100, 150}},
      {150, -100, -1, {0, 100, 100}}, // equal times are ascending still
      {150, -101, 2, {0, 100, 200}},
      {1000, -150, 2, {0, 100, 200}},         // after the last tag the last frame moves
      {-5, -2000, -1, {-2000, -1900, -1800}}, // every frame moves
      {50, NAN, -1, {0, 100, 200}},
      {50, INFINITY, -1, {0, 100, 200}},
      {50, 10, -1, {0, 110, 210}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::to_string(k.time) + " " + std::to_string(k.duration));
    TrackPtr t(tagged({0, 100, 200}));
    keloTrack_changedSilently(t);
    // Asked before the edit, as the answer depends on the tags before they move.
    EXPECT_EQ(keloTrack_insertTimeRunsBack(t, k.time, k.duration), k.runsBack);
    keloTrack_insertTime(t, k.time, k.duration);
    EXPECT_EQ(tagsOf(t), k.tags);
  }
  TrackPtr s(sampled(3));
  // A sampled track has no tags that could run backwards.
  EXPECT_EQ(keloTrack_insertTimeRunsBack(s, 1, -2000), -1);
}

TEST(TimeEdits, InsertTime)
{
  TrackPtr tt(tagged({0, 10, 20}));
  keloTrack_changedSilently(tt);
  keloTrack_insertTime(tt, 5, 100);
  EXPECT_EQ(tagsOf(tt), (std::vector<double>{0, 110, 120}));
  // The frames moved are recorded as rewritten.
  EXPECT_EQ(tt->changeFlags, KELO_CHANGED_VALUES);
  EXPECT_EQ(tt->changedFirst, 1);
  EXPECT_EQ(tt->changedCount, 2);
  // Starts a new record; otherwise the range of the first insertion (frame 1, count 2) would be
  // merged into the one checked below.
  keloTrack_changedSilently(tt);
  keloTrack_insertTime(tt, 999, 1); // after the last tag: the last frame still moves
  EXPECT_EQ(tagsOf(tt), (std::vector<double>{0, 110, 121}));
  EXPECT_EQ(tt->changeFlags, KELO_CHANGED_VALUES);
  EXPECT_EQ(tt->changedFirst, 2);
  EXPECT_EQ(tt->changedCount, 1);

  TrackPtr sp(sampled(20, 1000.0, 0.0, 200));
  keloTrack_changedSilently(sp);
  // At 1 ms a frame, 5 ms become five zeroed frames, 10 to 14, and the old frame 10 moves to 15.
  // The record names only the new frames, not those shifted behind them.
  keloTrack_insertTime(sp, 10, 5);
  EXPECT_EQ(sp->pendingSize, 25);
  std::vector<float> v = valuesOf(sp);
  EXPECT_EQ(v[9], 9);
  EXPECT_EQ(v[10], 0);
  EXPECT_EQ(v[14], 0);
  EXPECT_EQ(v[15], 10);
  EXPECT_EQ(sp->changedFirst, 10);
  EXPECT_EQ(sp->changedCount, 5);
  EXPECT_TRUE(sp->changeFlags & KELO_CHANGED_INSERTED);

  // Beyond the last frame: appended, recorded where the frames went.
  keloTrack_changed(sp);
  keloTrack_changedSilently(sp);
  // The last frame lies at 24 ms. The stretch up to 100 ms is not filled: just the 3 frames asked
  // for are added.
  keloTrack_insertTime(sp, 100, 3);
  EXPECT_EQ(sp->pendingSize, 28);
  EXPECT_EQ(sp->changeFlags & (KELO_CHANGED_APPENDED | KELO_CHANGED_INSERTED),
            KELO_CHANGED_APPENDED | KELO_CHANGED_INSERTED);
  EXPECT_EQ(sp->changedFirst, 25);
  EXPECT_EQ(sp->changedCount, 3);

  // A time before the first frame opens the gap at the start.
  TrackPtr late(sampled(5, 1000.0, 100.0));
  keloTrack_insertTime(late, 50, 10);
  EXPECT_EQ(late->pendingSize, 15);
  EXPECT_EQ(late->changedFirst, 0);
  EXPECT_EQ(keloTrack_getMatrixElement(late, 10, 0, 0), 0);
  EXPECT_EQ(late->mxData[10], 0);
  // Old frame 0 holds 0, just like the ten frames of the gap, so only the 1 in frame 11 proves
  // that the old frames moved by ten.
  EXPECT_EQ(late->mxData[11], 1);

  // A request beyond the capacity keeps one frame free.
  TrackPtr full(sampled(120, 1000.0, 0.0, 128));
  keloTrack_insertTime(full, 0, 50);
  // 120 + 50 would be 170, so the insertion is cut to 7 frames: 127 of the 128.
  EXPECT_EQ(full->pendingSize, 127);
}

TEST(TimeEdits, RemoveTime)
{
  TrackPtr tt(tagged({0, 10, 20, 30}));
  // Time is taken out even when no frame goes: the tags after the range still move down by 5, so
  // 20 becomes 15.
  EXPECT_EQ(keloTrack_removeTime(tt, 11, 5), 0); // no tag in [11, 16]
  EXPECT_EQ(tagsOf(tt), (std::vector<double>{0, 10, 15, 25}));
  // Both ends count for tags: 10 and 15 lie in [10, 15] and are removed, then 25 moves to 20.
  EXPECT_EQ(keloTrack_removeTime(tt, 10, 5), 2);
  EXPECT_EQ(tagsOf(tt), (std::vector<double>{0, 20}));
  EXPECT_EQ(keloTrack_removeTime(tt, 50, 5), 0); // after the last tag
  EXPECT_EQ(tagsOf(tt), (std::vector<double>{0, 20}));

  TrackPtr sp(sampled(10));
  // On a sampled track a duration of 0 still removes the frame at that time, while a duration of 3
  // ms below removes three frames, without the one at the far end.
  EXPECT_EQ(keloTrack_removeTime(sp, 3, 0), 1);
  EXPECT_EQ(keloTrack_removeTime(sp, 2, 3), 3);
  EXPECT_EQ(valuesOf(sp), (std::vector<float>{0, 1, 6, 7, 8, 9}));
}

TEST(TimeEdits, PasteTrack)
{
  // A sampled source starting 3 frames after the destination range.
  TrackPtr dst(sampled(10));
  // 100 marks frames the paste has not touched, as opposed to cleared ones (0) and source values.
  for (int i = 0; i < 10; ++i)
    dst->mxData[i] = 100;
  TrackPtr src(sampled(4, 1000.0, 3.0)); // frames at 3, 4, 5, 6 ms, values 0..3
  // Frames 2 to 4 lie before the source's first frame: cleared; 5 and 6 take source frames 0, 1.
  EXPECT_EQ(keloTrack_pasteTrack(dst, 2, 5, 0.0, src), 2);
  EXPECT_EQ(valuesOf(dst), (std::vector<float>{100, 100, 0, 0, 0, 0, 1, 100, 100, 100}));

  // Fewer source frames than asked: the rest of the range is cleared.
  TrackPtr dst2(sampled(6));
  for (int i = 0; i < 6; ++i)
    dst2->mxData[i] = 100;
  TrackPtr short2(sampled(2));
  EXPECT_EQ(keloTrack_pasteTrack(dst2, 1, 4, 0.0, short2), 2);
  EXPECT_EQ(valuesOf(dst2), (std::vector<float>{100, 0, 1, 0, 0, 100}));

  // A tagged source does not fit a sampled destination, so nothing is pasted.
  TrackPtr other(tagged({0}));
  EXPECT_EQ(keloTrack_pasteTrack(dst, 0, 3, 0.0, other), 0);

  TrackPtr labels(tagged({0, 1, 2}, KELO_NONNUM_LABEL));
  keloTrack_setLabel(labels, 0, gensym("old"));
  TrackPtr srcLabels(tagged({0, 1}, KELO_NONNUM_LABEL));
  keloTrack_setLabel(srcLabels, 1, gensym("new"));
  // The offset 5 is added to the source's tags, so 0 and 1 arrive as 5 and 6, while frame 2 lies
  // outside the range and keeps its tag. A source frame without a label clears the old one.
  EXPECT_EQ(keloTrack_pasteTrack(labels, 0, 2, 5.0, srcLabels), 2);
  EXPECT_EQ(keloTrack_getNonNumericSymbol(labels, 0), nullptr);
  EXPECT_EQ(keloTrack_getNonNumericSymbol(labels, 1), gensym("new"));
  EXPECT_EQ(tagsOf(labels), (std::vector<double>{5, 6, 2}));
}

TEST(TimeEdits, MoveSegmentAndRows)
{
  TrackPtr t(tagged({0, 10, 20, 30, 40}, KELO_NONNUM_LABEL));
  keloTrack_setLabel(t, 3, gensym("m"));
  // The arguments are destination, source and count: frames 3 and 4 go to 0 and 1 with their
  // labels, and the places they leave are cleared.
  EXPECT_EQ(keloTrack_moveSegment(t, 0, 3, 2, 0.0), 2);
  EXPECT_EQ(valuesOf(t), (std::vector<float>{3, 4, 2, 0, 0}));
  EXPECT_EQ(keloTrack_getNonNumericSymbol(t, 0), gensym("m"));
  EXPECT_EQ(keloTrack_getNonNumericSymbol(t, 3), nullptr);
  EXPECT_EQ(keloTrack_moveSegment(t, -1, 0, 2, 0.0), 0);
  // A values block that a reader holds keeps its frames: the move takes a copy.
  float *held = keloTrack_holdValues(t);
  ASSERT_NE(held, nullptr);
  // Copied out before the move, to compare the held block with afterwards.
  const std::vector<float> before(held, held + 5);
  EXPECT_EQ(keloTrack_moveSegment(t, 2, 0, 2, 0.0), 2);
  EXPECT_EQ(std::vector<float>(held, held + 5), before);
  EXPECT_EQ(valuesOf(t), (std::vector<float>{0, 0, 3, 4, 0}));
  // Only after the last look at the block, which the hold keeps alive.
  keloTrack_releaseValues(held);

  // Three rows of two columns make six values a frame, row after row, so the 12 values below fill
  // both frames.
  TrackPtr v(keloTrack_createEmpty(4, 3, 2, 0, 0, 1));
  keloTrack_setSize(v, 2);
  for (int i = 0; i < 12; ++i)
    v->mxData[i] = 9;
  // Only row 0 counts as in use from here on, so raising the count to 3 brings in rows 1 and 2,
  // the values 2 to 5.
  v->mxVarRows[0] = 1;
  keloTrack_setFrameRows(v, 0, 3, 1);
  EXPECT_EQ(v->mxVarRows[0], 3);
  EXPECT_EQ(v->mxData[1], 9); // row 0 kept
  EXPECT_EQ(v->mxData[2], 0); // rows 1 and 2 cleared
  EXPECT_EQ(v->mxData[5], 0);
  keloTrack_setFrameRows(v, 0, 1, 1);
  EXPECT_EQ(v->mxVarRows[0], 3); // never lowered
  keloTrack_setFrameRows(v, 1, 9, 0);
  EXPECT_EQ(v->mxVarRows[1], 3); // at most the track's rows

  TrackPtr w(sampled(3));
  keloTrack_ensureVarRows(w);
  ASSERT_NE(w->mxVarRows, nullptr);
  // The row counts cover the whole storage, not just the three frames in use, and start at the
  // track's own number of rows.
  EXPECT_EQ(w->mxVarRows[keloTrack_getStorageSize(w) - 1], 1);
}

} // namespace
