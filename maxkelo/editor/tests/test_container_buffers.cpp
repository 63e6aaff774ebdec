// The editor-for-buffers layout: the foremost view shown once per buffer of
// its container, the instances stacked inside the holder that takes the
// view's tab, split bars between them that keep each at least 10 pixels,
// and a buffer removed while the instances show.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "wave_fixture.h"

namespace {

struct BuffersTest : wavetest::WaveTest {
  // A multiwave view of buffer 0's track in a 300 x 200 container without
  // rulers, scroll bar or tool bar (the tab strip of 20 pixels stays).
  void build(int buffers)
  {
    ASSERT_GE(keloContainer_setNumBuffers(&c, buffers), buffers);
    for (int b = 0; b < buffers; ++b) {
      KeLoTrackSt *t = ikelotest::makeTrack({256, 1, 1, 0, false, false, 0}, 16,
                                            std::vector<float>(16, 0.1f * (float)b));
      t->sampleRate = 1000.0;
      keloContainer_addTrack(&c, b, t, gensym("vec"));
      keloTrack_release(t);
    }
    container = std::make_unique<EditorContainer>(&listener);
    container->setRangeRulerVisible(false);
    container->setDomainRulerVisible(false);
    container->setDomainScrollbarVisible(false);
    container->setToolbarVisible(DrelTypes::toolbar_hidden);
    container->setBounds(0, 0, 300, 200);
    DrelEditor *view = container->createEditor(keloContainer_getTrackByIndex(&c, 0, 0), &c,
                                               reinterpret_cast<_drel_guiInterface *>(multi));
    ASSERT_NE(view, nullptr);
    container->createMultiEditor({view}, true);
    container->setLayout(DrelTypes::layout_editor_for_buffers, {});
    holder = container->getEditorForBuffersComponent();
    ASSERT_NE(holder, nullptr);
  }
  void TearDown() override
  {
    container.reset();
    WaveTest::TearDown();
  }
  // The holder's instances and bars, in the order they lie.
  std::vector<juce::Component *> kids(bool bars)
  {
    std::vector<juce::Component *> r;
    for (juce::Component *k : holder->getChildren())
      if ((dynamic_cast<EditorResizerBar *>(k) != nullptr) == bars)
        r.push_back(k);
    return r;
  }
  // Instances stacked from the holder's top, each bar directly below its
  // upper neighbour and the lower one directly below the bar.
  void expectStacked(int buffers)
  {
    const std::vector<juce::Component *> views = kids(false), bars = kids(true);
    ASSERT_EQ((int)views.size(), buffers);
    ASSERT_EQ((int)bars.size(), buffers - 1);
    EXPECT_EQ(views[0]->getY(), 0);
    for (size_t i = 0; i < bars.size(); ++i) {
      auto *bar = static_cast<EditorResizerBar *>(bars[i]);
      EXPECT_EQ(bar->getFirstComponent(), views[i]);
      EXPECT_EQ(bar->getSecondComponent(), views[i + 1]);
      EXPECT_EQ(bar->getY(), views[i]->getBottom()) << i;
      EXPECT_EQ(bar->getHeight(), 2);
      EXPECT_EQ(views[i + 1]->getY(), bar->getBottom()) << i;
    }
    for (juce::Component *v : views)
      EXPECT_EQ(v->getWidth(), 300);
  }
  std::unique_ptr<EditorContainer> container;
  juce::Component *holder = nullptr;
};

} // namespace

TEST_F(BuffersTest, TheForemostViewIsShownOncePerBufferInItsTab)
{
  for (int buffers : {2, 3}) {
    SCOPED_TRACE(buffers);
    container.reset();
    keloContainer_setNumBuffers(&c, 1);
    build(buffers);
    // The holder takes the view's tab, below the 20-pixel tab strip.
    EditorTabbedContainer *tabs = container->getTabbedContainer();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->getTabContentComponent(0), holder);
    EXPECT_EQ(holder->getBounds(), juce::Rectangle<int>(0, 20, 300, 180));
    expectStacked(buffers);
    if (HasFatalFailure())
      return;
    // Each instance shows its buffer's track, and the instances share the
    // 180 pixels less the bars evenly (within a pixel).
    const std::vector<juce::Component *> views = kids(false);
    const double share = (180.0 - 2.0 * (buffers - 1)) / buffers;
    for (int b = 0; b < buffers; ++b) {
      auto *v = static_cast<DrelEditor *>(views[(size_t)b]);
      EXPECT_EQ(v->getObject(), keloContainer_getTrackByIndex(&c, b, 0)) << b;
      EXPECT_NEAR(v->getHeight(), share, 1.0) << b;
    }
  }
}

TEST_F(BuffersTest, BarDragsKeepBothNeighboursAtTheirMinimum)
{
  build(2);
  ASSERT_EQ(kids(true).size(), 1u);
  auto *bar = static_cast<EditorResizerBar *>(kids(true)[0]);
  juce::Component *upper = kids(false)[0], *lower = kids(false)[1];
  const int total = upper->getHeight() + lower->getHeight();
  // Far up: the upper instance keeps 10 pixels, the bar right below it.
  container->setBarPosition(bar, -500);
  container->endResizing(bar);
  EXPECT_EQ(upper->getHeight(), 10);
  EXPECT_EQ(bar->getY(), upper->getBottom());
  EXPECT_EQ(lower->getY(), bar->getBottom());
  EXPECT_EQ(upper->getHeight() + lower->getHeight(), total);
  // Far down: the lower one keeps 10.
  container->setBarPosition(bar, 5000);
  container->endResizing(bar);
  EXPECT_EQ(lower->getHeight(), 10);
  EXPECT_EQ(upper->getHeight() + lower->getHeight(), total);
  EXPECT_EQ(lower->getY(), bar->getBottom());
}

TEST_F(BuffersTest, ABufferRemovedWhileShownTakesItsInstanceAndBarAway)
{
  build(3);
  expectStacked(3);
  ASSERT_FALSE(HasFatalFailure());
  keloContainer_removeBuffer(&c, 2);
  ASSERT_EQ(c.numBuffers, 2);
  container->updateContainer(true, false);
  expectStacked(2);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<juce::Component *> views = kids(false);
  for (int b = 0; b < 2; ++b)
    EXPECT_EQ(static_cast<DrelEditor *>(views[(size_t)b])->getObject(),
              keloContainer_getTrackByIndex(&c, b, 0));
  // The view paints with its two instances.
  const juce::Image img = rig::render(*container);
  EXPECT_TRUE(img.isValid());
}
