// The editor container's structure: a new container, tools and their images,
// the muted listener, objectChanged and editor creation by interface name.
#include <gtest/gtest.h>

#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/container/editor_tools.h"
#include "keloeditor/interface/ikelo_tables.h"
#include "rig/container_rig.h"

namespace {

using rig::ContainerTest;

// The fixture's container holds no views here, so the index lookups at the end have nothing to
// find. They must still answer with neutral values: a null component, not visible, and black for
// view 3.
TEST_F(ContainerTest, NewContainerDefaults)
{
  EditorContainer &c = *container;
  EXPECT_EQ(c.getNumEditors(), 0);
  EXPECT_EQ(c.getCurrentTool(), DrelTypes::tool_edit);
  EXPECT_EQ(c.getCurrentToolListener(), c.getTool(DrelTypes::tool_edit));
  EXPECT_EQ(c.getTool(DrelTypes::tool_edit)->getName(), "edit");
  EXPECT_TRUE(c.isLayoutSuperposed());
  EXPECT_EQ(c.getBackgroundColor(), juce::Colours::white);
  // A time of -1 with a value of 0 is the cursor's initial state, and clearEditors goes back to
  // the same pair. Changing one side means changing the other.
  EXPECT_EQ(c.getCursorTime(), -1.0);
  EXPECT_EQ(c.getCursorValue(), 0.0);
  EXPECT_TRUE(c.getCursorVisible());
  EXPECT_EQ(c.getCurrentEditor(), nullptr);
  EXPECT_EQ(c.getToolInterval(), 200.0);
  EXPECT_EQ(c.getZoom(), 1.0);
  EXPECT_EQ(c.getRange(), 1.0);
  EXPECT_EQ(c.getEditorComponent(0), nullptr);
  EXPECT_FALSE(c.isViewVisible(0));
  EXPECT_EQ(c.getViewForegroundColor(3), juce::Colours::black);
  // Children: the rulers first, the tool bar before the scroll bar; the index
  // chooser is hidden by default.
  ASSERT_GE(c.getNumChildComponents(), 4);
  EXPECT_EQ(c.getChildComponent(0), (juce::Component *)c.getRangeRuler());
  EXPECT_EQ(c.getChildComponent(1), (juce::Component *)c.getDomainRuler());
  // JUCE paints children in index order, so a lower index lies further behind. Only the relative
  // order of these two is fixed here, which leaves room for other children between them.
  EXPECT_LT(c.getIndexOfChildComponent((juce::Component *)c.getToolbar()),
            c.getIndexOfChildComponent((juce::Component *)c.getDomainScrollbar()));
  // JUCE answers -1 for a component outside the child list, so hidden means not added at all,
  // rather than added and made invisible.
  EXPECT_EQ(c.getIndexOfChildComponent((juce::Component *)c.getIndexChooser()), -1);
}

TEST_F(ContainerTest, ToolSwitching)
{
  EditorContainer &c = *container;
  // The edit tool is already current in a new container. Choosing the current tool again is no
  // change, so the listener hears nothing.
  c.setTool(DrelTypes::tool_edit);
  EXPECT_EQ(listener.count("toolChanged"), 0);
  c.setTool(DrelTypes::tool_continuous_draw);
  EXPECT_EQ(c.getCurrentTool(), DrelTypes::tool_continuous_draw);
  // The class is checked because a name is not enough: tools 1 and 8 are both called "draw" in the
  // list below.
  EXPECT_NE(dynamic_cast<ContinuousDrawTool *>(c.getCurrentToolListener()), nullptr);
  EXPECT_EQ(listener.count("toolChanged"), 1);
  // Nine lies one past the last tool, number 8. The container keeps the number as given but falls
  // back to the edit tool as listener, so the current tool and its listener need not agree for
  // unknown numbers.
  c.setTool((DrelTypes::tool_name)9);
  EXPECT_EQ((int)c.getCurrentTool(), 9);
  EXPECT_NE(dynamic_cast<EditTool *>(c.getCurrentToolListener()), nullptr);
  // Names of the nine tools, by tool number.
  const char *names[] = {"edit",   "draw",   "select", "lasso", "scrollzoom",
                         "cursor", "region", "lock",   "draw"};
  for (int t = 0; t < 9; ++t)
    EXPECT_EQ(c.getTool((DrelTypes::tool_name)t)->getName(), names[t]) << t;
}

// Compares by pixel, because the == of juce::Image only tells whether two images share the same
// pixel data. Two null images have size 0 x 0 and count as the same, so a caller that needs a real
// picture must check isValid itself.
bool sameImage(const juce::Image &a, const juce::Image &b)
{
  // The sizes have to match before the loops run. These cover only the area of a, and getPixelAt
  // answers transparent outside an image instead of failing, so a larger b could otherwise pass.
  if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
    return false;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
        return false;
  return true;
}

TEST_F(ContainerTest, ToolAndInterfaceImages)
{
  EditorContainer &c = *container;
  const juce::Image drawH = c.getToolImage(DrelTypes::tool_draw);
  const juce::Image editH = c.getToolImage(DrelTypes::tool_edit);
  // Stops the test on an invalid image, since comparisons between null images would succeed
  // without showing anything.
  ASSERT_TRUE(drawH.isValid());
  EXPECT_FALSE(sameImage(drawH, editH));
  // In horizontal orientation the continuous draw tool shares the draw tool's image, and an
  // unknown tool number such as 42 gets the edit image.
  EXPECT_TRUE(sameImage(c.getToolImage(DrelTypes::tool_continuous_draw), drawH));
  EXPECT_TRUE(sameImage(c.getToolImage((DrelTypes::tool_name)42), editH));
  const juce::Image matrix = c.getInterfaceImage(DrelTypes::interface_matrix);
  // Kinds run from 0 to 13. The values just outside, 14 and -1, both fall back to the matrix
  // image.
  EXPECT_TRUE(sameImage(c.getInterfaceImage((DrelTypes::interface_name)14), matrix));
  EXPECT_TRUE(sameImage(c.getInterfaceImage((DrelTypes::interface_name)-1), matrix));
  // Every kind has an image of its own.
  for (int k = 0; k < 14; ++k)
    for (int j = 0; j < k; ++j)
      EXPECT_FALSE(sameImage(c.getInterfaceImage((DrelTypes::interface_name)k),
                             c.getInterfaceImage((DrelTypes::interface_name)j)))
          << k << " " << j;

  c.setOrientation(DrelTypes::orientation_vertical);
  const juce::Image editV = c.getToolImage(DrelTypes::tool_edit);
  // Once vertical, the continuous draw tool gets the edit image, no longer the draw image it
  // shares in horizontal orientation.
  EXPECT_TRUE(sameImage(c.getToolImage(DrelTypes::tool_continuous_draw), editV));
  EXPECT_FALSE(sameImage(editV, editH));
  // The vertical image is the horizontal one turned a quarter turn clockwise.
  ASSERT_EQ(editV.getWidth(), editH.getHeight());
  // Pixel (x, y) of the horizontal image lands at (height - 1 - y, x). With a height of 20, the
  // top left pixel (0, 0) goes to (19, 0), the top right corner. ASSERT ends the test at the first
  // wrong pixel instead of reporting each one.
  for (int y = 0; y < editH.getHeight(); ++y)
    for (int x = 0; x < editH.getWidth(); ++x)
      ASSERT_EQ(editV.getPixelAt(editH.getHeight() - 1 - y, x), editH.getPixelAt(x, y));
  // Interface images stay the same in both orientations, and so does the scroll-zoom tool's image.
  // The latter is compared with that of a temporary container whose orientation was never set; the
  // temporary lives until the whole comparison is done.
  EXPECT_TRUE(sameImage(c.getInterfaceImage(DrelTypes::interface_matrix), matrix));
  EXPECT_TRUE(sameImage(c.getToolImage(DrelTypes::tool_scrollzoom),
                        EditorContainer(nullptr).getToolImage(DrelTypes::tool_scrollzoom)));
}

TEST_F(ContainerTest, MutedContainerNeverCallsItsListener)
{
  EditorContainer &c = *container;
  // The calls that follow would be free to reach the listener if it were not muted, including a
  // createEditor that fails for want of an interface table.
  c.setListenerMuted(true);
  c.setTool(DrelTypes::tool_draw);
  EditorAtom atom;
  c.outputViewAtoms(0, 1, &atom);
  EXPECT_EQ(c.createEditor(nullptr, nullptr, nullptr), nullptr);
  c.setCursorVisible(false);
  c.startRegionSelection(1.0, false);
  c.setRegionSelection(1.0, 2.0);
  c.removeTab(0);
  EXPECT_TRUE(listener.calls.empty());
  // The same failing call now posts its error, which shows that the earlier silence came from
  // muting. Exactly one call is expected, so nothing held back while muted is delivered
  // afterwards.
  c.setListenerMuted(false);
  EXPECT_EQ(c.createEditor(nullptr, nullptr, nullptr), nullptr);
  ASSERT_EQ(listener.calls.size(), 1u);
  // The message is compared as a whole, prefix and spelling included, so any change to the text
  // must be made here too.
  EXPECT_EQ(listener.calls[0],
            "postError DrelEditor error: this object doesen't support given gui interface");
}

TEST_F(ContainerTest, ObjectChangedClampsTheViewIndex)
{
  auto views = makeViews(3, DrelTypes::layout_superposed);
  // Clearing the counters before each step makes the checks count only the notification that
  // follows.
  for (auto *v : views)
    v->objectChanges = 0;
  // With three views the highest index is 2, so 7 is clamped to it and the first two views hear
  // nothing. The exact count is left open for this change type.
  container->objectChanged(7, DrelTypes::change_values);
  EXPECT_EQ(views[0]->objectChanges, 0);
  EXPECT_EQ(views[1]->objectChanges, 0);
  EXPECT_GE(views[2]->objectChanges, 1);
  for (auto *v : views)
    v->objectChanges = 0;
  // An index of -1 is not clamped to the first view but addresses all of them, each exactly once.
  container->objectChanged(-1, (DrelTypes::change_type)2);
  for (auto *v : views)
    EXPECT_EQ(v->objectChanges, 1);
  // A hidden view takes no notification.
  container->setViewVisible(1, false);
  for (auto *v : views)
    v->objectChanges = 0;
  container->objectChanged(1, (DrelTypes::change_type)2);
  EXPECT_EQ(views[1]->objectChanges, 0);
  EXPECT_EQ(container->getCurrentEditor(), views[0]);
}

TEST_F(ContainerTest, ClearEditorsKeepsOrDeletesTheViews)
{
  auto views = makeViews(2, DrelTypes::layout_juxtaposed);
  container->moveCursor(5.0, 1.0);
  // With both flags false the container lets go of the views without deleting them, so the test
  // takes ownership. That also keeps views[0] valid for the checks below.
  std::unique_ptr<DrelEditor> keep0(views[0]), keep1(views[1]);
  container->clearEditors(false, false);
  EXPECT_EQ(container->getNumEditors(), 0);
  EXPECT_EQ(views[0]->getParentComponent(), nullptr);
  EXPECT_EQ(container->getTabbedContainer(), nullptr);
  EXPECT_EQ(container->getNumSplitBars(), 0);
  // The cursor was moved to (5, 1) beforehand, so these values prove a reset and not just an
  // untouched cursor.
  EXPECT_EQ(container->getCursorTime(), -1.0);
  EXPECT_EQ(container->getCursorValue(), 0.0);
}

// ------------------------------------------------------ editor creation

int lastKind = -1;
// A plain function cannot carry data, so each kind gets its own instance, with the kind as
// template argument. It returns null, so createEditor has no editor to hand out and lastKind is
// the only trace of the call.
template <int K>
DrelEditor *recordKind(void *, void *, _drel_guiInterface *, DrelContainer *, DrelEditorListener *)
{
  lastKind = K;
  return nullptr;
}

TEST_F(ContainerTest, CreateEditorNameRules)
{
  using namespace DrelTypes;
  // A kind of -1 means that no factory may be called. The match is loose for some names and strict
  // for others: "wavelet" and "my_matrix" are accepted, "pixels2" is not, and case counts. The
  // more specific name wins, as "buffer_multiwave" is multiwave although it contains "wave".
  struct Case {
    const char *name;
    int kind;
  } cases[] = {{"bpf", interface_bpf},
               {"fvec", interface_wave},
               {"wave", interface_wave},
               {"wavelet", interface_wave},
               {"buffer_wave", interface_wave},
               {"buffer_multiwave", interface_multiwave},
               {"multiwave", interface_multiwave},
               {"info", interface_info},
               {"markers", interface_markers},
               {"matrix", interface_matrix},
               {"my_matrix", interface_matrix},
               {"buffer_matrix", interface_matrix},
               {"multibpf", interface_multibpf},
               {"pixels", interface_pixels},
               {"scatterplot", interface_scatterplot},
               {"score", interface_score},
               {"sonogram", interface_sonogram},
               {"spline", interface_spline},
               {"summary", interface_summary},
               {"traces", interface_traces},
               {"Wave", -1},
               {"pixels2", -1},
               {"buffer_pixels", -1},
               {"bufferchooser_markers", -1},
               {"buffers_info", -1},
               {"buffers_summary", -1},
               {"", -1}};
  // The position equals the template argument, so the recorder registered for kind k stores
  // exactly k.
  EditorFactory recorders[14] = {recordKind<0>,  recordKind<1>, recordKind<2>,  recordKind<3>,
                                 recordKind<4>,  recordKind<5>, recordKind<6>,  recordKind<7>,
                                 recordKind<8>,  recordKind<9>, recordKind<10>, recordKind<11>,
                                 recordKind<12>, recordKind<13>};
  // The factories are static and shared by all containers. Without saving and restoring them,
  // later tests in the same process would get the recorders and no editors.
  EditorFactory saved[14];
  for (int k = 0; k < 14; ++k) {
    saved[k] = EditorContainer::getEditorFactory((interface_name)k);
    EditorContainer::setEditorFactory((interface_name)k, recorders[k]);
  }
  for (const Case &c : cases) {
    EXPECT_EQ(EditorContainer::editorKindForName(c.name), c.kind) << c.name;
    // Empty braces zero every other member of the table, so the name alone decides the outcome.
    _drel_guiInterface table = {};
    table.interface_name = c.name;
    // Must be reset for each name, or a name that matches nothing would still show the kind of the
    // one before it.
    lastKind = -1;
    EXPECT_EQ(container->createEditor(nullptr, nullptr, &table), nullptr);
    EXPECT_EQ(lastKind, c.kind) << c.name;
  }
  // This loop is reached even when a name fails, because EXPECT goes on. An ASSERT in the loop
  // above would leave the test with the recorders still registered.
  for (int k = 0; k < 14; ++k)
    EditorContainer::setEditorFactory((interface_name)k, saved[k]);
  // An unknown name in a table yields null silently, as does a factory that returns null. The
  // error is posted when the table itself is null, as the muting test shows.
  EXPECT_TRUE(listener.calls.empty());
}

// ----------------------------------------------------------- builders

TEST_F(ContainerTest, MixedJuxtaposedPutsTheSuperposedGroupFirst)
{
  // Sized before the views are made, because each is given the address of a buffer and a later
  // resize could move the elements.
  set.buffers.resize(4);
  juce::Array<DrelEditor *> list;
  std::vector<rig::RecordingWaveEditor *> given;
  // The groups alternate so that keeping the given order cannot pass. Views 1 and 3 must move to
  // the front and 0 and 2 follow, each group in its own original order.
  const char *groups[] = {"juxtaposed", "superposed", "juxtaposed", "superposed"};
  for (int i = 0; i < 4; ++i) {
    auto *v =
        new rig::RecordingWaveEditor(&set.buffers[(size_t)i], &set, &listener, container.get());
    v->setMixedGroup(groups[i]);
    given.push_back(v);
    list.add(v);
  }
  container->setLayout(DrelTypes::layout_mixed_juxtaposed, {});
  container->createMultiEditor(list, false);
  ASSERT_EQ(container->getNumEditors(), 4);
  EXPECT_EQ(container->getEditor(0), given[1]);
  EXPECT_EQ(container->getEditor(1), given[3]);
  EXPECT_EQ(container->getEditor(2), given[0]);
  EXPECT_EQ(container->getEditor(3), given[2]);
  ASSERT_NE(container->getTabbedContainer(), nullptr);
  // Only the two superposed views get tabs; the juxtaposed ones are direct children of the
  // container.
  EXPECT_EQ(container->getTabbedContainer()->getNumTabs(), 2);
  EXPECT_EQ(container->getTabbedContainer()->getTabContentComponent(1), given[3]);
  EXPECT_EQ(given[0]->getParentComponent(), container.get());
  EXPECT_EQ(container->getForemost(), 0);
}

TEST_F(ContainerTest, MixedSuperposedTabsEndWithTheJuxtaposedHolder)
{
  set.buffers.resize(3);
  juce::Array<DrelEditor *> list;
  const char *groups[] = {"superposed", "superposed", "juxtaposed"};
  for (int i = 0; i < 3; ++i) {
    auto *v =
        new rig::RecordingWaveEditor(&set.buffers[(size_t)i], &set, &listener, container.get());
    v->setMixedGroup(groups[i]);
    v->setTitle("view" + juce::String(i));
    list.add(v);
  }
  container->setLayout(DrelTypes::layout_mixed_superposed, {});
  container->createMultiEditor(list, false);
  EditorTabbedContainer *tabs = container->getTabbedContainer();
  ASSERT_NE(tabs, nullptr);
  // Two tabs for the superposed views plus one holder tab, which stands for the juxtaposed group
  // as a whole.
  ASSERT_EQ(tabs->getNumTabs(), 3);
  EXPECT_EQ(tabs->getTabContentComponent(2), container->getMixedSuperposedComponent());
  EXPECT_EQ(list[2]->getParentComponent(), container->getMixedSuperposedComponent());
  EXPECT_TRUE(container->isMixedSuperposedTabIndex(2));
  EXPECT_FALSE(container->isMixedSuperposedTabIndex(0));
  EXPECT_EQ(container->getViewIndexForTabIndex(1), 1);
}

TEST_F(ContainerTest, JuxtaposedBuilderLeavesHiddenViewsOut)
{
  set.buffers.resize(2);
  auto *a = new rig::RecordingWaveEditor(&set.buffers[0], &set, &listener, container.get());
  auto *b = new rig::RecordingWaveEditor(&set.buffers[1], &set, &listener, container.get());
  // Hidden before the build, so the builder itself must skip it. The view still counts as an
  // editor but has no parent component.
  b->setViewVisible(false);
  container->setLayout(DrelTypes::layout_juxtaposed, {});
  container->createMultiEditor({a, b}, false);
  EXPECT_EQ(container->getNumEditors(), 2);
  EXPECT_EQ(a->getParentComponent(), container.get());
  EXPECT_EQ(b->getParentComponent(), nullptr);
}

TEST_F(ContainerTest, SoloViewAndCompatibility)
{
  auto views = makeViews(3, DrelTypes::layout_juxtaposed);
  container->setSoloView(1);
  EXPECT_FALSE(views[0]->getViewVisible());
  EXPECT_TRUE(views[1]->getViewVisible());
  EXPECT_FALSE(views[2]->getViewVisible());
  EXPECT_EQ(container->getForemost(), 1);
  // Asking for the same solo view a second time ends the solo and shows every view again.
  container->setSoloView(1);
  for (auto *v : views)
    EXPECT_TRUE(v->getViewVisible());
  container->setSoloView(5);
  const char *names3[] = {"test", "test", "test"};
  EXPECT_TRUE(container->editorsAreCompatible(3, names3));
  // The count has to equal the number of views, so matching names do not help when only two are
  // given for three views. A single differing name is enough to fail as well.
  EXPECT_FALSE(container->editorsAreCompatible(2, names3));
  const char *other[] = {"test", "wave", "test"};
  EXPECT_FALSE(container->editorsAreCompatible(3, other));
  EditorContainer empty(nullptr);
  EXPECT_TRUE(empty.editorsAreCompatible(0, names3));
  // The first view's opacity is left alone.
  container->setOpacity(0, 0.5f);
  EXPECT_EQ(views[0]->getOpacity(), 0.0f);
  container->setOpacity(2, 0.5f);
  EXPECT_EQ(views[2]->getOpacity(), 0.5f);
}

} // namespace
