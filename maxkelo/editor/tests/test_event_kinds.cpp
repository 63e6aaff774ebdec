// The event views as the editor container builds them, and the selection
// of the score view following events that a move in time reorders.
#include "events_fixture.h"

using namespace eventstest;

namespace {

using EventKinds = EventsFixture;

// Each view is reached the way the editor container reaches it: the name gives a kind number, the
// kind gives a factory, and the factory builds the editor, which the caller then owns.
TEST_F(EventKinds, TheContainerBuildsMarkersAndScoreViews)
{
  KeLoTrackSt *t = track({100, 200}, {"pitch", "duration"}, {60, 100, 62, 100});
  for (const char *kind : {"markers", "score"}) {
    _drel_guiInterface *table = ikelo_get_gui_interface(gensym(kind));
    const int k = EditorContainer::editorKindForName(kind);
    // The kind is cast to an enum and used for the factory lookup next, so a negative value has to
    // stop the test here.
    ASSERT_GE(k, 0) << kind;
    EditorFactory f = EditorContainer::getEditorFactory((DrelTypes::interface_name)k);
    ASSERT_NE(f, nullptr) << kind;
    std::unique_ptr<DrelEditor> e(f(t, &c, table, &container, &owner));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getViewName(), kind);
    EXPECT_EQ(e->getDefaultTitle(), kind) << "a tab's label";
    EXPECT_EQ(e->getInterface(), table);
    EXPECT_TRUE(e->getConfigAsString().startsWith(juce::String("interface ") + kind + ", "));
  }
  // The temporary unique_ptr lives until the end of the whole expression, so the editor still
  // exists while the cast runs; only the resulting pointer value is compared.
  EXPECT_NE(dynamic_cast<MarkersEditor *>(
                std::unique_ptr<DrelEditor>(
                    createMarkersEditor(t, &c, ikelo_get_gui_interface(gensym("markers")),
                                        &container, &owner))
                    .get()),
            nullptr);
}

TEST_F(EventKinds, AScoreMoveThatReordersKeepsTheMovedNotesSelected)
{
  // Notes at 0, 100, 200, 300 with pitches 60 .. 63; notes 3 and 0 are
  // selected and move 250 px (ms) earlier: note 3 passes notes 1 and 2.
  KeLoTrackSt *t =
      track({0, 100, 200, 300}, {"pitch", "duration"}, {60, 50, 61, 50, 62, 50, 63, 50});
  ScoreEditor &e = score(t);
  e.setSelection(array({3, 0}), false);
  _drel_guiInterface *tb = e.getInterface();
  // The edit is bracketed by retain_data and release_data on the same track and container.
  tb->retain_data(t, &c);
  e.scoreMoveSelection(-250, 0);
  tb->release_data(t, &c);
  // 0 - 250 = -250 and 300 - 250 = 50, so note 3 lands between the moved note 0 and the unmoved
  // note at 100.
  EXPECT_EQ(times(t), (std::vector<double>{-250, 50, 100, 200}));
  EXPECT_EQ(value(t, 0, 0), 60.0f);
  EXPECT_EQ(value(t, 1, 0), 63.0f) << "the selected note moved, not note 2";
  // The selection holds indexes, not notes: 3 and 0 before the move have to become 1 and 0 after
  // it.
  EXPECT_EQ(e.getSelection(), array({0, 1}));
  ASSERT_EQ(owner.lists.size(), 1u);
  EXPECT_EQ(name(owner.lists[0]), "set");
  // The report pairs each note's index from before the move with its new time: 0 to -250, 3 to 50.
  EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{0, -250, 3, 50}));
}

TEST_F(EventKinds, LongReportsAreSentAsSeveralLists)
{
  // 600 markers moved: 1 + 2 x 600 atoms do not fit one list of 1024.
  std::vector<double> times;
  for (int i = 0; i < 600; ++i)
    times.push_back(i);
  KeLoTrackSt *t = track(times, {"x"});
  MarkersEditor &e = markers(t, 1000, 100);
  // The times run from 0 to 599, so these bounds take in all the markers.
  e.setSelectionBounds(-1.0, 1000.0);
  ASSERT_EQ(e.getSelection().size(), 600);
  _drel_guiInterface *tb = e.getInterface();
  tb->retain_data(t, &c);
  e.markersMoveSelection(300);
  tb->release_data(t, &c);
  ASSERT_EQ(owner.lists.size(), 2u);
  // Each list is a name followed by index and value pairs, so (size - 1) / 2 counts its pairs. One
  // list holds at most 511 of them, since 1 + 2 x 511 = 1023.
  size_t pairs = 0;
  for (const auto &list : owner.lists) {
    EXPECT_LE(list.size(), 1024u);
    EXPECT_EQ(name(list), "set");
    pairs += (list.size() - 1) / 2;
  }
  EXPECT_EQ(pairs, 600u);
  EXPECT_EQ(e.getSelection().size(), 600);
}

} // namespace
