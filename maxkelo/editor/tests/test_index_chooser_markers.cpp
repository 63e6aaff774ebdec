// The index-chooser marker view: its own domain and zoom, its layout beside
// the domain ruler, choosing a marker with the mouse and the chosen
// marker's highlight.
#include "events_fixture.h"
#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/events/index_chooser_markers.h"

using namespace eventstest;

namespace {

// Exercises a marker view through which an owner picks one index. Owner stands in for that owner:
// it records the choices it is told of, and answers the current index and the position from plain
// fields that a test sets before the view is built or painted. Chooser builds the containers and
// keeps them alive until TearDown. Mouse calls go to the editor inside the container, choices come
// back through Owner, and the highlight is judged by its pixels.
struct Owner : IndexChooserMarkersOwner {
  std::vector<int> chosen;
  int current = -1;
  int position = 0;
  void indexChosen(int index) override { chosen.push_back(index); }
  int getCurrentIndex() override { return current; }
  int getChooserPosition() override { return position; }
};

struct Chooser : EventsFixture {
  Owner chooserOwner;
  std::vector<std::unique_ptr<IndexChooserMarkersContainer>> views;

  void TearDown() override
  {
    // The views were given the fixture's container and owners, so they go before the base takes
    // its own things down.
    views.clear();
    EventsFixture::TearDown();
  }
  // The reference stays valid when later calls grow the vector, since only the owning pointers
  // move and not the views.
  IndexChooserMarkersContainer &view(KeLoTrackSt *t, int w = 400, int h = 60)
  {
    views.emplace_back(createIndexChooserMarkersContainer(
        t, &c,
        reinterpret_cast<_drelGuiInterfaceMarkers *>(ikelo_get_gui_interface(gensym("markers"))),
        &container, &owner, &chooserOwner));
    views.back()->setBounds(0, 0, w, h);
    return *views.back();
  }
};

TEST_F(Chooser, DomainAndZoom)
{
  IndexChooserMarkersContainer &empty = view(track({}, {"x"}));
  EXPECT_EQ(empty.getRange(), 0.0);
  empty.setZoom(2.0);
  // True means that the zoom changed, here from 2 back to 1; the second call finds it at 1
  // already.
  EXPECT_TRUE(empty.setDefaultZoom(false));
  EXPECT_EQ(empty.getDomainRange(), 0.0);
  EXPECT_FALSE(empty.setDefaultZoom(false)) << "already 1";

  IndexChooserMarkersContainer &v = view(track({100, 400}, {"x"}));
  // The domain ends at the last marker's time.
  EXPECT_EQ(v.getRange(), 400.0);
  EXPECT_EQ(v.getDomainMax(), 400.0);
  v.incrementXZoom(-500);
  // The lower limit is the float 0.01 widened to double, so a comparison with the double 0.01
  // would fail.
  EXPECT_EQ(v.getZoom(), 0.009999999776482582);
  v.setZoom(0.001);
  EXPECT_EQ(v.getZoom(), 0.009999999776482582);
  // Showing 100 to 300 of a range of 400 gives zoom 400 / 200 = 2, and the shift of -100 brings
  // time 100 to the origin.
  v.setDomainBounds(100, 300);
  EXPECT_EQ(v.getTransposition(), -100.0);
  EXPECT_EQ(v.getZoom(), 2.0);
  EXPECT_EQ(v.getDomainRange(), 200.0);
  EXPECT_FALSE(v.isLayoutJuxtaposed());
  EXPECT_TRUE(v.isLayoutSuperposed());
  EXPECT_EQ(v.getOpacity(), 1.0f);
  EXPECT_EQ(v.getForemost(), -1);
  EXPECT_EQ(v.getDomainRulerTimeUnit(), (DrelTypes::time_unit_type)1);
}

TEST_F(Chooser, LayoutByPosition)
{
  // Positions 0 and 1 keep the parent's orientation, 2 and 3 turn it. The ruler is always 10
  // pixels thick here and the editor gets the rest: 400 - 10 = 390 wide, or 60 - 10 = 50 high.
  struct Row {
    int position;
    bool parentVertical, vertical;
    juce::Rectangle<int> ruler, editor;
  } rows[] = {
      {0, false, false, {0, 0, 400, 10}, {0, 10, 400, 50}},
      {1, false, false, {0, 50, 400, 10}, {0, 0, 400, 50}},
      {2, false, true, {0, 0, 10, 60}, {10, 0, 390, 60}},
      {3, false, true, {390, 0, 10, 60}, {0, 0, 390, 60}},
      {0, true, true, {0, 0, 10, 60}, {10, 0, 390, 60}},
      {3, true, false, {0, 0, 10, 60}, {10, 0, 390, 60}},
  };
  for (const Row &r : rows) {
    // The position and orientation are set before the view is built, so construction and layout
    // both see them.
    chooserOwner.position = r.position;
    container.vertical = r.parentVertical;
    IndexChooserMarkersContainer &v = view(track({100, 400}, {"x"}));
    v.resized();
    EXPECT_EQ(v.isVertical(), r.vertical) << r.position << r.parentVertical;
    EXPECT_EQ(v.getDomainRuler()->getBounds(), r.ruler) << r.position << r.parentVertical;
    EXPECT_EQ(v.getEditor()->getBounds(), r.editor) << r.position << r.parentVertical;
  }
}

TEST_F(Chooser, ClickingChoosesAMarker)
{
  // Set before the view is built, since the first selection comes from the owner's index.
  chooserOwner.current = 0;
  IndexChooserMarkersContainer &v = view(track({100, 400}, {"x"}));
  v.resized();
  IndexChooserMarkersEditor *e = v.getEditor();
  EXPECT_EQ(e->getSelection(), array({0})) << "the owner's index";
  // Outside every marker nothing changes.
  e->startDragging(250, 20, 0, 0, false, false);
  EXPECT_TRUE(chooserOwner.chosen.empty());
  EXPECT_EQ(e->getSelection(), array({0}));
  EXPECT_FALSE(e->isMovingSelection());
  EXPECT_FALSE(e->isSelecting()) << "no range selection starts";
  // On marker 1 (time 400 at x 400 of a 400-pixel editor: the far edge).
  e->startDragging(399, 20, 0, 0, true, false);
  // An ASSERT, because the next line reads the first entry.
  ASSERT_EQ(chooserOwner.chosen.size(), 1u);
  EXPECT_EQ(chooserOwner.chosen[0], 1);
  EXPECT_EQ(e->getSelection(), array({1})) << "alone, even with the modifier";
  EXPECT_TRUE(e->isMovingSelection());
  EXPECT_TRUE(e->isIndexDragging());
}

TEST_F(Chooser, AGrowingTrackIsReadAgainAtTheNextPaint)
{
  KeLoTrackSt *t = track({100, 400}, {"x"});
  IndexChooserMarkersContainer &v = view(t);
  EXPECT_EQ(v.getMarkerCount(), 2);
  auto *table =
      reinterpret_cast<_drelGuiInterfaceMarkers *>(ikelo_get_gui_interface(gensym("markers")));
  int index = -1;
  // The marker goes in through the table and not the view, so the view still counts 2 until it
  // paints.
  table->add(t, &c, "", &index, -1, -1, 800.0, 0, 0, -1, -1, -1, 1, -1, -1, -1, -1, -1);
  ASSERT_EQ(index, 2);
  chooserOwner.current = 2;
  EXPECT_EQ(v.getMarkerCount(), 2);
  // One paint brings in both the new marker and the owner's index 2, which was set beforehand and
  // had no marker to point to in the view's old count.
  rig::render(v);
  EXPECT_EQ(v.getMarkerCount(), 3);
  EXPECT_EQ(v.getRange(), 800.0);
  EXPECT_EQ(v.getCurrentIndexShown(), 2);
  EXPECT_EQ(v.getEditor()->getSelection(), array({2}));
}

TEST_F(Chooser, TheChosenMarkersBand)
{
  IndexChooserMarkersContainer &v = view(track({100, 400}, {"x"}), 400, 70);
  v.resized(); // editor (0, 10, 400, 60)
  IndexChooserMarkersEditor *e = v.getEditor();
  // Alpha 51 of 255 is 0.2.
  EXPECT_EQ(e->getChosenColour(), juce::Colour((juce::uint8)200, 0, 0, (juce::uint8)51));
  // The press takes marker 0 at x 100, and the drag of 300 puts its band at 400.
  e->startDragging(100, 20, 0, 0, false, false);
  e->dragSelection(400, 20, 300, 0, false, false);
  // Drawing straight from the editor leaves out the ruler, so the coordinates are the editor's own
  // and its height is 60.
  juce::Image img(juce::Image::ARGB, 400, 60, true);
  {
    juce::Graphics g(img);
    g.fillAll(juce::Colours::white);
    e->markersDrawSolidSelection(g);
  }
  // The dragged band sits at x 400; the marker under its middle is marker
  // 1 at x 400: the 12-pixel band from 394, twice, the second time red.
  const juce::Colour in = img.getPixelAt(396, 30), out = img.getPixelAt(392, 30);
  EXPECT_GT(in.getRed(), in.getGreen() + 10) << "the chosen colour";
  EXPECT_EQ(out, juce::Colours::white);
  EXPECT_EQ(img.getPixelAt(396, 2), juce::Colours::white) << "4 px from the edge";
  EXPECT_NE(img.getPixelAt(396, 5), juce::Colours::white);
  // Exactly one selected marker and a moving drag are needed.
  e->dragSelection(100, 20, 0, 0, false, false);
  juce::Image none(juce::Image::ARGB, 400, 60, true);
  {
    juce::Graphics g(none);
    g.fillAll(juce::Colours::white);
    e->markersDrawSolidSelection(g);
  }
  EXPECT_EQ(none.getPixelAt(100, 30), juce::Colours::white);
}

} // namespace
