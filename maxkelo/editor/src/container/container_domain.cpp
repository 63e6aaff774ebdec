// EditorContainer: scrolling and zooming the shown domain, the original
// domain record and the region selection.
#include <cmath>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_domain_scrollbar.h"
#include "keloeditor/container/editor_tabbed_container.h"

namespace {
// The zoom floor, as single precision stores it.
const double minimumZoom = (double)0.01f;
} // namespace

// Reports the domain as stored, so domainMin and domainMax must both be updated before the call.
void EditorContainer::tellDomainChanged()
{
  if (!listenerMuted && listener != nullptr)
    listener->domainChanged(domainMin, domainMax);
}

void EditorContainer::domainRefresh(bool updateScrollbar)
{
  // Skipped when the scroll bar itself caused the change, so that it is not moved again by its own
  // message.
  if (updateScrollbar && domainScrollbar != nullptr && domainScrollbarVisible)
    domainScrollbar->update();
  // The offscreen images show positions in the old domain, so they are renewed before the views
  // refresh and the repaint is asked for.
  initHighlightOffscreen();
  if (cursorVisible && !cursorTemporaryInvisible)
    initCursorOffscreen();
  containerRefresh(-1, true, false);
  repaintUnlessSuppressed();
}

void EditorContainer::scrollBarMoved(double x, bool fromScrollBar)
{
  if (editors.isEmpty())
    return;
  // Scrolling keeps the width: with hMin 0 and a range of 10, x = 5 shows 5 to 15 and sets the
  // transposition to -5.
  transposition = hMin - x;
  const double min = x, max = x + domainRange;
  // An unchanged position ends here, so the listener is not told twice.
  if (min == domainMin && max == domainMax)
    return;
  domainMin = min;
  domainMax = max;
  domainRange = std::fabs(max - min);
  tellDomainChanged();
  domainRefresh(!fromScrollBar);
}

void EditorContainer::ZoomChanged(double)
{
  // The argument is ignored; the views are simply refreshed.
  containerRefresh(-1, true, false);
}

void EditorContainer::incrementXZoom(int n)
{
  // Each unit of n changes the zoom by 1/500 of itself, so 50 units take 1.0 to 1.1. The floor
  // keeps the zoom above zero, because the shown width is range / zoom. The left edge stays and
  // the right one moves.
  zoom = juce::jmax(minimumZoom, zoom + n * zoom / 500.0);
  const double max = domainMin + range / zoom;
  if (max == domainMax)
    return;
  domainMax = max;
  domainRange = std::fabs(domainMax - domainMin);
  tellDomainChanged();
  domainRefresh(true);
}

void EditorContainer::incrementXZoomFixedPoint(int n, int px)
{
  if (editors.isEmpty() || editors[0] == nullptr)
    return;
  DrelEditor *v = editors[0];
  auto map = [this, v](int p) { return isVertical() ? v->editorGetInvY(p) : v->editorGetInvX(p); };
  // The domain position under the pixel, read before anything changes; the steps below bring it
  // back to the same pixel.
  const double p = map(px);
  zoom = zoom + n * zoom / 500.0;
  // Half the change in width, taken off both sides. With range 100, domain 0 to 50 and zoom 2
  // going to 2.5, the width falls to 40, half is -5 and the domain becomes 5 to 45.
  const double half = (range / zoom - domainRange) * 0.5;
  domainMin -= half;
  domainMax += half;
  domainRange = std::fabs(domainMax - domainMin);
  tellDomainChanged();
  // How far the point drifted, measured in the new domain. In that example a pixel a quarter of
  // the way in went from 12.5 to 15, so s is 2.5 and the domain ends at 2.5 to 42.5, with 12.5
  // back under the pixel. The listener hears both the interim and the final domain.
  const double s = map(px) - p;
  domainMin -= s;
  domainMax -= s;
  domainRange = std::fabs(domainMax - domainMin);
  tellDomainChanged();
  transposition = hMin - domainMin;
  domainRefresh(true);
}

void EditorContainer::incrementXTransposition(int px)
{
  if (editors.isEmpty() || editors[0] == nullptr)
    return;
  DrelEditor *v = editors[0];
  transposition = v->editorGetInvX(px + (int)v->editorGetX(transposition));
}

void EditorContainer::setZoom(double z)
{
  if (z == zoom)
    return;
  // A zoom of 0 or below is stored as the floor. The domain bounds are not changed here, unlike in
  // incrementXZoom.
  zoom = juce::jmax(minimumZoom, z);
  initHighlightOffscreen();
  if (cursorVisible && !cursorTemporaryInvisible)
    initCursorOffscreen();
  containerRefresh(-1, true, false);
}

bool EditorContainer::setDefaultZoom(bool fitForemost)
{
  // Returns false when there is nothing to undo, and then the foremost view is not fitted either.
  if (zoom == 1.0 && transposition == 0.0)
    return false;
  zoom = 1.0;
  transposition = 0.0;
  domainMin = hMin;
  domainMax = rangeMax;
  domainRange = std::fabs(rangeMax - hMin);
  tellDomainChanged();
  domainRefresh(true);
  if (fitForemost && foremost >= 0 && foremost < editors.size() && editors[foremost] != nullptr) {
    DrelEditor *v = editors[foremost];
    // A view that sets its own value bounds, or has no range ruler, is not fitted; the result is
    // still true, because the domain was reset.
    if (v->isRangeRulerEnabled() && v->getViewAutoBounds() == DrelTypes::autobounds_off)
      setViewBoundsToContent(foremost);
  }
  return true;
}

void EditorContainer::setBoundsToContent()
{
  for (DrelEditor *v : editors)
    if (v != nullptr)
      v->setViewBoundsToContent();
  initHighlightOffscreen();
  if (alignViewBoundsMode == 1)
    alignViewBounds(true);
  initHighlightOffscreen();
  containerRefresh(-1, true, true);
}

void EditorContainer::setZooming(bool a, bool b)
{
  zooming = a;
  zoomingSecond = b;
  containerRefresh(-1, true, false);
  repaintUnlessSuppressed();
}

void EditorContainer::setOriginalDomainBounds(double min, double max)
{
  originalDomainMin = min;
  originalDomainMax = max;
  // Keeps its sign, whereas domainRange is stored as an absolute value.
  originalDomainRange = max - min;
}

// -------------------------------------------------------- region selection

void EditorContainer::startRegionSelection(double x, bool extend)
{
  regionExtend = false;
  regionLastLength = 0.0;
  // Extending moves the nearer edge to x. For a region of 10 to 20, x = 5 or 13 moves the start
  // and x = 17 moves the end. Fractions are dropped in the comparison, and a tie such as 15 goes
  // to the end.
  if (extend && regionStart != regionEnd) {
    regionExtend = true;
    if (x < regionStart) {
      regionStart = x;
      regionState = 0;
    } else if (x > regionEnd) {
      regionEnd = x;
      regionState = 2;
    } else if ((long long)(x - regionStart) < (long long)(regionEnd - x)) {
      regionStart = x;
      regionState = 0;
    } else {
      regionEnd = x;
      regionState = 2;
    }
  } else if (extend) {
    // There is no width to extend, so the region begins afresh at x with regionExtend still false.
    regionStart = regionEnd = x;
    regionState = 0;
  } else {
    deselectRegion();
    regionStart = regionEnd = x;
    regionState = 2;
  }
  regionSelected = true;
}

void EditorContainer::setRegionSelection(double a, double b)
{
  // The signed drag length, from the anchor a to the moving point b. Comparing it with the
  // previous length tells whether the drag grows or turns back. regionState remembers the edge
  // last moved: 0 and 1 stand for the start, 2 and 3 for the end.
  const double d = b - a;
  const double old = regionLastLength;
  regionSelected = true;
  regionLastLength = d;
  const bool X = regionExtend;
  // Keeps a start edge from going below zero in the branches that use it, so a drag to -3 gives 0.
  auto plus = [](double v) { return v < 0.0 ? 0.0 : v; };
  double &start = regionStart;
  double &end = regionEnd;
  int &state = regionState;
  // Growing to the right. A new selection at 10 is in state 2, so dragging to 14 moves the end and
  // gives 10 to 14.
  if (d > 0.0 && d >= old) {
    switch (state) {
    case 0:
      if (!X) {
        state = 2;
        end = b;
      } else if (b > end) {
        // The start was dragged past the end, so the edges swap roles: 10 to 20 with b at 25
        // becomes 20 to 25, and from then on the end follows.
        start = end;
        state = 2;
        end = b;
      } else {
        start = b;
      }
      break;
    case 1:
      state = 0;
      start = X ? b : a;
      break;
    case 2:
      end = b;
      break;
    case 3:
      state = 2;
      end = b;
      break;
    default:
      start = a;
      end = b;
      break;
    }
  } else if (d < 0.0 && d <= old) {
    // Growing to the left. After a drag from 10 to 14 and back to 10, the region is empty in state
    // 3; moving on to 8 makes the start follow and gives 8 to 10.
    if (state == 0 && X) {
      state = 1;
      start = plus(b);
    } else if ((state == 2 || state == 3) && X) {
      state = 3;
      if (start == end) {
        state = 1;
        start = plus(b);
      } else if (start > b) {
        // The end was dragged below the start, so the old start becomes the end: 10 to 20 with b
        // at 7 gives 7 to 10.
        end = start;
        state = 1;
        start = plus(b);
      } else {
        end = b;
      }
    } else if (start == end) {
      state = 1;
      start = plus(b);
    } else if (state == 0) {
      start = b;
    } else if (state == 1) {
      start = plus(b);
    } else if (state == 2) {
      end = b;
    } else if (state == 3) {
      state = 1;
      start = plus(b);
    } else {
      start = b;
      end = b;
    }
  } else if (d < 0.0) {
    // Still left of the anchor but turning back towards it.
    switch (state) {
    case 0:
      if (X && b > end) {
        start = end;
        state = 2;
        end = b;
      } else {
        start = b;
      }
      break;
    case 1:
      state = 0;
      start = b;
      break;
    case 2:
    case 3:
      end = b;
      break;
    default:
      start = b;
      end = b;
      break;
    }
  } else {
    // Right of the anchor and shrinking, or exactly on it with a length of zero.
    switch (state) {
    case 0:
      state = 1;
      start = X ? plus(b) : plus(a);
      break;
    case 1:
      start = X ? plus(b) : plus(a);
      break;
    case 2:
      state = 3;
      end = b;
      break;
    case 3:
      if (X && start > b) {
        end = start;
        state = 1;
        start = plus(b);
      } else {
        end = b;
      }
      break;
    default:
      start = a;
      end = b;
      break;
    }
  }
  // The listener receives the region at each step of the drag, not just when it finishes.
  endSelectionRegion();
  repaintUnlessSuppressed();
}

void EditorContainer::endSelectionRegion()
{
  if (listenerMuted || listener == nullptr)
    return;
  // The message is the word "region" followed by the two edges, for instance region 2.5 7.
  EditorAtom atoms[3];
  atoms[0].kind = 2;
  atoms[0].text = "region";
  atoms[1].kind = 0;
  atoms[1].value = regionStart;
  atoms[2].kind = 0;
  atoms[2].value = regionEnd;
  listener->outputAtoms(3, atoms);
}

void EditorContainer::setRegionSelectionBounds(double s, double e)
{
  regionStart = s;
  regionEnd = e;
  // Stored so that a following setRegionSelection compares its length with these bounds. The
  // listener is not told.
  regionLastLength = e - s;
  regionSelected = true;
  repaintUnlessSuppressed();
}

void EditorContainer::getRegionSelectionBounds(double *s, double *e)
{
  *s = regionStart;
  *e = regionEnd;
}

void EditorContainer::deselectRegion()
{
  if (!regionSelected)
    return;
  // Equal edges also make a later extending start treat the region as empty. No repaint or message
  // is sent from here.
  regionStart = regionEnd = 0.0;
  regionSelected = false;
}

bool EditorContainer::doRegionSelection(juce::Component *view)
{
  if (!regionSelected)
    return false;
  auto *v = dynamic_cast<DrelEditor *>(view);
  const bool stacked = layout == DrelTypes::layout_superposed ||
                       ((layout == DrelTypes::layout_mixed_juxtaposed ||
                         layout == DrelTypes::layout_mixed_superposed ||
                         layout == DrelTypes::layout_mixed_juxtaposed_last) &&
                        v != nullptr && v->getMixedLayoutGroup() == "superposed");
  // A stacked view takes part only while its tab is selected, since the others are covered; views
  // side by side all take part.
  if (stacked && tabbedContainer != nullptr)
    return tabbedContainer->isSelected(view);
  return true;
}
