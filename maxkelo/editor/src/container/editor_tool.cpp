// The tools' common base (positions, reports, wheel scrolling) and the
// select, lasso, region, cursor and lock tools.
#include <cmath>

#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/container/editor_tools.h"
#include "keloeditor/interface/ikelo_tables.h"

using Mods = DrelUtilities::Modifiers;

EditorTool::EditorTool(DrelContainer *container_, EditorToolListener *listener_, juce::String name_)
    : listener(listener_),
      name(std::move(name_)),
      container(container_)
{}

// The cast gives null when the event came from a component that is not an editor, so callers test
// the result and leave before touching anything else.
DrelEditor *EditorTool::editorOf(const juce::MouseEvent &e)
{
  return e.eventComponent != nullptr ? dynamic_cast<DrelEditor *>(e.eventComponent) : nullptr;
}

// The domain runs along y in a vertical container and along x otherwise. This helper and the next
// three hold that swap, so handlers can work in domain and value without asking about orientation.
double EditorTool::pixelToDomain(DrelEditor *editor, double p)
{
  return container->isVertical() ? editor->editorGetInvY(p) : editor->editorGetInvX(p);
}

double EditorTool::pixelToValue(DrelEditor *editor, double p)
{
  return container->isVertical() ? editor->editorGetInvX(p) : editor->editorGetInvY(p);
}

double EditorTool::domainToPixel(DrelEditor *editor, double v)
{
  return container->isVertical() ? editor->editorGetY(v) : editor->editorGetX(v);
}

double EditorTool::valueToPixel(DrelEditor *editor, double v)
{
  return container->isVertical() ? editor->editorGetX(v) : editor->editorGetY(v);
}

// Takes both coordinates and keeps the one lying on the domain axis; valueAt keeps the other. For
// the point (40, 90), a vertical container converts 90 here and a horizontal one converts 40.
double EditorTool::domainAt(DrelEditor *editor, double x, double y)
{
  return pixelToDomain(editor, container->isVertical() ? y : x);
}

double EditorTool::valueAt(DrelEditor *editor, double x, double y)
{
  return pixelToValue(editor, container->isVertical() ? x : y);
}

// Pointer position as used in mouse and cursor reports. The domain is converted the same way for
// every layout; the value depends on how the views are arranged.
void EditorTool::positionOf(DrelEditor *editor, const juce::MouseEvent &e, double *domain,
                            double *value)
{
  *domain = domainAt(editor, e.x, e.y);
  // Juxtaposed views each occupy their own strip of pixels with their own value range, so the
  // value must be computed inside the strip under the pointer. Converting over the whole editor
  // would give a value belonging to no particular view.
  if (editor->isMultiView() && editor->getViewLayout() == "juxtaposed") {
    int start = 0, extent = 0;
    double min = 0.0, max = 1.0;
    editor->getMultiViewPixelRangeByMouse(e.x, e.y, &start, &extent);
    editor->getMultiViewValueRangeByMouse(e.x, e.y, &min, &max);
    *value = container->isVertical()
                 ? editor->editorGetInvXInRange(e.x, min, max - min, start, extent)
                 : editor->editorGetInvYInRange(e.y, min, max - min, start, extent);
    return;
  }
  *value = valueAt(editor, e.x, e.y);
}

// Silently does nothing when the event has no editor, the listener is inactive or there is no
// owner, so handlers may call it unconditionally as their last step.
void EditorTool::outputMouse(DrelTypes::mouse_interaction kind, const juce::MouseEvent &e)
{
  DrelEditor *editor = editorOf(e);
  if (editor == nullptr || !listenerActive() || owner() == nullptr)
    return;
  double domain = 0.0, value = 0.0;
  positionOf(editor, e, &domain, &value);
  owner()->outputMouse(kind, domain, value);
}

// The views of a multi-view editor share one component, so raising a view has to go by pointer
// position; makeForemost handles the editor as a whole.
void EditorTool::foremostByMouse(DrelEditor *editor, int x, int y)
{
  if (editor->isMultiView())
    editor->setViewForemostByMouse(x, y);
}

void EditorTool::grabFocus(DrelEditor *editor)
{
  // JUCE asserts when focus is requested for a component that is not on screen, hence the test.
  if (editor->isShowing())
    editor->grabKeyboardFocus();
}

// Remembers the index as well as raising the editor, because wheelScroll later uses viewIndex to
// decide whose bounds to change.
void EditorTool::makeForemost(DrelEditor *editor)
{
  viewIndex = container->getIndexOfView(editor);
  container->setForemost(viewIndex);
}

// The selection goes out as a rectangle holding only a domain range: start and length come from
// the editor, while y and height stay 0. With empty set, a default rectangle is sent instead,
// which is what the lasso paths use.
void EditorTool::reportSelection(DrelEditor *editor, bool empty)
{
  if (!listenerActive() || owner() == nullptr)
    return;
  const juce::Range<double> r = editor->getSelectionBounds();
  const juce::Rectangle<double> bounds =
      empty ? juce::Rectangle<double>()
            : juce::Rectangle<double>(r.getStart(), 0.0, r.getLength(), 0.0);
  owner()->outputEditorSelection(editor, bounds, {});
}

double EditorTool::displayOffset(DrelEditor *editor)
{
  // The get_ring entry is optional, as is the table itself; an object without either is reported
  // with an offset of 0. Of the four values filled in, only the offset is used.
  _drel_guiInterface *t = editor->getInterface();
  if (t == nullptr || t->get_ring == nullptr)
    return 0.0;
  int head = 0, storage = 0, ring = 0;
  double offset = 0.0;
  t->get_ring(editor->getObject(), editor->getData(), &head, &storage, &ring, &offset);
  return offset;
}

// Same guards and position as outputMouse, but the report also carries the display offset, so the
// receiver can relate the cursor to the object's shifted contents.
void EditorTool::outputCursor(DrelTypes::mouse_interaction kind, const juce::MouseEvent &e)
{
  DrelEditor *editor = editorOf(e);
  if (editor == nullptr || !listenerActive() || owner() == nullptr)
    return;
  double domain = 0.0, value = 0.0;
  positionOf(editor, e, &domain, &value);
  owner()->outputCursor(domain, value, displayOffset(editor), kind);
}

// Rebuilds both ends from the press point on each drag event, so rounding does not build up. The
// ends are passed unordered: a press at 100 dragged by -30 sends the domains of pixels 100 and 70.
void EditorTool::setRegionFromDrag(DrelEditor *editor, const juce::MouseEvent &e)
{
  const bool vertical = container->isVertical();
  const int p = vertical ? e.getMouseDownY() : e.getMouseDownX();
  const int d = vertical ? e.getDistanceFromDragStartY() : e.getDistanceFromDragStartX();
  listener->setRegionSelection(pixelToDomain(editor, p), pixelToDomain(editor, p + d));
}

// Scrolls along the domain and shifts the foremost view's bounds along the value axis in one
// gesture. The order of notifications is scroll, bounds, range, then the wheel report, with the
// refresh coming before that last report.
void EditorTool::wheelScroll(DrelEditor *editor, const juce::MouseEvent &,
                             const juce::MouseWheelDetails &wheel, bool keepViewIndex)
{
  const bool vertical = container->isVertical();
  // Wheel deltas are scaled to whole pixels and truncated toward zero: 0.25 becomes 2, while 0.05
  // becomes 0 and moves nothing on that axis.
  const int n = (int)(10.0 * (vertical ? wheel.deltaY : wheel.deltaX));
  const int m = (int)(10.0 * (vertical ? wheel.deltaX : wheel.deltaY));
  const double w = editor->editorGetInvX(std::abs(n)) - editor->editorGetInvX(0.0);
  const double s = container->getVisibleMin();
  // The sign of n gives the direction and w the distance. When n is 0, w is 0 too, so the start is
  // passed on unchanged.
  const double s2 = n > 0 ? s - w : s + w;
  listener->scrollBarMoved(s2, false);
  // An index of 0 or less is looked up again from the editor under the pointer. A caller that has
  // already settled the index passes keepViewIndex to skip this.
  if (!keepViewIndex && viewIndex <= 0)
    viewIndex = container->getIndexOfView(editor);
  double valueShift = 0.0;
  if (m != 0) {
    double vmin = 0.0, vmax = 1.0;
    editor->getViewBounds(&vmin, &vmax);
    // The bounds are moved in pixels and converted back, so the shift follows the current zoom.
    // With bounds at pixels 200 and 0 and m equal to 2, the new ones are taken from pixels 198 and
    // -2.
    const int pmin = (int)valueToPixel(editor, vmin) - m;
    const int pmax = (int)valueToPixel(editor, vmax) - m;
    const double nmin = pixelToValue(editor, pmin), nmax = pixelToValue(editor, pmax);
    // Bounds are replaced only if both ends really moved, which spares the container and the owner
    // a change that does nothing.
    if (nmin != vmin && nmax != vmax) {
      container->setViewBounds(viewIndex, nmin, nmax);
      if (listenerActive() && owner() != nullptr)
        owner()->outputProperty(viewIndex, "bounds");
    }
    valueShift = nmin - vmin;
  }
  if (listenerActive() && owner() != nullptr)
    owner()->outputRange();
  container->refresh();
  result = 1;
  // A wheel report carries displacements, not a position: how far the visible start and the lower
  // bound moved.
  if (listenerActive() && owner() != nullptr)
    owner()->outputMouse(DrelTypes::mouse_wheel, s2 - s, valueShift);
}

// Used when wheel scrolling is off: nothing moves, and the owner just learns of the gesture. The
// deltas are used unscaled here, unlike in wheelScroll.
void EditorTool::wheelReport(DrelEditor *editor, const juce::MouseWheelDetails &wheel)
{
  result = 0;
  if (!listenerActive() || owner() == nullptr)
    return;
  const bool vertical = container->isVertical();
  const double along = vertical ? wheel.deltaY : wheel.deltaX;
  const double across = vertical ? wheel.deltaX : wheel.deltaY;
  // Subtracting the conversion of pixel 0 turns a pixel distance into a distance in domain or
  // value units; converting the delta alone would include the axis origin.
  owner()->outputMouse(DrelTypes::mouse_wheel,
                       pixelToDomain(editor, along) - pixelToDomain(editor, 0.0),
                       pixelToValue(editor, across) - pixelToValue(editor, 0.0));
}

void EditorTool::wheelScrollOrReport(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  if (container->getMouseWheelScroll())
    wheelScroll(ed, e, w, false);
  else
    wheelReport(ed, w);
}

// Shared by handlers that change nothing beyond raising the view under the pointer. The result is
// cleared first so that no outcome from an earlier event remains.
void EditorTool::hover(const juce::MouseEvent &e, DrelTypes::mouse_interaction kind)
{
  if (DrelEditor *ed = editorOf(e)) {
    result = 0;
    foremostByMouse(ed, e.x, e.y);
    outputMouse(kind, e);
  }
}

// Passes the editor's own verdict on the position through as the tool's result, 1 when
// changePosition returns true and 0 otherwise.
void EditorTool::positionFeedback(DrelEditor *ed, const juce::MouseEvent &e, bool flag)
{
  result = ed->changePosition(e.x, e.y, flag) ? 1 : 0;
}

// The two tests are independent, so both gestures are closed if both are active. When neither is,
// result keeps the value the caller gave it.
void EditorTool::endDrawingOrMoving(DrelEditor *ed)
{
  if (ed->isDrawing()) {
    ed->endDrawing();
    result = 2;
  }
  if (ed->isMovingSelection()) {
    ed->endMovingSelection();
    result = 2;
  }
}

// Unlike outputMouse, this converts the value over the whole editor even when the views are
// juxtaposed.
void EditorTool::outputPlainMouse(DrelTypes::mouse_interaction kind, DrelEditor *ed,
                                  const juce::MouseEvent &e)
{
  if (listenerActive() && owner() != nullptr)
    owner()->outputMouse(kind, domainAt(ed, e.x, e.y), valueAt(ed, e.x, e.y));
}

void EditorTool::outputCursorVisible(bool visible)
{
  if (!listenerActive() || owner() == nullptr)
    return;
  // The message has the form "cursor visible 1" or "cursor visible 0". In these atoms kind 2 goes
  // with the text field and kind 1 with the integer field.
  EditorAtom atoms[3];
  atoms[0].kind = 2;
  atoms[0].text = "cursor";
  atoms[1].kind = 2;
  atoms[1].text = "visible";
  atoms[2].kind = 1;
  atoms[2].intValue = visible ? 1 : 0;
  owner()->outputAtoms(3, atoms);
}

// ------------------------------------------------------------------ select

void SelectTool::mouseMove(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_move);
}

void SelectTool::mouseEnter(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_enter);
}

void SelectTool::mouseExit(const juce::MouseEvent &e)
{
  if (editorOf(e) != nullptr)
    outputMouse(DrelTypes::mouse_exit, e);
}

// The editor decides in startDragging which gesture the press begins; later drag and release
// events find out by querying the editor's state, as the tool keeps none of its own.
void SelectTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  makeForemost(ed);
  foremostByMouse(ed, e.x, e.y);
  // Any earlier region is dropped before the new gesture starts, so the two kinds of selection are
  // not both left standing after a press.
  listener->deselectRegion();
  ed->startDragging(e.getMouseDownX(), e.getMouseDownY(), e.getDistanceFromDragStartX(),
                    e.getDistanceFromDragStartY(), Mods::isShiftDown(e.mods),
                    Mods::isAltDown(e.mods));
  reportSelection(ed, false);
  result = 2;
  container->refresh();
  outputMouse(DrelTypes::mouse_down, e);
}

void SelectTool::mouseDrag(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  const int px = e.getMouseDownX(), py = e.getMouseDownY();
  const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
  // At most one gesture is advanced per event, in this order of precedence. If none matches,
  // result stays 0, though the view is still refreshed and the mouse reported.
  if (ed->isSelecting()) {
    ed->setSelectionRect(px, py, dx, dy);
    result = 1;
  } else if (ed->isSelectingRegion()) {
    setRegionFromDrag(ed, e);
    result = 1;
  } else if (ed->isLassoActive()) {
    ed->extendLazoSelection(px, py, dx, dy);
    result = 1;
  }
  container->refresh();
  outputMouse(DrelTypes::mouse_drag, e);
}

void SelectTool::mouseUp(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  // Uses the same precedence as the drag, plus a branch for a moving selection. Each branch ends
  // its gesture in the editor before the outcome is reported.
  if (ed->isSelecting()) {
    ed->endSelecting();
    reportSelection(ed, false);
    result = 1;
  } else if (ed->isMovingSelection()) {
    ed->endMovingSelection();
    result = 2;
  } else if (ed->isSelectingRegion()) {
    // The listener finishes the region first, then the editor leaves its selecting state;
    // RegionTool::mouseUp keeps the same order.
    listener->endSelectionRegion();
    ed->endSelectingRegion();
    result = 1;
  } else if (ed->isLassoActive()) {
    ed->endLazoSelection(Mods::isShiftDown(e.mods));
    reportSelection(ed, true);
    result = 1;
  }
  // Focus is taken after the gesture is closed, so key presses that follow go to the editor just
  // used.
  grabFocus(ed);
  container->refresh();
  outputMouse(DrelTypes::mouse_up, e);
}

void SelectTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_double_click);
}

// ------------------------------------------------------------------- lasso

void LassoTool::mouseMove(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_move);
}

void LassoTool::mouseEnter(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_enter);
}

void LassoTool::mouseExit(const juce::MouseEvent &e)
{
  if (DrelEditor *ed = editorOf(e)) {
    result = 0;
    // The editor is told of the exit before the owner, so it can drop its own hover state first.
    ed->mouseExitFromEditor(e.x, e.y, false);
    outputMouse(DrelTypes::mouse_exit, e);
  }
}

void LassoTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  makeForemost(ed);
  foremostByMouse(ed, e.x, e.y);
  // Without shift the lasso starts from an empty selection. With shift the current one is kept,
  // and the release passes the modifier on to endLazoSelection again.
  if (!Mods::isShiftDown(e.mods))
    ed->editorDeselectAll();
  ed->startLazoSelection(e.getMouseDownX(), e.getMouseDownY());
  result = 2;
  container->refresh();
  outputMouse(DrelTypes::mouse_down, e);
}

void LassoTool::mouseDrag(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  // Press point and total distance are sent, not the step since the last event, so the editor can
  // place the lasso's newest point from each event alone.
  ed->extendLazoSelection(e.getMouseDownX(), e.getMouseDownY(), e.getDistanceFromDragStartX(),
                          e.getDistanceFromDragStartY());
  result = 1;
  container->refresh();
  outputMouse(DrelTypes::mouse_drag, e);
}

void LassoTool::mouseUp(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  foremostByMouse(ed, e.x, e.y);
  ed->endLazoSelection(Mods::isShiftDown(e.mods));
  reportSelection(ed, true);
  result = 1;
  grabFocus(ed);
  container->refresh();
  outputMouse(DrelTypes::mouse_up, e);
}

// Borrows the edit tool's behaviour through a temporary that shares this tool's container and
// listener. Its result must be copied back, since everything else it holds vanishes on return.
void LassoTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  EditTool edit(container, listener);
  edit.mouseDoubleClick(e);
  result = edit.getResult();
}

void LassoTool::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
  wheelScrollOrReport(e, w);
}

// ------------------------------------------------------------------ region

void RegionTool::mouseMove(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_move);
}

void RegionTool::mouseEnter(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_enter);
}

void RegionTool::mouseExit(const juce::MouseEvent &e)
{
  if (editorOf(e) != nullptr) {
    result = 0;
    outputMouse(DrelTypes::mouse_exit, e);
  }
}

namespace {
// Changes the cursor on the component and tells the editor's listener, if there is one, so that
// both agree on the shape shown.
void setEditorCursor(DrelEditor *ed, juce::MouseCursor::StandardCursorType type)
{
  ed->setMouseCursor(type);
  if (ed->getListener() != nullptr)
    ed->getListener()->cursorChanged(type);
}
} // namespace

// Opens the region at the press point. The flag set on the editor is what mouseDrag and mouseUp
// test, so it must be set here for the gesture to continue.
void RegionTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  makeForemost(ed);
  foremostByMouse(ed, e.x, e.y);
  const bool vertical = container->isVertical();
  const double position =
      vertical ? ed->editorGetInvY(e.getMouseDownY()) : ed->editorGetInvX(e.getMouseDownX());
  listener->startRegionSelection(position, Mods::isShiftDown(e.mods));
  ed->setSelectingRegion(true);
  // The resize cursor points along the domain axis and stays until mouseUp restores the normal
  // one.
  setEditorCursor(ed, vertical ? juce::MouseCursor::UpDownResizeCursor
                               : juce::MouseCursor::LeftRightResizeCursor);
  container->refresh();
  result = 1;
  outputMouse(DrelTypes::mouse_down, e);
}

void RegionTool::mouseDrag(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  // A drag that did not begin as a region selection leaves result as it was and sends no report.
  if (!ed->isSelectingRegion())
    return;
  setRegionFromDrag(ed, e);
  container->refresh();
  result = 1;
  outputMouse(DrelTypes::mouse_drag, e);
}

void RegionTool::mouseUp(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  // Flag and cursor are reset together, so an unrelated release changes neither. The refresh and
  // the mouse report happen either way.
  if (ed->isSelectingRegion()) {
    listener->endSelectionRegion();
    ed->endSelectingRegion();
    setEditorCursor(ed, juce::MouseCursor::NormalCursor);
    result = 1;
  }
  container->refresh();
  outputMouse(DrelTypes::mouse_up, e);
}

void RegionTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  hover(e, DrelTypes::mouse_double_click);
}

// With wheel scrolling on, the wheel moves the view; otherwise it moves the region.
void RegionTool::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  if (container->getMouseWheelScroll()) {
    wheelScroll(ed, e, w, false);
    return;
  }
  result = 0;
  double start = 0.0, end = 0.0;
  listener->getRegionSelectionBounds(&start, &end);
  const double along = container->isVertical() ? w.deltaY : w.deltaX;
  // Both ends shift by the same number of pixels. A start at pixel 100 with a delta of 0.25 is
  // converted back from pixel 100.25.
  listener->setRegionSelectionBounds(pixelToDomain(ed, domainToPixel(ed, start) + along),
                                     pixelToDomain(ed, domainToPixel(ed, end) + along));
  container->refresh();
  wheelReport(ed, w);
  // Must come after wheelReport, which resets result to 0.
  result = 1;
}

// ------------------------------------------------------------------ cursor

void CursorTool::moveToPointer(DrelEditor *ed, const juce::MouseEvent &e,
                               DrelTypes::mouse_interaction kind)
{
  // The cursor is moved and redrawn before the report goes out, so a receiver that queries the
  // container on notification finds the new position.
  listener->moveCursor(domainAt(ed, e.x, e.y), valueAt(ed, e.x, e.y));
  container->refresh();
  outputCursor(kind, e);
  result = 3;
}

void CursorTool::mouseMove(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  // Without the follow option a move leaves the cursor alone, yet the mouse position is still
  // reported.
  if (container->getCursorFollowMouse())
    moveToPointer(ed, e, DrelTypes::mouse_move);
  else
    result = 0;
  outputMouse(DrelTypes::mouse_move, e);
}

void CursorTool::mouseEnter(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  // Here the early return also skips the mouse report, unlike in mouseMove and mouseExit.
  if (!container->getCursorFollowMouse()) {
    result = 0;
    return;
  }
  // Undoes the hiding done by mouseExit. That state is separate from the visibility toggled by a
  // double click, so a cursor the user switched off is not switched on by this call.
  listener->setCursorTemporaryInvisible(false);
  listener->moveCursor(domainAt(ed, e.x, e.y), valueAt(ed, e.x, e.y));
  container->refresh();
  outputMouse(DrelTypes::mouse_enter, e);
  result = 3;
  outputCursor(DrelTypes::mouse_enter, e);
}

void CursorTool::mouseExit(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  // The pointer has usually left the editor by now, so its domain may lie outside the data. In a
  // domain of 0 to 1000, a pointer at -12 parks the cursor at 0.
  const double domain =
      juce::jlimit(container->getDomainMin(), container->getDomainMax(), domainAt(ed, e.x, e.y));
  if (container->getCursorFollowMouse()) {
    listener->moveCursor(domain, valueAt(ed, e.x, e.y));
    listener->setCursorTemporaryInvisible(true);
    container->refresh();
    outputCursor(DrelTypes::mouse_exit, e);
    result = 3;
  } else {
    result = 0;
  }
  outputMouse(DrelTypes::mouse_exit, e);
}

void CursorTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  makeForemost(ed);
  foremostByMouse(ed, e.x, e.y);
  // A press moves the cursor whether or not it follows the mouse.
  moveToPointer(ed, e, DrelTypes::mouse_down);
  outputMouse(DrelTypes::mouse_down, e);
}

void CursorTool::follow(const juce::MouseEvent &e, DrelTypes::mouse_interaction kind)
{
  DrelEditor *ed = editorOf(e);
  // Popup-menu clicks are ignored, so opening a menu does not drag the cursor along.
  if (ed == nullptr || Mods::isPopupMenu(e.mods))
    return;
  foremostByMouse(ed, e.x, e.y);
  moveToPointer(ed, e, kind);
  outputMouse(kind, e);
}

void CursorTool::mouseDrag(const juce::MouseEvent &e)
{
  follow(e, DrelTypes::mouse_drag);
}

void CursorTool::mouseUp(const juce::MouseEvent &e)
{
  follow(e, DrelTypes::mouse_up);
}

void CursorTool::mouseDoubleClick(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  foremostByMouse(ed, e.x, e.y);
  // Read once and reused, so that selection, visibility and the outgoing message agree on the new
  // state.
  const bool v = !listener->getCursorVisible();
  listener->setCursorSelected(v);
  listener->setCursorVisible(v);
  container->refresh();
  outputCursorVisible(v);
  result = 3;
  outputMouse(DrelTypes::mouse_double_click, e);
}

void CursorTool::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  result = 0;
  if (viewIndex <= 0)
    viewIndex = container->getIndexOfView(ed);
  if (container->getMouseWheelScroll()) {
    // The view index was settled just above, so wheelScroll is told not to look it up again.
    wheelScroll(ed, e, w, true);
    return;
  }
  const bool vertical = container->isVertical();
  const double along = vertical ? w.deltaY : w.deltaX;
  const double across = vertical ? w.deltaX : w.deltaY;
  const double t = container->getCursorTime(), c = container->getCursorValue();
  // Goes through pixels so that a wheel step covers the same distance on screen at any zoom: a
  // cursor at pixel 50 with a delta of 0.5 lands at the domain of pixel 50.5.
  const double t2 = pixelToDomain(ed, domainToPixel(ed, t) + along);
  const double c2 = pixelToValue(ed, valueToPixel(ed, c) + across);
  listener->moveCursor(t2, c2);
  container->refresh();
  if (listenerActive() && owner() != nullptr)
    owner()->outputCursor(t2, c2, displayOffset(ed), DrelTypes::mouse_drag);
  result = 3;
  // The cursor report carries the new position, while the wheel report carries the change.
  if (listenerActive() && owner() != nullptr)
    owner()->outputMouse(DrelTypes::mouse_wheel, t2 - t, c2 - c);
}

// -------------------------------------------------------------------- lock

void LockTool::mouseDown(const juce::MouseEvent &e)
{
  DrelEditor *ed = editorOf(e);
  if (ed == nullptr)
    return;
  // The editor can still be brought to the front under this tool, but the press starts no gesture
  // and sends no mouse report.
  container->setForemost(container->getIndexOfView(ed));
  result = 1;
}

// Like the four factories below, returns a new object through a plain pointer, so the caller takes
// ownership.
EditorTool *createSelectTool(DrelContainer *c, EditorToolListener *l)
{
  return new SelectTool(c, l);
}
EditorTool *createLassoTool(DrelContainer *c, EditorToolListener *l)
{
  return new LassoTool(c, l);
}
EditorTool *createRegionTool(DrelContainer *c, EditorToolListener *l)
{
  return new RegionTool(c, l);
}
EditorTool *createCursorTool(DrelContainer *c, EditorToolListener *l)
{
  return new CursorTool(c, l);
}
EditorTool *createLockTool(DrelContainer *c, EditorToolListener *l)
{
  return new LockTool(c, l);
}
