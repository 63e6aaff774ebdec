// MarkersEditor: the hit test, the selection and its time range, the press
// and the time-range drag of the mouse tools.
#include "events_common.h"
#include "keloeditor/events/markers_editor.h"
#include "keloeditor/events/markers_inspector.h"

using namespace bpfdetail;

// Returns the marker under pixel p, or -1 for an empty track or a miss. Visible markers are tried
// from the highest index down, so where two overlap the later one wins.
int MarkersEditor::markersGetIndexAt(void *track, int p)
{
  const int n = getSize(track);
  if (n < 1)
    return -1;
  _drel_guiInterface *tb = getInterface();
  retain(tb, track, data);
  // Three pixels expressed as time, so the tolerance follows the zoom. If a pixel spans 10 time
  // units, tau is 30 and a marker at 100 without duration answers for t from 70 to 130.
  const double tau = timeAt(3) - timeAt(0);
  const double t = p > 0 ? timeAt(p - 1) : timeAt(p);
  const double left = timeAt(0);
  int start = 0;
  for (int i = 0; i < n; ++i) {
    const double ti = markersInterface->get_time_by_index(track, data, i);
    if (ti >= left) {
      // Starts one marker before the first one at or after the left edge, so that a marker whose
      // start is off screen but whose duration reaches into view can still be hit.
      start = i > 0 ? i - 1 : 0;
      break;
    }
  }
  double lastTime;
  const int end = getLastVisibleIndex(track, &lastTime);
  int hit = -1;
  for (int k = end; k >= start; --k) {
    const Marker m = getMarker(track, k);
    const double reach = m.time + std::max(m.duration, 0.0);
    // The second half catches the stretch that a negative offset puts in front of the marker: with
    // time 500 and offset -200, t = 350 hits because 300 < 350 < 500.
    if ((m.time - tau <= t && t <= reach + tau) || (m.time > t && m.time + m.offset < t)) {
      hit = k;
      break;
    }
  }
  release(tb, track, data);
  return hit;
}

bool MarkersEditor::clickOnData(int x, int y)
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int p = vertical() ? y : x;
  const bool hit = isVector(object) ? markersGetIndexAt(object, p) >= 0
                                    : markersGetEventAt(object, p) != nullptr;
  release(tb, object, data);
  return hit;
}

// Appends, so the array keeps the order of selection and not that of the indices. The range is
// brought up to date before the listeners hear of the change; a negative or already selected index
// changes nothing and sends nothing.
void MarkersEditor::markerIndexSelect(int index)
{
  if (index < 0 || selectedIndexes.contains(index))
    return;
  selectedIndexes.add(index);
  updateSelectionRect();
  notifySelectionListenersByIndex(selectedIndexes.size(), selectedIndexes);
}

// The position matters beyond display: updateSelectionRect takes the range from the first and last
// array entries, so inserting at either end moves that end of the range.
void MarkersEditor::markerIndexSelectInsert(int position, int index)
{
  if (index < 0 || selectedIndexes.contains(index))
    return;
  selectedIndexes.insert(position, index);
  updateSelectionRect();
  notifySelectionListenersByIndex(selectedIndexes.size(), selectedIndexes);
}

void MarkersEditor::markerIndexDeselect(int index)
{
  if (!selectedIndexes.contains(index))
    return;
  selectedIndexes.removeAllInstancesOf(index);
  updateSelectionRect();
  notifySelectionListenersByIndex(selectedIndexes.size(), selectedIndexes);
}

void MarkersEditor::editorDeselectAll()
{
  // The range is zeroed before either notification goes out, so a listener that asks for the
  // bounds does not get those of the old selection.
  selectionStart = selectionEnd = 0.0;
  if (!isVector(object)) {
    selectedEvents.clear();
    notifySelectionListenersByEvent(0, {});
    return;
  }
  selectedIndexes.clear();
  notifySelectionListenersByIndex(0, {});
}

void MarkersEditor::editorSelectAll()
{
  // Selects through the time range: a full domain of zero length therefore places the paste cursor
  // and selects no marker.
  setSelectionBounds(fullDomainStart, fullDomainLength);
}

bool MarkersEditor::isLastMarkerSelected()
{
  if (!isVector(object)) {
    void *last = eventAtPosition(object, getSize(object) - 1);
    return last != nullptr && selectedEvents.contains(last);
  }
  return selectedIndexes.contains(getSize(object) - 1);
}

juce::Array<int> MarkersEditor::getSelection()
{
  return isVector(object) ? selectedIndexes : getSelectionAsList();
}

// Every marker whose extent meets [start, end]; the selection stays free of
// duplicates.
void MarkersEditor::markersSelectInRange(double start, double end)
{
  if (!isVector(object)) {
    selectInRangeAsList(start, end);
    return;
  }
  const int n = getSize(object);
  for (int i = 0; i < n; ++i) {
    const Marker m = getMarker(object, i);
    // The extent includes a negative offset in front and the longer of duration and offset behind.
    // Time 100, offset -20 and duration 50 give 80 to 150, so a range from 140 to 200 selects the
    // marker.
    const double lo = m.time + std::min(m.offset, 0.0);
    const double hi = m.time + std::max(m.duration, m.offset);
    if (start <= hi && end >= lo)
      selectedIndexes.addIfNotAlreadyThere(i);
  }
}

// Adds to the existing selection when length is positive. Otherwise the range collapses and start
// becomes the paste cursor, which getSelectionBounds then reports as both ends.
void MarkersEditor::setSelectionBounds(double start, double length)
{
  selectionStart = start;
  selectionEnd = start + length;
  if (length > 0.0)
    markersSelectInRange(start, start + length);
  else
    pasteCursorTime = start;
}

juce::Range<double> MarkersEditor::getSelectionBounds()
{
  // Equal ends mean that there is no range. The paste cursor stands in for it, or 0 while it holds
  // the hiddenCursor value.
  if (selectionStart == selectionEnd)
    return {pasteCursorTime > hiddenCursor ? pasteCursorTime : 0.0,
            pasteCursorTime > hiddenCursor ? pasteCursorTime : 0.0};
  return {selectionStart, selectionEnd};
}

void MarkersEditor::updateSelectionRect()
{
  if (!isVector(object)) {
    _drel_guiInterface *tb = getInterface();
    retain(tb, object, data);
    updateSelectionRectAsList();
    release(tb, object, data);
    return;
  }
  if (selectedIndexes.isEmpty()) {
    selectionStart = selectionEnd = 0.0;
    return;
  }
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int n = getSize(object);
  // These are the first and last entries in array order, not the smallest and largest index.
  const int f = selectedIndexes.getFirst(), l = selectedIndexes.getLast();
  if (f >= 0 && f < n) {
    const Marker a = getMarker(object, f);
    selectionStart = a.offset < 0.0 ? a.time + a.offset : a.time;
    // With one marker selected both ends stay equal, which getSelectionBounds reads as no range.
    // With a first marker at 100 with offset -10 and a last at 400 with duration 50, the range is
    // 90 to 450.
    selectionEnd = selectionStart;
    if (l != f && l >= 0 && l < n) {
      const Marker b = getMarker(object, l);
      selectionEnd = b.duration > 0.0 ? b.time + b.duration : b.time;
    }
  }
  release(tb, object, data);
}

// Replaces the selection. The index branches notify no listener, so selectionByIndexChanged can
// apply a report without sending out another.
void MarkersEditor::setSelection(juce::Array<int> values, bool asRanges)
{
  selectedIndexes.clearQuick();
  if (!isVector(object)) {
    _drel_guiInterface *tb = getInterface();
    retain(tb, object, data);
    setSelectionAsList(values, asRanges);
    release(tb, object, data);
  } else if (!asRanges) {
    // Inserts in ascending order without duplicates: {5, 1, 5, 3} becomes 1, 3, 5.
    for (int v : values) {
      if (selectedIndexes.contains(v))
        continue;
      int at = 0;
      while (at < selectedIndexes.size() && selectedIndexes[at] <= v)
        ++at;
      selectedIndexes.insert(at, v);
    }
  } else {
    // Values are read as pairs of inclusive first and last index: {2, 4, 7, 7} selects 2, 3, 4 and
    // 7. An unpaired last value is ignored.
    for (int k = 0; k + 1 < values.size(); k += 2)
      for (int i = values[k]; i <= values[k + 1]; ++i)
        selectedIndexes.addIfNotAlreadyThere(i);
  }
  backgroundDirty = true;
  if (!noRepaint)
    repaint();
}

void MarkersEditor::selectionByIndexChanged(int, juce::Array<int> indexes)
{
  setSelection(indexes, false);
  if (!noRepaint)
    repaint();
}

// ------------------------------------------------------------------ mouse

void MarkersEditor::startDragging(int x, int y, int, int, bool extend, bool)
{
  if (isShowing())
    grabKeyboardFocus();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int p = vertical() ? y : x;
  const bool list = !isVector(object);
  void *event = list ? markersGetEventAt(object, p) : nullptr;
  const int i = list ? -1 : markersGetIndexAt(object, p);
  if (event != nullptr) {
    draggedEvent = event;
    if (!extend) {
      // Pressing a marker that is already selected keeps the whole group, so that the group can be
      // dragged together.
      if (!selectedEvents.contains(event))
        editorDeselectAll();
      markersSelect(event);
      movingSelection = true;
    } else if (selectedEvents.contains(event)) {
      markersDeselect(event);
    } else {
      markersSelect(event);
      movingSelection = true;
    }
  } else if (i >= 0) {
    draggedIndex = i;
    if (!extend) {
      if (!selectedIndexes.contains(i))
        editorDeselectAll();
      markerIndexSelect(i);
      movingSelection = true;
    } else if (selectedIndexes.contains(i)) {
      // An extending press on a selected marker takes it out and starts no move.
      markerIndexDeselect(i);
    } else {
      markerIndexSelect(i);
      movingSelection = true;
    }
    markerPressed = true;
  } else {
    selecting = true;
    rangeDragStart(rangeEdge, rangeExtending, rangeLastExtent, selectionStart, selectionEnd,
                   pasteCursorTime, timeAt(p), extend, [this] { editorDeselectAll(); });
  }
  release(tb, object, data);
  lastPointerX = x;
  lastPointerY = y;
  fullRedraw();
}

void MarkersEditor::setSelectionRect(int x, int y, int dx, int dy)
{
  const bool vert = vertical();
  rangeDragStep(rangeEdge, rangeExtending, rangeLastExtent, selectionStart, selectionEnd,
                vert ? y : x, vert ? dy : dx, [this](double p) { return timeAt(p); });
  // A range drag replaces the paste cursor; left in place, the old cursor would be reported
  // whenever the two ends of the drag meet.
  pasteCursorTime = hiddenCursor;
  DrelEditor *last = innermostEditor();
  if (last->getContainer() != nullptr)
    last->getContainer()->refresh();
}

// The drag moves the two ends of the range; the markers inside are selected here, on release, and
// added to what an extending press kept.
void MarkersEditor::endSelecting()
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  markersSelectInRange(selectionStart, selectionEnd);
  release(tb, object, data);
  selecting = false;
  rangeLastExtent = -1;
  markerPressed = false;
  fullRedraw();
}

void MarkersEditor::doubleClick(int x, int y, bool, bool)
{
  editorDeselectAll();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int p = vertical() ? y : x;
  void *event = isVector(object) ? nullptr : markersGetEventAt(object, p);
  // At most one of the two lookups can succeed, as event data and index data exclude each other.
  // Both finish before release, and the selection is made before the inspector opens.
  const int i = event != nullptr || !isVector(object) ? -1 : markersGetIndexAt(object, p);
  release(tb, object, data);
  if (event != nullptr)
    markersSelect(event);
  else if (i >= 0)
    markerIndexSelect(i);
  if (event != nullptr || i >= 0) {
    showInspector();
    resized();
  }
  hidePasteCursor();
}

bool MarkersEditor::changePosition(int x, int y, bool on)
{
  changingPosition = on;
  positionX = x;
  positionY = y;
  if (!noRepaint)
    repaint();
  return true;
}
