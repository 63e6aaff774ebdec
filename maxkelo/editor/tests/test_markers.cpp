// The marker view's model, columns, selection and editing on test tracks
// read and written through the installed "markers" table. The views are
// 1000 pixels wide over times 0 to 1000, so time t lies at x = t.
#include <cmath>

#include "events_fixture.h"

using namespace eventstest;

namespace {

using Markers = EventsFixture;

// Drives the marker view with calls that stand for the mouse, the keys and the owner, then
// compares the times and values read back from the track, the view's selection and the lists sent
// to the owner. A mouse move goes through startDragging, dragSelection and endMovingSelection, and
// the track is written only at the release, with one list for the whole edit. Markers are kept in
// time order, so adding, moving or deleting one can renumber others, and the selection must
// follow.
TEST_F(Markers, ColourRangesOfTheColourColumn)
{
  // A constant colour column widens to value +- 0.5.
  MarkersEditor &e = markers(track({100, 300, 600}, {"color"}, {7, 7, 7}));
  double lo, hi;
  e.getColorValueRange(&lo, &hi);
  EXPECT_EQ(lo, 6.5);
  EXPECT_EQ(hi, 7.5);
  MarkersEditor &f = markers(track({100, 300}, {"color"}, {2, 9}));
  f.getColorValueRange(&lo, &hi);
  EXPECT_EQ(lo, 2.0);
  EXPECT_EQ(hi, 9.0);
  // A reversed data range stores min .. min.
  EXPECT_TRUE(f.setParameterDataRange(-1, "color", 5, 2));
  // The second call is compared with what the first one stored, 5 to 5, and so counts as no
  // change.
  EXPECT_FALSE(f.setParameterDataRange(-1, "color", 5, 2)) << "unchanged";
  // A duration takes no data range, which is why the count below stays at 1.
  EXPECT_FALSE(f.setParameterDataRange(-1, "duration", 1, 2));
  EXPECT_EQ(f.getParamsDataRangeAsString(), "color 5 5");
  EXPECT_EQ(f.getNumParametersWithDataRange(), 1);
  EXPECT_TRUE(f.getConfigAsString().contains(", paramdatarange color 5 5"));
}

TEST_F(Markers, ParameterColumns)
{
  MarkersEditor &e = markers(track({100, 300}, {"a", "b"}));
  EXPECT_TRUE(e.isParameterColumnNamesDefault());
  EXPECT_EQ(e.getParameterColumnNamesAsString(), "duration offset cue cue2 label color");
  // Index 3 is past the end and is clipped to the last column, 1. A column chosen by index has the
  // name "-".
  EXPECT_TRUE(e.setParameterColumn("color", 3, ""));
  EXPECT_EQ(e.getColumn(MarkersEditor::p_color), 1) << "the last of two columns";
  EXPECT_EQ(e.getParameterColumnNames()[MarkersEditor::p_color], "-");
  EXPECT_FALSE(e.setParameterColumn("color", 3, "")) << "the same call again";
  EXPECT_FALSE(e.setParameterColumn("colour", 0, ""));
  // The name "time" gives the special column -2: the length comes from the marker times and the
  // index passed is ignored.
  EXPECT_TRUE(e.setParameterColumn("duration", 0, "time"));
  EXPECT_EQ(e.getColumn(MarkersEditor::p_duration), -2);
  // One "-" and no indexes: duration by column 0, the rest reset.
  EXPECT_TRUE(e.setParameterColumnNames(juce::StringArray("-"), {}));
  EXPECT_EQ(e.getColumn(MarkersEditor::p_duration), 0);
  EXPECT_EQ(e.getParameterColumnNamesAsString(), "- - - - label color");
  // Column -1 means that no column is used. Offset, cue and cue2 read "-" as well, but only
  // duration got a column from the call.
  EXPECT_EQ(e.getColumn(MarkersEditor::p_offset), -1);
}

TEST_F(Markers, ShapesAndConfiguration)
{
  MarkersEditor &e = markers(track({100}, {"a"}));
  EXPECT_EQ(e.getShape(), "slight");
  EXPECT_TRUE(e.getConfigAsString().startsWith("interface markers, "));
  EXPECT_TRUE(e.setShape("solid"));
  EXPECT_FALSE(e.setShape("solid"));
  // The first and last positions of the clause are compared, so a second copy anywhere in the text
  // would show.
  const juce::String basic = e.getBasicConfigAsString();
  const int first = basic.indexOf(", shape "), last = basic.lastIndexOf(", shape ");
  EXPECT_GE(first, 0);
  EXPECT_EQ(last, first) << "written once: " << basic;
  EXPECT_TRUE(basic.contains(", shape solid")) << basic;
  // This returns true because the stored shape changes from solid to slight, not because the name
  // is known.
  EXPECT_TRUE(e.setShape("box")) << "any other text is slight";
  EXPECT_EQ(e.getShape(), "slight");
  double length, onset;
  MarkersEditor &empty = markers(track({}, {"a"}));
  // An empty track reports length 1, a value that can still be divided by.
  empty.initOriginalLength(true, empty.getObject(), &length, &onset);
  EXPECT_EQ(length, 1.0);
  EXPECT_EQ(onset, 0.0);
}

TEST_F(Markers, APressJustBeforeAMarkerHitsIt)
{
  MarkersEditor &e = markers(track({100, 300}, {"a"}));
  // Around a marker the hit zone takes in 2 pixels before (98) and 4 after (304), while 6 before
  // (94) is a miss.
  struct Row {
    int pixel, hit;
  } rows[] = {{98, 0}, {100, 0}, {103, 0}, {94, -1}, {200, -1}, {298, 1}, {304, 1}};
  for (const Row &r : rows)
    EXPECT_EQ(e.markersGetIndexAt(e.getObject(), r.pixel), r.hit) << r.pixel;
  EXPECT_TRUE(e.clickOnData(98, 50));
  EXPECT_FALSE(e.clickOnData(200, 50));
}

TEST_F(Markers, DraggingTwoMarkersReportsTheLaterFirst)
{
  KeLoTrackSt *t = track({100, 300, 600}, {"a"});
  MarkersEditor &e = markers(t);
  e.startDragging(100, 50, 0, 0, false, false);
  // The modifier adds this marker to the selection; a plain press would leave it alone there.
  e.startDragging(300, 50, 0, 0, true, false);
  EXPECT_EQ(e.getSelection(), array({0, 1}));
  EXPECT_TRUE(e.isMovingSelection());
  e.dragSelection(310, 50, 10, 0, false, false);
  EXPECT_TRUE(owner.lists.empty()) << "nothing is written during the drag";
  e.endMovingSelection();
  EXPECT_EQ(times(t), (std::vector<double>{110, 310, 600}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "set");
  // Index and time pairs, the later marker first. On a move to the right this order keeps an
  // earlier marker from overtaking one still to be moved, so the indexes hold while the list is
  // applied.
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{1, 310, 0, 110}));
  EXPECT_FALSE(e.isMovingSelection());
}

TEST_F(Markers, AMoveThatReordersKeepsSelectingTheMovedMarkers)
{
  // Markers 4 then 1 selected; moving left by 250 px carries marker 4 (at
  // 400) past marker 2 (at 200) and 3 (at 300).
  KeLoTrackSt *t = track({0, 100, 200, 300, 400}, {"a"}, {0, 1, 2, 3, 4});
  MarkersEditor &e = markers(t);
  e.markerIndexSelect(4);
  e.markerIndexSelect(1);
  _drel_guiInterface *tb = e.getInterface();
  // markersMoveSelection is called directly here, so the test itself holds the track's data around
  // the call.
  tb->retain_data(t, &c);
  e.markersMoveSelection(-250);
  tb->release_data(t, &c);
  // Marker 1 goes to -150 and marker 4 to 150.
  EXPECT_EQ(times(t), (std::vector<double>{-150, 0, 150, 200, 300}));
  // The column holds the original indexes, so it shows which marker ended up in which row.
  EXPECT_EQ(value(t, 0, 0), 1.0f);
  EXPECT_EQ(value(t, 2, 0), 4.0f) << "the marker that was selected moved";
  juce::Array<int> s = e.getSelection();
  // The order of the selection isn't part of this check, so it is sorted before the comparison.
  s.sort();
  EXPECT_EQ(s, array({0, 2}));
}

TEST_F(Markers, DurationDragsNeverStoreBelowZero)
{
  KeLoTrackSt *t = track({100, 300}, {"duration"}, {50, 20});
  MarkersEditor &e = markers(t);
  // This call begins a change of duration where a plain press would begin a move.
  e.commandAltInteraction(100, 50, false);
  EXPECT_TRUE(e.isChangingDuration());
  // 50 - 400 would be -350, so the stored duration stops at 0.
  e.dragSelection(0, 50, -400, 0, false, false);
  e.endMovingSelection();
  EXPECT_EQ(value(t, 0, 0), 0.0f);
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "set");
  // A column edit names the column before the index and value pairs; a move in time leaves the
  // name out.
  EXPECT_EQ(name(owner.lists[0], 1), "duration");
  EXPECT_EQ(owner.lists[0][2].intValue, 0);
  EXPECT_EQ(owner.lists[0][3].value, 0.0);
  // A positive drag lengthens it to the pixel.
  owner.lists.clear();
  e.commandAltInteraction(300, 50, false);
  // One pixel is one time unit, so 20 + 30 = 50.
  e.dragSelection(330, 50, 30, 0, false, false);
  e.endMovingSelection();
  EXPECT_EQ(value(t, 1, 0), 50.0f);
}

TEST_F(Markers, ShiftClickDeselectsAndStartsNoMove)
{
  MarkersEditor &e = markers(track({100, 300}, {"a"}));
  e.startDragging(100, 50, 0, 0, false, false);
  // The first press ends without a drag, so marker 0 is selected and at rest when the second press
  // takes it out again.
  e.endMovingSelection();
  e.startDragging(100, 50, 0, 0, true, false);
  EXPECT_TRUE(e.getSelection().isEmpty());
  EXPECT_FALSE(e.isMovingSelection());
}

TEST_F(Markers, AddingAMarkerReportsItsIndexAndTime)
{
  KeLoTrackSt *t = track({100, 300}, {"a"});
  MarkersEditor &e = markers(t);
  // The new marker lands between the two others and becomes index 1. It is selected with a move
  // under way, so the same press can go on to drag it.
  e.addToLocation(200, 50, false);
  EXPECT_EQ(times(t), (std::vector<double>{100, 200, 300}));
  EXPECT_EQ(e.getSelection(), array({1}));
  EXPECT_TRUE(e.isMovingSelection());
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "add");
  // The list is the word, the index and the time.
  EXPECT_EQ(owner.lists[0].size(), 3u);
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{1, 200}));
}

TEST_F(Markers, DeletingTakesTheSelectedMarkersHighestFirst)
{
  // Selecting 5 then 2 deletes 5 and 2, never the former 6.
  KeLoTrackSt *t = track({0, 100, 200, 300, 400, 500, 600}, {"a"});
  MarkersEditor &e = markers(t);
  e.markerIndexSelect(5);
  e.markerIndexSelect(2);
  e.markerIndexSelect(2);
  EXPECT_EQ(e.getSelection(), array({5, 2})) << "no duplicates";
  // Deleting 5 first leaves index 2 valid. The other way round, removing 2 would shift the former
  // 6 down to index 5, and it would be deleted instead.
  e.deleteViewSelection();
  EXPECT_EQ(times(t), (std::vector<double>{0, 100, 300, 400, 600}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "delete");
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{5, 2}));
  EXPECT_TRUE(e.getSelection().isEmpty());
}

TEST_F(Markers, DeleteViewValuesTakesOnlyTheListedMarkers)
{
  KeLoTrackSt *t = track({0, 100, 200, 300}, {"a"});
  MarkersEditor &e = markers(t);
  EditorAtom atoms[3];
  for (int k = 0; k < 3; ++k) {
    atoms[k].kind = 1;
    atoms[k].intValue = k == 1 ? 0 : 2;
  }
  // The indexes are 2, 0 and 2 again. If the repeat were obeyed, the former marker 3 would have
  // moved to index 2 and be lost.
  e.deleteViewValues(3, atoms);
  EXPECT_EQ(times(t), (std::vector<double>{100, 300}));
}

TEST_F(Markers, RangeSelectionsStayUnique)
{
  MarkersEditor &e = markers(track({100, 300, 600}, {"a"}));
  // The second argument is a length: 50 to 350 takes in 100 and 300 but not 600. The repeated call
  // must not add them again.
  e.setSelectionBounds(50, 300);
  e.setSelectionBounds(50, 300);
  EXPECT_EQ(e.getSelection(), array({0, 1}));
  EXPECT_EQ(e.getSelectionBounds(), juce::Range<double>(50, 350));
  // A rubber band over 250 .. 650 adds marker 2 once.
  e.startDragging(250, 50, 0, 0, false, false);
  EXPECT_TRUE(e.isSelecting());
  // From x 250 with width 400 the band reaches 650. Its height is 0, so only the time decides, and
  // marker 0 from the earlier selection is gone.
  e.setSelectionRect(250, 50, 400, 0);
  e.endSelecting();
  EXPECT_EQ(e.getSelection(), array({1, 2}));
  // Without the extend flag the list replaces the selection, and the doubled 2 counts once.
  e.setSelection(array({2, 0, 2}), false);
  EXPECT_EQ(e.getSelection(), array({0, 2}));
  e.setSelection(array({0, 1}), true);
  EXPECT_EQ(e.getSelection(), array({0, 1}));
}

TEST_F(Markers, SettingValuesFromTheOwner)
{
  KeLoTrackSt *t = track({100, 300}, {"duration", "cue"});
  MarkersEditor &e = markers(t);
  // An atom's kind says which field holds its content: 0 value, 1 intValue, 2 text.
  EditorAtom atoms[5];
  atoms[0].kind = 2;
  atoms[0].text = "duration";
  atoms[1].kind = 1;
  atoms[1].intValue = 1;
  atoms[2].kind = 0;
  atoms[2].value = 25.0;
  atoms[3].kind = 1;
  atoms[3].intValue = 9; // no such marker
  atoms[4].kind = 0;
  atoms[4].value = 5.0;
  // The leading name picks the column and index and value pairs follow. The pair for marker 9 is
  // skipped without undoing the one before it.
  e.setViewValues(5, atoms);
  EXPECT_EQ(value(t, 1, 0), 25.0f);
  EditorAtom move[2];
  move[0].kind = 1;
  move[0].intValue = 0;
  move[1].kind = 0;
  move[1].value = 500.0;
  // With no name in front the pairs set times. Marker 0 goes from 100 to 500, past 300, so the
  // track is put in order again.
  e.setViewValues(2, move);
  EXPECT_EQ(times(t), (std::vector<double>{300, 500}));
  EditorAtom add[1];
  add[0].kind = 0;
  add[0].value = 50.0;
  // An added list holds bare times and no indexes.
  e.addViewValues(1, add);
  EXPECT_EQ(times(t), (std::vector<double>{50, 300, 500}));
}

TEST_F(Markers, OwnerListsWithANonFiniteTimeChangeNothing)
{
  struct Case {
    const char *what;
    bool move;
    std::vector<double> numbers; // a move: index, time pairs; an add: times
  };
  // Two of the lists also hold a valid entry, such as marker 0 to 500. It must not be written
  // either, so the whole list is checked before anything changes.
  const Case cases[] = {{"move NaN", true, {0, 500, 1, std::nan("")}},
                        {"move inf", true, {1, INFINITY}},
                        {"add -inf", false, {50, -INFINITY}},
                        {"add NaN", false, {std::nan("")}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    KeLoTrackSt *t = track({100, 300}, {"duration"});
    MarkersEditor &e = markers(t);
    std::vector<EditorAtom> atoms(k.numbers.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
      // In a move the even places are indexes and are sent as integers; in an add every place is a
      // time.
      const bool index = k.move && i % 2 == 0;
      atoms[i].kind = index ? 1 : 0;
      atoms[i].intValue = index ? (int)k.numbers[i] : 0;
      atoms[i].value = k.numbers[i];
    }
    // Building the view may have made calls of its own, so the count starts here.
    owner.calls.clear();
    if (k.move)
      e.setViewValues((int)atoms.size(), atoms.data());
    else
      e.addViewValues((int)atoms.size(), atoms.data());
    EXPECT_EQ(times(t), (std::vector<double>{100, 300}));
    EXPECT_EQ(owner.calls.size(), 1u);
    // The EXPECT above doesn't stop the test, so this guards the access to the first call.
    if (owner.calls.empty())
      continue;
    EXPECT_NE(owner.calls[0].find("not a finite number"), std::string::npos) << owner.calls[0];
  }
}

TEST_F(Markers, KeysStepAndEditTheSelection)
{
  KeLoTrackSt *t = track({100, 300, 600}, {"a"});
  MarkersEditor &e = markers(t);
  e.markerIndexSelect(1);
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::rightKey)));
  EXPECT_EQ(e.getSelection(), array({2}));
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::rightKey)));
  EXPECT_EQ(e.getSelection(), array({2})) << "stays on the last";
  // With shift the step to the left keeps marker 2 and adds marker 1.
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::leftKey, rig::modShift)));
  EXPECT_EQ(e.getSelection(), array({1, 2}));
  // Command and shift with the arrow move the markers themselves, here by 5 for both selected
  // ones.
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::rightKey, rig::modCommand | rig::modShift)));
  EXPECT_EQ(times(t), (std::vector<double>{100, 305, 605}));
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::deleteKey)));
  EXPECT_EQ(times(t), (std::vector<double>{100}));
  // An unused key returns false, which in JUCE lets the key go on to other handlers.
  EXPECT_FALSE(e.keyPressed(rig::key('q')));
}

} // namespace
