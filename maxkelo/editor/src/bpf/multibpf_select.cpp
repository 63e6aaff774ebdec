// MultibpfEditor: the selection of frames and its time range, the hit test
// across the shown columns, the press of the mouse tools and the range drag.
#include "bpf_common.h"
#include "keloeditor/bpf/multibpf_editor.h"

using namespace bpfdetail;

// Other methods search the selection with containsSorted and take its first and last entries as
// the time range, so the list must stay in ascending order.
void MultibpfEditor::setSelection(juce::Array<int> list, bool asRanges)
{
  selection = selectionFrom(list, asRanges, count(object));
  if (!noRepaint)
    repaint();
}

juce::Range<double> MultibpfEditor::getSelectionBounds()
{
  return selectionRange(selStart, selEnd, pasteCursor);
}

void MultibpfEditor::setSelectionBounds(double start, double length)
{
  selStart = start;
  selEnd = start + length;
  // bpfSelectInRange reads selStart and selEnd, which is why both are stored first. With a length
  // of 0 the selected frames are left unchanged and only the paste cursor moves.
  if (length > 0.0)
    bpfSelectInRange(viewForemostIndex, 0.0, 0.0);
  else
    pasteCursor = start;
}

void MultibpfEditor::editorSelectAll()
{
  setSelectionBounds(fullDomainStart, fullDomainLength);
}

void MultibpfEditor::editorDeselectAll()
{
  selection.clear();
  selStart = selEnd = 0.0;
}

void MultibpfEditor::bpfDeselectPoint(int i)
{
  selection.removeAllInstancesOf(i);
  updateSelectionRect();
}

// The two unnamed numbers are ignored; the range comes from selStart and selEnd, which the caller
// must set beforehand. Both ends are inclusive.
void MultibpfEditor::bpfSelectInRange(int column, double, double)
{
  const int n = count(object);
  if (n == 0)
    return;
  selection.clearQuick();
  double t, v, next, nv;
  if (isStepShape()) {
    for (int i = 0; i < n - 1; ++i) {
      point(object, column, i, &t, &v);
      point(object, column, i + 1, &next, &nv);
      // A step lasts until the next frame, so a frame that begins before the range but reaches
      // into it counts too. With times 0, 10 and 20, a range of 12 to 15 selects frame 1; for
      // point shapes it would select nothing.
      if ((selStart <= t && t <= selEnd) || (t < selStart && selStart <= next))
        insertSorted(selection, i);
    }
    point(object, column, n - 1, &t, &v);
    if (selStart <= t && t <= selEnd)
      insertSorted(selection, n - 1);
    return;
  }
  for (int i = 0; i < n; ++i) {
    point(object, column, i, &t, &v);
    if (selStart <= t && t <= selEnd)
      insertSorted(selection, i);
  }
}

// Derives the time range from the selected frames, the reverse of bpfSelectInRange. Times are read
// from the foremost column: the first and last selected frames give the two ends, and a single
// frame gives an empty range at its time.
void MultibpfEditor::updateSelectionRect()
{
  if (selection.isEmpty()) {
    selStart = selEnd = 0.0;
    return;
  }
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int n = count(object);
  const int f = selection.getFirst(), l = selection.getLast();
  if (f >= n || f < 0) {
    selStart = selEnd = 0.0;
  } else {
    double t, v;
    point(object, viewForemostIndex, f, &t, &v);
    selStart = t;
    if (l == f || l >= n) {
      selEnd = selStart;
    } else {
      point(object, viewForemostIndex, l, &t, &v);
      selEnd = t;
    }
  }
  release(tb, object, data);
}

// Returns the frame index, or -1 for a miss. time and value are written only on a hit, and
// foundColumn only if several columns were searched or no column was given, so callers must preset
// it to tell the cases apart.
int MultibpfEditor::multibpfGetPointAt(void *o, int column, int x, int y, int *foundColumn,
                                       double *time, double *value)
{
  const int n = count(o);
  if (n < 1)
    return -1;
  juce::Array<int> searched;
  if (layoutIndex == 0 && column >= 0)
    searched.add(column);
  else
    searched = shownColumns();
  const bool vert = vertical();
  const int mt = vert ? y : x, mv = vert ? x : y;
  for (int c : searched) {
    double lo, r;
    int S, B;
    getBpfBounds(o, c, &lo, &r, &S, &B);
    auto P = [&](double v) { return valuePixIn(v, lo, r, S, B); };
    int hit = -1;
    double ht = 0.0, hv = 0.0;
    double t, v;
    if (shape == 2) {
      const int z = P(0.0);
      for (int i = 0; i < n && hit < 0; ++i) {
        point(o, c, i, &t, &v);
        const int tp = itrunc(timePix(t)), vp = P(v);
        // A peak can be hit anywhere between its foot and tip with 2 pixels to spare. Along time
        // the reach is also 2 pixels each way: a peak at 100 answers to 98 through 102.
        if (std::min(vp, z) - 2 <= mv && mv < std::max(vp, z) + 2 && tp - 2 <= mt && mt < tp + 3) {
          hit = i;
          ht = t;
          hv = v;
        }
      }
    } else if (isStepShape()) {
      const int z = P(0.0);
      double nt, nv;
      auto inStep = [&](double ta, double va, int endPix) {
        const int tp = itrunc(timePix(ta)), vp = P(va);
        const int lo2 = std::min(vp, z);
        // The far edges are exclusive, so a step whose value falls on the zero line has no height
        // and can't be hit.
        return tp <= mt && mt < endPix && lo2 <= mv && mv < lo2 + std::abs(vp - z);
      };
      for (int i = 0; i < n - 1; ++i) {
        point(o, c, i, &t, &v);
        point(o, c, i + 1, &nt, &nv);
        if (inStep(t, v, itrunc(timePix(nt)))) {
          hit = i;
          ht = t;
          hv = v;
          // Horizontally the first matching step wins. Vertically the search goes on and a later
          // match, the last frame included, replaces it.
          if (!vert)
            break;
        }
      }
      if (hit < 0 || vert) {
        point(o, c, n - 1, &t, &v);
        if (inStep(t, v, timeLength())) {
          hit = n - 1;
          ht = t;
          hv = v;
        }
      }
    } else {
      // The tolerance follows the drawing: pointsCrowded is set by setCrowding when the column is
      // drawn, and crowded points allow 1 pixel instead of 4.
      const int k = pointsCrowded ? 1 : 4;
      for (int i = 0; i < n && hit < 0; ++i) {
        point(o, c, i, &t, &v);
        const int tp = itrunc(timePix(t)), vp = P(v);
        if (std::abs(tp - mt) <= k && std::abs(vp - mv) <= k) {
          hit = i;
          ht = t;
          hv = v;
        }
      }
    }
    if (hit >= 0) {
      *time = ht;
      *value = hv;
      if (searched.size() > 1 || column < 0)
        *foundColumn = c;
      return hit;
    }
  }
  return -1;
}

bool MultibpfEditor::clickOnData(int x, int y)
{
  const int column = layoutIndex == 0 ? getColumnByMouse(x, y) : -1;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  int found = -1;
  double t, v;
  const bool hit = multibpfGetPointAt(object, column, x, y, &found, &t, &v) >= 0;
  release(tb, object, data);
  return hit;
}

void MultibpfEditor::startDragging(int x, int y, int, int, bool shift, bool alt)
{
  // In the banded layout the band under the mouse must become foremost first, because the hit test
  // below searches only that column. When superposed, the column that was hit becomes foremost
  // afterwards.
  if (layoutIndex == 0)
    setViewForemost(getColumnByMouse(x, y));
  locked = shift && alt;
  decided = false;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  int found = -1;
  double time = 0.0, value = 0.0;
  const int h = multibpfGetPointAt(object, viewForemostIndex, x, y, &found, &time, &value);
  if (found >= 0)
    setViewForemost(found);
  // The limits for the drag are measured on the selection as it stands at the call, so the clicked
  // frame has to be in it already.
  auto grab = [&]() {
    movingSelection = true;
    grabbed = h;
    bpfGetMinMaxValuePixInSelection(&highest, &lowest);
    bpfSelectionGetMinXDistance(&freeAfter, &freeBefore);
  };
  if (h < 0) {
    rangeExtension = false;
    selecting = true;
    lastDrag = 0;
    const double t = timeAt(vertical() ? y : x);
    pasteCursor = t;
    if (shift && selStart != selEnd) {
      rangeExtension = true;
      if (t < selStart) {
        selStart = t;
        rangeState = 0;
      } else if (t > selEnd) {
        selEnd = t;
        // A click inside the range moves the nearer end: with 10 to 20, a click at 12 moves the
        // start and one at 18 moves the end. A tie moves the end. rangeState 0 means that the
        // start follows the mouse, 2 that the end does.
        rangeState = 2;
      } else if (itrunc(selEnd - t) > itrunc(t - selStart)) {
        selStart = t;
        rangeState = 0;
      } else {
        selEnd = t;
        rangeState = 2;
      }
    } else if (shift) {
      selStart = selEnd = t;
      rangeState = 0;
      pasteCursor = hiddenCursor;
    } else {
      // editorDeselectAll resets both ends to 0, so the new range must be stored after it.
      editorDeselectAll();
      selStart = selEnd = pasteCursor = t;
      rangeState = 2;
    }
  } else if (shift) {
    if (containsSorted(selection, h)) {
      bpfDeselectPoint(h);
    } else {
      insertSorted(selection, h);
      // Widens the range to take in the clicked frame; bpfSelectInRange then adds the frames in
      // between. With frame 2 selected and times ascending, a shift click on 5 selects 2 to 5.
      updateSelectionRect();
      grab();
      bpfSelectInRange(viewForemostIndex, 0.0, 0.0);
    }
  } else {
    // Pressing an already selected frame keeps the whole selection, so that several frames can be
    // dragged together; any other frame replaces it.
    if (!containsSorted(selection, h)) {
      editorDeselectAll();
      insertSorted(selection, h);
    }
    updateSelectionRect();
    grab();
    pasteCursor = time;
  }
  release(tb, object, data);
  markAndRefresh();
}

// x and y are where the button was pressed, dx and dy the distance since then. Each call compares
// the distance with the previous one, so the result depends on the path of the mouse and not only
// on its position.
void MultibpfEditor::setSelectionRect(int x, int y, int dx, int dy)
{
  const bool vert = vertical();
  const int a = vert ? y : x, d = vert ? dy : dx;
  const double tP = timeAt(a), tM = timeAt(a + d);
  const int p = lastDrag;
  lastDrag = d;
  int kind;
  // The kinds combine side and direction: 1 is after the press and moving away, 2 after it and
  // coming back, 3 before it and coming back, 4 before it and moving away. Distances of 5, 3, -2
  // and -1 in turn give 1, 2, 4 and 3.
  if (d > 0 && d >= p)
    kind = 1;
  else if (d >= 0)
    kind = 2;
  else if (d > p)
    kind = 3;
  else
    kind = 4;
  const bool E = rangeExtension;
  int &S = rangeState;
  // In states 0 and 1 the start of the range moves, in 2 and 3 the end. When an extended range is
  // dragged across its fixed end the roles change: with 10 to 20 and the start moving, a mouse at
  // 25 sets the start to 20 and then the end to 25.
  switch (S) {
  case 0:
    if (kind == 1) {
      if (E && tM > selEnd) {
        selStart = selEnd;
        S = 2;
      } else if (!E) {
        S = 2;
      }
    } else if (kind == 2) {
      S = 1;
    } else if (kind == 3) {
      if (E && tM > selEnd) {
        selStart = selEnd;
        S = 2;
      }
    } else if (E || selStart == selEnd) {
      S = 1;
    }
    break;
  case 1:
    if (kind == 1 || kind == 3)
      S = 0;
    break;
  case 2:
    if (kind == 2) {
      S = 3;
    } else if (kind == 4) {
      if (selStart == selEnd) {
        S = 1;
      } else if (E && selStart > tM) {
        selEnd = selStart;
        S = 1;
      } else if (E) {
        S = 3;
      }
    }
    break;
  case 3:
    if (kind == 1) {
      S = 2;
    } else if (kind == 2) {
      if (E && selStart > tM) {
        selEnd = selStart;
        S = 1;
      }
    } else if (kind == 4) {
      if (selStart == selEnd || !E) {
        S = 1;
      } else if (selStart > tM) {
        selEnd = selStart;
        S = 1;
      }
    }
    break;
  case 4:
    if (kind == 4 && selStart == selEnd)
      S = 1;
    break;
  default:
    break;
  }
  // Without extension the press time is the fixed end. Press at 10 and drag to 15 for 10 to 15; a
  // jump to 5 first brings the end back to 10, and the next move, to 4, enters state 1 and gives 4
  // to 10.
  if (d >= 0) {
    if (S == 0 || S == 1)
      selStart = E ? tM : tP;
    else if (S == 2 || S == 3)
      selEnd = tM;
  } else {
    if (S == 0 || S == 1)
      selStart = tM;
    else if (S == 2 || S == 3)
      selEnd = E ? tM : tP;
  }
  pasteCursor = hiddenCursor;
  markAndRefresh();
}

void MultibpfEditor::endSelecting()
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  bpfSelectInRange(viewForemostIndex, 0.0, 0.0);
  release(tb, object, data);
  // The frames are chosen only now; during the drag just the range moved. The flag is cleared
  // before the refresh because paint doesn't rebuild a dirty background while it is set.
  selecting = false;
  lastDrag = -1;
  markAndRefresh();
}

bool MultibpfEditor::changePosition(int x, int y, bool on)
{
  changing = on;
  changingX = x;
  changingY = y;
  if (!noRepaint)
    repaint();
  return true;
}
