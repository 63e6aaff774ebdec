// The marker view on a table in the list form (events named by handles):
// it paints, selects and edits as on the vector form of the same markers;
// empty lists, events the table no longer holds and events out of time are
// harmless; the index-chooser view chooses markers by time on such a table.
#include <functional>
#include <limits>
#include <memory>

#include "events_fixture.h"
#include "keloeditor/events/index_chooser_markers.h"
#include "markers_list_table.h"

using namespace eventstest;

namespace {

// The same pixels, outside an area left out of the comparison.
bool samePicture(const juce::Image &a, const juce::Image &b, juce::Rectangle<int> leftOut = {})
{
  if (a.getBounds() != b.getBounds())
    return false;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (!leftOut.contains(x, y) && a.getPixelAt(x, y) != b.getPixelAt(x, y))
        return false;
  return true;
}

struct Markers3 {
  std::vector<double> times, durations, offsets;
};

const Markers3 someMarkers{{100, 250, 400, 700}, {0, 80, 0, 50}, {0, 0, -40, 30}};

struct MarkersList : EventsFixture {
  _drelGuiInterfaceMarkers listTable = markerslist::table();
  std::vector<std::unique_ptr<markerslist::Events>> lists;

  void SetUp() override
  {
    EventsFixture::SetUp();
    container.foremost = -1;
  }
  markerslist::Events *events(const Markers3 &m)
  {
    lists.emplace_back(new markerslist::Events);
    for (size_t i = 0; i < m.times.size(); ++i)
      lists.back()->list.push_back({m.times[i], m.durations[i], m.offsets[i]});
    return lists.back().get();
  }
  KeLoTrackSt *vectorTrack(const Markers3 &m)
  {
    std::vector<float> v;
    for (size_t i = 0; i < m.times.size(); ++i) {
      v.push_back((float)m.durations[i]);
      v.push_back((float)m.offsets[i]);
    }
    return track(m.times, {"duration", "offset"}, v);
  }
  MarkersEditor &listMarkers(markerslist::Events *l, int w = 1000, int h = 100)
  {
    auto *e = static_cast<MarkersEditor *>(createMarkersEditor(
        l, nullptr, reinterpret_cast<_drel_guiInterface *>(&listTable), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    container.views.add(e);
    return *e;
  }
  std::vector<double> durations(KeLoTrackSt *t)
  {
    std::vector<double> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(value(t, i, 0));
    return v;
  }
};

} // namespace

TEST_F(MarkersList, PaintsAsTheVectorForm)
{
  const struct {
    const char *shape;
    bool vertical;
    std::vector<int> selected;
  } cases[] = {
      {"slight", false, {}}, {"slight", false, {1, 2}}, {"solid", false, {}},
      {"solid", false, {3}}, {"slight", true, {1}},     {"solid", true, {2}},
  };
  for (const auto &c : cases) {
    container.vertical = c.vertical;
    const int w = c.vertical ? 100 : 1000, h = c.vertical ? 1000 : 100;
    juce::Array<int> sel;
    for (int i : c.selected)
      sel.add(i);
    MarkersEditor &v = markers(vectorTrack(someMarkers), w, h);
    MarkersEditor &l = listMarkers(events(someMarkers), w, h);
    for (MarkersEditor *e : {&v, &l}) {
      e->setShape(c.shape);
      e->setSelection(sel, false);
      e->markStale();
    }
    const int walks = lists.back()->walks;
    const juce::Image a = shot(v, "markers_vector"), b = shot(l, "markers_list");
    EXPECT_GT(lists.back()->walks, walks) << "the list was walked";
    // The slight vector form's vertical texts start on the far edge, the
    // list form's a font height inside it (DrawsByTheListFormsOwnRules):
    // their two text columns are left out.
    juce::Rectangle<int> texts;
    if (c.vertical && juce::String(c.shape) == "slight") {
      const int fh = v.getFontSize();
      texts = {w - 1 - 2 * fh - 1, 0, 2 * fh + 2, h};
    }
    EXPECT_TRUE(samePicture(a, b, texts)) << c.shape << (c.vertical ? " vertical" : " horizontal");
    EXPECT_FALSE(!texts.isEmpty() && samePicture(a, b))
        << "the text columns differ: " << c.shape << (c.vertical ? " vertical" : " horizontal");
    EXPECT_EQ(l.getSelection(), v.getSelection());
  }
  container.vertical = false;
}

// The list form draws by its own rules where they differ from the vector
// form's: a cue is shown when it is 0 or more, duration and offset regions
// come from their values alone (no tenth of the domain for a zero duration
// in the column "time", an offset region in the column "time"), and the
// vertical texts start a font height inside the far edge in either shape.
TEST_F(MarkersList, DrawsByTheListFormsOwnRules)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double none = -1.7976931348623157e308;
  const struct {
    const char *what;
    bool vertical;
    const char *shape;
    const char *durationColumn, *offsetColumn;
    double duration, offset, cue, cue2;
    std::vector<const char *> texts;
    int probe; // pixels along time from the marker; 0 for none
    bool tinted;
  } rows[] = {
      {"cue -1", false, "slight", nullptr, nullptr, 0, 0, -1, none, {"a"}, 0, false},
      {"cue NaN, cue2 5", false, "slight", nullptr, nullptr, 0, 0, nan, 5, {"a", "5"}, 0, false},
      {"cue 5", false, "slight", nullptr, nullptr, 0, 0, 5, -1, {"a", "5"}, 0, false},
      {"solid, cue -1", false, "solid", nullptr, nullptr, 0, 0, -1, -3, {"a"}, 0, false},
      {"duration time 0", false, "slight", "time", nullptr, 0, 0, none, none, {"a"}, 50, false},
      {"duration time 80", false, "slight", "time", nullptr, 80, 0, none, none, {"a"}, 40, true},
      {"offset time -40", false, "slight", nullptr, "time", 0, -40, none, none, {"a"}, -20, true},
      {"vertical, cue -1", true, "slight", nullptr, nullptr, 0, 0, -1, 7, {"a", "7"}, 0, false},
      {"vertical, duration time 0",
       true,
       "slight",
       "time",
       nullptr,
       0,
       0,
       none,
       none,
       {"a"},
       50,
       false},
      {"vertical, offset time 30",
       true,
       "slight",
       nullptr,
       "time",
       0,
       30,
       none,
       none,
       {"a"},
       15,
       true},
      {"vertical solid", true, "solid", nullptr, nullptr, 0, 0, 5, none, {"a", "5"}, 0, false},
  };
  for (const auto &r : rows) {
    container.vertical = r.vertical;
    const int w = r.vertical ? 100 : 1000, h = r.vertical ? 1000 : 100;
    markerslist::Events *l = events({{300}, {0}, {0}});
    markerslist::Event &ev = l->list.front();
    ev.duration = r.duration;
    ev.offset = r.offset;
    ev.cue = r.cue;
    ev.cue2 = r.cue2;
    ev.label = "a";
    MarkersEditor &e = listMarkers(l, w, h);
    e.setShape(r.shape);
    if (r.durationColumn != nullptr)
      e.setParameterColumn("duration", 0, r.durationColumn);
    if (r.offsetColumn != nullptr)
      e.setParameterColumn("offset", 0, r.offsetColumn);
    e.markStale();

    const std::vector<rig::DrawnText> drawn =
        rig::drawnTextBoxes(w, h, [&](juce::Graphics &g) { e.paintEditorForeground(g, l); });
    std::vector<juce::String> texts;
    for (const rig::DrawnText &t : drawn)
      texts.push_back(t.text);
    EXPECT_EQ(texts, std::vector<juce::String>(r.texts.begin(), r.texts.end())) << r.what;
    // Each text line takes a column of one font height, the first one a
    // font height inside the far edge.
    if (r.vertical && !drawn.empty()) {
      const juce::Rectangle<float> box = drawn.front().box;
      EXPECT_NEAR(box.getRight(), (float)(w - 1) - box.getWidth(), 1.0f) << r.what;
    }

    const juce::Image img = shot(e, "markers_list_rules");
    // Far from the marker: the background; across the view near its edge.
    auto at = [&](int along) {
      return r.vertical ? img.getPixelAt(5, along) : img.getPixelAt(along, h - 5);
    };
    const juce::Colour background = at(900);
    if (r.probe != 0) {
      EXPECT_EQ(at(300 + r.probe) != background, r.tinted) << r.what;
    }
  }
  container.vertical = false;
}

// Without index entries in the table, the original onset is the first
// event's time (kept when it is not positive), and the length the table's.
TEST_F(MarkersList, TheOriginalOnsetIsTheFirstEventsTime)
{
  _drelGuiInterfaceMarkers onlyList = markerslist::table();
  onlyList.get_by_index = nullptr;
  onlyList.get_time_by_index = nullptr;
  const struct {
    std::vector<double> times;
    double length, onset;
  } cases[] = {
      {{-50, 100, 200}, 200, -50},
      {{100, 200}, 200, 0},
      {{}, 1, 0},
  };
  for (const auto &k : cases) {
    markerslist::Events *l = events({k.times, std::vector<double>(k.times.size(), 0.0),
                                     std::vector<double>(k.times.size(), 0.0)});
    auto *e = static_cast<MarkersEditor *>(createMarkersEditor(
        l, nullptr, reinterpret_cast<_drel_guiInterface *>(&onlyList), &container, &owner));
    editors.emplace_back(e);
    double length = 0.0, onset = 0.0;
    e->initOriginalLength(true, l, &length, &onset);
    EXPECT_DOUBLE_EQ(length, k.length);
    EXPECT_DOUBLE_EQ(onset, k.onset);
  }
}

// An edit that touches the last event takes the new length (its time plus
// its duration) and onset (the first time when not positive) from the
// events, on a table without index entries too.
TEST_F(MarkersList, AnEditOfTheLastEventTakesTheLengthFromTheEvents)
{
  _drelGuiInterfaceMarkers onlyList = markerslist::table();
  onlyList.get_by_index = nullptr;
  onlyList.get_time_by_index = nullptr;
  const struct {
    const char *what;
    bool indexEntries;
    Markers3 markers;
    double length, onset;
  } cases[] = {
      {"only the list entries", false, {{-50, 250, 700}, {0, 0, 50}, {0, 0, 0}}, 850, -50},
      {"only the list entries, positive first", false, {{100, 700}, {0, 30}, {0, 0}}, 830, 0},
      {"index entries too", true, {{-50, 250, 700}, {0, 0, 50}, {0, 0, 0}}, 850, -50},
  };
  for (const auto &k : cases) {
    markerslist::Events *l = events(k.markers);
    _drelGuiInterfaceMarkers *table = k.indexEntries ? &listTable : &onlyList;
    auto *e = static_cast<MarkersEditor *>(createMarkersEditor(
        l, nullptr, reinterpret_cast<_drel_guiInterface *>(table), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, 1000, 100);
    // The last event, pressed at 700 and dragged 100 pixels (100 ms) on.
    e->startDragging(700, 50, 0, 0, false, false);
    e->dragSelection(800, 50, 100, 0, false, false);
    e->endMovingSelection();
    ASSERT_EQ(l->times().back(), 800.0) << k.what;
    double length = 0.0, onset = 0.0;
    e->getOriginalLength(&length, &onset);
    EXPECT_DOUBLE_EQ(length, k.length) << k.what;
    EXPECT_DOUBLE_EQ(onset, k.onset) << k.what;
  }
}

TEST_F(MarkersList, DragGhostsHighlightsAndTheDragTimeFollowTheEvents)
{
  for (const char *shape : {"slight", "solid"}) {
    KeLoTrackSt *t = vectorTrack(someMarkers);
    MarkersEditor &v = markers(t);
    MarkersEditor &l = listMarkers(events(someMarkers));
    juce::Image pictures[2], highlights[2];
    int k = 0;
    for (MarkersEditor *e : {&v, &l}) {
      e->setShape(shape);
      e->markStale();
      // Marker 1 pressed at 250 and dragged 30 pixels on.
      e->startDragging(250, 50, 0, 0, false, false);
      e->dragSelection(280, 50, 30, 0, false, false);
      pictures[k] = shot(*e, "markers_list_ghost");
      // The vector form highlights the owner's indexes, the list form the
      // selected events.
      if (e == &v)
        e->setHighlightedIndexes(array({1}), 0);
      highlights[k] = juce::Image(juce::Image::ARGB, 1000, 100, true);
      juce::Graphics g(highlights[k]);
      e->drawHighlight(g);
      ++k;
    }
    EXPECT_TRUE(samePicture(pictures[0], pictures[1])) << shape << ": the ghost";
    EXPECT_TRUE(samePicture(highlights[0], highlights[1])) << shape << ": the highlight";
    EXPECT_FALSE(samePicture(highlights[1], juce::Image(juce::Image::ARGB, 1000, 100, true)))
        << shape;
    EXPECT_EQ(l.getDraggingCoordinatesString(), v.getDraggingCoordinatesString()) << shape;
    EXPECT_EQ(l.getDraggingCoordinatesString().getDoubleValue(), 280.0) << shape;
  }
}

TEST_F(MarkersList, SelectionsAndEditsGiveTheVectorFormsMarkers)
{
  using Gesture = std::function<void(MarkersEditor &)>;
  auto atoms = [](std::initializer_list<double> values, const char *first = nullptr) {
    std::vector<EditorAtom> a;
    if (first != nullptr) {
      EditorAtom s;
      s.kind = 2;
      s.text = first;
      a.push_back(s);
    }
    bool asInt = true;
    for (double v : values) {
      EditorAtom x;
      x.kind = asInt ? 1 : 0;
      x.intValue = (int)v;
      x.value = v;
      a.push_back(x);
      asInt = !asInt;
    }
    return a;
  };
  const struct {
    const char *name;
    Gesture gesture;
  } cases[] = {
      {"click and drag",
       [](MarkersEditor &e) {
         e.startDragging(250, 50, 0, 0, false, false);
         e.dragSelection(280, 50, 30, 0, false, false);
         e.endMovingSelection();
       }},
      {"two dragged past a third",
       [](MarkersEditor &e) {
         e.startDragging(100, 50, 0, 0, false, false);
         e.startDragging(400, 50, 0, 0, true, false);
         e.dragSelection(400, 50, 200, 0, false, false);
         e.endMovingSelection();
       }},
      {"shift-click deselects",
       [](MarkersEditor &e) {
         e.startDragging(100, 50, 0, 0, false, false);
         e.startDragging(250, 50, 0, 0, true, false);
         e.startDragging(100, 50, 0, 0, true, false);
         e.endMovingSelection();
       }},
      {"range",
       [](MarkersEditor &e) {
         e.startDragging(200, 50, 0, 0, false, false);
         e.setSelectionRect(200, 50, 250, 0);
         e.endSelecting();
       }},
      {"delete out of order",
       [](MarkersEditor &e) {
         e.setSelection(array({2, 0, 2}), false);
         e.keyPressed(rig::key(juce::KeyPress::deleteKey));
       }},
      {"add", [](MarkersEditor &e) { e.addToLocation(550, 50, false); }},
      {"duration drag",
       [](MarkersEditor &e) {
         e.commandAltInteraction(250, 50, false);
         e.dragSelection(250, 50, -120, 0, false, false);
         e.endMovingSelection();
       }},
      {"owner values",
       [&](MarkersEditor &e) {
         auto d = atoms({1, 99.0}, "duration");
         e.setViewValues((int)d.size(), d.data());
         auto m = atoms({0, 520.0});
         e.setViewValues((int)m.size(), m.data());
         std::vector<EditorAtom> del(3);
         for (EditorAtom &a : del)
           a.kind = 1;
         del[0].intValue = 2;
         del[1].intValue = 0;
         del[2].intValue = 2;
         e.deleteViewValues(3, del.data());
       }},
      {"keys",
       [](MarkersEditor &e) {
         e.setSelection(array({1}), false);
         e.keyPressed(rig::key(juce::KeyPress::rightKey));
         e.keyPressed(rig::key(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier));
         e.keyPressed(rig::key(juce::KeyPress::leftKey, juce::ModifierKeys::commandModifier));
       }},
  };
  for (const auto &c : cases) {
    owner.lists.clear();
    KeLoTrackSt *t = vectorTrack(someMarkers);
    MarkersEditor &v = markers(t);
    c.gesture(v);
    const auto vectorLists = owner.lists;
    owner.lists.clear();
    markerslist::Events *l = events(someMarkers);
    MarkersEditor &e = listMarkers(l);
    c.gesture(e);
    EXPECT_EQ(l->times(), times(t)) << c.name;
    EXPECT_EQ(l->durations(), durations(t)) << c.name;
    EXPECT_EQ(e.getSelection(), [&] {
      juce::Array<int> s = v.getSelection();
      s.sort();
      return s;
    }()) << c.name;
    ASSERT_EQ(owner.lists.size(), vectorLists.size()) << c.name;
    for (size_t k = 0; k < vectorLists.size(); ++k) {
      EXPECT_EQ(name(owner.lists[k]), name(vectorLists[k])) << c.name;
      EXPECT_EQ(numbers(owner.lists[k]), numbers(vectorLists[k])) << c.name;
    }
  }
}

TEST_F(MarkersList, BadListsAndStaleEventsAreHarmless)
{
  // An empty list: painted, pressed and keyed without a change.
  {
    markerslist::Events *l = events({{}, {}, {}});
    MarkersEditor &e = listMarkers(l);
    shot(e, "markers_list_empty");
    e.startDragging(300, 50, 0, 0, false, false);
    e.endSelecting();
    e.keyPressed(rig::key(juce::KeyPress::deleteKey));
    e.keyPressed(rig::key(juce::KeyPress::rightKey));
    EXPECT_TRUE(l->list.empty());
    EXPECT_TRUE(e.getSelection().isEmpty());
  }
  // A selected event removed behind the view's back is left out of every
  // later edit, report and paint.
  {
    markerslist::Events *l = events(someMarkers);
    MarkersEditor &e = listMarkers(l);
    e.startDragging(250, 50, 0, 0, false, false);
    e.startDragging(400, 50, 0, 0, true, false);
    void *gone = e.getSelectedEvents()[0];
    markerslist::remove(l, nullptr, gone, -1);
    e.dragSelection(400, 50, 100, 0, false, false);
    shot(e, "markers_list_stale");
    e.endMovingSelection();
    EXPECT_EQ(l->times(), (std::vector<double>{100, 500, 700}));
    owner.lists.clear();
    e.keyPressed(rig::key(juce::KeyPress::deleteKey));
    EXPECT_EQ(l->times(), (std::vector<double>{100, 700}));
    ASSERT_EQ(owner.lists.size(), 1u);
    EXPECT_EQ(numbers(owner.lists[0]), (std::vector<double>{1}));
  }
  // One event: pressed, stepped past either end and range-selected, it
  // stays where it is.
  {
    markerslist::Events *l = events({{400}, {0}, {0}});
    MarkersEditor &e = listMarkers(l);
    shot(e, "markers_list_one");
    e.startDragging(400, 50, 0, 0, false, false);
    e.endMovingSelection();
    EXPECT_EQ(e.getSelection(), array({0}));
    e.keyPressed(rig::key(juce::KeyPress::rightKey));
    e.keyPressed(rig::key(juce::KeyPress::leftKey));
    EXPECT_EQ(e.getSelection(), array({0}));
    e.startDragging(100, 50, 0, 0, false, false);
    e.setSelectionRect(100, 50, 800, 0);
    e.endSelecting();
    EXPECT_EQ(e.getSelection(), array({0}));
    EXPECT_EQ(l->times(), (std::vector<double>{400}));
  }
  // Durations and offsets that are not numbers or endless: drawn in both
  // shapes, in both forms, and range-selected without a change.
  {
    const Markers3 odd{{300, 600, 700}, {NAN, INFINITY, 1e30}, {-INFINITY, NAN, -1e30}};
    markerslist::Events *l = events(odd);
    MarkersEditor &e = listMarkers(l);
    MarkersEditor &v = markers(vectorTrack(odd));
    for (const char *shape : {"slight", "solid"})
      for (MarkersEditor *view : {&e, &v}) {
        view->setShape(shape);
        view->markStale();
        shot(*view, "markers_list_nonfinite");
      }
    e.startDragging(50, 50, 0, 0, false, false);
    e.setSelectionRect(50, 50, 900, 0);
    e.endSelecting();
    shot(e, "markers_list_nonfinite_selected");
    EXPECT_EQ(l->times(), (std::vector<double>{300, 600, 700}));
    // Their ghosts, dragged.
    for (const char *shape : {"slight", "solid"})
      for (MarkersEditor *view : {&e, &v}) {
        view->setShape(shape);
        view->startDragging(600, 50, 0, 0, false, false);
        view->dragSelection(610, 50, 10, 0, false, false);
        shot(*view, "markers_list_nonfinite_ghost");
        view->endSelecting();
        view->commandAltInteraction(600, 50, false);
        view->dragSelection(610, 50, 10, 0, false, false);
        shot(*view, "markers_list_nonfinite_stretch");
      }
  }
  // Times out of order and not finite: drawn and walked to their end.
  {
    markerslist::Events *l = events({{600, NAN, 200, INFINITY}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    MarkersEditor &e = listMarkers(l);
    shot(e, "markers_list_unordered");
    e.setSelection(array({0, 1, 2, 3, 9}), false);
    EXPECT_EQ(e.getSelection(), array({0, 1, 2, 3}));
    EXPECT_EQ(l->list.size(), 4u);
  }
}

namespace {
struct ChooserOwner : IndexChooserMarkersOwner {
  std::vector<int> chosen;
  int current = -1;
  void indexChosen(int index) override { chosen.push_back(index); }
  int getCurrentIndex() override { return current; }
  int getChooserPosition() override { return 0; }
};
} // namespace

TEST_F(MarkersList, TheIndexChooserChoosesEventsByTime)
{
  ChooserOwner chooser;
  markerslist::Events *l = events({{100, 200, 300}, {0, 0, 0}, {0, 0, 0}});
  std::unique_ptr<IndexChooserMarkersContainer> view(
      createIndexChooserMarkersContainer(l, nullptr, &listTable, &container, &owner, &chooser));
  view->setBounds(0, 0, 300, 60);
  view->resized();
  IndexChooserMarkersEditor *e = view->getEditor();
  // The view's domain is 0 .. 300 over 300 pixels.
  e->startDragging(200, 20, 0, 0, false, false);
  ASSERT_EQ(e->getSelectedEvents().size(), 1);
  EXPECT_EQ(chooser.chosen, (std::vector<int>{1}));
  e->endMovingSelection();
  e->startDragging(50, 20, 0, 0, false, false);
  EXPECT_EQ(chooser.chosen, (std::vector<int>{1})) << "no marker at time 50";
  // The owner's current index is shown as the selected event.
  chooser.current = 2;
  juce::Image scratch(juce::Image::ARGB, 1, 1, true);
  juce::Graphics g(scratch);
  view->paint(g);
  EXPECT_EQ(e->getSelection(), array({2}));
  // The ghost of a dragged event and the index under it.
  e->startDragging(300, 20, 0, 0, false, false);
  e->dragSelection(300, 20, -95, 0, false, false);
  const juce::Image img = shot(*view, "chooser_list_drag");
  EXPECT_NE(img.getPixelAt(200, 30), img.getPixelAt(150, 30)) << "the index band at time 200";
}
