// ScoreEditor: the selection, the hit test, the press, drag and release of
// the mouse tools (moves in time or pitch, duration stretches, the rubber
// band), adding and deleting events, the keyboard and the change reports.
#include "events_common.h"
#include "keloeditor/events/score_editor.h"

using namespace bpfdetail;

// Replaces the selection, from inclusive index pairs or from a list put in ascending order.
// Duplicates are kept: {5, 1, 5} becomes 1, 5, 5.
void ScoreEditor::setSelection(juce::Array<int> values, bool asRanges)
{
  selectedIndexes.clearQuick();
  if (asRanges) {
    for (int k = 0; k + 1 < values.size(); k += 2)
      for (int i = values[k]; i <= values[k + 1]; ++i)
        selectedIndexes.add(i);
  } else {
    for (int v : values) {
      int at = 0;
      while (at < selectedIndexes.size() && selectedIndexes[at] <= v)
        ++at;
      selectedIndexes.insert(at, v);
    }
  }
  if (!noRepaint)
    repaint();
}

juce::Range<double> ScoreEditor::getSelectionBounds()
{
  if (selectedIndexes.isEmpty())
    return {};
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  const int n = getSize(object);
  juce::Range<double> r;
  // Spans the onset of the first entry to the onset of the last; durations do not count. A stale
  // first index yields the empty range.
  const int f = selectedIndexes.getFirst(), l = selectedIndexes.getLast();
  if (f >= 0 && f < n) {
    const double a = getEvent(object, f).time;
    double b = a;
    if (l != f && l >= 0 && l < n)
      b = getEvent(object, l).time;
    // An extending press can leave the array out of index order, so the end is kept from falling
    // before the start: onsets 900 then 200 give 900 to 900.
    r = juce::Range<double>(a, std::max(a, b));
  }
  release(t, object, data);
  return r;
}

void ScoreEditor::editorSelectAll()
{
  const int n = getSize(object);
  for (int i = 0; i < n; ++i)
    selectedIndexes.addIfNotAlreadyThere(i);
}

// Returns the lowest index whose bar lies under the pointer, or -1. The pointer is first split
// into a time and a pitch coordinate, so that one test serves both orientations.
int ScoreEditor::scoreGetIndexAt(void *track, int x, int y)
{
  const int n = getSize(track);
  const bool vert = vertical();
  const int mt = vert ? y : x, mp = vert ? x : y;
  for (int i = 0; i < n; ++i) {
    const Event e = getEvent(track, i);
    const int a = itrunc(timePixel(e.time)), b = itrunc(timePixel(e.time + e.duration));
    const int p = itrunc(pitchPixel(e.pitch));
    // Two pixels of slack on every side keep short events easy to press: a bar from 100 to 140 at
    // pitch pixel 60 answers from 98 to 142 and from 58 to 62.
    if (a - 2 <= mt && mt <= b + 2 && p - 2 <= mp && mp <= p + 2)
      return i;
  }
  return -1;
}

bool ScoreEditor::clickOnData(int x, int y)
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  const bool hit = scoreGetIndexAt(object, x, y) >= 0;
  release(t, object, data);
  return hit;
}

void ScoreEditor::startDragging(int x, int y, int dx, int dy, bool extend, bool)
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  const int i = scoreGetIndexAt(object, x, y);
  if (i < 0) {
    // A press on empty ground starts the rubber band; with extend, what it encloses is later added
    // to the present selection.
    if (!extend)
      selectedIndexes.clear();
    selecting = true;
    setSelectionRect(x, y, dx, dy);
  } else if (!extend) {
    // An event that is already selected keeps its group, so that the drag moves all of it.
    if (!selectedIndexes.contains(i)) {
      selectedIndexes.clear();
      selectedIndexes.add(i);
    }
    movingSelection = true;
  } else if (selectedIndexes.contains(i)) {
    selectedIndexes.removeAllInstancesOf(i);
  } else {
    selectedIndexes.add(i);
    movingSelection = true;
  }
  release(t, object, data);
  refreshChain();
}

void ScoreEditor::setSelectionRect(int x, int y, int dx, int dy)
{
  // Turns a drag in any direction into a rectangle with positive size: x = 100 and dx = -30 give a
  // left edge of 70 and a width of 30.
  selectionRect =
      juce::Rectangle<int>(x + std::min(dx, 0), y + std::min(dy, 0), std::abs(dx), std::abs(dy));
}

void ScoreEditor::dragSelection(int, int, int dx, int dy, bool, bool)
{
  if (durationChangeMode) {
    // A duration can be stretched along the time axis alone, so the direction of the pointer has
    // no say here.
    dragAxis = vertical() ? 0 : 1;
  } else if (!axisChosen) {
    // The first drag step picks the axis, and it holds until endMovingSelection: dx = 5, dy = 3
    // locks to horizontal and later vertical motion is dropped. A tie goes to vertical.
    dragAxis = std::abs(dy) < std::abs(dx) ? 1 : 0;
    axisChosen = true;
  }
  dragDx = dragAxis == 1 ? dx : 0;
  dragDy = dragAxis == 1 ? 0 : dy;
}

void ScoreEditor::endSelecting()
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  scoreSelectInRect(selectionRect);
  release(t, object, data);
  selecting = false;
  refreshChain();
}

// The drag only stores offsets; the events change here, once, on release.
void ScoreEditor::endMovingSelection()
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  if (!durationChangeMode)
    scoreMoveSelection(dragDx, dragDy);
  else
    scoreChangeDurationForSelection(vertical() ? dragDy : dragDx);
  release(t, object, data);
  movingSelection = false;
  // These resets end the gesture. Left as they are, the next drag would stretch durations again or
  // stay on the old axis.
  durationChangeMode = false;
  dragDx = dragDy = 0;
  axisChosen = false;
  dragAxis = -1;
  refreshChain();
}

// Moves along one axis per call: a time offset takes precedence and leaves pitch alone. Offsets
// are in pixels. The caller holds the retain, as endMovingSelection and keyPressed do.
void ScoreEditor::scoreMoveSelection(int dx, int dy)
{
  if (dx == 0 && dy == 0)
    return;
  const bool vert = vertical();
  const int dt = vert ? dy : dx, dp = vert ? dx : dy;
  const int n = getSize(object);
  if (dt != 0) {
    // The selection follows the moved events to their new indices.
    ChangeList list(this, "set");
    juce::Array<int> moved;
    for (int i : eventsdetail::moveOrder(selectedIndexes, n, dt)) {
      const Event e = getEvent(object, i);
      // The offset is applied in pixels and mapped back: at 2 time units per pixel, an event at
      // 300 moved by 10 pixels goes to 320.
      const double nt = timeAt((double)(float)timePixel(e.time) + dt);
      // The table answers with the index the event has after the move, since a new time can change
      // its place. Without a move entry the index stays as it was.
      const int ni = scoreTable->move != nullptr ? scoreTable->move(object, data, 0, i, nt) : i;
      list.addPair(i, nt);
      eventsdetail::followMove(moved, i, ni);
    }
    selectedIndexes.clearQuick();
    for (int i : moved)
      if (i >= 0)
        bpfdetail::insertSorted(selectedIndexes, i);
    list.finish(false);
    return;
  }
  ChangeList list(this, "set", "pitch");
  int step = 0;
  bool firstDone = false;
  for (int i : selectedIndexes) {
    if (i < 0 || i >= n)
      continue;
    const Event e = getEvent(object, i);
    double np;
    if (!firstDone) {
      // The first valid event turns the pixel offset into a whole pitch, and the others take over
      // its step, which keeps the intervals: 60 moved to 64 gives a step of 4, so 67 goes to 71.
      // The 0 to 127 limit then applies to each one.
      np = juce::jlimit(0.0, 127.0, std::trunc(pitchAt(pitchPixel(e.pitch) + dp)));
      step = itrunc(np - e.pitch);
      firstDone = true;
    } else {
      np = juce::jlimit(0.0, 127.0, std::trunc(e.pitch + step));
    }
    if (scoreTable->set_pitch != nullptr)
      scoreTable->set_pitch(object, data, 0, i, np);
    list.addPair(i, np);
  }
  list.finish(false);
}

void ScoreEditor::scoreIncrementPitchInSelection(int steps)
{
  ChangeList list(this, "set", "pitch");
  const int n = getSize(object);
  for (int i : selectedIndexes) {
    if (i < 0 || i >= n)
      continue;
    // The limit is the visible pitch range and not 0 to 127: in a view from 60 to 71, an event at
    // 71 stays there when raised.
    const double np = juce::jlimit(viewMin, viewMax, getEvent(object, i).pitch + steps);
    if (scoreTable->set_pitch != nullptr)
      scoreTable->set_pitch(object, data, 0, i, np);
    list.addPair(i, np);
  }
  list.finish(false);
}

void ScoreEditor::scoreChangeDurationForSelection(int pixels)
{
  if (pixels == 0)
    return;
  ChangeList list(this, "set", "duration");
  const int n = getSize(object);
  for (int i : selectedIndexes) {
    if (i < 0 || i >= n)
      continue;
    const Event e = getEvent(object, i);
    // Moves the end of the event by the pixel offset and leaves its onset. At 2 time units per
    // pixel, a duration of 50 stretched by 10 pixels becomes 70; shrunk by 40 it would be negative
    // and is held at 1.
    const double end = timeAt((double)(float)timePixel(e.time + e.duration) + pixels);
    const double d = std::max(end - e.time, 1.0);
    if (scoreTable->set_duration != nullptr)
      scoreTable->set_duration(object, data, 0, i, d);
    list.addPair(i, d);
  }
  list.finish(false);
}

void ScoreEditor::scoreIncrementDurationInSelection(int pixels)
{
  ChangeList list(this, "set", "duration");
  const int n = getSize(object);
  for (int i : selectedIndexes) {
    if (i < 0 || i >= n)
      continue;
    const Event e = getEvent(object, i);
    // Subtracting the position of time 0 removes the scroll offset, leaving a pure length. At 2
    // time units per pixel a duration of 100 is 50 pixels, one step more is 51, hence 102. Results
    // are whole and not below 10.
    const int L = itrunc(timePixel(e.duration) - timePixel(0.0) + pixels);
    const double d = std::max(std::trunc(timeAt(L) - timeAt(0.0)), 10.0);
    if (scoreTable->set_duration != nullptr)
      scoreTable->set_duration(object, data, 0, i, d);
    list.addPair(i, d);
  }
  list.finish(false);
}

void ScoreEditor::scoreSelectInRect(juce::Rectangle<int> r)
{
  int first, last;
  // Only the visible span is searched, so the loop does not read the whole score.
  visibleSpan(object, &first, &last);
  const bool vert = vertical();
  double t0, t1, p0, p1;
  if (vert) {
    t0 = timeAt(r.getY());
    t1 = timeAt(r.getBottom());
    p0 = pitchAt(r.getX());
    p1 = pitchAt(r.getRight());
  } else {
    t0 = timeAt(r.getX());
    t1 = timeAt(r.getRight());
    p0 = pitchAt(r.getBottom());
    p1 = pitchAt(r.getY());
  }
  // Which edge of the rectangle holds the lower pitch depends on the orientation and on the
  // mapping, so the two are sorted before the test.
  const double lo = std::min(p0, p1), hi = std::max(p0, p1);
  for (int i = first; i <= last; ++i) {
    const Event e = getEvent(object, i);
    // Touching in time is enough, while the pitch must lie inside; all limits are inclusive.
    if (e.time <= t1 && e.time + e.duration >= t0 && e.pitch >= lo && e.pitch <= hi)
      selectedIndexes.addIfNotAlreadyThere(i);
  }
}

void ScoreEditor::addToLocation(int x, int y, bool extend)
{
  const bool vert = vertical();
  const double t = timeAt(vert ? y : x), p = pitchAt(vert ? x : y);
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  // Read before the insertion, because afterwards the new event could already be part of the
  // duration and the growth test below would miss it.
  const double end = scoreTable != nullptr && scoreTable->get_duration != nullptr
                         ? scoreTable->get_duration(object, data)
                         : 0.0;
  if (!extend)
    selectedIndexes.clear();
  // A failed insertion leaves the index at -1: nothing is selected or
  // reported then.
  int index = -1;
  if (scoreTable != nullptr && scoreTable->add != nullptr)
    scoreTable->add(object, data, &index, t, std::trunc(p), 100.0);
  if (index >= 0 && index < getSize(object))
    selectedIndexes.addIfNotAlreadyThere(index);
  else
    index = -1;
  release(tb, object, data);
  if (index < 0)
    return;
  // The new event is 100 long. With an old end of 1000 and t = 950 it reaches 1050, so the domain
  // is widened to 1050.
  if (t + 100.0 > end && container != nullptr) {
    fullDomainLength = t + 100.0;
    if (container->getRangeMax() < t)
      container->setRangeMax(t + 100.0);
    const double d = (t + container->getTransposition()) * timeExtentPixels();
    if (d != 0.0) {
      // Solves the timePixel formula for the zoom, so that t stays under the pointer. For pixel
      // 300 of 600, t plus transposition 1500 and a maximum range of 2000, zoom is 2000 * 300 /
      // 900000, about 0.67, and 0.67 * 1500 * 600 / 2000 gives 300 again.
      const double zoom = container->getRangeMax() * (vert ? y : x) / d;
      if (std::isfinite(zoom) && zoom > 0.0)
        container->setZoom(zoom);
    }
    container->updateContainer(false, true);
  }
  // Lets the press that added the event go on as a drag; commandAltInteraction then makes that
  // drag a stretch.
  movingSelection = true;
  refreshChain();
  ChangeList list(this, "add");
  list.addInt(index);
  list.addDouble(t);
  list.addDouble(p);
  list.finish(false);
}

void ScoreEditor::commandAltInteraction(int x, int y, bool extend)
{
  _drel_guiInterface *t = getInterface();
  retain(t, object, data);
  const int i = scoreGetIndexAt(object, x, y);
  release(t, object, data);
  if (i >= 0) {
    // The mode is set before the press is handled, so the drag that follows changes durations
    // instead of moving events.
    durationChangeMode = true;
    startDragging(x, y, 0, 0, extend, true);
  } else {
    addToLocation(x, y, extend);
    durationChangeMode = true;
    updateBackgroundOffscreens();
    refreshChain();
  }
}

// Distinct selected events, the highest index first, so that each removal
// takes the event that was selected.
void ScoreEditor::deleteViewSelection()
{
  ChangeList list(this, "delete");
  for (int i : eventsdetail::distinctDescending(selectedIndexes, getSize(object))) {
    if (scoreTable->remove != nullptr)
      scoreTable->remove(object, data, 0, i);
    list.addInt(i);
  }
  // Cleared before the list is finished, since after the removals the old indices name other
  // events or none.
  selectedIndexes.clear();
  refreshChain();
  list.finish(true);
}

bool ScoreEditor::keyPressed(const juce::KeyPress &key)
{
  const juce::ModifierKeys m = key.getModifiers();
  const bool command = Mods::isCommandDown(m), shift = Mods::isShiftDown(m),
             alt = Mods::isAltDown(m);
  const int code = key.getKeyCode();
  _drel_guiInterface *t = getInterface();
  if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) {
    if (!selectedIndexes.isEmpty()) {
      retain(t, object, data);
      deleteViewSelection();
      release(t, object, data);
    }
    // The key counts as handled even with an empty selection, so it is not passed on; the arrow
    // keys below do the same.
    return true;
  }
  const bool left = code == juce::KeyPress::leftKey, right = code == juce::KeyPress::rightKey,
             up = code == juce::KeyPress::upKey, down = code == juce::KeyPress::downKey;
  if (left || right || up || down) {
    if (selectedIndexes.isEmpty())
      return true;
    const bool vert = vertical();
    // Time runs along x (horizontal) or y (vertical); the other axis is pitch.
    const bool timeBack = vert ? up : left, timeForth = vert ? down : right;
    const bool pitchUp = vert ? right : up, pitchDown = vert ? left : down;
    if (command) {
      retain(t, object, data);
      if (timeBack || timeForth) {
        // A signed step in pixels: 1, or 5 with shift. With alt it changes durations, otherwise it
        // moves the events in time.
        const int n = (shift ? 5 : 1) * (timeForth ? 1 : -1);
        if (alt)
          scoreIncrementDurationInSelection(n);
        else
          scoreMoveSelection(vert ? 0 : n, vert ? n : 0);
      } else {
        scoreIncrementPitchInSelection((shift ? 2 : 1) * (pitchUp ? 1 : -1));
      }
      release(t, object, data);
    } else if (timeBack || timeForth) {
      // The array may be out of order, so the outermost indices are searched for. From {3, 5}, a
      // step back selects 2 alone, and with shift gives {2, 3, 5}; a step forth selects 6 or gives
      // {3, 5, 6}.
      int first = selectedIndexes[0], last = selectedIndexes[0];
      for (int i : selectedIndexes) {
        first = std::min(first, i);
        last = std::max(last, i);
      }
      const int n = getSize(object);
      if (timeBack) {
        if (!shift) {
          selectedIndexes.clear();
          selectedIndexes.add(std::max(first - 1, 0));
        } else if (first > 0 && !selectedIndexes.contains(first - 1)) {
          selectedIndexes.insert(0, first - 1);
        }
      } else {
        if (!shift) {
          selectedIndexes.clear();
          selectedIndexes.add(std::min(last + 1, n - 1));
        } else if (last < n - 1 && !selectedIndexes.contains(last + 1)) {
          selectedIndexes.add(last + 1);
        }
      }
    }
    juce::ignoreUnused(pitchDown);
    refreshChain();
    return true;
  }
  const bool handled = letterKey(
      *this, key, [this] { return getSize(object); }, [] {});
  if (handled && keyLetter(key) == 'v' && command)
    refreshChain();
  return handled;
}
