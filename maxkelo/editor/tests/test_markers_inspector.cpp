// The markers inspector: a matrix view on the marker track, made by the
// container from the table the markers table names, under a resizing bar.
#include "events_fixture.h"
#include "keloeditor/events/markers_inspector.h"

using namespace eventstest;

namespace {

struct Inspector : EventsFixture {
  MarkersEditor &shown(int n = 8)
  {
    std::vector<double> t;
    for (int i = 0; i < n; ++i)
      t.push_back(100.0 * i);
    MarkersEditor &e = markers(track(t, {"duration"}), 400, 100);
    EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::spaceKey)));
    return e;
  }
};

TEST_F(Inspector, ShownUnderTheViewWithItsBar)
{
  MarkersEditor &e = shown();
  ASSERT_TRUE(e.isInspectorShown());
  MarkersEditor::MarkersInspector *i = e.getInspector();
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->getBounds(), juce::Rectangle<int>(0, 50, 400, 50));
  EXPECT_EQ(i->getToolbar()->getBounds(), juce::Rectangle<int>(0, 0, 400, 8));
  EXPECT_EQ(i->getInspectorEditor()->getBounds(), juce::Rectangle<int>(0, 8, 400, 42));
  EXPECT_EQ(i->getInspectorEditor()->getViewName(), "inspector");
  EXPECT_EQ(i->getInspectorEditor()->getDefaultTitle(), "inspector") << "its placeholder title";
  EXPECT_EQ(i->getInspectorEditor()->getBackgroundColor(), juce::Colour(240, 240, 240));
  EXPECT_TRUE(e.keyPressed(rig::key(juce::KeyPress::spaceKey)));
  EXPECT_FALSE(e.isInspectorShown());
  EXPECT_EQ(i->getParentComponent(), nullptr);
}

TEST_F(Inspector, TheBarSetsTheShareOfTheHeight)
{
  MarkersEditor &e = shown();
  auto *bar = e.getInspector()->getToolbar();
  bar->mouseDown(rig::mouse(*bar, 10, 2));
  EXPECT_EQ(bar->getPressY(), 2);
  // Dragged above the view's top: the whole height.
  bar->mouseDrag(rig::mouse(*bar, 10, -100, rig::modLeft, 1, 10, 2, true));
  EXPECT_EQ(e.getInspectorHeightRatio(), 1.0);
  EXPECT_EQ(e.getInspector()->getBounds(), juce::Rectangle<int>(0, 0, 400, 100));
  // Dragged to the bottom: 8 pixels are left.
  bar->mouseDrag(rig::mouse(*bar, 10, 150, rig::modLeft, 1, 10, 2, true));
  EXPECT_EQ(e.getInspectorHeightRatio(), 0.08);
  EXPECT_EQ(e.getInspector()->getBounds(), juce::Rectangle<int>(0, 92, 400, 8));
  bar->mouseUp(rig::mouse(*bar, 10, 150));
  EXPECT_EQ(bar->getPressY(), 0);
  bar->mouseDoubleClick(rig::mouse(*bar, 10, 4, rig::modLeft, 2));
  EXPECT_FALSE(e.isInspectorShown());
}

TEST_F(Inspector, RowsAndMarkersSelectEachOther)
{
  MarkersEditor &e = shown();
  DrelEditor *matrix = e.getInspector()->getInspectorEditor();
  // The matrix tells its listeners when rows 2 and 5 are selected.
  matrix->notifySelectionListenersByIndex(2, array({2, 5}));
  EXPECT_EQ(e.getSelection(), array({2, 5}));
  // Selecting markers in the view selects their rows.
  e.editorDeselectAll();
  e.markerIndexSelect(5);
  e.markerIndexSelect(2);
  EXPECT_EQ(matrix->getSelection(), array({2, 5}));
  // A double click on a marker shows the inspector with that row.
  e.keyPressed(rig::key(juce::KeyPress::spaceKey));
  e.doubleClick(120, 50, false, false); // x = 0.4 t: marker 3 at 300
  EXPECT_TRUE(e.isInspectorShown());
  EXPECT_EQ(matrix->getSelection(), array({3}));
}

TEST_F(Inspector, NoEditorFromTheContainerNoInspector)
{
  KeLoTrackSt *t = track({100}, {"x"});
  rig::FakeContainer plain; // makes no editors
  std::unique_ptr<DrelEditor> hold(
      createMarkersEditor(t, &c, ikelo_get_gui_interface(gensym("markers")), &plain, &owner));
  auto *f = static_cast<MarkersEditor *>(hold.get());
  f->showInspector();
  EXPECT_FALSE(f->isInspectorShown());
  EXPECT_EQ(f->getMarkersInspector(), nullptr);
}

} // namespace
