// The domain scroll bar: range constraint, thumb, painting and gestures.
#include "keloeditor/container/editor_domain_scrollbar.h"

#include <cmath>

#include "keloeditor/base/drel_utilities.h"

using DrelUtilities::Modifiers;

// Keeps a shown window, a start and a length, inside a domain range and draws it as a thumb on a
// track. The container supplies the range and visible bounds; constrain() clamps them,
// updateThumbPosition() turns them into pixels and paint() draws those. Gestures go the other way:
// pixels become a new start that passes through constrain(), then the thumb moves and the
// listeners are told. With Command held, a drag zooms through the listeners instead. State set by
// a press lasts until mouseUp() clears it.
EditorDomainScrollbar *createEditorDomainScrollbar(EditorChromeOwner *container, bool vertical)
{
  return new EditorDomainScrollbar(container, vertical);
}

EditorDomainScrollbar::EditorDomainScrollbar(EditorChromeOwner *c, bool v)
    : container(c),
      vertical(v)
{
  setOpaque(false);
  setRepaintsOnMouseActivity(true);
  if (auto *l = dynamic_cast<ScrollZoomListener *>(container))
    listeners.add(l);
  if (container == nullptr)
    return;
  scrollbarColor = container->getBackgroundColor();
  rangeStart = rangeEnd = 0.0;
  setRangeLimits(container->getRangeMin(), container->getRangeMax());
  if (constrain(container->getRangeMin(), container->getRangeMax()))
    tellListeners();
}

EditorDomainScrollbar::~EditorDomainScrollbar()
{
  stopTimer();
}

// Clamps the length first, since the highest allowed start depends on it, then the start. In a
// range of 0 to 10, a start of 8 with length 4 becomes 6. Returns true only on a change; moving
// the thumb and telling the listeners is left to the caller.
bool EditorDomainScrollbar::constrain(double start, double length)
{
  const double l = length < 0.0 ? 0.0 : juce::jmin(length, rangeEnd - rangeStart);
  const double s = start < rangeStart ? rangeStart : juce::jmin(start, rangeEnd - l);
  if (s == shownStart && l == shownLength)
    return false;
  shownStart = s;
  shownLength = l;
  return true;
}

void EditorDomainScrollbar::tellListeners()
{
  for (auto *l : listeners)
    l->scrollBarMoved(shownStart, true);
}

// Reports to the container's editor listener, a separate channel from tellListeners(), and stays
// quiet while that listener is muted.
void EditorDomainScrollbar::outputRange()
{
  if (container == nullptr || container->isDrelListenerMuted())
    return;
  if (DrelEditorListener *l = container->getDrelListener())
    l->outputRange();
}

void EditorDomainScrollbar::setRangeLimits(double start, double end)
{
  if (start == rangeStart && end == rangeEnd)
    return;
  rangeStart = start;
  rangeEnd = end;
  if (shownStart < start || shownStart > end)
    if (constrain(shownStart, shownLength))
      tellListeners();
  updateThumbPosition();
}

// Writes the limits directly instead of through setRangeLimits(), so taking over the container's
// state sends no scroll message to the listeners.
void EditorDomainScrollbar::update()
{
  if (container == nullptr)
    return;
  rangeStart = container->getRangeMin();
  rangeEnd = container->getRangeMax();
  updateCurrentRange(false);
}

void EditorDomainScrollbar::updateCurrentRange(bool notify)
{
  if (container == nullptr)
    return;
  const double visibleMin = container->getVisibleMin();
  const double length = juce::jmin(container->getVisibleMax() - visibleMin, container->getRange());
  const bool moved = constrain(visibleMin, length);
  // Done even when constrain() reports no change, because new range limits alone can move the
  // thumb.
  updateThumbPosition();
  if (notify && moved)
    tellListeners();
}

void EditorDomainScrollbar::updateToListeners(bool useVisible, bool notify)
{
  if (container == nullptr)
    return;
  setRangeLimits(container->getRangeMin(), container->getRangeMax());
  bool moved;
  if (useVisible) {
    const double visibleMin = container->getVisibleMin();
    moved = constrain(visibleMin,
                      juce::jmin(container->getVisibleMax() - visibleMin, container->getRange()));
  } else {
    moved = constrain(rangeStart, rangeEnd - rangeStart);
  }
  updateThumbPosition();
  if (notify && moved)
    tellListeners();
}

void EditorDomainScrollbar::setOrientation(bool v)
{
  if (v == vertical)
    return;
  vertical = v;
  updateThumbPosition();
}

void EditorDomainScrollbar::setScrollbarColor(bool useContainer, juce::Colour c)
{
  useContainerColor = useContainer;
  scrollbarColor = c;
}

void EditorDomainScrollbar::resized()
{
  const int L = vertical ? getHeight() : getWidth();
  // A bar too short for a thumb gets an empty track, and paint() then draws nothing. With
  // thickness() at 10, that is anything below 52 pixels.
  if (L < 2 * thickness() + 32) {
    thumbTrackStart = L / 2;
    thumbTrackLength = 0;
  } else {
    thumbTrackStart = 0;
    thumbTrackLength = L;
  }
  updateThumbPosition();
}

// Scales the window onto the track. With thickness() at 10, a track of 200, a range of 0 to 100
// and a window of 25 starting at 50, the thumb is 50 long and starts at 150 * 50 / 75 = 100.
void EditorDomainScrollbar::updateThumbPosition()
{
  const double total = rangeEnd - rangeStart;
  int length =
      rangeEnd > rangeStart ? (int)(thumbTrackLength * shownLength / total) : thumbTrackLength;
  // A thumb shorter than twice the thickness is lengthened, but kept a pixel short of the track.
  // On an empty track that gives -1, which the limit below turns into 0.
  const int m = 2 * thickness();
  if (length < m)
    length = juce::jmin(m, thumbTrackLength - 1);
  length = juce::jlimit(0, juce::jmax(0, thumbTrackLength), length);
  int start = thumbTrackStart;
  // Scaled over the room the thumb leaves, not the whole track, so a lengthened thumb still meets
  // the track's end when the window reaches the range's end.
  if (total > shownLength)
    start += (int)((thumbTrackLength - length) * (shownStart - rangeStart) / (total - shownLength));
  if (start == thumbPos && length == thumbLength)
    return;
  // The repaint has to span the old thumb as well as the new one, so thumbPos and thumbLength are
  // overwritten only afterwards.
  const int lo = juce::jmin(thumbPos, start);
  const int hi = juce::jmax(thumbPos + thumbLength, start + length);
  const int from = lo < 5 ? 0 : lo - 4;
  const int extent = hi - lo + 12;
  if (vertical)
    repaint(0, from, getWidth(), extent);
  else
    repaint(from, 0, extent, getHeight());
  thumbPos = start;
  thumbLength = length;
}

void EditorDomainScrollbar::paint(juce::Graphics &g)
{
  if (thumbTrackLength <= 0)
    return;
  const int W = getWidth(), H = getHeight();
  const int x = vertical ? 0 : thumbTrackStart, y = vertical ? thumbTrackStart : 0;
  const int w = vertical ? W : thumbTrackLength, h = vertical ? thumbTrackLength : H;
  const bool hasThumb = 2 * thickness() < thumbTrackLength;
  const juce::Colour base =
      useContainerColor && container != nullptr ? container->getBackgroundColor() : scrollbarColor;
  const juce::Colour dark = base.darker(0.2f);
  g.fillAll(base.withAlpha(0.55f));
  if (!hasThumb)
    return;
  g.setColour(dark.withAlpha(held ? 0.4f : 0.15f));
  if (vertical)
    g.fillRect(x + (int)(0.35 * w + 0.5), y, (int)(0.3 * w + 0.5), h);
  else
    g.fillRect(x, y + (int)(0.35 * h + 0.5), w, (int)(0.3 * h + 0.5));
  const juce::Rectangle<int> thumb = vertical ? juce::Rectangle<int>(x, thumbPos, w, thumbLength)
                                              : juce::Rectangle<int>(thumbPos, y, thumbLength, h);
  g.setColour(dark.withAlpha(held ? 0.95f : 0.7f));
  g.fillRect(thumb);
  g.setColour(juce::Colours::black.withAlpha(held ? 0.7f : 0.5f));
  g.drawRect(thumb, 1);
  if (thumbLength < 17)
    return;
  const int c = thumbPos + thumbLength / 2;
  const int across = vertical ? W : H;
  const int a0 = (int)(0.2 * across), a1 = (int)(0.8 * across);
  for (const int at : {c + 4, c, c - 4}) {
    g.setColour(juce::Colours::black.withAlpha(0.15f));
    if (vertical)
      g.fillRect(a0, at, a1 - a0, 1);
    else
      g.fillRect(at, a0, 1, a1 - a0);
    g.setColour(juce::Colours::white.withAlpha(0.15f));
    if (vertical)
      g.fillRect(a0, at - 1, a1 - a0, 1);
    else
      g.fillRect(at - 1, a0, 1, a1 - a0);
  }
}

void EditorDomainScrollbar::mouseDown(const juce::MouseEvent &e)
{
  zoomDrag = draggingThumb = false;
  dragOriginPos = lastPos = along(e);
  held = true;
  if (Modifiers::isCommandDown(e.mods)) {
    zoomDrag = true;
    if (container != nullptr)
      container->setZooming(true, Modifiers::isAltDown(e.mods));
    return;
  }
  // mouseDrag() works from this start and the press position, not from the last event, so
  // overshooting the end and coming back loses no travel.
  dragOriginStart = shownStart;
  const int p = along(e);
  if (thumbTrackLength > 2 * thickness() && thumbTrackLength > thumbLength && p > thumbPos) {
    draggingThumb = p < thumbPos + thumbLength;
    if (draggingThumb)
      return;
  }
  // Each press starts its repeats afresh.
  repeatInterval = 400;
  onseStepScroll();
  startTimer(repeatInterval);
}

// Moves the window toward the pointer by stepSize track pixels. With a movable range of 75 and 150
// free pixels, a pixel is worth 0.5, so a stepSize of 10 shifts the start by 5. Once the thumb has
// reached lastPos, d is 0 and the window rests.
void EditorDomainScrollbar::onseStepScroll()
{
  const double d = lastPos > thumbPos + thumbLength ? stepSize
                   : lastPos < thumbPos             ? -stepSize
                                                    : 0.0;
  const double total = rangeEnd - rangeStart;
  // From the current start, so that a held press keeps moving.
  const double target =
      shownStart + (total - shownLength) * d / (double)(thumbTrackLength - thumbLength);
  // A thumb as long as the track makes the divisor zero; the infinite or undefined result must not
  // reach constrain().
  if (!std::isfinite((float)target))
    return;
  if (target != shownStart && constrain(target, shownLength)) {
    updateThumbPosition();
    tellListeners();
  }
  outputRange();
}

void EditorDomainScrollbar::timerCallback()
{
  if (!held) {
    stopTimer();
    return;
  }
  onseStepScroll();
  // Repeats speed up by 2 ms a tick, from 400 down to 10.
  repeatInterval = repeatInterval < 12 ? 10 : repeatInterval - 2;
  startTimer(repeatInterval);
}

void EditorDomainScrollbar::mouseDrag(const juce::MouseEvent &e)
{
  const int p = along(e);
  if (!zoomDrag) {
    if (!draggingThumb) {
      // The pointer is just noted here; the timer does the scrolling and steers by it.
      lastPos = p;
      return;
    }
    const double total = rangeEnd - rangeStart;
    int room = thumbTrackLength - thumbLength;
    if (room == 0)
      room = 1;
    if (constrain(dragOriginStart + (p - dragOriginPos) * (total - shownLength) / room,
                  shownLength)) {
      updateThumbPosition();
      tellListeners();
    }
    outputRange();
    return;
  }
  const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
  const int f = Modifiers::isShiftDown(e.mods) ? 10 : 1;
  // The axis is settled at the first event where dx and dy differ and holds until mouseUp(). Equal
  // magnitudes such as 3 and -3 count as along the bar.
  if (!zoomAxisChosen && dx != dy) {
    zoomAxisChosen = true;
    zoomAcross = vertical ? std::abs(dx) > std::abs(dy) : std::abs(dy) > std::abs(dx);
  }
  if (!zoomAxisChosen)
    return;
  // Listeners get the change since the last event. On a horizontal bar, going from dy 5 to 8 sends
  // -3, or -30 with Shift, with the press position as the fixed point.
  if (zoomAcross) {
    const int c = vertical ? dx : dy;
    for (auto *l : listeners)
      l->incrementXZoomFixedPoint((lastZoomDistance - c) * f, dragOriginPos);
    lastZoomDistance = c;
  } else {
    const int a = vertical ? dy : dx;
    for (auto *l : listeners)
      l->incrementXZoom((a - lastZoomDistance) * f);
    lastZoomDistance = a;
    updateCurrentRange(true);
  }
  outputRange();
}

void EditorDomainScrollbar::mouseUp(const juce::MouseEvent &)
{
  zoomDrag = false;
  if (container != nullptr)
    container->setZooming(false, false);
  // Drag distances restart at zero with the next press, so a leftover value would make its first
  // zoom step jump.
  lastZoomDistance = 0;
  draggingThumb = false;
  zoomAcross = zoomAxisChosen = false;
  dragOriginPos = lastPos = 0;
  held = false;
  stopTimer();
  repaint();
}

void EditorDomainScrollbar::mouseDoubleClick(const juce::MouseEvent &e)
{
  if (!Modifiers::isCommandDown(e.mods))
    return;
  for (auto *l : listeners)
    l->setDefaultZoom(Modifiers::isAltDown(e.mods));
}

void EditorDomainScrollbar::mouseWheelMove(const juce::MouseEvent &,
                                           const juce::MouseWheelDetails &wheel)
{
  // Truncation would swallow small movements: 0.05 gives 0, which is raised to one step. A
  // positive deltaY moves toward the range's start.
  int i = (int)(10.0f * wheel.deltaY);
  if (wheel.deltaY != 0.0f && i == 0)
    i = wheel.deltaY > 0.0f ? 1 : -1;
  if (constrain(shownStart - i * stepSize, shownLength)) {
    updateThumbPosition();
    tellListeners();
  }
  outputRange();
}
