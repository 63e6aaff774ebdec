// The marker view's drawing, probed pixel by pixel on PNG files written and
// read back: 1000 by 100 views over times 0 to 1000 (x = t), black markers
// on white.
#include "events_fixture.h"

using namespace eventstest;

namespace {

struct MarkersDraw : EventsFixture {
  static int grey(const juce::Image &img, int x, int y) { return img.getPixelAt(x, y).getRed(); }
};

TEST_F(MarkersDraw, SlightMarkersAreOnePixelLines)
{
  MarkersEditor &e = markers(track({100, 300}, {"x"}));
  const juce::Image img = shot(e, "markers_slight_lines");
  for (int y : {0, 50, 99}) {
    EXPECT_EQ(grey(img, 100, y), 0) << y;
    EXPECT_EQ(grey(img, 300, y), 0) << y;
  }
  EXPECT_EQ(grey(img, 99, 50), 255);
  EXPECT_EQ(grey(img, 101, 50), 255);
  EXPECT_EQ(grey(img, 200, 50), 255);
}

TEST_F(MarkersDraw, DurationRegionsAtAlphaPointTwo)
{
  MarkersEditor &e = markers(track({100, 500}, {"duration"}, {200, 0}));
  const juce::Image img = shot(e, "markers_slight_duration");
  // White under black at alpha 0.2: 0.8 * 255.
  EXPECT_NEAR(grey(img, 200, 50), 204, 1);
  EXPECT_NEAR(grey(img, 299, 10), 204, 1);
  EXPECT_EQ(grey(img, 300, 50), 255);
  EXPECT_EQ(grey(img, 100, 50), 0) << "the marker's line";
}

TEST_F(MarkersDraw, TimeDurationsReachTheNextMarker)
{
  MarkersEditor &e = markers(track({100, 300, 600}, {"x"}));
  ASSERT_TRUE(e.setParameterColumn("duration", 0, "time"));
  e.markStale();
  const juce::Image img = shot(e, "markers_time_durations");
  EXPECT_EQ(grey(img, 50, 50), 255);
  EXPECT_NEAR(grey(img, 200, 50), 204, 1);
  EXPECT_NEAR(grey(img, 299, 50), 204, 1);
  EXPECT_NEAR(grey(img, 450, 50), 204, 1);
  EXPECT_NEAR(grey(img, 599, 50), 204, 1);
  // One marker at 0: nothing to reach, so a tenth of the domain (100 px).
  MarkersEditor &f = markers(track({0}, {"x"}));
  f.setParameterColumn("duration", 0, "time");
  f.markStale();
  const juce::Image one = shot(f, "markers_time_duration_tenth");
  EXPECT_NEAR(grey(one, 50, 50), 204, 1);
  EXPECT_NEAR(grey(one, 99, 50), 204, 1);
  EXPECT_EQ(grey(one, 101, 50), 255);
}

TEST_F(MarkersDraw, SolidBoxesSpanFourPixelsInsideTheHeight)
{
  MarkersEditor &e = markers(track({100, 500}, {"duration"}, {200, 0}));
  e.setShape("solid");
  e.markStale();
  const juce::Image img = shot(e, "markers_solid");
  EXPECT_EQ(grey(img, 200, 1), 255);
  EXPECT_LT(grey(img, 200, 4), 200) << "the outline at y 4";
  EXPECT_NEAR(grey(img, 200, 50), 204, 1);
  EXPECT_LT(grey(img, 200, 95), 200) << "the outline at y H - 4";
  EXPECT_EQ(grey(img, 200, 98), 255);
  // A marker without duration is a one-pixel box.
  EXPECT_LT(grey(img, 500, 50), 200);
  EXPECT_EQ(grey(img, 503, 50), 255);
}

TEST_F(MarkersDraw, ValueColoursAndAZeroSpanRange)
{
  auto hueAt = [](const juce::Image &img, int x) { return img.getPixelAt(x, 50).getHue(); };
  MarkersEditor &e = markers(track({100, 300}, {"color"}, {1, 9}));
  const juce::Image img = shot(e, "markers_colours");
  EXPECT_NEAR(hueAt(img, 100), 0.78f, 0.02f) << "the low end is violet";
  EXPECT_NEAR(img.getPixelAt(300, 50).getRed(), 255, 1) << "the high end is red";
  EXPECT_LT(img.getPixelAt(300, 50).getGreen(), 40);
  // A data range of zero span maps every value to its low end.
  ASSERT_TRUE(e.setParameterDataRange(-1, "color", 5, 2));
  e.markStale();
  const juce::Image zero = shot(e, "markers_colours_zero_span");
  EXPECT_NEAR(hueAt(zero, 100), 0.78f, 0.02f);
  EXPECT_NEAR(hueAt(zero, 300), 0.78f, 0.02f);
}

TEST_F(MarkersDraw, SelectedMarkersAndTheirDragGhost)
{
  MarkersEditor &e = markers(track({100, 500}, {"x"}));
  e.startDragging(100, 50, 0, 0, false, false);
  const juce::Image sel = shot(e, "markers_selected");
  EXPECT_LT(grey(sel, 99, 50), 255) << "the selection mark";
  EXPECT_LT(grey(sel, 101, 50), 255);
  e.dragSelection(150, 50, 50, 0, false, false);
  const juce::Image ghost = shot(e, "markers_ghost");
  EXPECT_LT(grey(ghost, 150, 50), 255) << "the ghost at the drag";
  EXPECT_EQ(grey(ghost, 100, 50), 0) << "the marker stays until the release";
}

} // namespace

namespace {

// A cue is written with every integer digit, read back from the glyphs drawn.
TEST_F(MarkersDraw, CuesAreLabelledInFull)
{
  MarkersEditor &e =
      markers(track({100, 500}, {"cue", "cue2"}, {1234567.0f, -9876543.0f, 0.5f, 2345678.0f}));
  const juce::StringArray texts =
      rig::drawnTexts(e.getWidth(), e.getHeight(), [&](juce::Graphics &g) { e.paintEditor(g); });
  for (const char *cue : {"1234567", "-9876543", "0.5", "2345678"})
    EXPECT_TRUE(texts.contains(cue)) << cue << " in " << texts.joinIntoString(" | ");
}

} // namespace
