// The chrome widgets reached through the editor container's mouse dispatch:
// the domain ruler, the domain scroll bar, the range ruler and the tool bar
// of a real container with one view.
#include <gtest/gtest.h>

#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_range_ruler.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/container/editor_toolbar.h"
#include "rig/container_rig.h"

namespace {

using rig::mods;

// Puts a real 400 x 300 container with one superposed view, 1000.0 long, in front of every test,
// and drives the chrome from outside. Mouse events go to the container in its own coordinates, so
// a test first converts a point of the widget it aims at. The effect is then read in three places:
// the widget's state, the container's or the view's, and the calls the listener recorded.
class WidgetDispatchTest : public rig::ContainerTest {
protected:
  void SetUp() override
  {
    ContainerTest::SetUp();
    container->setBounds(0, 0, 400, 300);
    views = makeViews(1, DrelTypes::layout_superposed, {1000.0});
    container->updateContainer(true, false);
    // Anything reported while the view was being set up is dropped here, because the tests compare
    // exact call counts.
    listener.calls.clear();
  }
  // A point of a widget in the container's coordinates.
  juce::Point<int> at(juce::Component *widget, int x, int y)
  {
    // getLocalPoint converts from the widget's space to the container's, however deeply the widget
    // is nested.
    return container->getLocalPoint(widget, juce::Point<int>(x, y));
  }

  // Plain pointers, used only to look at the views; the fixture never deletes them.
  std::vector<rig::RecordingWaveEditor *> views;
  const int left = rig::modLeft;
};

TEST_F(WidgetDispatchTest, DomainRulerZoomsAndRestoresTheDomain)
{
  EditorDomainRuler *ruler = container->getDomainRuler();
  ASSERT_NE(ruler, nullptr);
  ASSERT_GT(ruler->getWidth(), 100);
  ASSERT_EQ(container->getZoom(), 1.0);
  const juce::Point<int> p = at(ruler, ruler->getWidth() / 2, ruler->getHeight() / 2);
  container->setMouseDown(p.x, p.y, mods(left));
  // A press is announced as unboundMouseDrag and the release below as infiniteMouseDrag, once each
  // for the whole gesture.
  EXPECT_EQ(listener.count("doAction unboundMouseDrag"), 1);
  // Towards the views (down, the ruler being on top): zoom in.
  container->setMouseDrag(p.x, p.y + 20, mods(left));
  EXPECT_TRUE(ruler->isZoomDrag());
  EXPECT_GT(container->getZoom(), 1.0);
  // Zooming in shortens the visible domain, so a zoom above 1.0 must come with a range below the
  // full 1000.
  EXPECT_LT(container->getDomainRange(), 1000.0);
  container->setMouseUp(p.x, p.y + 20, mods(left));
  EXPECT_EQ(listener.count("doAction infiniteMouseDrag"), 1);
  EXPECT_GE(listener.count("cursorChanged"), 1);
  // Alt with the double click brings back zoom 1.0 and the whole 1000, undoing the drag above.
  container->setMouseDblClick(p.x, p.y, mods(left | rig::modAlt));
  EXPECT_EQ(container->getZoom(), 1.0);
  EXPECT_NEAR(container->getDomainRange(), 1000.0, 1e-6);
}

TEST_F(WidgetDispatchTest, ScrollbarThumbScrollsTheDomain)
{
  // A quarter of the domain leaves the thumb room to travel; with everything visible there would
  // be nothing to scroll.
  container->setDomainBounds(0.0, 250.0);
  EditorDomainScrollbar *bar = container->getDomainScrollbar();
  ASSERT_NE(bar, nullptr);
  // The thumb shows the first view's visible range, about a quarter.
  const double shown = bar->getShownLength();
  // The shown length comes from the view, not straight from the 250 set above, so it is only
  // bounded here and then used as measured.
  ASSERT_GT(shown, 200.0);
  ASSERT_LT(shown, 300.0);
  const int y = bar->getHeight() / 2;
  const juce::Point<int> p = at(bar, bar->getThumbPos() + bar->getThumbLength() / 2, y);
  container->setMouseDown(p.x, p.y, mods(left));
  EXPECT_TRUE(bar->isDraggingThumb());
  // The pixels the thumb can move: the track less the thumb's own length.
  const int travel = bar->getThumbTrackLength() - bar->getThumbLength();
  container->setMouseDrag(p.x + travel / 3, p.y, mods(left));
  // travel / 3 is an integer division, the same whole number of pixels that the drag sends. With
  // 200 px of travel and 250 shown, that is 66 px and a start of 66 * 750 / 200 = 247.5.
  const double start = (travel / 3) * (1000.0 - shown) / travel;
  EXPECT_NEAR(bar->getShownStart(), start, 1e-6);
  EXPECT_NEAR(container->getDomainMin(), start, 1e-6);
  // Dragging the thumb scrolls without zooming: the range stays 250 while its start moves.
  EXPECT_NEAR(container->getDomainRange(), 250.0, 1e-6);
  EXPECT_GE(listener.count("outputRange"), 1);
  container->setMouseUp(p.x + travel / 3, p.y, mods(left));
  EXPECT_FALSE(bar->isDraggingThumb());
}

TEST_F(WidgetDispatchTest, RangeRulerScrollsTheViewBounds)
{
  EditorRangeRuler *ruler = container->getRangeRuler();
  ASSERT_NE(ruler, nullptr);
  double min0, max0;
  views[0]->getViewBounds(&min0, &max0);
  const juce::Point<int> v = container->getLocalPoint(views[0], juce::Point<int>(0, 40));
  const juce::Point<int> p(container->getLocalPoint(ruler, juce::Point<int>(5, 0)).x, v.y);
  container->setMouseDown(p.x, p.y, mods(left));
  EXPECT_EQ(ruler->getPressedEditor(), views[0]);
  container->setMouseDrag(p.x, p.y + 10, mods(left));
  double min1, max1;
  views[0]->getViewBounds(&min1, &max1);
  EXPECT_GT(min1, min0);
  // Both bounds move by the same amount. The tolerance grows with the span, and the added 1 keeps
  // it above zero for a tiny one.
  EXPECT_NEAR(max1 - min1, max0 - min0, 1e-9 * (max0 - min0 + 1));
  EXPECT_EQ(listener.count("outputProperty 0 bounds"), 1);
  container->setMouseUp(p.x, p.y + 10, mods(left));
  EXPECT_EQ(ruler->getPressedEditor(), nullptr);
}

TEST_F(WidgetDispatchTest, ToolbarHoverAndClick)
{
  EditorToolbar *bar = container->getToolbar();
  ASSERT_NE(bar, nullptr);
  // isShowing() is false for a component with no window behind it, so being a direct child of the
  // container is accepted as well.
  ASSERT_TRUE(bar->isShowing() || bar->getParentComponent() == container.get());
  const juce::Point<int> c = bar->getCellBounds(5).getCentre();
  const juce::Point<int> p = at(bar, c.x, c.y);
  container->setMouseMove(p.x, p.y, mods(0));
  EXPECT_EQ(bar->getHoveredIndex(), 5);
  EXPECT_EQ(bar->getTooltip(), "cursor");
  EXPECT_TRUE(bar->getTooltipComponent()->isVisible());
  // The tooltip is a child of the container, not of the bar, so the bar's bounds do not clip it.
  EXPECT_EQ(bar->getTooltipComponent()->getParentComponent(), container.get());
  container->setMouseDown(p.x, p.y, mods(left));
  EXPECT_EQ(container->getCurrentTool(), DrelTypes::tool_cursor);
  // The index in this report is -1, where the range ruler's report carries the view's own 0: the
  // tool belongs to the container, not to one view.
  EXPECT_EQ(listener.count("outputProperty -1 tool"), 1);
  container->setMouseUp(p.x, p.y, mods(left));
  // The exit point lies outside the container, and leaving is enough to hide the tooltip.
  container->setMouseExit(-5, -5, mods(0));
  EXPECT_FALSE(bar->getTooltipComponent()->isVisible());
}

} // namespace

namespace {

// Sets only the container's size; each test makes its own views, because the number and the layout
// of the views decide which tabs, arrows or resizer bars exist.
class TabsDispatchTest : public rig::ContainerTest {
protected:
  void SetUp() override
  {
    ContainerTest::SetUp();
    container->setBounds(0, 0, 400, 300);
  }
  const int left = rig::modLeft;
};

TEST_F(TabsDispatchTest, TabPressesPickAndHideViews)
{
  makeViews(3, DrelTypes::layout_superposed, {1000.0, 1000.0, 1000.0});
  container->updateContainer(true, false);
  EditorTabbedContainer *tabs = container->getTabbedContainer();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->getNumTabs(), 3);
  EditorTabBarButton *b = tabs->getTabbedButtonBar().getTabButton(1);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->isVisible());
  const juce::Point<int> p = container->getLocalPoint(b, b->getActiveArea().getCentre());
  container->setMouseDown(p.x, p.y, rig::mods(left));
  // The tab and the foremost view change on the press already, before any release.
  EXPECT_EQ(tabs->getCurrentTabIndex(), 1);
  EXPECT_EQ(container->getForemost(), 1);
  container->setMouseUp(p.x, p.y, rig::mods(left));
  // The same point with Command held hides the view instead of picking it. The release before it
  // ends the first gesture, so this counts as a new press.
  container->setMouseDown(p.x, p.y, rig::mods(left | rig::modCommand));
  EXPECT_FALSE(container->isViewVisible(1));
  container->setMouseUp(p.x, p.y, rig::mods(left | rig::modCommand));
}

TEST_F(TabsDispatchTest, AHeldTabArrowRepeatsUntilTheRelease)
{
  // Twenty tabs cannot fit in 200 px, so the bar needs its arrow buttons. The width is set before
  // the views are made and the container updated.
  container->setBounds(0, 0, 200, 300);
  makeViews(20, DrelTypes::layout_superposed, std::vector<double>(20, 1000.0));
  container->updateContainer(true, false);
  EditorTabbedContainer *tabs = container->getTabbedContainer();
  ASSERT_NE(tabs, nullptr);
  EditorTabbedButtonBar &bar = tabs->getTabbedButtonBar();
  TabBarArrowButton *inc = bar.getIncrementButton();
  ASSERT_NE(inc, nullptr);
  const int last = bar.getLastVisibleTab();
  const juce::Point<int> p = container->getLocalPoint(inc, inc->getLocalBounds().getCentre());
  container->setMouseDown(p.x, p.y, rig::mods(left));
  EXPECT_TRUE(inc->isMousePressed());
  // The press itself scrolls by one tab; the timer only adds the repeats.
  EXPECT_EQ(bar.getLastVisibleTab(), last + 1);
  EXPECT_EQ(inc->getTimerPeriod(), 500);
  // Calling the timer callback by hand stands for the first wait running out. The period then
  // drops from 500 to 140, so a held arrow starts slowly and goes on faster.
  inc->scrollButtonTimerCallback();
  EXPECT_EQ(bar.getLastVisibleTab(), last + 2);
  EXPECT_EQ(inc->getTimerPeriod(), 140);
  container->setMouseUp(p.x, p.y, rig::mods(left));
  EXPECT_FALSE(inc->isRepeating());
}

TEST_F(TabsDispatchTest, ResizerBarDragMovesTheSplit)
{
  bareChrome();
  auto views = makeViews(2, DrelTypes::layout_juxtaposed, {100.0, 100.0});
  container->updateContainer(true, false);
  EditorResizerBar *bar = nullptr;
  // The bar is found by its type among the container's direct children.
  for (auto *c : container->getChildren())
    if (auto *r = dynamic_cast<EditorResizerBar *>(c))
      bar = r;
  ASSERT_NE(bar, nullptr);
  const int h0 = views[0]->getHeight();
  // getBounds() is relative to the parent, here the container itself, so this point needs no
  // conversion.
  const juce::Point<int> p = bar->getBounds().getCentre();
  container->setMouseDown(p.x, p.y, rig::mods(left));
  container->setMouseDrag(p.x, p.y + 20, rig::mods(left));
  EXPECT_EQ(views[0]->getHeight(), h0 + 20);
  // The offset is again the total since the press: 30 must give h0 + 30, where adding it to the
  // earlier 20 would give h0 + 50.
  container->setMouseDrag(p.x, p.y + 30, rig::mods(left));
  EXPECT_EQ(views[0]->getHeight(), h0 + 30); // from the press, not by increments
  container->setMouseUp(p.x, p.y + 30, rig::mods(left));
  EXPECT_EQ(views[0]->getHeight(), h0 + 30);
}

} // namespace
