// Selecting and editing the "bpf" view: hit tests, Shift ranges, drags with
// their limits, keys, adding, deleting and the change lists, every edit read
// back through the bpf table.
#include <algorithm>
#include <cmath>
#include <random>

#include "bpf_fixture.h"
#include "testing/python.h"

using namespace bpftest;

namespace {
// Point i lies at i * step, starting from 0.
std::vector<double> evenTimes(int n, double step)
{
  std::vector<double> t;
  for (int i = 0; i < n; ++i)
    t.push_back(i * step);
  return t;
}

} // namespace

TEST_F(BpfFixture, TheHighestIndexWithinTheToleranceIsHit)
{
  // Three points within 4 pixels of (51, 50).
  BpfEditor &e = square(track({50, 51, 52}, {50, 50, 51}));
  double t, v;
  // The square view is 100 by 100 pixels with time t at x = t and value v at y = 100 - v. Point 1
  // is hit exactly and point 2, at (52, 49), is about 1.4 pixels away, yet the higher index wins.
  EXPECT_EQ(e.bpfGetPointAt(51, 50, &t, &v), 2);
  EXPECT_EQ(t, 52.0);
  EXPECT_EQ(e.bpfGetPointAt(60, 50, &t, &v), -1);
  // Crowded (30 points in 100 pixels): 1 pixel, so (50, 50) reaches 0 and 1.
  std::vector<double> times = evenTimes(27, 1.8);
  // Filler at value 10, far below the three points under test, which brings the total to 30.
  std::vector<float> values(27, 10.0f);
  for (double x : {50.0, 51.0, 52.0}) {
    times.push_back(x);
    values.push_back(50.0f);
  }
  std::sort(times.begin(), times.end());
  BpfEditor &crowded = square(track(times, values));
  shot(crowded, "bpf_hit_crowded");
  ASSERT_TRUE(crowded.arePointsCrowded());
  const int hit = crowded.bpfGetPointAt(50, 50, &t, &v);
  // From x 50 the point at 51 is within one pixel and the one at 52 is not, so 51 is the highest
  // index in reach.
  EXPECT_EQ(t, 51.0);
  EXPECT_EQ(v, 50.0);
  EXPECT_GE(hit, 0);
}

TEST_F(BpfFixture, ShiftClickOnAnUnselectedPointSelectsTheSpan)
{
  // The span runs from the lower of the first selected and the clicked index to the higher of the
  // last selected and the clicked one: 4 lies inside 2..7, 9 stretches the end and 0 the start.
  const struct {
    int clicked;
    int first, last;
  } cases[] = {{4, 2, 7}, {9, 2, 9}, {0, 0, 7}};
  for (auto c : cases) {
    BpfEditor &e = square(track(evenTimes(10, 10), std::vector<float>(10, 50)));
    e.setSelection(array({2, 7}), false);
    // Points are 10 pixels apart, so index 4 is at x 40; value 50 is at y 50.
    e.startDragging(c.clicked * 10, 50, 0, 0, true, false);
    juce::Array<int> expected;
    for (int i = c.first; i <= c.last; ++i)
      expected.add(i);
    EXPECT_EQ(e.getSelection(), expected) << c.clicked;
    EXPECT_TRUE(e.isMovingSelection());
    // The press opened a move, which is closed before the next case builds its view.
    e.endMovingSelection();
  }
  // Shift on a selected point deselects it and grabs nothing.
  BpfEditor &e = square(track(evenTimes(10, 10), std::vector<float>(10, 50)));
  e.setSelection(array({2, 7}), false);
  // x 70 is point 7, which is already selected.
  e.startDragging(70, 50, 0, 0, true, false);
  EXPECT_EQ(e.getSelection(), array({2}));
  EXPECT_FALSE(e.isMovingSelection());
}

TEST_F(BpfFixture, SelectionsStaySortedUniqueAndInsideTheTrack)
{
  BpfEditor &e = square(track(evenTimes(5, 10), std::vector<float>(5, 50)));
  // 9 and -2 are no points of a five-point track and are dropped; the repeated 3 and 1 count once.
  e.setSelection(array({3, 1, 3, 9, -2, 1}), false);
  EXPECT_EQ(e.getSelection(), array({1, 3}));
  // With true the outside indices are not simply dropped: 0 and 4 end up selected although neither
  // the old selection nor the valid entries of the list name them.
  e.setSelection(array({3, 8, -4, 1, 2, 2}), true);
  EXPECT_EQ(e.getSelection(), array({0, 1, 2, 3, 4}));
  e.bpfSelectInRange(0, 100, true);
  EXPECT_EQ(e.getSelection(), array({0, 1, 2, 3, 4}));
  // A move over a selection read from outside writes only real points.
  e.setSelection(array({4, 4, 7}), false);
  // -10 is in pixels, upwards, so it adds 10 to the value. Point 4 is listed twice but must move
  // once, to 60 and not 70.
  e.bpfMoveSelection(0, -10);
  EXPECT_EQ(values(tracks.back()), (std::vector<float>{50, 50, 50, 50, 60}));
  // The track shrinks under a selection of 2 and 4: a move writes and
  // reports point 2 alone; a delete after a further shrink removes and
  // reports only the points still there.
  e.setSelection(array({2, 4}), false);
  auto *table = reinterpret_cast<_drel_guiInterfaceBpf *>(bpfTable());
  // Takes two points away from index 3 behind the view's back, leaving 0, 1 and 2.
  table->remove_points(tracks.back(), nullptr, 3, 2);
  // Drops the reports of earlier edits so that the count below is this move's alone.
  owner.lists.clear();
  e.bpfMoveSelection(0, -10);
  ASSERT_EQ(owner.lists.size(), 1u);
  // A "set" entry is index, time, value.
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{2, 20, 60}));
  e.setSelection(array({0, 2}), false);
  // Removes the middle one of the three points, so selected index 2 no longer exists and the
  // delete can take index 0 alone; the point at time 20 survives.
  table->remove_points(tracks.back(), nullptr, 1, 1);
  owner.lists.clear();
  e.deleteViewSelection();
  EXPECT_EQ(times(tracks.back()), (std::vector<double>{20}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(owner.lists[0][0].text, "delete");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{0}));
}

TEST_F(BpfFixture, APressOnEmptySpaceStartsARangeThatADragWrites)
{
  BpfEditor &e = square(track({10, 90}, {50, 50}));
  e.setSelection(array({0}), false);
  // y 20 is value 80, well away from both points at 50, so the press hits nothing and, without
  // Shift, clears the selection.
  e.startDragging(40, 20, 0, 0, false, false);
  EXPECT_TRUE(e.getSelection().isEmpty());
  EXPECT_TRUE(e.isSelecting());
  // The range starts empty at the press; the third argument of setSelectionRect is its width, so
  // 30 gives 40..70.
  EXPECT_EQ(e.getSelectionBounds(), juce::Range<double>(40, 40));
  e.setSelectionRect(40, 20, 30, 0);
  EXPECT_EQ(e.getSelectionBounds(), juce::Range<double>(40, 70));
  // A width of 55 reaches 95 and takes in the point at 90, while the one at 10 stays outside.
  e.setSelectionRect(40, 20, 55, 0);
  e.endSelecting();
  EXPECT_EQ(e.getSelection(), array({1}));
  EXPECT_FALSE(e.isSelecting());
}

TEST_F(BpfFixture, DraggingStopsAtAnUnselectedNeighbour)
{
  KeLoTrackSt *t = track({20, 40, 60}, {50, 50, 50});
  BpfEditor &e = square(t);
  e.startDragging(60, 50, 0, 0, false, false);
  // The drag asks for time 20, but point 1 is at 40, so the offset is cut from -40 to -20. Equal
  // times are allowed, crossing is not.
  e.dragSelection(60, 50, -40, 0, false, false);
  EXPECT_EQ(e.getMovingDeltaX(), -20);
  // The drag is written and reported once, when it ends.
  e.endMovingSelection();
  EXPECT_EQ(times(t), (std::vector<double>{20, 40, 40}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(owner.lists[0][0].text, "set");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{2, 40, 50}));
  // Values stay inside the view: 45 pixels up from y 50 stops at the top.
  e.startDragging(40, 50, 0, 0, false, false);
  // Points 1 and 2 now share pixel (40, 50). The drag asks for 80 pixels up, but value 50 is only
  // 50 pixels from the top.
  e.dragSelection(40, 50, 0, -80, false, false);
  EXPECT_EQ(e.getMovingDeltaY(), -50);
}

TEST_F(BpfFixture, TheFirstPointKeepsItsNegativeTime)
{
  // Times -50 and 20 over a domain of -100 .. 100 (2 per pixel): the first
  // point dragged 10 pixels left lands at -70, not at the smallest double.
  container.domainMin = -100;
  container.domainMax = 100;
  KeLoTrackSt *t = track({-50, 20}, {50, 50});
  BpfEditor &e = editor(t, 100, 100);
  e.setViewBounds(0, 100);
  // Time -50 is a quarter of the way through the domain, hence pixel 25.
  e.startDragging(25, 50, 0, 0, false, false);
  e.dragSelection(25, 50, -10, 0, false, false);
  e.endMovingSelection();
  EXPECT_DOUBLE_EQ(times(t)[0], -70.0);
}

TEST_F(BpfFixture, ShiftAltDragsFollowOneAxis)
{
  KeLoTrackSt *t = track({20, 50, 80}, {50, 50, 50});
  BpfEditor &e = square(t);
  e.startDragging(50, 50, 0, 0, true, true);
  // The first drag goes further across (6) than up or down (2), which settles on the time axis.
  e.dragSelection(50, 50, 6, 2, true, true);
  EXPECT_EQ(e.getMovingDeltaX(), 6);
  EXPECT_EQ(e.getMovingDeltaY(), 0);
  // The axis stays as first chosen even though y (9) now exceeds x (8).
  e.dragSelection(50, 50, 8, 9, true, true);
  EXPECT_EQ(e.getMovingDeltaY(), 0);
  e.dragSelection(50, 50, 8, 9, false, false); // released: both axes
  EXPECT_EQ(e.getMovingDeltaX(), 8);
  EXPECT_EQ(e.getMovingDeltaY(), 9);
}

TEST_F(BpfFixture, FixedStepsMoveOnlyValues)
{
  KeLoTrackSt *t = track({20, 50, 80}, {50, 50, 50});
  BpfEditor &e = square(t, "fixedsteps");
  // The bar of point 1 runs from time 50 to 80, and y 60 is value 40, below its top at 50. The
  // press therefore needs no exact hit on the point.
  e.startDragging(55, 60, 0, 0, false, false); // inside the bar of point 1
  // The 10 pixels to the right are ignored; the 10 upwards raise the value from 50 to 60.
  e.dragSelection(55, 60, 10, -10, false, false);
  e.endMovingSelection();
  EXPECT_EQ(times(t), (std::vector<double>{20, 50, 80}));
  EXPECT_EQ(values(t), (std::vector<float>{50, 60, 50}));
}

TEST_F(BpfFixture, DeletingRemovesExactlyTheSelectedPoints)
{
  KeLoTrackSt *t = track(evenTimes(5, 10), {0, 1, 2, 3, 4});
  BpfEditor &e = square(t);
  e.setSelection(array({1, 3}), false);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::deleteKey)));
  EXPECT_EQ(values(t), (std::vector<float>{0, 2, 4}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(owner.lists[0][0].text, "delete");
  // Indices are reported from high to low, so removing them one by one in that order never shifts
  // one still to come.
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{3, 1}));
  EXPECT_TRUE(e.getSelection().isEmpty());
}

TEST_F(BpfFixture, DeleteViewValuesRemovesTheListedIndices)
{
  KeLoTrackSt *t = track(evenTimes(6, 10), {0, 1, 2, 3, 4, 5});
  BpfEditor &e = square(t);
  std::vector<EditorAtom> atoms(5);
  // 3 is repeated, and 9 and -1 lie outside the six points; what is left is 1 and 3.
  const int listed[] = {3, 1, 3, 9, -1};
  for (int i = 0; i < 5; ++i) {
    atoms[i].kind = 1;
    atoms[i].intValue = listed[i];
  }
  e.deleteViewValues(5, atoms.data());
  EXPECT_EQ(values(t), (std::vector<float>{0, 2, 4, 5}));
  // The count decides, not the array: with 0 the still filled atoms remove nothing.
  e.deleteViewValues(0, atoms.data());
  EXPECT_EQ(t->size, 4);
}

TEST_F(BpfFixture, ViewValuesSetAndAddWellFormedEntriesOnly)
{
  KeLoTrackSt *t = track({0, 50, 100}, {0, 1, 2});
  BpfEditor &e = square(t);
  std::vector<EditorAtom> set(7);
  // Kind 1 carries an integer and kind 0 a float. Entries are index, time, value, so this one
  // moves point 1 to (60, 9).
  set[0].kind = 1, set[0].intValue = 1, set[1].kind = 0, set[1].value = 60, set[2].kind = 0,
  set[2].value = 9;
  set[3].kind = 1, set[3].intValue = 7, set[4].kind = 0, set[5].kind = 0; // no point 7
  // A seventh atom starts a third entry that is never completed, and it must change nothing.
  set[6].kind = 0;
  e.setViewValues(7, set.data());
  EXPECT_EQ(times(t), (std::vector<double>{0, 60, 100}));
  EXPECT_EQ(values(t), (std::vector<float>{0, 9, 2}));
  std::vector<EditorAtom> add(5);
  // Added entries are pairs of time and value: (30, 4) is good, the next pair has an integer where
  // the time belongs, and the fifth atom has no partner.
  add[0].kind = 0, add[0].value = 30, add[1].kind = 0, add[1].value = 4;
  add[2].kind = 1, add[3].kind = 0, add[4].kind = 0;
  e.addViewValues(5, add.data());
  EXPECT_EQ(times(t), (std::vector<double>{0, 30, 60, 100}));
  // Changes made through these calls are not reported back, unlike those made with the mouse or
  // keys.
  EXPECT_TRUE(owner.lists.empty());
}

TEST_F(BpfFixture, AMoveOfFourHundredPointsReportsThemAll)
{
  const int n = 400;
  // A step of 0.25 ends at 99.75, which keeps all 400 points inside the view.
  KeLoTrackSt *t = track(evenTimes(n, 0.25), std::vector<float>(n, 50));
  BpfEditor &e = square(t);
  e.editorSelectAll();
  ASSERT_EQ(e.getSelection().size(), n);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand)));
  std::vector<bool> listed(n, false);
  for (const auto &list : owner.lists) {
    // 1024 atoms hold the word "set" and 341 entries of three, so 400 points need a second list
    // for the remaining 59.
    EXPECT_LE(list.size(), 1024u);
    EXPECT_EQ(list[0].text, "set");
    EXPECT_EQ((list.size() - 1) % 3, 0u);
    // Marks indices instead of counting entries, so a repeated point cannot hide a missing one.
    for (size_t k = 1; k + 2 < list.size(); k += 3)
      listed[(size_t)list[k].intValue] = true;
  }
  EXPECT_EQ(owner.lists.size(), 2u);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), true), n);
  for (float v : values(t))
    EXPECT_EQ(v, 51.0f);
}

TEST_F(BpfFixture, CommandUpStopsAtTheTopEdge)
{
  // The selected point's value 98 sits at pixel 2: Shift asks for 5.
  KeLoTrackSt *t = track({20, 50}, {98, 10});
  BpfEditor &e = square(t);
  e.setSelection(array({0}), false);
  // Two of the five pixels are left above 98, so the value stops at 100.
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand | rig::modShift)));
  EXPECT_EQ(values(t), (std::vector<float>{100, 10}));
  // Command+Down by 5, Command+Left by one pixel, never past point 1.
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::downKey, rig::modCommand | rig::modShift)));
  EXPECT_EQ(values(t)[0], 95.0f);
  e.setSelection(array({1}), false);
  // Thirty presses bring the time from 50 down to 20, where point 0 is; the last ten must have no
  // effect.
  for (int i = 0; i < 40; ++i)
    e.keyPressed(rig::key(juce::KeyPress::leftKey, rig::modCommand));
  EXPECT_EQ(times(t), (std::vector<double>{20, 20}));
}

TEST_F(BpfFixture, KeyboardTimeMovesStayBetweenTheNeighbours)
{
  // One pixel per time unit. Each move is checked in its "set" report as
  // well as in the track, which keeps its own order.
  struct Case {
    std::vector<double> times;
    // `selected` needs a neighbour on both sides, because the checks below read expected[selected
    // - 1] and expected[selected + 1].
    int selected, key, mods, presses;
    std::vector<double> expected;
    double reported;
  };
  const Case cases[] = {
      {{20, 50, 52, 80}, 1, juce::KeyPress::rightKey, rig::modCommand, 6, {20, 52, 52, 80}, 52},
      {{20, 22, 60},
       1,
       juce::KeyPress::leftKey,
       rig::modCommand | rig::modShift,
       3,
       {20, 20, 60},
       20},
  };
  // In the first case two presses take 50 to 52 and four more push against the neighbour. In the
  // second, Shift asks for 5 at once, but 22 may move back by just 2.
  for (const Case &c : cases) {
    KeLoTrackSt *t = track(c.times, std::vector<float>(c.times.size(), 50));
    BpfEditor &e = square(t);
    owner.lists.clear();
    e.setSelection(array({c.selected}), false);
    for (int i = 0; i < c.presses; ++i)
      EXPECT_TRUE(e.keyPressed(rig::key(c.key, c.mods)));
    EXPECT_EQ(times(t), c.expected);
    ASSERT_FALSE(owner.lists.empty());
    for (const auto &list : owner.lists) {
      ASSERT_EQ(list[0].text, "set");
      // Without its word a report is index, time, value, so element 1 is the time.
      const double reported = numbers(list)[1];
      EXPECT_GE(reported, c.expected[(size_t)c.selected - 1]);
      EXPECT_LE(reported, c.expected[(size_t)c.selected + 1]);
    }
    EXPECT_EQ(numbers(owner.lists.back())[1], c.reported);
  }
}

TEST_F(BpfFixture, ArrowsStepTheSelection)
{
  BpfEditor &e = square(track(evenTimes(4, 20), std::vector<float>(4, 50)));
  // With nothing selected the key is still taken, but it selects no point.
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::leftKey)));
  EXPECT_TRUE(e.getSelection().isEmpty());
  e.setSelection(array({0}), false);
  e.keyPressed(rig::key(juce::KeyPress::leftKey));
  EXPECT_EQ(e.getSelection(), array({0}));
  // Shift extends the selection by the next point; without it, the step from {0, 1} leaves the
  // single point after the highest one.
  e.keyPressed(rig::key(juce::KeyPress::rightKey, rig::modShift));
  EXPECT_EQ(e.getSelection(), array({0, 1}));
  e.keyPressed(rig::key(juce::KeyPress::rightKey));
  EXPECT_EQ(e.getSelection(), array({2}));
  // At the last point, as at the first, a step outwards keeps the selection.
  e.setSelection(array({3}), false);
  e.keyPressed(rig::key(juce::KeyPress::rightKey));
  EXPECT_EQ(e.getSelection(), array({3}));
  // The return value tells whether the view used the key: it does not know q, but takes c.
  EXPECT_FALSE(e.keyPressed(rig::key('q', 0, 'q')));
  EXPECT_TRUE(e.keyPressed(rig::key('c', 0, 'c')));
}

TEST_F(BpfFixture, AddingInsertsWhereBisectSaysAndReportsIt)
{
  // The fixed seed gives the same data on every run.
  std::mt19937 rng(5);
  std::vector<float> tags, clicks;
  float tt = 0;
  for (int i = 0; i < 30; ++i) {
    // Steps of 0, 3 or 6 produce runs of equal times, and some clicks can fall exactly on one.
    tt += (float)(rng() % 3) * 3.0f;
    tags.push_back(tt);
  }
  for (int i = 0; i < 20; ++i)
    clicks.push_back((float)(rng() % 100));
  // bisect_right puts a new time after the ones equal to it: with times 3, 6, 6, 9 a click at 6
  // gives index 3.
  std::vector<double> expected = tavotest::numpy(R"(
import bisect
out = [bisect.bisect_right(list(ins[0]), q) for q in ins[1]]
)",
                                                 {tags, clicks});
  ASSERT_EQ(expected.size(), clicks.size());
  for (size_t q = 0; q < clicks.size(); ++q) {
    // A fresh track for each click, since the expected indices are worked out for the original
    // times.
    KeLoTrackSt *t =
        track(std::vector<double>(tags.begin(), tags.end()), std::vector<float>(tags.size(), 10));
    BpfEditor &e = square(t);
    owner.lists.clear();
    // y 25 is value 75 in the square view.
    e.addToLocation((int)clicks[q], 25, false);
    ASSERT_EQ(e.getSelection().size(), 1);
    EXPECT_EQ(e.getSelection()[0], (int)expected[q]) << clicks[q];
    EXPECT_EQ(times(t)[(size_t)expected[q]], clicks[q]);
    EXPECT_EQ(values(t)[(size_t)expected[q]], 75.0f);
    ASSERT_EQ(owner.lists.size(), 1u);
    EXPECT_EQ(owner.lists[0][0].text, "add");
    EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{clicks[q], 75}));
    // The new point is already grabbed, so a drag can carry on from the click; here the move is
    // ended at once.
    EXPECT_TRUE(e.isMovingSelection());
    e.endMovingSelection();
  }
}

TEST_F(BpfFixture, AddingWithShiftKeepsTheSelectionAtItsNewIndices)
{
  KeLoTrackSt *t = track(evenTimes(10, 10), std::vector<float>(10, 50));
  BpfEditor &e = square(t);
  e.setSelection(array({3, 5}), false);
  // Time 35 falls between point 3 (30) and point 4 (40) and becomes index 4. Point 3 keeps its
  // index, the old 5 becomes 6, and the new point joins them.
  e.addToLocation(35, 50, true);
  EXPECT_EQ(e.getSelection(), array({3, 4, 6}));
  EXPECT_EQ(times(t)[4], 35.0);
}

TEST_F(BpfFixture, AFailedInsertionSelectsAndReportsNothing)
{
  // The track already holds 128 points and takes no more, which makes the insertion fail.
  KeLoTrackSt *t = ikelotest::makeTrack({128, 1, 1, 0, true}, 128);
  tracks.push_back(t);
  BpfEditor &e = square(t);
  e.setSelection(array({4}), false);
  e.addToLocation(50, 50, true);
  EXPECT_EQ(t->size, 128);
  // The earlier selection must survive the failure, with no index shifted for a point that was
  // never inserted.
  EXPECT_EQ(e.getSelection(), array({4}));
  EXPECT_FALSE(e.isMovingSelection());
  EXPECT_TRUE(owner.lists.empty());
}

TEST_F(BpfFixture, ContinuousEditingWritesEveryStep)
{
  KeLoTrackSt *t = track({20, 50, 80}, {50, 50, 50});
  BpfEditor &e = square(t);
  // Selects the point without opening a deferred move: from here on each step is written as it
  // comes.
  e.selectAndMove(50, 50, 0, 0, false, false);
  EXPECT_FALSE(e.isMovingSelection());
  e.moveToSelection(50, 50, 0, -10, false, false);
  EXPECT_EQ(values(t)[1], 60.0f);
  // Offsets count from the press, not from the previous step: -20 gives 50 + 20 = 70, not 60 + 20.
  e.moveToSelection(50, 50, 0, -20, false, false);
  EXPECT_EQ(values(t)[1], 70.0f);
  // Far to the right: stops at the neighbour's time.
  e.moveToSelection(50, 50, 60, -20, false, false);
  EXPECT_EQ(times(t), (std::vector<double>{20, 80, 80}));
  e.endContinousEditing();
  // One report for each of the three steps; ending the edit adds none.
  EXPECT_EQ(owner.lists.size(), 3u);
}

TEST_F(BpfFixture, ALassoSelectsThePointsInsideIt)
{
  BpfEditor &e = square(track({10, 30, 50, 70, 90}, {50, 80, 50, 20, 50}));
  e.startLazoSelection(20, 40);
  // Each call gives the press position and then the offset from it, so the outline has corners
  // (20, 40), (80, 40), (80, 60) and (20, 60). Values 80 and 20 are at y 20 and 80, outside it.
  e.extendLazoSelection(20, 40, 60, 0);
  e.extendLazoSelection(20, 40, 60, 20);
  e.extendLazoSelection(20, 40, 0, 20);
  e.endLazoSelection(false);
  EXPECT_EQ(e.getSelection(), array({2})); // (50, 50) alone lies inside
  e.startLazoSelection(0, 0);
  e.extendLazoSelection(0, 0, 40, 0);
  e.extendLazoSelection(0, 0, 40, 100);
  e.extendLazoSelection(0, 0, 0, 100);
  // With true the points at x 10 and 30 join the selected point 2 instead of replacing it.
  e.endLazoSelection(true);
  EXPECT_EQ(e.getSelection(), array({0, 1, 2}));
}
