// Selecting and editing the "multibpf" view: the press on empty space, the
// hit test across columns, moves with their limits, keys, adding, deleting,
// the change lists and the inner bpf editor, read back through the table.
#include <algorithm>
#include <cmath>

#include "bpf_fixture.h"
#include "keloeditor/container/editor_inner_bar.h"

using namespace bpftest;

namespace {
// With 100 time units over 100 pixels and 100 value units over each 100-pixel band, one pixel is
// one unit both ways. Value v of column c is therefore drawn at y = 100 * c + 100 - v, which lets
// the tests write pixel distances and expected numbers alike.
struct Multi : BpfFixture {
  // Two columns juxtaposed in a 100 by 200 view, times 0 .. 100: column 0
  // in y 0 .. 99 and column 1 in y 100 .. 199, both with bounds 0 .. 100.
  KeLoTrackSt *t = nullptr;
  MultibpfEditor *e = nullptr;
  // The values run frame by frame, two per frame, so there must be twice as many of them as times.
  void make(const std::vector<double> &times, const std::vector<float> &values)
  {
    container.domainMin = 0;
    container.domainMax = 100;
    t = track(times, values, 2);
    e = &multi(t, 100, 200);
    juce::Array<double> pairs;
    // One low and high pair per column, in column order.
    pairs.addArray({0.0, 100.0, 0.0, 100.0});
    e->setViewBounds(pairs);
  }
};
} // namespace

// A press that hits no point empties the selection and leaves an empty range at its time; y 150
// also makes the lower column foremost.
TEST_F(Multi, APressOnEmptySpaceSetsTheCursorThere)
{
  make({20, 50, 80}, {50, 50, 50, 50, 50, 50});
  e->setSelection(array({0, 2}), false);
  e->startDragging(35, 150, 0, 0, false, false);
  EXPECT_TRUE(e->getSelection().isEmpty());
  EXPECT_EQ(e->getSelectionBounds(), juce::Range<double>(35, 35));
  EXPECT_EQ(e->getPasteCursor(), 35.0);
  EXPECT_EQ(e->getViewForemost(), 1);
  // The rectangle spans times 35 to 65, so of the frames at 20, 50 and 80 it takes in the middle
  // one.
  e->setSelectionRect(35, 150, 30, 0);
  e->endSelecting();
  EXPECT_EQ(e->getSelection(), array({1}));
}

TEST_F(Multi, APressOnAPointOfTheLowerColumnGrabsIt)
{
  make({20, 50, 80}, {50, 10, 50, 90, 50, 10});
  double time, value;
  int found = -1;
  // Column 1, frame 1: value 90 at y 100 + 10.
  EXPECT_EQ(e->multibpfGetPointAt(t, 1, 50, 110, &found, &time, &value), 1);
  EXPECT_EQ(value, 90.0);
  e->startDragging(50, 110, 0, 0, false, false);
  EXPECT_TRUE(e->isMovingSelection());
  // The selection holds frame indexes without a column; the column that was grabbed shows in
  // getViewForemost().
  EXPECT_EQ(e->getSelection(), array({1}));
  EXPECT_EQ(e->getViewForemost(), 1);
}

// Deltas are in pixels from the press point, with positive y downwards, and each drag replaces the
// one before instead of adding to it.
TEST_F(Multi, DragsStopAtNeighboursAndStayInTheBand)
{
  make({20, 50, 80}, {50, 50, 50, 50, 50, 50});
  e->startDragging(50, 50, 0, 0, false, false);
  // Moving by -60 would put the frame at time -10, before its neighbour at 20, so the move is cut
  // to 20 - 50 = -30.
  e->dragSelection(50, 50, -60, 0, false, false);
  EXPECT_EQ(e->getMovingDeltaX(), -30);
  // Down by 80 would take the value to -30; the limit of 50 leaves it at the band's bottom, value
  // 0.
  e->dragSelection(50, 50, 0, 80, false, false);
  EXPECT_EQ(e->getMovingDeltaY(), 50);
  // This last drag alone decides the result: time 50 - 10 = 40 and value 50 + 20 = 70.
  e->dragSelection(50, 50, -10, -20, false, false);
  e->endMovingSelection();
  EXPECT_EQ(times(t), (std::vector<double>{20, 40, 80}));
  EXPECT_EQ(values(t, 2, 0), (std::vector<float>{50, 70, 50}));
  // The time belongs to the whole frame, but the value moves in the grabbed column alone.
  EXPECT_EQ(values(t, 2, 1), (std::vector<float>{50, 50, 50}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(owner.lists[0][0].text, "set");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{0, 1, 40, 70}));
}

TEST_F(Multi, KeyboardTimeMovesKeepTheTimeOrder)
{
  // The last two frames lie only 2 units apart, so the third press of one pixel already meets the
  // limit.
  make({20, 50, 52}, {50, 50, 50, 50, 50, 50});
  e->setSelection(array({1}), false);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::rightKey, rig::modCommand)));
  // Frames may share a time; what must hold is that no time is earlier than the one before it.
  EXPECT_EQ(times(t), (std::vector<double>{20, 52, 52}));
  // The reports hold the clamped times too (column, frame, time, value).
  ASSERT_EQ(owner.lists.size(), 6u);
  for (const auto &list : owner.lists)
    EXPECT_LE(numbers(list)[2], 52.0);
  EXPECT_EQ(numbers(owner.lists.back()), (std::vector<double>{0, 1, 52, 50}));
  // Back by 5 pixels at a time, no earlier than the first frame.
  owner.lists.clear();
  // Seven presses suffice: 52, 47, 42, 37, 32, 27, 22, then 20 instead of 17. The eighth starts at
  // the limit.
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::leftKey, rig::modCommand | rig::modShift)));
  EXPECT_EQ(times(t), (std::vector<double>{20, 20, 52}));
  ASSERT_FALSE(owner.lists.empty());
  for (const auto &list : owner.lists)
    EXPECT_GE(numbers(list)[2], 20.0);
  // Command+Up by 5 stops at the band's top edge.
  e->setSelection(array({0}), false);
  // Written straight into the track's storage, where entry 0 is frame 0 of column 0. Five up from
  // 98 would be 103, past the upper bound of 100.
  t->mxData[0] = 98.0f;
  EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand | rig::modShift)));
  EXPECT_EQ(values(t, 2, 0)[0], 100.0f);
  // Down without Command: the next column.
  EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::downKey)));
  EXPECT_EQ(e->getViewForemost(), 1);
  // A key the view has no use for is reported as not handled.
  EXPECT_FALSE(e->keyPressed(rig::key('q', 0, 'q')));
}

TEST_F(Multi, AddListsColumnTimeAndValueAndKeepsShiftedSelections)
{
  make({0, 10, 20, 30, 40, 50}, std::vector<float>(12, 50));
  e->setSelection(array({3, 5}), false);
  // The new frame goes between times 30 and 40 and gets index 4. Selected frame 3 stays where it
  // is and frame 5 becomes 6; the new frame does not join them.
  e->addToLocation(35, 175, true); // column 1, value 25
  EXPECT_EQ(t->size, 7);
  EXPECT_EQ(times(t)[4], 35.0);
  EXPECT_EQ(values(t, 2, 1)[4], 25.0f);
  EXPECT_EQ(e->getSelection(), array({3, 6}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(owner.lists[0][0].text, "add");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{1, 35, 25}));
  // Without Shift the new point alone is selected and grabbed.
  e->addToLocation(95, 40, false);
  // Seven frames have indexes 0 to 6, and time 95 comes after them, so the new one is 7.
  EXPECT_EQ(e->getSelection(), array({7}));
  EXPECT_TRUE(e->isMovingSelection());
  e->endMovingSelection();
}

TEST_F(Multi, AFailedInsertionSelectsAndReportsNothing)
{
  container.domainMin = 0;
  container.domainMax = 100;
  // Built directly instead of through make(), with 128 frames and no room for another.
  t = ikelotest::makeTrack({128, 1, 2, 0, true}, 128);
  tracks.push_back(t);
  e = &multi(t, 100, 200);
  e->setSelection(array({2}), false);
  e->addToLocation(50, 50, true);
  // The unchanged size shows that the insertion failed. The editor has to notice this before it
  // shifts or replaces the selection or sends an "add" list.
  EXPECT_EQ(t->size, 128);
  EXPECT_EQ(e->getSelection(), array({2}));
  EXPECT_TRUE(owner.lists.empty());
}

TEST_F(Multi, DeletingRemovesExactlyTheSelectedFrames)
{
  // Both values of frame i are i, so what remains tells which frames were removed.
  make({0, 10, 20, 30, 40}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4});
  e->setSelection(array({1, 3}), false);
  EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::backspaceKey)));
  EXPECT_EQ(values(t, 2, 1), (std::vector<float>{0, 2, 4}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(owner.lists[0][0].text, "delete");
  // Indexes are reported from the highest down. A receiver that deletes them one by one stays
  // correct: had 1 gone first, index 3 would mean the former frame 4.
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{3, 1}));
  std::vector<EditorAtom> atoms(2);
  atoms[0].kind = atoms[1].kind = 1;
  // These indexes count in the shortened track 0, 2, 4, and they come in ascending order. Removing
  // 0 first and then 2 literally would miss, as two frames would be left; the middle one must
  // survive.
  atoms[0].intValue = 0;
  atoms[1].intValue = 2;
  e->deleteViewValues(2, atoms.data());
  EXPECT_EQ(values(t, 2, 0), (std::vector<float>{2}));
}

// A list is "set", the column, then three atoms per frame: frame, time and value. Within 1024
// atoms fit (1024 - 2) / 3 = 340 frames, so 400 frames need two lists.
TEST_F(Multi, AMoveOfFourHundredFramesReportsThemAll)
{
  const int n = 400;
  std::vector<double> tt;
  for (int i = 0; i < n; ++i)
    tt.push_back(i * 0.25);
  make(tt, std::vector<float>(2 * n, 50));
  e->editorSelectAll();
  ASSERT_EQ(e->getSelection().size(), n);
  e->keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand));
  int listed = 0;
  for (const auto &list : owner.lists) {
    EXPECT_LE(list.size(), 1024u);
    EXPECT_EQ(list[0].text, "set");
    EXPECT_EQ(list[1].intValue, 0);
    // Leaves out the two leading atoms before counting the triples.
    listed += (int)(list.size() - 2) / 3;
  }
  EXPECT_EQ(listed, n);
  EXPECT_EQ(owner.lists.size(), 2u);
  for (float v : values(t, 2, 0))
    EXPECT_EQ(v, 51.0f);
}

TEST_F(Multi, CommandDoubleClickOpensTheColumnInAnInnerEditor)
{
  make({20, 50, 80}, {10, 60, 20, 70, 30, 80});
  e->doubleClick(50, 150, true, false);
  DrelEditor *inner = e->getInnerEditor();
  ASSERT_NE(inner, nullptr);
  auto *bpf = dynamic_cast<BpfEditor *>(inner);
  ASSERT_NE(bpf, nullptr);
  EXPECT_EQ(bpf->getDataOnset(), 1);
  EXPECT_EQ(inner->getViewName(), "bpf 1");
  EXPECT_EQ(inner->getParentEditor(), e);
  // The inner editor covers the whole view below the 15-pixel bar, not just the band that was
  // clicked.
  EXPECT_EQ(inner->getBounds(), juce::Rectangle<int>(0, 15, 100, 185));
  EXPECT_EQ(e->getNumChildComponents() >= 2, true);
  bool bar = false;
  for (int i = 0; i < e->getNumChildComponents(); ++i)
    if (auto *b = dynamic_cast<EditorInnerBar *>(e->getChildComponent(i))) {
      bar = true;
      EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(0, 0, 100, 15));
    }
  EXPECT_TRUE(bar);
  // The inner editor edits column 1 through the bpf table.
  bpf->setSelection(array({1}), false);
  // The inner view has its own height, so the expected value is worked out with its own mapping,
  // and before the move. Five pixels up is -5 in y.
  const double moved = bpf->editorGetInvY(bpf->editorGetY(70.0) - 5.0);
  bpf->bpfMoveSelection(0, -5);
  EXPECT_GT(moved, 70.0);
  // The track stores floats, so the double has to be narrowed before an exact comparison.
  EXPECT_EQ(values(t, 2, 1)[1], (float)moved);
  EXPECT_EQ(values(t, 2, 0)[1], 20.0f);
  // A second open closes the first.
  e->doubleClick(50, 50, true, false);
  ASSERT_NE(e->getInnerEditor(), nullptr);
  EXPECT_EQ(dynamic_cast<BpfEditor *>(e->getInnerEditor())->getDataOnset(), 0);
  // Counting the children shows that the first inner editor is really gone and not merely hidden
  // behind the second.
  int inners = 0;
  for (int i = 0; i < e->getNumChildComponents(); ++i)
    inners += dynamic_cast<BpfEditor *>(e->getChildComponent(i)) != nullptr ? 1 : 0;
  EXPECT_EQ(inners, 1);
  EXPECT_EQ(container.created, 2);
  e->closeInnerEditor();
  EXPECT_EQ(e->getInnerEditor(), nullptr);
  // Opened again, then the view is destroyed with it (checked by the
  // sanitizers).
  e->doubleClick(50, 150, true, false);
  EXPECT_NE(e->getInnerEditor(), nullptr);
  // Without Command: the selection is emptied.
  MultibpfEditor &other = multi(t, 100, 200);
  other.setSelection(array({0}), false);
  other.doubleClick(50, 150, false, false);
  EXPECT_TRUE(other.getSelection().isEmpty());
  EXPECT_EQ(other.getInnerEditor(), nullptr);
}

TEST_F(Multi, CrowdedColumnsLoseTheirDiscs)
{
  // Thirty frames in 100 pixels stand about 3.3 pixels apart.
  std::vector<double> tt;
  for (int i = 0; i < 30; ++i)
    tt.push_back(i * (100.0 / 30));
  make(tt, std::vector<float>(60, 50));
  e->markStale();
  shot(*e, "multibpf_crowded");
  // Read after the drawing above, which follows markStale().
  EXPECT_TRUE(e->arePointsCrowded());
}

TEST_F(Multi, TheInnerBarsCloseButtonClosesTheInnerEditor)
{
  make({20, 50, 80}, {10, 60, 20, 70, 30, 80});
  e->doubleClick(50, 40, true, false);
  ASSERT_NE(e->getInnerEditor(), nullptr);
  EditorInnerBar *bar = nullptr;
  for (int i = 0; i < e->getNumChildComponents(); ++i)
    if (auto *b = dynamic_cast<EditorInnerBar *>(e->getChildComponent(i)))
      bar = b;
  ASSERT_NE(bar, nullptr);
  // The rightmost square button, inset by 4 pixels: x 89 .. 96, y 4 .. 11.
  bar->mouseDown(rig::mouse(*bar, 92, 7));
  EXPECT_EQ(e->getInnerEditor(), nullptr);
  for (int i = 0; i < e->getNumChildComponents(); ++i)
    EXPECT_EQ(dynamic_cast<EditorInnerBar *>(e->getChildComponent(i)), nullptr);
  // The view draws its columns again.
  e->markStale();
  // Frame 1 of column 0 has time 50 and value 20, hence the dark pixel expected at x 50, y 100 -
  // 20 = 80.
  const juce::Image img = shot(*e, "multibpf_after_inner");
  EXPECT_LT(img.getPixelAt(50, 80).getBrightness(), 0.5f); // frame 1 of column 0
}
