// The editor container's per-view settings, domain, zoom and region
// selection, and the play cursor (state, drawing through PNG probes, hit
// test).
#include <gtest/gtest.h>

#include "rig/container_rig.h"

namespace {

using rig::ContainerTest;

// The bounds are given in any order and may be equal.
TEST_F(ContainerTest, ViewBoundsAreOrdered)
{
  auto views = makeViews(3, DrelTypes::layout_superposed);
  // Equal bounds are widened upwards by 1, so (1, 1) becomes 1 to 2 and the range is never empty;
  // reversed ones are swapped. The order of the cases matters, since the last one leaves -2 to 3
  // for the check after the loop.
  struct Case {
    double a, b, lower, upper;
  } cases[] = {{1, 1, 1, 2}, {5, -5, -5, 5}, {-2, 3, -2, 3}};
  for (const Case &k : cases) {
    container->setViewBounds(-1, k.a, k.b);
    for (auto *v : views) {
      double lo = 0, hi = 0;
      v->getViewBounds(&lo, &hi);
      EXPECT_EQ(lo, k.lower);
      EXPECT_EQ(hi, k.upper);
    }
  }
  // An index past the views addresses the last one.
  container->setViewBounds(7, 10, 20);
  double lo = 0, hi = 0;
  views[2]->getViewBounds(&lo, &hi);
  EXPECT_EQ(lo, 10.0);
  views[1]->getViewBounds(&lo, &hi);
  // View 1 still has its lower bound from the last case, so index 7 changed the last view only and
  // was not taken as all views.
  EXPECT_EQ(lo, -2.0);
}

// Counts the container's refreshes through its container listeners.
struct RefreshCounter : EditorContainerListener {
  int changes = 0;
  // Only full changes are counted; the notification without repaint is ignored.
  void containerChanged(bool) override { ++changes; }
  void containerNoRepaint(bool) override {}
};

TEST_F(ContainerTest, ForegroundOnAllViewsRefreshesOnce)
{
  auto views = makeViews(3, DrelTypes::layout_superposed);
  for (auto *v : views)
    v->setForegroundColor(juce::Colours::red);
  // Registered after the views are built and coloured, so that setup does not enter the count.
  RefreshCounter counter;
  container->addEditorContainerListener(&counter);
  // The result tells whether any colour changed. One refresh covers the three views, and repeating
  // the same colour returns false without another refresh.
  EXPECT_TRUE(container->setViewForegroundColor(-1, juce::Colours::blue));
  for (auto *v : views)
    EXPECT_EQ(v->getForegroundColor(), juce::Colours::blue);
  EXPECT_EQ(counter.changes, 1);
  EXPECT_FALSE(container->setViewForegroundColor(-1, juce::Colours::blue));
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(container->getViewForegroundColor(2), juce::Colours::blue);
}

TEST_F(ContainerTest, ZoomSteps)
{
  makeViews(1, DrelTypes::layout_superposed, {1000.0});
  container->setBounds(0, 0, 300, 200);
  // Drops whatever the setup reported, so the count below belongs to setDefaultZoom alone. The
  // zoom is already the default, hence false and no notification.
  listener.calls.clear();
  EXPECT_FALSE(container->setDefaultZoom(false));
  EXPECT_EQ(listener.count("domainChanged"), 0);
  container->incrementXZoom(-100000);
  // The request goes far below zero and stops at the lower limit. That limit is a float, and
  // widened to double it differs from the literal 0.01, so the cast is needed for an exact match.
  EXPECT_EQ(container->getZoom(), (double)0.01f);
  EXPECT_TRUE(container->setDefaultZoom(false));
  EXPECT_EQ(container->getZoom(), 1.0);
  EXPECT_EQ(container->getDomainMin(), 0.0);
  EXPECT_EQ(container->getDomainMax(), 1000.0);
  // Each step is 0.2 % of the zoom; the domain start stays.
  container->incrementXZoom(500);
  // 500 steps of 0.002 add 1.0 to the zoom of 1.0. The steps are summed, not compounded, which
  // would give about 2.72. The shown span is then 1000 / 2 = 500.
  EXPECT_EQ(container->getZoom(), 2.0);
  EXPECT_EQ(container->getDomainMin(), 0.0);
  EXPECT_EQ(container->getDomainMax(), 500.0);
  // Scrolling to the shown start changes nothing.
  listener.calls.clear();
  container->scrollBarMoved(0.0, true);
  EXPECT_EQ(listener.count("domainChanged"), 0);
  container->scrollBarMoved(100.0, true);
  // Scrolling keeps the span of 500 and moves its start; the transposition is the negated start.
  EXPECT_EQ(container->getDomainMin(), 100.0);
  EXPECT_EQ(container->getDomainMax(), 600.0);
  EXPECT_EQ(container->getTransposition(), -100.0);
  EXPECT_EQ(listener.lastDomain, std::make_pair(100.0, 600.0));
  // These bounds are already shown, so the count stays at the one notification from the scroll.
  container->setDomainBounds(100.0, 600.0);
  EXPECT_EQ(listener.count("domainChanged"), 1);
}

TEST_F(ContainerTest, RegionDragFollowsTheAnchor)
{
  EditorContainer &c = *container;
  double s = 0, e = 0;
  c.startRegionSelection(5.0, false);
  c.setRegionSelection(5.0, 8.0);
  c.getRegionSelectionBounds(&s, &e);
  EXPECT_EQ(s, 5.0);
  EXPECT_EQ(e, 8.0);
  EXPECT_EQ(listener.calls.back(), "outputAtoms region 5 8");
  // Straight to 3: the end follows the pointer past the anchor.
  c.setRegionSelection(5.0, 3.0);
  // After a direct jump over the anchor the bounds are left reversed, with the start greater than
  // the end. Readers of the region must allow for that.
  c.getRegionSelectionBounds(&s, &e);
  EXPECT_EQ(s, 5.0);
  EXPECT_EQ(e, 3.0);

  c.startRegionSelection(5.0, false);
  c.setRegionSelection(5.0, 8.0);
  c.setRegionSelection(5.0, 7.0);
  EXPECT_EQ(c.getRegionDragState(), 3); // shrinking towards the anchor
  // The path matters: moving back step by step through the anchor at 5 turns the region round, so
  // it ends ordered as 3 to 5, where the jump above gave 5 to 3.
  for (double b : {6.0, 5.0, 4.0, 3.0})
    c.setRegionSelection(5.0, b);
  c.getRegionSelectionBounds(&s, &e);
  EXPECT_EQ(s, 3.0);
  EXPECT_EQ(e, 5.0);

  // Before the anchor the start never goes below 0.
  c.startRegionSelection(2.0, false);
  c.setRegionSelection(2.0, 1.0);
  c.setRegionSelection(2.0, -4.0);
  c.getRegionSelectionBounds(&s, &e);
  EXPECT_EQ(s, 0.0);

  // Extending the end past the start turns the region over the old start.
  c.setRegionSelectionBounds(2.0, 10.0);
  // 9 is nearer to the end at 10, so the end is what gets dragged. Pulled to 1 it passes the start
  // at 2, which becomes the new end.
  c.startRegionSelection(9.0, true);
  c.setRegionSelection(9.0, 1.0);
  c.getRegionSelectionBounds(&s, &e);
  EXPECT_EQ(s, 1.0);
  EXPECT_EQ(e, 2.0);

  // Extending moves the nearer edge.
  c.setRegionSelectionBounds(2.0, 10.0);
  // 3 is 1 away from the start and 7 from the end, so the start moves; 9 below is the mirrored
  // case.
  c.startRegionSelection(3.0, true);
  c.getRegionSelectionBounds(&s, &e);
  EXPECT_EQ(s, 3.0);
  EXPECT_EQ(e, 10.0);
  c.setRegionSelectionBounds(2.0, 10.0);
  c.startRegionSelection(9.0, true);
  c.getRegionSelectionBounds(&s, &e);
  EXPECT_EQ(s, 2.0);
  EXPECT_EQ(e, 9.0);
  c.deselectRegion();
  EXPECT_FALSE(c.isRegionSelected());
  EXPECT_EQ(c.getRegionDragState(), 2);
}

// One superposed view over a 270 ms buffer in a 300 x 200 container: the
// view is 270 pixels wide, so a millisecond is a pixel.
class CursorTest : public ContainerTest {
protected:
  void SetUp() override
  {
    // An override replaces the base SetUp, so it has to be called explicitly, and before the
    // fixture's container is used.
    ContainerTest::SetUp();
    views = makeViews(1, DrelTypes::layout_superposed, {270.0});
    container->setBounds(0, 0, 300, 200);
    container->updateContainer(true, false);
  }
  // Renders the whole container, so pixel positions are in container coordinates. PNG is lossless,
  // which lets the read-back colours be compared exactly. A failed write is reported but does not
  // stop the test.
  juce::Image probe(const char *name)
  {
    const juce::File f = rig::outputFolder().getChildFile(name);
    EXPECT_TRUE(rig::writePng(rig::render(*container), f));
    return rig::readPng(f);
  }
  std::vector<rig::RecordingWaveEditor *> views;
};

TEST_F(CursorTest, LineBandWithADarkerCentre)
{
  // Every x below relies on one pixel per millisecond, so another width ends the test here.
  ASSERT_EQ(views[0]->getWidth(), 270);
  container->moveCursor(100.0);
  const juce::Image image = probe("cursor_line.png");
  ASSERT_TRUE(image.isValid());
  // R 30 + 100 ms; the view spans y 65 to 190.
  const int y = 80;
  // The band is three pixels wide, 129 to 131, centred on 30 + 100. When selected, its sides
  // become brighter and its centre takes the plain colour.
  EXPECT_EQ(image.getPixelAt(129, y), juce::Colours::red);
  EXPECT_EQ(image.getPixelAt(130, y), juce::Colours::red.darker(0.6f));
  EXPECT_EQ(image.getPixelAt(131, y), juce::Colours::red);
  EXPECT_NE(image.getPixelAt(128, y), juce::Colours::red);
  EXPECT_NE(image.getPixelAt(132, y), juce::Colours::red);

  container->setCursorSelected(true);
  const juce::Image selected = probe("cursor_selected.png");
  EXPECT_EQ(selected.getPixelAt(129, y), juce::Colours::red.brighter(0.4f));
  EXPECT_EQ(selected.getPixelAt(130, y), juce::Colours::red);

  container->setCursorVisible(false);
  EXPECT_EQ(listener.count("cursorVisibleChanged"), 1);
  const juce::Image hidden = probe("cursor_hidden.png");
  EXPECT_NE(hidden.getPixelAt(129, y), juce::Colours::red.brighter(0.4f));
}

TEST_F(CursorTest, HitTestAroundTheLine)
{
  container->moveCursor(100.0);
  juce::Component *view = views[0];
  const int y = view->getY() + 10;
  // x is relative to the view, so 100 is the line itself. The hit zone runs from 99 to 102 and
  // reaches one pixel further to the right than the drawn band.
  struct Case {
    int x;
    bool on;
  } cases[] = {{98, false}, {99, true}, {100, true}, {102, true}, {103, false}};
  for (const Case &k : cases)
    EXPECT_EQ(container->isMouseOnCursor(k.x, y, view), k.on) << k.x;
  EXPECT_FALSE(EditorContainer(nullptr).isMouseOnCursor(100, y, view));
}

TEST_F(CursorTest, FollowMouseAndTemporaryInvisibility)
{
  container->setCursorFollowMouse(1);
  EXPECT_TRUE(container->getCursorFollowMouse());
  // The setting is an int, but 2 does not count as on.
  container->setCursorFollowMouse(2);
  EXPECT_FALSE(container->getCursorFollowMouse());
  container->setCursorTemporaryInvisible(true);
  // Moving the cursor ends the temporary invisibility by itself.
  container->moveCursor(50.0);
  EXPECT_FALSE(container->isCursorTemporaryInvisible());
  EXPECT_EQ(container->getCursorTime(), 50.0);
  // Size 0 leaves just the one-pixel centre line, without the coloured sides.
  container->setCursorSize(0);
  container->moveCursor(100.0);
  const juce::Image image = probe("cursor_thin.png");
  EXPECT_EQ(image.getPixelAt(130, 80), juce::Colours::red.darker(0.6f));
  EXPECT_NE(image.getPixelAt(129, 80), juce::Colours::red);
}

} // namespace
