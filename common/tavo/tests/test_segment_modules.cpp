// Segment statistics, onset and list segmentation, chop, gate, column and
// per-frame statistics modules.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "TaVoTestSupport.h"
#include "tavo/TaVoModules.h"
#include "testing/wait.h"

using tavotest::Recorder;
using tavotest::RecordingParent;

namespace {

// Sends one frame with weight 1. The size passed on is the whole frame, columns times rows, so a 2
// x 3 frame is given as six values in row order. An empty frame goes out as a null pointer with
// size 0.
int feed(TaVo &m, std::vector<float> frame, double time)
{
  return m.frames(time, 1.0, frame.empty() ? nullptr : frame.data(),
                  static_cast<unsigned int>(frame.size()), 1);
}

} // namespace

TEST(SegmentStatistics, PopulationDeviationsMeansAndLabels)
{
  Recorder r;
  TaVoSegStd std2(nullptr, &r);
  std2.streamAttributes(false, 100, 0, 3, 1, nullptr, false, 0, 1);
  EXPECT_EQ(r.sa.dims[0], 3u);
  EXPECT_EQ(r.labels_, (std::vector<std::string>{"StdDev", "StdDev", "StdDev"}));
  // The second argument of segment tells a start from an end; frames fed in between belong to the
  // segment.
  std2.segment(0, true);
  for (int i = 1; i <= 4; ++i)
    feed(std2, {static_cast<float>(i), static_cast<float>(2 * i), 0.1f}, 10.0 * i);
  std2.segment(50, false);
  ASSERT_EQ(r.received.size(), 1u);
  // The values 1 to 4 deviate from 2.5 by squares adding to 5, and 5 / 4 = 1.25 divides by the
  // count, not by the count less one. Doubling the values makes the variance 4 times as large, 5.
  EXPECT_EQ(r.received[0][0], std::sqrt(1.25f));
  EXPECT_EQ(r.received[0][1], std::sqrt(5.0f));
  // Rounding of 0.1f could push a computed variance just below zero, whose root would be a NaN.
  EXPECT_EQ(r.received[0][2], 0.0f); // a constant column, never a NaN
  // A segment's result appears when it ends but is tagged with its start.
  EXPECT_EQ(r.times[0], 0.0);
  EXPECT_EQ(r.weights[0], 0.0);

  // Duration first, then min and max grouped by column; finalize closes the open segment.
  Recorder d;
  // The three true flags give this instance its duration, minimum and maximum.
  TaVoTemporalModeling<true, true, false, false, true> mm(nullptr, &d);
  const char *labels[2] = {"a", "b"};
  mm.streamAttributes(false, 100, 0, 2, 1, labels, false, 0, 1);
  EXPECT_EQ(d.labels_, (std::vector<std::string>{"Duration", "aMin", "aMax", "bMin", "bMax"}));
  mm.segment(100, true);
  feed(mm, {3, -1}, 110);
  feed(mm, {5, -4}, 120);
  mm.finalize(160);
  ASSERT_EQ(d.received.size(), 1u);
  // The duration is 160 - 100 = 60, measured to the finalize time and not to the last frame at
  // 120.
  EXPECT_EQ(d.received[0], (std::vector<float>{60, 3, 5, -4, -1}));
  EXPECT_EQ(d.times[0], 100.0);
  // The closing result goes out first, then finalize itself is passed on.
  EXPECT_EQ(d.calls.back(), "finalize");
  // finalize with nothing open outputs nothing.
  mm.finalize(200);
  EXPECT_EQ(d.received.size(), 1u);
}

TEST(SegmentStatistics, MarkersColumnsAndSegmentCalls)
{
  Recorder r;
  TaVoSegMarker marker(nullptr, &r);
  marker.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1);
  // Markers carry no values, so the stream is described as 0 x 0.
  EXPECT_EQ(r.sa.dims[0], 0u);
  EXPECT_EQ(r.sa.dims[1], 0u);
  marker.segment(10, true);
  marker.segment(20, false);
  marker.segment(30, true);
  // Starts and ends each give a marker here, even a start that follows an end.
  ASSERT_EQ(r.received.size(), 3u);
  EXPECT_EQ(r.times, (std::vector<double>{10, 20, 30}));
  for (auto &f : r.received)
    EXPECT_TRUE(f.empty());

  // "columns" 2 and "b" on labels a, b, c; two starts close the first segment.
  Recorder m;
  TaVoSegMean mean(nullptr, &m);
  // Columns may be given by index or by label, and the output keeps the order of the list, not
  // that of the input.
  mean.columnsAttr.set(0u, 2);
  mean.columnsAttr.set(1u, "b");
  const char *labels[3] = {"a", "b", "c"};
  mean.streamAttributes(false, 100, 0, 3, 1, labels, false, 0, 1);
  EXPECT_EQ(m.labels_, (std::vector<std::string>{"cMean", "bMean"}));
  feed(mean, {9, 9, 9}, 0); // ignored: no segment yet
  mean.segment(0, true);
  feed(mean, {1, 2, 3}, 10);
  feed(mean, {1, 4, 5}, 20);
  mean.segment(30, true);
  ASSERT_EQ(m.received.size(), 1u);
  // Column c has the mean (3 + 5) / 2 = 4 and b has (2 + 4) / 2 = 3; the frame of nines before the
  // start does not count.
  EXPECT_EQ(m.received[0], (std::vector<float>{4, 3}));
  // A segment without frames repeats the previous values.
  mean.segment(40, false);
  ASSERT_EQ(m.received.size(), 2u);
  EXPECT_EQ(m.received[1], (std::vector<float>{4, 3}));

  Recorder u;
  TaVoSegDuration dur(nullptr, &u);
  dur.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  EXPECT_EQ(u.labels_, (std::vector<std::string>{"Duration"}));
}

TEST(SegmentMedianAndFirst, MediansAndFirstFrames)
{
  RecordingParent parent;
  Recorder r;
  TaVoSegMedian med(&parent, &r);
  med.columnsAttr.set(0u, 2);
  med.columnsAttr.set(1u, 0);
  const char *labels[3] = {"a", "b", "c"};
  med.streamAttributes(false, 100, 0, 3, 1, labels, false, 0, 1);
  EXPECT_EQ(r.labels_, (std::vector<std::string>{"cMedian", "aMedian"}));
  med.segment(0, true);
  for (float v : {1.f, 4.f, 2.f, 8.f})
    feed(med, {v, 0, 10 * v}, 0);
  med.segment(100, false);
  ASSERT_EQ(r.received.size(), 1u);
  // With an even count the two middle values are averaged: 2 and 4 give 3, and column c, ten times
  // as large, gives 30. The result follows the column list, c before a.
  EXPECT_EQ(r.received[0], (std::vector<float>{30, 3}));
  // Unlike the mean above, the median does not repeat its last result for an end without frames.
  med.segment(200, false); // no frames: nothing
  EXPECT_EQ(r.received.size(), 1u);

  // 100 Hz and 5000 ms: a ring of 500 rows, the warning at the 500th row.
  TaVoSegMedian big(&parent, &r);
  big.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  big.segment(0, true);
  for (int i = 0; i < 499; ++i)
    feed(big, {static_cast<float>(i)}, 0);
  // The parent is shared with the first module, so this also shows that the run above gave no
  // warning.
  EXPECT_TRUE(parent.warnings.empty());
  feed(big, {0}, 0);
  ASSERT_EQ(parent.warnings.size(), 1u);
  EXPECT_EQ(parent.warnings[0], "tavo.segmedian: buffer is full, discarding older values");

  Recorder f;
  TaVoSegFirst first(nullptr, &f);
  first.numframesAttr.set(0u, 3);
  first.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  first.segment(0, true);
  for (int i = 1; i <= 5; ++i)
    feed(first, {static_cast<float>(i)}, 10.0 * i);
  // The first three frames have come out with the segment still open; frames 4 and 5 are dropped.
  ASSERT_EQ(f.received.size(), 3u);
  EXPECT_EQ(f.received[2][0], 3.0f);
  // A start during an open segment begins a new count, so the next two frames pass too.
  first.segment(100, true);
  feed(first, {7}, 110);
  feed(first, {8}, 120);
  first.finalize(200);
  // Three frames from the first segment and two from the second; finalize does not have to add a
  // third.
  ASSERT_EQ(f.received.size(), 5u);
  EXPECT_EQ(f.received[4][0], 8.0f);
}

TEST(Onseg, MarkersAtJumpsMaxSizeAndBounds)
{
  Recorder r;
  TaVoOnseg on(nullptr, &r);
  on.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  // With no statistics switched on the output is a stream of markers without values.
  EXPECT_EQ(r.sa.dims[0], 0u);
  // The first frame at -74 is above -75, the initial medians being -80.
  std::vector<float> level{-74, -74, -74, -74, -74, -60, -60, -60};
  for (size_t i = 0; i < level.size(); ++i)
    feed(on, {level[i]}, 10.0 * i);
  // The markers belong to the frames at 0 and 50 ms. The level staying at -74 in between, and at
  // -60 afterwards, gives no further one.
  ASSERT_EQ(r.times.size(), 2u);
  EXPECT_DOUBLE_EQ(r.times[0], -10.0);
  EXPECT_DOUBLE_EQ(r.times[1], 50.0 - 10.0); // one frame period before the jump

  Recorder m;
  TaVoOnseg quiet(nullptr, &m);
  // The level stays at -100, below the medians' start of -80, so no jump explains these markers.
  // The maximum size of 1000 ms does: they lie 1000 ms apart, and the next would need a frame at
  // 3000, past the last at 2990.
  quiet.maxsizeAttr.set(0u, 1000.0);
  quiet.offthreshAttr.set(0u, -120.0);
  quiet.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  for (int i = 0; i < 300; ++i)
    feed(quiet, {-100}, 10.0 * i);
  ASSERT_EQ(m.times.size(), 3u);
  EXPECT_DOUBLE_EQ(m.times[0], -10.0);
  EXPECT_DOUBLE_EQ(m.times[1], 990.0);
  EXPECT_DOUBLE_EQ(m.times[2], 1990.0);

  // Onset columns beyond the frame width are refused, never read.
  RecordingParent parent;
  TaVoOnseg bad(&parent, &r);
  // Column 5 would still fall inside the six values of a 3 x 2 frame, but the limit is the width
  // of 3.
  bad.colindexAttr.set(0u, 5);
  EXPECT_EQ(bad.streamAttributes(false, 100, 0, 3, 2, nullptr, false, 0, 1), -1);
  ASSERT_EQ(parent.errors.size(), 1u);
  EXPECT_EQ(parent.errors[0], "column index/number out of bounds");
  // A frame sent after the refused description is accepted without an error.
  EXPECT_EQ(feed(bad, {1, 2, 3, 4, 5, 6}, 0), 0);
}

TEST(Onseg, StatisticsSegmentsAndDurationThreshold)
{
  Recorder r;
  TaVoOnseg on(nullptr, &r);
  on.durationAttr.set(0u, 1);
  on.meanAttr.set(0u, 1);
  const char *labels[1] = {"Loud"};
  on.streamAttributes(false, 100, 0, 1, 1, labels, false, 0, 1);
  EXPECT_EQ(r.labels_, (std::vector<std::string>{"Duration", "LoudMean"}));
  std::vector<float> level{-90, -90, -20, -20, -20, -90, -90};
  for (size_t i = 0; i < level.size(); ++i)
    feed(on, {level[i]}, 10.0 * i);
  ASSERT_EQ(r.received.size(), 1u);
  EXPECT_DOUBLE_EQ(r.times[0], 20.0 - 10.0);
  // The jump comes with the frame at 20 ms and the drop with the one at 50 ms, 30 ms later.
  EXPECT_FLOAT_EQ(r.received[0][0], 30.0f);
  // Neither the quiet frames before the jump nor the one that closes the segment enters the mean.
  EXPECT_FLOAT_EQ(r.received[0][1], -20.0f);
}

TEST(Segment, ListedTimesAndOnsets)
{
  ListSegmenter l;
  // The time 500 is smaller than the 1000 before it and is dropped. A missing duration runs to the
  // next kept time, 3000 - 1000 = 2000, and the last segment has no limit.
  l.settimes({1000, 500, 3000}, {});
  EXPECT_EQ(l.segtimes, (std::vector<double>{1000, 3000}));
  EXPECT_EQ(l.segdurations[0], 2000.0);
  EXPECT_EQ(l.segdurations[1], DBL_MAX);

  Recorder r;
  TaVoSegment seg(nullptr, &r);
  seg.segtimesAttr.set(0u, 0.0);
  seg.segtimesAttr.set(1u, 1000.0);
  // Just the first segment has a duration, so it ends at 200; the second, from 1000, is still open
  // after the last frame at 1190.
  seg.segdurationsAttr.set(0u, 200.0);
  seg.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  for (int i = 0; i < 120; ++i)
    feed(seg, {0}, 10.0 * i);
  std::vector<std::string> segs;
  std::vector<double> segTimes;
  // The recorder logs calls of other kinds too, so the segment calls are picked out by their
  // prefix.
  for (size_t i = 0; i < r.calls.size(); ++i)
    if (r.calls[i].rfind("segment", 0) == 0)
      segs.push_back(r.calls[i]);
  EXPECT_EQ(segs, (std::vector<std::string>{"segment start", "segment end", "segment start"}));
  // Segmentation does not filter here: frames between the segments pass as well.
  EXPECT_EQ(r.received.size(), 120u);

  // Output off: an empty frame per input frame with the input time.
  Recorder o;
  TaVoSegment off(nullptr, &o);
  off.outputmodeAttr.set("off");
  off.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1);
  EXPECT_EQ(o.sa.dims[0], 0u);
  feed(off, {1, 2}, 40);
  ASSERT_EQ(o.received.size(), 1u);
  EXPECT_TRUE(o.received[0].empty());
  EXPECT_EQ(o.times.back(), 40.0);
}

TEST(Chop, DefaultsAtOneHundredHertzAndListedSegments)
{
  Recorder r;
  TaVoChop chop(nullptr, &r);
  chop.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  for (int i = 0; i <= 49; ++i)
    feed(chop, {static_cast<float>(i)}, 10.0 * i);
  ASSERT_EQ(r.received.size(), 2u);
  EXPECT_EQ(r.times[0], 0.0);
  EXPECT_FLOAT_EQ(r.received[0][0], 12.0f); // mean of the frames 0 ... 240 ms
  // The second segment starts at 242, off the 10 ms frame grid: the start moves on by the segment
  // length and is not rounded to a frame time.
  EXPECT_EQ(r.times[1], 242.0);

  Recorder l;
  TaVoChop listed(nullptr, &l);
  listed.durationAttr.set(0u, 1);
  listed.segtimesAttr.set(0u, 1000.0);
  listed.segtimesAttr.set(1u, 3000.0);
  listed.segdurationsAttr.set(0u, 500.0);
  listed.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  // The ones fill the frames from 1000 to 1490 ms. A mean of exactly 1 shows that the frame at the
  // start counts and the one at 1500 does not.
  for (int i = 0; i < 400; ++i)
    feed(listed, {i >= 100 && i < 150 ? 1.0f : 5.0f}, 10.0 * i);
  ASSERT_EQ(l.received.size(), 1u);
  EXPECT_EQ(l.times[0], 1000.0);
  EXPECT_EQ(l.received[0], (std::vector<float>{500, 1}));
  // The segment at 3000 has no listed duration, so it stays open until finalize, 4000 - 3000 =
  // 1000 ms.
  listed.finalize(4000);
  ASSERT_EQ(l.received.size(), 2u);
  EXPECT_EQ(l.times[1], 3000.0);
  EXPECT_EQ(l.received[1][0], 1000.0f);
}

TEST(Gate, OpensHoldsAndCloses)
{
  Recorder r;
  TaVoGate gate(nullptr, &r);
  gate.durationAttr.set(0u, 1);
  gate.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  EXPECT_EQ(r.labels_, (std::vector<std::string>{"Duration"}));
  feed(gate, {-90}, 0);
  feed(gate, {-10}, 100);
  // The level has dropped by 40 but the gate stays open; -85 then closes it.
  feed(gate, {-50}, 200);
  EXPECT_TRUE(r.received.empty());
  feed(gate, {-85}, 300);
  ASSERT_EQ(r.received.size(), 1u);
  // From the opening frame at 100 to the closing one at 300. The tag is one frame period before
  // the opening.
  EXPECT_EQ(r.received[0], (std::vector<float>{200}));
  EXPECT_DOUBLE_EQ(r.times[0], 100.0 - 10.0);

  // Marker mode: a level held above the threshold triggers every mininter.
  Recorder m;
  TaVoGate markers(nullptr, &m);
  // Index -1 takes the last column, whose level is 0; the first, at -100, would not open the gate.
  markers.colindexAttr.set(0u, -1);
  markers.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1);
  for (int i = 0; i < 11; ++i)
    feed(markers, {-100, 0}, 10.0 * i);
  // The frames at 50 and 100 ms trigger, each tagged 10 ms earlier. The loud frame at 0 does not,
  // being too close to the assumed onset at 0.
  EXPECT_EQ(m.times, (std::vector<double>{40, 90})); // the last onset time starts at 0
}

// A negative column index counts from the end of the frame, once around per
// frame width, and a frame's work does not grow with the index's magnitude.
TEST(Gate, NegativeColumnIndexWrapsInConstantWork)
{
  struct Case {
    int colindex;
    float column; // of a frame of 3, worked out by hand
  };
  // With 3 columns, -4 + 6 = 2. 2147483647 is a multiple of 3 plus 1, so its negative acts as -1,
  // column 2; INT_MIN acts as -2, column 1, and has no positive counterpart in an int.
  for (const Case &c :
       {Case{-1, 2}, Case{-3, 0}, Case{-4, 2}, Case{-2147483647, 2}, Case{INT_MIN, 1}}) {
    Recorder r;
    TaVoGate gate(nullptr, &r);
    gate.colindexAttr.set(0u, c.colindex);
    gate.numcolsAttr.set(0u, 1);
    gate.durationAttr.set(0u, 1);
    gate.streamAttributes(false, 100, 0, 3, 1, nullptr, false, 0, 1);
    std::vector<float> loud(3, -90.0f);
    // One column alone is loud, so a segment comes out if the gate reads exactly that column.
    loud[static_cast<size_t>(c.column)] = -10.0f;
    feed(gate, {-90, -90, -90}, 0);
    feed(gate, loud, 100);
    feed(gate, {-90, -90, -90}, 200);
    EXPECT_EQ(r.received.size(), 1u) << c.colindex;
  }

  // Counted one step per column, each of these frames took 2^31 steps.
  Recorder r;
  TaVoGate gate(nullptr, &r);
  gate.colindexAttr.set(0u, INT_MIN);
  gate.streamAttributes(false, 100, 0, 1, 1, nullptr, false, 0, 1);
  std::vector<float> frames(8, -90.0f);
  // Processor time, which a busy machine does not stretch.
  EXPECT_LT(tavotest::cpuSecondsOf([&] {
              // Eight frames at 2^31 steps would be about 17 thousand million steps, far from the
              // limit of 3 seconds.
              gate.frames(0, 1.0, frames.data(), 1, static_cast<unsigned int>(frames.size()));
            }),
            3.0);
}

TEST(Columns, SelectConstAndIndex)
{
  Recorder r;
  TaVoSelect sel(nullptr, &r);
  // A label picks all columns that carry it, so "b" gives two, followed by column 0.
  sel.columnsAttr.set(0u, "b");
  sel.columnsAttr.set(1u, 0);
  const char *labels[3] = {"a", "b", "b"};
  sel.streamAttributes(false, 100, 0, 3, 1, labels, false, 0, 1);
  EXPECT_EQ(r.labels_, (std::vector<std::string>{"b", "b", "a"}));
  feed(sel, {10, 11, 12}, 0);
  EXPECT_EQ(r.received.back(), (std::vector<float>{11, 12, 10}));
  // Invalid entries only: every column. Rows: the second row of a 2 x 3 frame.
  TaVoSelect rows(nullptr, &r);
  rows.columnsAttr.set(0u, 5);
  rows.columnsAttr.set(1u, -1);
  rows.rowsAttr.set(0u, 1);
  // Two columns by three rows: row 1 holds the third and fourth values.
  rows.streamAttributes(false, 100, 0, 2, 3, nullptr, false, 0, 1);
  EXPECT_EQ(r.sa.dims[0], 2u);
  EXPECT_EQ(r.sa.dims[1], 1u);
  feed(rows, {1, 2, 3, 4, 5, 6}, 0);
  EXPECT_EQ(r.received.back(), (std::vector<float>{3, 4}));
  // More frames than described go out without overrunning.
  std::vector<float> three{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  EXPECT_EQ(rows.frames(0, 1, three.data(), 6, 3), 0);

  Recorder c;
  TaVoConst k(nullptr, &c);
  k.valueAttr.set(0u, 1.0);
  k.valueAttr.set(1u, 2.0);
  k.nameAttr.set(0u, "x");
  const char *two[2] = {"a", "b"};
  k.streamAttributes(false, 100, 0, 2, 1, two, false, 0, 1);
  EXPECT_EQ(c.sa.dims[0], 4u);
  // One name for two added columns: the second falls back to "Constant".
  EXPECT_EQ(c.labels_, (std::vector<std::string>{"a", "b", "x", "Constant"}));
  feed(k, {7, 8}, 0);
  EXPECT_EQ(c.received.back(), (std::vector<float>{7, 8, 1, 2}));
  // The stream is not described again, so the output stays four columns wide.
  k.valueAttr.set(5u, 9.0); // more values than added columns: read only what fits
  std::vector<float> frames2{1, 2, 3, 4};
  const size_t before = c.received.size();
  EXPECT_EQ(k.frames(0, 1, frames2.data(), 2, 2), 0);
  ASSERT_EQ(c.received.size(), before + 2); // one frame per call, as described
  EXPECT_EQ(c.received.back(), (std::vector<float>{3, 4, 1, 2}));

  Recorder x;
  TaVoIndex idx(nullptr, &x);
  // The index is added as a column after the input and steps by 2 per row, not per frame: 10 and
  // 12, then 14 and 16.
  idx.startAttr.set(0u, 10);
  idx.incrAttr.set(0u, 2);
  idx.streamAttributes(false, 100, 0, 1, 2, nullptr, false, 0, 1);
  feed(idx, {5, 6}, 0);
  feed(idx, {7, 8}, 10);
  EXPECT_EQ(x.received[0], (std::vector<float>{5, 10, 6, 12}));
  EXPECT_EQ(x.received[1], (std::vector<float>{7, 14, 8, 16}));
  // More frames than described go out one described block at a time, the
  // index running on across them.
  std::vector<float> rowsOfThree{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(idx.frames(20, 1, rowsOfThree.data(), 2, 3), 0);
  ASSERT_EQ(x.received.size(), 5u);
  EXPECT_EQ(x.received[2], (std::vector<float>{1, 18, 2, 20}));
  EXPECT_EQ(x.received[3], (std::vector<float>{3, 22, 4, 24}));
  EXPECT_EQ(x.received[4], (std::vector<float>{5, 26, 6, 28}));
}

TEST(PerFrame, MedianNormRmsThru)
{
  Recorder r;
  TaVoMedian med(nullptr, &r);
  med.sizeAttr.set(0u, 3);
  med.streamAttributes(false, 100, 100, 1, 1, nullptr, false, 0, 1);
  // A window of 3 is centred one frame back, and one period at 100 Hz is 10 ms.
  EXPECT_DOUBLE_EQ(r.sa.offset, 90.0);
  for (float v : {1.f, 5.f, 2.f, 8.f})
    feed(med, {v}, 0);
  ASSERT_EQ(r.received.size(), 4u);
  // Output starts at once on a window still filling: 1, then the mean of 1 and 5. Then come the
  // medians of {1, 5, 2} and {5, 2, 8}.
  const float want[4] = {1, 3, 2, 5};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(r.received[i][0], want[i]);
  med.reset();
  feed(med, {42}, 0);
  // With the old values 2 and 8 kept, the median would be 8.
  EXPECT_EQ(r.received.back()[0], 42.0f);

  struct NormCase {
    bool scaled;
    float powexp, want;
  };
  // 9 + 16 = 25, and 25^0.5 = 5. Size scaling divides after the power, 5 / 2 = 2.5; dividing first
  // would give about 3.54.
  for (const NormCase &c :
       {NormCase{false, 0.5f, 5}, NormCase{true, 0.5f, 2.5f}, NormCase{false, 1.0f, 25}}) {
    Recorder n;
    TaVoNorm norm(nullptr, &n);
    norm.sizescaledAttr.set(0u, c.scaled ? 1 : 0);
    norm.powexpAttr.set(0u, static_cast<double>(c.powexp));
    norm.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1);
    feed(norm, {3, 4}, 0);
    EXPECT_FLOAT_EQ(n.received[0][0], c.want);
  }

  Recorder s;
  TaVoRms rms(nullptr, &s);
  rms.streamAttributes(false, 100, 0, 2, 1, nullptr, false, 0, 1);
  EXPECT_EQ(s.labels_, (std::vector<std::string>{"Rms"}));
  feed(rms, {3, 4}, 0);
  // Here the division comes before the root: 25 / 2 = 12.5.
  EXPECT_EQ(s.received[0][0], static_cast<float>(std::sqrt(12.5)));

  Recorder t;
  TaVoThru thru(nullptr, &t);
  const char *labels[2] = {"p", "q"};
  thru.streamAttributes(true, 50, 3, 2, 1, labels, true, 7, 4);
  // The variable-size flag and the labels reach the receiver unchanged.
  EXPECT_TRUE(t.sa.hasVarSize);
  EXPECT_EQ(t.labels_, (std::vector<std::string>{"p", "q"}));
}
