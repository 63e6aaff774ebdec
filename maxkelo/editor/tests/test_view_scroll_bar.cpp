// ViewScrollBar: constraint, thumb, held track repeats, wheel, keys, buttons
// and listener dispatch.
#include <gtest/gtest.h>

#include "keloeditor/base/view_scroll_bar.h"
#include "rig/editor_rig.h"

namespace {

// Keeps the start value of each notification in order, so a test can count the calls and read the
// values. With both pointers set it also unregisters a listener from inside the callback, which
// changes the bar's list while that list is being walked.
struct Recorder : ViewScrollBarListener {
  std::vector<double> starts;
  ViewScrollBar *removeFrom = nullptr;
  ViewScrollBarListener *toRemove = nullptr;
  void scrollBarMoved(ViewScrollBar *, double start) override
  {
    starts.push_back(start);
    if (removeFrom != nullptr && toRemove != nullptr)
      removeFrom->removeListener(toRemove);
  }
};

class ViewScrollBarTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    editor = std::make_unique<rig::TestEditor>(nullptr, nullptr, &listener, &container);
  }

  // The bar gets a raw pointer to the fixture's editor, so it must not outlive the test body. It
  // sits at 0, 0, so mouse positions are plain offsets along the bar.
  std::unique_ptr<ViewScrollBar> make(bool vertical, bool buttons, int w, int h)
  {
    auto bar = std::make_unique<ViewScrollBar>(editor.get(), vertical, buttons);
    bar->setBounds(0, 0, w, h);
    return bar;
  }

  // The container and the listener are declared before the editor, which holds pointers to both.
  // Members are destroyed in reverse order, so the editor goes first.
  rig::FakeContainer container;
  rig::RecordingListener listener;
  std::unique_ptr<rig::TestEditor> editor;
};

TEST_F(ViewScrollBarTest, RangesAreConstrained)
{
  auto bar = make(false, false, 200, 16);
  Recorder r;
  bar->addListener(&r);
  // Adding the same listener twice must still give one call per change, which the count of told +
  // 1 below checks. The null one must not break the dispatch.
  bar->addListener(&r);
  bar->addListener(nullptr);
  bar->setRangeLimits(0.0, 100.0);
  // With limits 0 to 100, a range that sticks out slides back and keeps its length: 95 + 20
  // becomes 80 to 100. A negative length becomes 0, and a length of 500 is cut to 100, which
  // forces the start to 0.
  const struct {
    double start, length, shownStart, shownLength;
  } cases[] = {
      {10, 20, 10, 20}, {-5, 20, 0, 20}, {95, 20, 80, 20}, {50, -3, 50, 0}, {10, 500, 0, 100}};
  for (const auto &c : cases) {
    bar->setCurrentRange(c.start, c.length);
    EXPECT_EQ(bar->getShownStart(), c.shownStart) << c.start << " " << c.length;
    EXPECT_EQ(bar->getShownLength(), c.shownLength) << c.start << " " << c.length;
  }
  // The last case left the bar at 0 to 100, so the next call sets the very same range.
  const size_t told = r.starts.size();
  bar->setCurrentRange(0.0, 100.0); // unchanged: nobody told
  EXPECT_EQ(r.starts.size(), told);
  EXPECT_FALSE(bar->isVisible()); // a full shown range hides the bar
  bar->setCurrentRange(0.0, 10.0);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(r.starts.size(), told + 1);
}

TEST_F(ViewScrollBarTest, ThumbFollowsTheShownRange)
{
  auto bar = make(false, true, 200, 16);
  // Buttons of min(16 + 2, 100) = 18 px: track 18 .. 182.
  EXPECT_EQ(bar->getThumbTrackStart(), 18);
  // Both buttons come off the length: 200 - 2 x 18 = 164.
  EXPECT_EQ(bar->getThumbTrackLength(), 164);
  EXPECT_EQ(bar->getStartButton()->getBounds(), juce::Rectangle<int>(0, 0, 18, 16));
  EXPECT_EQ(bar->getEndButton()->getBounds(), juce::Rectangle<int>(182, 0, 18, 16));
  bar->setRangeLimits(0.0, 100.0);
  bar->setCurrentRange(50.0, 50.0);
  // Half of the limits is shown, so the thumb takes half of the track: 164 x 50 / 100 = 82. The
  // start is at its maximum, so the thumb ends flush with the track at 18 + 164 = 182.
  EXPECT_EQ(bar->getThumbLength(), 82);
  EXPECT_EQ(bar->getThumbPos(), 18 + 82);
  bar->setCurrentRange(0.0, 1.0); // minimum thumb: 2 x 16
  // In proportion the thumb would be 1.64 px long, so the minimum applies.
  EXPECT_EQ(bar->getThumbLength(), 32);
  EXPECT_EQ(bar->getThumbPos(), 18);

  // Too short for a track: nothing drawn, buttons still work.
  auto small = make(true, true, 16, 60);
  small->setRangeLimits(0.0, 100.0);
  small->setCurrentRange(0.0, 10.0);
  small->setSingleStepSize(3.0);
  // Two 18 px buttons leave 24 of the 60 px, less than the 32 px minimum thumb seen above, and the
  // track length is reported as 0.
  EXPECT_EQ(small->getThumbTrackLength(), 0);
  // The image is not examined; rendering just has to get through paint without a track.
  const juce::Image img = rig::render(*small);
  ViewScrollBarButton *down = small->getEndButton();
  ASSERT_NE(down, nullptr);
  // The press itself moves one step of 3 and starts a 400 ms wait. The first repeat moves another
  // step and shortens the period to 98 ms.
  down->mouseDown(rig::mouse(*down, 2, 2));
  EXPECT_EQ(small->getShownStart(), 3.0);
  EXPECT_EQ(down->getTimerPeriod(), 400);
  down->timerCallback();
  EXPECT_EQ(small->getShownStart(), 6.0);
  EXPECT_EQ(down->getTimerPeriod(), 98);
  down->mouseUp(rig::mouse(*down, 2, 2));
  // A timer call that arrives after the release must not scroll any further.
  down->timerCallback();
  EXPECT_EQ(small->getShownStart(), 6.0);
  EXPECT_EQ(down->getTimerPeriod(), 0);
}

TEST_F(ViewScrollBarTest, HeldTrackJumpsAndSpeedsUp)
{
  auto bar = make(false, false, 400, 16);
  bar->setRangeLimits(0.0, 500.0);
  bar->setCurrentRange(0.0, 10.0); // 50 shown lengths
  // In proportion the thumb would be 400 x 10 / 500 = 8 px, so it is held at 32. The press lands
  // at pixel 37, just past its end.
  const int beyond = bar->getThumbPos() + bar->getThumbLength() + 5;
  bar->mouseDown(rig::mouse(*bar, (float)beyond, 8));
  EXPECT_EQ(bar->getShownStart(), 10.0); // one shown length on the press
  EXPECT_EQ(bar->getTimerPeriod(), 400);
  // The pointer moves to the far end of the bar so that the growing start does not bring the thumb
  // under it during the repeats measured below.
  bar->mouseDrag(rig::mouse(*bar, 399, 8));
  std::vector<int> periods;
  double start = bar->getShownStart();
  // Each repeat takes 2 ms off the period, so it reaches 10 ms after 45 calls. The 50 calls go
  // past that point and show that it stays there. Movement is checked for the first three, where
  // the start goes 10, 60, 110, 160.
  for (int i = 0; i < 50; ++i) {
    bar->timerCallback();
    periods.push_back(bar->getTimerPeriod());
    if (i < 3) {
      EXPECT_EQ(bar->getShownStart() - start, 50.0) << i; // 5 shown lengths
      start = bar->getShownStart();
    }
  }
  EXPECT_EQ(periods[0], 98);
  EXPECT_EQ(periods[1], 96);
  EXPECT_EQ(periods[2], 94);
  EXPECT_EQ(periods.back(), 10);
  bar->mouseUp(rig::mouse(*bar, 399, 8));
  EXPECT_EQ(bar->getTimerPeriod(), 0);
}

TEST_F(ViewScrollBarTest, ThumbDragAndFullThumb)
{
  auto bar = make(false, false, 232, 16);
  bar->setRangeLimits(0.0, 100.0);
  bar->setCurrentRange(0.0, 50.0);
  // Track 232, thumb 116: 116 px of travel over 50 units.
  bar->mouseDown(rig::mouse(*bar, 10, 8));
  EXPECT_TRUE(bar->isDraggingThumb());
  // A press on the thumb starts a drag and no repeat timer.
  EXPECT_EQ(bar->getTimerPeriod(), 0);
  bar->mouseDrag(rig::mouse(*bar, 68, 8));
  // The pointer moved 58 px from the press, and 58 x 50 / 116 = 25.
  EXPECT_DOUBLE_EQ(bar->getShownStart(), 25.0);
  bar->mouseUp(rig::mouse(*bar, 68, 8));

  // With empty limits there is no travel to divide by, so a press must not begin a drag.
  bar->setRangeLimits(0.0, 0.0); // thumb fills the track
  bar->mouseDown(rig::mouse(*bar, 10, 8));
  EXPECT_FALSE(bar->isDraggingThumb());
}

TEST_F(ViewScrollBarTest, WheelAndKeys)
{
  auto bar = make(true, false, 16, 300);
  bar->setRangeLimits(0.0, 100.0);
  bar->setCurrentRange(50.0, 10.0);
  bar->setSingleStepSize(1.0);
  // The cases run on one bar and each starts where the last one ended. A delta of 0.5 is worth 5
  // steps, a tiny one still moves a full step, and zero moves nothing. A negative delta raises the
  // start.
  const struct {
    float delta;
    double start;
  } wheels[] = {{-0.01f, 51.0}, {-0.5f, 56.0}, {0.5f, 51.0}, {0.0f, 51.0}};
  for (const auto &w : wheels) {
    juce::MouseWheelDetails d{};
    d.deltaY = w.delta;
    bar->mouseWheelMove(rig::mouse(*bar, 8, 8), d);
    EXPECT_EQ(bar->getShownStart(), w.start) << w.delta;
  }
  // These also build on each other, from 51. Right moves the vertical bar just as down would, a
  // page is the shown length of 10, and End stops at 100 - 10 = 90.
  const struct {
    int key;
    double start;
  } keys[] = {{juce::KeyPress::upKey, 50},       {juce::KeyPress::rightKey, 51},
              {juce::KeyPress::pageDownKey, 61}, {juce::KeyPress::pageUpKey, 51},
              {juce::KeyPress::endKey, 90},      {juce::KeyPress::homeKey, 0}};
  for (const auto &k : keys) {
    EXPECT_TRUE(bar->keyPressed(rig::key(k.key, rig::modShift)));
    EXPECT_EQ(bar->getShownStart(), k.start) << k.key;
  }
  EXPECT_FALSE(bar->keyPressed(rig::key('a', 0, 'a')));
  bar->setCurrentRange(0.0, 100.0);
  // With the full range shown there is nowhere to scroll, so even End is reported as not used.
  EXPECT_FALSE(bar->keyPressed(rig::key(juce::KeyPress::endKey)));
}

TEST_F(ViewScrollBarTest, ListenerRemovedDuringDispatch)
{
  auto bar = make(false, false, 200, 16);
  Recorder a, b, c;
  for (Recorder *r : {&a, &b, &c})
    bar->addListener(r);
  // The first one called removes the first in address order.
  Recorder *lo = std::min({&a, &b, &c});
  Recorder *hi = std::max({&a, &b, &c});
  // The bar calls its listeners from the highest address down, so the removal happens before the
  // turn of lo, which must then hear nothing. The third recorder must still be told once, neither
  // skipped nor repeated.
  hi->removeFrom = bar.get();
  hi->toRemove = lo;
  bar->setRangeLimits(0.0, 100.0);
  bar->setCurrentRange(5.0, 10.0);
  EXPECT_EQ(hi->starts.size(), 1u);
  EXPECT_EQ(lo->starts.size(), 0u);
  for (Recorder *r : {&a, &b, &c})
    if (r != lo && r != hi) {
      EXPECT_EQ(r->starts.size(), 1u);
    }
}

TEST_F(ViewScrollBarTest, PaintsTrackAndThumb)
{
  // A dark background sets the button area apart from the white thumb.
  editor->setBackgroundColor(juce::Colours::navy);
  auto bar = make(false, true, 200, 16);
  bar->setRangeLimits(0.0, 100.0);
  bar->setCurrentRange(0.0, 50.0);
  const juce::File file = rig::outputFolder().getChildFile("view_scroll_bar.png");
  ASSERT_TRUE(rig::writePng(rig::render(*bar), file));
  const juce::Image img = rig::readPng(file);
  ASSERT_TRUE(img.isValid());
  // The thumb covers 18 to 100, so the probes fall at 59 on the thumb and at 130 on the bare
  // track, which ends at 182.
  const int thumbMid = bar->getThumbPos() + bar->getThumbLength() / 2;
  const int trackMid = bar->getThumbPos() + bar->getThumbLength() + 30;
  // The thumb is white, the slot a grey gradient; the buttons show the
  // editor's background.
  EXPECT_GT(img.getPixelAt(thumbMid, 5).getBrightness(), 0.95f);
  EXPECT_LT(img.getPixelAt(trackMid, 3).getBrightness(), 0.95f);
  EXPECT_EQ(img.getPixelAt(1, 1), editor->getBackgroundColor());
}

} // namespace

namespace {

// Each case gets a new bar, so each starts from 50. Steps are 2 units and a delta of 0.1 is one
// step: 0.5 gives 50 - 10 = 40, and -0.25 counts as two steps, giving 54. The delta of the other
// axis is ignored, so 0.3 across with 0.9 down moves a horizontal bar by three steps to 44.
TEST_F(ViewScrollBarTest, WheelMovesAtLeastOneStepEitherWayOnItsOwnAxis)
{
  // (vertical bar, horizontal delta, vertical delta, start after one turn
  // from 50)
  const struct {
    bool vertical;
    float dx, dy;
    double start;
  } cases[] = {{true, 0.0f, 0.01f, 48.0}, {true, 0.0f, 0.5f, 40.0},   {true, 0.0f, -0.25f, 54.0},
               {true, 0.5f, 0.0f, 50.0},  {false, 0.01f, 0.0f, 48.0}, {false, -0.01f, 0.0f, 52.0},
               {false, 0.0f, 0.5f, 50.0}, {false, 0.3f, 0.9f, 44.0}};
  for (const auto &c : cases) {
    auto bar = c.vertical ? make(true, false, 16, 300) : make(false, false, 300, 16);
    bar->setRangeLimits(0.0, 100.0);
    bar->setCurrentRange(50.0, 10.0);
    bar->setSingleStepSize(2.0);
    juce::MouseWheelDetails d{};
    d.deltaX = c.dx;
    d.deltaY = c.dy;
    bar->mouseWheelMove(rig::mouse(*bar, 8, 8), d);
    EXPECT_EQ(bar->getShownStart(), c.start) << c.vertical << " " << c.dx << " " << c.dy;
  }
}

} // namespace
