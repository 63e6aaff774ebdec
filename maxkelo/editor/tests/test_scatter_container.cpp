// The scatter-plot and traces views inside the editor container: built by
// createEditor for their tables; the draw tool adds a point to a scatter
// plot through the container's mouse dispatch.
#include <memory>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_tabbed_button_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "rig/container_rig.h"
#include "scatter_fixture.h"

using namespace scattertest;

namespace {
struct InContainer : ScatterFixture {
  rig::RecordingListener listener;
  std::unique_ptr<EditorContainer> box;
  void SetUp() override
  {
    ScatterFixture::SetUp();
    box = std::make_unique<EditorContainer>(&listener);
    box->setRangeRulerVisible(false);
    box->setDomainRulerVisible(false);
    box->setDomainScrollbarVisible(false);
    box->setToolbarVisible(DrelTypes::toolbar_hidden);
    box->setBounds(0, 0, 200, 100);
  }
  void TearDown() override
  {
    box.reset();
    ScatterFixture::TearDown();
  }
};
} // namespace

TEST_F(InContainer, BothKindsAreBuiltForTheirTables)
{
  KeLoTrackSt *t = points({"x", "y"}, {{1, 2}, {3, 4}});
  std::unique_ptr<DrelEditor> s(box->createEditor(t, &c, scatterTable()));
  auto *plot = dynamic_cast<ScatterplotEditor *>(s.get());
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->getNodes().size(), 2);
  EXPECT_EQ(plot->getViewName(), "scatterplot");
  std::unique_ptr<DrelEditor> tr(box->createEditor(t, &c, tracesTable()));
  EXPECT_NE(dynamic_cast<TracesEditor *>(tr.get()), nullptr);
  EXPECT_EQ(tr->getViewName(), "traces");
}

TEST_F(InContainer, TheDrawToolAddsAPoint)
{
  KeLoTrackSt *t = points({"x", "y"}, {{0, 0}, {100, 100}});
  DrelEditor *e = box->createEditor(t, &c, scatterTable());
  ASSERT_NE(e, nullptr);
  box->setLayout(DrelTypes::layout_juxtaposed, {});
  box->createMultiEditor({e}, false);
  box->updateContainer(true, false);
  const juce::Rectangle<int> b = e->getBounds();
  ASSERT_GT(b.getWidth(), 50);
  box->setTool(DrelTypes::tool_draw);
  const int x = b.getX() + b.getWidth() / 2, y = b.getY() + b.getHeight() / 2;
  box->setMouseDown(x, y, rig::modLeft);
  box->setMouseUp(x, y, rig::modLeft);
  EXPECT_EQ(t->size, 3);
  EXPECT_EQ(listener.count("outputChangedValues"), 1);
}

// A tab is labelled with its view's default title (the tab bar adds no tab
// without a label): a scatter plot or a traces view replacing the shown view
// of a superposed container takes that tab and is shown in it.
TEST_F(InContainer, AReplacementOfTheShownTabIsShown)
{
  KeLoTrackSt *t = points({"x", "y"}, {{1, 2}, {3, 4}});
  DrelEditor *shown = box->createEditor(t, &c, scatterTable());
  ASSERT_NE(shown, nullptr);
  box->setLayout(DrelTypes::layout_superposed, {});
  box->createMultiEditor({shown}, false);
  struct Case {
    _drel_guiInterface *table;
    const char *title;
  } cases[] = {{tracesTable(), "traces"}, {scatterTable(), "scatterplot"}};
  for (const Case &k : cases) {
    DrelEditor *next = box->createEditor(t, &c, k.table);
    ASSERT_NE(next, nullptr) << k.title;
    EXPECT_EQ(next->getDefaultTitle(), k.title);
    box->replaceEditor(0, shown, next);
    delete shown;
    shown = next;
    EditorTabbedContainer *tabs = box->getTabbedContainer();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->getNumTabs(), 1) << k.title;
    EXPECT_EQ(tabs->getTabbedButtonBar().getTabNames(), juce::StringArray({k.title}));
    EXPECT_EQ(tabs->getCurrentTabIndex(), 0) << k.title;
    EXPECT_EQ(next->getParentComponent(), tabs) << k.title;
    EXPECT_TRUE(next->isVisible()) << k.title;
    EXPECT_GT(next->getWidth(), 0) << k.title;
  }
}
