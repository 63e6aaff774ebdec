// The scroll-and-zoom tool under a source other than the mouse (the touch
// paths): a second press starts a zoom that only the last source down
// drives, the release ends it, a single press pans.
#include <gtest/gtest.h>

#include "keloeditor/container/editor_tools.h"
#include "rig/container_rig.h"

namespace {

using rig::mods;

// A peer without a window: JUCE makes its touch input sources only for the
// events of a peer, and the tool tells them from the mouse by their type.
class TouchPeer : public juce::ComponentPeer {
public:
  explicit TouchPeer(juce::Component &c) : juce::ComponentPeer(c, 0) {}
  void *getNativeHandle() const override { return nullptr; }
  void setVisible(bool) override {}
  void setTitle(const juce::String &) override {}
  void setBounds(const juce::Rectangle<int> &, bool) override {}
  juce::Rectangle<int> getBounds() const override { return {0, 0, 1000, 1000}; }
  juce::Point<float> localToGlobal(juce::Point<float> p) override { return p; }
  juce::Point<float> globalToLocal(juce::Point<float> p) override { return p; }
  void setMinimised(bool) override {}
  bool isMinimised() const override { return false; }
  void setFullScreen(bool) override {}
  bool isFullScreen() const override { return false; }
  void setIcon(const juce::Image &) override {}
  bool contains(juce::Point<int>, bool) const override { return false; }
  juce::BorderSize<int> getFrameSize() const override { return {}; }
  OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
  bool setAlwaysOnTop(bool) override { return false; }
  void toFront(bool) override {}
  void toBehind(juce::ComponentPeer *) override {}
  bool isFocused() const override { return false; }
  void grabFocus() override {}
  void textInputRequired(juce::Point<int>, juce::TextInputTarget &) override {}
  void repaint(const juce::Rectangle<int> &) override {}
  void performAnyPendingRepaintsNow() override {}
  void setAlpha(float) override {}
  juce::StringArray getAvailableRenderingEngines() override { return {}; }
};

// JUCE makes touch input sources only where the system has touch (not on
// Linux); a pen source, made by one pen event on the peer, is the other
// kind of source the tool tells from the mouse. There is one pen source, of
// index 0.
juce::MouseInputSource pen()
{
  auto find = []() -> juce::MouseInputSource * {
    juce::Desktop &d = juce::Desktop::getInstance();
    for (int i = 0; i < d.getNumMouseSources(); ++i)
      if (juce::MouseInputSource *s = d.getMouseSource(i))
        if (s->isPen())
          return s;
    return nullptr;
  };
  if (find() == nullptr) {
    juce::Component surface;
    TouchPeer peer(surface);
    const juce::int64 now = juce::Time::currentTimeMillis();
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::pen, {1.0f, 1.0f},
                          juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                          now, {}, 0);
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::pen, {1.0f, 1.0f}, {}, 0.0f,
                          0.0f, now + 1, {}, 0);
  }
  juce::MouseInputSource *s = find();
  EXPECT_NE(s, nullptr);
  return s != nullptr ? *s : juce::Desktop::getInstance().getMainMouseSource();
}

// Two juxtaposed views over a 300 x 200 container without chrome (view 0
// spans y 0 to 99); the domain's content is 0 to 300.
class TouchTest : public rig::ContainerTest {
protected:
  void SetUp() override
  {
    ContainerTest::SetUp();
    bareChrome();
    container->setBounds(0, 0, 300, 200);
    views = makeViews(2, DrelTypes::layout_juxtaposed, {300.0, 300.0});
    container->updateContainer(true, false);
    container->setTool(DrelTypes::tool_scrollzoom);
    tool = container->getCurrentToolListener();
    ASSERT_NE(tool, nullptr);
  }
  // A pen event on view 0 at (x, y), pressed at (downX, downY).
  juce::MouseEvent event(float x, float y, float downX, float downY)
  {
    const juce::Time when(1000);
    return juce::MouseEvent(pen(), {x, y}, mods(rig::modLeft), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            views[0], views[0], when, {downX, downY}, when, 1, false);
  }
  std::vector<rig::RecordingWaveEditor *> views;
  juce::MouseListener *tool = nullptr;
};

} // namespace

// Press step 3, drag case 4 and release with a source other than the mouse:
// the first press only records where it went down, a second one (before a
// release) starts a zoom; only the last source down drives the zoom, which a
// source of index 0 is not once two are down; the release ends the zoom.
TEST_F(TouchTest, ASecondPressOfAnotherSourceZoomsUntilTheRelease)
{
  ASSERT_TRUE(pen().isPen());
  ASSERT_FALSE(pen().isMouse());
  tool->mouseDown(event(100, 50, 100, 50));
  EXPECT_FALSE(container->isZooming()) << "one press pans";
  tool->mouseDown(event(200, 50, 200, 50));
  EXPECT_TRUE(container->isZooming());
  const double min = container->getDomainMin(), max = container->getDomainMax();
  // Index 0 is not the last of the two down: the domain stays.
  tool->mouseDrag(event(200, 10, 200, 50));
  tool->mouseDrag(event(260, 10, 200, 50));
  EXPECT_DOUBLE_EQ(container->getDomainMin(), min);
  EXPECT_DOUBLE_EQ(container->getDomainMax(), max);
  EXPECT_DOUBLE_EQ(container->getZoom(), 1.0);
  tool->mouseUp(event(260, 10, 200, 50));
  EXPECT_FALSE(container->isZooming());
  // After the release the count starts again: one press, no zoom; alone it
  // is the last one down and pans the view along the domain.
  container->incrementXZoom(500); // 150 ms over 300 pixels
  container->scrollBarMoved(100.0, false);
  tool->mouseDown(event(100, 50, 100, 50));
  EXPECT_FALSE(container->isZooming());
  tool->mouseDrag(event(101, 50, 100, 50));
  EXPECT_NEAR(container->getVisibleMin(), 100.0 - 0.5, 1e-9);
  tool->mouseUp(event(101, 50, 100, 50));
}
