/*
 * Exercises a track from creation to deletion: its storage, edits, ring order, time lookup, label
 * index, user type handlers, clones, listeners and shared values. Edits record what they did in
 * changeFlags, and appended frames wait in pendingSize until keloTrack_changed commits them to
 * size. Listeners are told in that same call, but only while bufferIndex and trackIndex give the
 * track a place and notifyHold is clear. Tests therefore edit, inspect the pending state, commit
 * and look again, often resetting the flags in between so that the next edit is seen alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "kelodata/keloTrack.h"
#include "kelodata/keloTrackInternal.h"
#include "testing/python.h"

namespace {

// Holds one reference for the length of a scope. A new track starts without a reference, so the
// retain here brings refCount to 1 and the release at the end of the scope deletes the track,
// which the handler counts below depend on.
struct TrackPtr {
  KeLoTrackSt *t;
  explicit TrackPtr(KeLoTrackSt *track) : t(track) { keloTrack_retain(t); }
  ~TrackPtr() { keloTrack_release(t); }
  KeLoTrackSt *operator->() const { return t; }
  operator KeLoTrackSt *() const { return t; }
};

// Reads the raw number stored in the label index, not the decoded answer of
// keloTrack_labelIndexLookup. Zero or above is the one frame carrying the label; below zero means
// that several frames carry it. A missing label also gives 0, the same as a label at frame 0, so
// pass found where the two must be told apart.
int labelValue(KeLoTrackSt *t, const char *label, bool *found = nullptr)
{
  t_atom k{}, v{};
  k.a_type = A_SYM;
  k.a_w.w_sym = gensym(label);
  int ok = keloHash_get(&t->labelIndex, &k, &v);
  if (found)
    *found = ok != 0;
  return ok ? (int)v.a_w.w_long : 0;
}

// Goes through the element getter and not mxData, so a ring comes out in logical order, oldest
// frame first, wherever its head lies in storage. Pending frames are left out because the loop
// stops at size.
std::vector<float> column0(KeLoTrackSt *t)
{
  std::vector<float> out;
  for (int i = 0; i < t->size; ++i)
    out.push_back(keloTrack_getMatrixElement(t, i, 0, 0));
  return out;
}

} // namespace

TEST(KeloTrack, CreationSizesAndStorage)
{
  // Capacity 10 is raised to 128 while 129 is kept as it is. A ring stores one frame more than
  // maxSize, hence 256 and 257. The non-numeric type carries its elements per frame in the upper
  // 16 bits: (3 << 16) | 1 is type 1 with 3 elements. A track with no values, tags or labels gets
  // no storage at all.
  struct Case {
    int capacity, ring, rows, cols, type, timeTagged, varRows;
    int maxSize, storage, nonNumType, elements;
    bool values;
  } cases[] = {
      {0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},
      {10, -1, 1, 1, 0, 0, 0, 128, 128, 0, 0, true},
      {129, -1, 2, 3, 0, 1, 1, 129, 129, 0, 0, true},
      {256, 1, 1, 1, 0, 0, 0, 256, 257, 0, 0, true},
      {5, -1, 0, 0, (3 << 16) | 1, 0, 0, 128, 128, 1, 3, false},
      {5, -1, 0, 0, 0, 1, 0, 128, 128, 0, 0, false},
  };
  for (const Case &c : cases) {
    TrackPtr t(keloTrack_createEmptyRing(c.capacity, c.ring, c.rows, c.cols, c.type, c.timeTagged,
                                         c.varRows));
    ASSERT_NE(t.t, nullptr);
    EXPECT_EQ(t->maxSize, c.maxSize) << c.capacity;
    EXPECT_EQ(keloTrack_getStorageSize(t), c.storage);
    EXPECT_EQ(t->nonNumType, c.nonNumType);
    EXPECT_EQ(t->nonNumElements, c.elements);
    EXPECT_EQ(t->mxData != nullptr, c.values);
    EXPECT_EQ(t->isRing, c.ring > 0 ? 1 : 0);
    // An index of -1 means that the track is in no container.
    EXPECT_EQ(t->bufferIndex, -1);
    EXPECT_EQ(t->trackIndex, -1);
    EXPECT_EQ(t->sampleRate, 1000.0);
    EXPECT_EQ(t->refCount, 1);
    // the last storage frame is addressable in every array
    if (c.storage > 0) {
      // The index is counted in floats over the whole storage: 129 frames of 2 x 3 end at 129 * 6
      // - 1 = 773. For a ring this reaches the extra frame as well.
      if (t->mxData)
        t->mxData[(size_t)c.storage * c.rows * c.cols - 1] = 1.0f;
      if (t->timeTags)
        t->timeTags[c.storage - 1] = 1.0;
      if (t->nonNumerics)
        t->nonNumerics[(size_t)c.storage * c.elements - 1] = nullptr;
    }
  }
}

TEST(KeloTrack, AppendInsertRemoveAndCommit)
{
  TrackPtr t(keloTrack_createEmpty(10, 1, 1, 0, 1, 0));
  ASSERT_EQ(keloTrack_append(t, 3), 3);
  keloTrack_changed(t);
  for (int i = 0; i < 3; ++i) {
    keloTrack_setMatrixElement(t, i, 0, 0, (float)i);
    t->timeTags[i] = 10.0 * i;
  }
  // appended frames are pending until the commit
  EXPECT_EQ(keloTrack_append(t, 5), 5);
  // Readers that go by size don't see the five new frames yet; only pendingSize has moved, from 3
  // to 8.
  EXPECT_EQ(t->size, 3);
  EXPECT_EQ(t->pendingSize, 8);
  EXPECT_EQ(t->changeFlags & KELO_CHANGED_APPENDED, KELO_CHANGED_APPENDED);
  EXPECT_EQ(t->timeTags[5], 20.0); // new frames take the tag of the frame before
  keloTrack_changed(t);            // in no container: commit only
  EXPECT_EQ(t->size, 8);
  // The flags survive the commit because no listener could be told while the track has no place.
  EXPECT_NE(t->changeFlags, 0);
  keloTrack_setSize(t, 3);

  // Clears the flags left by the appends and the resize, so that the exact comparison after the
  // insert sees the insert's flag alone.
  keloTrack_changedSilently(t);
  // Inserting before existing frames takes effect in size at once, unlike an append. The last
  // argument is added to the tags of the frames that move up: 0, 10, 20 become 5, 15, 25, while
  // the new frames stay at 0.
  EXPECT_EQ(keloTrack_insert(t, 0, 2, 5.0), 2);
  EXPECT_EQ(t->changeFlags, KELO_CHANGED_INSERTED);
  EXPECT_EQ(t->size, 5);
  EXPECT_EQ(column0(t), (std::vector<float>{0, 0, 0, 1, 2}));
  EXPECT_EQ(t->timeTags[1], 0.0);
  EXPECT_EQ(t->timeTags[2], 5.0);
  EXPECT_EQ(t->timeTags[4], 25.0);

  keloTrack_changedSilently(t);
  EXPECT_EQ(keloTrack_insert(t, -1, 1, 0.0), 1); // appends
  EXPECT_EQ(t->changeFlags, KELO_CHANGED_APPENDED);
  EXPECT_EQ(t->size, 5);
  // Commits the appended frame, which makes six frames with the values 0, 0, 0, 1, 2, 0 for the
  // removal that follows.
  keloTrack_changed(t);

  // index -2 and count 5 removes three frames from frame 0
  EXPECT_EQ(keloTrack_remove(t, -2, 5, -1.0), 3);
  EXPECT_EQ(t->size, 3);
  EXPECT_EQ(t->changedFirst, 0);
  EXPECT_EQ(t->changedCount, 3);
  EXPECT_EQ(column0(t), (std::vector<float>{1, 2, 0}));
  // The frame now first had tag 10, gained 5 from the insert and loses 1 here through the shift of
  // -1.0, which gives 14.
  EXPECT_EQ(t->timeTags[0], 14.0);
  // A start at or past the end removes nothing and returns 0.
  EXPECT_EQ(keloTrack_remove(t, 5, 1, 0.0), 0);

  // time tags are clipped between their neighbours
  TrackPtr tt(keloTrack_createEmpty(4, 1, 1, 0, 1, 0));
  keloTrack_setSize(tt, 4);
  double tags[] = {0, 10, 20, 30};
  for (int i = 0; i < 4; ++i)
    tt->timeTags[i] = tags[i];
  // Frame 2 lies between tags 10 and 30, so 5 is raised to 10. That new tag then bounds frame 1
  // from above, which is why 40 comes back as 10 in the next call. The last frame has no upper
  // neighbour and takes 99 unchanged.
  EXPECT_EQ(keloTrack_setTimeTag(tt, 2, 5.0), 10.0);
  EXPECT_EQ(keloTrack_setTimeTag(tt, 1, 40.0), 10.0);
  EXPECT_EQ(keloTrack_setTimeTag(tt, 3, 99.0), 99.0);
}

TEST(KeloTrack, SegmentsDurationsAndShrinking)
{
  TrackPtr t(keloTrack_createEmpty(0, 1, 2, 0, 1, 0));
  keloTrack_setSize(t, 4);
  for (int i = 0; i < 4; ++i) {
    t->timeTags[i] = 10.0 * i;
    keloTrack_setMatrixElement(t, i, 0, 0, (float)i);
    keloTrack_setMatrixElement(t, i, 0, 1, 5.0f); // a duration column
  }
  struct {
    double endTime;
    int column;
    double want;
  } durations[] = {{0.0, -1, 30.0}, {0.0, 1, 35.0}, {50.0, 1, 50.0}, {25.0, -1, 30.0}};
  // The end of the last frame is its tag, 30, plus its value in the duration column if one is
  // given, 35. An end time held in sampleOffset counts only when it is later: 50 wins over 35, but
  // 25 loses to 30.
  for (auto &d : durations) {
    // Written straight to the field, since keloTrack_setSampleOffset leaves time-tagged tracks
    // alone.
    t->sampleOffset = d.endTime;
    EXPECT_EQ(keloTrack_getDuration(t, d.column), d.want) << d.endTime << " " << d.column;
  }
  t->sampleOffset = 0.0;
  EXPECT_EQ(keloTrack_geFrameMedianInterval(t), 10.0);

  // runs are clipped to the pending size; tags take the shift
  EXPECT_EQ(keloTrack_copySegment(t, 0, 2, 5, 100.0), 2);
  EXPECT_EQ(column0(t), (std::vector<float>{2, 3, 2, 3}));
  EXPECT_EQ(t->timeTags[0], 120.0);
  EXPECT_EQ(t->timeTags[1], 130.0);
  // A destination at the pending size is refused: copying overwrites existing frames and doesn't
  // extend the track. A negative source is refused too.
  EXPECT_EQ(keloTrack_copySegment(t, 4, 0, 1, 0.0), 0);
  EXPECT_EQ(keloTrack_copySegment(t, 0, -1, 1, 0.0), 0);

  keloTrack_changedSilently(t);
  // Shrinking from 4 to 1 is reported as a removal of the three frames from frame 1 on.
  EXPECT_EQ(keloTrack_setSize(t, 1), 1);
  EXPECT_EQ(t->changeFlags, KELO_CHANGED_REMOVED);
  EXPECT_EQ(t->changedFirst, 1);
  EXPECT_EQ(t->changedCount, 3);
  // The requested size is clipped to the range from 0 to maxSize, and the size actually reached is
  // returned.
  EXPECT_EQ(keloTrack_setSize(t, 1000), t->maxSize);
  EXPECT_EQ(t->changeFlags & KELO_CHANGED_APPENDED, KELO_CHANGED_APPENDED);
  EXPECT_EQ(keloTrack_setSize(t, -4), 0);

  // sampled tracks
  TrackPtr s(keloTrack_createEmpty(0, 1, 1, 0, 0, 0));
  keloTrack_setSampleRate(s, 100.0);
  // Without tags the interval follows from the rate: 1000 / 100 = 10 ms.
  EXPECT_EQ(keloTrack_geFrameMedianInterval(s), 10.0);
  keloTrack_setSize(s, 3);
  keloTrack_setSampleOffset(s, 5.0);
  // Three frames of 10 ms plus the offset of 5 make 35.
  EXPECT_EQ(keloTrack_getDuration(s, -1), 35.0);
  keloTrack_setSampleOffset(t, 5.0); // ignored by time-tagged tracks
  EXPECT_EQ(t->sampleOffset, 0.0);
}

TEST(KeloTrack, MatrixElementRangeIsChecked)
{
  TrackPtr t(keloTrack_createEmpty(0, 2, 3, 0, 0, 0));
  keloTrack_setSize(t, 2);
  keloTrack_changedReset(t);
  // Writes are checked against the allocated frames, not against size: the track has 2 frames, yet
  // frame 127 of 128 takes a value and 128 doesn't.
  struct Case {
    int frame, row, col;
    bool inside;
  } cases[] = {{0, 0, 0, true},   {1, 1, 2, true},  {127, 1, 2, true}, {128, 0, 0, false},
               {-1, 0, 0, false}, {0, 2, 0, false}, {0, 0, 3, false},  {0, -1, 0, false}};
  for (const Case &c : cases) {
    keloTrack_changedReset(t);
    // The value comes back whether or not it was stored, so the return value can't show a refused
    // write. The change flags, reset before each case, are what tell the two apart.
    EXPECT_EQ(keloTrack_setMatrixElement(t, c.frame, c.row, c.col, 7.0f), 7.0f);
    EXPECT_EQ(t->changeFlags != 0, c.inside) << c.frame << "," << c.row << "," << c.col;
  }
  EXPECT_EQ(keloTrack_getMatrixElement(t, 1, 1, 2), 7.0f);
  EXPECT_EQ(keloTrack_getMatrixElement(t, 127, 1, 2), 0.0f); // beyond size
  EXPECT_EQ(keloTrack_getMatrixElement(t, 1, 5, 0), 0.0f);
}

TEST(KeloTrack, RingKeepsTheNewestFrames)
{
  // a capacity below 128 is raised to 128: both cases fill the ring and go two frames further
  for (int capacity : {4, 200}) {
    for (bool tagged : {false, true}) {
      TrackPtr t(keloTrack_createEmptyRing(capacity, 1, 1, 1, 0, tagged, 0));
      // The loops below go by the real capacity, 128 or 200, not by the one asked for.
      int m = t->maxSize;
      for (int i = 0; i < m + 2; ++i) {
        float v = (float)i;
        double tag = 10.0 * i;
        // A count of -1 takes as many values as a frame holds. With null tags the track counts its
        // time by the sample period instead.
        keloTrack_ringAppend(t, tagged ? &tag : nullptr, &v, -1, 1, 0);
        keloTrack_changed(t);
      }
      ASSERT_EQ(t->size, m);
      EXPECT_EQ(t->changeFlags & KELO_CHANGED_RINGDROP, KELO_CHANGED_RINGDROP);
      std::vector<float> want;
      for (int i = 2; i < m + 2; ++i)
        want.push_back((float)i);
      EXPECT_EQ(column0(t), want) << capacity << " tagged " << tagged;
      if (tagged) {
        EXPECT_EQ(keloTrack_getTimeTag(t, 0), 20.0);
        EXPECT_EQ(keloTrack_getTimeTag(t, m - 1), 10.0 * (m + 1));
        // After two drops the oldest tag is 20. Time 25 falls in that frame, and 15 is before all
        // the frames still kept, so it gives -1.
        EXPECT_EQ(keloTrack_getCurrentIndex(t, -1, 25.0), 0);
        EXPECT_EQ(keloTrack_getCurrentIndex(t, -1, 15.0), -1);
      } else {
        // Each dropped frame moves the start of the ring on by one period, 1 ms at the default
        // rate, so logical frame 0 now lies at 2.
        EXPECT_EQ(t->ringTime, 2.0);
        EXPECT_EQ(keloTrack_getTime(t, 0), 2.0);
      }
      // unwrapping keeps the logical order
      keloTrack_resetRingOnly(t);
      EXPECT_EQ(t->ringTail, 0);
      EXPECT_EQ(column0(t), want);
      // Reads storage directly to show that the frames really moved: logical frame 0 is now
      // storage frame 0.
      EXPECT_EQ(t->mxData[0], 2.0f);
    }
  }
  // several frames in one call, with fewer values than a frame holds
  TrackPtr t(keloTrack_createEmptyRing(128, 1, 1, 2, 0, 0, 0));
  std::vector<float> vals(130);
  for (int i = 0; i < 130; ++i)
    vals[i] = (float)i;
  // One value per frame goes into a track with two columns. The column without input must read 0,
  // also in storage that was used before.
  keloTrack_ringAppend(t, nullptr, vals.data(), 1, 130, 0);
  keloTrack_changed(t);
  EXPECT_EQ(keloTrack_getMatrixElement(t, 0, 0, 0), 2.0f);
  EXPECT_EQ(keloTrack_getMatrixElement(t, 127, 0, 0), 129.0f);
  EXPECT_EQ(keloTrack_getMatrixElement(t, 127, 0, 1), 0.0f);
  // The storage has 129 frames for 128 logical ones. With the head at 2, logical frame 127 is at
  // (2 + 127) % 129 = 0.
  EXPECT_EQ(keloTrack_getIndexInRing(t, 0), 2);
  EXPECT_EQ(keloTrack_getIndexInRing(t, 127), 0);
  // the frames overwritten are counted until a listener is told: held
  // notices add up, past a whole storage too
  EXPECT_EQ(t->ringDropped, 2);
  int told = -1;
  keloTrack_addListener(t, &told, [](void *client, KeLoTrackSt *k, int, int, int) {
    *static_cast<int *>(client) = k->ringDropped;
  });
  // Gives the track a place, without which the listener would not be called however often the
  // track changes.
  t->bufferIndex = t->trackIndex = 0;
  t->notifyHold = 1;
  for (int round = 0; round < 2; ++round) {
    keloTrack_ringAppend(t, nullptr, vals.data(), 1, 100, 0);
    keloTrack_changed(t);
  }
  t->notifyHold = 0;
  keloTrack_changed(t);
  // The two frames dropped before the listener existed, plus 2 x 100 under the hold, since the
  // ring was already full. The sum is larger than the 128 frames the ring keeps, so it can't be
  // derived from the size.
  EXPECT_EQ(told, 202);
  // Telling the listeners restarts the count, so each notice covers only the drops since the one
  // before.
  EXPECT_EQ(t->ringDropped, 0);
  keloTrack_removeListener(t, &told);
  t->bufferIndex = t->trackIndex = -1;

  // a track without ring frames fills up and keeps its frames
  TrackPtr flat(keloTrack_createEmpty(128, 1, 2, 0, 0, 0));
  // Of the 130 frames offered the first 128 are kept and the last two are not taken, the reverse
  // of what a ring does.
  keloTrack_ringAppend(flat, nullptr, vals.data(), 1, 130, 0);
  keloTrack_changed(flat);
  EXPECT_EQ(flat->size, 128);
  EXPECT_EQ(flat->ringTail, 0);
  EXPECT_EQ(flat->changeFlags & KELO_CHANGED_RINGDROP, 0);
  EXPECT_EQ(keloTrack_getMatrixElement(flat, 127, 0, 0), 127.0f);
}

TEST(KeloTrack, CurrentIndexOfTaggedTracks)
{
  TrackPtr t(keloTrack_createEmpty(0, 1, 1, 0, 1, 0));
  keloTrack_setSize(t, 4);
  double tags[] = {0, 10, 10, 20};
  for (int i = 0; i < 4; ++i)
    t->timeTags[i] = tags[i];
  // The answer is the last frame whose tag is not after the time, so the repeated tag 10 gives
  // frame 2, not 1. The hint may lie before or after the answer and must not change it.
  struct Case {
    double time;
    int hint, want;
  } cases[] = {{10, -1, 2}, {5, -1, 0}, {-1, -1, -1}, {25, -1, 3},
               {10, 0, 2},  {10, 3, 2}, {19.9, 1, 2}, {0, 2, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(keloTrack_getCurrentIndex(t, c.hint, c.time), c.want) << c.time << " hint " << c.hint;

  TrackPtr empty(keloTrack_createEmpty(0, 1, 1, 0, 1, 0));
  // An empty track has no current frame and answers -1, as for a time before the first tag.
  EXPECT_EQ(keloTrack_getCurrentIndex(empty, -1, 0.0), -1);
}

// Checks the lookup against an independent reference. numpy's searchsorted with side='right'
// returns the number of tags not after the time, so one less is the index of the last such frame,
// or -1 if there is none.
TEST(KeloTrack, CurrentIndexAgreesWithSearchSorted)
{
  std::mt19937 rng(99);
  const int n = 300, q = 200;
  TrackPtr t(keloTrack_createEmpty(n, 1, 1, 0, 1, 0));
  keloTrack_setSize(t, n);
  // values pass through their printed form so that both sides see the same numbers
  double acc = 0;
  std::string tags, timeText;
  for (int i = 0; i < n; ++i) {
    acc += (rng() % 4 == 0) ? 0.0 : (double)(rng() % 1000) / 100.0; // repeated tags included
    // std::to_string prints six decimals. Reading the text back gives the double that Python
    // parses from it, so equality between a query and a tag means the same on both sides.
    std::string s = std::to_string(acc);
    t->timeTags[i] = std::stod(s);
    tags += (i ? "," : "") + s;
  }
  std::vector<double> times(q);
  std::vector<int> hints(q);
  for (int j = 0; j < q; ++j) {
    // Every fifth query is exactly one of the tags, the case where a wrong comparison shows. The
    // others spread from 5 before zero to 5 past the last tag, so both ends are passed too.
    double x = j % 5 == 0 ? t->timeTags[rng() % n]
                          : -5.0 + (acc + 10.0) * (double)(rng() % 100000) / 100000.0;
    std::string s = std::to_string(x);
    times[j] = std::stod(s);
    // Hints run from -10 to 309 for 300 frames, so some are outside the track and must still lead
    // to the right frame.
    hints[j] = (int)(rng() % (n + 20)) - 10;
    timeText += (j ? "," : "") + s;
  }
  const tavotest::RunResult r = tavotest::runPythonCode(
      "import numpy as np; t=np.array([" + tags + "]); q=np.array([" + timeText +
      "]); print(' '.join(str(i) for i in np.searchsorted(t, q, side='right') - 1))");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> ref;
  std::istringstream in(r.out);
  int v;
  while (in >> v)
    ref.push_back(v);
  // Stops here if the script printed too few numbers, because the loop below indexes ref by query.
  ASSERT_EQ((int)ref.size(), q);
  for (int j = 0; j < q; ++j)
    EXPECT_EQ(keloTrack_getCurrentIndex(t, hints[j], times[j]), ref[j]) << times[j];
}

TEST(KeloTrack, SampledTracksByClosedForm)
{
  struct Case {
    double offset, rate;
    int frames;
  } cases[] = {{100.0, 1000.0, 10}, {0.0, 44100.0, 128}, {-50.0, 3.0, 200}, {7.5, 0.5, 130}};
  for (const Case &c : cases) {
    TrackPtr t(keloTrack_createEmpty(c.frames, 1, 1, 0, 0, 0));
    keloTrack_setSize(t, c.frames);
    keloTrack_setSampleRate(t, c.rate);
    keloTrack_setSampleOffset(t, c.offset);
    EXPECT_EQ(t->samplePeriod, 1000.0 / c.rate);
    double period = 1000.0 / c.rate;
    // Starts three frames before the first and ends after the last, to cover -1 as well as the
    // clip to the last frame.
    for (int k = -3; k < c.frames + 3; ++k) {
      for (double frac : {0.0, 0.49, 0.999}) {
        // At frame k or past it, short of k + 1: frame k (its own time,
        // rounded as it may be, included), within the frames.
        double time = c.offset + (k + frac) * period;
        // For offset 7.5 and rate 0.5 the period is 2000 ms. With k = 1 and a fraction of 0.49 the
        // time is 2987.5, which is still frame 1.
        int want = k < 0 ? -1 : std::min(k, c.frames - 1);
        EXPECT_EQ(keloTrack_getCurrentIndex(t, -1, time), want) << k + frac;
      }
    }
    EXPECT_EQ(keloTrack_getTime(t, 3), c.offset + 3 * period);
    EXPECT_EQ(keloTrack_getDuration(t, -1), c.frames * period + c.offset);
  }
  TrackPtr t(keloTrack_createEmpty(10, 1, 1, 0, 0, 0));
  keloTrack_setSize(t, 10);
  keloTrack_setSampleOffset(t, 100.0);
  // At the default rate of 1000 a frame lasts 1 ms: 104.9 is 4.9 ms past the offset, so frame 4.
  // Time 500 is clipped to the last frame, 9, and 99 is before the offset.
  struct {
    double time;
    int want;
  } spec[] = {{104.9, 4}, {500.0, 9}, {99.0, -1}};
  for (auto &s : spec)
    EXPECT_EQ(keloTrack_getCurrentIndex(t, -1, s.time), s.want);
  EXPECT_EQ(keloTrack_setSampleRate(t, 0.0), KELO_MIN_SAMPLE_RATE);
  // The setter for the period returns the resulting rate, not the period, so raising 0 to the
  // smallest period shows as 1000 divided by it.
  EXPECT_EQ(keloTrack_setSamplePeriod(t, 0.0), 1000.0 / KELO_MIN_SAMPLE_PERIOD);
}

TEST(KeloTrack, LabelIndex)
{
  TrackPtr t(keloTrack_createEmpty(0, 0, 0, KELO_NONNUM_LABEL, 0, 0));
  keloTrack_setSize(t, 6);
  // Switches the index on by hand; from here on each keloTrack_setLabel has to keep it in step
  // with the labels.
  t->labelIndexActive = 1;
  t_symbol *a = gensym("a"), *b = gensym("b"), *c = gensym("c");
  keloTrack_setLabel(t, 0, a);
  EXPECT_EQ(labelValue(t, "a"), 0);
  keloTrack_setLabel(t, 3, a);
  // The second frame with the label turns the entry negative. The number names one of the frames
  // and need not be the first: here it is 3 although frame 0 has the label too, and frame 5 leaves
  // it as it is.
  EXPECT_EQ(labelValue(t, "a"), -3);
  keloTrack_setLabel(t, 5, a);
  EXPECT_EQ(labelValue(t, "a"), -3);
  int unique = -1;
  // The lookup strips the sign, returning frame 3, and reports through unique that other frames
  // carry the label.
  EXPECT_EQ(keloTrack_labelIndexLookup(t, a, &unique), 3);
  EXPECT_EQ(unique, 0);

  // replacing the only frame carrying "b" removes "b"
  keloTrack_setLabel(t, 1, b);
  EXPECT_EQ(labelValue(t, "b"), 1);
  keloTrack_setLabel(t, 1, c);
  bool found = true;
  labelValue(t, "b", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(labelValue(t, "c"), 1);

  // a label held by several frames stays marked as such when an earlier frame takes it
  keloTrack_setLabel(t, 2, a);
  EXPECT_LT(labelValue(t, "a"), 0);
  // relabelling one of several frames rebuilds: c stays unique at frame 1
  keloTrack_setLabel(t, 0, c);
  EXPECT_LT(labelValue(t, "c"), 0);
  keloTrack_setLabel(t, 0, gensym(""));
  // Once frame 0 gives up c, only frame 1 has it, so the entry must return from negative to plain
  // 1. Flipping the sign alone would not do in general, because the stored frame may be the one
  // that lost the label.
  EXPECT_EQ(labelValue(t, "c"), 1);
  EXPECT_EQ(keloTrack_labelIndexLookup(t, c, &unique), 1);
  EXPECT_EQ(unique, 1);

  // removing frames keeps the index exact: a remains at frames 2, 3, 5 -> after removing 0..2: 0, 2
  EXPECT_EQ(keloTrack_remove(t, 0, 3, 0.0), 3);
  // Frame 1 was the only one with c and is among those removed, so the label is gone and the
  // lookup gives -1.
  EXPECT_EQ(keloTrack_labelIndexLookup(t, c, &unique), -1);
  EXPECT_EQ(keloTrack_labelIndexLookup(t, a, &unique), 2);
  EXPECT_EQ(unique, 0);
  EXPECT_EQ(keloTrack_getNonNumericSymbol(t, 99), a); // clipped to frame 2
  EXPECT_EQ(keloTrack_getNonNumericSymbol(t, 1), nullptr);
  EXPECT_EQ(keloTrack_getNonNumericSymbol(t, -5), a);

  // re-entering a frame's own label keeps it unique; several frames at frame 0: the smallest int
  TrackPtr z(keloTrack_createEmpty(0, 0, 0, KELO_NONNUM_LABEL, 0, 0));
  keloTrack_setSize(z, 3);
  z->labelIndexActive = 1;
  keloTrack_setLabel(z, 1, a);
  keloTrack_setLabel(z, 1, a);
  EXPECT_EQ(labelValue(z, "a"), 1);
  keloTrack_setLabel(z, 2, a);
  EXPECT_EQ(labelValue(z, "a"), -2);
  keloTrack_setLabel(z, 0, a);
  // Minus zero is zero and would read as a label unique to frame 0. INT_MIN stands for "several,
  // at frame 0" instead, and the lookup turns it back into 0.
  EXPECT_EQ(labelValue(z, "a"), INT_MIN);
  EXPECT_EQ(keloTrack_labelIndexLookup(z, a, &unique), 0);
  EXPECT_EQ(unique, 0);
  keloTrack_labelIndexRebuild(z);
  // A rebuild may name another frame than the step by step updates did, 1 instead of 0. Both say
  // "several", so code should rely on the sign and not on which frame is named.
  EXPECT_EQ(labelValue(z, "a"), -1);
}

TEST(KeloTrack, LabelElementCopyAndSymbols)
{
  TrackPtr src(keloTrack_createEmpty(0, 0, 0, (2 << 16) | KELO_NONNUM_LABEL, 0, 0));
  TrackPtr dst(keloTrack_createEmpty(0, 0, 0, (3 << 16) | KELO_NONNUM_LABEL, 0, 0));
  keloTrack_setSize(src, 2);
  keloTrack_setSize(dst, 2);
  t_symbol *x = gensym("x");
  for (int i = 0; i < 6; ++i)
    dst->nonNumerics[i] = x;
  for (int i = 0; i < 4; ++i)
    src->nonNumerics[i] = gensym(std::to_string(i).c_str());
  // The two tracks differ in elements per frame, 2 against 3, so a flat copy would shift the
  // second frame. Source element 2 has to land at 3, and the third element of each frame is
  // cleared; the x put there beforehand would show if it were not.
  keloTrack_copyNonNumericData(dst, 0, src, 0, 2);
  EXPECT_EQ(dst->nonNumerics[0], gensym("0"));
  EXPECT_EQ(dst->nonNumerics[1], gensym("1"));
  EXPECT_EQ(dst->nonNumerics[2], nullptr);
  EXPECT_EQ(dst->nonNumerics[3], gensym("2"));
  EXPECT_EQ(dst->nonNumerics[5], nullptr);

  EXPECT_EQ(keloNonNumUserType_getName(0), gensym("none"));
  EXPECT_EQ(keloNonNumUserType_getName(1), gensym("label"));
  EXPECT_EQ(keloNonNumUserType_getName(256), nullptr);
  EXPECT_EQ(keloNonNumUserType_getName(-1), nullptr);
  EXPECT_EQ(keloNonNumUserType_getId(gensym("label")), 1);
  EXPECT_EQ(keloNonNumUserType_getId(gensym("no such type")), -1);
  EXPECT_EQ(keloTrack_hasNonNumericSymbol(src), 1);
}

namespace {

// A type name not registered yet in the process: the table keeps every type it
// was given, and a name registered again finds its first type.
t_symbol *unregisteredName(const std::string &base)
{
  // Finds a free name but doesn't register it. Two calls with the same base give the same name
  // until one is registered, so callers that collect several names need different bases.
  for (int n = 0;; ++n) {
    t_symbol *s = gensym((base + "-" + std::to_string(n)).c_str());
    if (keloNonNumUserType_getId(s) < 0)
      return s;
  }
}

struct Counts {
  long init = 0, freed = 0, createData = 0, freeData = 0;
};
// Shared by the handlers, which are plain functions without state of their own. udCreate also
// hands its address to the track as user data, which the test compares.
Counts counts;

void udCreate(void **ud, KeLoTrackSt *)
{
  *ud = &counts;
  ++counts.createData;
}
void udFree(void *)
{
  ++counts.freeData;
}
// every element points at a heap cell; touching all of them shows the handler range
void udInit(void *, void **el, long n)
{
  // Adds up elements, not calls, so the totals hold however the range is divided among calls.
  counts.init += n;
  for (long i = 0; i < n; ++i)
    el[i] = new int(0);
}
// Undoes udInit: each cell made there must come back exactly once, otherwise freed and init differ
// or a cell is deleted twice.
void udFreeEl(void *, void **el, long n)
{
  counts.freed += n;
  for (long i = 0; i < n; ++i)
    delete static_cast<int *>(el[i]);
}
// Writes the cell as "v" and its number; udFromText skips that first character before parsing, so
// a value survives the way through text.
void udToText(void *, void *e, char *buf, long size)
{
  snprintf(buf, (size_t)size, "v%d", *static_cast<int *>(e));
}
void udFromText(void *, void *e, const char *text)
{
  *static_cast<int *>(e) = atoi(text + 1);
}
t_symbol *lastMessage = nullptr;
long lastArgc = -1;
void udMessage(void *, t_symbol *msg, long argc, t_atom *)
{
  lastMessage = msg;
  lastArgc = argc;
}

} // namespace

TEST(KeloTrack, UserTypeHandlersCoverTheWholeStorage)
{
  KeLoNonNumUserTypeHandlersSt h{};
  h.createData = udCreate;
  h.freeData = udFree;
  h.initElements = udInit;
  h.freeElements = udFreeEl;
  h.toText = udToText;
  h.fromText = udFromText;
  h.message = udMessage;
  t_symbol *cells = unregisteredName("cells");
  int id = keloNonNumUserType_register(cells, &h, sizeof(h));
  ASSERT_GE(id, KELO_NONNUM_USER_FIRST);
  EXPECT_EQ(keloNonNumUserType_getName(id), cells);
  EXPECT_EQ(keloNonNumUserType_getId(cells), id);
  // Starts the counts at zero just before the track is made, so they cover this one track.
  counts = Counts();
  {
    TrackPtr t(keloTrack_createEmptyRing(128, 1, 0, 0, id, 0, 0));
    // All 128 frames and the extra ring frame are initialised at creation, while the size is still
    // 0. An id without an element count in its upper bits has one element per frame.
    EXPECT_EQ(counts.init, 129);
    EXPECT_EQ(counts.createData, 1);
    EXPECT_EQ(keloTrack_hasNonNumericSymbol(t), 1);
    keloTrack_setSize(t, 3);
    keloTrack_setNonNumericSymbol(t, 9, gensym("v42")); // clipped to frame 2
    // The symbol is not stored as such. Setting it parses "v42" into the cell through fromText,
    // and getting it prints the cell through toText and makes a symbol of the text.
    EXPECT_EQ(keloTrack_getNonNumericSymbol(t, 2), gensym("v42"));
    EXPECT_EQ(keloTrack_getNonNumericUserData(t), &counts);
    t_atom args[2] = {};
    // The second argument is a pointer here and a number in the call below; both ways must end in
    // the type's message handler with the message and argument count intact.
    keloTrack_sendNonNumericMessage(t, (void *)nullptr, gensym("connect"), 2, args);
    EXPECT_EQ(lastMessage, gensym("connect"));
    EXPECT_EQ(lastArgc, 2);
    keloTrack_sendNonNumericMessage(t, 3, gensym("disconnect"), 1, args);
    EXPECT_EQ(lastMessage, gensym("disconnect"));
  }
  // Read after the inner scope, whose end released the last reference. Elements are freed over the
  // whole storage, 129, not just the 3 frames in use.
  EXPECT_EQ(counts.freed, 129);
  EXPECT_EQ(counts.freeData, 1);
  // a short table leaves the other handlers null
  int id2 = keloNonNumUserType_register(unregisteredName("short"), &h, 2 * sizeof(void *));
  const KeLoNonNumUserTypeHandlersSt *h2 = keloNonNumUserType_getHandlers(id2);
  ASSERT_NE(h2, nullptr);
  EXPECT_NE(h2->freeData, nullptr);
  EXPECT_EQ(h2->initElements, nullptr);
}

TEST(KeloTrack, UserTypesRegisteredFromManyThreads)
{
  // Writers register distinct names while readers look ids and names up: every
  // registration gets its own id, and each name finds the id it was given.
  constexpr int writers = 4, perWriter = 8;
  std::vector<t_symbol *> names;
  for (int k = 0; k < writers * perWriter; ++k)
    names.push_back(unregisteredName("race-type-" + std::to_string(k)));
  // Types stay registered for the life of the process, so the count is compared with its value
  // before the test and not with a fixed number.
  const int before = keloNonNumUserType_getCount();
  std::vector<int> ids(names.size(), -1);
  std::atomic<bool> done{false};
  std::atomic<long> seen{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      while (!done.load()) {
        const int n = keloNonNumUserType_getCount();
        for (int id = KELO_NONNUM_USER_FIRST; id < KELO_NONNUM_USER_BASE + n; ++id)
          if (keloNonNumUserType_getName(id) != nullptr)
            seen.fetch_add(1);
        // The name may or may not be registered at this moment, so the result is not checked; the
        // call makes a search run while the table grows.
        keloNonNumUserType_getId(names.back());
      }
    });
  std::vector<std::thread> writing;
  for (int w = 0; w < writers; ++w)
    writing.emplace_back([&, w] {
      for (int i = 0; i < perWriter; ++i) {
        // Each writer fills its own eight slots, writer 2 those from 16 to 23, so ids needs no
        // lock.
        const size_t k = static_cast<size_t>(w * perWriter + i);
        ids[k] = keloNonNumUserType_register(names[k], nullptr, 0);
      }
    });
  for (auto &th : writing)
    th.join();
  // Set only after every writer has been joined, which keeps the readers running through all of
  // the registrations.
  done.store(true);
  for (auto &th : threads)
    th.join();
  EXPECT_EQ(keloNonNumUserType_getCount(), before + writers * perWriter);
  std::vector<int> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  // Sorting puts equal ids side by side, so a single pass finds an id that was given to two names.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an id given twice";
  for (size_t k = 0; k < names.size(); ++k) {
    ASSERT_GE(ids[k], KELO_NONNUM_USER_FIRST) << k;
    EXPECT_EQ(keloNonNumUserType_getName(ids[k]), names[k]) << k;
    EXPECT_EQ(keloNonNumUserType_getId(names[k]), ids[k]) << k;
  }
}

TEST(KeloTrack, ClonesAndListeners)
{
  TrackPtr ring(keloTrack_createEmptyRing(128, 1, 1, 2, 0, 1, 0));
  std::vector<float> v(2 * 130);
  std::vector<double> tags(130);
  for (int i = 0; i < 130; ++i) {
    v[2 * i] = (float)i;
    tags[i] = i;
  }
  keloTrack_ringAppend(ring, tags.data(), v.data(), -1, 130, 0);
  keloTrack_changed(ring);
  t_atom val{};
  val.a_type = A_LONG;
  val.a_w.w_long = 5;
  keloTrack_setInfo(ring, gensym("k"), &val);

  // a clone without a ring from a ring track: its own storage, the data in order
  TrackPtr c(keloTrack_cloneModified(ring, 200, 1, 3, 0, 1, 0, -1));
  ASSERT_NE(c.t, nullptr);
  EXPECT_EQ(c->ringSize, -1);
  EXPECT_EQ(keloTrack_getStorageSize(c), 200);
  EXPECT_EQ(c->size, 128);
  EXPECT_EQ(keloTrack_getMatrixElement(c, 0, 0, 0), 2.0f);
  EXPECT_EQ(keloTrack_getMatrixElement(c, 127, 0, 0), 129.0f);
  EXPECT_EQ(keloTrack_getMatrixElement(c, 5, 0, 2), 0.0f);
  EXPECT_EQ(c->timeTags[0], 2.0);
  t_atom got;
  EXPECT_EQ(keloTrack_getInfo(c, gensym("k"), &got), 1);
  EXPECT_EQ(got.a_w.w_long, 5);
  EXPECT_EQ(c->changeFlags & KELO_CHANGED_SAMPLING, KELO_CHANGED_SAMPLING);

  TrackPtr e(keloTrack_cloneEmpty(ring));
  EXPECT_EQ(e->size, 0);
  // An empty clone keeps the layout, including the extra ring frame, and takes none of the frames.
  EXPECT_EQ(keloTrack_getStorageSize(e), 129);
  EXPECT_TRUE(keloTrack_checkKind(e, ring));
  // The clone c has three columns and no ring, so it is not of the ring's kind; e is, although it
  // holds no frames.
  EXPECT_FALSE(keloTrack_checkKind(c, ring));
  EXPECT_FALSE(keloTrack_checkKind(e, nullptr));

  // listeners are called once the track has a place
  struct Seen {
    int calls = 0, flags = 0;
  } seen;
  auto cb = [](void *client, KeLoTrackSt *, int, int, int flags) {
    auto *s = static_cast<Seen *>(client);
    ++s->calls;
    s->flags = flags;
  };
  keloTrack_addListener(e, &seen, cb);
  keloTrack_setInfo(e, gensym("x"), &val);
  keloTrack_changed(e);
  // The change is not lost: its flag stays set and reaches the listener with the first notice
  // after the track gets a place.
  EXPECT_EQ(seen.calls, 0);
  e->bufferIndex = 0;
  e->trackIndex = 0;
  keloTrack_changed(e);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.flags & KELO_CHANGED_INFO, KELO_CHANGED_INFO);
  // A delivered notice clears the flags and the info key, so the next one reports new changes
  // only.
  EXPECT_EQ(e->changeFlags, 0);
  EXPECT_EQ(e->changedInfoKey, nullptr);
  e->notifyHold = 1;
  keloTrack_setSampleRate(e, 10.0);
  keloTrack_changed(e);
  EXPECT_EQ(seen.calls, 1);
  e->notifyHold = 0;
  // Removed while the sampling change is still waiting. The next call is free to notify, and the
  // unchanged count shows that the listener is really gone.
  keloTrack_removeListener(e, &seen);
  keloTrack_changed(e);
  EXPECT_EQ(seen.calls, 1);
  e->bufferIndex = e->trackIndex = -1;

  // info by position
  keloTrack_setInfoAtIndex(c, 0, gensym("renamed"), &val);
  t_symbol *key = nullptr;
  EXPECT_EQ(keloTrack_getInfoAtIndex(c, 0, &key, &got), 1);
  EXPECT_EQ(key, gensym("renamed"));
  // A null key removes the entry at that position, after which the getter finds nothing at 0.
  keloTrack_setInfoAtIndex(c, 0, nullptr, nullptr);
  EXPECT_EQ(keloTrack_getInfoAtIndex(c, 0, &key, &got), 0);
  keloTrack_setInfoAtIndex(c, 3, gensym("none"), &val); // out of range: nothing
  EXPECT_EQ(keloTrack_getInfoAtIndex(c, 0, &key, &got), 0);
}

TEST(KeloTrack, ReferenceCountsFromManyThreads)
{
  KeLoTrackSt *t = keloTrack_createEmpty(0, 1, 1, 0, 0, 0);
  // The reference held here keeps the count from reaching 0 between a thread's retain and release,
  // which would delete the track under the other threads.
  keloTrack_retain(t);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([t] {
      for (int i = 0; i < 20000; ++i) {
        keloTrack_retain(t);
        keloTrack_release(t);
      }
    });
  for (auto &th : threads)
    th.join();
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(keloTrack_release(t), 0); // deleted here
}

namespace {

// Frames of value 0, 1, 2 …: three quarters of a plain track; a ring filled
// and one frame further, so that its head is not storage frame 0.
void fillFrames(KeLoTrackSt *t, bool ring)
{
  for (int i = 0; i < (ring ? t->maxSize + 1 : t->maxSize * 3 / 4); ++i) {
    // The ring's first frame gets -1 and is the one overwritten, so a ring of 200 is left with 0
    // to 199, and logical frame 0 has value 0 in both kinds.
    const float v = static_cast<float>(ring ? i - 1 : i);
    keloTrack_ringAppend(t, nullptr, &v, -1, 1, 0);
    keloTrack_changed(t);
  }
}

} // namespace

// A values block held by a reader on another thread stays, frame for frame,
// as it was through every edit that moves, rotates, reallocates or frees the
// track's frames (the track takes a copy, which gets the edit); appending
// writes to the held block itself. The block is freed by its last holder.
TEST(KeloTrack, HeldValuesOutliveEveryEditThatMovesThem)
{
  // The field moves says whether the edit has to leave a held block alone and work on a copy. Each
  // edit returns the resulting values so that the same function can run on a held and on a free
  // track.
  struct Case {
    const char *name;
    bool ring;
    bool moves;
    std::vector<float> (*edit)(KeLoTrackSt *t); // the track's values after the edit
  };
  const Case cases[] = {
      {"insert in the middle", false, true,
       [](KeLoTrackSt *t) {
         EXPECT_EQ(keloTrack_insert(t, 10, 5, 0.0), 5);
         return column0(t);
       }},
      {"remove", false, true,
       [](KeLoTrackSt *t) {
         EXPECT_EQ(keloTrack_remove(t, 0, 30, 0.0), 30);
         return column0(t);
       }},
      {"copy segment", false, true,
       [](KeLoTrackSt *t) {
         EXPECT_EQ(keloTrack_copySegment(t, 0, 100, 50, 0.0), 50);
         return column0(t);
       }},
      {"capacity grown", false, true,
       [](KeLoTrackSt *t) {
         EXPECT_EQ(keloTrack_setCapacity(t, 100000), 100000);
         return column0(t);
       }},
      {"ring reset", true, true,
       [](KeLoTrackSt *t) {
         keloTrack_resetRingOnly(t);
         EXPECT_EQ(t->ringTail, 0);
         return column0(t);
       }},
      {"appended", false, false,
       [](KeLoTrackSt *t) {
         // The 150 frames leave room for three more in 200, so nothing is reallocated and no frame
         // the holder reads is touched.
         EXPECT_EQ(keloTrack_append(t, 3), 3);
         keloTrack_changed(t);
         return column0(t);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int n = 200;
    KeLoTrackSt *t = c.ring ? keloTrack_createEmptyRing(n, 1, 1, 1, 0, 0, 0)
                            : keloTrack_createEmpty(n, 1, 1, 0, 0, 0);
    keloTrack_retain(t);
    fillFrames(t, c.ring);
    ASSERT_EQ(column0(t)[0], 0.0f);
    // Copies the whole storage, not just the frames in use, so that a stray write past size or
    // into the extra ring frame would show as well.
    const std::vector<float> was(t->mxData, t->mxData + keloTrack_getStorageSize(t));
    // Holding copies nothing: the holder gets the track's own block, and a copy is made only when
    // an edit would disturb it.
    float *held = keloTrack_holdValues(t);
    ASSERT_EQ(held, t->mxData);
    std::vector<float> want = c.edit(t);
    if (c.moves) {
      EXPECT_NE(t->mxData, held) << "the track took a copy";
      EXPECT_EQ(std::vector<float>(held, held + was.size()), was) << "the held block is unchanged";
    } else {
      EXPECT_EQ(t->mxData, held);
    }
    // The copy got the edit: the frames as a track without a holder ends up.
    KeLoTrackSt *free = c.ring ? keloTrack_createEmptyRing(n, 1, 1, 1, 0, 0, 0)
                               : keloTrack_createEmpty(n, 1, 1, 0, 0, 0);
    keloTrack_retain(free);
    fillFrames(free, c.ring);
    // Runs the same edit on a track filled alike but without a holder. Equal values show that the
    // copy took over every frame before the edit was applied.
    EXPECT_EQ(c.edit(free), want);
    EXPECT_EQ(column0(t), want);
    keloTrack_release(free);
    // Freed by the last of the track and the holder, in either order.
    if (c.moves) {
      // The track goes first here, and the block must still be readable through held until
      // keloTrack_releaseValues. The other branch releases in the opposite order.
      keloTrack_release(t);
      EXPECT_EQ(held[was.size() - 1], was.back()) << "held past the track's end";
      keloTrack_releaseValues(held);
    } else {
      keloTrack_releaseValues(held);
      keloTrack_release(t);
    }
  }
}
