// MarkersEditor: drags of markers, their durations and offsets, adding and
// deleting markers, the values the owner sends, and the keyboard.
#include "events_common.h"
#include "keloeditor/base/value_list_checks.h"
#include "keloeditor/events/markers_editor.h"

using namespace bpfdetail;

void MarkersEditor::dragSelection(int, int, int dx, int dy, bool, bool)
{
  dragDeltaX = dx;
  dragDeltaY = dy;
  markerPressed = false;
}

void MarkersEditor::editStep()
{
  const bool wasLast = isLastMarkerSelected();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int delta = vertical() ? dragDeltaY : dragDeltaX;
  if (changingDuration)
    markersChangeDurationInSelection(delta);
  else if (changingOffset)
    markersChangeOffsetInSelection(delta);
  else
    markersMoveSelection(delta);
  release(tb, object, data);
  if (wasLast || isLastMarkerSelected())
    updateLengthAndZoomToKeepDomain();
}

void MarkersEditor::moveToSelection(int x, int y, int dx, int dy, bool, bool)
{
  const double px = x + dx, py = y + dy;
  dragDeltaX = itrunc(px - lastPointerX);
  dragDeltaY = itrunc(py - lastPointerY);
  if (dragDeltaX != 0 || dragDeltaY != 0) {
    editStep();
    updateSelectionRect();
    fullRedraw();
  }
  dragDeltaX = dragDeltaY = 0;
  lastPointerX = px;
  lastPointerY = py;
}

void MarkersEditor::endMovingSelection()
{
  if (dragDeltaX != 0 || dragDeltaY != 0) {
    editStep();
    updateSelectionRect();
    fullRedraw();
  }
  movingSelection = changingDuration = changingOffset = markerPressed = false;
  dragDeltaX = dragDeltaY = 0;
  draggedIndex = -1;
  draggedEvent = nullptr;
}

void MarkersEditor::endContinousEditing()
{
  updateSelectionRect();
  fullRedraw();
  movingSelection = changingDuration = changingOffset = markerPressed = false;
  dragDeltaX = dragDeltaY = 0;
  draggedIndex = -1;
  draggedEvent = nullptr;
}

void MarkersEditor::commandAltInteraction(int x, int y, bool shift)
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int p = vertical() ? y : x;
  const bool hit = isVector(object) ? markersGetIndexAt(object, p) >= 0
                                    : markersGetEventAt(object, p) != nullptr;
  release(tb, object, data);
  if (hit) {
    if (shift) {
      if (columns[p_offset] > 0)
        changingOffset = true;
    } else {
      changingDuration = true;
    }
    startDragging(x, y, 0, 0, shift, true);
  } else {
    addToLocation(x, y, shift);
    changingDuration = true;
    updateBackgroundOffscreens();
    fullRedraw();
  }
}

void MarkersEditor::addToLocation(int x, int y, bool extend)
{
  const double t = timeAt(vertical() ? y : x);
  if (!extend)
    editorDeselectAll();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  int index = -1;
  if (markersInterface != nullptr && markersInterface->add != nullptr)
    markersInterface->add(object, data, "", &index, columns[p_duration], columns[p_offset], t, 0.0,
                          0.0, -1.0, -1.0, -1.0, 1.0, columns[p_cue], columns[p_cue2],
                          columns[p_label], columns[p_color], columns[p_active]);
  void *event = index >= 0 && !isVector(object) ? eventAtPosition(object, index) : nullptr;
  release(tb, object, data);
  if (index < 0)
    return;
  if (event != nullptr) {
    markersSelect(event);
    draggedEvent = event;
  } else if (isVector(object)) {
    markerIndexSelect(index);
    draggedIndex = index;
  }
  if (index == getSize(object) - 1)
    updateLengthAndZoomToKeepDomain();
  movingSelection = true;
  ChangeList list(this, "add");
  list.addInt(index);
  list.addDouble(t);
  list.finish(false);
  fullRedraw();
}

void MarkersEditor::markersMoveSelection(int delta)
{
  if (delta == 0) {
    updateSelectionRect();
    return;
  }
  if (!isVector(object)) {
    moveSelectionAsList(delta);
    return;
  }
  const int n = getSize(object);
  ChangeList list(this, "set");
  juce::Array<int> moved;
  for (int i : eventsdetail::moveOrder(selectedIndexes, n, delta)) {
    const double t = markersInterface->get_time_by_index(object, data, i);
    const double nt = timeAt(pixelOf(t) + delta);
    const int ni = markersInterface->move(object, data, nullptr, i, columns[p_duration],
                                          columns[p_offset], nt, columns[p_cue], columns[p_cue2],
                                          columns[p_label], columns[p_color], columns[p_active]);
    eventsdetail::followMove(moved, i, ni);
    list.addPair(i, nt);
  }
  // The selection follows the moved markers.
  selectedIndexes.clearQuick();
  for (int i : moved)
    markerIndexSelect(i);
  list.finish(false);
  updateSelectionRect();
}

void MarkersEditor::markersChangeDurationInSelection(int delta)
{
  if (!isVector(object)) {
    changeDurationOrOffsetAsList(delta, true);
    return;
  }
  ChangeList list(this, "set", "duration");
  const int n = getSize(object);
  for (int j = selectedIndexes.size(); --j >= 0;) {
    const int i = selectedIndexes[j];
    if (i < 0 || i >= n)
      continue;
    const Marker m = getMarker(object, i);
    const double end = timeAt(pixelOf(m.time + m.duration) + delta);
    const double d = std::max(0.0, end - m.time);
    if (markersInterface->set_duration != nullptr)
      markersInterface->set_duration(object, data, nullptr, i, columns[p_duration], d);
    list.addPair(i, d);
  }
  list.finish(false);
  updateSelectionRect();
}

void MarkersEditor::markersChangeOffsetInSelection(int delta)
{
  if (!isVector(object)) {
    changeDurationOrOffsetAsList(delta, false);
    return;
  }
  ChangeList list(this, "set", "offset");
  const int n = getSize(object);
  for (int j = selectedIndexes.size(); --j >= 0;) {
    const int i = selectedIndexes[j];
    if (i < 0 || i >= n)
      continue;
    const Marker m = getMarker(object, i);
    const double o = timeAt(pixelOf(m.time + m.offset) + delta) - m.time;
    if (markersInterface->set_offset != nullptr)
      markersInterface->set_offset(object, data, nullptr, i, columns[p_offset], o);
    list.addPair(i, o);
  }
  list.finish(false);
  updateSelectionRect();
}

// Distinct selected markers, the highest index first, so that each removal
// takes the marker that was selected.
void MarkersEditor::deleteViewSelection()
{
  if (!isVector(object)) {
    deleteSelectionAsList();
    return;
  }
  ChangeList list(this, "delete");
  for (int i : eventsdetail::distinctDescending(selectedIndexes, getSize(object))) {
    if (markersInterface->remove != nullptr)
      markersInterface->remove(object, data, nullptr, i);
    list.addInt(i);
  }
  selectedIndexes.clear();
  updateSelectionRect();
  fullRedraw();
  list.finish(true);
}

void MarkersEditor::setViewValues(int count, EditorAtom *atoms)
{
  if (atoms == nullptr || count < 1 || markersInterface == nullptr)
    return;
  // A move list pairs an index with the new time.
  if (atoms[0].kind != 2 && ValueListChecks::refuseNonFiniteTimes(*this, count, atoms, 1, 2, "set"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const int n = getSize(object);
  auto inRange = [n](const EditorAtom &a) {
    return a.kind == 1 && a.intValue >= 0 && a.intValue < n;
  };
  // The list form names the event at the position, with index -1.
  const bool list = !isVector(object);
  auto eventOf = [&](int i) { return list ? eventAtPosition(object, i) : nullptr; };
  auto indexOf = [&](int i) { return list ? -1 : i; };
  if (atoms[0].kind == 2) {
    const juce::String name = atoms[0].text;
    using Setter = void (*)(void *, void *, void *, int, int, double);
    Setter set = nullptr;
    int column = -1;
    if (name == "duration")
      set = markersInterface->set_duration, column = columns[p_duration];
    else if (name == "offset")
      set = markersInterface->set_offset, column = columns[p_offset];
    else if (name == "cue")
      set = markersInterface->set_cue, column = columns[p_cue];
    else if (name == "cue2")
      set = markersInterface->set_second_cue, column = columns[p_cue2];
    else if (name == "color")
      set = markersInterface->set_color, column = columns[p_color];
    else if (name == "active")
      set = markersInterface->set_active, column = columns[p_active];
    for (int k = 1; k + 1 < count; k += 2) {
      const EditorAtom &a = atoms[k], &b = atoms[k + 1];
      if (!inRange(a))
        continue;
      if (name == "label") {
        if (b.kind == 2 && markersInterface->set_label != nullptr)
          markersInterface->set_label(object, data, eventOf(a.intValue), indexOf(a.intValue),
                                      b.text.toRawUTF8(), columns[p_label]);
      } else if (set != nullptr && (b.kind == 0 || b.kind == 1)) {
        set(object, data, eventOf(a.intValue), indexOf(a.intValue), column,
            b.kind == 1 ? b.intValue : b.value);
      }
    }
  } else {
    for (int k = 0; k + 1 < count; k += 2) {
      const EditorAtom &a = atoms[k], &b = atoms[k + 1];
      if (inRange(a) && (b.kind == 0 || b.kind == 1) && markersInterface->move != nullptr)
        markersInterface->move(object, data, eventOf(a.intValue), indexOf(a.intValue),
                               columns[p_duration], columns[p_offset],
                               b.kind == 1 ? b.intValue : b.value, columns[p_cue], columns[p_cue2],
                               columns[p_label], columns[p_color], columns[p_active]);
    }
  }
  release(tb, object, data);
  if (container != nullptr)
    container->refresh();
}

void MarkersEditor::addViewValues(int count, EditorAtom *atoms)
{
  if (atoms == nullptr || markersInterface == nullptr || markersInterface->add == nullptr)
    return;
  if (ValueListChecks::refuseNonFiniteTimes(*this, count, atoms, 0, 1, "add"))
    return;
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  for (int k = 0; k < count; ++k) {
    if (atoms[k].kind != 0)
      continue;
    int index = -1;
    markersInterface->add(object, data, "", &index, columns[p_duration], columns[p_offset],
                          atoms[k].value, 0.0, 0.0, -1.0, -1.0, -1.0, 1.0, columns[p_cue],
                          columns[p_cue2], columns[p_label], columns[p_color], columns[p_active]);
  }
  release(tb, object, data);
  if (container != nullptr)
    container->refresh();
}

// Removes exactly the distinct listed markers, the highest first.
void MarkersEditor::deleteViewValues(int count, EditorAtom *atoms)
{
  if (atoms == nullptr || markersInterface == nullptr || markersInterface->remove == nullptr)
    return;
  juce::Array<int> listed;
  for (int k = 0; k < count; ++k)
    if (atoms[k].kind == 1 && atoms[k].intValue >= 0)
      listed.add(atoms[k].intValue);
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  const juce::Array<int> distinct = eventsdetail::distinctDescending(listed, getSize(object));
  if (!isVector(object)) {
    // The events are named before any is removed.
    juce::Array<void *> events;
    for (int i : distinct)
      events.add(eventAtPosition(object, i));
    for (void *e : events)
      if (e != nullptr)
        markersInterface->remove(object, data, e, -1);
  } else {
    for (int i : distinct)
      markersInterface->remove(object, data, nullptr, i);
  }
  release(tb, object, data);
  if (container != nullptr)
    container->refresh();
}

bool MarkersEditor::keyPressed(const juce::KeyPress &key)
{
  const int code = key.getKeyCode();
  if (code == juce::KeyPress::spaceKey) {
    if (!inspectorShown) {
      showInspector();
      resized();
    } else {
      hideInspector();
    }
    return true;
  }
  if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) {
    if (!selectedIndexes.isEmpty() || !selectedEvents.isEmpty()) {
      _drel_guiInterface *tb = getInterface();
      retain(tb, object, data);
      deleteViewSelection();
      release(tb, object, data);
    }
    return true;
  }
  const bool vert = vertical();
  const bool back = vert ? code == juce::KeyPress::upKey : code == juce::KeyPress::leftKey;
  const bool forth = vert ? code == juce::KeyPress::downKey : code == juce::KeyPress::rightKey;
  if (back || forth) {
    if (!selectedIndexes.isEmpty() || !selectedEvents.isEmpty()) {
      if (back)
        decrementSelectionWithKey(key);
      else
        incrementSelectionWithKey(key);
      fullRedraw();
    }
    return true;
  }
  const int letter = keyLetter(key);
  if (letter == 'a' || letter == 'b' || letter == 'c' || letter == 'x' || letter == 'v' ||
      letter == 't')
    return letterKey(
        *this, key, [this] { return getSize(object); },
        [this] {
          updateLengthAndZoomToKeepDomain();
          fullRedraw();
        });
  return false;
}

namespace {
void stepSelection(MarkersEditor &e, const juce::KeyPress &key, bool forward,
                   juce::Array<int> &selection, int n, const std::function<void(int, int)> &insert,
                   const std::function<void(int)> &edit)
{
  const juce::ModifierKeys m = key.getModifiers();
  const bool command = Mods::isCommandDown(m), shift = Mods::isShiftDown(m);
  if (command) {
    const int delta = (shift ? 5 : 1) * (forward ? 1 : -1);
    edit(delta);
    return;
  }
  if (!forward) {
    const int first = selection.getFirst();
    if (shift) {
      if (first > 0)
        insert(0, first - 1);
    } else {
      e.editorDeselectAll();
      insert(-1, std::max(first - 1, 0));
    }
  } else {
    const int last = selection.getLast();
    if (shift) {
      if (last < n - 1)
        insert(-1, last + 1);
    } else {
      e.editorDeselectAll();
      insert(-1, std::min(last + 1, n - 1));
    }
  }
}
} // namespace

void MarkersEditor::decrementSelectionWithKey(const juce::KeyPress &key)
{
  incrementOrDecrement(key, false);
}

void MarkersEditor::incrementSelectionWithKey(const juce::KeyPress &key)
{
  incrementOrDecrement(key, true);
}

void MarkersEditor::incrementOrDecrement(const juce::KeyPress &key, bool forward)
{
  if (!isVector(object)) {
    stepSelectionAsList(key, forward);
    updateSelectionRect();
    return;
  }
  const bool alt = Mods::isAltDown(key.getModifiers());
  stepSelection(
      *this, key, forward, selectedIndexes, getSize(object),
      [this](int position, int index) {
        if (position < 0)
          markerIndexSelect(index);
        else
          markerIndexSelectInsert(position, index);
      },
      [this, alt](int delta) {
        _drel_guiInterface *tb = getInterface();
        retain(tb, object, data);
        if (alt)
          markersChangeDurationInSelection(delta);
        else
          markersMoveSelection(delta);
        release(tb, object, data);
      });
  updateSelectionRect();
}
