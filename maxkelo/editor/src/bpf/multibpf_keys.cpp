// MultibpfEditor: the keyboard, the coordinate texts, the double click and
// the inner bpf editor that shows one column.
#include "bpf_common.h"
#include "keloeditor/bpf/bpf_editor.h"
#include "keloeditor/bpf/multibpf_editor.h"
#include "keloeditor/container/editor_inner_bar.h"

using namespace bpfdetail;

// Up means towards higher values, not up on the screen: in a vertical view the points move right.
void MultibpfEditor::moveSelectionToUp(bool shift)
{
  moveSelectionValue(true, shift);
}

void MultibpfEditor::moveSelectionToDown(bool shift)
{
  moveSelectionValue(false, shift);
}

// Raises or lowers the selected values by 1 pixel (5 with Shift), never out
// of the foremost column's band.
void MultibpfEditor::moveSelectionValue(bool raise, bool shift)
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  double lo, r;
  int S, B;
  getBpfBounds(object, viewForemostIndex, &lo, &r, &S, &B);
  float hi, low;
  bpfGetMinMaxValuePixInSelection(&hi, &low);
  const int step = shift ? 5 : 1;
  // Higher values lie right in a vertical view and up in a horizontal one.
  const bool towardsEnd = raise == vertical();
  // The step is shortened at the edge so that the selection moves as one block and keeps its form.
  // With B at 100, hi at 97 and a step of 5, d becomes 3; at the other edge, low at 2 gives -2.
  int d = towardsEnd ? step : -step;
  if (towardsEnd && hi + step > B)
    d = itrunc(B - hi);
  if (!towardsEnd && low - step < 0)
    d = itrunc(-low);
  if (vertical())
    bpfMoveSelection(viewForemostIndex, d, 0);
  else
    bpfMoveSelection(viewForemostIndex, 0, d);
  release(tb, object, data);
  markAndRefresh();
}

// Steps the selection back in time. With points 4 5 6 selected, Shift extends it to 3 4 5 6, and
// without Shift just 3 remains. With nothing selected it starts at the last point, and it stops at
// point 0 without wrapping.
void MultibpfEditor::changeSelectionToLeft(bool shift)
{
  const int n = count(object);
  if (selection.isEmpty()) {
    if (n < 1)
      return;
    insertSorted(selection, n - 1);
  } else if (shift) {
    const int f = selection.getFirst();
    if (f <= 0)
      return;
    insertSorted(selection, f - 1);
  } else {
    // Read before deselecting, since the selection no longer holds the index afterwards.
    const int f = selection.getFirst();
    editorDeselectAll();
    insertSorted(selection, std::max(f - 1, 0));
  }
  updateSelectionRect();
  markAndRefresh();
}

// Mirror of changeSelectionToLeft(): it starts at the first point when nothing is selected and
// works from the last selected one. In a track of 10 points, 4 5 6 becomes 4 5 6 7 with Shift and
// 7 without.
void MultibpfEditor::changeSelectionToRight(bool shift)
{
  const int n = count(object);
  if (selection.isEmpty()) {
    if (n < 1)
      return;
    insertSorted(selection, 0);
  } else if (shift) {
    const int l = selection.getLast();
    if (l >= n - 1)
      return;
    insertSorted(selection, l + 1);
  } else {
    const int l = selection.getLast();
    editorDeselectAll();
    insertSorted(selection, l < n - 1 ? l + 1 : n - 1);
  }
  updateSelectionRect();
  markAndRefresh();
}

// Moves the selected points of the foremost column along the time axis, which runs down the screen
// in a vertical view. Negative pixels mean earlier.
void MultibpfEditor::timeMove(int pixels)
{
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  if (vertical())
    bpfMoveSelection(viewForemostIndex, 0, pixels);
  else
    bpfMoveSelection(viewForemostIndex, pixels, 0);
  release(tb, object, data);
  markAndRefresh();
}

// Steps the foremost column through the shown ones in band order and stops at the ends. With the
// list 3 1 4 and column 1 in front, forward gives 4 and back gives 3.
void MultibpfEditor::nextColumn(bool forward)
{
  const int n = columnCount(object);
  int column = 0;
  if (allColumns) {
    column = forward ? std::min(viewForemostIndex + 1, n - 1) : std::max(viewForemostIndex - 1, 0);
  } else {
    const juce::Array<int> shown = shownColumns();
    if (!shown.isEmpty()) {
      // A foremost column missing from the list gives -1, and both directions then land on the
      // first shown column.
      const int q = shown.indexOf(viewForemostIndex);
      column = forward ? shown[std::min(q + 1, shown.size() - 1)] : shown[std::max(q, 1) - 1];
    }
  }
  setViewForemost(column);
  markAndRefresh();
}

bool MultibpfEditor::keyPressed(const juce::KeyPress &key)
{
  const juce::ModifierKeys m = key.getModifiers();
  const bool command = Mods::isCommandDown(m), shift = Mods::isShiftDown(m);
  const int code = key.getKeyCode();
  const bool vert = vertical();
  const bool selected = !selection.isEmpty();
  const int step = shift ? 5 : 1;
  if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey) {
    // The key counts as handled even when nothing is selected, so it is not passed on to other
    // components.
    if (selected)
      deleteViewSelection();
    return true;
  }
  if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey ||
      code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
    // Along the time axis the keys step or move in time, across it they
    // change values or the foremost column.
    const bool left = code == juce::KeyPress::leftKey, right = code == juce::KeyPress::rightKey;
    const bool up = code == juce::KeyPress::upKey;
    // The same four keys change roles with the orientation: left and right run along time in a
    // horizontal view, up and down in a vertical one.
    const bool timeKey = vert ? !(left || right) : (left || right);
    const bool earlier = vert ? up : left;
    // Command with an arrow moves points, so without a selection the key is swallowed and does not
    // fall through to stepping.
    if (command && !selected)
      return true;
    if (timeKey) {
      if (command) {
        timeMove(earlier ? -step : step);
        if (!earlier || vert)
          updateSelectionRect();
      } else if (earlier) {
        changeSelectionToLeft(shift);
      } else {
        changeSelectionToRight(shift);
        updateSelectionRect();
      }
    } else if (command) {
      const bool raise = vert ? right : up;
      if (raise)
        moveSelectionToUp(shift);
      else
        moveSelectionToDown(shift);
    } else {
      // Horizontal: up is the previous column; vertical: left is the next.
      nextColumn(vert ? left : !up);
    }
    return true;
  }
  // Other keys go to the shared helper, and its result tells whether the key was used. The point
  // count is passed as a function, so it is read when the helper needs it.
  return letterKey(
      *this, key, [this] { return count(object); }, [this] { updateLengthAndZoomToKeepDomain(); });
}

juce::String MultibpfEditor::getDraggingCoordinatesString()
{
  double t = 0.0, v = 0.0;
  // The grabbed index is checked against the current count because the track can shrink during a
  // drag; the position then stays at 0, 0.
  if (grabbed >= 0 && grabbed < count(object))
    point(object, viewForemostIndex, grabbed, &t, &v);
  return draggedCoordinates(*this, vertical(), t, v, moveDx, moveDy);
}

juce::String MultibpfEditor::getMovingCoordinatesString()
{
  return pointerCoordinates(*this, changingX, changingY);
}

void MultibpfEditor::doubleClick(int x, int y, bool command, bool)
{
  // Command with a double click opens a column just in the juxtaposed layout, where the bands are
  // apart and the pointer picks one of them. openEditorForBpf() rejects a column out of range.
  if (command && layoutIndex == 0) {
    openEditorForBpf(getColumnByMouse(x, y));
    markChainStale(true);
    return;
  }
  editorDeselectAll();
  hidePasteCursor();
}

// Asks the track for one column as a bpf object of its own and shows an editor for it inside this
// view. It gives up quietly if the column, a callback, the container or the returned object is
// missing.
void MultibpfEditor::openEditorForBpf(int column)
{
  if (column < 0 || column >= columnCount(object) || mTable == nullptr ||
      mTable->get_bpf == nullptr || container == nullptr)
    return;
  // One inner editor at a time: an open one is closed first.
  if (innerEditor != nullptr || innerBar != nullptr)
    closeInnerEditor();
  _drel_guiInterface *tb = getInterface();
  retain(tb, object, data);
  void *bpfObject = nullptr;
  _drel_guiInterface *bpfTable = nullptr;
  // Zero-filled, so a track that writes no name leaves an empty title and not stray memory.
  char name[IKELO_TEXT_BUFFER_SIZE] = {0};
  char *namePointer = name;
  mTable->get_bpf(object, data, column, &bpfObject, &bpfTable, &namePointer);
  release(tb, object, data);
  if (bpfObject == nullptr || bpfTable == nullptr)
    return;
  DrelEditor *editor = container->createEditor(bpfObject, data, bpfTable);
  if (editor == nullptr)
    return;
  // ownedInner holds the ownership and innerEditor is a plain pointer to the same object; the two
  // must be set and cleared together.
  ownedInner.reset(editor);
  innerEditor = editor;
  innerEditor->setViewName(juce::String::fromUTF8(name));
  innerEditor->setDataOnset(column);
  innerEditor->setOpacity(1.0f);
  innerEditor->setParentEditor(this);
  // Made opaque so that the bands underneath do not show through.
  innerEditor->setBackgroundColor(backgroundColor.withAlpha(1.0f));
  // The inner editor starts with the shared range and shape. Both are set before objectChanged(),
  // so that its first update already works with them.
  innerEditor->setViewBounds(viewMin, viewMax);
  innerEditor->setShape(getShape());
  innerEditor->objectChanged(DrelTypes::change_all, true);
  addAndMakeVisible(innerEditor);
  setInnerBar(createEditorInnerBar(this, innerEditor));
  addAndMakeVisible(innerBar.get());
  container->updateContainer(true, false);
  resized();
}

// Closes the bar before the editor, because the bar refers to the editor. It copes with either of
// them being absent, which openEditorForBpf() relies on.
void MultibpfEditor::closeInnerEditor()
{
  if (innerBar != nullptr) {
    removeChildComponent(innerBar.get());
    innerBar.reset();
  }
  if (innerEditor != nullptr) {
    innerEditor->setParentEditor(nullptr);
    removeChildComponent(innerEditor);
    // Cleared before the editor is deleted, so that nothing reached during its destruction can use
    // the pointer. From here on objectChanged() handles changes in this view again.
    innerEditor = nullptr;
    ownedInner.reset();
  }
  if (container != nullptr)
    container->updateContainer(true, false);
  resized();
  // Changes that arrived while the inner editor was open were passed on to it and not drawn here,
  // so this view has to be brought up to date.
  markChainStale(true);
}
