// Every shape of the spline, marker and score views drawn in both
// orientations, with the drag overlays, on data with offsets, labels, cues
// and non-finite values: each view draws something and nothing goes
// wrong under the sanitizers.
#include <limits>

#include "events_fixture.h"
#include "keloeditor/bpf/spline_editor.h"

using namespace eventstest;

namespace {

using Orientations = EventsFixture;

// Samples every second pixel in both directions and stops at the first one darker than 0.9. Marks
// that lie only on odd rows or odd columns are not seen.
bool anyInk(const juce::Image &img)
{
  for (int y = 0; y < img.getHeight(); y += 2)
    for (int x = 0; x < img.getWidth(); x += 2)
      if (img.getPixelAt(x, y).getBrightness() < 0.9f)
        return true;
  return false;
}

// Runs two orientations, two shapes and two line thicknesses, eight combinations in all. For each
// it draws the view at rest, during two kinds of drag and with highlights.
TEST_F(Orientations, MarkerShapes)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (bool vertical : {false, true})
    for (const char *shape : {"slight", "solid"})
      for (int thickness : {1, 3}) {
        container.vertical = vertical;
        // One row per marker in the order duration, offset, cue, label. Marker 1 has a cue that is
        // not a number and marker 3 such an offset, so both cases pass through the drawing code of
        // each shape.
        KeLoTrackSt *t = track({100, 120, 400, 700}, {"duration", "offset", "cue", "label"},
                               {50, -30, 1.5f, 7, 0, 20, nan, 8, 300, 0, 2, 9, 0, nan, 3, 10});
        MarkersEditor &e = markers(t, 300, 300);
        e.setShape(shape);
        e.setLineThickness(thickness);
        e.markerIndexSelect(1);
        e.markStale();
        const juce::String tag =
            juce::String(vertical ? "v_" : "h_") + shape + "_" + juce::String(thickness);
        EXPECT_TRUE(anyInk(shot(e, ("markers_" + tag).toRawUTF8()))) << tag;
        // When vertical, time runs along y, so the two coordinates swap and the drag starts at the
        // same place in the data.
        e.startDragging(vertical ? 10 : 36, vertical ? 36 : 10, 0, 0, false, false);
        e.dragSelection(0, 0, 15, 15, false, false);
        // Rendered before endMovingSelection, because the overlay belongs to a drag that is still
        // under way.
        rig::render(e);
        e.endMovingSelection();
        e.commandAltInteraction(vertical ? 10 : 120, vertical ? 120 : 10, false);
        e.dragSelection(0, 0, 20, 20, false, false);
        rig::render(e);
        e.endMovingSelection();
        // The highlight is drawn into an image of its own, apart from the view's render; marker 2
        // in it is the one lasting 300.
        juce::Image hi(juce::Image::ARGB, 300, 300, true);
        juce::Graphics g(hi);
        e.setHighlightedIndexes(array({0, 2}), 0);
        e.drawHighlight(g, 2.0f);
      }
}

// Covers both score shapes in both orientations: the view itself, its info background, a selection
// rectangle and a drag of selected notes.
TEST_F(Orientations, ScoreShapes)
{
  for (bool vertical : {false, true})
    for (const char *shape : {"pianoroll", "staves"}) {
      container.vertical = vertical;
      // The pitches reach from 30 to 100 and the durations from 10 to 100, so notes fall far apart
      // on the pitch axis and differ in length.
      KeLoTrackSt *t =
          track({100, 200, 300, 400}, {"pitch", "duration"}, {61, 100, 63, 50, 30, 80, 100, 10});
      ScoreEditor &e = score(t, 300, 300);
      e.setShape(shape);
      e.markStale();
      const juce::String tag = juce::String(vertical ? "v_" : "h_") + shape;
      EXPECT_TRUE(anyInk(shot(e, ("score_" + tag).toRawUTF8()))) << tag;
      juce::Image ruler(juce::Image::ARGB, 300, 300, true);
      {
        // The inner block ends the Graphics before its image is read, as a context may hold
        // drawing back until it is destroyed.
        juce::Graphics g(ruler);
        e.drawInfoBackground(g);
      }
      EXPECT_TRUE(anyInk(ruler)) << tag;
      e.setSelection(array({0, 1}), false);
      // This drag selects, so it is closed with endSelecting; the one begun by
      // commandAltInteraction below moves notes and is closed with endMovingSelection.
      e.startDragging(0, 0, 0, 0, true, false);
      e.setSelectionRect(0, 0, 200, 200);
      rig::render(e);
      e.endSelecting();
      e.commandAltInteraction(0, 0, false);
      e.dragSelection(0, 0, 10, 10, false, false);
      rig::render(e);
      e.endMovingSelection();
    }
}

// Two orientations, four shapes and four modes give 32 combinations, each with a track and an
// editor of its own.
TEST_F(Orientations, SplineShapesAndModes)
{
  const float inf = std::numeric_limits<float>::infinity();
  for (bool vertical : {false, true})
    for (const char *shape : {"spline", "envelope", "splinerect", "enveloperect"})
      for (const char *mode : {"quadratic", "cubic", "quadraticlocked", "cubiclocked"}) {
        container.vertical = vertical;
        // With a domain of 0 to 100, a view of 0 to 100 and bounds of 100 by 100 pixels, one unit
        // is one pixel along both axes. The drag positions below rely on this.
        container.domainMin = 0.0;
        container.domainMax = 100.0;
        KeLoTrackSt *t = ikelotest::makeTrack({4096, 5, 5, 0, true}, 4);
        // Five values for each of the four points; the infinite one at point 2 has to pass through
        // the drawing of each shape and mode.
        const float rows[4][5] = {
            {20, 20, 80, 0, 0}, {50, 60, 10, 40, 90}, {inf, 70, 50, 60, 50}, {90, 0, 0, 80, 20}};
        const double times[4] = {10, 40, 60, 90};
        for (int i = 0; i < 4; ++i) {
          t->timeTags[i] = times[i];
          // A frame is a 5 by 5 matrix, so frames start 25 values apart, and only the first row of
          // each is filled here.
          for (int k = 0; k < 5; ++k)
            t->mxData[i * 25 + k] = rows[i][k];
        }
        // The running count gives each combination's track a different name in the shared
        // container.
        add(t, ("s" + std::to_string(trackCount++)).c_str());
        auto *e = static_cast<SplineEditor *>(createSplineEditor(
            t, &c, ikelo_get_gui_interface(gensym("spline")), &container, &owner));
        editors.emplace_back(e);
        e->setBounds(0, 0, 100, 100);
        e->setViewBounds(0.0, 100.0);
        e->setShape(shape);
        e->setMode(mode);
        e->markStale();
        const juce::String tag =
            juce::String(vertical ? "v_" : "h_") + shape + "_" + juce::String(mode);
        EXPECT_TRUE(anyInk(rig::render(*e))) << tag;
        // A control-point drag and a point drag, drawn while under way.
        const juce::Point<int> c1 = vertical ? juce::Point<int>(40, 50) : juce::Point<int>(50, 60);
        // Point 1 lies at time 40 with 10 and 40 in its columns 2 and 3, which puts the control
        // point at time 40 + 10 = 50 and value 40. Horizontally that is x 50, y 100 - 40 = 60;
        // vertically the value is x and the time is y, giving 40, 50.
        e->startDragging(c1.x, c1.y, 0, 0, false, false);
        e->dragSelection(c1.x, c1.y, 5, -5, false, false);
        rig::render(*e);
        e->endMovingSelection();
        // Point 1 itself has time 40 and value 60: x 40, y 100 - 60 = 40 horizontally, and x 60, y
        // 40 vertically.
        const juce::Point<int> p1 = vertical ? juce::Point<int>(60, 40) : juce::Point<int>(40, 40);
        e->startDragging(p1.x, p1.y, 0, 0, false, false);
        e->dragSelection(p1.x, p1.y, 3, 3, false, false);
        rig::render(*e);
        e->endMovingSelection();
        juce::Image ruler(juce::Image::ARGB, 30, 100, true);
        juce::Graphics g(ruler);
        e->drawInfoBackground(g);
      }
}

} // namespace
