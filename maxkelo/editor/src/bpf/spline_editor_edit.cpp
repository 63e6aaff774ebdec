// SplineEditor: selection, the hit tests of points and control points, the
// press, drag and release of the mouse tools, moving points and control
// points in each mode, adding and deleting points, the values the owner
// sends and the keyboard.
#include "bpf_common.h"
#include "keloeditor/base/value_list_checks.h"
#include "keloeditor/bpf/spline_editor.h"

using namespace bpfdetail;

// ------------------------------------------------------------- selection

void SplineEditor::setSelection(juce::Array<int> list, bool asRanges)
{
  // Replaces the index list alone; selStart and selEnd keep their values here, so the time bounds
  // do not follow a selection set this way.
  selection = selectionFrom(list, asRanges, getSize(object));
  if (!noRepaint)
    repaint();
}

juce::Range<double> SplineEditor::getSelectionBounds()
{
  return selectionRange(selStart, selEnd, pasteCursor);
}

// A positive duration selects the points from start to start + duration, both ends included: start
// 2 and duration 3 take the points at times 2 to 5. Otherwise the paste cursor moves to start and
// the list of selected points stays as it is.
void SplineEditor::setSelectionBounds(double start, double duration)
{
  selStart = start;
  selEnd = start + duration;
  if (duration > 0.0)
    splineSelectInRange(start, start + duration);
  else
    pasteCursor = start;
}

void SplineEditor::editorSelectAll()
{
  // Selects through the time bounds, so a point whose time lies outside the full domain is not
  // picked.
  setSelectionBounds(fullDomainStart, fullDomainLength);
}

void SplineEditor::clearControlPoint()
{
  // The flags never outlive their index.
  movingControl = -1;
  movingFirst = movingSecond = false;
}

void SplineEditor::editorDeselectAll()
{
  selection.clear();
  selStart = selEnd = 0.0;
  clearControlPoint();
}

void SplineEditor::splineSelectPoint(int i)
{
  // The list must stay in ascending order: splineIsSelected searches it as a sorted list, and
  // updateSelectionRect takes its two ends as the earliest and latest point.
  if (i < 0 || i >= getSize(object) || !insertSorted(selection, i))
    return;
  updateSelectionRect();
}

void SplineEditor::splineDeselectPoint(int i)
{
  selection.removeAllInstancesOf(i);
  updateSelectionRect();
}

bool SplineEditor::splineIsSelected(int i)
{
  return containsSorted(selection, i);
}

// Rebuilds the list from the point times and leaves selStart and selEnd alone, so a dragged range
// keeps its exact edges: 1.5 to 4.2 over points at 1, 2, 4 and 5 selects indices 1 and 2 while the
// bounds stay 1.5 and 4.2. With no points the old list is kept.
void SplineEditor::splineSelectInRange(double lower, double upper)
{
  const int n = getSize(object);
  if (n == 0)
    return;
  selection.clearQuick();
  for (int i = 0; i < n; ++i) {
    double t, v;
    point(object, i, &t, &v);
    if (lower <= t && t <= upper)
      insertSorted(selection, i);
  }
}

// Takes the bounds from the first and last selected index, which relies on times rising with the
// index. Selection {1, 3} over times 0, 2, 5 and 9 gives 2 to 9; a single point gives a range of
// zero length.
void SplineEditor::updateSelectionRect()
{
  // The empty case returns before retain, which keeps retain and release paired.
  if (selection.isEmpty()) {
    selStart = selEnd = 0.0;
    return;
  }
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int n = getSize(object);
  const int f = selection.getFirst(), l = selection.getLast();
  if (f < 0 || f >= n) {
    selStart = selEnd = 0.0;
  } else {
    double t, v;
    point(object, f, &t, &v);
    selStart = selEnd = t;
    // A last index past the end leaves both bounds at the time of the first selected point.
    if (l != f && l < n) {
      point(object, l, &t, &v);
      selEnd = t;
    }
  }
  release(tb, object, data);
}

// ------------------------------------------------------------- hit tests

namespace {
// The highest index whose position lies within r of the pointer.
template <typename Position>
int highestHit(int from, int to, int mt, int mv, int r, Position pos, double *time, double *value)
{
  // The test is a square around the pointer, not a circle: with r = 5 and the pointer at (100,
  // 50), a position at (105, 45) hits and one at (106, 50) misses. The loop runs on after a hit
  // because points are drawn in ascending order, so the highest index is the one on top. On a
  // miss, time and value are left unset.
  int hit = -1;
  for (int i = from; i <= to; ++i) {
    double t, v;
    int pt, pv;
    pos(i, &t, &v, &pt, &pv);
    if (std::abs(mt - pt) <= r && std::abs(mv - pv) <= r) {
      hit = i;
      *time = t;
      *value = v;
    }
  }
  return hit;
}
} // namespace

int SplineEditor::splineGetFirstControlPointAt(int x, int y, double *time, double *value)
{
  const int n = getSize(object);
  if (n < 2)
    return -1;
  const bool vert = vertical();
  // The range stops at n - 2 because the last point starts no segment and its first control point
  // is not drawn. In the vertical orientation x and y swap, so that the first coordinate compared
  // is the one along the time axis.
  return highestHit(
      0, n - 2, vert ? y : x, vert ? x : y, itrunc(pointDiameter),
      [&](int i, double *t, double *v, int *pt, int *pv) {
        firstControl(object, i, t, v);
        *pt = itrunc(timePix(*t));
        *pv = itrunc(valuePix(*v));
      },
      time, value);
}

int SplineEditor::splineGetSecondControlPointAt(int x, int y, double *time, double *value)
{
  const int n = getSize(object);
  if (n < 2)
    return -1;
  const bool vert = vertical();
  // Starts at 1, since no segment ends at point 0 and its second control point is not drawn.
  return highestHit(
      1, n - 1, vert ? y : x, vert ? x : y, itrunc(pointDiameter),
      [&](int i, double *t, double *v, int *pt, int *pv) {
        secondControl(object, i, t, v);
        *pt = itrunc(timePix(*t));
        *pv = itrunc(valuePix(*v));
      },
      time, value);
}

int SplineEditor::splineGetPointAt(int x, int y, double *time, double *value)
{
  const int n = getSize(object);
  const bool vert = vertical();
  // pointsCrowded comes from the latest visibleRange call, so the reach of a click follows what
  // was last drawn: one pixel when the dots are too dense to show. Without points the range 0 to
  // -1 is empty and the result is -1.
  return highestHit(
      0, n - 1, vert ? y : x, vert ? x : y, pointsCrowded ? 1 : itrunc(pointDiameter),
      [&](int i, double *t, double *v, int *pt, int *pv) {
        point(object, i, t, v);
        *pt = itrunc(timePix(*t));
        *pv = itrunc(valuePix(*v));
      },
      time, value);
}

bool SplineEditor::clickOnData(int x, int y)
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  double t, v;
  const bool hit = splineGetFirstControlPointAt(x, y, &t, &v) >= 0 ||
                   splineGetSecondControlPointAt(x, y, &t, &v) >= 0 ||
                   splineGetPointAt(x, y, &t, &v) >= 0;
  release(tb, object, data);
  return hit;
}

// ------------------------------------------------------------------ mouse

void SplineEditor::setMovingSelection(bool on, int i)
{
  // Measures the room for the drag once, from the selection at this moment;
  // splineClipMovingDeltaXY then checks the drag steps against these pixel numbers. The selection
  // therefore has to be updated before this call.
  movingSelection = on;
  if (on) {
    grabbed = i;
    // Both helpers take the larger or later output first: largest before smallest, after before
    // before.
    splineGetMinMaxValuePixInSelection(&largestPix, &smallestPix);
    splineSelectionGetMinXDistance(&freeAfter, &freeBefore);
  } else {
    // The idle values are what the two measuring helpers return for an empty selection.
    largestPix = 0.0;
    grabbed = -1;
    smallestPix = valueLength();
    freeBefore = freeAfter = timeLength();
  }
}

// Looks for a first control point, then a second one, then a point, and starts a range selection
// if nothing is hit. A control point thus wins over a point it overlaps.
void SplineEditor::startDragging(int x, int y, int, int, bool shift, bool alt)
{
  locked = shift && alt;
  decided = false;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  double time = 0.0, value = 0.0;
  int k = splineGetFirstControlPointAt(x, y, &time, &value);
  bool first = k >= 0;
  if (k < 0)
    k = splineGetSecondControlPointAt(x, y, &time, &value);
  if (k >= 0) {
    // Has to come before the assignments below, because editorDeselectAll also clears
    // movingControl and its flags.
    editorDeselectAll();
    movingControl = k;
    movingFirst = first;
    movingSecond = !first;
    // Set directly, not through setMovingSelection: no points are selected here, and a control
    // point has its own limits in splineClipMovingControlDeltaXY.
    movingSelection = true;
  } else {
    // A press away from the control points releases a grabbed one.
    clearControlPoint();
    const int i = splineGetPointAt(x, y, &time, &value);
    if (i >= 0) {
      // Pressing a point that is already selected keeps the group so it can be dragged as a whole.
      // With {2, 3, 5} selected, a press on 3 keeps all three, while a press on 7 leaves {7}.
      if (!shift) {
        if (!splineIsSelected(i))
          editorDeselectAll();
        splineSelectPoint(i);
        setMovingSelection(true, i);
        pasteCursor = time;
      } else if (!splineIsSelected(i)) {
        splineSelectPoint(i);
        setMovingSelection(true, i);
        // splineSelectPoint has just widened selStart and selEnd to include the new point, so this
        // fills the gap: {2} and a shift press on 5 give {2, 3, 4, 5}.
        splineSelectInRange(selStart, selEnd);
      } else {
        splineDeselectPoint(i);
      }
    } else {
      selecting = true;
      rangeDragStart(rangeState, rangeExtension, lastDrag, selStart, selEnd, pasteCursor,
                     timeAt(vertical() ? y : x), shift, [this] { editorDeselectAll(); });
    }
  }
  release(tb, object, data);
  markAndRefresh();
}

void SplineEditor::setSelectionRect(int x, int y, int dx, int dy)
{
  const bool vert = vertical();
  rangeDragStep(rangeState, rangeExtension, lastDrag, selStart, selEnd, vert ? y : x,
                vert ? dy : dx, [this](double p) { return timeAt(p); });
  // paint draws the cursor line only for positions above hiddenCursor, so this removes the line
  // once a range is being dragged.
  pasteCursor = hiddenCursor;
  DrelEditor *last = innermostEditor();
  if (last->getContainer() != nullptr)
    last->getContainer()->refresh();
}

void SplineEditor::endSelecting()
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  // The drag steps move only the time bounds; the points inside are picked here, at the release.
  splineSelectInRange(selStart, selEnd);
  release(tb, object, data);
  selecting = false;
  lastDrag = -1;
  markAndRefresh();
}

void SplineEditor::doubleClick(int, int, bool, bool)
{
  editorDeselectAll();
  hidePasteCursor();
}

bool SplineEditor::changePosition(int x, int y, bool on)
{
  // Kept for paint, which shows the coordinates of the pointer as text while changing is set and
  // the time axis is horizontal.
  changing = on;
  changingX = x;
  changingY = y;
  if (!noRepaint)
    repaint();
  return true;
}

// dx and dy count from the press: they overwrite moveDx and moveDy instead of adding to them. The
// object stays unchanged during the drag; paint shows the offset and endMovingSelection applies it
// once.
void SplineEditor::dragSelection(int, int, int dx, int dy, bool shift, bool alt)
{
  if (movingControl >= 0 && (movingFirst || movingSecond)) {
    // The two locked modes keep a control point within its segment in time; in the other modes it
    // may go where the pointer goes.
    if (mode == mode_quadraticlocked || mode == mode_cubiclocked) {
      _drel_guiInterface *tb = getInterface();
      retain(tb, object, data);
      splineClipMovingControlDeltaXY(dx, dy);
      release(tb, object, data);
    } else {
      moveDx = dx;
      moveDy = dy;
    }
    return;
  }
  // The axis lock comes first, so that the clipping sees the offset that will be used.
  applyAxisLock(locked, decided, keepX, &dx, &dy, shift, alt);
  splineClipMovingDeltaXY(dx, dy);
}

void SplineEditor::splineClipMovingControlDeltaXY(int dx, int dy)
{
  const int k = movingControl, n = getSize(object);
  if (k < 0 || k >= n)
    return;
  // Along the time axis of either orientation: a first control point stays
  // between its point and the next one, a second control point between the
  // previous point and its own.
  const bool vert = vertical();
  // Only the part along the time axis is limited; the part along the value axis passes through
  // unchanged.
  int d = vert ? dy : dx;
  double t, v, ct, cv;
  point(object, k, &t, &v);
  const double p = timePix(t);
  if (movingFirst) {
    firstControl(object, k, &ct, &cv);
    const double c = timePix(ct);
    // Without a next point q equals p, which pins the control point to the time of its own point.
    double nt = t, nv;
    if (k + 1 < n)
      point(object, k + 1, &nt, &nv);
    const double q = timePix(nt);
    // With the point at pixel 100, its control point at 130 and the next point at 180, an offset
    // of 70 would reach 200 and is cut to 50; an offset of -40 would reach 90 and becomes -30.
    if (c + d < p)
      d = itrunc(p - c);
    else if (c + d > q)
      d = itrunc(q - c);
  } else {
    secondControl(object, k, &ct, &cv);
    const double c = timePix(ct);
    // The same default as above: point 0 has no predecessor, so both limits fall on its own time.
    double pt = t, pv;
    if (k > 0)
      point(object, k - 1, &pt, &pv);
    const double q = timePix(pt);
    if (c + d > p)
      d = itrunc(p - c);
    else if (c + d < q)
      d = itrunc(q - c);
  }
  moveDx = vert ? dx : d;
  moveDy = vert ? d : dy;
}

void SplineEditor::endMovingSelection()
{
  // A press without movement writes nothing, yet the state below is still reset. A control point
  // pressed that way stays grabbed, and deleteViewSelection then acts on its point.
  if (moveDx != 0 || moveDy != 0) {
    _drel_guiInterface *tb = getInterface();
    if (movingControl >= 0 && (movingFirst || movingSecond)) {
      retain(tb, object, data);
      splineMoveSelectedControlPoint(moveDx, moveDy);
      release(tb, object, data);
      // Must follow the move, which reads movingControl and movingFirst.
      clearControlPoint();
    } else {
      retain(tb, object, data);
      splineMoveSelection(moveDx, moveDy);
      release(tb, object, data);
      // Moving the last point can change the length of the object, so the domain is updated only
      // when that point took part.
      if (splineIsSelected(getSize(object) - 1))
        updateLengthAndZoomToKeepDomain();
      updateSelectionRect();
    }
    markAndRefresh();
  }
  setMovingSelection(false, -1);
  moveDx = moveDy = 0;
  locked = decided = false;
}

// --------------------------------------------------------------- moving

void SplineEditor::splineGetMinMaxValuePixInSelection(double *largest, double *smallest)
{
  *smallest = valueLength();
  *largest = 0.0;
  // The outputs start at the opposite ends, so an empty selection yields largest 0 and smallest
  // valueLength().
  for (int i : selection) {
    double t, v;
    point(object, i, &t, &v);
    // A value that is not finite has no usable pixel position and must not shape the limits.
    if (!finiteF(v))
      continue;
    const double p = valuePix(v);
    *smallest = std::min(*smallest, p);
    *largest = std::max(*largest, p);
  }
}

// Finds how far the selection can move in time before it meets an unselected neighbour or an edge
// of the view. Selected neighbours move along and set no limit. In a view of 400 pixels with
// points at 50, 100, 160 and 300 and selection {1, 2}, before is 100 - 50 = 50 and after is 300 -
// 160 = 140. Staying within these limits keeps the points in order, so their indices remain valid.
void SplineEditor::splineSelectionGetMinXDistance(double *after, double *before)
{
  const double L = timeLength();
  *after = *before = L;
  const int n = getSize(object);
  for (int d : selection) {
    if (d < 0 || d >= n)
      continue;
    double t, v, nt, nv;
    point(object, d, &t, &v);
    const double p = timePix(t);
    if (d == 0) {
      *before = std::min(*before, p);
    } else if (!splineIsSelected(d - 1)) {
      point(object, d - 1, &nt, &nv);
      *before = std::min(*before, p - itrunc(timePix(nt)));
    }
    if (d == n - 1) {
      *after = std::min(*after, L - p);
    } else if (!splineIsSelected(d + 1)) {
      point(object, d + 1, &nt, &nv);
      *after = std::min(*after, itrunc(timePix(nt)) - p);
    }
  }
}

// Cuts the offset to the room stored by setMovingSelection. With freeBefore = 50, a time offset of
// -80 becomes -50; with largestPix = 180 in a value length of 200, a value offset of 40 becomes
// 20.
void SplineEditor::splineClipMovingDeltaXY(int dx, int dy)
{
  const bool vert = vertical();
  int d = vert ? dy : dx, v = vert ? dx : dy;
  if (d < 0 && d + freeBefore < 0)
    d = itrunc(-freeBefore);
  if (d > 0 && freeAfter - d < 0)
    d = itrunc(freeAfter);
  if (v < 0 && v + smallestPix < 0)
    v = itrunc(-smallestPix);
  if (v > 0 && v + largestPix > valueLength())
    v = itrunc(valueLength() - largestPix);
  moveDx = vert ? v : d;
  moveDy = vert ? d : v;
}

void SplineEditor::splineMoveSelectedControlPoint(int dx, int dy)
{
  const int k = movingControl;
  if ((dx == 0 && dy == 0) || k < 0 || k >= getSize(object))
    return;
  double t, v, ct, cv;
  point(object, k, &t, &v);
  const juce::Point<float> P = screen(t, v);
  if (movingFirst)
    firstControl(object, k, &ct, &cv);
  else
    secondControl(object, k, &ct, &cv);
  const bool vert = vertical();
  const juce::Point<double> c(vert ? editorGetX(cv) : editorGetX(ct),
                              vert ? editorGetY(ct) : editorGetY(cv));
  // The offset is added in pixels and then converted back, so the control point lands where the
  // overlay showed it, whatever the zoom.
  const juce::Point<double> moved(c.x + dx, c.y + dy);
  auto toData = [&](juce::Point<double> s, double *time, double *value) {
    *time = vert ? editorGetInvY(s.y) : editorGetInvX(s.x);
    *value = vert ? editorGetInvX(s.x) : editorGetInvY(s.y);
  };
  double nt, nv;
  toData(moved, &nt, &nv);
  if (movingFirst)
    setFirstControl(k, nt, nv);
  else
    setSecondControl(k, nt, nv);
  if (mode == mode_cubiclocked) {
    // Reflects the moved control point through its point in pixels, so both handles form a
    // straight line of equal halves on screen. With the point at (100, 100) and the control point
    // moved to (130, 80), the other one goes to (70, 120).
    const juce::Point<double> mirror(2.0 * P.x - moved.x, 2.0 * P.y - moved.y);
    toData(mirror, &nt, &nv);
    if (movingFirst)
      setSecondControl(k, nt, nv);
    else
      setFirstControl(k, nt, nv);
  }
  markAndRefresh();
}

void SplineEditor::splineMoveSelection(int dx, int dy)
{
  if (dx == 0 && dy == 0)
    return;
  const int n = getSize(object);
  limitSelection(selection, n);
  if (splineTable == nullptr || splineTable->set_point == nullptr)
    return;
  const bool vert = vertical();
  const int dt = vert ? dy : dx, dv = vert ? dx : dy;
  // An axis without movement keeps its exact number. A purely vertical drag thus leaves the times
  // untouched instead of sending them through pixels and back.
  auto shifted = [&](double t, double v, double *nt, double *nv) {
    *nt = dt != 0 ? timeAt(timePix(t) + dt) : t;
    *nv = dv != 0 ? valueAt(valuePix(v) + dv) : v;
  };
  ChangeList list(this, "set");
  const int k = selection.size();
  for (int j = 0; j < k; ++j) {
    // Moves the point in front first, so a selected point does not overtake a selected neighbour
    // on the way. For times 2 and 3 shifted by 1.5, the later one goes to 4.5 before the earlier
    // one goes to 3.5; the other order would put 3.5 past the 3 still in place.
    const int i = dt < 0 ? selection[j] : selection[k - 1 - j];
    double t, v, nt, nv;
    point(object, i, &t, &v);
    shifted(t, v, &nt, &nv);
    splineTable->set_point(object, data, dataOnset, i, nt, nv);
    list.addPoint(i, nt, nv);
    // Only this mode carries the control points along with their point; in the others they stay
    // where they are.
    if (mode == mode_cubiclocked) {
      firstControl(object, i, &t, &v);
      shifted(t, v, &nt, &nv);
      setFirstControl(i, nt, nv);
      secondControl(object, i, &t, &v);
      shifted(t, v, &nt, &nv);
      setSecondControl(i, nt, nv);
    }
  }
  list.finish(false);
}

// ------------------------------------------------------ adding, deleting

void SplineEditor::controlPointsAfterInsert(int k, double t, double v)
{
  // Both control points start on the new point itself, and a lone point keeps them there.
  setFirstControl(k, t, v);
  setSecondControl(k, t, v);
  const int n = getSize(object);
  if (k < 0 || n < 2)
    return;
  double a, b, ct, cv;
  // Pulls in both control points of an interior neighbour at time tn when
  // they reach further than half the gap h.
  auto pullIn = [&](int i, double tn, double h, bool laterThan) {
    point(object, i, &a, &b);
    const double value = b;
    double reach;
    if (laterThan) {
      firstControl(object, i, &ct, &cv);
      reach = ct;
    } else {
      secondControl(object, i, &ct, &cv);
      reach = ct;
    }
    if (laterThan ? reach > tn + h : reach < tn - h) {
      setFirstControl(i, tn + h, value);
      setSecondControl(i, tn - h, value);
    }
  };
  if (k > 0 && k < n - 1) {
    double tp, tn, vp, vn;
    point(object, k - 1, &tp, &vp);
    point(object, k + 1, &tn, &vn);
    // Half of the smaller gap keeps both handles equally long and clear of the neighbours.
    // Inserting at 4 between 2 and 10 gives h = min(2, 6) / 2 = 1, so the control points go to 5
    // and 3 at the value of the new point.
    const double h = std::min(t - tp, tn - t) / 2.0;
    setFirstControl(k, t + h, v);
    setSecondControl(k, t - h, v);
    if (k - 1 == 0) {
      firstControl(object, 0, &ct, &cv);
      // Point 0 has just one segment, so its first control point is moved to the new point's
      // second one in time and keeps its own value.
      setFirstControl(0, t - h, cv);
    } else {
      pullIn(k - 1, tp, (t - tp) / 2.0, false);
    }
    if (k >= n - 2) {
      secondControl(object, k + 1, &ct, &cv);
      setSecondControl(k + 1, t + h, cv);
    } else {
      pullIn(k + 1, tn, (tn - t) / 2.0, true);
    }
  } else if (k == 0) {
    double t1, v1;
    point(object, 1, &t1, &v1);
    const double h = (t1 - t) / 2.0;
    setFirstControl(0, t + h, v);
    setSecondControl(0, t - h, v);
    if (n < 3) {
      secondControl(object, 1, &ct, &cv);
      setSecondControl(1, t1 - h, cv);
    } else {
      pullIn(1, t1, h, true);
    }
  } else {
    double tp, vp;
    point(object, k - 1, &tp, &vp);
    // A new last point at 10 after one at 4 gives h = 3: its second control point goes to 7 and
    // its first to 13. If the predecessor is point 0, the first control point of that one also
    // goes to 7.
    const double h = (t - tp) / 2.0;
    setSecondControl(k, t - h, v);
    setFirstControl(k, t + h, v);
    if (k < 2) {
      firstControl(object, k - 1, &ct, &cv);
      setFirstControl(k - 1, tp + h, cv);
    } else {
      pullIn(k - 1, tp, h, false);
    }
  }
}

void SplineEditor::addToLocation(int x, int y, bool extend)
{
  if (!extend)
    editorDeselectAll();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const bool vert = vertical();
  const double t = timeAt(vert ? y : x), v = valueAt(vert ? x : y);
  int k = -1;
  if (splineTable != nullptr && splineTable->insert_point != nullptr)
    k = splineTable->insert_point(object, data, dataOnset, t, v);
  if (k >= 0) {
    controlPointsAfterInsert(k, t, v);
    if (extend) {
      // The insertion moved the points from k upwards by one, so their indices are raised before k
      // joins the list: {1, 4} with k = 3 becomes {1, 5} and then {1, 3, 5}.
      for (int &s : selection)
        if (s >= k)
          ++s;
    }
    insertSorted(selection, k);
    limitSelection(selection, getSize(object));
    updateSelectionRect();
    if (k == getSize(object) - 1)
      updateLengthAndZoomToKeepDomain();
    // Lets the new point be dragged at once. It comes after the selection update because the room
    // is measured from the selection.
    setMovingSelection(true, k);
  }
  release(tb, object, data);
  locked = false;
  objectChanged(DrelTypes::change_all, true);
  if (k >= 0) {
    ChangeList list(this, "add");
    list.addDouble(t);
    list.addDouble(v);
    list.finish(false);
  }
  refreshContainer();
}

void SplineEditor::deleteViewSelection()
{
  ChangeList list(this, "delete");
  const int n = getSize(object);
  // A grabbed control point stands for its point: the whole point k is removed, not just the
  // handle.
  if (movingControl >= 0) {
    const int k = movingControl;
    if (k < n && splineTable != nullptr && splineTable->remove_points != nullptr)
      splineTable->remove_points(object, data, k, 1);
    if (k < n)
      list.addInt(k);
    clearControlPoint();
    limitSelection(selection, getSize(object));
  } else {
    limitSelection(selection, n);
    // Goes from the highest index down, so the indices still to be removed stay right. With {2,
    // 5}, removing 2 first would turn 5 into 4.
    for (int j = selection.size(); --j >= 0;) {
      if (splineTable != nullptr && splineTable->remove_points != nullptr)
        splineTable->remove_points(object, data, selection[j], 1);
      list.addInt(selection[j]);
    }
    selection.clear();
  }
  objectChanged(DrelTypes::change_all, true);
  refreshContainer();
  list.finish(false);
}

void SplineEditor::setViewValues(int n, EditorAtom *atoms)
{
  // The check runs before retain and before any write, so a refused list leaves the object as it
  // was.
  if (ValueListChecks::refuseNonFiniteTimes(*this, n, atoms, 1, 3, "set"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  if (splineTable->set_point != nullptr)
    forEachPointTriple(n, atoms, getSize(object), [this](int i, double t, double v) {
      splineTable->set_point(object, data, dataOnset, i, t, v);
    });
  release(tb, object, data);
  refreshContainer();
}

void SplineEditor::addViewValues(int n, EditorAtom *atoms)
{
  if (ValueListChecks::refuseNonFiniteTimes(*this, n, atoms, 0, 2, "add"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  if (splineTable->insert_point != nullptr)
    forEachPointPair(n, atoms, [this](double t, double v) {
      // A negative index means that no point was inserted, and there is then no control point to
      // set.
      const int k = splineTable->insert_point(object, data, dataOnset, t, v);
      if (k >= 0)
        setFirstControl(k, t, v);
    });
  release(tb, object, data);
  refreshContainer();
}

// Removes exactly the listed points, the highest first.
void SplineEditor::deleteViewValues(int n, EditorAtom *atoms)
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const juce::Array<int> listed = listedIndices(n, atoms, getSize(object));
  for (int j = listed.size(); --j >= 0;)
    if (splineTable->remove_points != nullptr)
      splineTable->remove_points(object, data, listed[j], 1);
  release(tb, object, data);
  // The old indices could now name other points, so the selection is dropped.
  editorDeselectAll();
  refreshContainer();
}

bool SplineEditor::keyPressed(const juce::KeyPress &key)
{
  _drel_guiInterface *tb = getInterface();
  // The key handling gets its access to the editor as callbacks. Moves arrive as pixel offsets and
  // go straight to splineMoveSelection, without the clipping used for mouse drags; the callback
  // for the largest and smallest pixel supplies the extent of the selection.
  return pointKeys(*this, key,
                   {selection, [this] { return getSize(object); },
                    [this, tb](int dx, int dy) {
                      retain(tb, object, data);
                      splineMoveSelection(dx, dy);
                      release(tb, object, data);
                      updateSelectionRect();
                    },
                    [this](int i) { splineSelectPoint(i); },
                    [this, tb](double *largest, double *smallest) {
                      retain(tb, object, data);
                      splineGetMinMaxValuePixInSelection(largest, smallest);
                      release(tb, object, data);
                    },
                    [this] { return movingControl >= 0; }, [this] { deleteViewSelection(); },
                    [this] { updateLengthAndZoomToKeepDomain(); }, [this] { markAndRefresh(); }});
}

juce::String SplineEditor::getDraggingCoordinatesString()
{
  // The object still holds the position from before the drag, so the offset is passed along
  // separately. Without a grabbed point the position is 0, 0.
  double t = 0.0, v = 0.0;
  if (grabbed >= 0 && grabbed < getSize(object))
    point(object, grabbed, &t, &v);
  return draggedCoordinates(*this, vertical(), t, v, moveDx, moveDy);
}

juce::String SplineEditor::getMovingCoordinatesString()
{
  return pointerCoordinates(*this, changingX, changingY);
}
