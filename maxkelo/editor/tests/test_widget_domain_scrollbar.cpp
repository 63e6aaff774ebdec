// EditorDomainScrollbar: constraint and thumb, thumb and zoom drags, track
// repeats, double click and wheel, and its picture, against a fake owner.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/container/editor_domain_scrollbar.h"
#include "rig/editor_rig.h"
#include "widgets/fake_owner.h"

namespace {

// Runs the scroll bar against a fake owner whose content spans [0, 1000]. The bar reads the
// visible domain from the owner when update() is called and reports its own moves back as
// scrollBarMoved. The tests call the bar's mouse and timer methods directly and compare the calls
// that the owner and the listener recorded.
class DomainScrollbarTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    owner.listener = &listener;
    owner.hMin = 0;
    owner.rangeMax = 1000;
  }

  // A horizontal bar 200 x 10 showing [min, max] of [0, 1000].
  std::unique_ptr<EditorDomainScrollbar> make(double min, double max, int w = 200, int h = 10)
  {
    std::unique_ptr<EditorDomainScrollbar> bar(createEditorDomainScrollbar(&owner, false));
    bar->setBounds(0, 0, w, h);
    // The domain is set after construction, so update() is needed before the bar shows it.
    owner.domainMin = min;
    owner.domainMax = max;
    bar->update();
    // Construction already reports a move, so both records are emptied and a test counts only what
    // it causes itself.
    owner.calls.clear();
    listener.calls.clear();
    return bar;
  }

  widgettest::FakeOwner owner;
  rig::RecordingListener listener;
};

TEST_F(DomainScrollbarTest, ConstructionShowsTheWholeRangeAndTellsTheContainer)
{
  // The visible domain is a quarter of the content, yet a new bar shows all of it until the first
  // update.
  owner.domainMin = 0;
  owner.domainMax = 250;
  std::unique_ptr<EditorDomainScrollbar> bar(createEditorDomainScrollbar(&owner, true));
  EXPECT_TRUE(bar->isVertical());
  EXPECT_EQ(bar->getRangeStart(), 0.0);
  EXPECT_EQ(bar->getRangeEnd(), 1000.0);
  EXPECT_EQ(bar->getShownStart(), 0.0);
  EXPECT_EQ(bar->getShownLength(), 1000.0);
  EXPECT_EQ(owner.count("scrollBarMoved 0 1"), 1);
  EXPECT_EQ(bar->getScrollbarColor(), owner.background);
}

TEST_F(DomainScrollbarTest, UpdateFollowsTheVisibleRange)
{
  auto bar = make(250, 500);
  EXPECT_EQ(bar->getShownStart(), 250.0);
  EXPECT_EQ(bar->getShownLength(), 250.0);
  // 250 of 1000 on a 200 px track is 50 px, for the length and for the start alike.
  EXPECT_EQ(bar->getThumbLength(), 50);
  EXPECT_EQ(bar->getThumbPos(), 50);
  // Visible spans beyond the content are cut to it and held inside it.
  owner.domainMin = 900;
  owner.domainMax = 2000;
  bar->update();
  EXPECT_EQ(bar->getShownLength(), 1000.0);
  EXPECT_EQ(bar->getShownStart(), 0.0);
  EXPECT_EQ(owner.calls.size(), 0u); // update tells nobody
  // Here the span of 100 fits and is kept; only its start moves, from -50 to 0.
  owner.domainMin = -50;
  owner.domainMax = 50;
  // Does the same as update() but also reports the move, once.
  bar->updateToListeners(true, true);
  EXPECT_EQ(bar->getShownStart(), 0.0);
  EXPECT_EQ(bar->getShownLength(), 100.0);
  EXPECT_EQ(owner.count("scrollBarMoved 0 1"), 1);
}

TEST_F(DomainScrollbarTest, MovingTheThumbTellsTheContainerFromTheScrollbar)
{
  auto bar = make(0, 250);
  // Thumb 0..50 of a 200 px track; 150 px of travel for 750 ms.
  bar->mouseDown(rig::mouse(*bar, 20, 5));
  EXPECT_TRUE(bar->isDraggingThumb());
  // 30 px of the 150 px travel is 30 * 750 / 150 = 150 ms.
  bar->mouseDrag(rig::mouse(*bar, 50, 5, rig::modLeft, 1, 20, 5, true));
  EXPECT_EQ(bar->getShownStart(), 150.0);
  EXPECT_EQ(owner.count("scrollBarMoved 150 1"), 1);
  EXPECT_EQ(listener.count("outputRange"), 1);
  // Far beyond the track's end the start is held at 1000 - 250 = 750.
  bar->mouseDrag(rig::mouse(*bar, 400, 5, rig::modLeft, 1, 20, 5, true));
  EXPECT_EQ(bar->getShownStart(), 750.0);
  bar->mouseUp(rig::mouse(*bar, 400, 5));
  EXPECT_FALSE(bar->isDraggingThumb());
  // The release ends zooming for the owner even after a drag that never zoomed.
  EXPECT_EQ(owner.count("setZooming 0 0"), 1);
}

TEST_F(DomainScrollbarTest, APlainDragOffTheThumbSendsNothing)
{
  auto bar = make(0, 250);
  bar->mouseDown(rig::mouse(*bar, 150, 5));
  // The press beside the thumb may step the bar and report that, so the records are cleared to
  // leave only what the drags send.
  owner.calls.clear();
  listener.calls.clear();
  bar->mouseDrag(rig::mouse(*bar, 170, 5, rig::modLeft, 1, 150, 5, true));
  // Coming to x = 30, where the thumb stood before the press, does not pick it up: what a drag
  // does is settled at the press.
  bar->mouseDrag(rig::mouse(*bar, 30, 5, rig::modLeft, 1, 150, 5, true));
  EXPECT_EQ(owner.calls.size(), 0u);
  EXPECT_EQ(listener.calls.size(), 0u);
  bar->mouseUp(rig::mouse(*bar, 30, 5));
}

TEST_F(DomainScrollbarTest, CommandDragAcrossZoomsAboutThePressPointAlongByTheMotion)
{
  auto bar = make(0, 500);
  // x = 60 is on the thumb, which covers 0 to 100 px here; Command makes the press a zoom drag all
  // the same.
  bar->mouseDown(rig::mouse(*bar, 60, 5, rig::modLeft | rig::modCommand));
  EXPECT_TRUE(bar->isZoomDrag());
  EXPECT_EQ(owner.count("setZooming 1 0"), 1);
  // Mostly vertical on a horizontal bar: across.
  bar->mouseDrag(rig::mouse(*bar, 61, 9, rig::modLeft | rig::modCommand, 1, 60, 5, true));
  EXPECT_EQ(owner.count("incrementXZoomFixedPoint -4 60"), 1);
  bar->mouseDrag(
      rig::mouse(*bar, 61, 12, rig::modLeft | rig::modCommand | rig::modShift, 1, 60, 5, true));
  EXPECT_EQ(owner.count("incrementXZoomFixedPoint -30 60"), 1);
  bar->mouseUp(rig::mouse(*bar, 61, 12));
  EXPECT_FALSE(bar->isZoomDrag());

  // Along: zoom by the horizontal motion, and the thumb follows.
  bar->mouseDown(rig::mouse(*bar, 60, 5, rig::modLeft | rig::modCommand | rig::modAlt));
  EXPECT_EQ(owner.count("setZooming 1 1"), 1);
  bar->mouseDrag(rig::mouse(*bar, 160, 6, rig::modLeft | rig::modCommand, 1, 60, 5, true));
  EXPECT_EQ(owner.count("incrementXZoom 100"), 1);
  EXPECT_EQ(owner.domainMax, 250.0);
  // The fake owner halves its domain for these 100 px, and the thumb shrinks from 100 to 50 px
  // with no update() call from the test: the drag refreshes the bar itself.
  EXPECT_EQ(bar->getShownLength(), 250.0);
  EXPECT_EQ(bar->getThumbLength(), 50);
  EXPECT_GE(listener.count("outputRange"), 3);
}

TEST_F(DomainScrollbarTest, DoubleClickRestoresTheZoomOnlyWithCommand)
{
  auto bar = make(0, 250);
  bar->mouseDoubleClick(rig::mouse(*bar, 20, 5, rig::modLeft, 2));
  // Without Command a double click has no effect on the owner at all.
  EXPECT_EQ(owner.calls.size(), 0u);
  bar->mouseDoubleClick(rig::mouse(*bar, 20, 5, rig::modLeft | rig::modCommand, 2));
  bar->mouseDoubleClick(rig::mouse(*bar, 20, 5, rig::modLeft | rig::modCommand | rig::modAlt, 2));
  EXPECT_EQ(owner.count("setDefaultZoom 0"), 1);
  EXPECT_EQ(owner.count("setDefaultZoom 1"), 1);
}

TEST_F(DomainScrollbarTest, AHeldTrackPressKeepsSteppingAndEachPressRestartsSlow)
{
  owner.hMin = 0;
  owner.rangeMax = 100000;
  auto bar = make(0, 25000);
  // Thumb 0..50 px; a press at 150 steps forward.
  bar->mouseDown(rig::mouse(*bar, 150, 5));
  EXPECT_FALSE(bar->isDraggingThumb());
  // The press steps once at once and starts the timer at 400; the calls to timerCallback() below
  // stand for its ticks, so nothing waits.
  EXPECT_EQ(bar->getTimerPeriod(), 400);
  const double first = bar->getShownStart();
  EXPECT_GT(first, 0.0);
  bar->timerCallback();
  const double second = bar->getShownStart();
  EXPECT_GT(second, first); // a held press moves on
  EXPECT_EQ(bar->getRepeatInterval(), 398);
  // The interval gets shorter as the press is held but never falls below 10.
  for (int i = 0; i < 400; ++i)
    bar->timerCallback();
  EXPECT_EQ(bar->getRepeatInterval(), 10);
  EXPECT_GT(bar->getShownStart(), second);
  bar->mouseUp(rig::mouse(*bar, 150, 5));
  // The first tick after the release ends the repeat: the period is then 0.
  bar->timerCallback();
  EXPECT_EQ(bar->getTimerPeriod(), 0);
  // A new press begins at 400 again and does not carry on from the 10 reached before.
  bar->mouseDown(rig::mouse(*bar, 199, 5));
  EXPECT_EQ(bar->getTimerPeriod(), 400);
  EXPECT_EQ(bar->getRepeatInterval(), 400);
  bar->mouseUp(rig::mouse(*bar, 199, 5));
}

TEST_F(DomainScrollbarTest, WheelScrollsBySteps)
{
  auto bar = make(500, 600);
  // The braces set every field to zero, so only deltaY takes part.
  juce::MouseWheelDetails wheel{};
  wheel.deltaY = 0.05f; // less than one step still moves by one
  bar->mouseWheelMove(rig::mouse(*bar, 10, 5), wheel);
  EXPECT_NEAR(bar->getShownStart(), 499.9, 1e-9);
  // A step is 0.1 and a positive delta goes back, so -2.0 moves 20 steps forward, from 499.9 to
  // 501.9.
  wheel.deltaY = -2.0f;
  bar->mouseWheelMove(rig::mouse(*bar, 10, 5), wheel);
  EXPECT_NEAR(bar->getShownStart(), 501.9, 1e-9);
  EXPECT_EQ(owner.count("scrollBarMoved"), 2);
  EXPECT_EQ(listener.count("outputRange"), 2);
}

TEST_F(DomainScrollbarTest, Picture)
{
  const auto png = widgettest::picture;
  owner.background = juce::Colours::white;
  // Shorter than 2 x 10 + 32: nothing drawn.
  auto small = make(0, 250, 51, 10);
  const juce::Image none = png(*small, "domain_scrollbar_short.png");
  // The picture starts out transparent, so zero alpha along the middle row means that nothing was
  // painted.
  for (int x = 0; x < 51; ++x)
    EXPECT_EQ(none.getPixelAt(x, 5).getAlpha(), 0) << x;
  auto edge = make(0, 250, 52, 10); // 2 x 10 + 32: drawn
  const juce::Image drawn = png(*edge, "domain_scrollbar_edge.png");
  int inked = 0;
  for (int x = 0; x < 52; ++x)
    inked += drawn.getPixelAt(x, 5).getAlpha() > 0 ? 1 : 0;
  EXPECT_GT(inked, 0);

  // A long thumb has its grip around its centre; a short one has none.
  auto bar = make(0, 500);
  juce::Image img = png(*bar, "domain_scrollbar_grip.png");
  const int c = bar->getThumbPos() + bar->getThumbLength() / 2;
  ASSERT_GE(bar->getThumbLength(), 17);
  // c + 2 is thumb surface beside the grip line, while c and c - 1 lie on the grip. In row 1 both
  // columns match, because the grip does not reach the thumb's edge.
  const juce::Colour plain = img.getPixelAt(c + 2, 5);
  EXPECT_NE(img.getPixelAt(c, 5).getARGB(), plain.getARGB());
  EXPECT_NE(img.getPixelAt(c - 1, 5).getARGB(), plain.getARGB());
  EXPECT_EQ(img.getPixelAt(c, 1).getARGB(), img.getPixelAt(c + 2, 1).getARGB());

  // By proportion 60 of 1000 on 100 px would be 6 px, so the thumb is held at a minimum length
  // here.
  owner.domainMax = 60; // 8 px thick: a thumb of 16 px, no grip
  bar->setBounds(0, 0, 100, 8);
  bar->update();
  ASSERT_LT(bar->getThumbLength(), 17);
  img = png(*bar, "domain_scrollbar_nogrip.png");
  const int c2 = bar->getThumbPos() + bar->getThumbLength() / 2;
  // Two pixels at either end are left out, so only the inner part of the thumb must be uniform.
  for (int x = bar->getThumbPos() + 2; x < bar->getThumbPos() + bar->getThumbLength() - 2; ++x)
    EXPECT_EQ(img.getPixelAt(x, 4).getARGB(), img.getPixelAt(c2, 4).getARGB()) << x;
  // Base at 0.55 over the track, thumb darker.
  const juce::Colour base = juce::Colours::white.withAlpha(0.55f);
  // x = 90 is well past the 16 px thumb at the left, so only the base is measured; alpha is stored
  // in 8 bits, hence the tolerance.
  EXPECT_NEAR(img.getPixelAt(90, 1).getFloatAlpha(), base.getFloatAlpha(), 0.01);
}

} // namespace
