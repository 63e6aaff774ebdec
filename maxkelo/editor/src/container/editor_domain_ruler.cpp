// The domain ruler: tick step, rendering and drag gestures.
#include "keloeditor/container/editor_domain_ruler.h"

#include <cmath>
#include <functional>

#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/base/editor_images.h"

using DrelUtilities::Modifiers;

namespace {
const juce::Colour transparentWhite = juce::Colours::white.withAlpha(0.0f);

// A pixel position, rounded; far-off positions are held at a bound that
// every drawing clips.
int toPixel(double p)
{
  // NaN is the one value unequal to itself. It is caught here because converting it to int is
  // undefined.
  if (!(p == p))
    return 0;
  // Adding a half before the cast turns 3.6 into 4. The limit keeps the value well inside the
  // range of int, so an infinite position can be converted too.
  return (int)juce::jlimit(-1.0e7, 1.0e7, p + 0.5);
}

bool floatInfinite(double v)
{
  // The test is made at float precision because the cached values are floats: 1e39 is finite as a
  // double but counts as infinite here.
  return std::isinf((float)v);
}

const char *unitText(DrelTypes::time_unit_type u)
{
  switch (u) {
  case DrelTypes::time_unit_seconds:
    return "sec";
  case DrelTypes::time_unit_minutes:
    return "min";
  default:
    return "ms";
  }
}
} // namespace

EditorDomainRuler *createEditorDomainRuler(EditorDomainRulerOwner *owner)
{
  // The caller owns the returned ruler; the container puts it in a smart pointer.
  return new EditorDomainRuler(owner);
}

// The two colours are placeholders until a setter marks them as set. A null owner is accepted,
// since computeTickStep then returns at once.
EditorDomainRuler::EditorDomainRuler(EditorDomainRulerOwner *o)
    : owner(o),
      backgroundColor(0x00000000),
      foregroundColor(0x00000000),
      rulerFont(DrelUtilities::editorFont(10.0f, juce::Font::italic)),
      unitFont(DrelUtilities::editorFont(8.0f, juce::Font::italic))
{
  setOpaque(false);
  computeTickStep();
}

void EditorDomainRuler::tellListener(const std::function<void(DrelEditorListener &)> &call)
{
  // Muting is asked of the owner on each call, so it takes effect in the middle of a gesture.
  if (owner == nullptr || owner->isDrelListenerMuted())
    return;
  if (DrelEditorListener *l = owner->getDrelListener())
    call(*l);
}

void EditorDomainRuler::changed()
{
  // The image is redrawn even while repaints are held back, so the next paint shows the current
  // state.
  renderOffscreen();
  if (!noRepaint)
    repaint();
}

void EditorDomainRuler::setDomainRulerForegroundColor(juce::Colour c)
{
  foregroundColor = c;
  // A flag is needed because any colour, even a transparent one, is a valid choice and cannot
  // double as "not set".
  foregroundColorSet = true;
  changed();
}

void EditorDomainRuler::setDomainRulerBackgroundColor(juce::Colour c)
{
  backgroundColor = c;
  backgroundColorSet = true;
  changed();
}

void EditorDomainRuler::setDomainRulerTimeUnit(DrelTypes::time_unit_type unit)
{
  timeUnit = unit;
  // The step depends on the unit, so it has to be computed before the image is drawn.
  computeTickStep();
  changed();
}

void EditorDomainRuler::containerChanged(bool force)
{
  // The domain's start and length are not compared here, so a change in those alone redraws the
  // ticks only when force is true.
  if (owner != nullptr && (force || owner->getRangeMax() != (double)lastRangeMax ||
                           owner->getZoom() != (double)lastZoom ||
                           owner->getTransposition() != (double)lastTransposition ||
                           owner->isDomainRulerOnTop() != rulerOnTop)) {
    computeTickStep();
    renderOffscreen();
  }
  if (!noRepaint)
    repaint();
}

void EditorDomainRuler::containerNoRepaint(bool b)
{
  noRepaint = b;
}

void EditorDomainRuler::resized()
{
  computeTickStep();
  // The image has the size of the component and must be rebuilt with it.
  renderOffscreen();
}

void EditorDomainRuler::paint(juce::Graphics &g)
{
  // Painting only copies the image, and nothing is drawn until the ruler has been rendered once at
  // a non-empty size.
  if (offscreen.isValid())
    g.drawImageAt(offscreen, 0, 0);
}

int EditorDomainRuler::length() const
{
  return owner != nullptr && owner->isVertical() ? getHeight() : getWidth();
}

// The owner must not be null. 800 pixels over 4000 ms give 0.2; an empty domain counts as 1 ms,
// which avoids a division by zero.
double EditorDomainRuler::pixelsPerMs()
{
  double range = owner->getDomainRange();
  if (range == 0.0)
    range = 1.0;
  return length() / range;
}

DrelTypes::time_unit_type EditorDomainRuler::getLabelUnit() const
{
  // autoTimeUnit holds 0, 1 or 2 for ms, seconds and minutes, so the cast relies on the enum
  // numbering them in that order.
  if (timeUnit == DrelTypes::time_unit_automatic)
    return (DrelTypes::time_unit_type)autoTimeUnit;
  if (timeUnit == DrelTypes::time_unit_seconds || timeUnit == DrelTypes::time_unit_minutes ||
      timeUnit == DrelTypes::time_unit_ms_unlabelled)
    return timeUnit;
  return DrelTypes::time_unit_ms;
}

void EditorDomainRuler::computeTickStep()
{
  if (owner == nullptr)
    return;
  const double start = owner->getDomainMin();
  double range = owner->getDomainRange();
  if (range == 0.0)
    range = 1.0;
  const double end = start + range;
  rulerOnTop = owner->isDomainRulerOnTop();
  // A reversed, empty or unbounded domain gets a step of 1, so later divisions by tickStep stay
  // defined.
  if (!(end > start) || floatInfinite(end) || floatInfinite(start)) {
    lastRangeMax = 0.0f;
    lastZoom = 1.0f;
    lastTransposition = 0.0f;
    tickStep = 1.0;
    autoTimeUnit = 0;
    return;
  }
  lastRangeMax = (float)owner->getRangeMax();
  lastZoom = (float)owner->getZoom();
  lastTransposition = (float)owner->getTransposition();
  const double span = end - start;

  int unit = timeUnit;
  if (timeUnit == DrelTypes::time_unit_automatic) {
    // A span of 15000 ms selects seconds and one of exactly 10000 stays in ms, as the limits are
    // exclusive.
    autoTimeUnit = span > 600000.0 ? 2 : span > 10000.0 ? 1 : 0;
    // The text of (int) end has 6 or more characters.
    const double whole = std::trunc(end);
    // Late positions move up one unit to keep labels short: 200000 to 205000 spans only 5000 ms,
    // yet its end has six digits, so seconds are used.
    if ((whole >= 100000.0 || whole <= -10000.0) && autoTimeUnit < 2)
      ++autoTimeUnit;
    unit = autoTimeUnit;
  }
  const double factor = unit == DrelTypes::time_unit_minutes   ? 60000.0
                        : unit == DrelTypes::time_unit_seconds ? 1000.0
                                                               : 1.0;
  // From here the span is measured in label units, so the steps come out round in the unit shown;
  // factor turns them back into ms.
  const double x = span / factor;
  double step;
  if (x <= 0.0) {
    step = factor;
  } else if (x > 1.0) {
    // After the loop p is stepped back to the power of ten below x. A span of 30 gives p 10 and a
    // ratio of 3, hence a step of 2; a span of 60 has a ratio of 6 and keeps 10.
    double p = 10.0;
    while (x / p > 1.0)
      p *= 10.0;
    p /= 10.0;
    step = (x / p < 5.0 ? p / 5.0 : p) * factor;
  } else {
    const double tenth = (double)0.1f;
    // For spans of at most 1, p shrinks until it fits into x at least once: 0.05 passes 0.1 and
    // stops at about 0.01.
    double p = tenth;
    while (x / p < 1.0)
      p *= tenth;
    step = p * factor;
  }
  // Extreme spans can drive the step to zero or infinity, and tickStep is used as a divisor.
  tickStep = step > 0.0 && std::isfinite(step) ? step : 1.0;
}

// The measurement uses rulerFont at its present height, so callers set the height first.
int EditorDomainRuler::labelWidth(const juce::String &text) const
{
  juce::AttributedString s;
  s.append(text, rulerFont);
  juce::TextLayout layout;
  layout.createLayout(s, 256.0f, 512.0f);
  return (int)layout.getWidth();
}

juce::Colour EditorDomainRuler::tickColour()
{
  if (foregroundColorSet)
    return foregroundColor;
  // Without a colour of its own the ruler derives one from the owner's background, which keeps the
  // ticks visible against it.
  const juce::Colour bg = owner->getBackgroundColor();
  return bg == juce::Colours::white ? juce::Colours::black : bg.contrasting(0.5f);
}

int EditorDomainRuler::getLabelSkip()
{
  if (owner == nullptr)
    return 1;
  const bool vertical = owner->isVertical();
  const int thickness = vertical ? getWidth() : getHeight();
  // The height must be set before measuring, as the label width depends on it; the minimum of 1
  // covers very thin rulers.
  rulerFont.setHeight((float)juce::jmax(1, thickness - 4));
  const double ppm = pixelsPerMs();
  const int P = toPixel(tickStep * ppm);
  const double start = owner->getDomainMin();
  double range = owner->getDomainRange();
  if (range == 0.0)
    range = 1.0;
  // The label at the end of the domain stands in for all labels when the needed room is judged.
  const int w =
      labelWidth(DrelUtilities::getFormattedTimeString(start + range, getLabelUnit(), -1));
  // The result is the number of steps per label. With 20 pixels per step, a width of 15 gives 1,
  // 30 gives 2, 70 gives 4 and anything over 78 gives 6.
  return w <= P - 2 ? 1 : w <= 2 * P - 2 ? 2 : w <= 4 * P - 2 ? 4 : 6;
}

void EditorDomainRuler::renderOffscreen()
{
  const int W = getWidth(), H = getHeight();
  if (W <= 0 || H <= 0 || owner == nullptr)
    return;
  const juce::MessageManagerLock lock;
  if (!DrelUtilities::hasBoundedSize(offscreen, W, H))
    offscreen = DrelUtilities::boundedImage(W, H);
  // Clearing comes before the fill because the background may be translucent and would let the
  // previous ticks show through.
  offscreen.clear(offscreen.getBounds(), transparentWhite);
  juce::Graphics g(offscreen);
  const juce::Colour bg = backgroundColorSet ? backgroundColor : owner->getBackgroundColor();
  g.fillAll(bg);
  g.setColour(bg.contrasting(0.1f));
  const bool vertical = owner->isVertical();
  const bool onTop = owner->isDomainRulerOnTop();
  // This is the line the ticks grow from. On a vertical ruler on top it is column 1, and the ticks
  // begin in column 2.
  if (vertical)
    g.fillRect(onTop ? 1 : W - 1, 0, 1, H);
  else
    g.fillRect(0, onTop ? H - 1 : 0, W, 1);
  drawTicks(g, W, H);
}

void EditorDomainRuler::drawTicks(juce::Graphics &g, int W, int H)
{
  const bool vertical = owner->isVertical();
  const bool onTop = owner->isDomainRulerOnTop();
  const DrelTypes::time_unit_type u = getLabelUnit();
  const juce::Colour colour = tickColour();
  g.setColour(colour);
  const int B = vertical ? W : H;
  rulerFont.setHeight((float)juce::jmax(1, B - 4));
  g.setFont(rulerFont);

  const double start = owner->getDomainMin();
  double range = owner->getDomainRange();
  if (range == 0.0)
    range = 1.0;
  const double end = start + range;
  const double ppm = pixelsPerMs();
  const double labelStep = juce::jmax(1, getLabelSkip()) * tickStep;
  // A domain that is not finite, or too long for its step, has no ticks.
  if (!std::isfinite(start) || !std::isfinite(end) || !(end > start) ||
      !((end - start) / labelStep < 10000.0) || !std::isfinite(ppm)) {
    // The unit is still shown when the ticks are left out.
    drawUnitLabel(g, W, H, colour);
    return;
  }
  const int P = toPixel(tickStep * ppm);
  int n, sub;
  if (u == DrelTypes::time_unit_minutes) {
    n = P / 6 < 4 ? 3 : 6;
  } else {
    // The finer division is used only if its ticks are at least 4 pixels apart: 40 pixels per step
    // give 10 parts, 35 give 5.
    n = P / 10 < 4 ? 5 : 10;
  }
  sub = n;
  const int k = getLabelSkip();
  const double kStep = k * tickStep;
  double first = start;
  // The start is cut back to a multiple of the label distance: 1234 with a distance of 400 gives
  // 1200.
  if (start != 0.0)
    first = std::trunc(start / kStep) * kStep;

  int m;
  if (!vertical)
    m = onTop && H < 15 ? 3 : !onTop && H < 20 ? 4 : H / 5;
  else
    m = W < 15 ? 3 : W / 5;

  // Tick spans across the strip, inclusive, by kind: labelled, step, minor.
  const auto tick = [&](int pos, int kind) {
    int a, b;
    if (!vertical) {
      if (!onTop) {
        a = 1;
        b = kind == 0 ? H / 3 : kind == 1 ? H / 4 : m;
      } else {
        // For a height of 30 on top, labelled ticks cover rows 21 to 29, step ticks 23 to 29 and
        // minor ones 24 to 29, so all end at the same edge.
        a = kind == 0 ? H - H / 3 + 1 : kind == 1 ? H - H / 4 : H - m;
        b = H - 1;
      }
      g.fillRect(pos, a, 1, b - a + 1);
    } else {
      if (onTop) {
        a = 2;
        b = kind == 0 ? W / 3 - 1 : kind == 1 ? W / 4 : m;
      } else {
        a = kind == 0 ? W - W / 3 : kind == 1 ? W - W / 4 : W - m;
        b = W - 1;
      }
      g.fillRect(a, pos, b - a + 1, 1);
    }
  };

  // The loop stops as well when t no longer moves (a step below the
  // resolution of large times).
  tickLabels.clear();
  int guard = 0;
  // Starting one step early also yields the ticks before the first visible label. With start 0, a
  // step of 200 and a skip of 2, labels fall at -200, 200 and 600, and 0 gets a plain step tick
  // from the inner loop.
  for (double t = first - tickStep; t < end && guard < 100000; ++guard) {
    double labelTime = (t / tickStep) * tickStep;
    // Rounding can leave a tiny remainder where zero is meant, which must not reach the label
    // text.
    if (std::fabs(labelTime) < 1e-11)
      labelTime = 0.0;
    // Each label's position is computed from its time, so the rounding of P cannot add up beyond
    // one label distance.
    const int x = toPixel((labelTime - start) * ppm);
    const juce::String text = DrelUtilities::getFormattedTimeString(labelTime, u, -1);
    const int w = labelWidth(text);
    tickLabels.add(text);
    // A label that would run past either end of the ruler is left out, so
    // that none is drawn in part.
    const int along = vertical ? H : W;
    // A label 20 wide at pixel 12 runs from 2 to 22 and is drawn; at pixel 10 it would start at 0
    // and is left out, though its ticks still appear.
    const int from = vertical && !onTop ? x - (w + 2) / 2 : x - w / 2;
    const int to = from + (vertical && !onTop ? w + 2 : w);
    const bool whole = from > 0 && to <= along;
    if (whole && !vertical) {
      g.drawSingleLineText(text, x - w / 2, onTop ? H - H / 3 : H - 2, juce::Justification::left);
    } else if (whole) {
      juce::AttributedString s;
      s.append(text, rulerFont, colour);
      juce::TextLayout layout;
      const int lw = onTop ? w : w + 2;
      // labelWidth cuts off the fraction, so one extra pixel keeps the text from wrapping.
      layout.createLayout(s, (float)lw + 1.0f);
      // The saved state undoes the rotation at the end of this block; the ticks that follow need
      // unrotated coordinates.
      juce::Graphics::ScopedSaveState save(g);
      const auto rotate = juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi);
      // After the quarter turn the text runs downwards and its height extends to the left of the
      // origin, so the shift names the right edge of the text column.
      if (onTop)
        g.addTransform(rotate.translated((float)(W + 1), (float)(x - w / 2)));
      else
        g.addTransform(rotate.translated(rulerFont.getHeight(), (float)(x - (w + 2) / 2)));
      layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)lw + 1.0f, rulerFont.getHeight()));
    }
    tick(x, 0);
    for (int i = 0; i < k; ++i) {
      // Steps between labels advance by the rounded P and start afresh from the exact position of
      // the next label.
      const int xi = x + i * P;
      tick(xi, 1);
      for (int j = 1; j < sub; ++j)
        tick((int)((double)j * P / n + xi + 0.5), 2);
    }
    const double next = t + kStep;
    if (!(next > t))
      break;
    t = next;
  }
  drawUnitLabel(g, W, H, colour);
}

void EditorDomainRuler::drawUnitLabel(juce::Graphics &g, int W, int H, juce::Colour colour)
{
  const DrelTypes::time_unit_type u = getLabelUnit();
  // This unit has ms labels but shows no unit name; unitText alone would return "ms" for it.
  if (u == DrelTypes::time_unit_ms_unlabelled)
    return;
  const juce::String text = unitText(u);
  const int w = labelWidth(text);
  const bool vertical = owner->isVertical();
  const bool onTop = owner->isDomainRulerOnTop();
  g.setColour(colour);
  g.setFont(unitFont);
  if (!vertical) {
    g.drawSingleLineText(text, 0, onTop ? 6 : H - 2, juce::Justification::left);
    return;
  }
  const int h = (int)unitFont.getHeight();
  juce::AttributedString s;
  s.append(text, unitFont, colour);
  juce::TextLayout layout;
  const int bw = onTop ? w + 2 : w, bh = onTop ? h + 2 : h;
  layout.createLayout(s, (float)bw + 1.0f);
  juce::Graphics::ScopedSaveState save(g);
  const auto rotate = juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi);
  g.addTransform(onTop ? rotate.translated((float)(h / 2 + W), 2.0f)
                       : rotate.translated((float)(h - 1), 2.0f));
  layout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, (float)bw + 1.0f, (float)bh));
  juce::ignoreUnused(H);
}

void EditorDomainRuler::mouseDown(const juce::MouseEvent &e)
{
  dragModeChosen = false;
  // The press position is kept as the fixed point for zooming during the whole drag.
  mouseDownX = e.x;
  mouseDownY = e.y;
  tellListener([](DrelEditorListener &l) { l.doAction("unboundMouseDrag"); });
}

void EditorDomainRuler::mouseDrag(const juce::MouseEvent &e)
{
  if (owner == nullptr)
    return;
  const bool vertical = owner->isVertical();
  // JUCE reports distances from the start of the drag, so the movement of one event is the
  // difference from the last stored values.
  const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
  const int moveX = std::abs(lastDragX - dx), moveY = std::abs(lastDragY - dy);
  const int along = vertical ? moveY : moveX, across = vertical ? moveX : moveY;
  const bool wasZoom = zoomDrag;
  if (!dragModeChosen) {
    // The first event picks the mode, and a tie goes to zooming. Later a change takes at least 6
    // pixels in the other direction within one event, so small wobbles do not switch modes.
    zoomDrag = across >= along;
    dragModeChosen = true;
  } else if (zoomDrag && along >= 6 && along > across) {
    zoomDrag = false;
  } else if (!zoomDrag && across >= 6 && across > along) {
    zoomDrag = true;
  }
  // The owner is told only when the mode changes, not on each event.
  if (zoomDrag && !wasZoom)
    owner->setZooming(true, false);
  else if (!zoomDrag && wasZoom)
    owner->setZooming(false, false);
  const int f = Modifiers::isShiftDown(e.mods) ? 10 : 1;
  const bool onTop = owner->isDomainRulerOnTop();

  if (zoomDrag) {
    int inc;
    if (!vertical)
      inc = onTop ? dy - lastDragY : lastDragY - dy;
    else
      inc = onTop ? lastDragX - dx : dx - lastDragX;
    owner->incrementXZoomFixedPoint(inc * f, vertical ? mouseDownY : mouseDownX);
  } else {
    // The sign is reversed so that the domain follows the pointer: dragging right by 10 gives -10,
    // an earlier start.
    const int delta = ((vertical ? lastDragY - dy : lastDragX - dx)) * f;
    const double ppm = pixelsPerMs();
    // This return leaves the stored distances untouched, so the movement counts in the next event.
    if (!(ppm > 0.0) || !std::isfinite(ppm))
      return;
    const double s0 = owner->getDomainMin(), s1 = owner->getDomainMax();
    double newStart = s0 + (double)(float)delta / ppm;
    // The end is rebuilt from a whole number of pixels. For 0 to 4000 ms at 0.2 pixels per ms and
    // a delta of 10, the new domain is 50 to 4050.
    const int endPixel = toPixel((s1 - s0) * ppm);
    double newEnd = (endPixel + delta) / ppm + s0;
    if (!vertical) {
      if (newStart != s0 && newEnd != s1)
        owner->setDomainBounds(newStart, newEnd);
    } else {
      const double span = newEnd - newStart;
      const double c0 = owner->getHMin(), c1 = owner->getRangeMax();
      // Below zoom 1 the window is larger than the data and must keep covering it. With data 0 to
      // 1000 and a span of 1500, a start dragged to 50 is put back to 0, giving 0 to 1500.
      if (owner->getZoom() < 1.0) {
        if (delta > 0 && newStart > c0) {
          newStart = c0;
          newEnd = c0 + span;
        } else if (delta <= 0 && newEnd < c1) {
          newStart = c1 - span;
          newEnd = c1;
        }
      } else if (newStart < c0) {
        if (delta < 0) {
          // Otherwise the window must not leave the data: a start moving from 100 to -30 stops at
          // a lower bound of 0, while one already below the bound stays where it was.
          newStart = s0 > c0 ? c0 : s0;
          newEnd = newStart + span;
        }
      } else if (newEnd > c1 && delta > 0) {
        newEnd = c1 > s1 ? c1 : s1;
        newStart = newEnd - span;
      }
      if (newStart != s0 && newEnd != s1) {
        owner->setDomainBounds(newStart, newEnd);
        if (!noRepaint)
          repaint();
        owner->containerRefresh(-1, true, true);
        owner->refresh();
      }
    }
    // The transposition follows the limited start, even if the bounds were not changed.
    owner->setTransposition(owner->getHMin() - newStart);
  }
  lastDragX = dx;
  lastDragY = dy;
  tellListener([](DrelEditorListener &l) { l.outputRange(); });
}

void EditorDomainRuler::mouseUp(const juce::MouseEvent &)
{
  // The next drag reports its distances from zero again, so leftovers here would make its first
  // event jump.
  lastDragX = lastDragY = 0;
  mouseDownX = mouseDownY = 0;
  zoomDrag = false;
  dragModeChosen = false;
  if (owner == nullptr)
    return;
  owner->setZooming(false, false);
  owner->refresh();
  tellListener([](DrelEditorListener &l) { l.doAction("infiniteMouseDrag"); });
  setMouseCursor(juce::MouseCursor::NormalCursor);
  tellListener([](DrelEditorListener &l) { l.cursorChanged(juce::MouseCursor::NormalCursor); });
  owner->refresh();
}

void EditorDomainRuler::mouseDoubleClick(const juce::MouseEvent &e)
{
  if (owner == nullptr)
    return;
  // The alt key state is passed on to the owner, and the host is told the range afterwards so that
  // it reads the reset values.
  owner->setDefaultZoom(Modifiers::isAltDown(e.mods));
  tellListener([](DrelEditorListener &l) { l.outputRange(); });
}
