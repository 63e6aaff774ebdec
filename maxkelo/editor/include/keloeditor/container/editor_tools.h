// The mouse tools: one is current in an editor container at a time and turns
// the pointer events on an editor into requests to the editor, to the
// container and to its cursor, region and zoom services, and into reports to
// the container's owner. Each keeps the interaction result of the last event
// it handled (0 nothing, 1 selection or view, 2 data, 3 cursor).
#ifndef KELOEDITOR_CONTAINER_EDITOR_TOOLS_H
#define KELOEDITOR_CONTAINER_EDITOR_TOOLS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/drel_interfaces.h"

// Serves as the common base of the mouse tools: a JUCE mouse listener with shared steps for
// turning an event into an editor position, an action and a report. A handler in a subclass
// typically needs the editor under the event, converts pixels to domain and value, acts, and
// leaves its outcome in the result field. Subclasses override just the handlers they react to, and
// the remaining ones fall back to JUCE's empty defaults. The container and listener pointers are
// borrowed. Reporting needs listenerActive() to be checked before owner(), because owner() uses
// the container without a null test.
class EditorTool : public juce::MouseListener {
public:
  // Stores both pointers without taking ownership, so they must stay valid for as long as the tool
  // receives events. The name is fixed here by the subclass and has no setter.
  EditorTool(DrelContainer *container, EditorToolListener *listener, juce::String name);
  int getResult() const { return result; }
  juce::String getName() const { return name; }
  // Reports the interaction at the event's position to the owner.
  void outputMouse(DrelTypes::mouse_interaction kind, const juce::MouseEvent &e);

protected:
  // The editor the event is on, or null.
  static DrelEditor *editorOf(const juce::MouseEvent &e);
  // Takes both pixel coordinates, so the caller need not know which of them carries the domain in
  // this editor; valueAt is its counterpart for the other quantity.
  double domainAt(DrelEditor *editor, double x, double y);
  double valueAt(DrelEditor *editor, double x, double y);
  double domainToPixel(DrelEditor *editor, double v);
  double valueToPixel(DrelEditor *editor, double v);
  // Takes a single coordinate, so here the caller must already have picked the one that runs along
  // the domain. Passing the other one gives a plausible but wrong number.
  double pixelToDomain(DrelEditor *editor, double p);
  double pixelToValue(DrelEditor *editor, double p);
  // Domain and value at the event, with the juxtaposed sub-view conversion
  // of multi-view editors.
  void positionOf(DrelEditor *editor, const juce::MouseEvent &e, double *domain, double *value);
  void foremostByMouse(DrelEditor *editor, int x, int y);
  // Keyboard focus to the editor; an editor painted off screen cannot take it.
  static void grabFocus(DrelEditor *editor);
  void makeForemost(DrelEditor *editor);
  void reportSelection(DrelEditor *editor, bool empty);
  double displayOffset(DrelEditor *editor);
  void outputCursor(DrelTypes::mouse_interaction kind, const juce::MouseEvent &e);
  void setRegionFromDrag(DrelEditor *editor, const juce::MouseEvent &e);
  // The scroll amount comes from the wheel details, whose deltas are fractional in JUCE and can be
  // much smaller than one notch on a trackpad. Rounding them too early would lose slow scrolling.
  void wheelScroll(DrelEditor *editor, const juce::MouseEvent &e,
                   const juce::MouseWheelDetails &wheel, bool keepViewIndex);
  void wheelReport(DrelEditor *editor, const juce::MouseWheelDetails &wheel);
  // Wheel scrolling when the container's setting is on, else the report.
  void wheelScrollOrReport(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel);
  // Result 0, foremost-by-mouse and the report of the kind.
  void hover(const juce::MouseEvent &e, DrelTypes::mouse_interaction kind);
  // Result 0, or 1 when the editor's hover feedback changed.
  void positionFeedback(DrelEditor *editor, const juce::MouseEvent &e, bool flag);
  // Ends a drawing or a move of the selection; result 2 when one ended.
  void endDrawingOrMoving(DrelEditor *editor);
  // The report with the plain data position.
  void outputPlainMouse(DrelTypes::mouse_interaction kind, DrelEditor *editor,
                        const juce::MouseEvent &e);
  // "cursor visible v" to the owner.
  void outputCursorVisible(bool visible);
  // False for a null container as well as for a muted one. The order of the test matters, since
  // the mute query goes through the pointer.
  bool listenerActive() { return container != nullptr && !container->isDrelListenerMuted(); }
  // Dereferences the container directly, so call it after listenerActive() has returned true or
  // after an equal null check.
  DrelEditorListener *owner() { return container->getDrelListener(); }

  EditorToolListener *listener;
  juce::String name;
  DrelContainer *container;
  // Outlives the handler that set it, so that it can be read afterwards through getResult(). A
  // handler that changes nothing has to put it back to 0, or the caller sees the outcome of an
  // earlier event.
  int result = 0;
  // Kept between events; the start value -1 lies outside the valid range of an index counted from
  // 0.
  int viewIndex = -1;
};

// Has no wheel handler: a wheel movement reaches the empty JUCE default, so this tool neither
// scrolls nor reports it, and its result keeps the former value.
class SelectTool : public EditorTool {
public:
  SelectTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "select") {}
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
};

// Handles the same pointer events as the select tool and adds the wheel. It declares no state, so
// what a drag in progress needs must come from the event, the editor or the base class.
class LassoTool : public EditorTool {
public:
  LassoTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "lasso") {}
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
};

// Needs no field for the start of a drag, because a juce::MouseEvent carries the position of the
// press along with the current one. Both ends of a region can thus be taken from one event,
// whichever direction the drag went.
class RegionTool : public EditorTool {
public:
  RegionTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "region") {}
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
};

// Press, drag and release share the private helpers below, with the interaction kind passed along
// so that the owner can tell the phases apart.
class CursorTool : public EditorTool {
public:
  CursorTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "cursor") {}
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;

private:
  // Expects an editor, so a handler has to rule out a null from editorOf before calling it.
  void moveToPointer(DrelEditor *editor, const juce::MouseEvent &e,
                     DrelTypes::mouse_interaction kind);
  // Drags and releases move the cursor unless they are popup clicks.
  void follow(const juce::MouseEvent &e, DrelTypes::mouse_interaction kind);
};

// Overrides the press alone. Movement, dragging, release and wheel end in the empty base handlers,
// so the result of the press stands until the next press.
class LockTool : public EditorTool {
public:
  LockTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "lock") {}
  void mouseDown(const juce::MouseEvent &e) override;
};

// Unlike the select, lasso, region and cursor tools it carries a flag of its own from one event to
// the next, because the meaning of a drag is settled before the drag events arrive.
class EditTool : public EditorTool {
public:
  EditTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "edit") {}
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
  bool isDraggingCursor() const { return cursorDrag; }

private:
  // Must be false again once the gesture is over; a value left true would make the next drag count
  // as a cursor drag.
  bool cursorDrag = false;
};

// Shares the name "draw" with ContinuousDrawTool, so getName() cannot tell the two apart; code
// that needs the difference must compare types or remember which factory it called.
class DrawTool : public EditorTool {
public:
  DrawTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "draw") {}
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
};

// Differs from DrawTool in its state and in having no wheel handler, so choosing it also gives up
// that tool's reaction to the wheel.
class ContinuousDrawTool : public EditorTool {
public:
  ContinuousDrawTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "draw") {}
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;

private:
  // Carries a position from one event to the next. The start value -1 is no pixel inside a
  // component, where coordinates begin at 0, so it cannot be mistaken for a real point.
  int lastX = -1, lastY = -1;
};

// Leaves movement, entering and leaving to the empty base handlers. It holds the most state of the
// tools here, since a gesture spreads over many events and, on a touch screen, over several
// fingers that JUCE reports as separate mouse sources.
class ScrollZoomTool : public EditorTool {
public:
  ScrollZoomTool(DrelContainer *c, EditorToolListener *l) : EditorTool(c, l, "scrollzoom") {}
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;

private:
  void setCursor(DrelEditor *editor, juce::MouseCursor::StandardCursorType type);
  // Works on the distance moved so far in both directions. The choice is remembered in
  // axisDecided, so that a gesture need not switch axis halfway when the pointer wavers.
  void decideAxis(DrelEditor *editor, int dx, int dy);
  void moveValueBounds(DrelEditor *editor, int pixels, bool report);
  // These flags describe a single gesture, so they have to be reset before the next one; a stale
  // axisDecided would force the previous axis on it.
  bool zoomingGesture = false, zoomAcross = false, axisDecided = false;
  int lastAlong = 0, lastAcross = 0, fixedPoint = 0;
  int touchCount = 0;
  // Parallel arrays, one entry per finger. Reading a juce::Array out of range gives 0 and does not
  // fail, so a finger that was not recorded looks like one at position 0.
  juce::Array<int> touchDownX, touchDownY, touchDistX, touchDistY;
};

// Like the other factories below, returns a plain base pointer. Deleting through it works because
// juce::MouseListener has a virtual destructor; a tool still registered on a component must be
// removed from it first.
EditorTool *createEditTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createDrawTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createSelectTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createLassoTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createScrollZoomTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createCursorTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createRegionTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createLockTool(DrelContainer *c, EditorToolListener *l);
EditorTool *createContinuousDrawTool(DrelContainer *c, EditorToolListener *l);

#endif
