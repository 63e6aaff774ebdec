// EditorTabbedButtonBar, EditorTabBarButton, TabBarArrowButton,
// DeleteTabButton and EditorTabbedContainer against a fake owner.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_tabbed_container.h"
#include "rig/editor_rig.h"
#include "widgets/fake_owner.h"

namespace {

// Says yes to a new view, which the tests of the bar's "+" button rely on.
class AppendingListener : public rig::RecordingListener {
public:
  bool canAppendNewView() override { return true; }
};

using widgettest::picture;

// Each test builds its own bar or container on the shared fake owner, whose call log shows what a
// click set off.
class TabsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    owner.listener = &listener;
    owner.tabsVisible = true;
  }

  std::unique_ptr<EditorTabbedButtonBar> make(int w, int h = 20)
  {
    auto bar = std::make_unique<EditorTabbedButtonBar>(&owner, EditorTabbedButtonBar::TabsAtTop);
    bar->setBounds(0, 0, w, h);
    return bar;
  }

  widgettest::FakeOwner owner;
  AppendingListener listener;
};

TEST_F(TabsTest, AddingAndRemovingTabs)
{
  auto bar = make(400);
  // A tab without a name is refused, even as the first one, so the selection stays at -1.
  bar->addTab("", juce::Colours::white, -1, true);
  EXPECT_EQ(bar->getNumTabs(), 0);
  EXPECT_EQ(bar->getCurrentTabIndex(), -1);
  bar->addTab("a", juce::Colours::white, -1, true);
  EXPECT_EQ(bar->getCurrentTabIndex(), 0);
  // A negative position appends, and one beyond the end, like 99 below, does too. The order grows
  // from a to ac, abc and abcd.
  bar->addTab("c", juce::Colours::blue, -5, true);
  bar->addTab("b", juce::Colours::red, 1, true);
  bar->addTab("d", juce::Colours::red, 99, true);
  EXPECT_EQ(bar->getTabNames().joinIntoString(""), "abcd");
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(bar->getTabButton(i), nullptr);
    EXPECT_EQ(bar->getTabButton(i)->getButtonText(), bar->getTabNames()[i]);
  }
  EXPECT_EQ(bar->getTabBackgroundColour(2), juce::Colours::blue);
  // An index without a tab gives transparent black instead of failing.
  EXPECT_EQ(bar->getTabBackgroundColour(9), juce::Colours::transparentBlack);
  bar->setCurrentTabIndex(2, false);
  // Removing the current tab keeps the index when another tab moves into its place: 2 was "c" and
  // is now "d", whose button must then be switched on.
  bar->removeTab(2, false);
  EXPECT_EQ(bar->getCurrentTabIndex(), 2);
  EXPECT_EQ(bar->getTabNames().joinIntoString(""), "abd");
  EXPECT_EQ(bar->getTabButton(2)->getButtonText(), "d");
  EXPECT_TRUE(bar->getTabButton(2)->getToggleState());
  bar->removeTab(2, false); // the last one: the new last becomes current
  EXPECT_EQ(bar->getCurrentTabIndex(), 1);
  // There is no tab 7, so this changes nothing, and the next removal starts from "a" and "b".
  bar->removeTab(7, false);
  bar->removeTab(0, false); // fewer than 2 left: tab 0
  EXPECT_EQ(bar->getCurrentTabIndex(), 0);
  bar->removeTab(0, false);
  EXPECT_EQ(bar->getCurrentTabIndex(), -1);
  // Renaming a tab that does not exist must do nothing. The test only requires that the call
  // returns.
  bar->setTabName(0, "x");
}

TEST_F(TabsTest, ClicksOnTabs)
{
  auto bar = make(400);
  for (const char *n : {"a", "b", "c"})
    bar->addTab(n, juce::Colours::white, -1, false);
  EditorTabBarButton *b = bar->getTabButton(1);
  // The handler is called directly with the modifiers to be tested, without any mouse events.
  b->clicked(juce::ModifierKeys(rig::modLeft));
  EXPECT_EQ(bar->getCurrentTabIndex(), 1);
  // Command toggles the view's visibility and also sends the new state out, so both calls are
  // checked.
  b->clicked(juce::ModifierKeys(rig::modCommand));
  EXPECT_EQ(owner.count("setViewVisible 1 0"), 1);
  EXPECT_EQ(owner.count("outputViewAtoms 1 visible 0"), 1);
  // The view was hidden by the previous click, so this one reports it visible again. The clicks
  // build on each other and cannot be reordered.
  b->clicked(juce::ModifierKeys(rig::modCommand | rig::modAlt));
  EXPECT_EQ(owner.count("outputViewAtoms 1 visible 1"), 1);
  b->clicked(juce::ModifierKeys(rig::modAlt));
  EXPECT_EQ(owner.count("setSoloView 1"), 1);
  EXPECT_EQ(owner.count("outputViewAtoms 1 visible solo"), 1);
  // The last two combinations must not reach the owner, so the length of its log is compared
  // before and after.
  const size_t before = owner.calls.size();
  b->clicked(juce::ModifierKeys(rig::modCtrl));
  b->clicked(juce::ModifierKeys(rig::modRight));
  EXPECT_EQ(owner.calls.size(), before);
  // The tab of the mixed component toggles that component only.
  owner.layout = DrelTypes::layout_mixed_superposed;
  // Tab 2 now stands for the mixed component and not for a view, so setViewVisible must not be
  // called for it.
  owner.mixedTab = 2;
  bar->getTabButton(2)->clicked(juce::ModifierKeys(rig::modCommand));
  EXPECT_EQ(owner.count("setMixedSuperposedComponentVisible 0"), 1);
  EXPECT_EQ(owner.count("setViewVisible 2"), 0);
}

TEST_F(TabsTest, AHiddenViewsLabelIsStruckThrough)
{
  auto bar = make(400);
  bar->addTab("A", juce::Colours::white, -1, false);
  EditorTabBarButton *b = bar->getTabButton(0);
  // The active area is relative to the button, while the picture is of the whole bar, so the
  // button's position is added.
  const juce::Rectangle<int> area = b->getActiveArea() + b->getPosition();
  // The label box starts one overlap inside the active area; the line runs at
  // its mid height from one pixel inside its ends.
  const int overlap = bar->getTabButtonOverlap(area.getHeight());
  // Two pixels into the label box is just past the start of the line, which begins one pixel in.
  const int x = area.getX() + overlap + 2, y = area.getY() + area.getHeight() / 2;
  const juce::Image shown = picture(*bar, "tab_shown.png");
  // Checks first that the label itself leaves this pixel white, as otherwise a dark pixel later
  // would prove nothing.
  EXPECT_EQ(shown.getPixelAt(x, y).getARGB(), juce::Colours::white.getARGB());
  b->clicked(juce::ModifierKeys(rig::modCommand));
  EXPECT_EQ(owner.count("outputViewAtoms 0 visible 0"), 1);
  const juce::Image hidden = picture(*bar, "tab_hidden.png");
  const juce::Colour line = hidden.getPixelAt(x, y);
  EXPECT_LT(line.getBrightness(), 0.95f);
  EXPECT_EQ(line.getRed(), line.getBlue()); // the dimmed black label colour
  // Three rows higher is still white, so it is a thin line and not a darker fill.
  EXPECT_EQ(hidden.getPixelAt(x, y - 3).getARGB(), juce::Colours::white.getARGB());
}

TEST_F(TabsTest, RowsThatDoNotFitShrinkThenScrollWithArrows)
{
  auto bar = make(300);
  const int n = 20;
  for (int i = 0; i < n; ++i)
    bar->addTab("tab " + juce::String(i), juce::Colours::white, -1, false);
  // The arrows exist only while the tabs do not fit; the pointers are null otherwise, so they must
  // be checked before use.
  ASSERT_NE(bar->getIncrementButton(), nullptr);
  ASSERT_NE(bar->getDecrementButton(), nullptr);
  EXPECT_EQ(bar->getFirstVisibleTab(), 0);
  EXPECT_LT(bar->getLastVisibleTab(), n - 1);
  EXPECT_FALSE(bar->getTabButton(n - 1)->isVisible());
  EXPECT_EQ(bar->getAddTabButton()->isVisible(), false);
  TabBarArrowButton *inc = bar->getIncrementButton();
  EXPECT_EQ(inc->getName(), "incrTabs");
  const int last = bar->getLastVisibleTab();
  inc->clicked(juce::ModifierKeys(rig::modLeft));
  // One click moves the row by one tab. From then on it is laid out from its end and not from its
  // start.
  bar->buttonClicked(inc);
  EXPECT_EQ(bar->getLastVisibleTab(), last + 1);
  EXPECT_FALSE(bar->isAnchoredAtStart());
  EXPECT_EQ(listener.count("doAction refresh"), 1);
  // The first repeat waits half a second, so a short click moves by only one tab.
  EXPECT_EQ(inc->getTimerPeriod(), 500);
  // Each repeat 10 ms sooner, from 140 down to 20.
  std::vector<int> periods;
  for (int i = 0; i < 16; ++i) {
    // Called by hand, so the test does not wait for the timer. Thirteen calls go from 140 down to
    // 20, and the other three stay at that floor.
    inc->scrollButtonTimerCallback();
    periods.push_back(inc->getTimerPeriod());
  }
  const std::vector<int> expected = {140, 130, 120, 110, 100, 90, 80, 70,
                                     60,  50,  40,  30,  20,  20, 20, 20};
  EXPECT_EQ(periods, expected);
  // One click and sixteen repeats are more than enough steps to reach the end, where further ones
  // have no effect.
  EXPECT_EQ(bar->getLastVisibleTab(), n - 1);
  inc->setMousePressed(false);
  EXPECT_FALSE(inc->isRepeating());
  TabBarArrowButton *dec = bar->getDecrementButton();
  const int first = bar->getFirstVisibleTab();
  // Stepping back needs a hidden tab before the first visible one.
  ASSERT_GT(first, 0);
  // Pressing the arrow moves the row at once, without a click event, and anchors it at the start
  // again.
  dec->setMousePressed(true);
  EXPECT_EQ(bar->getFirstVisibleTab(), first - 1);
  EXPECT_TRUE(bar->isAnchoredAtStart());
  dec->setMousePressed(false);

  // 10 % too long: the tabs shrink and no arrows appear.
  auto tight = make(400);
  tight->addTab("x", juce::Colours::white, -1, false);
  const int one = tight->getTabsTotalLength();
  // With a natural length of 60 the bar becomes 55 wide, a shortage small enough to be met by
  // shrinking the tab.
  tight->setBounds(0, 0, (int)(one * 0.92), 20);
  EXPECT_EQ(tight->getIncrementButton(), nullptr);
  EXPECT_TRUE(tight->getTabButton(0)->isVisible());
}

TEST_F(TabsTest, AddButtonFollowsTheLastTab)
{
  auto bar = make(400);
  juce::TextButton *add = bar->getAddTabButton();
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->getButtonText(), "+");
  bar->addTab("a", juce::Colours::white, -1, false);
  EditorTabBarButton *a = bar->getTabButton(0);
  const int gap = bar->getTabButtonOverlap(20) + 8;
  // With an overlap of 4 the gap is 12, so for a tab ending at 60 the button is at 60 - 12 + 6 + 4
  // = 58. The 6 centres its 8 pixels in the height of 20.
  EXPECT_EQ(add->getBounds(), juce::Rectangle<int>(a->getRight() - gap + gap / 2 + 4, 6, 8, 8));
  bar->buttonClicked(add);
  EXPECT_EQ(owner.count("appendNewTab"), 1);
}

TEST_F(TabsTest, DeleteCrossRemovesTheView)
{
  auto bar = make(400);
  bar->addTab("a", juce::Colours::white, -1, false);
  bar->addTab("b", juce::Colours::white, -1, false);
  EditorTabBarButton *b = bar->getTabButton(1);
  // Command alone is not enough; the cross needs alt as well.
  b->mouseMove(rig::mouse(*b, 10, 10, rig::modCommand));
  EXPECT_FALSE(b->isDeleteButtonShown());
  b->mouseMove(rig::mouse(*b, 10, 10, rig::modCommand | rig::modAlt));
  ASSERT_TRUE(b->isDeleteButtonShown());
  const int w = b->getWidth(), h = b->getHeight();
  // For a button of 60 by 20 this is a 12 pixel square at x = 30 - 5 - 1 = 24 and y = 5 + 2 - 1 =
  // 6, centred across the button.
  EXPECT_EQ(b->getDeleteTabButton()->getBounds(),
            juce::Rectangle<int>(w / 2 - h / 4 - 1, h / 4 + h / 8 - 1, h / 2 + 2, h / 2 + 2));
  DeleteTabButton *cross = b->getDeleteTabButton();
  // The press itself removes the view, without waiting for a release. The bar only passes the
  // index to the owner.
  cross->mouseDown(rig::mouse(*cross, 2, 2, rig::modCommand | rig::modAlt));
  EXPECT_EQ(owner.count("removeTab 1"), 1);
  b->mouseExit(rig::mouse(*b, 100, 100));
  EXPECT_FALSE(b->isDeleteButtonShown());
}

TEST_F(TabsTest, TabbedContainerShowsTheCurrentContent)
{
  EditorTabbedContainer tabs(&owner, EditorTabbedButtonBar::TabsAtTop);
  tabs.setBounds(0, 0, 300, 200);
  tabs.setTabBarDepth(20);
  // Allocated with new because its tab is flagged to delete its content. The second component is
  // on the stack, so its flag has to be false.
  auto *first = new juce::Component();
  juce::Component second;
  tabs.addTab("one", juce::Colours::red, first, true, -1, true);
  tabs.addTab("two", juce::Colours::green, &second, false, -1, true);
  tabs.addTab("three", juce::Colours::blue, nullptr, false, -1, true);
  EXPECT_EQ(owner.count("currentTabChanged 0"), 1);
  EXPECT_TRUE(tabs.isSelected(first));
  EXPECT_TRUE(first->isVisible());
  // The outline takes one pixel at the left, right and bottom and the bar takes the top 20 rows:
  // 300 - 2 = 298 and 200 - 20 - 1 = 179.
  EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(1, 20, 298, 179));
  EXPECT_EQ(tabs.getIndexOfTabContentComponent(&second), 1);
  // Searching for null finds the tab that was added without content, so the result does not mean
  // "not found".
  EXPECT_EQ(tabs.getIndexOfTabContentComponent(nullptr), 2);
  EXPECT_EQ(tabs.getTabContentComponent(5), nullptr);
  // A hidden view's content is a child but invisible.
  owner.viewVisible.set(1, false);
  tabs.setCurrentTabIndex(1);
  EXPECT_EQ(owner.count("currentTabChanged 1"), 1);
  EXPECT_EQ(second.getParentComponent(), &tabs);
  EXPECT_FALSE(second.isVisible());
  // The previous content is only detached. It is needed again when its tab is selected below.
  EXPECT_EQ(first->getParentComponent(), nullptr);
  // A null content shows only the tab's colour, framed by the outline.
  tabs.setCurrentTabIndex(2);
  EXPECT_EQ(tabs.getPanelComponent(), nullptr);
  const juce::Image img = picture(tabs, "tabbed_null.png");
  EXPECT_EQ(img.getPixelAt(150, 100).getARGB(), juce::Colours::blue.getARGB());
  EXPECT_EQ(img.getPixelAt(0, 100).getARGB(), juce::Colours::grey.getARGB());
  EXPECT_EQ(img.getPixelAt(299, 100).getARGB(), juce::Colours::grey.getARGB());
  // Removing a flagged tab deletes its content.
  tabs.setCurrentTabIndex(0);
  juce::Component::SafePointer<juce::Component> watch(first);
  tabs.removeTab(0, true);
  EXPECT_EQ(watch.getComponent(), nullptr);
  EXPECT_EQ(tabs.getNumTabs(), 2);
  // A recolouring of every tab drops the outline.
  tabs.backgroundChanged(-1, juce::Colours::yellow);
  EXPECT_EQ(tabs.getTabbedButtonBar().getTabBackgroundColour(1), juce::Colours::yellow);
  EXPECT_EQ(tabs.getOutlineThickness(), 0);
  EXPECT_EQ(owner.count("setOpacity"), 1);
  // An indent waits for the next layout.
  tabs.setIndent(5);
  // Still 1 although the outline is already 0, since neither call places the content anew. After
  // resized, x is 0 + 5.
  EXPECT_EQ(second.getX(), 1);
  tabs.resized();
  EXPECT_EQ(second.getX(), 5);
}

} // namespace
