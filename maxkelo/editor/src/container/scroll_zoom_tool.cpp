// The scroll-and-zoom tool: a drag pans the domain and the value bounds; a
// command drag (or a second touch) zooms; a shift drag draws a zoom
// rectangle; a double click restores the default zoom; the wheel scrolls.
#include <cstdlib>

#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/container/editor_tools.h"

using Mods = DrelUtilities::Modifiers;

namespace {
// An index outside the array reads as 0, so a finger with no stored distance or position counts as
// not having moved.
int at(const juce::Array<int> &a, int i)
{
  return i >= 0 && i < a.size() ? a.getUnchecked(i) : 0;
}
// Grows the array with zeros until slot i exists: put(a, 2, 7) on an empty array leaves 0, 0, 7.
// The index must not be negative, which the callers check before they store a touch.
void put(juce::Array<int> &a, int i, int v)
{
  while (a.size() <= i)
    a.add(0);
  a.set(i, v);
}
} // namespace

void ScrollZoomTool::setCursor(DrelEditor *ed, juce::MouseCursor::StandardCursorType type)
{
  ed->setMouseCursor(type);
  if (listenerActive() && owner() != nullptr)
    owner()->cursorChanged(type);
}

void ScrollZoomTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  // Kept for the whole gesture: mouseDrag changes the bounds of this view, and mouseUp puts the
  // index back to -1.
  viewIndex = container->getIndexOfView(ed);
  result = 0;
  container->setForemost(container->getIndexOfView(ed));
  zoomingGesture = false;
  foremostByMouse(ed, e.x, e.y);
  if (e.source.isMouse()) {
    if (Mods::isCommandDown(e.mods)) {
      zoomingGesture = true;
      listener->setZooming(true, false);
      // The pixel on the domain axis where the drag began. Each zoom step of this drag passes the
      // same pixel, so the zoom stays anchored there while the pointer moves.
      fixedPoint = container->isVertical() ? e.y : e.x;
    } else if (Mods::isShiftDown(e.mods)) {
      ed->startZoomRect(e.getMouseDownX(), e.getMouseDownY(), e.getDistanceFromDragStartX(),
                        e.getDistanceFromDragStartY());
    } else {
      setCursor(ed, juce::MouseCursor::DraggingHandCursor);
    }
  } else {
    const int index = e.source.getIndex();
    if (index >= 0) {
      put(touchDownX, index, e.getMouseDownX());
      put(touchDownY, index, e.getMouseDownY());
    }
    // The first finger finds 0 and goes on to pan; the second finds 1 and turns the gesture into a
    // zoom, leaving the count at 2.
    if (touchCount++ > 0) {
      zoomingGesture = true;
      listener->setZooming(true, false);
    }
  }
  container->refresh();
  result = 1;
  outputPlainMouse(DrelTypes::mouse_down, ed, e);
}

// Chooses between domain zoom and value zoom once per gesture, from the larger distance, and then
// holds to it so that a wavering drag doesn't switch halfway. In a horizontal container dx = 3, dy
// = -8 sets zoomAcross and shows the up-down cursor. Equal distances, such as 0 and 0 at the
// start, leave the choice to a later event.
void ScrollZoomTool::decideAxis(DrelEditor *ed, int dx, int dy)
{
  if (axisDecided || dx == dy)
    return;
  const bool vertical = container->isVertical();
  zoomAcross = vertical ? std::abs(dx) > std::abs(dy) : std::abs(dy) > std::abs(dx);
  const bool horizontalMotion = vertical ? zoomAcross : !zoomAcross;
  setCursor(ed, horizontalMotion ? juce::MouseCursor::LeftRightResizeCursor
                                 : juce::MouseCursor::UpDownResizeCursor);
  axisDecided = true;
}

// Moves both value bounds by `pixels` on the value axis (pan) or the lower by
// +pixels and the upper by -pixels (symmetric zoom).
void ScrollZoomTool::moveValueBounds(DrelEditor *ed, int pixels, bool pan)
{
  double vmin = 0.0, vmax = 1.0;
  ed->getViewBounds(&vmin, &vmax);
  // With the bounds at pixels 200 and 0 and pixels = 5, a pan gives 195 and -5, keeping the span,
  // while a zoom gives 205 and -5, which widens it by 10.
  const int pmin = (int)valueToPixel(ed, vmin) + (pan ? -pixels : pixels);
  const int pmax = (int)valueToPixel(ed, vmax) - pixels;
  const double nmin = pixelToValue(ed, pmin), nmax = pixelToValue(ed, pmax);
  // If either bound comes back unchanged nothing is written, so the two bounds move together or
  // not at all.
  if (nmin == vmin || nmax == vmax)
    return;
  container->setViewBounds(viewIndex, nmin, nmax);
  if (pan && listenerActive() && owner() != nullptr)
    owner()->outputProperty(viewIndex, "bounds");
}

void ScrollZoomTool::mouseDrag(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  const bool vertical = container->isVertical();
  const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
  const int along = vertical ? dy : dx, across = vertical ? dx : dy;
  const int m = Mods::isShiftDown(e.mods) ? 10 : 1;
  if (!zoomingGesture && ed->isZoomRect()) {
    ed->setZoomRect(e.getMouseDownX(), e.getMouseDownY(), dx, dy);
    result = 1;
  } else if (!zoomingGesture) {
    // The event reports the distance from the start of the drag, so the last one is subtracted to
    // get this event's step: distances of 4 and then 10 scroll by 4 and 6.
    const int delta = along - lastAlong;
    lastAlong = along;
    const int previousAcross = lastAcross;
    lastAcross = across;
    // Subtracting the value at pixel 0 leaves a length in domain units that doesn't depend on
    // where the view is scrolled. The shift factor of 10 applies to this scroll but not to the pan
    // of the value bounds.
    const double w = ed->editorGetInvX(std::abs(m * delta)) - ed->editorGetInvX(0.0);
    const double s = container->getVisibleMin();
    listener->scrollBarMoved(delta > 0 ? s - w : s + w, false);
    if (across != previousAcross)
      moveValueBounds(ed, across - previousAcross, true);
  } else if (e.source.isMouse()) {
    decideAxis(ed, dx, dy);
    if (zoomAcross) {
      // Last minus current makes the steps positive when the pointer moves up in a horizontal
      // container: from 0 to -6 gives 6 steps, or 60 with shift held.
      listener->incrementXZoomFixedPoint((lastAcross - across) * m, fixedPoint);
      lastAcross = across;
    } else {
      const int delta = along - lastAlong;
      lastAlong = along;
      if (ed->isMultiView())
        container->incrementViewBounds(viewIndex, delta);
      else
        moveValueBounds(ed, delta, false);
    }
  } else {
    const int index = e.source.getIndex();
    const int mt = touchCount >= 3 ? 10 : 1;
    if (index >= 0) {
      put(touchDistX, index, dx);
      put(touchDistY, index, dy);
    }
    decideAxis(ed, at(touchDistX, index), at(touchDistY, index));
    // The finger with the highest index drives the zoom, index 1 when two are down. Acting on
    // every finger's events would apply one gesture several times over.
    if (index == touchCount - 1) {
      const int tAlong = vertical ? at(touchDistY, index) : at(touchDistX, index);
      const int tAcross = vertical ? at(touchDistX, index) : at(touchDistY, index);
      if (zoomAcross) {
        const int point = vertical ? at(touchDownY, index) : at(touchDownX, index);
        listener->incrementXZoomFixedPoint((lastAlong - tAcross) * mt, point);
        // In a touch zoom lastAlong holds the last distance on whichever axis was chosen, here the
        // across one.
        lastAlong = tAcross;
      } else {
        const int delta = tAlong - lastAlong;
        lastAlong = tAlong;
        const double w = ed->editorGetInvX(std::abs(mt * delta)) - ed->editorGetInvX(0.0);
        const double s = container->getVisibleMin(), t = container->getVisibleMax();
        const double r = container->getRangeMax();
        // The new start is kept inside the content. With a visible range of 20 to 80, a maximum of
        // 100 and w = 30, the end would reach 110, so the start becomes 20 + (100 - 80) = 40 and
        // the view ends at 100.
        double start;
        if (delta > 0)
          start = juce::jmax(s - w, 0.0);
        else
          start = t + w > r ? s + (r - t) : s + w;
        listener->scrollBarMoved(start, false);
      }
    }
  }
  if (listenerActive() && owner() != nullptr)
    owner()->outputRange();
  container->refresh();
  result = 1;
  outputPlainMouse(DrelTypes::mouse_drag, ed, e);
}

void ScrollZoomTool::mouseUp(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  const bool vertical = container->isVertical();
  if (zoomingGesture) {
    zoomingGesture = false;
    listener->setZooming(false, false);
    if (!e.source.isMouse()) {
      touchCount = 0;
      touchDownX.clear();
      touchDownY.clear();
      touchDistX.clear();
      touchDistY.clear();
    }
  } else if (ed->isZoomRect()) {
    // The corners are turned into values before setDomainBounds below changes the domain that
    // pixels map to. In a vertical container x is the value axis and y the domain axis, so the two
    // pairs swap.
    const juce::Rectangle<int> r = ed->getZoomRect();
    const double valueFar =
        vertical ? ed->editorGetInvX(r.getRight()) : ed->editorGetInvY(r.getBottom());
    const double valueNear = vertical ? ed->editorGetInvX(r.getX()) : ed->editorGetInvY(r.getY());
    const double d0 = vertical ? ed->editorGetInvY(r.getY()) : ed->editorGetInvX(r.getX());
    const double d1 = vertical ? ed->editorGetInvY(r.getBottom()) : ed->editorGetInvX(r.getRight());
    auto stacked = [this](DrelEditor *v) {
      return container->isLayoutSuperposed() || container->isLayoutEditorForBuffers() ||
             ((container->isLayoutMixedJuxtaposed() || container->isLayoutMixedSuperposed()) &&
              v->getMixedLayoutGroup() == "superposed");
    };
    if (stacked(ed)) {
      // The view that holds the rectangle applies it through endZoomRect; the other visible
      // stacked views are given the same value bounds, so the views drawn over each other keep one
      // scale.
      for (int i = 0; i < container->getNumEditors(); ++i) {
        auto *v = dynamic_cast<DrelEditor *>(container->getEditorComponent(i));
        if (v == nullptr)
          continue;
        if (v == ed)
          v->endZoomRect();
        else if (stacked(v) && v->getViewVisible())
          v->setViewBounds(valueFar, valueNear);
      }
    } else {
      ed->endZoomRect();
    }
    container->setDomainBounds(d0, d1);
    result = 1;
  }
  // Cleared after every kind of gesture, because the next drag measures its steps from lastAlong
  // and lastAcross and must choose its axis afresh.
  zoomAcross = false;
  axisDecided = false;
  lastAlong = lastAcross = fixedPoint = 0;
  viewIndex = -1;
  touchCount = 0;
  setCursor(ed, juce::MouseCursor::NormalCursor);
  container->refresh();
  result = 1;
}

void ScrollZoomTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  // Input that is neither mouse nor touch, such as a pen, is ignored.
  if (ed == nullptr || !(e.source.isMouse() || e.source.isTouch()))
    return;
  result = 0;
  listener->setDefaultZoom(Mods::isAltDown(e.mods));
  listener->setBoundsToContent();
  if (listenerActive() && owner() != nullptr)
    owner()->outputRange();
  result = 1;
}

void ScrollZoomTool::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
  if (DrelEditor *ed = editorOf(e))
    wheelScroll(ed, e, w, true);
}

EditorTool *createScrollZoomTool(DrelContainer *c, EditorToolListener *l)
{
  return new ScrollZoomTool(c, l);
}
