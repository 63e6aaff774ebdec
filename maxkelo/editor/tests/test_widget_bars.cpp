// EditorResizerBar and EditorInnerBar: hover picture, drags reported from the
// press position, and the inner bar's three buttons.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_inner_bar.h"
#include "keloeditor/container/editor_resizer_bar.h"
#include "rig/editor_rig.h"
#include "widgets/fake_owner.h"

namespace {

using widgettest::picture;

// The owner logs the calls a bar makes to it; gtest builds a new fixture per test, so counts start
// from zero each time.
class BarsTest : public ::testing::Test {
protected:
  void SetUp() override { rig::initJuce(); }
  widgettest::FakeOwner owner;
};

TEST_F(BarsTest, TransparentResizerShowsBlueOnlyWhileHovered)
{
  juce::Component a, b;
  EditorResizerBar bar(&owner, &a, &b, false);
  bar.setBounds(0, 0, 40, 6);
  EXPECT_EQ(bar.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::UpDownResizeCursor));
  // White is passed to show that the transparent mode ignores the colour: the idle picture has
  // alpha 0.
  bar.setColor(true, juce::Colours::white);
  juce::Image img = picture(bar, "resizer_idle.png");
  EXPECT_EQ(img.getPixelAt(20, 3).getAlpha(), 0);
  bar.mouseEnter(rig::mouse(bar, 20, 3));
  EXPECT_EQ(
      owner.count("cursorChanged " + std::to_string((int)juce::MouseCursor::UpDownResizeCursor)),
      1);
  img = picture(bar, "resizer_hover.png");
  // Blue at alpha 0x19, which is 25 of 255 or about a tenth.
  EXPECT_EQ(img.getPixelAt(20, 3).getARGB(), 0x190000FFu);
  bar.mouseExit(rig::mouse(bar, 20, 30));
  EXPECT_EQ(owner.count("cursorChanged " + std::to_string((int)juce::MouseCursor::NormalCursor)),
            1);
  img = picture(bar, "resizer_left.png");
  EXPECT_EQ(img.getPixelAt(20, 3).getAlpha(), 0);

  // Opaque: the colour at 0.95, and 0.8 while active.
  bar.setColor(false, juce::Colours::red);
  img = picture(bar, "resizer_opaque.png");
  // The tolerance absorbs 8-bit alpha: 0.95 * 255 is 242.25, stored as a whole number.
  EXPECT_NEAR(img.getPixelAt(20, 3).getFloatAlpha(), 0.95f, 0.01f);
  bar.setOrientation(true);
  EXPECT_EQ(bar.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::LeftRightResizeCursor));
}

TEST_F(BarsTest, ResizerReportsThePressPositionPlusTheDistance)
{
  juce::Component a, b;
  for (const bool alongX : {true, false}) {
    // One owner serves both orientations, so the log is emptied before the indexes below are used.
    owner.calls.clear();
    EditorResizerBar bar(&owner, &a, &b, alongX);
    bar.setBounds(0, 0, 6, 40);
    owner.barPosition = 100;
    bar.mouseDown(rig::mouse(bar, 3, 3));
    // The bar must keep the 100 it read on the press. Reading the position again during the drag
    // would report 145 instead of 105.
    owner.barPosition = 140; // the container has moved it meanwhile
    // Only the coordinate along the drag axis changes, from 3 to 8, so a bar that followed the
    // wrong axis would report 100.
    bar.mouseDrag(rig::mouse(bar, alongX ? 8 : 3, alongX ? 3 : 8, rig::modLeft, 1, 3, 3, true));
    bar.mouseDrag(rig::mouse(bar, alongX ? 15 : 3, alongX ? 3 : 15, rig::modLeft, 1, 3, 3, true));
    bar.mouseUp(rig::mouse(bar, 15, 3));
    bar.mouseDoubleClick(rig::mouse(bar, 15, 3));
    // Four calls in all also proves that the press itself reports nothing.
    ASSERT_EQ(owner.calls.size(), 4u);
    EXPECT_EQ(owner.calls[0], "setBarPosition 105");
    EXPECT_EQ(owner.calls[1], "setBarPosition 112");
    EXPECT_EQ(owner.calls[2], "endResizing");
    EXPECT_EQ(owner.calls[3], "resizerDoubleClicked");
  }
}

// Overrides the three actions to log them, so a click shows which one the bar invoked on the outer
// editor.
class SteppingEditor : public rig::TestEditor {
public:
  using rig::TestEditor::TestEditor;
  std::vector<std::string> steps;
  void closeInnerEditor() override { steps.push_back("close"); }
  void showNext() override { steps.push_back("next"); }
  void showPrevious() override { steps.push_back("previous"); }
};

TEST_F(BarsTest, InnerBarButtons)
{
  rig::FakeContainer container;
  rig::RecordingListener listener;
  SteppingEditor outer(nullptr, nullptr, &listener, &container);
  rig::TestEditor inner(nullptr, nullptr, &listener, &container);
  // The factory returns a raw pointer that the test owns. The bar is declared after both editors
  // and is therefore destroyed before them.
  std::unique_ptr<EditorInnerBar> bar(createEditorInnerBar(&outer, &inner));
  const int W = 200;
  bar->setBounds(0, 0, W, 15);
  // The areas are measured from the right edge, and the cases probe both sides of their borders: W
  // - 30 and W - 19 hit next, W - 18 misses and W - 31 is already previous. A null step means no
  // call.
  const struct {
    int x, y;
    const char *step;
  } cases[] = {
      {W - 11, 7, "close"}, {W - 4, 7, "close"},  {W - 12, 7, nullptr},    {W - 30, 7, "next"},
      {W - 19, 7, "next"},  {W - 18, 7, nullptr}, {W - 31, 7, "previous"}, {W - 41, 7, "previous"},
      {W - 42, 7, nullptr}, {W - 8, 3, nullptr},  {W - 8, 12, nullptr},    {20, 7, nullptr},
  };
  for (const auto &c : cases) {
    outer.steps.clear();
    bar->mouseDown(rig::mouse(*bar, (float)c.x, (float)c.y));
    if (c.step == nullptr) {
      EXPECT_TRUE(outer.steps.empty()) << c.x << " " << c.y;
    } else {
      // Checked before the release, since the action runs on the press.
      ASSERT_EQ(outer.steps.size(), 1u) << c.x;
      EXPECT_EQ(outer.steps[0], c.step) << c.x;
    }
    bar->mouseUp(rig::mouse(*bar, (float)c.x, (float)c.y));
    EXPECT_FALSE(bar->isNextPressed());
    EXPECT_FALSE(bar->isPreviousPressed());
  }
  // Left pressed on purpose, so that the picture below shows the held state.
  bar->mouseDown(rig::mouse(*bar, (float)(W - 25), 7));
  EXPECT_TRUE(bar->isNextPressed());
  const juce::Image img = picture(*bar, "inner_bar.png");
  // Pressed next area is darker than the bar's face.
  EXPECT_LT(img.getPixelAt(W - 26, 8).getBrightness(), img.getPixelAt(W - 70, 8).getBrightness());
  EXPECT_EQ(img.getPixelAt(W - 70, 8).getARGB(), juce::Colours::lightgrey.getARGB());
}

} // namespace
