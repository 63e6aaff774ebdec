// TracesEditor: the selected time range, the trace under the mouse, range
// selection by the mouse and dragging the selected traces' values, colours
// or thicknesses.
#include "keloeditor/scatter/traces_editor.h"
#include "scatter_common.h"
#include "kelodata/keloFrameTime.h"

using namespace scatterdetail;

namespace {
// A trace without a band is hit this close to its line (pixels).
constexpr double lineReach = 3.0;
} // namespace

// Gives the first and last selected frame, truncated towards zero, so ends at 2.7 and 6.2 give 2
// and 6. The array is empty whenever both ends coincide, which includes the deselected state of -1
// and -1, so callers must check its size before indexing.
juce::Array<int> TracesEditor::getSelection()
{
  juce::Array<int> a;
  if (selectionBegin != selectionEnd) {
    a.add(itrunc(selectionBegin));
    a.add(itrunc(selectionEnd));
  }
  return a;
}

// With asRange the first two entries are the ends; otherwise the first and last are. The list 3,
// 5, 9 gives 3 to 5 as a range and 3 to 9 as a plain list. A list too short for its mode leaves
// the selection as it was.
void TracesEditor::setSelection(juce::Array<int> indexes, bool asRange)
{
  if (asRange) {
    if (indexes.size() >= 2) {
      selectionBegin = indexes[0];
      selectionEnd = indexes[1];
    }
  } else if (!indexes.isEmpty()) {
    selectionBegin = indexes.getFirst();
    selectionEnd = indexes.getLast();
  }
  if (!noRepaint)
    repaint();
}

juce::Range<double> TracesEditor::getSelectionBounds()
{
  // With time tags the ends are already times; otherwise they are frame indexes that need scaling.
  if (timeTagged())
    return {selectionBegin, selectionEnd};
  // With step 10 and offset 5, frames 2 to 6 give a start of 25 and an end of 25 + 4 * 10 = 65.
  // The absolute difference keeps the length non-negative even if the ends are reversed.
  const double start = selectionBegin * step + offset;
  return {start, start + std::fabs(selectionEnd - selectionBegin) * step};
}

void TracesEditor::setSelectionBounds(double start, double duration)
{
  // The step is a divisor below, so a zero step is replaced by 1. A step of 10 gives the rate 1000
  // / 10 = 100.
  const double s = step != 0.0 ? step : 1.0;
  // A frame's own time is that frame, at either end.
  selectionBegin = keloFrameTime_floor(start, offset, 1000.0 / s);
  selectionEnd = keloFrameTime_ceil(start + duration, offset, 1000.0 / s);
}

// The pair -1, -1 is the mark for no selection that startDragging tests before it extends or keeps
// a range.
void TracesEditor::editorDeselectAll()
{
  selectionBegin = selectionEnd = -1.0;
}

// Clears the drag modes along with the mouse state, since a colour or thickness mode left on would
// make the next plain drag change that column instead of the value.
void TracesEditor::endMovingSelection()
{
  movingSelection = false;
  draggedFrame = lastMouseX = lastMouseY = -1;
  colorDragMode = thicknessDragMode = false;
}

// Searches the frames in order for one whose half-open span holds the time. With frames 0 to 10
// and 10 to 20, time 10 belongs to the second. The result is -1 when no frame holds the time, so
// callers must test it before use.
int TracesEditor::getIndexByTime(void *track, double time)
{
  if (tracesTable == nullptr || tracesTable->get_trace_time == nullptr)
    return -1;
  const int len = length(track);
  for (int f = 0; f < len; ++f) {
    double t = 0.0, next = 0.0;
    tracesTable->get_trace_time(track, data, f, &t, &next);
    if (t <= time && time < next)
      return f;
  }
  return -1;
}

// The times of the frame f with time(f) < time < time(f + 1); false when no
// frame encloses the time.
bool TracesEditor::enclosingFrameTimes(double time, double *t, double *next)
{
  if (tracesTable == nullptr || tracesTable->get_trace_time == nullptr)
    return false;
  const int len = length(object);
  for (int f = 0; f < len; ++f) {
    // Both outputs are overwritten for each frame tried, even when the search fails, so they mean
    // something to the caller only after a true result.
    tracesTable->get_trace_time(object, data, f, t, next);
    if (*t < time && time < *next)
      return true;
  }
  return false;
}

// Snaps a time back to the start of its frame. With frames starting at 0, 10 and 20, time 13 gives
// 10, while 10 lies strictly inside no frame and comes back unchanged.
double TracesEditor::getPreviousTraceTime(double time)
{
  double t = 0.0, next = 0.0;
  return enclosingFrameTimes(time, &t, &next) ? t : time;
}

double TracesEditor::getNextTraceTime(double time)
{
  double t = 0.0, next = 0.0;
  return enclosingFrameTimes(time, &t, &next) ? next : time;
}

// Converts a mouse point to the unit the selection is kept in: a time with time tags, a frame
// index without. Only the coordinate along the time axis is read, which is y in the vertical
// layout.
double TracesEditor::positionAt(int x, int y)
{
  const int c = vertical() ? y : x;
  if (timeTagged())
    return vertical() ? editorGetInvY(c) : editorGetInvX(c);
  return editorGetInvXIndex(c);
}

// Returns the frame of the first trace under the mouse, or -1. t0 and t1 are written only on a
// hit: the frame's start and end with time tags, the frame index twice without.
int TracesEditor::getTraceAt(void *track, int x, int y, double *t0, double *t1)
{
  if (tracesTable == nullptr)
    return -1;
  retainTrack(track);
  int result = -1;
  const int n = tracesNum(track), len = length(track);
  // Values run across the time axis, so the coordinate used here is the one positionAt ignores.
  const double mousePixel = vertical() ? x : y;
  const double mouseValue = valueAt(mousePixel);
  // Hit inside the band, or within a few pixels of the line.
  auto hit = [&](double v, double w) {
    if (!finiteF(v))
      return false;
    // The band is centred on the value: value 10 with thickness 4 is hit between 8 and 12. A thin
    // band can still be hit through the pixel distance below.
    if (w > 0.0 && v - w / 2.0 < mouseValue && mouseValue < v + w / 2.0)
      return true;
    return std::fabs(valuePixel(v) - mousePixel) <= lineReach;
  };
  if (timeTagged()) {
    const int f = getIndexByTime(track, positionAt(x, y));
    if (f >= 0 && f < len && tracesTable->get_trace != nullptr)
      for (int j = 0; j < n && result < 0; ++j) {
        double a, b, v0, v1, w0, w1, c0, c1;
        if (tracesTable->get_trace(track, data, f, j, indexColumn, valueColumn, thicknessColumn,
                                   colorColumn, &a, &b, &v0, &v1, &w0, &w1, &c0, &c1) == 0)
          continue;
        if (hit(v0, thicknessColumn >= 0 ? w0 : 0.0)) {
          *t0 = a;
          *t1 = b;
          result = f;
        }
      }
  } else if (tracesTable->get_ptr != nullptr) {
    const int f = itrunc(editorGetInvXIndex(vertical() ? y : x));
    int frameSize = 0, rowSize = 0, ringStart = 0, storage = 0, ringSize = 0;
    float *values = nullptr;
    tracesTable->get_ptr(track, data, &frameSize, &rowSize, &values, &ringStart, &storage,
                         &ringSize);
    if (values != nullptr && f >= 0 && f < len && rowSize > 0) {
      const bool ring = ringStart > 0 && storage > 0 && ringSize > 0;
      // In a ring, frame 0 sits at ringStart and later frames wrap round: with ringStart 6 and
      // storage 8, frame 3 is stored at 9 % 8 = 1.
      const int stored = ring ? (ringStart + f) % storage : f;
      const int vcol = valueColumn >= 0 && valueColumn < rowSize ? valueColumn : 0;
      // The frame may hold fewer rows than there are traces; frameSize 6 with rowSize 2 has room
      // for 3.
      const int rows = juce::jmin(n, frameSize / rowSize);
      for (int j = 0; j < rows && result < 0; ++j) {
        const float *row = values + (size_t)stored * frameSize + (size_t)j * rowSize;
        const double w =
            thicknessColumn >= 0 && thicknessColumn < rowSize ? row[thicknessColumn] : 0.0;
        if (hit(row[vcol], w)) {
          *t0 = *t1 = f;
          result = f;
        }
      }
    }
    if (tracesTable->release_ptr != nullptr)
      tracesTable->release_ptr(track, data);
  }
  releaseTrack(track);
  return result;
}

// Climbs to the topmost editor so that its container refreshes everything nested in it. The cap of
// 64 steps ends the climb even if the parent links form a loop.
void TracesEditor::refreshOutermost()
{
  DrelEditor *e = this;
  for (int i = 0; i < 64 && e->getParentEditor() != nullptr; ++i)
    e = e->getParentEditor();
  if (e->getContainer() != nullptr)
    e->getContainer()->refresh();
  repaint();
}

// A press on empty ground begins a range selection, continued by setSelectionRect; a press on a
// trace begins a move, continued by dragSelection. Shift extends the present selection in both
// cases.
void TracesEditor::startDragging(int x, int y, int, int, bool shift, bool)
{
  extendingSelection = false;
  selecting = true;
  lastDragOffset = vertical() ? y : x;
  double t0 = 0.0, t1 = 0.0;
  const int f = getTraceAt(object, x, y, &t0, &t1);
  if (f < 0) {
    const double p = positionAt(x, y);
    pressPosition = p;
    if (!shift) {
      editorDeselectAll();
      selectionBegin = p;
      selectionEnd = p;
      selectionDragState = 2;
    } else if (selectionBegin != -1.0 && selectionEnd != -1.0) {
      extendingSelection = true;
      // The end nearer to the press moves, and a tie goes to the right one. With 10 to 20
      // selected, a press at 16 compares 4 with 6 and moves the end; at 14 it compares 6 with 4
      // and moves the beginning.
      if (selectionBegin <= p &&
          (selectionEnd < p || itrunc(selectionEnd - p) <= itrunc(p - selectionBegin))) {
        selectionEnd = p;
        selectionDragState = 2;
      } else {
        selectionBegin = p;
        selectionDragState = 0;
      }
    } else {
      selectionBegin = selectionEnd = p;
      selectionDragState = 0;
    }
  } else {
    selecting = false;
    movingSelection = true;
    draggedFrame = f;
    lastMouseX = x;
    lastMouseY = y;
    const bool tagged = timeTagged();
    const bool hasSelection = selectionBegin != -1.0 && selectionEnd != -1.0;
    if (!shift) {
      // A press on a frame already selected keeps the whole selection, so that several frames can
      // be dragged together; a press elsewhere selects just the frame that was hit.
      const bool inside = hasSelection && (tagged ? selectionBegin <= t0 && t1 <= selectionEnd
                                                  : selectionBegin <= f && f <= selectionEnd);
      if (!inside) {
        editorDeselectAll();
        selectionBegin = t0;
        selectionEnd = t1;
      }
    } else if (!hasSelection) {
      selectionBegin = t0;
      selectionEnd = t1;
    } else if (t0 < selectionBegin) {
      // Shift only widens: with frames 5 to 8 selected, a hit on 3 gives 3 to 8, a hit on 11 gives
      // 5 to 11, and a hit on 6 changes nothing.
      selectionBegin = t0;
    } else if (t1 > selectionEnd) {
      selectionEnd = t1;
    }
  }
  refreshOutermost();
}

void TracesEditor::commandAltInteraction(int x, int y, bool shift)
{
  if (shift)
    colorDragMode = true;
  else
    thicknessDragMode = true;
  startDragging(x, y, 0, 0, shift, true);
}

void TracesEditor::setSelectionRect(int downX, int downY, int dx, int dy)
{
  const int a = vertical() ? downY : downX;
  const int d = vertical() ? dy : dx;
  const double p = vertical() ? positionAt(0, a + d) : positionAt(a + d, 0);
  if (extendingSelection) {
    // The end chosen at the press follows the mouse; the ends trade roles
    // when it passes the other one.
    if (selectionDragState == 0 || selectionDragState == 1) {
      selectionBegin = p;
      // With 10 to 20 selected and the end being dragged to 7, the swap below leaves 7 to 10 and
      // state 0, so the next call moves the beginning. This keeps the ends in order throughout the
      // drag.
      if (selectionBegin > selectionEnd) {
        std::swap(selectionBegin, selectionEnd);
        selectionDragState = 2;
      }
    } else {
      selectionEnd = p;
      if (selectionEnd < selectionBegin) {
        std::swap(selectionBegin, selectionEnd);
        selectionDragState = 0;
      }
    }
  } else {
    // The press position stays the fixed end, so the range can grow to either side of it.
    selectionBegin = juce::jmin(pressPosition, p);
    selectionEnd = juce::jmax(pressPosition, p);
    // States 0 and 1 stand for the beginning as the moving end, 2 and 3 for the end; the odd ones
    // mark an offset smaller than the last one.
    selectionDragState = p < pressPosition ? 0 : 2;
    if (d < lastDragOffset)
      selectionDragState += 1;
  }
  if (selectionBegin < 0.0)
    selectionBegin = 0.0;
  const double limit = timeTagged()
                           ? (tracesTable != nullptr && tracesTable->get_duration != nullptr
                                  ? tracesTable->get_duration(object, data)
                                  : 0.0)
                           : length(object) - 1;
  if (selectionEnd > limit)
    selectionEnd = limit;
  lastDragOffset = d;
  refreshOutermost();
}

void TracesEditor::endSelecting()
{
  selecting = false;
  lastDragOffset = -1;
  // Widens the range to whole frames: with frame borders at 0, 10, 20 and 30, a drag from 13 to 27
  // ends as 10 to 30. An empty range is left alone, so a mere click does not grow into a frame.
  if (timeTagged() && selectionBegin != selectionEnd) {
    selectionBegin = getPreviousTraceTime(selectionBegin);
    selectionEnd = getNextTraceTime(selectionEnd);
  }
  refreshOutermost();
}

void TracesEditor::dragSelection(int downX, int downY, int distX, int distY, bool, bool)
{
  if (tracesTable == nullptr)
    return;
  const int cx = downX + distX, cy = downY + distY;
  // The distance is measured from the previous call, not from the press, because the values were
  // already changed by the earlier steps.
  const int dx = cx - lastMouseX, dy = cy - lastMouseY;
  const double delta = vertical() ? dx : dy;
  double lo = 0.0, hi = 0.0;
  getDepth(&lo, &hi);
  const double D = hi - lo;
  // Colour change per pixel grows with the depth range: a range of 50 gives 0.1, so in the
  // horizontal layout dragging up 5 pixels adds 0.5.
  const double unit = D < 10.0 ? 0.01 : D < 100.0 ? 0.1 : D < 1000.0 ? 1.0 : 10.0;
  auto changed = [&](double v, double c, double w, double *nv, double *nc, double *nw) {
    *nv = v;
    *nc = c;
    *nw = w;
    if (colorDragMode) {
      *nc = c - delta * unit;
    } else if (thicknessDragMode) {
      // The band's lower edge is moved in pixels and the thickness rebuilt around the unmoved
      // centre: value 10 and thickness 4 have their edge at 8, and an edge moved to 7 gives (10 -
      // 7) * 2 = 6.
      const double e = v - w / 2.0;
      const double e2 = valueAt(valuePixel(e) - delta);
      *nw = (v - e2) * 2.0;
    } else {
      *nv = valueAt(valuePixel(v) + delta);
    }
  };
  // Pairs with releaseTrack at the end; a return added in between would have to release the track
  // as well.
  retainTrack(object);
  const int len = length(object), n = tracesNum(object);
  if (timeTagged()) {
    int first = getIndexByTime(object, selectionBegin);
    int last = getIndexByTime(object, selectionEnd);
    if (last < 0 && first >= 0)
      last = len - 1;
    // The frame holding the selection's end is itself left out: with borders at 0, 10, 20 and 30,
    // a selection from 10 to 30 gives first 1 and last 3, and frames 1 and 2 change.
    if (first >= 0 && tracesTable->get_trace != nullptr && tracesTable->set_trace != nullptr)
      for (int f = first; f < juce::jmin(last, len); ++f)
        for (int j = 0; j < n; ++j) {
          double t0, t1, v0, v1, w0, w1, c0, c1;
          if (tracesTable->get_trace(object, data, f, j, -1, valueColumn, thicknessColumn,
                                     colorColumn, &t0, &t1, &v0, &v1, &w0, &w1, &c0, &c1) == 0)
            continue;
          // Without a column for the dragged quantity there is nowhere to keep the change, so
          // nothing is written.
          if ((colorDragMode && colorColumn < 0) || (thicknessDragMode && thicknessColumn < 0))
            continue;
          double nv, nc, nw;
          changed(v0, c0, w0, &nv, &nc, &nw);
          tracesTable->set_trace(object, data, f, j, valueColumn, thicknessColumn, colorColumn, t0,
                                 nv, nw, nc);
        }
  } else if (tracesTable->get_ptr != nullptr) {
    int frameSize = 0, rowSize = 0, ringStart = 0, storage = 0, ringSize = 0;
    float *values = nullptr;
    tracesTable->get_ptr(object, data, &frameSize, &rowSize, &values, &ringStart, &storage,
                         &ringSize);
    // Frames limited to the track, columns to the frame.
    const int first = juce::jmax(0, itrunc(selectionBegin));
    const int last = juce::jmin(len - 1, itrunc(selectionEnd));
    // A value column outside the frame is column 0, as drawn.
    const int vcol = valueColumn >= 0 && valueColumn < rowSize ? valueColumn : 0;
    const bool columnsOk =
        rowSize > 0 && (!colorDragMode || (colorColumn >= 0 && colorColumn < rowSize)) &&
        (!thicknessDragMode || (thicknessColumn >= 0 && thicknessColumn < rowSize));
    // The rowSize test also guards the division.
    const int rows = rowSize > 0 ? juce::jmin(n, frameSize / rowSize) : 0;
    int touchedFrame = -1, touchedRow = -1;
    if (values != nullptr && columnsOk) {
      const bool ring = ringStart > 0 && storage > 0 && ringSize > 0;
      for (int f = first; f <= last; ++f) {
        const int stored = ring ? (ringStart + f) % storage : f;
        for (int j = 0; j < rows; ++j) {
          float *row = values + (size_t)stored * frameSize + (size_t)j * rowSize;
          const double c = colorColumn >= 0 && colorColumn < rowSize ? row[colorColumn] : 0.0;
          const double w =
              thicknessColumn >= 0 && thicknessColumn < rowSize ? row[thicknessColumn] : 0.0;
          double nv, nc, nw;
          changed(row[vcol], c, w, &nv, &nc, &nw);
          // Written in every mode; during a colour or thickness drag the new value equals the old
          // one.
          row[vcol] = (float)nv;
          if (colorDragMode)
            row[colorColumn] = (float)nc;
          if (thicknessDragMode)
            row[thicknessColumn] = (float)nw;
          touchedFrame = f;
          touchedRow = j;
        }
      }
    }
    if (tracesTable->release_ptr != nullptr)
      tracesTable->release_ptr(object, data);
    // The track's listeners are told through a write of the last changed row
    // as it now stands.
    if (touchedFrame >= 0 && tracesTable->set_trace != nullptr && values != nullptr) {
      const bool ring = ringStart > 0 && storage > 0 && ringSize > 0;
      const int stored = ring ? (ringStart + touchedFrame) % storage : touchedFrame;
      const float *row = values + (size_t)stored * frameSize + (size_t)touchedRow * rowSize;
      tracesTable->set_trace(
          object, data, touchedFrame, touchedRow, valueColumn, thicknessColumn, colorColumn, 0.0,
          row[vcol], thicknessColumn >= 0 && thicknessColumn < rowSize ? row[thicknessColumn] : 0.0,
          colorColumn >= 0 && colorColumn < rowSize ? row[colorColumn] : 0.0);
    }
  }
  releaseTrack(object);
  backgroundDirty = true;
  configurationChanged = true;
  // The next call takes its distance from here; without this the whole path would be applied again
  // at each mouse move.
  lastMouseX = cx;
  lastMouseY = cy;
  repaint();
}
