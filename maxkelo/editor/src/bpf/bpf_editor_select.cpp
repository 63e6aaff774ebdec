// BpfEditor: the selection and its time range, the hit test, the press and
// the rubber band of the mouse tools, and the lasso.
#include "bpf_common.h"
#include "keloeditor/bpf/bpf_editor.h"

using namespace bpfdetail;

// Keeps the selection in two forms that must agree: a sorted list of point indices, and a time
// range from selStart to selEnd. bpfSelectInRange goes from the range to the points, and
// updateSelectionRect from the points to the range. A mouse selection starts in startDragging,
// grows in setSelectionRect, which moves only the range, and picks its points in endSelecting.
// Code that reads the table on a mouse event retains it first and releases it afterwards. The list
// must stay sorted, since lookups and the range rely on its order.
void BpfEditor::setSelection(juce::Array<int> list, bool asRanges)
{
  selection = selectionFrom(list, asRanges, count(object));
  if (!noRepaint)
    repaint();
}

juce::Range<double> BpfEditor::getSelectionBounds()
{
  return selectionRange(selStart, selEnd, pasteCursor);
}

// A positive duration also selects the points inside the range. A duration of 0 leaves the
// selected points alone and places the paste cursor at start.
void BpfEditor::setSelectionBounds(double start, double duration)
{
  selStart = start;
  selEnd = start + duration;
  if (duration > 0.0)
    bpfSelectInRange(start, start + duration, false);
  else
    pasteCursor = start;
}

void BpfEditor::editorSelectAll()
{
  setSelectionBounds(fullDomainStart, fullDomainLength);
}

// Clears both forms of the selection but leaves the paste cursor, which doubleClick hides
// separately.
void BpfEditor::editorDeselectAll()
{
  selection.clear();
  selStart = selEnd = 0.0;
}

void BpfEditor::bpfSelectPoint(int i)
{
  // An index outside the table, or one that insertSorted does not add, leaves the range as it is.
  if (i < 0 || i >= count(object) || !insertSorted(selection, i))
    return;
  updateSelectionRect();
}

void BpfEditor::bpfDeselectPoint(int i)
{
  selection.removeAllInstancesOf(i);
  updateSelectionRect();
}

bool BpfEditor::bpfIsSelected(int i)
{
  return containsSorted(selection, i);
}

// Sets the range to the times of the first and last selected points: {2, 5, 9} gives the times of
// 2 and 9. A single point gives an empty range at its time. The early return comes before retain,
// so the retain and release calls stay paired.
void BpfEditor::updateSelectionRect()
{
  if (selection.isEmpty()) {
    selStart = selEnd = 0.0;
    return;
  }
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  const int n = count(object);
  const int f = selection.getFirst(), l = selection.getLast();
  if (f >= n || f < 0) {
    selStart = selEnd = 0.0;
  } else {
    double time, v;
    point(object, f, &time, &v);
    selStart = time;
    if (l == f || l >= n) {
      selEnd = selStart;
    } else {
      point(object, l, &time, &v);
      selEnd = time;
    }
  }
  release(t, object, data);
}

// Meant for a point that has just been inserted at i: selected indices from i on are raised by one
// before i itself is added. {1, 3, 5} with i = 3 becomes {1, 4, 6} and then {1, 3, 4, 6}. Adding i
// first would shift it as well.
void BpfEditor::bpfSelectPointAndUpdateSelection(int i)
{
  for (int &s : selection)
    if (s >= i)
      ++s;
  insertSorted(selection, i);
  limitSelection(selection, count(object));
  updateSelectionRect();
}

void BpfEditor::bpfSelectInRange(double lower, double upper, bool add)
{
  const int n = count(object);
  if (n == 0)
    return;
  if (!add)
    selection.clearQuick();
  double t, v, next, nv;
  if (isStepShape()) {
    for (int i = 1; i < n; ++i) {
      point(object, i - 1, &t, &v);
      point(object, i, &next, &nv);
      // A step lasts until the next point, so one that began before the range also counts if it
      // reaches into it. With times 0, 10, 20 and a range of 12 to 15, point 1 is selected
      // although its own time lies outside.
      if ((lower <= t && t <= upper) || (t < lower && next >= lower))
        insertSorted(selection, i - 1);
    }
    point(object, n - 1, &t, &v);
    if (lower <= t && t <= upper)
      insertSorted(selection, n - 1);
    return;
  }
  for (int i = 0; i < n; ++i) {
    point(object, i, &t, &v);
    if (lower <= t && t <= upper)
      insertSorted(selection, i);
  }
}

void BpfEditor::selectInPath(juce::Path path, bool add)
{
  const int n = count(object);
  if (n == 0)
    return;
  // Steps are chosen by the time range alone, and the drawn path has no influence on them.
  if (isStepShape()) {
    bpfSelectInRange(selStart, selEnd, add);
    return;
  }
  if (!add)
    selection.clearQuick();
  const bool vert = vertical();
  for (int i = 0; i < n; ++i) {
    double t, v;
    point(object, i, &t, &v);
    const int tp = itrunc(timePix(t)), vp = itrunc(valuePix(v));
    const float x = (float)(vert ? vp : tp), y = (float)(vert ? tp : vp);
    if (path.contains(x, y, juce::Path::defaultToleranceForTesting))
      insertSorted(selection, i);
  }
}

// Returns the index of the point under the mouse and its time and value, or -1 with both outputs
// untouched. The loops don't stop at a match, so among overlapping points the highest index wins,
// which is the one drawn last.
int BpfEditor::bpfGetPointAt(int x, int y, double *time, double *value)
{
  const int n = count(object);
  if (n < 1)
    return -1;
  const bool vert = vertical();
  // Mouse coordinates along the time and value axes.
  const int mt = vert ? y : x, mv = vert ? x : y;
  int hit = -1;
  double t, v;
  auto take = [&](int i, double ht, double hv) {
    hit = i;
    *time = ht;
    *value = hv;
  };
  if (shape == shape_peaks) {
    const int z = itrunc(valuePix(0.0));
    for (int i = 0; i < n; ++i) {
      point(object, i, &t, &v);
      const int pt = itrunc(timePix(t)), pv = itrunc(valuePix(v));
      const int lo = v > 0 ? pv : z, ext = v > 0 ? z - pv : pv - z;
      // The bar is easier to hit than its drawn width suggests: the time test takes 5 pixels, from
      // pt - 2 to pt + 2.
      if (pt - 2 <= mt && mt < pt + 3 && lo - 2 <= mv && mv < lo + ext + 2)
        take(i, t, v);
    }
    return hit;
  }
  if (isStepShape()) {
    const int z = itrunc(valuePix(0.0));
    double nt, nv;
    auto inStep = [&](double ta, double va, int endPix) {
      const int pa = itrunc(timePix(ta)), pv = itrunc(valuePix(va));
      const int lo = std::min(pv, z), hi = std::max(pv, z);
      // The end pixel is excluded, so a click on the border between two steps belongs to the later
      // one only.
      return pa <= mt && mt < endPix && lo <= mv && mv < hi;
    };
    for (int i = 1; i < n; ++i) {
      point(object, i - 1, &t, &v);
      point(object, i, &nt, &nv);
      if (inStep(t, v, itrunc(timePix(nt))))
        take(i - 1, t, v);
    }
    point(object, n - 1, &t, &v);
    if (inStep(t, v, timeLength()))
      take(n - 1, t, v);
    return hit;
  }
  // Crowded points accept just 1 pixel of distance, so that close neighbours can still be told
  // apart; otherwise 4 pixels are allowed.
  const int r = pointsCrowded ? 1 : 4;
  for (int i = 0; i < n; ++i) {
    point(object, i, &t, &v);
    const int pt = itrunc(timePix(t)), pv = itrunc(valuePix(v));
    if (std::abs(mt - pt) <= r && std::abs(mv - pv) <= r)
      take(i, t, v);
  }
  return hit;
}

bool BpfEditor::clickOnData(int x, int y)
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  double time, value;
  const bool hit = bpfGetPointAt(x, y, &time, &value) >= 0;
  release(t, object, data);
  return hit;
}

// Decides on the press what the gesture will do: move points, extend or reduce the selection, or
// open a range on empty ground.
void BpfEditor::startDragging(int x, int y, int, int, bool shift, bool alt)
{
  locked = shift && alt;
  decided = false;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  double time = 0.0, value = 0.0;
  const int i = bpfGetPointAt(x, y, &time, &value);
  if (i >= 0) {
    if (!shift) {
      // Pressing an already selected point keeps the others, so that the whole group can be
      // dragged; an unselected one replaces them.
      if (!bpfIsSelected(i))
        selection.clearQuick();
      bpfSelectPoint(i);
      bpfSetMovingSelection(true, i);
      pasteCursor = time;
    } else if (!bpfIsSelected(i)) {
      bpfSelectPoint(i);
      bpfSetMovingSelection(true, i);
      // bpfSelectPoint has just widened the range to include i, and this call fills the gap. With
      // 2 selected, a shift-click on 5 selects 2, 3, 4 and 5 when times ascend.
      bpfSelectInRange(selStart, selEnd, false);
    } else {
      bpfDeselectPoint(i);
    }
  } else {
    selecting = true;
    rangeDragStart(rangeState, rangeExtension, lastDrag, selStart, selEnd, pasteCursor,
                   timeAt(vertical() ? y : x), shift, [this] { editorDeselectAll(); });
  }
  release(tb, object, data);
  markAndRefresh();
}

// Follows the drag along the time axis only and updates the range; the points are not picked until
// endSelecting.
void BpfEditor::setSelectionRect(int x, int y, int dx, int dy)
{
  const bool vert = vertical();
  rangeDragStep(rangeState, rangeExtension, lastDrag, selStart, selEnd, vert ? y : x,
                vert ? dy : dx, [this](double p) { return timeAt(p); });
  pasteCursor = hiddenCursor;
  DrelEditor *last = innermostEditor();
  if (last->getContainer() != nullptr)
    last->getContainer()->refresh();
}

void BpfEditor::endSelecting()
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  bpfSelectInRange(selStart, selEnd, false);
  release(t, object, data);
  // Cleared before the refresh, because paint holds back a dirty background for as long as it is
  // set.
  selecting = false;
  lastDrag = -1;
  markAndRefresh();
}

void BpfEditor::doubleClick(int, int, bool, bool)
{
  editorDeselectAll();
  hidePasteCursor();
}

// Stores the mouse place and the changing flag, which makes paint show the moving coordinates in a
// horizontal view.
bool BpfEditor::changePosition(int x, int y, bool on)
{
  changing = on;
  changingX = x;
  changingY = y;
  if (!noRepaint)
    repaint();
  return true;
}
