// The editor container's view set: layout changes and their builders, view
// replacement, names, the foremost view, chrome setters and the dispatch of
// presses to the tab bar.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_button_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/interface/ikelo_tables.h"
#include "rig/container_rig.h"

namespace {

using rig::ContainerTest;

// Counts full refreshes alone; the notification without a repaint is deliberately ignored.
struct RefreshCounter : EditorContainerListener {
  int changes = 0;
  void containerChanged(bool) override { ++changes; }
  void containerNoRepaint(bool) override {}
};

class ViewsTest : public ContainerTest {
protected:
  // Builds one view per group name and titles them v0, v1 and so on, which become the tab names.
  // The result keeps creation order, while the container may order its own list by group, so an
  // index into one is not always an index into the other.
  std::vector<rig::RecordingWaveEditor *> grouped(DrelTypes::layout_type layout,
                                                  std::vector<const char *> groups)
  {
    // The buffers are resized before any address is taken, because growing them later could move
    // them and leave the views pointing at old storage.
    set.buffers.resize(groups.size());
    juce::Array<DrelEditor *> list;
    std::vector<rig::RecordingWaveEditor *> views;
    for (size_t i = 0; i < groups.size(); ++i) {
      auto *v = new rig::RecordingWaveEditor(&set.buffers[i], &set, &listener, container.get());
      v->setMixedGroup(groups[i]);
      v->setTitle("v" + juce::String((int)i));
      views.push_back(v);
      list.add(v);
    }
    // The layout is set first so that the views are created straight into it.
    container->setLayout(layout, {});
    container->createMultiEditor(list, false);
    return views;
  }
  // Returns an empty list when the current layout has no tabbed container, so a comparison fails
  // cleanly instead of dereferencing null.
  juce::StringArray tabNames()
  {
    EditorTabbedContainer *t = container->getTabbedContainer();
    return t != nullptr ? t->getTabbedButtonBar().getTabNames() : juce::StringArray();
  }
};

// The plain superposed layout ignores the groups and gives each view a tab. The mixed one keeps
// tabs for the superposed views and puts the juxtaposed group behind a single bracketed tab.
TEST_F(ViewsTest, MixedSuperposedTabsAndForemost)
{
  auto views = grouped(DrelTypes::layout_superposed, {"superposed", "superposed", "juxtaposed"});
  EXPECT_EQ(tabNames(), juce::StringArray({"v0", "v1", "v2"}));
  container->setLayout(DrelTypes::layout_mixed_superposed, {});
  EXPECT_EQ(tabNames(), juce::StringArray({"v0", "v1", "[juxtaposed]"}));
  EXPECT_EQ(container->getTabbedContainer()->getCurrentTabIndex(), 0);
  // Tab index and view index are separate values here: tab 0 is current while view 1 is foremost.
  EXPECT_EQ(container->getForemost(), 1);
  EXPECT_EQ(views[2]->getParentComponent(), container->getMixedSuperposedComponent());
  // The same layout again without sizes does nothing.
  listener.calls.clear();
  container->setLayout(DrelTypes::layout_mixed_superposed, {});
  EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ViewsTest, MixedJuxtaposedWithoutSuperposedViewsHasNoTabs)
{
  auto views = grouped(DrelTypes::layout_superposed, {"juxtaposed", "juxtaposed"});
  // Checks that tabs existed under the old layout, so that the null below is a result of the
  // layout change.
  ASSERT_NE(container->getTabbedContainer(), nullptr);
  container->setLayout(DrelTypes::layout_mixed_juxtaposed, {});
  EXPECT_EQ(container->getTabbedContainer(), nullptr);
  EXPECT_EQ(views[0]->getParentComponent(), container.get());
  EXPECT_EQ(views[1]->getParentComponent(), container.get());
  // Juxtaposed views have one bar between each neighbouring pair, so two views give one bar, and
  // the three in the next test give two.
  EXPECT_EQ(container->getNumSplitBars(), 1);
}

// Switching layouts moves the same views between parents: the container itself when juxtaposed,
// the tabbed container when superposed. The split bars and tabs of the layout being left must go,
// and the views must survive.
TEST_F(ViewsTest, SuperposedToJuxtaposedAndBack)
{
  container->setBounds(0, 0, 300, 200);
  auto views = makeViews(3, DrelTypes::layout_superposed);
  EXPECT_EQ(container->getNumSplitBars(), 0);
  container->setLayout(DrelTypes::layout_juxtaposed, {});
  EXPECT_EQ(container->getTabbedContainer(), nullptr);
  EXPECT_EQ(container->getNumSplitBars(), 2);
  for (auto *v : views)
    EXPECT_EQ(v->getParentComponent(), container.get());
  container->setLayout(DrelTypes::layout_superposed, {});
  EXPECT_EQ(container->getNumSplitBars(), 0);
  ASSERT_NE(container->getTabbedContainer(), nullptr);
  EXPECT_EQ(container->getTabbedContainer()->getNumTabs(), 3);
  for (auto *v : views)
    EXPECT_EQ(v->getParentComponent(), (juce::Component *)container->getTabbedContainer());
  // The editor-for-buffers layout without an enabling count leaves its holder empty.
  container->setLayout(DrelTypes::layout_editor_for_buffers, {});
  ASSERT_NE(container->getEditorForBuffersComponent(), nullptr);
  EXPECT_EQ(container->getEditorForBuffersComponent()->getNumChildComponents(), 0);
  // The views stay in the container's list even though the holder shows none of them.
  EXPECT_EQ(container->getNumEditors(), 3);
}

TEST_F(ViewsTest, ForemostAndTabs)
{
  auto views = makeViews(3, DrelTypes::layout_superposed);
  listener.calls.clear();
  container->setForemost(2);
  EXPECT_EQ(container->getForemost(), 2);
  EXPECT_EQ(container->getTabbedContainer()->getCurrentTabIndex(), 2);
  EXPECT_EQ(listener.count("viewIndexChanged 2"), 1);
  listener.calls.clear();
  // Three ways to change nothing: the index that is already foremost, a negative one, and one past
  // the last view, which is 2. None is reported and view 2 stays current.
  container->setForemost(2);
  container->setForemost(-1);
  container->setForemost(9);
  EXPECT_EQ(listener.count("viewIndexChanged"), 0);
  EXPECT_EQ(container->getCurrentEditor(), views[2]);
}

TEST_F(ViewsTest, PressOnATabMakesItCurrent)
{
  // The size is set before the views are made, because the test needs a laid-out tab whose centre
  // it can press.
  container->setBounds(0, 0, 300, 200);
  auto views = makeViews(2, DrelTypes::layout_superposed);
  EditorTabbedButtonBar &bar = container->getTabbedContainer()->getTabbedButtonBar();
  EditorTabBarButton *button = bar.getTabButton(1);
  ASSERT_NE(button, nullptr);
  // Presses are given in container coordinates, so the button's centre is converted from the
  // button's own space. The press returns 1, unlike the 2 returned for a press on an editor.
  const juce::Point<int> p = container->getLocalPoint(button, button->getLocalBounds().getCentre());
  EXPECT_EQ(container->setMouseDown(p.x, p.y, rig::mods(rig::modLeft)), 1);
  EXPECT_EQ(container->getForemost(), 1);
  EXPECT_EQ(container->getCurrentEditor(), views[1]);
}

// The new view takes over the old one's index, parent and split bar or tab. The old view is
// detached but not deleted; that is left to the caller, which is why the test deletes it after
// each replacement.
TEST_F(ViewsTest, ReplaceEditorKeepsTheIndex)
{
  container->setBounds(0, 0, 300, 200);
  auto views = makeViews(2, DrelTypes::layout_juxtaposed);
  auto *replacement =
      new rig::RecordingWaveEditor(&set.buffers[1], &set, &listener, container.get());
  container->replaceEditor(1, views[1], replacement);
  EXPECT_EQ(container->getEditor(1), replacement);
  EXPECT_EQ(replacement->getParentComponent(), container.get());
  EXPECT_EQ(views[1]->getParentComponent(), nullptr);
  ASSERT_EQ(container->getNumSplitBars(), 1);
  EXPECT_EQ(container->getSplitBar(0)->getSecondComponent(), replacement);
  delete views[1];

  container->setLayout(DrelTypes::layout_superposed, {});
  auto *second = new rig::RecordingWaveEditor(&set.buffers[0], &set, &listener, container.get());
  // The title is set before the replacement, since the tab is expected to carry it straight
  // afterwards.
  second->setTitle("second");
  container->replaceEditor(0, views[0], second);
  delete views[0];
  EXPECT_EQ(container->getEditor(0), second);
  EXPECT_EQ(container->getTabbedContainer()->getTabContentComponent(0), second);
  EXPECT_EQ(tabNames()[0], "second");
}

TEST_F(ViewsTest, ViewNamesGoToTheirTabs)
{
  auto views = grouped(DrelTypes::layout_mixed_juxtaposed, {"juxtaposed", "superposed"});
  // View 0 is the superposed one.
  container->setViewName(0, "named");
  EXPECT_EQ(tabNames(), juce::StringArray({"named"}));
  EXPECT_EQ(container->getEditor(0)->getViewName(), "named");
  // Index 1 is the juxtaposed view, created first but listed second. It takes the name, and the
  // tab list does not change because that view has no tab.
  container->setViewName(1, "other");
  EXPECT_EQ(tabNames(), juce::StringArray({"named"}));
  // An index beyond the last view is ignored: the last view keeps its name, where setViewStep with
  // such an index applies to the last view.
  container->setViewName(5, "none");
  EXPECT_EQ(views[0]->getViewName(), "other");
}

TEST_F(ViewsTest, BuffersSummaryTakesTheChangesInstead)
{
  auto views = makeViews(2, DrelTypes::layout_superposed);
  rig::RecordingWaveEditor summary(&set.buffers[0], &set, &listener, container.get());
  container->setBuffersSummaryVisible(&summary, true);
  EXPECT_EQ(summary.getParentComponent(), container.get());
  // Creating and laying out the views may already have counted changes, so the counters start
  // again from zero.
  for (auto *v : views)
    v->objectChanges = 0;
  container->objectChanged(-1, DrelTypes::change_all);
  EXPECT_EQ(summary.objectChanges, 1);
  for (auto *v : views)
    EXPECT_EQ(v->objectChanges, 0);
  // Hiding the summary detaches it, and later changes reach the views again. It is a local object,
  // so it should not remain a child of the container when the test ends.
  container->setBuffersSummaryVisible(nullptr, false);
  EXPECT_EQ(summary.getParentComponent(), nullptr);
  container->objectChanged(-1, DrelTypes::change_all);
  EXPECT_EQ(summary.objectChanges, 1);
  EXPECT_GE(views[0]->objectChanges, 1);
}

// The buffers views belong to whoever hands them over (the index chooser):
// the container takes a shown view out of its children and never deletes it.
TEST_F(ViewsTest, ContainerNeverDeletesTheBuffersViewsItShows)
{
  // Runs once for the summary view and once for the info view. Each pass starts with a new
  // container because the previous pass destroyed its own.
  for (bool summary : {true, false}) {
    container = std::make_unique<EditorContainer>(&listener);
    makeViews(1, DrelTypes::layout_superposed);
    auto view = std::make_unique<juce::Component>();
    // A SafePointer turns null when its component is deleted, so it can tell whether the view
    // outlived the container without touching the view itself.
    juce::Component::SafePointer<juce::Component> watch(view.get());
    if (summary)
      container->setBuffersSummaryVisible(view.get(), true);
    else
      container->setBuffersInfoVisible(view.get(), true);
    ASSERT_EQ(view->getParentComponent(), container.get());
    container.reset();
    EXPECT_TRUE(watch != nullptr) << summary;
    EXPECT_EQ(view->getParentComponent(), nullptr) << summary;
  }
}

// With no views, per-view calls must return without effect whatever index they get. With three
// views, index 7 falls back to the last one: view 2 takes the step and view 0 keeps its 1.0.
TEST_F(ViewsTest, PerViewOperationsWithoutViews)
{
  container->setViewStep(0, 2.0);
  container->setViewBounds(-1, 0.0, 1.0);
  container->setViewVisible(3, false);
  EXPECT_EQ(container->getNumEditors(), 0);
  auto views = makeViews(3, DrelTypes::layout_superposed);
  container->setViewStep(7, 2.0);
  EXPECT_EQ(views[2]->getStep(), 2.0);
  EXPECT_EQ(views[0]->getStep(), 1.0);
}

TEST_F(ViewsTest, ChromeSettersThatDoNothing)
{
  makeViews(2, DrelTypes::layout_superposed);
  // The split stays visible in spite of this call, while the tab bar colour ends up as the
  // background of the container.
  container->setSplitVisible(false);
  EXPECT_TRUE(container->isSplitVisible());
  container->setTabsBarBackgroundColor(juce::Colours::green);
  EXPECT_EQ(container->getBackgroundColor(), juce::Colours::green);
  // Setting the same orientation twice refreshes nothing the second time.
  RefreshCounter counter;
  // The first call comes before the counter is registered, so a refresh it may cause is not
  // counted and the second call is measured alone.
  container->setOrientation(DrelTypes::orientation_vertical);
  container->addEditorContainerListener(&counter);
  container->setOrientation(DrelTypes::orientation_vertical);
  EXPECT_EQ(counter.changes, 0);
}

} // namespace

// --------------------------------------------------- per-buffer instances

namespace buffers {
// The interface table holds plain function pointers, which cannot capture anything, so the state
// they read lives at namespace scope. A test has to set the pointer and the count before using a
// view.
int count = 4;
std::vector<std::string> log;
rig::BufferSet *set = nullptr;

int numBuffers(void *, void *)
{
  return count;
}
// Hands out an address inside the set, so the count must not exceed the number of buffers the set
// holds.
void *objectForBuffer(void *, void *, int, int buffer)
{
  return &set->buffers[(size_t)buffer];
}
int displayOrder(void *, void *, int)
{
  return 0;
}
_drel_guiInterface makeTable()
{
  // Value initialisation leaves the entries that are not assigned below null or zero.
  _drel_guiInterface t{};
  t.interface_name = "wave";
  t.get_num_buffers = numBuffers;
  t.get_object_for_buffer = objectForBuffer;
  t.get_original_display_order = displayOrder;
  return t;
}
_drel_guiInterface table = makeTable();

// A wave view over the table above that logs its deletion by buffer.
class BufferWaveEditor : public rig::RecordingWaveEditor {
public:
  using RecordingWaveEditor::RecordingWaveEditor;
  // The buffer number is the distance between the view's object and the start of the buffers, so a
  // view on the fourth buffer logs 3. The object must still belong to the set when the view is
  // deleted. A view that was retargeted logs its new buffer.
  ~BufferWaveEditor() override
  {
    log.push_back("deleted " + std::to_string((rig::Buffer *)getObject() - set->buffers.data()));
  }
  _drel_guiInterface *getInterface() override { return &buffers::table; }
};

// The factory receives the container before the listener, while the view's constructor takes them
// the other way round.
DrelEditor *make(void *object, void *data, _drel_guiInterface *, DrelContainer *c,
                 DrelEditorListener *l)
{
  return new BufferWaveEditor(object, data, l, c);
}
} // namespace buffers

TEST_F(ViewsTest, InstancesForBuffersFollowTheBufferCount)
{
  set.buffers.resize(4);
  buffers::set = &set;
  buffers::count = 4;
  buffers::log.clear();
  // The factory is registered on the class, not on this container, so it would leak into other
  // tests. The old one is kept and put back at the end.
  const EditorFactory saved = EditorContainer::getEditorFactory(DrelTypes::interface_wave);
  EditorContainer::setEditorFactory(DrelTypes::interface_wave, buffers::make);
  {
    buffers::BufferWaveEditor view(&set.buffers[0], &set, &listener, container.get());
    juce::Array<DrelEditor *> four = view.getEditorInstancesForBuffers();
    ASSERT_EQ(four.size(), 4);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(four[i]->getObject(), &set.buffers[(size_t)i]);
    // Instances 0 and 1 point elsewhere until they are retargeted.
    four[0]->replaceObject(&set.buffers[3], nullptr, true);
    // Shrinking from four buffers to two deletes the surplus instances from the end, 3 and then 2.
    // After the next call four[2] and four[3] dangle; four[0] is kept and is pointed back from
    // buffer 3 to buffer 0.
    buffers::count = 2;
    juce::Array<DrelEditor *> two = view.getEditorInstancesForBuffers();
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(buffers::log, std::vector<std::string>({"deleted 3", "deleted 2"}));
    EXPECT_EQ(two[0], four[0]);
    EXPECT_EQ(two[0]->getObject(), &set.buffers[0]);
    EXPECT_EQ(two[1]->getObject(), &set.buffers[1]);
    // With the log emptied, the end of the block should add three entries: the two remaining
    // instances and the view itself.
    buffers::log.clear();
  }
  // The view deletes its instances with itself.
  EXPECT_EQ(buffers::log.size(), 3u);
  EditorContainer::setEditorFactory(DrelTypes::interface_wave, saved);
}

// The bounds the container takes, two finite numbers however far apart, are
// written by the view and read back from that string into a fresh view;
// bounds that are not two finite numbers keep the old bounds, and the owner
// is told.
TEST_F(ViewsTest, BoundsTheContainerTakesReadBackAndOthersKeepTheOldBounds)
{
  container->setBounds(0, 0, 300, 200);
  auto views = makeViews(1, DrelTypes::layout_juxtaposed);
  const double big = std::numeric_limits<double>::max();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An error about bounds counts 1 and any other error 100, so an unexpected kind cannot pass for
  // the expected one: one of each gives 101, not 1.
  const auto errors = [this] {
    int n = 0;
    for (const std::string &c : listener.calls)
      n += c.rfind("postError bounds: ", 0) == 0 ? 1 : c.rfind("postError", 0) == 0 ? 100 : 0;
    return n;
  };
  // The pairs include ends in reverse order, equal ends, values next to zero, and widths that
  // overflow: from -1e308 to 1e308 both ends are finite, but their difference is infinite. A check
  // on the width instead of the ends would refuse that pair.
  const double taken[][2] = {{-1e308, 1e308}, {-big, big},     {1e308, 1e308},
                             {big, -big},     {5, 5},          {3, 1},
                             {0, 1e-300},     {-2.5, 7.25},    {0.1, 0.30000000000000004},
                             {-4.9e-324, 0},  {1e15, 1e15 + 2}};
  for (const auto &p : taken) {
    listener.calls.clear();
    container->setViewBounds(0, p[0], p[1]);
    double lo = 0.0, hi = 0.0;
    views[0]->getViewBounds(&lo, &hi);
    EXPECT_EQ(lo, std::fmin(p[0], p[1])) << p[0] << " " << p[1];
    // Equal ends are opened by one, so 5 and 5 become 5 and 6. At 1e308 adding one is lost to
    // rounding, and the bounds stay equal.
    EXPECT_EQ(hi, p[0] == p[1] ? p[0] + 1.0 : std::fmax(p[0], p[1])) << p[0] << " " << p[1];
    for (bool whole : {false, true}) {
      // The basic string follows the kinds' interface clause.
      const juce::String config = whole ? views[0]->getWholeConfigAsString()
                                        : "interface wave" + views[0]->getConfigAsString();
      // A new view for each string, so a bound that was not read back cannot be hidden by an
      // earlier value. The comparison is exact, so the string has to carry enough digits to
      // restore the same double.
      rig::RecordingWaveEditor fresh(&set.buffers[0], &set, &listener, container.get());
      fresh.setConfigByString(config);
      double a = 0.0, b = 0.0;
      fresh.getViewBounds(&a, &b);
      EXPECT_EQ(a, lo) << config;
      EXPECT_EQ(b, hi) << config;
    }
    EXPECT_EQ(errors(), 0) << p[0] << " " << p[1];
  }

  const double refused[][2] = {{nan, 1}, {1, nan}, {inf, 1}, {-inf, inf}, {0, -inf}, {nan, nan}};
  // Both setters must refuse the same pairs. Known bounds are put in before each attempt and the
  // calls are cleared after that, so the single error counted belongs to the refused pair.
  for (bool align : {true, false})
    for (const auto &p : refused) {
      container->setViewBounds(0, -2.5, 7.25);
      listener.calls.clear();
      if (align)
        container->setViewBounds(0, p[0], p[1]);
      else
        container->setViewBoundsNoAlign(0, p[0], p[1], true);
      double lo = 0.0, hi = 0.0;
      views[0]->getViewBounds(&lo, &hi);
      EXPECT_EQ(lo, -2.5) << p[0] << " " << p[1];
      EXPECT_EQ(hi, 7.25) << p[0] << " " << p[1];
      EXPECT_EQ(errors(), 1) << p[0] << " " << p[1];
    }
}
