// EditorContainer: the mouse dispatch. The container is painted off screen,
// so these calls play the window system: they find the component under the
// pointer, build events in its coordinates, hand events on editors to the
// current tool and the others to the component, and track hovering. The
// result tells the caller whether to repaint (above 0).
#include <cmath>
#include <typeinfo>

#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_tabbed_container.h"
#include "keloeditor/container/editor_toolbar.h"
#include "keloeditor/container/editor_tools.h"

namespace {
// typeid on the dereferenced pointer gives the dynamic type, so a base pointer still yields the
// concrete class. The text is compiler specific and may be decorated, which is why it is searched
// with contains and not compared whole. A null pointer gives an empty string, which matches no
// class test below.
juce::String classNameOf(juce::Component *c)
{
  return c != nullptr ? juce::String(typeid(*c).name()) : juce::String();
}
} // namespace

bool EditorContainer::isDrelEditor(const juce::String &name)
{
  // This test has to come before the list: a name holding both "MarkersEditor" and
  // "InspectorToolbar" would otherwise count as an editor, and its events would go to the tool.
  if (name.contains("InspectorToolbar"))
    return false;
  static const char *const kinds[] = {"BpfEditor",       "MarkersEditor",  "MultibpfEditor",
                                      "MultiwaveEditor", "PixelsEditor",   "ScatterplotEditor",
                                      "ScoreEditor",     "SonogramEditor", "SplineEditor",
                                      "TracesEditor",    "WaveEditor"};
  for (const char *k : kinds)
    if (name.contains(k))
      return true;
  return false;
}

bool EditorContainer::isEditorTarget(juce::Component *c) const
{
  return c != nullptr && isDrelEditor(classNameOf(c));
}

// Reads the result the tool holds at this moment, so ask right after handing it an event. Without
// a tool the answer is 0.
int EditorContainer::toolResult() const
{
  return currentToolListener != nullptr ? currentToolListener->getResult() : 0;
}

// Never returns null: a point outside the container, or one that no child claims, yields the
// container itself. Callers rely on this and use the target unchecked.
juce::Component *EditorContainer::hitTestAt(int x, int y)
{
  // The right and bottom edges are exclusive: with a width of 200, x = 199 is inside and x = 200
  // is not.
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight() || !hitTest(x, y))
    return this;
  // Walks from the last child to the first because later children lie in front. The point is
  // shifted into each child's space: x = 120 over a child placed at 100 is asked as 20.
  for (int i = getNumChildComponents(); --i >= 0;) {
    juce::Component *child = getChildComponent(i);
    if (juce::Component *c = child->getComponentAt(x - child->getX(), y - child->getY()))
      return c;
  }
  return this;
}

// Both x, y and pressPos are in container coordinates and are converted to the target's own here,
// so callers must not convert them first. The target must not be null. The container is passed as
// the originating component.
juce::MouseEvent EditorContainer::makeEvent(juce::Component *target, int x, int y,
                                            juce::ModifierKeys mods, juce::Time eventTime,
                                            juce::Point<int> pressPos, juce::Time pressAt,
                                            int clicks)
{
  const juce::Point<float> p = target->getLocalPoint(this, juce::Point<float>((float)x, (float)y));
  const juce::Point<float> down = target->getLocalPoint(this, pressPos.toFloat());
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f,
                          0.0f, 0.0f, 0.0f, target, this, eventTime, down, pressAt, clicks, false);
}

// Starts a gesture: the position, time and component stored here are what dragging, releasing and
// the wheel read later. The class tests run from specific to general.
int EditorContainer::setMouseDown(int x, int y, juce::ModifierKeys mods)
{
  // Components may only be touched with the message manager locked, and these calls can come from
  // another thread. The helpers here take no lock and rely on their caller's.
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  const juce::Time now = juce::Time::getCurrentTime();
  pressTime = now;
  pressX = lastX = x;
  pressY = lastY = y;
  juce::Component *target = hitTestAt(x, y);
  // Remembered so that a drag or release still reaches the pressed component after the pointer has
  // left it.
  pressComponent = target;
  const juce::MouseEvent e = makeEvent(target, x, y, mods, now, {x, y}, now, 1);
  const juce::String name = classNameOf(target);
  // The tab, delete and arrow tests must stay above the plain "Button" test, since their names
  // contain that word too and would be caught by it.
  if (name.contains("EditorTabBarButton")) {
    if (auto *b = dynamic_cast<EditorTabBarButton *>(target))
      b->clicked(mods);
    return 1;
  }
  if (name.contains("DeleteTabButton")) {
    target->mouseDown(e);
    return 2;
  }
  if (name.contains("TabBarArrowButton")) {
    if (auto *b = dynamic_cast<TabBarArrowButton *>(target))
      b->setMousePressed(true);
    return 1;
  }
  if (name.contains("Button")) {
    target->mouseDown(e);
    return 1;
  }
  // isDrelEditor refuses inspector toolbars, so without this branch the press would still reach
  // the component through the default below, but would return 1 instead of 2.
  if (name.contains("MarkersEditor") && name.contains("InspectorToolbar")) {
    target->mouseDown(e);
    return 2;
  }
  // A press on an editor returns 2 with or without a tool; unlike dragging, it does not ask for
  // the tool's result.
  if (isDrelEditor(name)) {
    if (currentToolListener != nullptr)
      currentToolListener->mouseDown(e);
    return 2;
  }
  target->mouseDown(e);
  return 1;
}

// Shared by the absolute and the relative drag, which hold the lock. The pressed component is
// preferred, and the one under the pointer serves when there is none. The event carries the
// original press position and time, so the receiver can measure the whole drag.
int EditorContainer::dragTo(int x, int y, juce::ModifierKeys mods)
{
  juce::Component *target = pressComponent != nullptr ? pressComponent.get() : hitTestAt(x, y);
  const juce::MouseEvent e =
      makeEvent(target, x, y, mods, juce::Time::getCurrentTime(), {pressX, pressY}, pressTime, 1);
  if (isEditorTarget(target)) {
    if (currentToolListener == nullptr)
      return 0;
    currentToolListener->mouseDrag(e);
    return toolResult();
  }
  target->mouseDrag(e);
  return 1;
}

int EditorContainer::setMouseDrag(int x, int y, juce::ModifierKeys mods)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  return dragTo(x, y, mods);
}

// Moves relative to lastX and lastY, which setMouseDown sets and this method advances. After a
// press at x = 50, deltas of 10 and 5 drag to 60 and then 65.
int EditorContainer::setMouseDragDelta(int dx, int dy, juce::ModifierKeys mods)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  // The sum is formed in long long because adding two ints could overflow. Limiting it to farPixel
  // on either side comes before the cast back to int.
  auto held = [](long long v) {
    return (int)juce::jlimit(-(long long)farPixel, (long long)farPixel, v);
  };
  const int x = held((long long)lastX + dx), y = held((long long)lastY + dy);
  const int r = dragTo(x, y, mods);
  // The limited position is stored, so a drag that hit the limit moves back at once when the delta
  // changes sign.
  lastX = x;
  lastY = y;
  return r;
}

// The release goes to the pressed component wherever the pointer is now. With none, it goes to the
// container itself; no hit test is made.
int EditorContainer::setMouseUp(int x, int y, juce::ModifierKeys mods)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  juce::Component *target = pressComponent != nullptr ? pressComponent.get() : this;
  const juce::MouseEvent e =
      makeEvent(target, x, y, mods, juce::Time::getCurrentTime(), {x, y}, pressTime, 1);
  if (isEditorTarget(target)) {
    if (currentToolListener == nullptr)
      return 0;
    currentToolListener->mouseUp(e);
    return toolResult();
  }
  // Undoes the setMousePressed(true) of setMouseDown. As the target is the pressed component, the
  // arrow is let go even if the pointer has moved off it.
  if (classNameOf(target).contains("TabBarArrowButton")) {
    if (auto *b = dynamic_cast<TabBarArrowButton *>(target))
      b->setMousePressed(false);
    return 1;
  }
  target->mouseUp(e);
  return 1;
}

// Unlike the release, this looks up the component under the pointer and makes it the pressed one
// for later calls. Only an editor's tool can ask for a repaint here; other components give 0.
int EditorContainer::setMouseDblClick(int x, int y, juce::ModifierKeys mods)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  juce::Component *target = hitTestAt(x, y);
  pressComponent = target;
  const juce::Time now = juce::Time::getCurrentTime();
  const juce::MouseEvent e = makeEvent(target, x, y, mods, now, {x, y}, now, 1);
  if (isEditorTarget(target)) {
    if (currentToolListener == nullptr)
      return 0;
    currentToolListener->mouseDoubleClick(e);
    return toolResult();
  }
  target->mouseDoubleClick(e);
  return 0;
}

// The wheel goes to the component pressed last, not to the one under the pointer, and to the
// container if there is none.
int EditorContainer::setMouseWheel(int x, int y, juce::ModifierKeys mods, double dx, double dy)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  juce::Component *target = pressComponent != nullptr ? pressComponent.get() : this;
  const juce::Time now = juce::Time::getCurrentTime();
  const juce::MouseEvent e = makeEvent(target, x, y, mods, now, {pressX, pressY}, pressTime, 1);
  juce::MouseWheelDetails wheel;
  // Increments that are not finite count as none; the tools turn tenfold
  // increments into pixels.
  auto increment = [](double d) {
    // The finite test must come first: comparisons with NaN are false, so jlimit would let it
    // through. Infinity becomes 0, not the largest increment.
    return std::isfinite(d) ? (float)juce::jlimit(-maxWheelIncrement, maxWheelIncrement, d) : 0.0f;
  };
  wheel.deltaX = increment(dx);
  wheel.deltaY = increment(dy);
  wheel.isReversed = false;
  wheel.isSmooth = true;
  wheel.isInertial = false;
  if (isEditorTarget(target)) {
    if (currentToolListener == nullptr)
      return 0;
    currentToolListener->mouseWheelMove(e, wheel);
    return toolResult();
  }
  target->mouseWheelMove(e, wheel);
  return 0;
}

// Sends a single enter event and leaves the hover slots alone; setMouseMove is what fills them.
int EditorContainer::setMouseEnter(int x, int y, juce::ModifierKeys mods)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  juce::Component *target = hitTestAt(x, y);
  const juce::MouseEvent e =
      makeEvent(target, x, y, mods, juce::Time::getCurrentTime(), {pressX, pressY}, pressTime, 1);
  if (isEditorTarget(target)) {
    if (currentToolListener == nullptr)
      return 0;
    currentToolListener->mouseEnter(e);
    return toolResult();
  }
  target->mouseEnter(e);
  return 0;
}

// ------------------------------------------------------------------ hover

bool EditorContainer::toolbarAsksRepaint() const
{
  // A collapsing toolbar asks for a repaint on its own, even when its flag is not raised.
  return (toolbar != nullptr && toolbar->repaintFlag) ||
         toolbarVisible == DrelTypes::toolbar_collapsing;
}

// Returns -1 if the toolbar was not hovered, so callers can tell "nothing left" from 0, left
// without a repaint, and 1, left with one.
int EditorContainer::leaveToolbar(int x, int y, juce::ModifierKeys mods, juce::Time now)
{
  if (!toolbarHovered)
    return -1;
  toolbarHovered = false;
  if (toolbar != nullptr)
    toolbar->mouseExit(makeEvent(toolbar.get(), x, y, mods, now, {x, y}, now, 1));
  return toolbarAsksRepaint() ? 1 : 0;
}

int EditorContainer::leaveEditor(int x, int y, juce::ModifierKeys mods, juce::Time now)
{
  if (hoveredEditor == nullptr)
    return -1;
  // The pointer is copied before the slot is emptied, and the slot is emptied before the tool is
  // called, so a nested call would not send a second exit.
  juce::Component *editor = hoveredEditor.get();
  hoveredEditor = nullptr;
  if (currentToolListener == nullptr)
    return 0;
  currentToolListener->mouseExit(makeEvent(editor, x, y, mods, now, {x, y}, now, 1));
  return toolResult();
}

// Takes the slot by reference to empty it. A slot whose component has been deleted reads as null
// and gives -1, like one that was never filled.
int EditorContainer::leaveSlot(juce::WeakReference<juce::Component> &slot, int x, int y,
                               juce::ModifierKeys mods, juce::Time now)
{
  if (slot == nullptr)
    return -1;
  juce::Component *c = slot.get();
  slot = nullptr;
  c->mouseExit(makeEvent(c, x, y, mods, now, {x, y}, now, 1));
  return 1;
}

int EditorContainer::setMouseExit(int x, int y, juce::ModifierKeys mods)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  const juce::Time now = juce::Time::getCurrentTime();
  int result = 0;
  if (leaveToolbar(x, y, mods, now) >= 0)
    result = 1;
  // The order decides the result: the tool's answer replaces the toolbar's 1, even with 0, and any
  // slot left afterwards sets it back to 1.
  const int editor = leaveEditor(x, y, mods, now);
  if (editor >= 0)
    result = editor;
  for (auto *slot : {&hoveredResizerBar, &hoveredRowsToolbar, &hoveredTabButton, &hoveredOther})
    if (leaveSlot(*slot, x, y, mods, now) >= 0)
      result = 1;
  return result;
}

// Picks a branch by the target's class name, sends enter or move events, then leaves slots of
// other kinds. Later steps may overwrite the result, so the order of the leave calls in each
// branch matters.
int EditorContainer::setMouseMove(int x, int y, juce::ModifierKeys mods)
{
  const juce::MessageManagerLock lock;
  checkModifiersChange(mods);
  const juce::Time now = juce::Time::getCurrentTime();
  juce::Component *target = hitTestAt(x, y);
  const juce::String name = classNameOf(target);
  const juce::MouseEvent e = makeEvent(target, x, y, mods, now, {x, y}, now, 1);
  int result = 0;
  // Leaves the given slots; a slot that held a component sets the result.
  auto leaveEach = [&](std::initializer_list<juce::WeakReference<juce::Component> *> slots) {
    for (auto *slot : slots)
      if (leaveSlot(*slot, x, y, mods, now) >= 0)
        result = 1;
  };
  auto leaveEditorSlot = [&]() {
    const int r = leaveEditor(x, y, mods, now);
    if (r >= 0)
      result = r;
  };
  // With onlyWhenZero, a result the tool has already given, such as 2, is not lowered to 1 by
  // leaving the toolbar.
  auto leaveToolbarSlot = [&](bool onlyWhenZero) {
    const int r = leaveToolbar(x, y, mods, now);
    if (r == 1 && (!onlyWhenZero || result == 0))
      result = 1;
  };
  auto enter = [&](juce::WeakReference<juce::Component> &slot) {
    slot = target;
    target->mouseEnter(e);
  };

  if (name.contains("EditorToolbar")) {
    const bool entered = !toolbarHovered;
    if (entered) {
      toolbarHovered = true;
      target->mouseEnter(e);
    }
    target->mouseMove(e);
    result = (toolbar != nullptr && toolbar->repaintFlag) || entered ? 1 : 0;
    leaveEditorSlot();
    leaveEach({&hoveredTextField, &hoveredResizerBar, &hoveredRowsToolbar, &hoveredTabButton});
  } else if (name.contains("MatrixRowsToolbar")) {
    if (hoveredRowsToolbar != nullptr) {
      result = 0;
    } else {
      enter(hoveredRowsToolbar);
      result = 1;
    }
  } else if (isDrelEditor(name)) {
    // Compared by identity, since the pointer can pass straight from one editor to another. The
    // old editor must be left before the slot is overwritten, or its exit would be lost.
    if (hoveredEditor.get() != target) {
      leaveEditorSlot();
      hoveredEditor = target;
      if (currentToolListener != nullptr) {
        currentToolListener->mouseEnter(e);
        result = toolResult();
      }
    }
    if (currentToolListener != nullptr) {
      currentToolListener->mouseMove(e);
      // Only a nonzero answer replaces the result: if entering gave 1 and the move gives 0, the 1
      // survives and the repaint still happens.
      if (toolResult() != 0)
        result = toolResult();
    }
    leaveToolbarSlot(true);
    leaveEach({&hoveredTextField, &hoveredResizerBar, &hoveredRowsToolbar, &hoveredTabButton});
  } else if (name.contains("EditorTextField")) {
    if (hoveredTextField != nullptr) {
      target->mouseMove(e);
      result = 0;
    } else {
      enter(hoveredTextField);
      result = 1;
    }
    leaveToolbarSlot(false);
    leaveEditorSlot();
    leaveEach({&hoveredResizerBar, &hoveredRowsToolbar, &hoveredTabButton});
  } else if (name.contains("EditorResizerBar")) {
    if (hoveredResizerBar != nullptr) {
      target->mouseMove(e);
      result = 0;
    } else {
      enter(hoveredResizerBar);
      result = 1;
    }
    leaveToolbarSlot(false);
    leaveEditorSlot();
    leaveEach({&hoveredTextField, &hoveredRowsToolbar, &hoveredTabButton});
  } else if (name.contains("EditorTabBarButton")) {
    if (hoveredTabButton.get() == target) {
      target->mouseMove(e);
    } else {
      // The return value can be ignored, as the result is set to 1 further down in this branch.
      leaveSlot(hoveredTabButton, x, y, mods, now);
      enter(hoveredTabButton);
    }
    leaveEach({&hoveredDeleteButton});
    leaveToolbarSlot(false);
    // Set before leaving the editor, so the tool's answer to the exit can still replace it.
    result = 1;
    leaveEditorSlot();
    leaveEach({&hoveredTextField, &hoveredRowsToolbar});
  } else if (name.contains("DeleteTabButton")) {
    if (hoveredDeleteButton != nullptr)
      target->mouseMove(e);
    else
      enter(hoveredDeleteButton);
    result = 2;
  } else {
    // The container itself lands here when no child is hit. The result stays 0 unless one of the
    // leave calls below changes it.
    if (hoveredOther.get() != target) {
      leaveSlot(hoveredOther, x, y, mods, now);
      enter(hoveredOther);
    }
    target->mouseMove(e);
    leaveToolbarSlot(false);
    leaveEditorSlot();
    leaveEach({&hoveredTextField, &hoveredResizerBar, &hoveredRowsToolbar, &hoveredTabButton});
  }
  return result;
}
