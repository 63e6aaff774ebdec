// The editor container's mouse dispatch and the tools it hands editor events
// to, against the recording editor: targets, results, relative drags, wheel
// and hover routing, and the editor operations each tool calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "keloeditor/container/editor_tools.h"
#include "rig/container_rig.h"

namespace {

using rig::ContainerTest;
using rig::mods;

// Two juxtaposed views filling a 300 x 200 container without chrome: view 0
// spans y 0 to 99, the bar 99 to 101, view 1 101 to 200.
class MouseTest : public ContainerTest {
protected:
  // The base SetUp runs first because the lines after it already use the container. Chrome is
  // stripped before the bounds are set, so the two views and their bar share the full 200 pixels
  // of height; the pixel positions in the tests below depend on that.
  void SetUp() override
  {
    ContainerTest::SetUp();
    bareChrome();
    container->setBounds(0, 0, 300, 200);
    views = makeViews(2, DrelTypes::layout_juxtaposed, {300.0, 300.0});
    container->updateContainer(true, false);
    // Anything reported while the fixture was built is dropped here, so a test that counts calls
    // or expects none sees what its own steps caused.
    listener.calls.clear();
  }
  // Matches a whole recorded operation, arguments included, whereas the editor's count is given
  // just the operation's name in these tests.
  bool has(rig::RecordingWaveEditor *v, const std::string &op)
  {
    return std::find(v->ops.begin(), v->ops.end(), op) != v->ops.end();
  }
  // Keeps the mouse reports in the order they arrived and drops other listener calls. Comparing
  // with rfind at position 0 is a prefix test, so the text after the prefix may vary.
  std::vector<std::string> mouseReports()
  {
    std::vector<std::string> r;
    for (const auto &c : listener.calls)
      if (c.rfind("outputMouse", 0) == 0)
        r.push_back(c);
    return r;
  }
  std::vector<rig::RecordingWaveEditor *> views;
  const int left = rig::modLeft;
};

// A press outside every view returns 1 and makes the container itself the press component; a press
// on a view returns 2 and records that view, which then receives the drags and the release
// wherever they land.
TEST_F(MouseTest, PressTargetsAndResults)
{
  ASSERT_EQ(views[0]->getBounds(), juce::Rectangle<int>(0, 0, 300, 99));
  EXPECT_EQ(container->setMouseDown(-1, 10, mods(left)), 1);
  EXPECT_EQ(container->getPressComponent(), container.get());
  EXPECT_EQ(container->setMouseDown(10, 10, mods(left)), 2);
  EXPECT_EQ(container->getPressComponent(), views[0]);
  EXPECT_TRUE(has(views[0], "startDragging 10 10 0 0 0 0"));
  // A drag returns the tool's result: the edit tool extends the selection.
  EXPECT_EQ(container->setMouseDragDelta(3, 0, mods(left)), 1);
  // Relative drags add up: each delta is applied to the position the previous event left, so a
  // press at x 10 followed by two steps of 3 gives 13 and then 16, with y staying at 10.
  EXPECT_EQ(container->setMouseDragDelta(3, 0, mods(left)), 1);
  EXPECT_TRUE(has(views[0], "setSelectionRect 13 10"));
  EXPECT_TRUE(has(views[0], "setSelectionRect 16 10"));
  // Outside the container the drag still goes to the pressed editor.
  container->setMouseDrag(10, 250, mods(left));
  EXPECT_TRUE(has(views[0], "setSelectionRect 10 250"));
  EXPECT_EQ(container->setMouseUp(10, 250, mods(0)), 1);
  EXPECT_TRUE(has(views[0], "endSelecting"));
  // The drag to y 250 travelled across the lower view's whole height, yet that view recorded
  // nothing, because the press had already settled the target.
  EXPECT_TRUE(views[1]->ops.empty());
}

// The wheel event is placed at y 150, over view 1, but the last press was on view 0. The target
// comes from that press, even though the button is already up, and not from the pointer position.
TEST_F(MouseTest, WheelGoesToThePressedEditor)
{
  container->setMouseDown(10, 10, mods(left));
  container->setMouseUp(10, 10, mods(0));
  // Building the views may already have changed these counters, so the test compares against a
  // snapshot instead of fixed numbers.
  const int before0 = views[0]->mappings, before1 = views[1]->mappings;
  container->setMouseWheel(10, 150, mods(0), 0.5, 0.0);
  EXPECT_GT(views[0]->mappings, before0);
  EXPECT_EQ(views[1]->mappings, before1);
  EXPECT_EQ(mouseReports().back(), "outputMouse 7");
}

// The first move yields reports 4 and 3 for entering and moving in view 0. Crossing to view 1
// yields 5 for leaving the old view before 4 and 3 for the new one; the exit has to come first so
// that two views are never hovered together.
TEST_F(MouseTest, MovingBetweenEditorsSendsExitThenEnterAndMove)
{
  container->setTool(DrelTypes::tool_lasso);
  // The comparison below covers the full list of mouse reports, so calls made by the tool change
  // are discarded first.
  listener.calls.clear();
  container->setMouseMove(10, 10, mods(0));
  container->setMouseMove(10, 150, mods(0));
  const std::vector<std::string> expected = {"outputMouse 4", "outputMouse 3", "outputMouse 5",
                                             "outputMouse 4", "outputMouse 3"};
  EXPECT_EQ(mouseReports(), expected);
  EXPECT_TRUE(has(views[0], "mouseExitFromEditor"));
  EXPECT_FALSE(has(views[1], "mouseExitFromEditor"));
  // Leaving the container ends the hover.
  container->setMouseExit(10, 250, mods(0));
  EXPECT_TRUE(has(views[1], "mouseExitFromEditor"));
  EXPECT_EQ(mouseReports().back(), "outputMouse 5");
}

// The threshold applies to each axis separately. From 20 20 to 24 24 is 4 on both axes and adds
// nothing, although the straight distance is about 5.7; moving to 25 20 is 5 on one axis and adds
// a point. A drag returns 2 when it adds a point and 0 when it does not.
TEST_F(MouseTest, ContinuousDrawAddsAPointAfterFivePixels)
{
  container->setTool(DrelTypes::tool_continuous_draw);
  EXPECT_EQ(container->setMouseDown(20, 20, mods(left)), 2);
  EXPECT_TRUE(has(views[0], "addToLocation 20 20 0"));
  EXPECT_EQ(container->setMouseDrag(24, 24, mods(left)), 0);
  EXPECT_EQ(views[0]->count("addToLocation"), 1);
  EXPECT_EQ(container->setMouseDrag(25, 20, mods(left)), 2);
  // The last argument is 0 for the point placed by the press and 1 for those the drag adds.
  EXPECT_TRUE(has(views[0], "addToLocation 25 20 1"));
  EXPECT_EQ(container->setMouseDrag(25, 25, mods(left)), 2);
  EXPECT_EQ(views[0]->count("addToLocation"), 3);
  // Distances are taken from the last point added, not from the press.
  EXPECT_EQ(container->setMouseDrag(29, 29, mods(left)), 0);
  // The last point is 25 25, so 21 21 is 4 away on both axes and is skipped. It is 8 away from the
  // preceding drag position 29 29, which shows that a skipped drag does not become the new
  // reference.
  EXPECT_EQ(container->setMouseDrag(21, 21, mods(left)), 0);
  EXPECT_EQ(views[0]->count("addToLocation"), 3);
  EXPECT_EQ(container->setMouseDrag(25, 30, mods(left)), 2);
  EXPECT_TRUE(has(views[0], "addToLocation 25 30 1"));
}

// Each case presses with the left button plus its modifiers and compares the first operation
// recorded, since a press and release may record more than one. Clearing the list and releasing
// the button keep the cases independent.
TEST_F(MouseTest, EditToolModifierCases)
{
  struct Case {
    int flags;
    const char *op;
  } cases[] = {
      {rig::modAlt | rig::modShift, "startDragging 10 10 0 0 1 1"},
      {rig::modCommand | rig::modAlt, "commandAltInteraction 10 10 0"},
      {rig::modCommand, "addToLocation 10 10 0"},
      {rig::modCommand | rig::modShift, "addToLocation 10 10 1"},
  };
  for (const Case &k : cases) {
    views[0]->ops.clear();
    container->setMouseDown(10, 10, mods(left | k.flags));
    container->setMouseUp(10, 10, mods(0));
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_FALSE(views[0]->ops.empty()) << k.op;
    EXPECT_EQ(views[0]->ops[0], k.op);
  }
  // Alt alone starts a region selection.
  views[0]->ops.clear();
  container->setMouseDown(30, 10, mods(left | rig::modAlt));
  EXPECT_TRUE(views[0]->isSelectingRegion());
  container->setMouseDrag(60, 10, mods(left | rig::modAlt));
  double s = 0, e = 0;
  // One pixel is one millisecond in this fixture, so a region dragged from x 30 to x 60 has bounds
  // 30.0 and 60.0.
  container->getRegionSelectionBounds(&s, &e);
  EXPECT_DOUBLE_EQ(s, 30.0);
  EXPECT_DOUBLE_EQ(e, 60.0);
}

// The tool asks the view whether the press hit data and lets the answer choose: a miss adds a
// point, a hit starts a drag. The question is therefore operation 0 and the resulting action
// operation 1. Shift shows up as the trailing 1 of the added point.
TEST_F(MouseTest, DrawToolAsksForDataFirst)
{
  container->setTool(DrelTypes::tool_draw);
  container->setMouseDown(40, 30, mods(left | rig::modShift));
  ASSERT_GE(views[0]->ops.size(), 2u);
  EXPECT_EQ(views[0]->ops[0], "clickOnData 40 30");
  EXPECT_EQ(views[0]->ops[1], "addToLocation 40 30 1");
  views[0]->ops.clear();
  views[0]->onData = true;
  container->setMouseDown(40, 30, mods(left));
  EXPECT_EQ(views[0]->ops[1], "startDragging 40 30 0 0 0 0");
  // A double click away from data does nothing.
  views[0]->onData = false;
  views[0]->ops.clear();
  container->setMouseDblClick(40, 30, mods(left));
  EXPECT_EQ(views[0]->count("doubleClick"), 0);
}

// With the cursor at 100 ms, a press at x 100 grabs it instead of reaching the view, so the view's
// operation list stays empty. The cursor remains selected until the release.
TEST_F(MouseTest, EditToolDragsThePlayCursor)
{
  container->moveCursor(100.0);
  listener.calls.clear();
  // The domain is 300 ms over 300 pixels.
  EXPECT_EQ(container->setMouseDown(100, 20, mods(left)), 2);
  EXPECT_TRUE(container->isCursorSelected());
  EXPECT_TRUE(views[0]->ops.empty());
  EXPECT_EQ(container->setMouseDrag(150, 20, mods(left)), 3);
  EXPECT_DOUBLE_EQ(container->getCursorTime(), 150.0);
  EXPECT_EQ(container->setMouseUp(150, 20, mods(0)), 3);
  EXPECT_FALSE(container->isCursorSelected());
  EXPECT_EQ(listener.count("outputAtoms cursor 150"), 1);
  // Following the mouse, a press on the cursor edits the data instead.
  container->setCursorFollowMouse(1);
  container->setMouseDown(150, 20, mods(left));
  EXPECT_TRUE(has(views[0], "startDragging 150 20 0 0 0 0"));
}

TEST_F(MouseTest, CursorToolMovesTheCursor)
{
  container->setTool(DrelTypes::tool_cursor);
  EXPECT_EQ(container->setMouseDown(60, 20, mods(left)), 2);
  // The container's press result and the tool's own result are different values: the press
  // returned 2 while the tool holds 3.
  EXPECT_EQ(container->getTool(DrelTypes::tool_cursor)->getResult(), 3);
  EXPECT_DOUBLE_EQ(container->getCursorTime(), 60.0);
  // A popup drag leaves the cursor.
  container->setMouseDrag(90, 20, mods(left | rig::modCtrl));
  EXPECT_DOUBLE_EQ(container->getCursorTime(), 60.0);
  container->setMouseDrag(90, 20, mods(left));
  EXPECT_DOUBLE_EQ(container->getCursorTime(), 90.0);
  // Leaving while following the mouse clamps to the domain and hides it.
  container->setCursorFollowMouse(1);
  container->setMouseMove(80, 20, mods(0));
  EXPECT_DOUBLE_EQ(container->getCursorTime(), 80.0);
  // An x of -20 would map to -20 ms, so the clamp leaves the cursor at the domain start, 0.
  container->setMouseExit(-20, 20, mods(0));
  EXPECT_DOUBLE_EQ(container->getCursorTime(), 0.0);
  EXPECT_TRUE(container->isCursorTemporaryInvisible());
}

// Dragging right moves the domain left. One pixel is 0.5 ms here, so a one-pixel drag takes the
// minimum from 100 to 99.5; with Shift the step is ten pixel widths, or 5 ms, ending at 94.5.
TEST_F(MouseTest, ScrollZoomDragScrollsByPixelWidths)
{
  container->setTool(DrelTypes::tool_scrollzoom);
  container->incrementXZoom(500); // 150 ms over 300 pixels
  container->scrollBarMoved(100.0, false);
  const double pixel = container->getDomainRange() / 300.0;
  ASSERT_DOUBLE_EQ(pixel, 0.5);
  container->setMouseDown(50, 20, mods(left));
  EXPECT_EQ(container->setMouseDrag(51, 20, mods(left)), 1);
  EXPECT_DOUBLE_EQ(container->getDomainMin(), 100.0 - pixel);
  container->setMouseUp(51, 20, mods(0));
  container->setMouseDown(50, 20, mods(left | rig::modShift));
  // A Shift press opens a zoom rectangle. It is closed by hand so that the following Shift drag
  // scrolls instead of stretching the rectangle.
  views[0]->endZoomRect();
  const double start = container->getDomainMin();
  container->setMouseDrag(51, 20, mods(left | rig::modShift));
  EXPECT_DOUBLE_EQ(container->getDomainMin(), start - 10 * pixel);
}

TEST_F(MouseTest, ScrollZoomCommandDragZoomsAroundThePress)
{
  container->setTool(DrelTypes::tool_scrollzoom);
  container->setMouseDown(150, 20, mods(left | rig::modCommand));
  EXPECT_TRUE(container->isZooming());
  // The time under the press is read before zooming and must still lie under x 150 afterwards. The
  // tolerance allows for rounding when the mapping is recomputed.
  const double centre = views[0]->editorGetInvX(150);
  // Mostly vertical first: the domain zooms for the whole drag.
  container->setMouseDrag(151, 10, mods(left | rig::modCommand));
  EXPECT_GT(container->getZoom(), 1.0);
  EXPECT_NEAR(views[0]->editorGetInvX(150), centre, 1e-9);
  container->setMouseUp(151, 10, mods(0));
  EXPECT_FALSE(container->isZooming());
}

// The rectangle spans x 50 to 150, which is 50 to 150 ms. That 100 ms out of 300 gives a zoom of
// 3. The release carries no Shift and still closes the rectangle.
TEST_F(MouseTest, ScrollZoomRectangleSetsTheDomain)
{
  container->setTool(DrelTypes::tool_scrollzoom);
  container->setMouseDown(50, 20, mods(left | rig::modShift));
  EXPECT_TRUE(views[0]->isZoomRect());
  container->setMouseDrag(150, 60, mods(left | rig::modShift));
  container->setMouseUp(150, 60, mods(0));
  EXPECT_FALSE(views[0]->isZoomRect());
  EXPECT_DOUBLE_EQ(container->getDomainMin(), 50.0);
  EXPECT_DOUBLE_EQ(container->getDomainMax(), 150.0);
  EXPECT_DOUBLE_EQ(container->getZoom(), 3.0);
}

// The press and release on view 0 do not limit the wheel to it: both views, each 99 pixels high,
// shift by the same amount, and the listener gets one report for the whole change rather than one
// per view.
TEST_F(MouseTest, ScrollZoomWheelAfterAReleaseMovesEveryViewsBounds)
{
  container->setTool(DrelTypes::tool_scrollzoom);
  container->setMouseDown(50, 20, mods(left));
  container->setMouseUp(50, 20, mods(0));
  container->setMouseWheel(50, 20, mods(0), 0.0, 0.5);
  for (auto *v : views) {
    double lo = 0, hi = 0;
    v->getViewBounds(&lo, &hi);
    // Five pixels of a 99-pixel view over [0, 1], taken off both bounds.
    EXPECT_NEAR(lo, 5.0 / 99.0, 1e-9);
    EXPECT_NEAR(hi, 1.0 + 5.0 / 99.0, 1e-9);
  }
  EXPECT_EQ(listener.count("outputProperty -1 bounds"), 1);
}

TEST_F(MouseTest, LockToolOnlyMakesForemost)
{
  container->setTool(DrelTypes::tool_lock);
  EXPECT_EQ(container->setMouseDown(10, 150, mods(left)), 2);
  EXPECT_EQ(container->getForemost(), 1);
  EXPECT_EQ(container->setMouseDrag(20, 150, mods(left)), 1);
  EXPECT_TRUE(views[1]->ops.empty());
}

// The names have the length-prefixed form of mangled C++ type names, such as 9 before WaveEditor.
// Looking for Editor in the name is not enough: the inspector toolbar nested in MarkersEditor, the
// matrix and summary editors and the editor toolbar must all come out false.
TEST_F(MouseTest, ClassNameRouting)
{
  struct Case {
    const char *name;
    bool editor;
  } cases[] = {{"9WaveEditor", true},       {"N3rig19RecordingWaveEditorE", true},
               {"15MultiwaveEditor", true}, {"13MarkersEditor16InspectorToolbar", false},
               {"12MatrixEditor", false},   {"13SummaryEditor", false},
               {"11TracesEditor", true},    {"13EditorToolbar", false}};
  for (const Case &k : cases)
    EXPECT_EQ(EditorContainer::isDrelEditor(k.name), k.editor) << k.name;
}

// Muting silences the reports but not the edit, so the cursor still moves to 60. The listener is
// muted before the tool changes, which keeps that step silent as well.
TEST_F(MouseTest, MutedListenerStillEdits)
{
  container->setListenerMuted(true);
  container->setTool(DrelTypes::tool_cursor);
  container->setMouseDown(60, 20, mods(left));
  EXPECT_DOUBLE_EQ(container->getCursorTime(), 60.0);
  EXPECT_TRUE(listener.calls.empty());
}

} // namespace
