/*
 * Shows and moves a window of shownLength units, beginning at shownStart, inside the limits
 * rangeStart to rangeEnd. Buttons, track presses, thumb drags, the wheel and keys all lead to
 * applyRange, which clamps the request, places the thumb and then tells the listeners. The layout
 * step fixes the track in pixels, updateThumbPosition maps the range onto it, and painting and hit
 * tests use those stored pixel values. A held button or track press is repeated by a timer that
 * speeds up. The buttons hold a plain pointer to their bar, so the bar has to outlive them.
 */
#include "keloeditor/base/view_scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "keloeditor/base/drel_editor.h"

// ------------------------------------------------------------------ buttons

ViewScrollBarButton::ViewScrollBarButton(int direction_, ViewScrollBar *owner_)
    : direction(direction_),
      owner(owner_)
{
  setWantsKeyboardFocus(false);
}

ViewScrollBarButton::~ViewScrollBarButton()
{
  stopTimer();
}

// Steps once at once, then waits 400 ms before repeating, so a short click moves a single step.
void ViewScrollBarButton::mouseDown(const juce::MouseEvent &)
{
  pressed = true;
  repeatInterval = 100;
  repaint();
  owner->moveScrollbarInSteps(direction == 1 || direction == 2 ? 1 : -1);
  startTimer(400);
}

// Leaves the timer running; the next timerCallback sees that pressed is false and stops it.
void ViewScrollBarButton::mouseUp(const juce::MouseEvent &)
{
  pressed = false;
  repaint();
}

void ViewScrollBarButton::timerCallback()
{
  if (!pressed) {
    stopTimer();
    return;
  }
  owner->moveScrollbarInSteps(direction == 1 || direction == 2 ? 1 : -1);
  // The delays run 98, 96, 94 and so on down to 12, then stay at 10 ms. Each pass restarts the
  // timer because the interval changes.
  repeatInterval = repeatInterval < 12 ? 10 : repeatInterval - 2;
  startTimer(repeatInterval);
}

void ViewScrollBarButton::paint(juce::Graphics &g)
{
  DrelEditor *e = owner->getEditor();
  // Walks to the innermost editor to take its background colour. The limit of 64 ends the walk
  // even if the chain of inner editors loops back on itself.
  for (int i = 0; e != nullptr && e->getInnerEditor() != nullptr && i < 64; ++i)
    e = e->getInnerEditor();
  if (e != nullptr)
    g.fillAll(e->getBackgroundColor());
  const float w = (float)getWidth(), h = (float)getHeight();
  juce::Path p;
  // The triangle points up for 0, right for 1, down for 2 and left for anything else. This matches
  // the step sign used on a press, where 1 and 2 move forward.
  switch (direction) {
  case 0:
    p.addTriangle(0.5f * w, 0.2f * h, 0.1f * w, 0.7f * h, 0.9f * w, 0.7f * h);
    break;
  case 1:
    p.addTriangle(0.8f * w, 0.5f * h, 0.3f * w, 0.1f * h, 0.3f * w, 0.9f * h);
    break;
  case 2:
    p.addTriangle(0.5f * w, 0.8f * h, 0.1f * w, 0.3f * h, 0.9f * w, 0.3f * h);
    break;
  default:
    p.addTriangle(0.2f * w, 0.5f * h, 0.7f * w, 0.1f * h, 0.7f * w, 0.9f * h);
    break;
  }
  g.setColour(pressed ? juce::Colours::white.contrasting(0.2f) : juce::Colours::white);
  g.fillPath(p);
  g.setColour(juce::Colour(0x80000000));
  g.strokePath(p, juce::PathStrokeType(0.5f));
}

// ------------------------------------------------------------------ the bar

ViewScrollBar::ViewScrollBar(DrelEditor *editor_, bool vertical_, bool withButtons)
    : editor(editor_),
      vertical(vertical_)
{
  if (withButtons)
    setButtonVisibility(true);
  setRepaintsOnMouseActivity(true);
  setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
}

ViewScrollBar::~ViewScrollBar()
{
  stopTimer();
  // The buttons are child components that point back at this bar, so they go while the bar is
  // still whole.
  startButton.reset();
  endButton.reset();
}

void ViewScrollBar::setButtonVisibility(bool visible)
{
  startButton.reset();
  endButton.reset();
  if (visible) {
    // The start button points up or left and the end button down or right, depending on the
    // orientation.
    startButton = std::make_unique<ViewScrollBarButton>(vertical ? 0 : 3, this);
    endButton = std::make_unique<ViewScrollBarButton>(vertical ? 2 : 1, this);
    addAndMakeVisible(startButton.get());
    addAndMakeVisible(endButton.get());
    resized();
  }
  updateThumbPosition();
}

// Clamps the length first, because the highest allowed start depends on it. With limits 0 to 100
// and length 20, a start of 95 becomes 80. A request that changes nothing after clamping returns
// early, which also ends the recursion when a listener sets the same range again.
void ViewScrollBar::applyRange(double start, double length)
{
  const double total = rangeEnd - rangeStart;
  length = length < 0.0 ? 0.0 : std::min(length, total);
  start = start < rangeStart ? rangeStart : std::min(start, rangeEnd - length);
  if (start == shownStart && length == shownLength)
    return;
  shownStart = start;
  shownLength = length;
  updateThumbPosition();
  // From the last to the first. A listener may remove listeners meanwhile:
  // the removed ones are skipped, none is called twice.
  const std::vector<ViewScrollBarListener *> snapshot = listeners;
  // The binary search works because the list is kept sorted by pointer. shownStart is read afresh
  // for each call, so after a nested change the remaining listeners get the newest value.
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    if (std::binary_search(listeners.begin(), listeners.end(), *it))
      (*it)->scrollBarMoved(this, shownStart);
}

void ViewScrollBar::setRangeLimits(double start, double end)
{
  rangeStart = start;
  rangeEnd = end;
  applyRange(shownStart, shownLength);
  // Needed even after applyRange, which returns early if the shown window still fits. Going from
  // limits 0 to 100 to limits 0 to 200 with 0 to 50 shown leaves the window alone but halves the
  // thumb's share of the track.
  updateThumbPosition();
}

void ViewScrollBar::setCurrentRange(double start, double length)
{
  applyRange(start, length);
}
void ViewScrollBar::setCurrentRangeStart(double start)
{
  applyRange(start, shownLength);
}

void ViewScrollBar::moveScrollbarInSteps(int steps)
{
  setCurrentRangeStart(shownStart + steps * stepSize);
}

// Inserts at the sorted position, which applyRange relies on for its lookup. Null and already
// registered listeners are ignored.
void ViewScrollBar::addListener(ViewScrollBarListener *l)
{
  if (l == nullptr)
    return;
  auto it = std::lower_bound(listeners.begin(), listeners.end(), l);
  if (it == listeners.end() || *it != l)
    listeners.insert(it, l);
}

void ViewScrollBar::removeListener(ViewScrollBarListener *l)
{
  auto it = std::lower_bound(listeners.begin(), listeners.end(), l);
  if (it != listeners.end() && *it == l)
    listeners.erase(it);
}

void ViewScrollBar::resized()
{
  const int length = vertical ? getHeight() : getWidth();
  const int thickness = vertical ? getWidth() : getHeight();
  // A button is 2 pixels longer than the bar is thick, but takes at most half the bar so that the
  // two can't overlap.
  const int b = startButton != nullptr ? std::min(thickness + 2, length / 2) : 0;
  // A bar too short for a usable thumb gets an empty track at its middle. At 16 pixels thick the
  // limit is 2 * 16 + 32 = 64. At 200 long, with buttons, the track starts at 18 and is 164 long.
  if (length < 2 * std::min(getWidth(), getHeight()) + 32) {
    thumbTrackStart = length / 2;
    thumbTrackLength = 0;
  } else {
    thumbTrackStart = b;
    thumbTrackLength = length - 2 * b;
  }
  if (startButton != nullptr) {
    if (vertical) {
      startButton->setBounds(0, 0, getWidth(), b);
      endButton->setBounds(0, thumbTrackStart + thumbTrackLength, getWidth(), b);
    } else {
      startButton->setBounds(0, 0, b, getHeight());
      endButton->setBounds(thumbTrackStart + thumbTrackLength, 0, b, getHeight());
    }
  }
  updateThumbPosition();
}

// Turns the shown range into a thumb position and length in pixels. With a track of 164 pixels
// from 18, a thickness of 16, limits 0 to 1000 and 100 units shown from 500, the share is 16
// pixels, raised to the minimum of 32. The start is then 18 + 132 * 500 / 900, cut to 91.
void ViewScrollBar::updateThumbPosition()
{
  const double total = rangeEnd - rangeStart;
  int newLength = total > 0.0 ? (int)(thumbTrackLength * shownLength / total) : thumbTrackLength;
  const int m = 2 * std::min(getWidth(), getHeight());
  if (newLength < m)
    newLength = std::min(m, thumbTrackLength - 1);
  newLength = std::min(newLength, thumbTrackLength);
  int newStart = thumbTrackStart;
  // The free track is spread over the scrollable part of the range, so the thumb touches the end
  // of the track exactly when the window reaches rangeEnd, even if its length was raised. The test
  // also prevents a division by zero.
  if (total > shownLength)
    newStart +=
        (int)((thumbTrackLength - newLength) * (shownStart - rangeStart) / (total - shownLength));
  // The bar hides itself when the whole range fits in the window or nothing is shown.
  setVisible(total > shownLength && shownLength > 0.0);
  if (newStart != thumbPos || newLength != thumbLength) {
    // Repaints the union of the old and new thumb areas, with some margin, so that no trace of the
    // old thumb remains.
    const int lo = std::min(thumbPos, newStart);
    const int hi = std::max(thumbPos + thumbLength, newStart + newLength);
    if (vertical)
      repaint(0, lo - 4, getWidth(), hi - lo + 12);
    else
      repaint(lo - 4, 0, hi - lo + 12, getHeight());
    thumbPos = newStart;
    thumbLength = newLength;
  }
}

void ViewScrollBar::paint(juce::Graphics &g)
{
  if (thumbTrackLength <= 0)
    return;
  // The thumb is left out when the track can't hold the minimum length. mouseDown uses the same
  // test before it allows a drag, so keep the two in step.
  const int thumb = 2 * std::min(getWidth(), getHeight()) < thumbTrackLength ? thumbLength : 0;
  if (vertical)
    drawScrollbar(g, *this, 0, thumbTrackStart, getWidth(), thumbTrackLength, true, thumbPos, thumb,
                  isMouseOver(), isMouseButtonDown());
  else
    drawScrollbar(g, *this, thumbTrackStart, 0, thumbTrackLength, getHeight(), false, thumbPos,
                  thumb, isMouseOver(), isMouseButtonDown());
}

void ViewScrollBar::drawScrollbar(juce::Graphics &g, ViewScrollBar &, int x, int y, int width,
                                  int height, bool isVertical, int thumbStart, int thumbSize, bool,
                                  bool)
{
  g.fillAll(juce::Colours::transparentBlack);
  // Bars thicker than 15 pixels get a 1 pixel margin around the slot; the thumb sits one pixel
  // further in than the slot.
  const float i = std::min(width, height) > 15 ? 1.0f : 0.0f;
  const float j = i + 1.0f;
  const juce::Rectangle<float> slotArea((float)x + i, (float)y + i, (float)width - 2.0f * i,
                                        (float)height - 2.0f * i);
  juce::Path slot;
  slot.addRoundedRectangle(slotArea,
                           (isVertical ? slotArea.getWidth() : slotArea.getHeight()) * 0.5f);
  juce::Path thumb;
  juce::Rectangle<float> thumbArea;
  if (thumbSize > 0) {
    thumbArea = isVertical
                    ? juce::Rectangle<float>((float)x + j, (float)thumbStart + j,
                                             (float)width - 2.0f * j, (float)thumbSize - 2.0f * j)
                    : juce::Rectangle<float>((float)thumbStart + j, (float)y + j,
                                             (float)thumbSize - 2.0f * j, (float)height - 2.0f * j);
    thumb.addRoundedRectangle(thumbArea,
                              (isVertical ? thumbArea.getWidth() : thumbArea.getHeight()) * 0.5f);
  }
  const float gx0 = (float)x, gy0 = (float)y;
  const juce::Point<float> g1 = {gx0, gy0};
  const juce::Point<float> g2 = isVertical ? juce::Point<float>(gx0 + 0.7f * width, gy0)
                                           : juce::Point<float>(gx0, gy0 + 0.7f * height);
  g.setGradientFill(
      juce::ColourGradient(juce::Colours::white.overlaidWith(juce::Colour(0x44000000)), g1,
                           juce::Colours::white.overlaidWith(juce::Colour(0x19000000)), g2, false));
  g.fillPath(slot);
  const juce::Point<float> s1 = isVertical ? juce::Point<float>(gx0 + 0.6f * width, gy0)
                                           : juce::Point<float>(gx0, gy0 + 0.6f * height);
  const juce::Point<float> s2 =
      isVertical ? juce::Point<float>(gx0 + width, gy0) : juce::Point<float>(gx0, gy0 + height);
  g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, s1,
                                         juce::Colour(0x19000000), s2, false));
  g.fillPath(slot);
  if (thumbSize <= 0)
    return;
  g.setColour(juce::Colours::white);
  g.fillPath(thumb);
  {
    // The clip limits the shading to the right or lower half of the thumb. It must be restored
    // before the outline below, which goes around the whole thumb.
    juce::Graphics::ScopedSaveState save(g);
    if (isVertical)
      g.reduceClipRegion(x + width / 2, y, width - width / 2, height);
    else
      g.reduceClipRegion(x, y + height / 2, width, height - height / 2);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x10000000), s1,
                                           juce::Colours::transparentBlack, s2, false));
    g.fillPath(thumb);
  }
  g.setColour(juce::Colour(0x4c000000));
  g.strokePath(thumb, juce::PathStrokeType(0.4f));
}

// A press before or after the thumb moves by one window length and starts the repeat timer; a
// press on the thumb begins a drag. The origin is stored before any move, since mouseDrag measures
// from it.
void ViewScrollBar::mouseDown(const juce::MouseEvent &e)
{
  const int p = along(e);
  draggingThumb = false;
  dragOriginPos = lastPos = p;
  dragOriginStart = shownStart;
  trackHeld = true;
  repeatInterval = 100;
  if (p < thumbPos) {
    setCurrentRangeStart(shownStart - shownLength);
    startTimer(400);
  } else if (p >= thumbPos + thumbLength) {
    setCurrentRangeStart(shownStart + shownLength);
    startTimer(400);
  } else {
    draggingThumb =
        thumbLength < thumbTrackLength && 2 * std::min(getWidth(), getHeight()) < thumbTrackLength;
  }
}

void ViewScrollBar::mouseDrag(const juce::MouseEvent &e)
{
  const int p = along(e);
  if (!draggingThumb) {
    // While the track is held, this tells timerCallback where the pointer is now.
    lastPos = p;
    return;
  }
  const double total = rangeEnd - rangeStart;
  const int span = thumbTrackLength - thumbLength;
  // Works from the drag origin and not from the last event, so rounding doesn't add up and
  // returning the pointer restores the start. With 132 free pixels and 900 scrollable units, 10
  // pixels move about 68 units.
  if (span > 0)
    setCurrentRangeStart(dragOriginStart + (p - dragOriginPos) * (total - shownLength) / span);
}

void ViewScrollBar::mouseUp(const juce::MouseEvent &)
{
  draggingThumb = false;
  trackHeld = false;
  repeatInterval = 100;
  stopTimer();
  repaint();
}

void ViewScrollBar::timerCallback()
{
  if (!trackHeld) {
    stopTimer();
    return;
  }
  if (shownLength > 0.0) {
    // r is how many windows fit in the full range. Long ranges take bigger jumps: r = 50 gives 5
    // windows per tick, and r = 500 also gives 5.
    const double r = (rangeEnd - rangeStart) / shownLength;
    const double jump = r <= 10.0    ? 1.0
                        : r <= 100.0 ? r / 10.0
                        : r < 1000.0 ? r / 100.0
                                     : r / 1000.0;
    // Nothing moves once the thumb has reached the pointer, but the timer goes on, so paging
    // resumes if the held pointer leaves the thumb.
    if (lastPos < thumbPos)
      setCurrentRangeStart(shownStart - jump * shownLength);
    else if (lastPos > thumbPos + thumbLength)
      setCurrentRangeStart(shownStart + jump * shownLength);
  }
  repeatInterval = repeatInterval < 12 ? 10 : repeatInterval - 2;
  startTimer(repeatInterval);
}

void ViewScrollBar::mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &wheel)
{
  const float d = vertical ? wheel.deltaY : wheel.deltaX;
  int i = 0;
  if (d != 0.0f && std::isfinite(d)) {
    i = (int)(10.0f * d);
    // Rounds a small movement up to one whole step: 0.05 gives 0.5, cut to 0, then raised to 1.
    // Zero or non-finite deltas leave i at 0. A positive delta moves towards rangeStart.
    i = d < 0.0f ? std::min(i, -1) : std::max(i, 1);
  }
  setCurrentRangeStart(shownStart - i * stepSize);
}

// Both arrow pairs work in either orientation. A handled key returns true even if the bar is
// already at its limit; a hidden bar passes keys on.
bool ViewScrollBar::keyPressed(const juce::KeyPress &key)
{
  if (!isVisible())
    return false;
  const int code = key.getKeyCode();
  if (code == juce::KeyPress::upKey || code == juce::KeyPress::leftKey)
    moveScrollbarInSteps(-1);
  else if (code == juce::KeyPress::downKey || code == juce::KeyPress::rightKey)
    setCurrentRangeStart(shownStart + stepSize);
  else if (code == juce::KeyPress::pageUpKey)
    setCurrentRangeStart(shownStart - shownLength);
  else if (code == juce::KeyPress::pageDownKey)
    setCurrentRangeStart(shownStart + shownLength);
  else if (code == juce::KeyPress::homeKey)
    setCurrentRangeStart(rangeStart);
  else if (code == juce::KeyPress::endKey)
    setCurrentRangeStart(rangeEnd - shownLength);
  else
    return false;
  return true;
}
