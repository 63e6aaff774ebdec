// EditorRangeRuler against a fake owner and test editors: the editor under
// the mouse, value-range drags on one or all views, double clicks and the
// placement of each editor's scale image.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_range_ruler.h"
#include "rig/editor_rig.h"
#include "widgets/fake_owner.h"

namespace {

// Two views stand one above the other with the ruler on their left. Each test works on fresh views
// with a range of 0 to 100.
class RangeRulerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    owner.listener = &listener;
    owner.setBounds(0, 0, 300, 200);
    for (int i = 0; i < 2; ++i) {
      editors.push_back(std::make_unique<rig::TestEditor>(nullptr, nullptr, &listener, &data));
      rig::TestEditor *e = editors.back().get();
      // Editor 0 is 100 pixels high, so on it one pixel equals one unit and the drag results can
      // be read off directly.
      e->setViewRange(0.0, 100.0);
      // The same editor goes into the owner's list, into the container data it was built with, and
      // in as a child component. None of these owns it; the unique_ptr does.
      owner.views.add(e);
      data.views.add(e);
      owner.addAndMakeVisible(e);
    }
    editors[0]->setBounds(30, 0, 270, 100);
    // Rows 100 and 101 belong to neither editor. Tests use them as the place where a press must
    // have no effect.
    editors[1]->setBounds(30, 102, 270, 98);
    editors[0]->setForegroundColor(juce::Colours::red);
    editors[1]->setForegroundColor(juce::Colours::blue);
    ruler.reset(createRangeRuler(&owner));
    owner.addAndMakeVisible(ruler.get());
    ruler->setBounds(0, 0, 30, 200);
  }

  // The ruler goes first because it works on the editors, and both go while the owner and the
  // listener still exist.
  void TearDown() override
  {
    ruler.reset();
    editors.clear();
  }

  rig::FakeContainer data;
  rig::RecordingListener listener;
  widgettest::FakeOwner owner;
  std::vector<std::unique_ptr<rig::TestEditor>> editors;
  std::unique_ptr<EditorRangeRuler> ruler;
};

TEST_F(RangeRulerTest, FindsTheEditorBesideThePoint)
{
  EXPECT_EQ(owner.containerListeners.size(), 1);
  EXPECT_EQ(ruler->getEditorByPosition(5, 0), editors[0].get());
  EXPECT_EQ(ruler->getEditorByPosition(5, 99), editors[0].get());
  EXPECT_EQ(ruler->getEditorByPosition(5, 101), nullptr);
  EXPECT_EQ(ruler->getEditorByPosition(5, 150), editors[1].get());
  // Superposed views share one area, so the position cannot decide and the foremost view is
  // returned. Row 10 belongs to editor 0 in the other layout.
  owner.layout = DrelTypes::layout_superposed;
  owner.foremost = 1;
  EXPECT_EQ(ruler->getEditorByPosition(5, 10), editors[1].get());
  // A press outside every editor does nothing.
  owner.layout = DrelTypes::layout_juxtaposed;
  ruler->mouseDown(rig::mouse(*ruler, 5, 101));
  EXPECT_EQ(ruler->getPressedEditor(), nullptr);
  EXPECT_TRUE(listener.calls.empty());
}

TEST_F(RangeRulerTest, AVerticalDragScrollsTheViewUnderThePress)
{
  // The press brings the view to the front and asks for unbounded mouse movement before any drag
  // has happened.
  ruler->mouseDown(rig::mouse(*ruler, 5, 50));
  EXPECT_EQ(owner.count("setForemost 0"), 1);
  EXPECT_EQ(listener.count("doAction unboundMouseDrag"), 1);
  // Moves 10 down and 0 across from the press at (5, 50). The larger movement decides between
  // scrolling and zooming.
  ruler->mouseDrag(rig::mouse(*ruler, 5, 60, rig::modLeft, 1, 5, 50, true));
  EXPECT_FALSE(ruler->isZoomDrag());
  EXPECT_EQ(listener.count("cursorChanged"), 1);
  ASSERT_EQ(owner.count("setViewBoundsNoAlign"), 1);
  // The call for a single view ends in 1. When all views change, each call ends in 0, which is how
  // the next test tells the cases apart.
  EXPECT_EQ(owner.count("setViewBoundsNoAlign 0 1"), 1);
  // 10 px down on a 100 px view of 100: the range moves up by 10.
  double min, max;
  editors[0]->getViewBounds(&min, &max);
  EXPECT_NEAR(min, 10.0, 1e-9);
  EXPECT_NEAR(max, 110.0, 1e-9);
  EXPECT_EQ(listener.count("outputProperty 0 bounds"), 1);
  EXPECT_EQ(owner.count("containerRefresh -1 1 1"), 1);
  ruler->mouseUp(rig::mouse(*ruler, 5, 60));
  // The release undoes what the press and drag began: the mouse mode, the cursor and the pressed
  // view, whose index returns to -1.
  EXPECT_EQ(listener.count("doAction infiniteMouseDrag"), 1);
  EXPECT_EQ(listener.count("cursorChanged"), 2);
  EXPECT_EQ(ruler->getViewIndex(), -1);
}

TEST_F(RangeRulerTest, AlignedBoundsOrCommandChangeEveryView)
{
  for (const bool command : {false, true}) {
    // The counts below are per pass, so the calls of the first pass must go.
    owner.calls.clear();
    // Alignment is off in the command pass, so only the key can be the reason that both views
    // change.
    owner.alignViewBounds = command ? 0 : 1;
    ruler->mouseDown(rig::mouse(*ruler, 5, 50));
    const int mods = rig::modLeft | (command ? rig::modCommand : 0);
    ruler->mouseDrag(rig::mouse(*ruler, 5, 54, mods, 1, 5, 50, true));
    EXPECT_EQ(owner.count("setViewBoundsNoAlign 0 0"), 1) << command;
    EXPECT_EQ(owner.count("setViewBoundsNoAlign 1 0"), 1) << command;
    EXPECT_EQ(owner.count("setViewBoundsNoAlign 0 1"), 0) << command;
    ruler->mouseUp(rig::mouse(*ruler, 5, 54));
  }
}

TEST_F(RangeRulerTest, AHorizontalDragZoomsAboutTheMiddle)
{
  ruler->mouseDown(rig::mouse(*ruler, 5, 50));
  // 5 across against 1 down makes this a zoom. At one unit per pixel both ends move in by 5, from
  // 0 and 100 to 5 and 95.
  ruler->mouseDrag(rig::mouse(*ruler, 10, 51, rig::modLeft, 1, 5, 50, true));
  EXPECT_TRUE(ruler->isZoomDrag());
  double min, max;
  editors[0]->getViewBounds(&min, &max);
  // Towards the views: both ends 5 px closer.
  EXPECT_NEAR(min, 5.0, 1e-9);
  EXPECT_NEAR(max, 95.0, 1e-9);
  ruler->mouseDrag(rig::mouse(*ruler, 0, 51, rig::modLeft, 1, 5, 50, true));
  editors[0]->getViewBounds(&min, &max);
  // The step counts from the last position, 10 to 0, not from the press. Each pixel is now worth
  // 90 / 100 = 0.9, so both ends move out by 9: 5 - 9 = -4 and 95 + 9 = 104.
  EXPECT_NEAR(min, -4.0, 1e-6); // 10 px of a 90 wide range over 100 px
  EXPECT_NEAR(max, 104.0, 1e-6);
  ruler->mouseUp(rig::mouse(*ruler, 0, 51));
}

TEST_F(RangeRulerTest, DoubleClicksResetToTheContent)
{
  // A value other than 0, so that the reset can be seen.
  editors[1]->setViewVTransposition(3.0);
  ruler->mouseDoubleClick(rig::mouse(*ruler, 5, 150, rig::modLeft, 2));
  EXPECT_EQ(owner.count("setViewBoundsToContent 1"), 1);
  EXPECT_EQ(editors[1]->getViewVTransposition(), 0.0);
  EXPECT_EQ(listener.count("outputProperty 1 bounds"), 1);
  ruler->mouseDoubleClick(rig::mouse(*ruler, 5, 150, rig::modLeft | rig::modCommand, 2));
  // With command the index is -1, which means every view, for the bounds and the transposition
  // alike.
  EXPECT_EQ(owner.count("setViewBoundsToContent -1"), 1);
  EXPECT_EQ(owner.count("setViewVTransposition -1 0"), 1);
  // Two in total, one refresh for each double click so far.
  EXPECT_EQ(owner.count("containerRefresh -1 1 1"), 2);
  const size_t n = owner.calls.size();
  // Row 101 is in the gap between the views, so the owner must get no call at all.
  ruler->mouseDoubleClick(rig::mouse(*ruler, 5, 101, rig::modLeft, 2));
  EXPECT_EQ(owner.calls.size(), n);
}

TEST_F(RangeRulerTest, EachEditorsScaleAppearsAtItsTopUnscaled)
{
  const juce::Image img = widgettest::picture(*ruler, "range_ruler.png");
  const juce::Colour red = juce::Colours::red, blue = juce::Colours::blue;
  // Editor 0 spans rows 0..99, editor 1 rows 102..199 of the ruler.
  for (const int y : {5, 50, 98})
    EXPECT_EQ(img.getPixelAt(10, y).getARGB(), red.getARGB()) << y;
  for (const int y : {104, 150, 198})
    EXPECT_EQ(img.getPixelAt(10, y).getARGB(), blue.getARGB()) << y;
  // The images are 30 px wide: the edge towards the views is dark.
  const juce::Colour dark = juce::Colours::white.darker(0.4f);
  EXPECT_EQ(img.getPixelAt(29, 150).getARGB(), dark.getARGB());
  // Separators: light then dark under each editor.
  EXPECT_EQ(img.getPixelAt(10, 100).getARGB(), juce::Colours::white.brighter(0.6f).getARGB());
  EXPECT_EQ(img.getPixelAt(10, 101).getARGB(), dark.getARGB());
  // A hidden editor shows no scale.
  editors[1]->setViewVisible(false);
  // Needs a second rendering, since the first image was taken while the editor was visible. Its
  // rows fall back to the white ground.
  const juce::Image hidden = rig::render(*ruler);
  EXPECT_EQ(hidden.getPixelAt(10, 150).getARGB(), juce::Colours::white.getARGB());
}

} // namespace
