// The editor container's layout arithmetic and geometry, against closed-form
// values: juxtaposed sizes, domain alignment, widget and view rectangles in
// both orientations, resizer-bar drags and the split report.
#include <gtest/gtest.h>

#include "keloeditor/container/editor_domain_ruler.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_range_ruler.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_toolbar.h"
#include "rig/container_rig.h"

namespace {

using rig::ContainerTest;
using R = juce::Rectangle<int>;

// Only the tool bar position and the bounds are set by the helper; the other thicknesses in its
// sums are the container's own defaults.
class LayoutTest : public ContainerTest {
protected:
  // Juxtaposed sizes of the closed-form cases: split 2, tool bar 30 on top,
  // domain ruler 15, scroll bar 10, container 300 x 400.
  void closedFormChrome()
  {
    container->setToolbarPosition(DrelTypes::position_top);
    container->setBounds(0, 0, 300, 400);
  }
};

TEST_F(LayoutTest, JuxtaposedSizesShareWhatTheChromeLeaves)
{
  // The height is set before the views are built, so the sizes can be worked out at once; without
  // a height they would have to wait.
  closedFormChrome();
  makeViews(3, DrelTypes::layout_juxtaposed);
  ASSERT_EQ(container->getNumSplitBars(), 2);
  const auto &sizes = container->getJuxtaposedSizes();
  ASSERT_EQ(sizes.size(), 3);
  // Sizes are fractions of the full container height, not of the space left for views. Each is 341
  // / 3 / 400, about 0.284, and together they give 0.8525 instead of 1.
  const double avail = 400 - 2 * 2 - 30 - 15 - 10; // 341
  for (float s : sizes)
    EXPECT_FLOAT_EQ(s, (float)(avail / 3 / 400));
}

TEST_F(LayoutTest, HiddenViewKeepsItsPlaceholderStrip)
{
  closedFormChrome();
  makeViews(3, DrelTypes::layout_juxtaposed);
  container->setViewVisible(1, false);
  const auto &sizes = container->getJuxtaposedSizes();
  ASSERT_EQ(sizes.size(), 3);
  // The hidden view takes a fixed 10 pixels, and both split bars are still deducted. That leaves
  // 331 pixels for the two visible views, or 0.41375 each.
  const double avail = 400 - 2 * 2 - 10 - 30 - 15 - 10;
  EXPECT_FLOAT_EQ(sizes[0], (float)(avail / 2 / 400));
  EXPECT_FLOAT_EQ(sizes[1], 10.0f / 400.0f);
  EXPECT_FLOAT_EQ(sizes[2], (float)(avail / 2 / 400));
}

TEST_F(LayoutTest, GivenSizesAreRelative)
{
  closedFormChrome();
  makeViews(2, DrelTypes::layout_juxtaposed);
  container->setLayout(DrelTypes::layout_juxtaposed, {1.0f, 3.0f});
  const auto &sizes = container->getJuxtaposedSizes();
  ASSERT_EQ(sizes.size(), 2);
  // The weights 1 and 3 are divided by their sum, then applied to the 343 pixels that remain:
  // 0.8575 x 0.25 = 0.214 and 0.8575 x 0.75 = 0.643.
  const double availShare = (400.0 - 2 - 30 - 15 - 10) / 400.0;
  EXPECT_FLOAT_EQ(sizes[0], (float)(availShare * 0.25));
  EXPECT_FLOAT_EQ(sizes[1], (float)(availShare * 0.75));
}

TEST_F(LayoutTest, SizesWaitForAHeight)
{
  makeViews(2, DrelTypes::layout_juxtaposed);
  container->setLayout(DrelTypes::layout_juxtaposed, {1.0f, 3.0f});
  // The container has no height yet, so fractions cannot be formed. The wish is stored as
  // requested sizes, and the first setBounds with a height turns it into real sizes and empties
  // the store.
  EXPECT_TRUE(container->getJuxtaposedSizes().isEmpty());
  ASSERT_EQ(container->getRequestedSizes().size(), 2);
  container->setToolbarPosition(DrelTypes::position_top);
  container->setBounds(0, 0, 300, 400);
  EXPECT_TRUE(container->getRequestedSizes().isEmpty());
  const auto &sizes = container->getJuxtaposedSizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_FLOAT_EQ(sizes[1] / sizes[0], 3.0f);
}

TEST_F(LayoutTest, AlignEditorsTakesTheWidestExtent)
{
  auto views = makeViews(2, DrelTypes::layout_superposed, {10.0, 10.0});
  set.buffers[1].start = 5.0;
  set.buffers[1].length = 20.0;
  // The result tells whether the extent changed, so a second call with the same buffers returns
  // false. The maximum expected here is the longer length, 20, not start plus length.
  EXPECT_TRUE(container->alignEditors(false, false));
  EXPECT_EQ(container->getHMin(), 0.0);
  EXPECT_EQ(container->getRangeMax(), 20.0);
  EXPECT_EQ(container->getRange(), 20.0);
  EXPECT_FALSE(container->alignEditors(false, false));
  // keepZoom: the shown domain stays, the zoom follows.
  set.buffers[1].start = 0.0;
  set.buffers[1].length = 10.0;
  // Without keepZoom the shown domain is reset to the full extent, which gives the next step a
  // known start of 10.
  container->alignEditors(false, false);
  EXPECT_EQ(container->getDomainRange(), 10.0);
  set.buffers[1].length = 20.0;
  EXPECT_TRUE(container->alignEditors(true, false));
  // The extent doubles to 20 while 10 stay visible, so the zoom becomes 20 / 10 = 2.
  EXPECT_EQ(container->getZoom(), 2.0);
  EXPECT_EQ(container->getDomainRange(), 10.0);
  // All views hidden: nothing changes.
  views[0]->setViewVisible(false);
  views[1]->setViewVisible(false);
  // Hidden views do not count, so this length of 50 must not reach the range.
  set.buffers[1].length = 50.0;
  EXPECT_FALSE(container->alignEditors(false, false));
  EXPECT_EQ(container->getRangeMax(), 20.0);
}

TEST_F(LayoutTest, WidgetRectanglesHorizontal)
{
  container->setToolbarPosition(DrelTypes::position_top);
  makeViews(1, DrelTypes::layout_superposed);
  container->setBounds(0, 0, 300, 200);
  EditorContainer &c = *container;
  EXPECT_EQ(c.getToolbar()->getBounds(), R(30, 0, 270, 30));
  EXPECT_EQ(c.getRangeRuler()->getBounds(), R(0, 0, 30, 200));
  EXPECT_EQ(c.getDomainRuler()->getBounds(), R(30, 30, 270, 15));
  EXPECT_EQ(c.getDomainScrollbar()->getBounds(), R(30, 190, 270, 10));
  // The top is 30 for the tool bar plus 15 for the ruler, with 20 more for the tab strip. The
  // height is 200 - 45 - 10 = 145, less the same 20. The tabbed container includes its strip and
  // therefore starts at 45.
  EXPECT_EQ(c.getViewsArea(), juce::Rectangle<double>(30, 45 + 20, 270, 145 - 20));
  EXPECT_EQ(((juce::Component *)c.getTabbedContainer())->getBounds(), R(30, 45, 270, 145));

  c.setToolbarVisible(DrelTypes::toolbar_collapsing);
  EXPECT_TRUE(c.isToolbarCollapsed());
  EXPECT_EQ(c.getToolbar()->getBounds(), R(30, 0, 270, 5));
  // Collapsed, the tool bar takes 5 pixels, and the ruler's 15 below it put the tabs at 20.
  EXPECT_EQ(((juce::Component *)c.getTabbedContainer())->getY(), 20);
}

TEST_F(LayoutTest, WidgetRectanglesVerticalAreTurned)
{
  container->setToolbarPosition(DrelTypes::position_top);
  // Set before the bounds, so that the width and height below are read as those of the turned
  // frame.
  container->setOrientation(DrelTypes::orientation_vertical);
  makeViews(1, DrelTypes::layout_superposed);
  // The horizontal frame is 300 wide and 200 high: the container 200 x 300.
  container->setBounds(0, 0, 200, 300);
  EditorContainer &c = *container;
  // Turns a rectangle of the 300 x 200 frame a quarter turn clockwise. The top edge becomes the
  // right one: the tool bar (30, 0, 270, 30) goes to x = 200 - 0 - 30 = 170, y = 30, with width 30
  // and height 270.
  auto turn = [](R r) {
    return R(200 - r.getY() - r.getHeight(), r.getX(), r.getHeight(), r.getWidth());
  };
  EXPECT_EQ(c.getToolbar()->getBounds(), turn(R(30, 0, 270, 30)));
  EXPECT_EQ(c.getRangeRuler()->getBounds(), turn(R(0, 0, 30, 200)));
  EXPECT_EQ(c.getDomainRuler()->getBounds(), turn(R(30, 30, 270, 15)));
  EXPECT_EQ(c.getDomainScrollbar()->getBounds(), turn(R(30, 190, 270, 10)));
}

TEST_F(LayoutTest, JuxtaposedViewsAndSplitBar)
{
  bareChrome();
  container->setBounds(0, 0, 300, 200);
  auto views = makeViews(2, DrelTypes::layout_juxtaposed);
  // The weights add up to 0.99, which is the 198 of 200 pixels left beside the 2-pixel bar. They
  // are thus already the final fractions, 50 and 148 pixels.
  container->setLayout(DrelTypes::layout_juxtaposed, {0.25f, 0.74f});
  ASSERT_EQ(container->getNumSplitBars(), 1);
  EXPECT_EQ(views[0]->getBounds(), R(0, 0, 300, 50));
  EXPECT_EQ(container->getSplitBar(0)->getBounds(), R(0, 50, 300, 2));
  EXPECT_EQ(views[1]->getBounds(), R(0, 52, 300, 148));

  // A drag never leaves a view under 10 pixels.
  EditorResizerBar *bar = container->getSplitBar(0);
  container->setBarPosition(bar, 2);
  EXPECT_EQ(views[0]->getHeight(), 10);
  EXPECT_EQ(bar->getY(), 10);
  EXPECT_EQ(views[1]->getBounds(), R(0, 12, 300, 188));
  // The furthest bar position is 200 - 10 - 2 = 188, which leaves the lower view its 10 pixels.
  container->setBarPosition(bar, 199);
  EXPECT_EQ(views[1]->getHeight(), 10);
  EXPECT_EQ(views[1]->getY(), 190);
  EXPECT_EQ(bar->getY(), 188);
  container->setBarPosition(bar, 100);
  EXPECT_EQ(views[0]->getHeight(), 100);
  // Ending the drag reports the split and keeps the result as fractions, here 100 / 200.
  container->endResizing(bar);
  ASSERT_FALSE(listener.calls.empty());
  // rfind with position 0 can only match at the very start, so this is a prefix test. The second
  // size is left out of it.
  EXPECT_EQ(listener.calls.back().rfind("outputAtoms split 100 ", 0), 0u) << listener.calls.back();
  EXPECT_FLOAT_EQ(container->getJuxtaposedSizes()[0], 0.5f);
}

TEST_F(LayoutTest, VerticalJuxtaposedPutsViewZeroOnTheRight)
{
  bareChrome();
  container->setOrientation(DrelTypes::orientation_vertical);
  container->setBounds(0, 0, 300, 200);
  auto views = makeViews(2, DrelTypes::layout_juxtaposed);
  container->setLayout(DrelTypes::layout_juxtaposed, {1.0f, 1.0f});
  EXPECT_GT(views[0]->getX(), views[1]->getX());
  // View 0 ends at the right edge and view 1 starts at x = 0, the same clockwise turn that puts
  // the top on the right.
  EXPECT_EQ(views[0]->getRight(), 300);
  EXPECT_EQ(views[1]->getX(), 0);
  EXPECT_EQ(views[0]->getHeight(), 200);
  EXPECT_EQ(views[0]->getWidth() + views[1]->getWidth() + 2, 300);
  // The bar lies between them and drags move it along x.
  EditorResizerBar *bar = container->getSplitBar(0);
  EXPECT_EQ(bar->getRight(), views[0]->getX());
  // View 1 is now the one before the bar, so dragging towards 0 meets its minimum and not that of
  // view 0.
  container->setBarPosition(bar, 5);
  EXPECT_EQ(views[1]->getWidth(), 10);
}

// Drags in both orientations along a 200-pixel axis, from sizes 0.25 / 0.74:
// each drag puts the bar at p unless a view would go under 10 pixels.
TEST_F(LayoutTest, BarDragsKeepBothViewsAtTenPixels)
{
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    // Each orientation starts with a fresh container, so neither sizes nor drags carry over from
    // the first round.
    container = std::make_unique<EditorContainer>(&listener);
    bareChrome();
    if (vertical)
      container->setOrientation(DrelTypes::orientation_vertical);
    container->setBounds(0, 0, vertical ? 200 : 300, vertical ? 300 : 200);
    auto views = makeViews(2, DrelTypes::layout_juxtaposed);
    container->setLayout(DrelTypes::layout_juxtaposed, {0.25f, 0.74f});
    EditorResizerBar *bar = container->getSplitBar(0);
    // In pixel order: view 0 then view 1, or view 1 then view 0 when vertical.
    juce::Component *low = views[vertical ? 1 : 0], *high = views[vertical ? 0 : 1];
    // Position and length are read along the axis the bar moves on, which lets one set of
    // expectations serve both orientations.
    auto pos = [vertical](juce::Component *c) { return vertical ? c->getX() : c->getY(); };
    auto len = [vertical](juce::Component *c) { return vertical ? c->getWidth() : c->getHeight(); };
    // p is the requested position and bar the expected one, held between 10 and 188. The lower
    // view starts at 0, so its length equals the bar position, and the other gets 200 - 2 - bar.
    // The cases share one bar, so each drag starts where the last ended.
    struct Case {
      int p, bar;
    } cases[] = {{7, 10}, {3, 10}, {60, 60}, {195, 188}, {191, 188}, {120, 120}, {9, 10}};
    for (const Case &k : cases) {
      container->setBarPosition(bar, k.p);
      EXPECT_EQ(pos(bar), k.bar) << k.p;
      EXPECT_EQ(len(low), k.bar) << k.p;
      EXPECT_EQ(pos(high), k.bar + 2) << k.p;
      EXPECT_EQ(len(high), 198 - k.bar) << k.p;
    }
  }
}

TEST_F(LayoutTest, SplitReportIsCutIntoMessagesOf1024Atoms)
{
  bareChrome();
  auto views = makeViews(2100, DrelTypes::layout_juxtaposed);
  // The sizes are set directly on the views, past the layout, so the report must read them from
  // the components. The cycle of 97 includes a height of 0.
  for (int i = 0; i < 2100; ++i)
    views[(size_t)i]->setSize(10, i % 97);
  listener.calls.clear();
  listener.atomCounts.clear();
  container->outputSplit();
  // An ASSERT, because the lines below index three entries.
  ASSERT_EQ(listener.atomCounts.size(), 3u);
  EXPECT_EQ(listener.atomCounts[0], 1024);
  EXPECT_EQ(listener.atomCounts[1], 1024);
  // The word "split" fills the first atom of each message, which leaves 1023 for sizes. 2100 sizes
  // make 1023 + 1023 + 54, so the last message has 55 atoms.
  EXPECT_EQ(listener.atomCounts[2], 1 + 2100 - 2 * 1023);
  // Every message starts with "split"; the sizes follow in view order.
  std::string expected[3];
  // Dividing by 1023 gives the message a view belongs to: view 1022 is the last of the first, view
  // 1023 opens the second.
  for (int i = 0; i < 2100; ++i)
    expected[i / 1023] += " " + std::to_string(i % 97);
  for (int m = 0; m < 3; ++m)
    EXPECT_EQ(listener.calls[(size_t)m], "outputAtoms split" + expected[m]) << m;
}

TEST_F(LayoutTest, OpacityAndColourShades)
{
  auto views = makeViews(2, DrelTypes::layout_superposed);
  // Values above 1 are clamped, and the clamped value is what the view receives.
  container->setOpacity(1.5f);
  EXPECT_EQ(container->getOpacity(), 1.0f);
  EXPECT_EQ(views[1]->getOpacity(), 1.0f);
  container->setColorShades(juce::Colours::white);
  // The selection shade has to stand out from the background, so it is darker on white and
  // brighter on black, by 0.4 each way.
  EXPECT_EQ(container->getRegionSelectionColor(), juce::Colours::white.darker(0.4f));
  EXPECT_EQ(views[0]->getBackgroundColor(), juce::Colours::white);
  container->setColorShades(juce::Colours::black);
  EXPECT_EQ(container->getRegionSelectionColor(), juce::Colours::black.brighter(0.4f));
  EXPECT_TRUE(container->setViewBackgroundColor(-1, juce::Colours::blue));
  for (auto *v : views)
    EXPECT_EQ(v->getBackgroundColor(), juce::Colours::blue);
  // As with the foreground colour, setting the same colour again reports no change.
  EXPECT_FALSE(container->setViewBackgroundColor(-1, juce::Colours::blue));
}

} // namespace
