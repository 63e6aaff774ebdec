// MultibpfEditor: moving the selected frames (drags, continuous editing,
// keys), adding and deleting frames, the values the owner sends, the
// keyboard and the change lists reported to the listener.
#include "bpf_common.h"
#include "keloeditor/base/value_list_checks.h"
#include "keloeditor/bpf/multibpf_editor.h"

using namespace bpfdetail;

// Finds the smallest and largest pixel offsets of the selected values, measured from the start of
// the band. bpfClipMovingDeltaXY uses them to keep a move inside the band.
void MultibpfEditor::bpfGetMinMaxValuePixInSelection(float *hi, float *lo)
{
  double min, r;
  int S, B;
  // The bounds start crossed, at the band's size and 0, so the first finite value sets both.
  getBpfBounds(object, viewForemostIndex, &min, &r, &S, &B);
  *lo = (float)B;
  *hi = 0.0f;
  for (int i : selection) {
    double t, v;
    point(object, viewForemostIndex, i, &t, &v);
    if (!finiteF(v))
      continue;
    const float q = (float)(valuePixIn(v, min, r, S, B) - S);
    *lo = std::min(*lo, q);
    *hi = std::max(*hi, q);
  }
}

// Measures how far the selection can move in time, in pixels, before it meets an unselected
// neighbour or the edge of the view. With frames at 10, 30, 50 and 90 and the middle two selected,
// before is 20 and after is 40. Selected neighbours don't count, since they move along.
void MultibpfEditor::bpfSelectionGetMinXDistance(float *after, float *before)
{
  const float L = (float)timeLength();
  *before = *after = L;
  const int n = count(object);
  for (int s : selection) {
    if (s < 0 || s >= n)
      continue;
    double t, v, nt, nv;
    point(object, viewForemostIndex, s, &t, &v);
    if (!finiteF(t))
      continue;
    const float p = (float)timePix(t);
    if (s == 0) {
      *before = std::min(*before, p);
    } else if (!containsSorted(selection, s - 1)) {
      // A neighbour without a finite time can't be measured, so the room on that side becomes 0.
      point(object, viewForemostIndex, s - 1, &nt, &nv);
      *before = finiteF(nt) ? std::min(*before, p - (float)itrunc(timePix(nt))) : 0.0f;
    }
    if (s == n - 1) {
      *after = std::min(*after, L - p);
    } else if (!containsSorted(selection, s + 1)) {
      point(object, viewForemostIndex, s + 1, &nt, &nv);
      *after = finiteF(nt) ? std::min(*after, (float)itrunc(timePix(nt)) - p) : 0.0f;
    }
  }
}

// Cuts a step to the room found by the two measuring methods and leaves it in moveDx and moveDy
// without moving anything. With 40 pixels free after the selection, a step of 55 becomes 40. The
// result tells whether anything was cut.
bool MultibpfEditor::bpfClipMovingDeltaXY(int dx, int dy)
{
  const bool vert = vertical();
  double min, r;
  int S, B;
  getBpfBounds(object, viewForemostIndex, &min, &r, &S, &B);
  int c = vert ? dy : dx, v = vert ? dx : dy;
  const int c0 = c, v0 = v;
  if (c < 0 && freeBefore + c < 0)
    c = itrunc(-freeBefore);
  if (c > 0 && freeAfter - c < 0)
    c = itrunc(freeAfter);
  if (v < 0 && lowest + v < 0)
    v = itrunc(-lowest);
  if (v > 0 && highest + v > B)
    v = itrunc(B - highest);
  moveDx = vert ? v : c;
  moveDy = vert ? c : v;
  return c != c0 || v != v0;
}

// Only prepares the move; the frames change when endMovingSelection applies the stored step.
void MultibpfEditor::dragSelection(int, int, int dx, int dy, bool shift, bool alt)
{
  // Shape 6 moves in value only, so the time component is dropped.
  if (shape == 6) {
    if (vertical())
      dy = 0;
    else
      dx = 0;
  } else {
    applyAxisLock(locked, decided, keepX, &dx, &dy, shift, alt);
  }
  bpfClipMovingDeltaXY(dx, dy);
}

void MultibpfEditor::endMovingSelection()
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  // Uses the step left by the last dragSelection, so it must run before the fields are reset
  // below.
  bpfMoveSelection(viewForemostIndex, moveDx, moveDy);
  release(tb, object, data);
  movingSelection = false;
  // Back to the crossed start values and full free lengths, as the measuring methods leave them
  // for an empty selection.
  highest = 0.0f;
  grabbed = -1;
  lowest = (float)valueLength();
  freeBefore = freeAfter = (float)timeLength();
  moveDx = moveDy = 0;
  locked = decided = false;
  // Moving the last frame can change the total length, so length and zoom have to follow.
  const int n = count(object);
  if (n >= 2 && containsSorted(selection, n - 1))
    updateLengthAndZoomToKeepDomain();
  updateSelectionRect();
  markAndRefresh();
}

// Moves the selected frames of one column by a pixel step, writes them through set_point and
// collects the new points in a change list.
void MultibpfEditor::bpfMoveSelection(int column, int dx, int dy)
{
  if (dx == 0 && dy == 0)
    return;
  const int n = count(object);
  limitSelection(selection, n);
  if (mTable == nullptr || mTable->set_point == nullptr || column < 0 ||
      column >= columnCount(object))
    return;
  double lo, r;
  int S, B;
  getBpfBounds(object, column, &lo, &r, &S, &B);
  const bool vert = vertical();
  const int dt = vert ? dy : dx, dv = vert ? dx : dy;
  ChangeList list(this, "set", column);
  const int k = selection.size();
  for (int j = 0; j < k; ++j) {
    // Starts with the frame furthest in the direction of travel. Moving 2 and 3 later handles 3
    // first, so 2 doesn't pass it on the way.
    const int i = dt >= 0 ? selection[k - 1 - j] : selection[j];
    double t, v;
    point(object, column, i, &t, &v);
    double nt = t, nv = v;
    // An axis without movement keeps its stored number exactly, with no trip through pixels that
    // could round it.
    if (dt != 0 && finiteF(t)) {
      nt = timeAt((double)(float)(timePix(t) + dt));
      // Between the nearest unselected neighbours, so the frames keep their
      // time order.
      int b = i - 1, a = i + 1;
      // Selected neighbours are passed over because they move too; only the nearest unselected
      // frame on each side is a limit.
      while (b >= 0 && containsSorted(selection, b))
        --b;
      while (a < n && containsSorted(selection, a))
        ++a;
      double bt, bv;
      if (b >= 0) {
        point(object, column, b, &bt, &bv);
        // A time beyond the neighbour is set equal to it: with the frame before at 2.0, a target
        // of 1.8 becomes 2.0.
        if (finiteF(bt) && nt < bt)
          nt = bt;
      }
      if (a < n) {
        point(object, column, a, &bt, &bv);
        if (finiteF(bt) && nt > bt)
          nt = bt;
      }
    }
    if (dv != 0 && finiteF(v)) {
      const double p = (double)(float)(valuePixIn(v, lo, r, S, B) + dv);
      nv = vert ? editorGetInvXInRange(p, lo, r, S, B) : editorGetInvYInRange(p, lo, r, S, B);
    }
    mTable->set_point(object, data, column, i, nt, nv);
    list.addPoint(i, nt, nv);
  }
  list.finish(false);
}

// Starts continuous editing. For shape 6 it selects at the pointer's time and sets the value there
// at once; other shapes start a drag, whose movingSelection flag is cleared because
// moveToSelection applies each step itself.
void MultibpfEditor::selectAndMove(int x, int y, int dx, int dy, bool shift, bool alt)
{
  if (shape == 6) {
    if (!shift)
      editorDeselectAll();
    rangeExtension = false;
    selecting = true;
    lastDrag = 0;
    // Start and end coincide at the pointer's time, and bpfSelectInRange must run before
    // bpfMoveSelectionTo, which works on the selection.
    selStart = selEnd = timeAt(vertical() ? y : x);
    rangeState = 2;
    _drel_guiInterface *tb = getInterface();
    retain(tb, object, data);
    bpfSelectInRange(viewForemostIndex, 0.0, 0.0);
    release(tb, object, data);
    selecting = false;
    lastDrag = -1;
    bpfMoveSelectionTo(viewForemostIndex, x, y);
  } else {
    startDragging(x, y, dx, dy, shift, alt);
    movingSelection = false;
  }
  // moveToSelection measures its first step from here.
  lastPointerX = x;
  lastPointerY = y;
}

// Applies each pointer step straight away, where dragSelection only stores it for the end of the
// drag.
void MultibpfEditor::moveToSelection(int x, int y, int dx, int dy, bool shift, bool alt)
{
  double px = x + dx, py = y + dy;
  int ix, iy;
  pointerStep(px, py, lastPointerX, lastPointerY, shape == 6, vertical(), locked, decided, keepX,
              dx, dy, shift, alt, &ix, &iy);
  if (bpfClipMovingDeltaXY(ix, iy)) {
    // Records how far the frames really went. If a step of 12 is cut to 8, the stored position
    // lies 4 pixels back, and the next step makes up for them once there is room.
    px += moveDx - ix;
    py += moveDy - iy;
  }
  if (moveDx != 0 || moveDy != 0) {
    _drel_guiInterface *tb = getInterface();
    retain(tb, object, data);
    bpfMoveSelection(viewForemostIndex, moveDx, moveDy);
    // The limits follow the moved frames.
    bpfGetMinMaxValuePixInSelection(&highest, &lowest);
    bpfSelectionGetMinXDistance(&freeAfter, &freeBefore);
    release(tb, object, data);
    const int n = count(object);
    if (containsSorted(selection, n - 1))
      updateLengthAndZoomToKeepDomain();
    updateSelectionRect();
    markAndRefresh();
    moveDx = moveDy = 0;
  }
  lastPointerX = px;
  lastPointerY = py;
}

// Gives all selected frames the value under the pointer. Shapes other than 6 also take its time,
// held between the nearest unselected neighbours: with those at 1 and 3, a pointer at 4 gives 3.
void MultibpfEditor::bpfMoveSelectionTo(int column, int x, int y)
{
  limitSelection(selection, count(object));
  if (column < 0 || column >= columnCount(object))
    return;
  double lo, r;
  int S, B;
  getBpfBounds(object, column, &lo, &r, &S, &B);
  const bool vert = vertical();
  const double pv =
      vert ? editorGetInvXInRange(x, lo, r, S, B) : editorGetInvYInRange(y, lo, r, S, B);
  const double pt = timeAt(vert ? y : x);
  const int n = count(object);
  ChangeList list(this, "set", column);
  for (int i : selection) {
    double t, v;
    point(object, column, i, &t, &v);
    double nt = t;
    if (shape != 6) {
      nt = pt;
      double bt, bv;
      if (i > 0) {
        int b = i - 1;
        while (b >= 0 && containsSorted(selection, b))
          --b;
        if (b >= 0) {
          point(object, column, b, &bt, &bv);
          if (finiteF(bt) && nt < bt)
            nt = bt;
        }
      }
      int a = i + 1;
      while (a < n && containsSorted(selection, a))
        ++a;
      if (a < n) {
        point(object, column, a, &bt, &bv);
        if (finiteF(bt) && nt > bt)
          nt = bt;
      }
    }
    if (mTable->set_point != nullptr)
      mTable->set_point(object, data, column, i, nt, pv);
    list.addPoint(i, nt, pv);
  }
  list.finish(true);
}

void MultibpfEditor::addToLocation(int x, int y, bool shift)
{
  // Must come first, since the bounds and the new point belong to the column under the pointer.
  if (layoutIndex == 0)
    setViewForemost(getColumnByMouse(x, y));
  const int column = viewForemostIndex;
  double lo, r;
  int S, B;
  getBpfBounds(object, column, &lo, &r, &S, &B);
  if (!shift)
    editorDeselectAll();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const bool vert = vertical();
  const double t = timeAt(vert ? y : x);
  const double v =
      vert ? editorGetInvXInRange(x, lo, r, S, B) : editorGetInvYInRange(y, lo, r, S, B);
  // Stays -1 when nothing could be inserted; selection, change list and drag are then skipped, but
  // the view is still refreshed.
  int k = -1;
  if (mTable != nullptr && mTable->insert_point != nullptr && column >= 0 &&
      column < columnCount(object))
    k = mTable->insert_point(object, data, column, t, v);
  if (k >= 0) {
    // The insertion moves later frames up by one. With 2 and 5 selected and the new frame at 3,
    // the selection becomes 2, 6 and then 2, 3, 6.
    for (int &s : selection)
      if (s >= k)
        ++s;
    insertSorted(selection, k);
    limitSelection(selection, count(object));
    updateSelectionRect();
    const int n = count(object);
    // A new last frame sets a new length.
    if (n >= 2 && k == n - 1)
      updateLengthAndZoomToKeepDomain();
  }
  release(tb, object, data);
  if (k >= 0) {
    ChangeList list(this, "add", column);
    list.addDouble(t);
    list.addDouble(v);
    list.finish(false);
  }
  objectChanged(DrelTypes::change_all, true);
  // Lets the same gesture go on to drag the frame just added.
  if (k >= 0)
    startDragging(x, y, 0, 0, shift, false);
  refreshContainer();
}

void MultibpfEditor::deleteViewSelection()
{
  limitSelection(selection, count(object));
  ChangeList list(this, "delete");
  // Goes from the highest index down, since each removal shifts the later frames: removing 1
  // before 4 would leave the old frame 4 at index 3.
  for (int j = selection.size(); --j >= 0;) {
    if (mTable != nullptr && mTable->remove_points != nullptr)
      mTable->remove_points(object, data, selection[j], 1);
    list.addInt(selection[j]);
  }
  // The selected indices now name other frames or none, so they can't be kept.
  editorDeselectAll();
  list.finish(false);
  objectChanged(DrelTypes::change_all, true);
  refreshContainer();
}

// The column a list of view values starts with, or -1.
int MultibpfEditor::listColumn(int n, const EditorAtom *atoms)
{
  // Kind 1 atoms carry an integer, and the column must be one.
  if (atoms == nullptr || n < 1 || atoms[0].kind != 1)
    return -1;
  const int c = atoms[0].intValue;
  return c >= 0 && c < columnCount(object) ? c : -1;
}

// Reads a column followed by triples of frame index, time and value.
void MultibpfEditor::setViewValues(int n, EditorAtom *atoms)
{
  const int c = listColumn(n, atoms);
  if (c < 0)
    return;
  // Runs before any change, so a refused list leaves the object as it was. The first time is at
  // position 2 and the next ones follow every 3 atoms.
  if (ValueListChecks::refuseNonFiniteTimes(*this, n, atoms, 2, 3, "set"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int size = count(object);
  // Stops before an incomplete triple: with 6 atoms only the one at 1 to 3 is used. A triple with
  // wrong kinds or an index out of range is skipped and the rest still apply.
  for (int i = 1; i < n - 2; i += 3)
    if (atoms[i].kind == 1 && atoms[i + 1].kind == 0 && atoms[i + 2].kind == 0 &&
        atoms[i].intValue >= 0 && atoms[i].intValue < size && mTable->set_point != nullptr)
      mTable->set_point(object, data, c, atoms[i].intValue, atoms[i + 1].value, atoms[i + 2].value);
  release(tb, object, data);
  refreshContainer();
}

// Reads a column followed by pairs of time and value, so the times start at position 1, every 2
// atoms. An unpaired last atom is ignored.
void MultibpfEditor::addViewValues(int n, EditorAtom *atoms)
{
  const int c = listColumn(n, atoms);
  if (c < 0)
    return;
  if (ValueListChecks::refuseNonFiniteTimes(*this, n, atoms, 1, 2, "add"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  for (int i = 1; i < n - 1; i += 2)
    if (atoms[i].kind == 0 && atoms[i + 1].kind == 0 && mTable->insert_point != nullptr)
      mTable->insert_point(object, data, c, atoms[i].value, atoms[i + 1].value);
  release(tb, object, data);
  refreshContainer();
}

// Removes exactly the listed frames, the highest first.
void MultibpfEditor::deleteViewValues(int n, EditorAtom *atoms)
{
  juce::Array<int> listed;
  // Unlike the set and add lists, this one has no leading column: each non-negative integer is a
  // frame index, and removal takes no column either. Null atoms leave the list empty.
  for (int i = 0; atoms != nullptr && i < n; ++i)
    if (atoms[i].kind == 1 && atoms[i].intValue >= 0)
      insertSorted(listed, atoms[i].intValue);
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  // Cuts the list to the present frame count before anything is removed.
  limitSelection(listed, count(object));
  for (int j = listed.size(); --j >= 0;)
    if (mTable->remove_points != nullptr)
      mTable->remove_points(object, data, listed[j], 1);
  release(tb, object, data);
  refreshContainer();
}
