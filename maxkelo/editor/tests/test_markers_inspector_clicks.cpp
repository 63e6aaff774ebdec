// The markers inspector driven through its matrix view's own mouse: rows
// clicked in the table select the markers.
#include "events_fixture.h"
#include "keloeditor/events/markers_inspector.h"
#include "keloeditor/table/matrix_editor.h"

using namespace eventstest;

namespace {

using InspectorClicks = EventsFixture;

// The lookup covers direct children only and stops at the first match. A view without a display
// gives null, which the test asserts against before it uses the pointer.
MatrixEditor::MatrixDisplay *displayOf(DrelEditor *e)
{
  for (int i = 0; i < e->getNumChildComponents(); ++i)
    if (auto *d = dynamic_cast<MatrixEditor::MatrixDisplay *>(e->getChildComponent(i)))
      return d;
  return nullptr;
}

// A point of the display inside a cell of the row.
juce::Point<int> cellOfRow(MatrixEditor::MatrixDisplay &d, int row)
{
  for (int y = 0; y < d.getHeight(); ++y)
    for (int x = 0; x < d.getWidth(); x += 4) {
      // Reset for each probe, so an answer from the previous point cannot pass for this one.
      // Asking for c >= 0 keeps the row header out, and a row that is not on screen ends in {-1,
      // -1}.
      int r = -1, c = -1;
      d.getCell(x, y, &r, &c);
      if (r == row && c >= 0)
        return {x, y};
    }
  return {-1, -1};
}

TEST_F(InspectorClicks, ClickedRowsSelectTheirMarkers)
{
  std::vector<double> t;
  for (int i = 0; i < 8; ++i)
    t.push_back(100.0 * i);
  MarkersEditor &e = markers(track(t, {"duration"}), 400, 400);
  // Set before the space key shows the inspector: the table then gets the view's whole 400 pixel
  // height, which brings row 5 into reach of the scan.
  e.setInspectorHeightRatio(1.0);
  ASSERT_TRUE(e.keyPressed(rig::key(juce::KeyPress::spaceKey)));
  DrelEditor *matrix = e.getInspector()->getInspectorEditor();
  MatrixEditor::MatrixDisplay *d = displayOf(matrix);
  ASSERT_NE(d, nullptr);
  const juce::Point<int> a = cellOfRow(*d, 2), b = cellOfRow(*d, 5);
  ASSERT_GE(a.x, 0) << "row 2 is shown";
  ASSERT_GE(b.x, 0) << "row 5 is shown";
  d->mouseDown(rig::mouse(*d, (float)a.x, (float)a.y));
  d->mouseUp(rig::mouse(*d, (float)a.x, (float)a.y));
  // Ends the double-click wait by hand, so the next press counts as a new click.
  d->doubleClickTimerCallback();
  d->mouseDown(rig::mouse(*d, (float)b.x, (float)b.y, rig::modLeft | rig::modShift));
  d->mouseUp(rig::mouse(*d, (float)b.x, (float)b.y, rig::modLeft | rig::modShift));
  d->doubleClickTimerCallback();
  EXPECT_EQ(matrix->getSelection(), array({2, 5}));
  EXPECT_EQ(e.getSelection(), array({2, 5}));
}

} // namespace
