// MarkersEditor: the list form of the markers table, whose markers are
// events reached through handles: the walks, the visible events, the hit
// test, the selection of events and the edits that name events.
#include "events_common.h"
#include "keloeditor/events/markers_editor.h"

using namespace bpfdetail;

// Walks stop after as many steps as the table counts markers, so that a
// list that loops back on itself ends.
int MarkersEditor::walkLimit(void *track)
{
  // A negative count is taken as zero, and the extra step means that even then a walk may look at
  // one event. A table of 3 gives 4.
  return std::max(0, getSize(track)) + 1;
}

// Returns null when there is no track or the interface cannot walk events, which the walks below
// treat like an empty list.
void *MarkersEditor::firstEvent(void *track)
{
  if (track == nullptr || markersInterface == nullptr ||
      markersInterface->get_first_event == nullptr)
    return nullptr;
  return markersInterface->get_first_event(track, data);
}

void *MarkersEditor::nextEvent(void *track, void *event)
{
  // A null event gives null, so a walk that has run off the end stays there.
  if (event == nullptr || markersInterface == nullptr ||
      markersInterface->get_next_event == nullptr)
    return nullptr;
  return markersInterface->get_next_event(track, data, event);
}

void *MarkersEditor::previousEvent(void *track, void *event)
{
  if (event == nullptr || markersInterface == nullptr ||
      markersInterface->get_prev_event == nullptr)
    return nullptr;
  return markersInterface->get_prev_event(track, data, event);
}

// Reads into a local marker and copies it out only on success, so after a failure *m is a default
// marker and not a half-read one. The callback reports success with 0. A false result is also how
// dropStaleEvents decides that an event is gone.
bool MarkersEditor::getEventMarker(void *track, void *event, Marker *m)
{
  *m = Marker();
  if (event == nullptr || markersInterface == nullptr || markersInterface->get_by_event == nullptr)
    return false;
  char *label = nullptr;
  Marker read;
  if (markersInterface->get_by_event(
          track, data, event, &read.time, &read.duration, &read.offset, &read.cue, &read.cue2,
          &label, &read.color, &read.active, columns[p_duration], columns[p_offset], columns[p_cue],
          columns[p_cue2], columns[p_label], columns[p_color], columns[p_active]) != 0)
    return false;
  read.label = label;
  *m = read;
  return true;
}

// Counts from 0 by walking from the first event, so the cost grows with the position. A position
// past the end gives null because the walk runs out.
void *MarkersEditor::eventAtPosition(void *track, int position)
{
  if (position < 0)
    return nullptr;
  void *e = firstEvent(track);
  const int limit = walkLimit(track);
  for (int i = 0; e != nullptr && i < position && i < limit; ++i)
    e = nextEvent(track, e);
  // At or beyond the limit the loop stopped before reaching the position. In a looping list of 3
  // asked for position 9, e is not null after 4 steps but is not the event asked for.
  return position < limit ? e : nullptr;
}

// The reverse of eventAtPosition. It compares handles and not times, so events at the same time
// keep separate positions. An event that the walk does not meet gives -1.
int MarkersEditor::positionOfEvent(void *track, void *event)
{
  if (event == nullptr)
    return -1;
  void *e = firstEvent(track);
  const int limit = walkLimit(track);
  for (int i = 0; e != nullptr && i < limit; ++i, e = nextEvent(track, e))
    if (e == event)
      return i;
  return -1;
}

// Starts from the event the interface names for the left edge, or from the first event, and walks
// on to one that reaches the edge. On success *m holds the marker of the returned event, which
// getNextAfterLastVisibleEvent relies on.
void *MarkersEditor::getFirstVisibleEvent(void *track, Marker *m)
{
  const double near = timeAt(0);
  void *e = nullptr;
  if (markersInterface != nullptr && markersInterface->get_event_before_time != nullptr)
    e = markersInterface->get_event_before_time(track, data, near);
  if (e == nullptr)
    e = firstEvent(track);
  const int limit = walkLimit(track);
  for (int i = 0; e != nullptr && i < limit; ++i, e = nextEvent(track, e)) {
    if (!getEventMarker(track, e, m))
      return nullptr;
    // A marker counts by its rightmost point: with time 2, duration 3 and the edge at 4 it ends at
    // 5 and is visible.
    if (m->time + std::max(m->duration, m->offset) >= near)
      return e;
  }
  return nullptr;
}

// Gives the exclusive end for a walk over the visible events; null means that the walk runs to the
// end of the list.
void *MarkersEditor::getNextAfterLastVisibleEvent(void *track)
{
  const double far = timeAt(timeExtent());
  Marker m;
  void *e = getFirstVisibleEvent(track, &m);
  const int limit = walkLimit(track);
  for (int i = 0; e != nullptr && i < limit; ++i) {
    // A negative offset pulls a marker back into view: time 11 with offset -2 starts at 9, which
    // is still before an edge at 10.
    if (m.time + std::min(m.offset, 0.0) >= far)
      return e;
    e = nextEvent(track, e);
    // m has to follow e, since the next pass tests m and returns e.
    if (e != nullptr && !getEventMarker(track, e, &m))
      return nullptr;
  }
  return nullptr;
}

void *MarkersEditor::markersGetEventAt(void *track, int p)
{
  if (getSize(track) < 1)
    return nullptr;
  _drel_guiInterface *tb = getInterface();
  retain(tb, track, data);
  // The test window is two pixels wide and starts one pixel before p. If a pixel is 0.01 of time
  // and pixel 0 is time 0, p = 50 gives t = 0.49 and a window up to 0.51.
  const double tau = timeAt(2) - timeAt(0);
  const double t = p > 0 ? timeAt(p - 1) : timeAt(p);
  void *hit = nullptr, *before = nullptr;
  Marker prev, m;
  void *e = firstEvent(track);
  const int limit = walkLimit(track);
  for (int i = 0; e != nullptr && i < limit; ++i, e = nextEvent(track, e)) {
    // Leaves by break and not by return, so that the release after the loop is still reached.
    if (!getEventMarker(track, e, &m))
      break;
    // The first marker at or after t settles the search, which relies on the events being in time
    // order. It is hit when it starts in the window or when its negative offset reaches back into
    // it.
    if (m.time >= t) {
      if (m.time < t + tau || (m.offset < 0.0 && m.time + m.offset < t + tau))
        hit = e;
      break;
    }
    before = e;
    prev = m;
  }
  // Failing that, the last marker before t is hit if its duration or offset reaches the pointer.
  // With t = 0.49 and tau = 0.02, a marker at 0.2 lasting 0.3 ends at 0.5, past 0.47, and is hit.
  if (hit == nullptr && before != nullptr && prev.time < t + tau &&
      prev.time + std::max(prev.duration, prev.offset) > t - tau)
    hit = before;
  release(tb, track, data);
  return hit;
}

// Appends the event, so the newest one is last in selectedEvents. That order matters:
// stepSelectionAsList steps forward from the last entry and backward from the first.
void MarkersEditor::markersSelect(void *event)
{
  if (event == nullptr || selectedEvents.contains(event))
    return;
  selectedEvents.add(event);
  updateSelectionRect();
  notifySelectionListenersByEvent(selectedEvents.size(), selectedEvents);
}

// Lets a backward step put its event at the front, so that the next backward step goes on from
// there.
void MarkersEditor::markersSelectInsert(int position, void *event)
{
  if (event == nullptr || selectedEvents.contains(event))
    return;
  selectedEvents.insert(position, event);
  updateSelectionRect();
  notifySelectionListenersByEvent(selectedEvents.size(), selectedEvents);
}

void MarkersEditor::markersDeselect(void *event)
{
  if (!selectedEvents.contains(event))
    return;
  selectedEvents.removeAllInstancesOf(event);
  updateSelectionRect();
  notifySelectionListenersByEvent(selectedEvents.size(), selectedEvents);
}

// Drops the selected events the table no longer holds (removed behind the
// view's back), so that no edit names them.
void MarkersEditor::dropStaleEvents()
{
  Marker m;
  // An event whose marker can no longer be read counts as removed; the dragged event is held to
  // the same test.
  selectedEvents.removeIf([&](void *e) { return !getEventMarker(object, e, &m); });
  if (draggedEvent != nullptr && !getEventMarker(object, draggedEvent, &m))
    draggedEvent = nullptr;
}

// Adds to the selection without clearing it, and looks only at events in view. Listeners are not
// told here.
void MarkersEditor::selectInRangeAsList(double start, double end)
{
  Marker m;
  void *e = getFirstVisibleEvent(object, &m);
  void *stop = getNextAfterLastVisibleEvent(object);
  const int limit = walkLimit(object);
  for (int i = 0; e != nullptr && e != stop && i < limit; ++i) {
    if (!getEventMarker(object, e, &m))
      break;
    // The marker's whole extent is tested, ends included: time 5, offset -1 and duration 2 cover 4
    // to 7, so a range from 7 to 9 still takes it.
    const double lo = m.time + std::min(m.offset, 0.0);
    const double hi = m.time + std::max(m.duration, m.offset);
    if (start <= hi && end >= lo)
      selectedEvents.addIfNotAlreadyThere(e);
    e = nextEvent(object, e);
  }
}

void MarkersEditor::updateSelectionRectAsList()
{
  dropStaleEvents();
  // Equal ends mean no range to paint, so an empty selection or an unreadable first event leaves
  // none behind.
  selectionStart = selectionEnd = 0.0;
  if (selectedEvents.isEmpty())
    return;
  Marker a, b;
  if (!getEventMarker(object, selectedEvents.getFirst(), &a))
    return;
  selectionStart = a.offset < 0.0 ? a.time + a.offset : a.time;
  selectionEnd = getSize(object) > 1 ? selectionStart : 0.0;
  // The ends come from the first and last entries of selectedEvents. A first marker at 2 with
  // offset -0.5 and a last one at 6 lasting 1 give 1.5 to 7.
  if (getSize(object) > 1 && selectedEvents.size() > 1 &&
      getEventMarker(object, selectedEvents.getLast(), &b))
    selectionEnd = b.duration > 0.0 ? b.time + b.duration : b.time;
}

// Events not found in the list are left out. deleteSelectionAsList goes through the result from
// its end and needs the positions in ascending order.
juce::Array<int> MarkersEditor::getSelectionAsList()
{
  juce::Array<int> positions;
  for (void *e : selectedEvents) {
    const int p = positionOfEvent(object, e);
    if (p >= 0)
      insertSorted(positions, p);
  }
  return positions;
}

void MarkersEditor::setSelectionAsList(const juce::Array<int> &values, bool asRanges)
{
  selectedEvents.clearQuick();
  auto add = [this](int position) {
    if (void *e = eventAtPosition(object, position))
      selectedEvents.addIfNotAlreadyThere(e);
  };
  if (!asRanges) {
    for (int v : values)
      add(v);
  } else {
    const int n = getSize(object);
    // As ranges, the values are pairs with both ends included: 2, 4, 7, 7 selects positions 2, 3,
    // 4 and 7. An unpaired last value is ignored, and overlapping ranges add an event once.
    for (int k = 0; k + 1 < values.size(); k += 2)
      for (int i = std::max(0, values[k]); i <= values[k + 1] && i < n; ++i)
        add(i);
  }
}

// Each selected event moves by the pixel delta; the selection stays.
void MarkersEditor::moveSelectionAsList(int delta)
{
  dropStaleEvents();
  ChangeList list(this, "set");
  // In time order against the move, as the vector form: no moved event
  // passes a selected one that is still to move.
  juce::Array<void *> order;
  // Runs parallel to order and holds the times from before any move, so each target is worked out
  // from the original time.
  juce::Array<double> times;
  for (void *e : selectedEvents) {
    Marker m;
    if (!getEventMarker(object, e, &m))
      continue;
    int at = 0;
    // Moving later sorts the times downwards and moving earlier sorts them upwards: 1, 3, 2
    // becomes 3, 2, 1 when delta is positive.
    while (at < times.size() && (delta > 0 ? times[at] >= m.time : times[at] <= m.time))
      ++at;
    order.insert(at, e);
    times.insert(at, m.time);
  }
  for (int k = 0; k < order.size(); ++k) {
    // The shift is made in pixels and turned back into time, so the same delta means less time
    // when zoomed in.
    const double nt = timeAt(pixelOf(times[k]) + delta);
    // Reported at its place before the move, as the vector form reports.
    const int position = positionOfEvent(object, order[k]);
    // A move the table refuses with a negative result is not reported to the change list.
    if (markersInterface->move == nullptr ||
        markersInterface->move(object, data, order[k], -1, columns[p_duration], columns[p_offset],
                               nt, columns[p_cue], columns[p_cue2], columns[p_label],
                               columns[p_color], columns[p_active]) < 0)
      continue;
    list.addPair(position, nt);
  }
  list.finish(false);
  updateSelectionRect();
}

void MarkersEditor::changeDurationOrOffsetAsList(int delta, bool duration)
{
  dropStaleEvents();
  ChangeList list(this, "set", duration ? "duration" : "offset");
  for (void *e : selectedEvents) {
    Marker m;
    if (!getEventMarker(object, e, &m))
      continue;
    double v;
    if (duration) {
      const double end = timeAt(pixelOf(m.time + m.duration) + delta);
      // The end is what moves, and it cannot pass the start: time 2 with the end dragged to 1.98
      // gives a duration of 0. An offset has no such limit, since it may lie before the marker.
      v = std::max(0.0, end - m.time);
      if (markersInterface->set_duration != nullptr)
        markersInterface->set_duration(object, data, e, -1, columns[p_duration], v);
    } else {
      v = timeAt(pixelOf(m.time + m.offset) + delta) - m.time;
      if (markersInterface->set_offset != nullptr)
        markersInterface->set_offset(object, data, e, -1, columns[p_offset], v);
    }
    list.addPair(positionOfEvent(object, e), v);
  }
  list.finish(false);
  updateSelectionRect();
}

// Each distinct selected event once, the latest first, so that the
// reported positions are those of the markers removed.
void MarkersEditor::deleteSelectionAsList()
{
  dropStaleEvents();
  ChangeList list(this, "delete");
  juce::Array<int> positions = getSelectionAsList();
  // Going from the highest position down keeps the remaining ones valid: after removing 4,
  // position 2 still names the same event.
  for (int k = positions.size(); --k >= 0;) {
    void *e = eventAtPosition(object, positions[k]);
    if (e == nullptr || markersInterface->remove == nullptr)
      continue;
    markersInterface->remove(object, data, e, -1);
    list.addInt(positions[k]);
  }
  // The handles now name removed events, so they are dropped before the range and the view are
  // worked out again.
  selectedEvents.clear();
  draggedEvent = nullptr;
  updateSelectionRect();
  fullRedraw();
  list.finish(true);
}

// The keys: with command they edit the selection as in the vector form;
// without, the selection steps to the event before the first or after the
// last selected one (added to it with shift).
void MarkersEditor::stepSelectionAsList(const juce::KeyPress &key, bool forward)
{
  const juce::ModifierKeys mods = key.getModifiers();
  if (Mods::isCommandDown(mods)) {
    const int delta = (Mods::isShiftDown(mods) ? 5 : 1) * (forward ? 1 : -1);
    _drel_guiInterface *tb = getInterface();
    retain(tb, object, data);
    if (Mods::isAltDown(mods))
      markersChangeDurationInSelection(delta);
    else
      markersMoveSelection(delta);
    release(tb, object, data);
    return;
  }
  dropStaleEvents();
  if (selectedEvents.isEmpty())
    return;
  // Both edge and step are taken before the selection changes, because editorDeselectAll below
  // would lose the edge.
  void *edge = forward ? selectedEvents.getLast() : selectedEvents.getFirst();
  void *step = forward ? nextEvent(object, edge) : previousEvent(object, edge);
  if (Mods::isShiftDown(mods)) {
    if (step != nullptr) {
      if (forward)
        markersSelect(step);
      else
        markersSelectInsert(0, step);
    }
    return;
  }
  editorDeselectAll();
  // At either end of the list there is no next event, so the edge is selected again and the
  // selection does not become empty.
  markersSelect(step != nullptr ? step : edge);
}
