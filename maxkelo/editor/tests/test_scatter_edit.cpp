// Scatter-plot hit tests against closed forms, selection by rectangle, and
// editing: deleting, moving, adding, keys and the draw mode.
#include <chrono>
#include <cmath>
#include <thread>

#include "scatter_fixture.h"
#include "testing/wait.h"

using namespace scattertest;

// Drives a scatter-plot editor through direct calls and checks the hit tests, the selection, the
// frames left in the track and the lists collected in owner.lists. Outside the vertical container,
// pixel y runs down while the y column runs up, so in the 100-pixel view a node at y 20 is pressed
// at pixel 80. A move is startDragging, then dragSelection with offsets from the press, then
// endMovingSelection, which writes the track. A rubber band is set with setSelectionRect and
// applied by endSelecting.
TEST_F(ScatterFixture, ARotatedEllipseIsHitWhereItLies)
{
  // Centre (50, 50), 40 x 10 pixels, angle 0.5: inside when
  // ((dx cos a + dy sin a) / 20)^2 + ((-dx sin a + dy cos a) / 5)^2 <= 1,
  // with dy upwards.
  const double a = 0.5;
  ScatterplotEditor &e =
      editor(points({"x", "y", "width", "height", "angle"}, {{50, 50, 40, 10, (float)a}}));
  int inside = 0, outside = 0;
  for (int y = 20; y <= 80; ++y)
    for (int x = 20; x <= 80; ++x) {
      // The flipped sign of dy decides which way the ellipse leans. Pixel (64, 42) gives dx 14, dy
      // 8 and q about 0.65, a hit; its mirror image (64, 58) gives q about 7.7, a miss.
      const double dx = x - 50.0, dy = 50.0 - y;
      const double u = (dx * std::cos(a) + dy * std::sin(a)) / 20.0;
      const double v = (-dx * std::sin(a) + dy * std::cos(a)) / 5.0;
      const double q = u * u + v * v;
      // Points with q between 0.7 and 1.4 lie near the outline and are left unchecked, so a small
      // rounding difference there does not fail the test.
      if (q <= 0.7) {
        ++inside;
        EXPECT_NE(e.scatterplotGetNodeAt(x, y), nullptr) << x << " " << y;
      } else if (q >= 1.4) {
        ++outside;
        EXPECT_EQ(e.scatterplotGetNodeAt(x, y), nullptr) << x << " " << y;
      }
    }
  // The counts keep the loop from passing without checking much: the inner region covers about pi
  // * 20 * 5 * 0.7 = 220 of the 3721 pixels scanned.
  EXPECT_GT(inside, 200);
  EXPECT_GT(outside, 2000);
}

TEST_F(ScatterFixture, SmallNodesAreHitWithinTheirMinimumSizes)
{
  // Without size columns the node has no extent of its own. An offset of 1 hits and 3 misses; 2,
  // the edge of the 4 x 4 area, is not tested.
  ScatterplotEditor &dot = editor(points({"x", "y"}, {{50, 50}}));
  EXPECT_NE(dot.scatterplotGetNodeAt(51, 50), nullptr) << "the 4 x 4 default";
  EXPECT_NE(dot.scatterplotGetNodeAt(50, 51), nullptr);
  EXPECT_EQ(dot.scatterplotGetNodeAt(53, 50), nullptr);
  EXPECT_EQ(dot.scatterplotGetNodeAt(50, 53), nullptr);
  // The minimum applies to each axis separately: the width 2 is raised to 4, the height 30 stays.
  // So 3 pixels sideways misses while 13 down still hits, and 17 down is past the half height of
  // 15.
  ScatterplotEditor &tall = editor(points({"x", "y", "width", "height"}, {{50, 50, 2, 30}}));
  EXPECT_NE(tall.scatterplotGetNodeAt(51, 63), nullptr) << "4 wide, 30 high";
  EXPECT_EQ(tall.scatterplotGetNodeAt(53, 50), nullptr);
  EXPECT_EQ(tall.scatterplotGetNodeAt(50, 67), nullptr);
}

TEST_F(ScatterFixture, TheLaterOfTwoOverlappingNodesWins)
{
  // The boxes span x 40 to 60 and 45 to 65. Pixel 52 lies in both and 42 in the first alone, so
  // the second check shows that the earlier node can still be reached.
  ScatterplotEditor &e =
      editor(points({"x", "y", "fixedwidth", "fixedheight"}, {{50, 50, 20, 20}, {55, 50, 20, 20}}));
  ASSERT_NE(e.scatterplotGetNodeAt(52, 50), nullptr);
  EXPECT_EQ(e.scatterplotGetNodeAt(52, 50)->index, 1);
  EXPECT_EQ(e.scatterplotGetNodeAt(42, 50)->index, 0);
}

TEST_F(ScatterFixture, ConnectionsAreHitWithinFourPixels)
{
  // The odd value 50.01 keeps the line off the pixel grid. At exactly 50, the points 46 and 54
  // would both be 4 away and could not show the two sides of the limit.
  KeLoTrackSt *nodes = points({"x", "y"}, {{20, 50.01f}, {80, 50.01f}, {50, 10}, {50, 90}}, 0,
                              keloNonNumericGraphNodeType);
  KeLoTrackSt *links = ikelotest::makeTrack({128, 1, 1, keloNonNumericGraphConnectionType}, 2);
  keloTrack_setNonNumericSymbol(links, 0, gensym("a 0 1"));
  keloTrack_setNonNumericSymbol(links, 1, gensym("b 2 3"));
  // The track is added under a name because the editor is linked to it by that name below.
  add(links, "links");
  ScatterplotEditor &e = editor(nodes);
  e.setLinkedViewName("links");
  ASSERT_EQ(e.getConnections().size(), 2);
  ScatterplotEditor::Connection *horizontal = e.getConnections()[0];
  ScatterplotEditor::Connection *vertical = e.getConnections()[1];
  // The horizontal line lies at pixel y 49.99.
  EXPECT_EQ(e.scatterplotGetConnectionAt(30, 46), horizontal) << "3.99 above";
  EXPECT_EQ(e.scatterplotGetConnectionAt(30, 54), nullptr) << "4.01 below";
  EXPECT_EQ(e.scatterplotGetConnectionAt(16, 50), horizontal) << "4 beyond the start";
  EXPECT_EQ(e.scatterplotGetConnectionAt(84, 50), horizontal) << "4 beyond the end";
  EXPECT_EQ(e.scatterplotGetConnectionAt(15, 50), nullptr);
  EXPECT_EQ(e.scatterplotGetConnectionAt(85, 50), nullptr);
  // Sideways, a distance of exactly 4 misses, although 4 pixels past an end of the horizontal line
  // still hits.
  EXPECT_EQ(e.scatterplotGetConnectionAt(53, 30), vertical) << "sideways";
  EXPECT_EQ(e.scatterplotGetConnectionAt(54, 30), nullptr);
  EXPECT_EQ(e.scatterplotGetConnectionAt(50, 5), nullptr) << "5 beyond the top end";
}

TEST_F(ScatterFixture, ARubberBandThroughAnEllipseSelectsIt)
{
  ScatterplotEditor &e = editor(points({"x", "y", "width", "height"}, {{50, 50, 40, 40}}));
  // The ellipse covers pixels 30 to 70 in both directions, so this press misses it and starts a
  // band. The band from x 60 to 80 then cuts the outline near x 70.
  e.startDragging(90, 10, 0, 0, false, false);
  ASSERT_TRUE(e.isSelecting()) << "a press off the node";
  e.setSelectionRect(60, 40, 20, 20);
  e.endSelecting();
  EXPECT_EQ(e.getSelection(), array({0})) << "the band crosses the ellipse, not its centre";
  e.editorDeselectAll();
  e.startDragging(46, 46, 0, 0, false, false);
  ASSERT_FALSE(e.isSelecting()) << "a press on the node itself";
  // The press on the node began a move, so that gesture is ended and the selection cleared before
  // the next band is tried.
  e.endMovingSelection();
  e.editorDeselectAll();
  // The corner farthest from the centre, (42, 56), is 10 pixels away and the radius is 20, so the
  // band never meets the outline.
  e.setSelectionRect(42, 52, 4, 4);
  e.scatterplotSelectInRect(e.getSelectionRect());
  EXPECT_TRUE(e.getSelection().isEmpty()) << "a band inside the ellipse";
}

TEST_F(ScatterFixture, DeletingRemovesExactlyTheSelectedFrames)
{
  // Column x holds the original frame number, which tells afterwards exactly which frames
  // survived.
  std::vector<std::vector<float>> frames;
  for (int i = 0; i < 12; ++i)
    frames.push_back({(float)i, 1});
  KeLoTrackSt *t = points({"x", "y"}, frames);
  ScatterplotEditor &e = editor(t);
  // The nodes are picked out of order on purpose. Removing frame 2 first would shift frame 5 to 4,
  // so the deletion must not depend on the order of selection.
  for (int i : {5, 2, 9})
    e.scatterplotSelectNode(e.nodeByIndex(i));
  e.deleteViewSelection();
  std::vector<float> xs;
  for (int i = 0; i < t->size; ++i)
    xs.push_back(column(t, i, 0));
  EXPECT_EQ(xs, (std::vector<float>{0, 1, 3, 4, 6, 7, 8, 10, 11}));
  ASSERT_EQ(owner.lists.size(), 1u);
  // The report lists the indexes in ascending order, as they were before anything was removed.
  EXPECT_EQ(Reports::text(owner.lists[0]), "delete 2 5 9");
  EXPECT_EQ(e.getNodes().size(), 9);
}

TEST_F(ScatterFixture, MovesWriteAndReportEveryNode)
{
  KeLoTrackSt *t = points({"x", "y"}, {{20, 20}, {40, 60}, {70, 70}});
  ScatterplotEditor &e = editor(t);
  e.startDragging(20, 80, 0, 0, false, false);
  ASSERT_TRUE(e.isMovingSelection());
  e.dragSelection(20, 80, 0, 0, false, false);
  e.endMovingSelection();
  EXPECT_TRUE(owner.lists.empty()) << "a move of 0 pixels";
  EXPECT_EQ(column(t, 0, 0), 20.0f);

  // The press with shift adds node 1, at pixel (40, 40), to node 0, which is still selected from
  // the first press.
  e.startDragging(40, 40, 0, 0, true, false);
  EXPECT_EQ(e.getSelection(), array({0, 1}));
  // An offset of -5 is upwards and so adds 5 to y: node 0 goes from (20, 20) to (30, 25) and node
  // 1 from (40, 60) to (50, 65).
  e.dragSelection(40, 40, 10, -5, true, false);
  EXPECT_EQ(column(t, 1, 0), 40.0f) << "nothing written while dragging";
  e.endMovingSelection();
  EXPECT_EQ(column(t, 0, 0), 30.0f);
  EXPECT_EQ(column(t, 0, 1), 25.0f);
  EXPECT_EQ(column(t, 1, 0), 50.0f);
  EXPECT_EQ(column(t, 1, 1), 65.0f);
  ASSERT_EQ(owner.lists.size(), 1u);
  // One list covers the whole gesture, with index, x and y for each moved node; the unselected
  // node 2 is absent.
  EXPECT_EQ(Reports::text(owner.lists[0]), "set 0 30 25 1 50 65");
}

TEST_F(ScatterFixture, ShiftAndAltLockTheMoveToTheFirstAxis)
{
  KeLoTrackSt *t = points({"x", "y"}, {{20, 20}});
  ScatterplotEditor &e = editor(t);
  e.startDragging(20, 80, 0, 0, true, true);
  // The first offset, 10 across and 3 down, picks the horizontal axis. The next one is larger
  // vertically, yet the choice holds until the gesture ends.
  e.dragSelection(20, 80, 10, 3, true, true);
  e.dragSelection(20, 80, 10, 30, true, true);
  e.endMovingSelection();
  EXPECT_EQ(column(t, 0, 0), 30.0f);
  EXPECT_EQ(column(t, 0, 1), 20.0f) << "the vertical offset is dropped";
}

TEST_F(ScatterFixture, ALongMoveIsReportedInListsOfAtMost512Atoms)
{
  std::vector<std::vector<float>> frames;
  for (int i = 0; i < 200; ++i)
    frames.push_back({(float)(i % 100), 50});
  ScatterplotEditor &e = editor(points({"x", "y"}, frames));
  e.editorSelectAll();
  e.scatterplotMoveSelection(1, 0);
  ASSERT_EQ(owner.lists.size(), 2u);
  // The word "set" takes one atom and each node three, so 170 nodes make 511 atoms and one more
  // would exceed 512. The other 30 go into a second list, which repeats the word and goes on at
  // index 170.
  EXPECT_EQ(owner.lists[0].size(), 1u + 3 * 170);
  EXPECT_EQ(owner.lists[1].size(), 1u + 3 * 30);
  EXPECT_EQ(owner.lists[1][0].text, "set");
  EXPECT_EQ(owner.lists[1][1].intValue, 170);
}

TEST_F(ScatterFixture, AddingSelectsTheNewPointAndDragsItWithoutDrawMode)
{
  KeLoTrackSt *t = points({"x", "y"}, {{20, 20}});
  ScatterplotEditor &e = editor(t);
  // An interval of 0 leaves draw mode off; the next test uses 50 to turn it on.
  view.toolInterval = 0.0;
  e.addToLocation(30, 40, false);
  ASSERT_EQ(t->size, 2);
  EXPECT_EQ(column(t, 1, 0), 30.0f);
  EXPECT_EQ(column(t, 1, 1), 60.0f);
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(Reports::text(owner.lists[0]), "add 30 60");
  EXPECT_EQ(e.getSelection(), array({1}));
  EXPECT_TRUE(e.isMovingSelection()) << "the new point follows the drag";
  EXPECT_FALSE(e.isDrawing());
}

TEST_F(ScatterFixture, DrawModeAppendsOnePointPerStepUntilItEnds)
{
  KeLoTrackSt *t = points({"x", "y"}, {{20, 20}});
  ScatterplotEditor &e = editor(t);
  view.toolInterval = 50.0;
  e.addToLocation(30, 40, false);
  EXPECT_TRUE(e.isDrawing());
  EXPECT_FALSE(e.isMovingSelection());
  // The offsets move the drawing position to pixel (35, 45), which is the value (35, 55) that the
  // steps append.
  e.dragWithCommand(30, 40, 5, 5);
  EXPECT_TRUE(e.isDrawingTimerRunning());
  // The size is taken after the drag, so the count of 3 covers the callbacks alone. They are
  // called by hand, which keeps the result independent of real time.
  const int before = t->size;
  for (int k = 0; k < 3; ++k)
    e.drawingTimerCallback();
  EXPECT_EQ(t->size, before + 3);
  EXPECT_EQ(e.getNodes().size(), before + 3) << "appended to the model";
  EXPECT_EQ(column(t, t->size - 1, 0), 35.0f);
  EXPECT_EQ(column(t, t->size - 1, 1), 55.0f);
  e.endDrawing();
  EXPECT_FALSE(e.isDrawingTimerRunning());
  e.drawingTimerCallback();
  EXPECT_EQ(t->size, before + 3) << "no step after the end";
}

// The draw-mode steps come from the message loop: none runs while it is not
// dispatched, however long the interval has passed; dispatching runs them.
TEST_F(ScatterFixture, DrawModeStepsRunOnlyFromTheMessageLoop)
{
  KeLoTrackSt *t = points({"x", "y"}, {{20, 20}});
  ScatterplotEditor &e = editor(t);
  view.toolInterval = 1.0;
  e.addToLocation(30, 40, false);
  e.dragWithCommand(30, 40, 0, 0);
  const int before = t->size;
  // Sleeping blocks the thread that would dispatch messages. A step run from another thread would
  // change the size here.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(t->size, before);
  // The loop is dispatched in short slices until a step has arrived, as its exact moment is not
  // fixed.
  tavotest::waitUntil([&] {
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return t->size != before;
  });
  EXPECT_GT(t->size, before);
  e.endDrawing();
}

TEST_F(ScatterFixture, DeleteAndBackspaceAreConsumed)
{
  KeLoTrackSt *t = points({"x", "y"}, {{20, 20}, {30, 30}});
  ScatterplotEditor &e = editor(t);
  // The key counts as handled even with nothing selected, so it is not passed on, and the track
  // keeps both frames.
  EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
  EXPECT_FALSE(e.keyPressed(juce::KeyPress('a')));
  EXPECT_EQ(t->size, 2);
  e.scatterplotSelectNode(e.nodeByIndex(1));
  EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey)));
  EXPECT_EQ(t->size, 1);
}

TEST_F(ScatterFixture, InAVerticalContainerDragsTradeAxes)
{
  view.vertical = true;
  KeLoTrackSt *t = points({"x", "y"}, {{20, 30}});
  ScatterplotEditor &e = editor(t);
  // Values along x, the domain along y: the node sits at pixel (30, 20).
  e.startDragging(30, 20, 0, 0, false, false);
  ASSERT_TRUE(e.isMovingSelection());
  e.dragSelection(30, 20, 10, 5, false, false);
  e.endMovingSelection();
  // The x column grows downwards here, so neither offset changes sign: 30 + 10 = 40 and 20 + 5 =
  // 25.
  EXPECT_EQ(column(t, 0, 1), 40.0f) << "right changes y";
  EXPECT_EQ(column(t, 0, 0), 25.0f) << "down changes x";
}

TEST_F(ScatterFixture, HighlightsKeepTheFramesOfTheTrack)
{
  ScatterplotEditor &e = editor(points({"x", "y"}, {{20, 20}, {30, 30}}));
  // Index 5 is past the two frames, -1 is negative and the second 1 is a duplicate. What remains
  // keeps the order given, not a sorted one.
  e.setHighlightedIndexes(array({1, 5, -1, 1, 0}), 0);
  EXPECT_EQ(e.getHighlightedIndexes(), array({1, 0}));
  EXPECT_TRUE(e.isHighlighted());
  const juce::Image img = shot(e, "scatter_highlight");
  // A node without size would be the single pixel (29, 69), so ink at (30, 70) comes from the
  // mark.
  EXPECT_FALSE(white(img, 30, 70)) << "a 4 x 4 mark on node 1";
}

TEST_F(ScatterFixture, CommandAltOnANodeResizesItsMarkers)
{
  KeLoTrackSt *t = points({"x", "y", "width", "height"}, {{50, 50, 10, 6}});
  ScatterplotEditor &e = editor(t);
  e.commandAltInteraction(50, 50, false);
  ASSERT_TRUE(e.isResizingMarkers());
  // The calls that carry a move also carry the resize, but the offset now goes to the size
  // columns.
  e.dragSelection(50, 50, 10, 0, false, false);
  e.endMovingSelection();
  EXPECT_FLOAT_EQ(column(t, 0, 2), 20.0f) << "10 pixels wider";
  EXPECT_FLOAT_EQ(column(t, 0, 3), 6.0f);
  EXPECT_FLOAT_EQ(column(t, 0, 0), 50.0f) << "the node stays";
  EXPECT_TRUE(owner.lists.empty()) << "resizes are not reported";
  EXPECT_FALSE(e.isResizingMarkers());
  ScatterplotEditor &plain = editor(points({"x", "y"}, {{50, 50}}));
  plain.commandAltInteraction(50, 50, false);
  EXPECT_FALSE(plain.isResizingMarkers()) << "no size column";
}

TEST_F(ScatterFixture, AnAltDragFromNodeToNodeConnectsThem)
{
  KeLoTrackSt *nodes = points({"x", "y"}, {{20, 50}, {80, 50}}, 0, keloNonNumericGraphNodeType);
  KeLoTrackSt *links = ikelotest::makeTrack({128, 1, 1, keloNonNumericGraphConnectionType}, 0);
  add(links, "links");
  ScatterplotEditor &e = editor(nodes);
  e.setLinkedViewName("links");
  ASSERT_EQ(e.getConnections().size(), 0);
  // Alt on a node starts a connection instead of moving the node; the offset of 60 ends on node 1
  // at pixel 80.
  e.startDragging(20, 50, 0, 0, false, true);
  ASSERT_TRUE(e.isConnecting());
  ASSERT_TRUE(e.isMovingSelection());
  e.dragSelection(20, 50, 60, 0, false, true);
  e.endMovingSelection();
  e.objectChanged(DrelTypes::change_all, true);
  ASSERT_EQ(e.getConnections().size(), 1);
  EXPECT_EQ(e.getConnections()[0]->source, 0);
  EXPECT_EQ(e.getConnections()[0]->target, 1);
  // A press on it selects it; delete removes it.
  e.startDragging(50, 50, 0, 0, false, false);
  // The press at x 50 is 30 pixels from either node, so the line is what it hits.
  EXPECT_EQ(e.getSelectedConnections().size(), 1);
  e.deleteViewSelection();
  EXPECT_EQ(e.getConnections().size(), 0);
}

TEST_F(ScatterFixture, TheLassoSelectsTheNodesItEncloses)
{
  ScatterplotEditor &e = editor(points({"x", "y"}, {{20, 80}, {50, 50}, {80, 20}}));
  juce::Path lasso;
  lasso.addEllipse(40, 40, 20, 20);
  // Node 0 lies outside the circle and is selected beforehand to tell the two modes apart: true
  // adds to the selection, false replaces it.
  e.setSelection(array({0}), false);
  e.selectInPath(lasso, true);
  EXPECT_EQ(e.getSelection(), array({0, 1}));
  e.selectInPath(lasso, false);
  EXPECT_EQ(e.getSelection(), array({1}));
}

TEST_F(ScatterFixture, DeletingOverAllBuffersReportsEachBuffer)
{
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 2), 2);
  KeLoTrackSt *own = points({"x", "y"}, {{20, 20}, {30, 30}});
  KeLoTrackSt *other = points({"x", "y"}, {{60, 60}, {70, 70}, {80, 80}}, 1);
  ScatterplotEditor &e = editor(own);
  ASSERT_TRUE(e.setAllBuffersVisible(true));
  // The band spans x 55 to 75 and y 15 to 45. It holds the pixels (60, 40) and (70, 30) but not
  // (80, 20), nor the two nodes of the own track.
  e.setSelectionRect(55, 15, 20, 30);
  e.endSelecting();
  ASSERT_EQ(e.getSelectedNodes().size(), 2) << "nodes 0 and 1 of buffer 1";
  e.deleteViewSelection();
  // Indexes count per buffer, so 0 and 1 exist in both tracks. Deleting by index alone in the own
  // track would have emptied it.
  EXPECT_EQ(other->size, 1);
  EXPECT_EQ(own->size, 2);
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(Reports::text(owner.lists[0]), "buffer 1 delete 0 1");
}
