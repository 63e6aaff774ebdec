// BpfEditor: moving the selection (drags, continuous editing, keys), adding
// and deleting points, the values the owner sends, the keyboard and the
// change lists reported to the listener.
#include "bpf_common.h"
#include "keloeditor/base/value_list_checks.h"
#include "keloeditor/bpf/bpf_editor.h"

using namespace bpfdetail;

namespace {
// Changes a track through the table's set, insert and remove entries and reports edits made in the
// view as change lists. A plain drag has two phases: bpfSetMovingSelection() measures the free
// room in pixels and dragSelection() only stores a clipped displacement, which
// endMovingSelection() then writes once. Continuous editing instead writes at every
// moveToSelection() and measures the room again afterwards. Lists sent by the owner are written
// without a change list being built here.
constexpr double noLowerBound = -1.7976931348623157e308;
// The largest finite double; with its negative counterpart it lets every finite time pass the
// clamps unchanged.
constexpr double noUpperBound = 1.7976931348623157e308;
} // namespace

// The limits hold for the points as placed at this moment, so they must be measured again after a
// write. Switching off restores the values an empty selection would give: the full length free on
// both sides.
void BpfEditor::bpfSetMovingSelection(bool on, int i)
{
  movingSelection = on;
  if (on) {
    grabbed = i;
    bpfGetMinMaxValuePixInSelection(&largestPix, &smallestPix);
    bpfSelectionGetMinXDistance(&freeAfter, &freeBefore);
  } else {
    largestPix = 0.0;
    grabbed = -1;
    smallestPix = valueLength();
    freeBefore = freeAfter = timeLength();
  }
}

// Points whose value is not finite do not limit the move.
void BpfEditor::bpfGetMinMaxValuePixInSelection(double *largest, double *smallest)
{
  *smallest = valueLength();
  *largest = 0.0;
  // The start values are deliberately inverted, so a selection without finite values returns the
  // full length as smallest and 0 as largest.
  for (int i : selection) {
    double t, v;
    point(object, i, &t, &v);
    if (!finiteF(v))
      continue;
    const double p = valuePix(v);
    *smallest = std::min(*smallest, p);
    *largest = std::max(*largest, p);
  }
}

// Finds the room along time before an unselected neighbour or the view's edge is hit. With points
// at pixels 10, 50, 90, 130 and 200 and the third and fourth selected, before is 90 - 50 = 40 and
// after is 200 - 130 = 70. Selected neighbours move along and set no limit; a neighbour without a
// finite time leaves no room.
void BpfEditor::bpfSelectionGetMinXDistance(double *after, double *before)
{
  const double L = timeLength();
  *after = *before = L;
  const int n = count(object);
  for (int d : selection) {
    if (d < 0 || d >= n)
      continue;
    double t, v, nt, nv;
    point(object, d, &t, &v);
    if (!finiteF(t))
      continue;
    const double p = timePix(t);
    if (d == 0) {
      *before = std::min(*before, p);
    } else if (!bpfIsSelected(d - 1)) {
      point(object, d - 1, &nt, &nv);
      *before = finiteF(nt) ? std::min(*before, p - itrunc(timePix(nt))) : 0.0;
    }
    if (d == n - 1) {
      *after = std::min(*after, L - p);
    } else if (!bpfIsSelected(d + 1)) {
      point(object, d + 1, &nt, &nv);
      *after = finiteF(nt) ? std::min(*after, itrunc(timePix(nt)) - p) : 0.0;
    }
  }
}

// Stores the clipped step in moveDx and moveDy and returns whether anything was cut. With 40
// pixels free before, a time step of -60 becomes -40; with the largest value pixel at 180 of 200,
// a value step of 30 becomes 20. Truncation towards zero keeps the whole-pixel step within
// fractional room.
bool BpfEditor::bpfClipMovingDeltaXY(int dx, int dy)
{
  const bool vert = vertical();
  int d = vert ? dy : dx, v = vert ? dx : dy;
  const int d0 = d, v0 = v;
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
  return d != d0 || v != v0;
}

// Writes no point, only the pending displacement. Fixed steps lose the time component, which is dy
// in a vertical view.
void BpfEditor::dragSelection(int, int, int dx, int dy, bool shift, bool alt)
{
  if (shape == shape_fixedsteps) {
    if (vertical())
      dy = 0;
    else
      dx = 0;
  } else {
    applyAxisLock(locked, decided, keepX, &dx, &dy, shift, alt);
  }
  bpfClipMovingDeltaXY(dx, dy);
}

void BpfEditor::endMovingSelection()
{
  if (moveDx != 0 || moveDy != 0) {
    _drel_guiInterface *t = getInterface();
    retain(t, object, data);
    bpfMoveSelection(moveDx, moveDy);
    release(t, object, data);
    // Only a moved last point can shift the end of the track, so the domain is left alone
    // otherwise.
    if (bpfIsSelected(count(object) - 1))
      updateLengthAndZoomToKeepDomain();
    updateSelectionRect();
    markAndRefresh();
  }
  // Comes after the write, which still needs the displacement; a press without movement reaches
  // this point without a report.
  bpfSetMovingSelection(false, -1);
  moveDx = moveDy = 0;
  locked = decided = false;
}

// The times a selected point may take: those of its nearest unselected
// neighbours, so the track keeps its time order; unbounded at the ends.
void BpfEditor::constrainedTimeBounds(int i, double *low, double *high)
{
  const int n = count(object);
  *low = noLowerBound;
  *high = noUpperBound;
  double t, v;
  // Selected neighbours are skipped because they move too. With points 2, 3 and 4 of seven
  // selected, point 3 is bounded by the times of 1 and 5. If the neighbour found has no finite
  // time, that side stays unbounded.
  int b = i - 1;
  while (b >= 0 && bpfIsSelected(b))
    --b;
  if (b >= 0) {
    point(object, b, &t, &v);
    if (finiteF(t))
      *low = t;
  }
  int a = i + 1;
  while (a < n && bpfIsSelected(a))
    ++a;
  if (a < n) {
    point(object, a, &t, &v);
    if (finiteF(t))
      *high = t;
  }
}

// Shifts each selected point by a pixel step and reports the values written. A full report holds
// 341 points, since the name and 341 triples make 1024 atoms.
void BpfEditor::bpfMoveSelection(int dx, int dy)
{
  if (dx == 0 && dy == 0)
    return;
  const int n = count(object);
  limitSelection(selection, n);
  if (bpfTable == nullptr || bpfTable->set_point == nullptr)
    return;
  const bool vert = vertical();
  const int dt = vert ? dy : dx, dv = vert ? dx : dy;
  ChangeList list(this, "set");
  const int k = selection.size();
  for (int j = 0; j < k; ++j) {
    // The point leading in the direction of travel goes first, so the track stays in time order
    // after every single write. With points at pixels 90 and 130 moved by 50, the second goes to
    // 180 before the first goes to 140; the other way round the first would pass 130.
    const int i = dt < 0 ? selection[j] : selection[k - 1 - j];
    double t, v;
    point(object, i, &t, &v);
    double nt = t, nv = v;
    // An axis without movement keeps its stored number exactly, with no rounding from a trip
    // through pixels. A coordinate that is not finite is left as it is.
    if (dt != 0 && finiteF(t)) {
      double low, high;
      constrainedTimeBounds(i, &low, &high);
      nt = timeAt(timePix(t) + dt);
      // Clamps in time, not pixels, so the order holds even for a step that never went through
      // bpfClipMovingDeltaXY().
      if (nt < low)
        nt = low;
      if (nt > high)
        nt = high;
    }
    if (dv != 0 && finiteF(v))
      nv = valueAt(valuePix(v) + dv);
    bpfTable->set_point(object, data, dataOnset, i, nt, nv);
    list.addPoint(i, nt, nv);
  }
  list.finish(false);
}

void BpfEditor::selectAndMove(int x, int y, int dx, int dy, bool shift, bool alt)
{
  if (shape == shape_fixedsteps) {
    if (!shift)
      editorDeselectAll();
    rangeExtension = false;
    selecting = true;
    lastDrag = 0;
    // An empty range at the pointer's time is used to select there; selecting is set just for the
    // call below.
    selStart = selEnd = timeAt(vertical() ? y : x);
    rangeState = 2;
    _drel_guiInterface *t = getInterface();
    retain(t, object, data);
    bpfSelectInRange(selStart, selEnd, shift);
    release(t, object, data);
    selecting = false;
    lastDrag = -1;
    bpfMoveSelectionTo(x, y);
  } else {
    startDragging(x, y, dx, dy, shift, alt);
    // Clears the flag directly, since bpfSetMovingSelection(false, -1) would also reset the limits
    // that moveToSelection() clips against.
    movingSelection = false;
  }
  lastPointerX = x;
  lastPointerY = y;
}

// One step of continuous editing: the movement since the last remembered pointer is clipped,
// written and reported at once.
void BpfEditor::moveToSelection(int x, int y, int dx, int dy, bool shift, bool alt)
{
  double px = x + dx, py = y + dy;
  int ix, iy;
  pointerStep(px, py, lastPointerX, lastPointerY, shape == 6, vertical(), locked, decided, keepX,
              dx, dy, shift, alt, &ix, &iy);
  if (bpfClipMovingDeltaXY(ix, iy)) {
    // Remembers the pointer only as far as the points followed. From 100 to 160 with 40 pixels
    // free, 140 is kept, so the points do not turn back until the pointer is behind 140 again.
    px += moveDx - ix;
    py += moveDy - iy;
  }
  if (moveDx != 0 || moveDy != 0) {
    _drel_guiInterface *t = getInterface();
    retain(t, object, data);
    bpfMoveSelection(moveDx, moveDy);
    if (bpfIsSelected(count(object) - 1))
      updateLengthAndZoomToKeepDomain();
    // The limits follow the moved points.
    bpfGetMinMaxValuePixInSelection(&largestPix, &smallestPix);
    bpfSelectionGetMinXDistance(&freeAfter, &freeBefore);
    release(t, object, data);
    updateSelectionRect();
    markAndRefresh();
    // This step is already in the data; left in place, it would be counted again in the dragged
    // coordinates.
    moveDx = moveDy = 0;
  }
  lastPointerX = px;
  lastPointerY = py;
}

// Gives every selected point the pointer's value and, except for fixed steps, the pointer's time
// clamped between the unselected neighbours. An empty selection still sends a list holding only
// its name.
void BpfEditor::bpfMoveSelectionTo(int x, int y)
{
  limitSelection(selection, count(object));
  ChangeList list(this, "set");
  const bool vert = vertical();
  const double pt = timeAt(vert ? y : x), pv = valueAt(vert ? x : y);
  for (int i : selection) {
    double t, v;
    point(object, i, &t, &v);
    double nt = t;
    if (shape != shape_fixedsteps) {
      double low, high;
      constrainedTimeBounds(i, &low, &high);
      nt = juce::jlimit(low, high, pt);
    }
    if (bpfTable != nullptr && bpfTable->set_point != nullptr)
      bpfTable->set_point(object, data, dataOnset, i, nt, pv);
    list.addPoint(i, nt, pv);
  }
  list.finish(true);
}

// Nothing is left to write, because each step already stored its points; only the drag state is
// reset.
void BpfEditor::endContinousEditing()
{
  updateSelectionRect();
  markAndRefresh();
  bpfSetMovingSelection(false, -1);
  moveDx = moveDy = 0;
  lastPointerX = lastPointerY = -1.7976931348623157e308;
  locked = decided = false;
}

// Inserts a point and leaves it grabbed, so that a following drag moves it. A negative index from
// the table means nothing was inserted: no selection and no report, though the view is still
// refreshed.
void BpfEditor::addToLocation(int x, int y, bool extend)
{
  if (!extend)
    editorDeselectAll();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const bool vert = vertical();
  const double t = timeAt(vert ? y : x), v = valueAt(vert ? x : y);
  int i = -1;
  if (bpfTable != nullptr && bpfTable->insert_point != nullptr)
    i = bpfTable->insert_point(object, data, dataOnset, t, v);
  if (i >= 0) {
    if (extend)
      bpfSelectPointAndUpdateSelection(i);
    else
      bpfSelectPoint(i);
    // True when the new point became the last one, which moves the end of the domain.
    if (count(object) == i + 1)
      updateLengthAndZoomToKeepDomain();
    bpfSetMovingSelection(true, i);
  }
  release(tb, object, data);
  locked = false;
  objectChanged(DrelTypes::change_all, true);
  if (i >= 0) {
    ChangeList list(this, "add");
    list.addDouble(t);
    list.addDouble(v);
    list.finish(false);
  }
  refreshContainer();
}

void BpfEditor::deleteViewSelection()
{
  limitSelection(selection, count(object));
  ChangeList list(this, "delete");
  // Removes from the highest index down so the remaining ones stay valid: with 2 and 5 selected,
  // removing 2 first would turn 5 into 4. The reported indices are therefore those from before the
  // deletion.
  for (int j = selection.size(); --j >= 0;) {
    if (bpfTable != nullptr && bpfTable->remove_points != nullptr)
      bpfTable->remove_points(object, data, selection[j], 1);
    list.addInt(selection[j]);
  }
  // The old indices no longer name the same points, so they go before the view is measured and
  // redrawn.
  selection.clear();
  objectChanged(DrelTypes::change_all, true);
  refreshContainer();
  list.finish(false);
}

void BpfEditor::setViewValues(int n, EditorAtom *atoms)
{
  // Tested before retain, so a refused list needs no release and writes nothing. The time is the
  // second of each three atoms.
  if (ValueListChecks::refuseNonFiniteTimes(*this, n, atoms, 1, 3, "set"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  if (bpfTable->set_point != nullptr)
    forEachPointTriple(n, atoms, count(object), [this](int i, double t, double v) {
      bpfTable->set_point(object, data, dataOnset, i, t, v);
    });
  release(tb, object, data);
  refreshContainer();
}

void BpfEditor::addViewValues(int n, EditorAtom *atoms)
{
  // Here the time comes first in each pair, hence offset 0 and step 2.
  if (ValueListChecks::refuseNonFiniteTimes(*this, n, atoms, 0, 2, "add"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  if (bpfTable->insert_point != nullptr)
    forEachPointPair(n, atoms, [this](double t, double v) {
      bpfTable->insert_point(object, data, dataOnset, t, v);
    });
  release(tb, object, data);
  refreshContainer();
}

// Removes exactly the listed points, the highest first.
void BpfEditor::deleteViewValues(int n, EditorAtom *atoms)
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  // Distinct and ascending, so the backward walk removes each point once: a list of 3, 1, 3
  // removes 3 and then 1.
  const juce::Array<int> listed = listedIndices(n, atoms, count(object));
  for (int j = listed.size(); --j >= 0;)
    if (bpfTable->remove_points != nullptr)
      bpfTable->remove_points(object, data, listed[j], 1);
  release(tb, object, data);
  editorDeselectAll();
  refreshContainer();
}

// Hands the shared key handler this view's operations. The selection goes by reference, so both
// sides work on the same array. The constant false means the delete keys do nothing while no point
// is selected.
bool BpfEditor::keyPressed(const juce::KeyPress &key)
{
  _drel_guiInterface *tb = getInterface();
  return pointKeys(*this, key,
                   {selection, [this] { return count(object); },
                    [this, tb](int dx, int dy) {
                      retain(tb, object, data);
                      bpfMoveSelection(dx, dy);
                      release(tb, object, data);
                      updateSelectionRect();
                    },
                    [this](int i) { bpfSelectPoint(i); },
                    [this, tb](double *largest, double *smallest) {
                      retain(tb, object, data);
                      bpfGetMinMaxValuePixInSelection(largest, smallest);
                      release(tb, object, data);
                    },
                    [] { return false; }, [this] { deleteViewSelection(); },
                    [this] { updateLengthAndZoomToKeepDomain(); }, [this] { markAndRefresh(); }});
}

juce::String BpfEditor::getDraggingCoordinatesString()
{
  double t = 0.0, v = 0.0;
  // During a plain drag the data still holds the grabbed point's old place, so the pending
  // displacement is passed along to be added. Without a valid grabbed point the text starts from
  // (0, 0).
  if (grabbed >= 0 && grabbed < count(object))
    point(object, grabbed, &t, &v);
  return draggedCoordinates(*this, vertical(), t, v, moveDx, moveDy);
}

juce::String BpfEditor::getMovingCoordinatesString()
{
  return pointerCoordinates(*this, changingX, changingY);
}
