// The range ruler: finding the editor under the mouse, value-range drags and
// placing the editors' scale images.
#include "keloeditor/container/editor_range_ruler.h"

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/container/editor_tabbed_container.h"

using DrelUtilities::Modifiers;

namespace {
// Maps mouse gestures on the ruler to the value ranges of the editors, and paints their scale
// images. A press picks an editor through getEditorByPosition(); drags become a pixel delta that
// scrollEditorRange() applies to that editor or to all of them, after which the container is
// refreshed. Values run along x when the container is vertical and along y otherwise. The picked
// editor, its index and the last drag distances carry over between events until mouseUp() resets
// them. paint() finds its editors separately, through getShownEditors().
DrelEditor *innermost(DrelEditor *e)
{
  // Counts descents and stops after 64, so a chain that loops back on itself still ends.
  int guard = 0;
  while (e != nullptr && e->getInnerEditor() != nullptr && guard++ < 64)
    e = e->getInnerEditor();
  return e;
}
} // namespace

EditorRangeRuler *createRangeRuler(EditorChromeOwner *container)
{
  return new EditorRangeRuler(container);
}

EditorRangeRuler::EditorRangeRuler(EditorChromeOwner *c) : container(c)
{
  setOpaque(false);
  setBufferedToImage(true);
  if (container != nullptr)
    container->addEditorContainerListener(this);
}

void EditorRangeRuler::containerChanged(bool)
{
  if (!noRepaint)
    repaint();
}

void EditorRangeRuler::containerNoRepaint(bool b)
{
  // Holds back the repaints that check this flag; clearing it does not repaint by itself.
  noRepaint = b;
}

void EditorRangeRuler::resized()
{
  if (!noRepaint)
    repaint();
}

DrelEditor *EditorRangeRuler::editorAt(int index)
{
  return container != nullptr ? dynamic_cast<DrelEditor *>(container->getEditorComponent(index))
                              : nullptr;
}

// The bounds of c are relative to its parent, so the parent is the source space; passing c itself
// would add its position twice.
juce::Rectangle<int> EditorRangeRuler::boundsInRuler(juce::Component *c)
{
  if (c == nullptr)
    return {};
  return getLocalArea(c->getParentComponent(), c->getBounds());
}

void EditorRangeRuler::tellListener(int index, const char *property)
{
  if (container == nullptr || container->isDrelListenerMuted())
    return;
  if (DrelEditorListener *l = container->getDrelListener())
    l->outputProperty(index, property);
}

// Outside the superposed layout, which takes the foremost editor wherever the mouse is, one
// coordinate decides: y normally, x when vertical. A juxtaposed layout searches its editors;
// others try the tabs first and then editors of the juxtaposed group. Spans include their start
// and exclude their end, so two touching editors don't both match.
DrelEditor *EditorRangeRuler::getEditorByPosition(int x, int y)
{
  if (container == nullptr || container->getNumEditors() == 0)
    return nullptr;
  const bool vertical = container->isVertical();
  if (container->isLayoutSuperposed())
    return editorAt(container->getForemost());
  const int n = container->getNumEditors();
  if (container->isLayoutJuxtaposed()) {
    for (int i = 0; i < n; ++i) {
      DrelEditor *e = editorAt(i);
      if (e == nullptr)
        continue;
      const juce::Rectangle<int> b = boundsInRuler(e);
      if (!vertical && b.getWidth() > 1 && y >= b.getY() && y < b.getBottom())
        return e;
      if (vertical && b.getHeight() > 1 && x >= b.getX() && x < b.getRight())
        return e;
    }
    return nullptr;
  }
  const int along = vertical ? x : y;
  if (EditorTabbedContainer *tabs = container->getTabbedContainer()) {
    const juce::Rectangle<int> b = boundsInRuler(tabs);
    const int lo = vertical ? b.getX() : b.getY(), hi = vertical ? b.getRight() : b.getBottom();
    if (tabs->isShowing() || tabs->getParentComponent() != nullptr)
      if (along >= lo && along < hi) {
        // The current tab may hold something other than a single editor; the container's current
        // editor is then used.
        if (auto *e = dynamic_cast<DrelEditor *>(
                tabs->getTabContentComponent(tabs->getCurrentTabIndex())))
          return e;
        return container->getCurrentEditor();
      }
  }
  for (int i = 0; i < n; ++i) {
    DrelEditor *e = editorAt(i);
    if (e == nullptr || e->getMixedLayoutGroup() != "juxtaposed")
      continue;
    const juce::Rectangle<int> b = boundsInRuler(e);
    const int lo = vertical ? b.getX() : b.getY(), hi = vertical ? b.getRight() : b.getBottom();
    if (along >= lo && along < hi)
      return e;
  }
  return nullptr;
}

// Shifts the view bounds in pixel space and converts them back to values. Say value 0 sits at
// pixel 100 and value 1 at pixel 0: scrolling by 10 moves the ends to 110 and 10, giving -0.1 to
// 0.9, while zooming by 10 moves them to 110 and -10, giving -0.1 to 1.1.
void EditorRangeRuler::scrollEditorRange(DrelEditor *e, int index, int delta, bool single)
{
  if (e == nullptr || container == nullptr)
    return;
  const bool vertical = container->isVertical();
  const auto pixel = [e, vertical](double v) {
    return vertical ? e->editorGetX(v) : e->editorGetY(v);
  };
  const auto value = [e, vertical](double p) {
    return vertical ? e->editorGetInvX(p) : e->editorGetInvY(p);
  };
  double min = 0.0, max = 1.0;
  e->getViewBounds(&min, &max);
  const double p0 = pixel(min), p1 = pixel(max);
  double newMin, newMax;
  const bool multi = e->isMultiView();
  if (!zoomDrag) {
    if (multi) {
      e->scrollViewBounds(delta);
      // A multi-view editor is handed the delta itself; 0 and 1 are not applied and just feed the
      // comparisons below.
      newMin = 0.0;
      newMax = 1.0;
    } else {
      newMin = value(p0 + delta);
      newMax = value(p1 + delta);
    }
    const double t = e->getViewVTransposition();
    // The transposition moves opposite to the bounds: on the scale above, 0 at pixel 100 goes to
    // pixel 90, value 0.1.
    e->setViewVTransposition(value((int)(pixel(t) - delta)));
    if (newMin == min)
      return;
  } else {
    if (multi) {
      e->incrementViewBounds(delta);
      newMin = 0.0;
      newMax = 1.0;
      if (min == 0.0)
        return;
    } else {
      newMin = value(p0 + delta);
      newMax = value(p1 - delta);
      if (newMin == min)
        return;
    }
  }
  if (newMax != max) {
    if (!multi)
      container->setViewBoundsNoAlign(index, newMin, newMax, single);
    tellListener(index, "bounds");
  }
}

void EditorRangeRuler::mouseDown(const juce::MouseEvent &e)
{
  zoomDrag = false;
  // A null container gives a null editor here, so the early return covers both.
  editor = getEditorByPosition(e.x, e.y);
  if (editor == nullptr)
    return;
  viewIndex = container->getIndexOfView(editor);
  container->setForemost(editor);
  dragModeChosen = false;
  mouseDownX = e.x;
  mouseDownY = e.y;
  if (!container->isDrelListenerMuted())
    if (DrelEditorListener *l = container->getDrelListener())
      l->doAction("unboundMouseDrag");
}

void EditorRangeRuler::mouseDrag(const juce::MouseEvent &e)
{
  if (editor == nullptr || container == nullptr)
    return;
  const bool V = container->isVertical();
  const int dx = e.getDistanceFromDragStartX(), dy = e.getDistanceFromDragStartY();
  const int moveX = std::abs(lastDragX - dx), moveY = std::abs(lastDragY - dy);
  if (!dragModeChosen) {
    // Travel mostly across the value axis means zoom; travel along it, or a tie, means scroll.
    zoomDrag = V ? moveY > moveX : moveX > moveY;
    dragModeChosen = true;
    const auto cursor = zoomDrag ? (V ? juce::MouseCursor::LeftRightResizeCursor
                                      : juce::MouseCursor::UpDownResizeCursor)
                                 : juce::MouseCursor::DraggingHandCursor;
    setMouseCursor(cursor);
    if (!container->isDrelListenerMuted())
      if (DrelEditorListener *l = container->getDrelListener())
        l->cursorChanged(cursor);
  } else if (zoomDrag) {
    const int a = V ? moveX : moveY, b = V ? moveY : moveX;
    // Switching modes during a drag takes one event with at least 6 pixels on the other mode's
    // axis and no less than on the current one: 7 against 3 switches, 4 against 0 does not.
    if (a >= 6 && a >= b)
      zoomDrag = false;
  } else {
    const int a = V ? moveY : moveX, b = V ? moveX : moveY;
    if (a >= 6 && a >= b)
      zoomDrag = true;
  }
  // Takes x when scrolling in a vertical container or zooming in a horizontal one, and y in the
  // other two cases. The delta is last minus current, so going from dx 12 to 15 gives -3, or -30
  // with Shift.
  int delta = zoomDrag != V ? lastDragX - dx : lastDragY - dy;
  if (Modifiers::isShiftDown(e.mods))
    delta *= 10;
  lastDragX = dx;
  lastDragY = dy;
  // Command, or an align setting of 1, applies the delta to all editors; scrollEditorRange() skips
  // null entries.
  if (!Modifiers::isCommandDown(e.mods) && container->getAlignViewBounds() != 1) {
    scrollEditorRange(editor, viewIndex, delta, true);
  } else {
    for (int i = 0; i < container->getNumEditors(); ++i)
      scrollEditorRange(editorAt(i), i, delta, false);
  }
  if (!noRepaint)
    repaint();
  container->containerRefresh(-1, true, true);
  if (!noRepaint)
    if (juce::Component *c = container->getContainerComponent())
      c->repaint();
}

void EditorRangeRuler::mouseUp(const juce::MouseEvent &)
{
  editor = nullptr;
  viewIndex = -1;
  zoomDrag = false;
  // Drag distances start from zero at the next press. Leftovers would make its first delta jump:
  // 40 kept against a new 1 gives 39.
  lastDragX = lastDragY = 0;
  mouseDownX = mouseDownY = 0;
  dragModeChosen = false;
  if (container == nullptr)
    return;
  container->refresh();
  DrelEditorListener *l = container->isDrelListenerMuted() ? nullptr : container->getDrelListener();
  if (l != nullptr)
    l->doAction("infiniteMouseDrag");
  setMouseCursor(juce::MouseCursor::NormalCursor);
  if (l != nullptr)
    l->cursorChanged(juce::MouseCursor::NormalCursor);
  container->refresh();
}

void EditorRangeRuler::mouseDoubleClick(const juce::MouseEvent &e)
{
  DrelEditor *target = getEditorByPosition(e.x, e.y);
  if (target == nullptr)
    return;
  const int index = container->getIndexOfView(target);
  // Command resets through the container with -1 in place of an index; the listener is still told
  // the index of the editor under the mouse.
  if (Modifiers::isCommandDown(e.mods)) {
    container->setViewBoundsToContent(-1);
    container->setViewVTransposition(-1, 0.0);
  } else {
    container->setViewBoundsToContent(index);
    target->setViewVTransposition(0.0);
  }
  if (!noRepaint)
    repaint();
  tellListener(index, "bounds");
  container->containerRefresh(-1, true, true);
  if (!noRepaint)
    if (juce::Component *c = container->getContainerComponent())
      c->repaint();
}

juce::Array<DrelEditor *> EditorRangeRuler::getShownEditors()
{
  juce::Array<DrelEditor *> shown;
  if (container == nullptr)
    return shown;
  const int n = container->getNumEditors();
  // Clamped to the existing indices, because the search below walks down from here to the first
  // visible editor.
  const int foremost = juce::jlimit(0, juce::jmax(0, n - 1), container->getForemost());
  const auto nearestVisibleFrom = [this](int from) -> DrelEditor * {
    for (int i = from; i >= 0; --i)
      if (DrelEditor *e = editorAt(i))
        if (e->getViewVisible())
          return e;
    return nullptr;
  };
  if (n == 0)
    return shown;
  if (container->isLayoutSuperposed()) {
    if (DrelEditor *e = nearestVisibleFrom(foremost))
      shown.add(e);
  } else if (container->isLayoutJuxtaposed()) {
    for (int i = 0; i < n; ++i)
      if (DrelEditor *e = editorAt(i))
        if (e->getViewVisible())
          shown.add(e);
  } else if (container->isLayoutEditorForBuffers()) {
    if (juce::Component *holder = container->getEditorForBuffersComponent())
      for (auto *c : holder->getChildren())
        if (auto *e = dynamic_cast<DrelEditor *>(c))
          shown.add(e);
  } else {
    EditorTabbedContainer *tabs = container->getTabbedContainer();
    juce::Component *current =
        tabs != nullptr ? tabs->getTabContentComponent(tabs->getCurrentTabIndex()) : nullptr;
    juce::Component *mixed = container->getMixedSuperposedComponent();
    // The current tab may be an editor, or the mixed superposed component, whose visible children
    // are then taken. Failing both, the search starts below the foremost index.
    if (auto *e = dynamic_cast<DrelEditor *>(current))
      shown.add(e);
    else if (current != nullptr && current == mixed && container->isLayoutMixedSuperposed()) {
      if (mixed->isVisible())
        for (auto *c : mixed->getChildren())
          if (auto *e = dynamic_cast<DrelEditor *>(c))
            if (e->getViewVisible())
              shown.add(e);
    } else if (DrelEditor *e = nearestVisibleFrom(foremost - 1)) {
      shown.add(e);
    }
  }
  // Swaps each entry for its deepest inner editor. Entries are non-null and innermost() keeps them
  // so, which paint() relies on.
  for (auto &e : shown)
    e = innermost(e);
  return shown;
}

void EditorRangeRuler::paint(juce::Graphics &g)
{
  if (container == nullptr)
    return;
  const int W = getWidth(), H = getHeight();
  const bool vertical = container->isVertical();
  const juce::Colour bg = container->getBackgroundColor();
  const juce::Colour light = bg.brighter(0.6f).withAlpha(1.0f);
  const juce::Colour mid = bg.brighter(0.4f).withAlpha(1.0f);
  const juce::Colour dark = bg.darker(0.4f).withAlpha(1.0f);
  g.fillAll(bg);
  const auto pair = [&](int at, juce::Colour first, juce::Colour second) {
    g.setColour(first);
    if (vertical)
      g.fillRect(at, 0, 1, H);
    else
      g.fillRect(0, at, W, 1);
    g.setColour(second);
    if (vertical)
      g.fillRect(at + 1, 0, 1, H);
    else
      g.fillRect(0, at + 1, W, 1);
  };
  const juce::Array<DrelEditor *> shown = getShownEditors();
  for (int i = 0; i < shown.size(); ++i) {
    DrelEditor *e = shown[i];
    // Scale images are made on demand; one that is still invalid afterwards is not drawn.
    if (!e->getRangeRulerImage().isValid())
      e->createAndDrawRangeRulerBackground();
    const juce::Rectangle<int> b = boundsInRuler(e);
    const juce::Image &image = e->getRangeRulerImage();
    if (image.isValid())
      g.drawImageAt(image, vertical ? b.getX() : 0, vertical ? 0 : b.getY());
    // The first editor adds its leading edge and each one draws its trailing edge, so a border
    // shared by neighbours is drawn once.
    if (i == 0)
      pair(vertical ? b.getX() : b.getY(), light, dark);
    pair(vertical ? b.getRight() : b.getBottom(), light, dark);
  }
  if (container->areTabsVisible())
    if (EditorTabbedContainer *tabs = container->getTabbedContainer())
      if (tabs->getParentComponent() != nullptr) {
        const juce::Rectangle<int> bar = boundsInRuler(&tabs->getTabbedButtonBar());
        pair(vertical ? bar.getX() : bar.getBottom(), mid, dark);
      }
  if (!vertical) {
    g.setColour(mid);
    g.fillRect(W, 0, 1, H);
    g.setColour(dark);
    g.fillRect(W - 1, 0, 1, H);
  } else {
    g.setColour(mid);
    g.fillRect(0, H, W, 1);
    g.setColour(dark);
    g.fillRect(0, H - 1, W, 1);
  }
}
