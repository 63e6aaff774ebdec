// The traces view: columns and depth, value colours, ruler steps, drawing of
// non-finite segments, range selection and the drags of values and
// thicknesses.
#include <algorithm>
#include <cmath>

#include "frame_selections.h"
#include "scatter_fixture.h"

using namespace scattertest;

namespace {
struct Traces : ScatterFixture {
  // A track of `rows` traces per frame and the named columns; frame f, row
  // r holds values[(f * rows + r) * cols + k].
  KeLoTrackSt *track(std::initializer_list<const char *> names, int rows, int frames,
                     const std::vector<float> &values, bool tagged = false)
  {
    KeLoTrackSt *t = ikelotest::makeTrack(
        {std::max(256, frames), rows, (int)names.size(), 0, tagged}, frames, values);
    columns(add(t, "traces"), names);
    return t;
  }
  static float at(KeLoTrackSt *t, int frame, int row, int col)
  {
    return t->mxData[((size_t)frame * t->mxRows + row) * t->mxCols + col];
  }
};
} // namespace

TEST_F(Traces, WithoutAColourColumnTheDepthIsZeroToOne)
{
  TracesEditor &e = traces(track({"value"}, 1, 3, {5, 6, 7}));
  double lo = -9, hi = -9;
  e.getDepth(&lo, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
  EXPECT_EQ(e.getColorColumn(), -1);
  EXPECT_EQ(e.getShape(), "lines");
  EXPECT_EQ(e.getColorMode(), "rainbow");
  EXPECT_TRUE(e.getConfigAsString().startsWith("interface traces, "));
}

TEST_F(Traces, ForegroundModeWithDepthMinusOneToZero)
{
  TracesEditor &e = traces(track({"value", "color"}, 1, 2, {1, -1, 2, 0}));
  e.setColorMode("fgcolor");
  e.setDepth({-1.0, 0.0});
  EXPECT_FALSE(e.isDepthAutomatic());
  EXPECT_NEAR(e.traces_valuecolor(-0.25, nullptr).getFloatAlpha(), 0.75f, 1.0f / 255.0f);
  e.setColorMode("all_colors");
  EXPECT_EQ(e.getColorModeIndex(), 0);
  EXPECT_EQ(e.getColorMode(), "rainbow");
}

// A selection set from the times of its frames selects those frames.
TEST_F(Traces, BoundsAtTheFramesTimesSelectThoseFrames)
{
  TracesEditor &e = traces(track({"value"}, 1, 3, {5, 6, 7}));
  EXPECT_EQ(frametest::framesMissed([&](int k, int n, double step, double offset) {
              e.setStep(step);
              e.setOffset(offset);
              e.setSelectionBounds(k * step + offset, n * step);
              return std::make_pair(e.getSelectionBegin(), e.getSelectionEnd());
            }),
            0);
}

TEST_F(Traces, MajorStepsOfTheValueRuler)
{
  struct Case {
    double range, step;
  };
  for (const Case &c : {Case{37, 2}, Case{80, 10}, Case{0.05, 0.01}, Case{0, 1}})
    EXPECT_DOUBLE_EQ(TracesEditor::majorStep(c.range), c.step) << c.range;
}

TEST_F(Traces, ANaNSegmentIsNotDrawnTheOtherTracesAre)
{
  // Three frames at times 0, 1, 2 over 100 pixels; trace 0 at 20 with a NaN
  // in frame 1, trace 1 at 70.
  view.domainMax = 2.0;
  KeLoTrackSt *t = track({"value"}, 2, 3, {20, 70, NAN, 70, 20, 70});
  TracesEditor &e = traces(t);
  const juce::Image img = shot(e, "traces_nan");
  EXPECT_EQ(inked(img, {5, 75, 90, 10}), 0) << "trace 0 has no drawable segment";
  EXPECT_GT(inked(img, {5, 28, 90, 4}), 80) << "trace 1 runs the whole way";
}

TEST_F(Traces, TheReductionPerPixelDrawsEveryTrace)
{
  // 2000 frames on 100 pixels: 20 frames per pixel; trace 1 must show too.
  std::vector<float> v;
  for (int f = 0; f < 2000; ++f)
    v.insert(v.end(), {20, 70});
  view.domainMax = 2000.0;
  TracesEditor &e = traces(track({"value"}, 2, 2000, v));
  const juce::Image img = shot(e, "traces_reduced");
  EXPECT_GT(inked(img, {5, 78, 90, 4}), 80);
  EXPECT_GT(inked(img, {5, 28, 90, 4}), 80);
}

TEST_F(Traces, AReleaseBetweenFramesSnapsOutwardsToTheirTimes)
{
  // Frames at 0, 10, 20, 30 ms on 1000 pixels of 100 ms: 10 pixels per ms.
  KeLoTrackSt *t = track({"value"}, 1, 4, {90, 90, 90, 90}, true);
  ikelotest::setTimes(t, {0, 10, 20, 30});
  TracesEditor &e = traces(t, 1000, 100);
  e.startDragging(123, 50, 0, 0, false, false);
  ASSERT_TRUE(e.isSelecting()) << "no trace at value 50";
  e.setSelectionRect(123, 50, 27, 0);
  EXPECT_NEAR(e.getSelectionBegin(), 12.3, 1e-9);
  EXPECT_NEAR(e.getSelectionEnd(), 15.0, 1e-9);
  e.endSelecting();
  EXPECT_EQ(e.getSelectionBegin(), 10.0);
  EXPECT_EQ(e.getSelectionEnd(), 20.0);
}

TEST_F(Traces, SelectionsAsRangesAndAsLists)
{
  TracesEditor &e = traces(track({"value"}, 1, 12, std::vector<float>(12, 1)));
  e.setSelection(array({3, 9}), true);
  EXPECT_EQ(e.getSelection(), array({3, 9}));
  e.setSelection(array({4}), false);
  EXPECT_EQ(e.getSelectionBegin(), 4.0);
  EXPECT_TRUE(e.getSelection().isEmpty());
}

TEST_F(Traces, AThicknessDragMovesTheLowerEdge)
{
  // Value 50, thickness 20 on a 100-pixel view of 0 .. 100 (pixel 100 - v):
  // a drag of 5 pixels down moves the lower edge 40 by -5 pixels, from pixel
  // 60 to 55, that is to 45, and the thickness becomes (50 - 45) * 2.
  view.domainMax = 4.0;
  KeLoTrackSt *t = track({"value", "thickness"}, 1, 4, {50, 20, 50, 20, 50, 20, 50, 20});
  TracesEditor &e = traces(t);
  e.commandAltInteraction(30, 50, false);
  ASSERT_TRUE(e.isMovingSelection());
  ASSERT_TRUE(e.isThicknessDragMode());
  e.dragSelection(30, 50, 0, 5, false, true);
  EXPECT_FLOAT_EQ(at(t, 1, 0, 1), 10.0f);
  EXPECT_FLOAT_EQ(at(t, 0, 0, 1), 20.0f) << "only the pressed frame";
  EXPECT_FLOAT_EQ(at(t, 1, 0, 0), 50.0f) << "the value stays";
  e.endMovingSelection();
  EXPECT_FALSE(e.isThicknessDragMode());
}

TEST_F(Traces, ATraceWithoutThicknessIsHitNearItsLine)
{
  view.domainMax = 4.0;
  TracesEditor &e = traces(track({"value"}, 1, 4, {50, 50, 50, 50}));
  double t0 = 0, t1 = 0;
  // The line of value 50 lies on pixel row 50: hit within 3 pixels of it.
  for (int y : {47, 50, 52, 53})
    EXPECT_EQ(e.getTraceAt(e.getObject(), 30, y, &t0, &t1), 1) << y;
  for (int y : {46, 54, 55})
    EXPECT_EQ(e.getTraceAt(e.getObject(), 30, y, &t0, &t1), -1) << y;
}

TEST_F(Traces, ATimeTaggedValueDragWritesEveryTraceOfTheSelectedFrames)
{
  KeLoTrackSt *t = track({"value"}, 2, 4, {40, 60, 40, 60, 40, 60, 40, 60}, true);
  ikelotest::setTimes(t, {0, 25, 50, 75});
  TracesEditor &e = traces(t);
  // A press on trace 0 (value 40, pixel 60) in frame 1 selects 25 .. 50.
  e.startDragging(30, 60, 0, 0, false, false);
  ASSERT_TRUE(e.isMovingSelection());
  EXPECT_EQ(e.getSelectionBegin(), 25.0);
  EXPECT_EQ(e.getSelectionEnd(), 50.0);
  e.dragSelection(30, 60, 0, -10, false, false);
  EXPECT_FLOAT_EQ(at(t, 1, 0, 0), 50.0f);
  EXPECT_FLOAT_EQ(at(t, 1, 1, 0), 70.0f) << "the second trace through its row";
  EXPECT_FLOAT_EQ(at(t, 0, 0, 0), 40.0f);
  EXPECT_FLOAT_EQ(at(t, 2, 0, 0), 40.0f);
  EXPECT_EQ(keloTrack_getTimeTag(t, 1), 25.0);
}

TEST_F(Traces, SelectionsAndColumnsBeyondTheTrackWriteNothingOutside)
{
  view.domainMax = 4.0;
  KeLoTrackSt *t = track({"value"}, 1, 4, {50, 50, 50, 50});
  TracesEditor &e = traces(t);
  e.startDragging(30, 50, 0, 0, false, false);
  ASSERT_TRUE(e.isMovingSelection());
  e.setSelection(array({0, 1000}), true);
  e.dragSelection(30, 50, 0, -10, false, false);
  for (int f = 0; f < 4; ++f)
    EXPECT_FLOAT_EQ(at(t, f, 0, 0), 60.0f) << f;
  e.endMovingSelection();
  juce::StringArray names;
  names.add("-");
  ASSERT_TRUE(e.setParameterColumnNames(names, array({1000})));
  e.startDragging(30, 40, 0, 0, false, false);
  e.dragSelection(30, 40, 0, -10, false, false);
  for (int f = 0; f < 4; ++f)
    EXPECT_FLOAT_EQ(at(t, f, 0, 0), 70.0f) << "a value column beyond the frame is column 0";
  EXPECT_EQ(t->size, 4);
}
