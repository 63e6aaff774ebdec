// DrelEditor: view bounds, coordinate mapping, value and domain ranges,
// buffer lists, depth, zoom rectangle, lasso and the interaction flags.
#include <cmath>
#include <limits>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

namespace {
// A double can be finite and still too large for a float, so 1e300 is refused here just like an
// infinity or a NaN.
bool finiteAsFloat(double v)
{
  return std::isfinite(v) && std::fabs(v) <= (double)std::numeric_limits<float>::max();
}
} // namespace

// ----------------------------------------------------------------- bounds

void DrelEditor::setViewMin(double v)
{
  viewMin = v;
  // The range is kept as an absolute value, so a minimum above the maximum still gives a positive
  // range. It has to be refreshed with each bound because the coordinate mapping divides by it.
  viewRange = std::fabs(viewMax - viewMin);
  boundsUntouched = false;
}

void DrelEditor::setViewMax(double v)
{
  viewMax = v;
  viewRange = std::fabs(viewMax - viewMin);
  boundsUntouched = false;
}

// Besides the view, this stores the pair as the user bounds, which setViewAutoBounds brings back
// when the automatic mode is switched off. setViewMin and setViewMax leave that stored pair alone.
// Bounds equal to the current ones return false before anything is stored.
bool DrelEditor::setViewBounds(double min, double max)
{
  if (min == viewMin && max == viewMax)
    return false;
  viewMin = min;
  viewMax = max;
  viewRange = std::fabs(max - min);
  boundsUntouched = false;
  userMin = min;
  userMax = max;
  userBoundsStored = true;
  return true;
}

bool DrelEditor::setViewBounds(float *, float *, int)
{
  return false;
}

// Takes the first two entries in either order and ignores the rest. The list 5, 2 becomes the view
// 2 to 5, and 3, 3 is widened to 3 to 4 so that the range is not zero. Fewer than two entries
// change nothing.
bool DrelEditor::setViewBounds(juce::Array<double> bounds)
{
  if (bounds.size() < 2)
    return false;
  const double a = bounds[0], b = bounds[1];
  if (a > b)
    return setViewBounds(b, a);
  if (a == b)
    return setViewBounds(a, a + 1.0);
  return setViewBounds(a, b);
}

bool DrelEditor::setViewBoundsToContent()
{
  return false;
}
bool DrelEditor::setViewBoundsDefault()
{
  return false;
}

// The result tells whether the mode changed, not whether the bounds did. Switching to
// autobounds_off puts back the last pair given to setViewBounds, if there has been one; switching
// to another mode leaves the view as it is until init_v_range runs.
bool DrelEditor::setViewAutoBounds(DrelTypes::autobounds_mode mode)
{
  if (mode == autoBounds)
    return false;
  autoBounds = mode;
  if (mode == DrelTypes::autobounds_off && userBoundsStored)
    setViewBounds(userMin, userMax);
  return true;
}

DrelTypes::autobounds_mode DrelEditor::getViewAutoBounds()
{
  return autoBounds;
}
void DrelEditor::setViewNoRepaint(bool b)
{
  noRepaint = b;
}

void DrelEditor::getViewBounds(double *min, double *max)
{
  *min = viewMin;
  *max = viewMax;
}

// The list stays empty in this class, in line with hasMultiViewBounds returning false; the single
// pair of bounds comes from the overload with pointers.
juce::Array<double> DrelEditor::getViewBounds()
{
  return {};
}
bool DrelEditor::hasMultiViewBounds()
{
  return false;
}
bool DrelEditor::hasValidViewBounds()
{
  return true;
}
bool DrelEditor::isMultiView()
{
  return false;
}
bool DrelEditor::incrementViewBounds(int)
{
  return false;
}
bool DrelEditor::scrollViewBounds(int)
{
  return false;
}

void DrelEditor::getMultiViewPixelRangeByMouse(int, int, int *from, int *to)
{
  *from = 0;
  *to = 0;
}

void DrelEditor::getMultiViewValueRangeByMouse(int, int, double *min, double *max)
{
  *min = 0.0;
  *max = 1.0;
}

bool DrelEditor::showCursor()
{
  return true;
}

// ---------------------------------------------------------------- mapping

double DrelEditor::editorGetX(double v)
{
  const double w = getWidth();
  // In a vertical container the values run along x and the domain runs along y; otherwise it is
  // the other way round. With a width of 200, viewMin 10 and viewRange 20, the value 15 lands at 5
  // * 10 = 50 pixels.
  if (container != nullptr && container->isVertical()) {
    const double r = viewRange == 0.0 ? 1.0 : viewRange;
    return (v - viewMin) * (w / r);
  }
  // Without a container the domain is taken as 0 to 1, so the position is simply a fraction of the
  // width.
  const double d = container != nullptr ? container->getDomainRange() : 1.0;
  if (d == 0.0)
    return 0.0;
  const double dmin = container != nullptr ? container->getDomainMin() : 0.0;
  return (v - dmin) * (w / d);
}

double DrelEditor::editorGetY(double v)
{
  const double h = getHeight();
  if (container != nullptr && container->isVertical()) {
    double d = container->getDomainRange();
    if (d == 0.0)
      d = 1.0;
    return (v - container->getDomainMin()) * (h / d);
  }
  const double r = viewRange == 0.0 ? 1.0 : viewRange;
  // Pixels grow downwards while values grow upwards, hence the subtraction from the height. With a
  // height of 100, viewMin 0 and viewRange 10, the value 2 lands at 100 - 20 = 80.
  return h - (v - viewMin) * (h / r);
}

double DrelEditor::editorGetInvX(double x)
{
  const double w = getWidth();
  if (container != nullptr && container->isVertical()) {
    const double r = viewRange == 0.0 ? 1.0 : viewRange;
    double s = w / r;
    // A component without width gives a scale of 0, and the division below would then yield an
    // infinity or a NaN. A scale of 1 keeps the result finite.
    if (s == 0.0)
      s = 1.0;
    return x / s + viewMin;
  }
  double d = container != nullptr ? container->getDomainRange() : 1.0;
  if (d == 0.0)
    d = 1.0;
  double s = w / d;
  if (s == 0.0)
    s = 1.0;
  return x / s + (container != nullptr ? container->getDomainMin() : 0.0);
}

double DrelEditor::editorGetInvY(double y)
{
  const double h = getHeight();
  if (container != nullptr && container->isVertical()) {
    double d = container->getDomainRange();
    if (d == 0.0)
      d = 1.0;
    double s = h / d;
    if (s == 0.0)
      s = 1.0;
    return y / s + container->getDomainMin();
  }
  const double r = viewRange == 0.0 ? 1.0 : viewRange;
  double s = h / r;
  if (s == 0.0)
    s = 1.0;
  // Undoes the flip of editorGetY: with a height of 100 and a range of 10 from 0, pixel 80 gives
  // (100 - 80) / 10 = 2.
  return (h - y) / s + viewMin;
}

double DrelEditor::editorGetInvYInRange(double, double, double, int, int)
{
  return 0.0;
}
double DrelEditor::editorGetInvXInRange(double, double, double, int, int)
{
  return 0.0;
}
double DrelEditor::editorGetInvXIndex(double)
{
  return -1.0;
}

// ----------------------------------------------------------------- ranges

void DrelEditor::init_v_range(bool flag)
{
  init_v_range(flag, autoBounds);
}

void DrelEditor::init_v_range(bool flag, DrelTypes::autobounds_mode mode)
{
  // The extremes start reversed so that a first real value replaces them. If no buffer object is
  // found they stay as they are, and the finiteAsFloat tests further down turn them into 0 and 1,
  // since neither fits a float.
  double min = std::numeric_limits<double>::max();
  double max = -std::numeric_limits<double>::max();
  _drel_guiInterface *t = table();
  // When getAllBuffersVisible is false the range comes from the object itself; otherwise it is
  // joined over the listed buffers. Two buffers spanning -1 to 3 and 0 to 7 give -1 to 7.
  if (!getAllBuffersVisible()) {
    init_v_range(flag, object, &min, &max);
  } else {
    juce::Array<int> indices;
    if (allBuffersListed) {
      const int n =
          t != nullptr && t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
      for (int i = 0; i < n; ++i)
        indices.add(i);
    } else {
      indices = visibleBufferIndices;
    }
    if (indices.isEmpty()) {
      min = 0.0;
      max = 1.0;
    }
    for (int k = 0; k < indices.size(); ++k) {
      void *b = t != nullptr && t->get_buffer_object != nullptr
                    ? t->get_buffer_object(object, data, indices[k])
                    : nullptr;
      if (b == nullptr)
        continue;
      double bmin = std::numeric_limits<double>::max();
      double bmax = -std::numeric_limits<double>::max();
      init_v_range(flag, b, &bmin, &bmax);
      if (bmax > max || k == 0)
        max = bmax;
      if (bmin < min || k == 0)
        min = bmin;
    }
  }
  if (!finiteAsFloat(min))
    min = 0.0;
  if (!finiteAsFloat(max))
    max = 1.0;
  // The defaults are recorded in every mode, and without the widening that the view gets for a
  // flat range.
  defaultMin = min;
  defaultMax = max;
  // The view follows the data in the modes above 0. It is written directly rather than through
  // setViewBounds, which would overwrite the stored user bounds. Data that is constant at 4 gives
  // a view from 4 to 5, so the range is never zero for ordinary values.
  if (mode > 0) {
    viewMin = min;
    viewMax = max == min ? max + 1.0 : max;
    viewRange = std::fabs(viewMax - viewMin);
  }
}

// Works out the full domain, from the object alone or from the listed buffers. Length and start
// are searched separately and may come from different buffers: starts 5 and 0 with lengths 20 and
// 10 give start 0 and length 20.
void DrelEditor::initOriginalLength(bool retain)
{
  _drel_guiInterface *t = table();
  if (!getAllBuffersVisible()) {
    double length = 0.0, start = 0.0;
    if (object != nullptr)
      initOriginalLength(retain, object, &length, &start);
    fullDomainLength = length;
    fullDomainStart = start;
    return;
  }
  juce::Array<int> indices;
  if (allBuffersListed) {
    const int n =
        t != nullptr && t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
    for (int i = 0; i < n; ++i)
      indices.add(i);
  } else {
    indices = visibleBufferIndices;
  }
  bool any = false;
  double length = 0.0, start = 0.0;
  for (int i : indices) {
    void *b = t != nullptr && t->get_buffer_object != nullptr
                  ? t->get_buffer_object(object, data, i)
                  : nullptr;
    // Null and empty buffers must not take part, as their zero length and start would distort the
    // result. If none is left, the domain falls back to length 1 from 0.
    if (b == nullptr || getSize(b) < 1)
      continue;
    double l = 0.0, s = 0.0;
    initOriginalLength(retain, b, &l, &s);
    if (!any || l > length)
      length = l;
    if (!any || s < start)
      start = s;
    any = true;
  }
  fullDomainLength = any ? length : 1.0;
  fullDomainStart = any ? start : 0.0;
}

// ------------------------------------------------------------ lists, depth

void DrelEditor::setDepth(juce::Array<double> list)
{
  depthMin.clear();
  depthMax.clear();
  // The list holds pairs of minimum and maximum, one pair for each column. The list 0, 1, 2, 5
  // gives the minima 0, 2 and the maxima 1, 5. An odd last entry is dropped, and pairs beyond
  // columnCount are ignored.
  for (int k = 0; 2 * k + 1 < list.size() && k < columnCount; ++k) {
    depthMin.add(list[2 * k]);
    depthMax.add(list[2 * k + 1]);
  }
}

bool DrelEditor::getAllBuffersVisible()
{
  return allBuffersVisible;
}

bool DrelEditor::setAllBuffersVisible(bool b)
{
  if (b == allBuffersVisible)
    return false;
  allBuffersVisible = b;
  // The number of buffers may have changed since the list was built, so a list that stands for all
  // of them is rebuilt when it comes into use.
  if (b && allBuffersListed)
    setVisibleBufferIndices(true, visibleBufferIndices);
  markChainStale(true);
  return true;
}

juce::Array<int> DrelEditor::getVisibleBufferIndices()
{
  return visibleBufferIndices;
}
juce::Array<int> DrelEditor::getInactiveBufferIndices()
{
  return inactiveBufferIndices;
}
int DrelEditor::getVisibleBuffer(int index)
{
  return index;
}

void DrelEditor::setVisibleBufferIndices(bool all, juce::Array<int> list)
{
  _drel_guiInterface *t = table();
  const int n =
      t != nullptr && t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
  allBuffersListed = all;
  if (all) {
    visibleBufferIndices.clear();
    for (int i = 0; i < n; ++i)
      visibleBufferIndices.add(i);
  } else {
    juce::Array<int> valid;
    // Indices outside 0 to n - 1 and duplicates are dropped. If nothing remains, the former list
    // stays in place, although allBuffersListed is already false by then.
    for (int i : list)
      if (i >= 0 && i < n)
        valid.addIfNotAlreadyThere(i);
    if (!valid.isEmpty())
      visibleBufferIndices = valid;
  }
  resized();
  markChainStale(true);
}

void DrelEditor::setInactiveBufferIndices(bool all, juce::Array<int> list)
{
  _drel_guiInterface *t = table();
  const int n =
      t != nullptr && t->get_num_buffers != nullptr ? t->get_num_buffers(object, data) : 0;
  // Unlike the visible list, this one is cleared first, so an empty or wholly invalid list leaves
  // no buffer inactive.
  inactiveBufferIndices.clear();
  if (all) {
    for (int i = 0; i < n; ++i)
      inactiveBufferIndices.add(i);
  } else {
    for (int i : list)
      if (i >= 0 && i < n)
        inactiveBufferIndices.addIfNotAlreadyThere(i);
  }
  resized();
  markChainStale(true);
  backgroundDirty = true;
}

bool DrelEditor::setHideWhenNotForemost(bool b)
{
  if (b == hideWhenNotForemost)
    return false;
  hideWhenNotForemost = b;
  return true;
}

bool DrelEditor::getHideWhenNotForemost()
{
  return hideWhenNotForemost;
}

// ------------------------------------------------- zoom rectangle and lasso

void DrelEditor::startZoomRect(int x, int y, int w, int h)
{
  zoomRectActive = true;
  zoomRect[0] = x;
  zoomRect[1] = y;
  zoomRect[2] = w;
  zoomRect[3] = h;
}

bool DrelEditor::isZoomRect()
{
  return zoomRectActive;
}

// Accepts a rectangle dragged in any direction and stores it with positive sides. With x 50 and w
// -20 the stored left edge is 30 and the width 20. A zero side becomes 1, so the rectangle never
// collapses.
void DrelEditor::setZoomRect(int x, int y, int w, int h)
{
  if (w == 0)
    w = 1;
  if (h == 0)
    h = 1;
  zoomRect[0] = x + juce::jmin(w, 0);
  zoomRect[1] = y + juce::jmin(h, 0);
  zoomRect[2] = std::abs(w);
  zoomRect[3] = std::abs(h);
}

void DrelEditor::endZoomRect()
{
  const int x = zoomRect[0], y = zoomRect[1], w = zoomRect[2], h = zoomRect[3];
  // The zoom applies to the value axis alone, which is x in a vertical container and y otherwise.
  // On y the bottom edge y + h has the smaller value, so it is passed as the minimum.
  if (container != nullptr && container->isVertical())
    setViewBounds(editorGetInvX(x), editorGetInvX(x + w));
  else
    setViewBounds(editorGetInvY(y + h), editorGetInvY(y));
  // An origin of -1 with no extent marks the idle rectangle; the bounds have to be taken from it
  // before this reset.
  zoomRect[0] = -1;
  zoomRect[1] = -1;
  zoomRect[2] = 0;
  zoomRect[3] = 0;
  zoomRectActive = false;
}

juce::Rectangle<int> DrelEditor::getZoomRect()
{
  return {zoomRect[0], zoomRect[1], zoomRect[2], zoomRect[3]};
}

void DrelEditor::startLazoSelection(int x, int y)
{
  lassoActive = true;
  lassoPath.clear();
  lassoPath.startNewSubPath((float)x, (float)y);
}

// The point added is the start position plus the drag offset: 10, 20 dragged by 5, -3 adds 15, 17.
// startLazoSelection must have opened the path before.
void DrelEditor::extendLazoSelection(int x, int y, int dx, int dy)
{
  lassoPath.lineTo((float)(x + dx), (float)(y + dy));
}

void DrelEditor::endLazoSelection(bool add)
{
  // The path is closed before it is handed over, so selectInPath receives a complete outline. In
  // this class selectInPath does nothing.
  lassoPath.closeSubPath();
  selectInPath(lassoPath, add);
  lassoActive = false;
  markChainStale(false);
}

void DrelEditor::selectInPath(juce::Path, bool) {}

// ------------------------------------------------------ interaction flags

bool DrelEditor::clickOnData(int, int)
{
  return false;
}

void DrelEditor::selectAndMove(int x, int y, int dx, int dy, bool shift, bool command)
{
  startDragging(x, y, dx, dy, shift, command);
}

bool DrelEditor::isSelecting()
{
  return selecting;
}
bool DrelEditor::isSelectingRegion()
{
  return selectingRegion;
}
bool DrelEditor::isMovingSelection()
{
  return movingSelection;
}
bool DrelEditor::isDrawing()
{
  return drawing;
}
void DrelEditor::setSelectingRegion(bool b)
{
  selectingRegion = b;
}

void DrelEditor::moveToSelection(int x, int y, int dx, int dy, bool shift, bool command)
{
  dragSelection(x, y, dx, dy, shift, command);
}

void DrelEditor::endContinousEditing()
{
  endMovingSelection();
}
void DrelEditor::endDrawing()
{
  drawing = false;
}
bool DrelEditor::changePosition(int, int, bool)
{
  return false;
}
DrelEditor *DrelEditor::getInnerEditor()
{
  return nullptr;
}
void DrelEditor::showNext() {}
void DrelEditor::showPrevious() {}

// The name is ignored here, and the call goes to the selection without a name; setSelection below
// does the same.
juce::Array<int> DrelEditor::getSelection(juce::String)
{
  return getSelection();
}

void DrelEditor::setSelection(juce::Array<int> selection, bool notify, juce::String)
{
  juce::Array<int> copy(selection);
  setSelection(copy, notify);
}

bool DrelEditor::selectionAsRange()
{
  return false;
}
int DrelEditor::hasSelectionBounds()
{
  return 1;
}
