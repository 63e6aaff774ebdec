// The editing tools: edit (edits, selects, lassoes, selects regions and drags
// the play cursor by modifier keys), draw and continuous draw.
#include <cstdlib>

#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/container/editor_tools.h"

using Mods = DrelUtilities::Modifiers;

// -------------------------------------------------------------------- edit

void EditTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  const int px = e.getMouseDownX(), py = e.getMouseDownY();
  const bool shift = Mods::isShiftDown(e.mods), alt = Mods::isAltDown(e.mods);
  result = 0;
  viewIndex = container->getIndexOfView(ed);
  foremostByMouse(ed, e.x, e.y);
  const double offset = displayOffset(ed);
  // The view comes to the front before any branch acts on it, since losing the front clears a
  // view's selection.
  container->setForemost(viewIndex);
  // A cursor that follows the mouse is always under the pointer, so it cannot be grabbed;
  // otherwise every click would count as a click on it.
  if (!container->getCursorFollowMouse() && listener->isMouseOnCursor(px, py, ed)) {
    listener->setCursorSelected(true);
    cursorDrag = true;
    if (listenerActive() && owner() != nullptr)
      owner()->outputCursor(listener->getCursorTime(), listener->getCursorValue(), offset,
                            DrelTypes::mouse_down);
    result = 3;
  } else if (Mods::isCommandDown(e.mods)) {
    if (alt)
      ed->commandAltInteraction(px, py, shift);
    else
      ed->addToLocation(px, py, shift);
    result = 2;
  } else if (alt && !shift) {
    ed->editorDeselectAll();
    ed->hidePasteCursor();
    // The region starts at a domain position, which runs along y in a vertical container and along
    // x in a horizontal one.
    listener->startRegionSelection(
        container->isVertical() ? ed->editorGetInvY(py) : ed->editorGetInvX(px), false);
    ed->setSelectingRegion(true);
    result = 1;
  } else if (Mods::isCtrlDown(e.mods)) {
    // Shift keeps the present selection, so the lasso can add to it.
    if (!shift)
      ed->editorDeselectAll();
    ed->startLazoSelection(px, py);
    result = 2;
  } else {
    const bool continuous = container->getContinousEditing();
    // A plain click drops the selected region before the click is handed to the editor.
    listener->deselectRegion();
    const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
    // Both calls get the press position and the distance moved. Only the continuous mode uses
    // selectAndMove, and mouseDrag and mouseUp test the same setting to pick the matching calls.
    if (continuous)
      ed->selectAndMove(px, py, dx, dy, shift, alt);
    else
      ed->startDragging(px, py, dx, dy, shift, alt);
    reportSelection(ed, false);
    result = 2;
  }
  container->refresh();
  outputMouse(DrelTypes::mouse_down, e);
}

// Goes mainly by the state set at mouseDown, not by the keys held now. Letting go of ctrl in the
// middle of a lasso, for instance, does not stop it. The order of the tests matters, because
// continuous editing would otherwise swallow the selection gestures above it.
void EditTool::mouseDrag(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  const double offset = displayOffset(ed);
  const int px = e.getMouseDownX(), py = e.getMouseDownY();
  const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
  const bool shift = Mods::isShiftDown(e.mods), alt = Mods::isAltDown(e.mods);
  if (cursorDrag) {
    const double domain = domainAt(ed, e.x, e.y), value = valueAt(ed, e.x, e.y);
    listener->moveCursor(domain, value);
    if (listenerActive() && owner() != nullptr)
      owner()->outputCursor(domain, value, offset, DrelTypes::mouse_drag);
    result = 3;
  } else if (ed->isSelecting()) {
    // The rectangle is given as press point plus distance, so dx and dy may be negative when
    // dragging left or up.
    ed->setSelectionRect(px, py, dx, dy);
    result = 1;
  } else if (ed->isSelectingRegion()) {
    setRegionFromDrag(ed, e);
    result = 1;
  } else if (ed->isLassoActive()) {
    ed->extendLazoSelection(px, py, dx, dy);
    result = 1;
  } else if (container->getContinousEditing()) {
    ed->moveToSelection(px, py, dx, dy, shift, alt);
    result = 2;
  } else if (ed->isMovingSelection()) {
    ed->dragSelection(px, py, dx, dy, shift, alt);
    // The command key is looked at only when no gesture state applies.
    result = 2;
  } else if (Mods::isCommandDown(e.mods)) {
    ed->dragWithCommand(px, py, dx, dy);
    result = 2;
  }
  container->refresh();
  outputMouse(DrelTypes::mouse_drag, e);
}

// Ends whichever gesture is running, testing the states in the same order as mouseDrag so that
// both agree on what it is. Focus is taken, and the refresh and the report happen, even if no
// state was set.
void EditTool::mouseUp(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  if (cursorDrag) {
    listener->setCursorSelected(false);
    cursorDrag = false;
    if (listenerActive() && owner() != nullptr) {
      // The final cursor position goes out as a two-element message: the word "cursor" (kind 2,
      // text) and the cursor time (kind 0, number).
      EditorAtom atoms[2];
      atoms[0].kind = 2;
      atoms[0].text = "cursor";
      atoms[1].kind = 0;
      atoms[1].value = listener->getCursorTime();
      owner()->outputAtoms(2, atoms);
    }
    result = 3;
  } else if (ed->isSelecting()) {
    ed->endSelecting();
    reportSelection(ed, false);
    result = 1;
  } else if (ed->isSelectingRegion()) {
    listener->endSelectionRegion();
    ed->endSelectingRegion();
    result = 1;
  } else if (ed->isLassoActive()) {
    // For the lasso, shift is read at release, not at the press.
    ed->endLazoSelection(Mods::isShiftDown(e.mods));
    reportSelection(ed, true);
    result = 1;
  } else if (container->getContinousEditing()) {
    ed->endContinousEditing();
    result = 2;
  } else if (ed->isMovingSelection()) {
    ed->endMovingSelection();
    result = 2;
  } else if (ed->isDrawing()) {
    ed->endDrawing();
    result = 2;
  }
  grabFocus(ed);
  container->refresh();
  outputMouse(DrelTypes::mouse_up, e);
}

void EditTool::mouseMove(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  // While command is held, each move passes the position with true. After command is released, the
  // first move calls once more with false, so the editor can leave that state. result becomes 1
  // only if the editor accepts the call.
  if (Mods::isCommandDown(e.mods)) {
    if (ed->changePosition(e.x, e.y, true))
      result = 1;
  } else if (ed->isChangingPosition() && ed->changePosition(e.x, e.y, false)) {
    result = 1;
  }
  outputMouse(DrelTypes::mouse_move, e);
}

void EditTool::mouseEnter(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  if (Mods::isCommandDown(e.mods) && ed->changePosition(e.x, e.y, true))
    result = 1;
  outputMouse(DrelTypes::mouse_enter, e);
}

void EditTool::mouseExit(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  // An exit event can also arrive when the pointer moves onto a child component, so the position
  // state is ended only if the pointer is really outside the editor.
  if (ed->isChangingPosition() && !ed->getLocalBounds().contains(e.x, e.y)) {
    if (ed->changePosition(e.x, e.y, false))
      result = 1;
  } else
    ed->mouseExitFromEditor(e.x, e.y, false);
  outputMouse(DrelTypes::mouse_exit, e);
}

// A double click on the play cursor hides it and reports that; anywhere else it goes to the editor
// with the command and shift states.
void EditTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  if (listener->isMouseOnCursor(e.x, e.y, ed)) {
    listener->setCursorSelected(false);
    listener->setCursorVisible(false);
    // Cleared so that later drag or release events do not take the cursor branch for a cursor that
    // is now hidden.
    cursorDrag = false;
    outputCursorVisible(false);
    result = 3;
  } else {
    ed->doubleClick(e.x, e.y, Mods::isCommandDown(e.mods), Mods::isShiftDown(e.mods));
    result = 2;
  }
  outputMouse(DrelTypes::mouse_double_click, e);
}

// The edit and draw tools share one wheel behaviour.
void EditTool::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
  wheelScrollOrReport(e, w);
}

// -------------------------------------------------------------------- draw

void DrawTool::mouseMove(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  positionFeedback(ed, e, true);
  outputMouse(DrelTypes::mouse_move, e);
}

void DrawTool::mouseEnter(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  positionFeedback(ed, e, true);
  outputMouse(DrelTypes::mouse_enter, e);
}

void DrawTool::mouseExit(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  positionFeedback(ed, e, false);
  outputMouse(DrelTypes::mouse_exit, e);
}

// No modifier is needed to draw. A press on existing data starts dragging it, and only a press on
// an empty place adds something, with alt choosing commandAltInteraction instead. Testing for data
// first keeps a click on a point from adding another on top of it.
void DrawTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  const int px = e.getMouseDownX(), py = e.getMouseDownY();
  const bool shift = Mods::isShiftDown(e.mods), alt = Mods::isAltDown(e.mods);
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  makeForemost(ed);
  if (ed->clickOnData(px, py))
    ed->startDragging(px, py, e.getDistanceFromDragStartX(), e.getDistanceFromDragStartY(), shift,
                      alt);
  else if (alt)
    ed->commandAltInteraction(px, py, shift);
  else
    ed->addToLocation(px, py, shift);
  result = 2;
  container->refresh();
  outputMouse(DrelTypes::mouse_down, e);
}

void DrawTool::mouseDrag(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  const int px = e.getMouseDownX(), py = e.getMouseDownY();
  const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
  // True after a press on data, when the selection is moved. Otherwise the drag continues what was
  // just added.
  if (ed->isMovingSelection())
    ed->dragSelection(px, py, dx, dy, Mods::isShiftDown(e.mods), Mods::isAltDown(e.mods));
  else
    ed->dragWithCommand(px, py, dx, dy);
  container->refresh();
  outputMouse(DrelTypes::mouse_drag, e);
  result = 2;
}

void DrawTool::mouseUp(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  // Covers both ways a drag can have gone, so the release need not know which one was started.
  endDrawingOrMoving(ed);
  grabFocus(ed);
  container->refresh();
  outputMouse(DrelTypes::mouse_up, e);
}

void DrawTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  // The press position is used, not the release position, so a small movement during the click
  // does not miss the data. Off the data nothing is done and nothing is reported.
  const int px = e.getMouseDownX(), py = e.getMouseDownY();
  foremostByMouse(ed, px, py);
  if (ed->clickOnData(px, py)) {
    ed->doubleClick(px, py, Mods::isCommandDown(e.mods), Mods::isShiftDown(e.mods));
    result = 2;
    outputMouse(DrelTypes::mouse_double_click, e);
  }
}

void DrawTool::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
  wheelScrollOrReport(e, w);
}

// --------------------------------------------------------- continuous draw

void ContinuousDrawTool::mouseMove(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  positionFeedback(ed, e, true);
  outputPlainMouse(DrelTypes::mouse_move, ed, e);
}

void ContinuousDrawTool::mouseEnter(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  positionFeedback(ed, e, true);
  outputPlainMouse(DrelTypes::mouse_enter, ed, e);
}

void ContinuousDrawTool::mouseExit(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  positionFeedback(ed, e, false);
  outputPlainMouse(DrelTypes::mouse_exit, ed, e);
}

void ContinuousDrawTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  // A popup menu click must not draw. mouseDrag makes the same test, so dragging with that button
  // adds nothing either.
  if (ed == nullptr || Mods::isPopupMenu(e.mods))
    return;
  // The press is the first point of the stroke; mouseDrag measures its distance from here.
  lastX = e.getMouseDownX();
  lastY = e.getMouseDownY();
  result = 0;
  container->setForemost(container->getIndexOfView(ed));
  ed->addToLocation(lastX, lastY, Mods::isShiftDown(e.mods));
  result = 2;
  container->refresh();
  outputPlainMouse(DrelTypes::mouse_down, ed, e);
}

void ContinuousDrawTool::mouseDrag(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr || Mods::isPopupMenu(e.mods))
    return;
  result = 0;
  // Thins out the stroke: a new point needs more than 4 pixels along at least one axis. From (100,
  // 100), a move to (104, 97) is skipped and one to (105, 100) adds a point. The last position is
  // updated only when a point is added, so slow drags add up: 103 is skipped, then 106 counts as
  // 6.
  if (std::abs(e.x - lastX) <= 4 && std::abs(e.y - lastY) <= 4)
    return;
  // The shift argument is fixed to true for the points of a stroke, whatever key is held; only the
  // first point follows the real key.
  ed->addToLocation(e.x, e.y, true);
  container->refresh();
  outputPlainMouse(DrelTypes::mouse_drag, ed, e);
  result = 2;
  lastX = e.x;
  lastY = e.y;
}

void ContinuousDrawTool::mouseUp(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  // Without this the drawing begun by the press would stay open after the button is released.
  endDrawingOrMoving(ed);
  grabFocus(ed);
  container->refresh();
  outputPlainMouse(DrelTypes::mouse_up, ed, e);
}

void ContinuousDrawTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  const int px = e.getMouseDownX(), py = e.getMouseDownY();
  // Only data reacts to a double click, and no mouse report is sent.
  if (ed->clickOnData(px, py)) {
    ed->doubleClick(px, py, Mods::isCommandDown(e.mods), Mods::isShiftDown(e.mods));
    result = 2;
  }
}

// The three factories return a tool made with new, so the caller owns it and must delete it. The
// edit tool uses both the container and the listener without a null check, so neither may be null.
EditorTool *createEditTool(DrelContainer *c, EditorToolListener *l)
{
  return new EditTool(c, l);
}
EditorTool *createDrawTool(DrelContainer *c, EditorToolListener *l)
{
  return new DrawTool(c, l);
}
EditorTool *createContinuousDrawTool(DrelContainer *c, EditorToolListener *l)
{
  return new ContinuousDrawTool(c, l);
}
