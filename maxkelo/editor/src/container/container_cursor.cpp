// EditorContainer: the play cursor, its state, drawing and hit test.
#include "container_chrome.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/container/editor_tabbed_container.h"

// Keeps the play cursor's time, value and look, draws it over the views and tells whether the
// mouse is on it. The setters store their value and then come to redrawCursor, which renews the
// offscreen image and asks for a repaint only if immediate updates are switched on. paintCursor
// and isMouseOnCursor both work from that stored state and from the chrome thicknesses. The
// horizontal place of a time line is taken from view 0, while the value comes from the foremost
// view, so both must exist.
void EditorContainer::redrawCursor()
{
  if (updateCursorOffscreenNow) {
    initCursorOffscreen();
    repaintUnlessSuppressed();
  }
}

void EditorContainer::setCursorVisible(bool v)
{
  cursorVisible = v;
  // Muting silences this one listener; the cursorListeners below are still told.
  if (!listenerMuted && listener != nullptr)
    listener->cursorVisibleChanged(v);
  redrawCursor();
  for (int i = 0; i < cursorListeners.size(); ++i)
    cursorListeners[i]->cursorVisibilityChanged(v);
}

void EditorContainer::setCursorTemporaryInvisible(bool v)
{
  // Lasts until the next moveCursor, which clears it even when the cursor is switched off.
  cursorTemporaryInvisible = v;
  redrawCursor();
  for (int i = 0; i < cursorListeners.size(); ++i)
    cursorListeners[i]->cursorVisibilityChanged(cursorVisible);
}

void EditorContainer::setCursorSize(int size)
{
  cursorSize = size;
  // While the cursor is hidden the new size is just stored, and the redraw on showing it again
  // picks it up.
  if (cursorVisible && !cursorTemporaryInvisible)
    redrawCursor();
}

void EditorContainer::setCursorShape(DrelTypes::cursor_shape shape)
{
  cursorShape = shape;
  if (cursorVisible && !cursorTemporaryInvisible)
    redrawCursor();
}

void EditorContainer::setCursorSelected(bool selected)
{
  cursorSelected = selected;
  if (cursorVisible && !cursorTemporaryInvisible)
    redrawCursor();
}

void EditorContainer::setCursorColor(juce::Colour c)
{
  cursorColor = c;
  // Both shades are derived here, so they follow each colour change. paintCursor uses the base
  // colour with the darker one normally, and the brighter one with the base colour when the cursor
  // is selected.
  cursorDarkerColor = c.darker(0.6f);
  cursorBrighterColor = c.brighter(0.4f);
  if (cursorVisible && !cursorTemporaryInvisible)
    redrawCursor();
}

void EditorContainer::moveCursor(double time)
{
  // The time is stored even for a hidden cursor, so it appears in the right place when shown. The
  // cursorListeners hear of moves only while it is visible.
  cursorTime = time;
  cursorTemporaryInvisible = false;
  if (!cursorVisible)
    return;
  redrawCursor();
  for (int i = 0; i < cursorListeners.size(); ++i)
    cursorListeners[i]->cursorMoved(time);
}

void EditorContainer::moveCursor(double time, double value)
{
  cursorTime = time;
  cursorValue = value;
  cursorTemporaryInvisible = false;
  if (!cursorVisible)
    return;
  redrawCursor();
  for (int i = 0; i < cursorListeners.size(); ++i)
    cursorListeners[i]->cursorMoved(time, value);
}

namespace {
bool shownSuperposed(EditorContainer &c, DrelEditor *v)
{
  // In these two layouts each view counts as stacked, even a null one; in the mixed layouts the
  // view's own group decides.
  if (c.isLayoutSuperposed() || c.isLayoutEditorForBuffers())
    return true;
  const auto l = c.getLayout();
  return (l == DrelTypes::layout_mixed_juxtaposed || l == DrelTypes::layout_mixed_superposed ||
          l == DrelTypes::layout_mixed_juxtaposed_last) &&
         v != nullptr && v->getMixedLayoutGroup() == "superposed";
}
} // namespace

void EditorContainer::paintCursor(juce::Graphics &g)
{
  if (!cursorVisible || cursorTemporaryInvisible || editors.isEmpty() || foremost < 0 ||
      foremost >= editors.size())
    return;
  DrelEditor *reference = editors[foremost];
  if (reference != nullptr && !reference->getViewVisible() && isLayoutSuperposed()) {
    reference = nullptr;
    if (tabbedContainer != nullptr)
      for (int t = 0; t < tabbedContainer->getNumTabs() && reference == nullptr; ++t)
        if (auto *v = dynamic_cast<DrelEditor *>(tabbedContainer->getTabContentComponent(t)))
          if (v->getViewVisible())
            reference = v;
  }
  if (reference == nullptr || !reference->showCursor())
    return;
  DrelEditor *view0 = editors[0];
  DrelEditor *front = editors[foremost];
  if (view0 == nullptr || front == nullptr)
    return;
  // The views measure from their own origin, but painting happens in the container's frame, so the
  // chrome before them must be added.
  const ContainerChrome c = ContainerChrome::of(*this);
  const bool vertical = isVertical();
  const int W = getWidth(), H = getHeight();
  const int sup = countGroup("superposed", false);
  const int juxVisible = countGroup("juxtaposed", true);
  const bool mixedTabs = (layout == DrelTypes::layout_mixed_juxtaposed ||
                          layout == DrelTypes::layout_mixed_superposed) &&
                         sup > 0;
  const bool lastTabs = layout == DrelTypes::layout_mixed_juxtaposed_last && juxVisible == 0;
  const int tabsLeft = tabsVisible && !tabsPosition ? tabsSize : 0;
  const juce::Colour band = cursorSelected ? cursorBrighterColor : cursorColor;
  const juce::Colour line = cursorSelected ? cursorColor : cursorDarkerColor;

  // The time line: its position across the domain axis, start and length.
  int pos = 0, start = 0, length = 0;
  // With no tabs, a height of 400, a scroll bar of 12, a domain ruler of 15 on top and a tool bar
  // of 30 on top, the line starts at 45 and is 343 long. It ends at 388, just above the scroll
  // bar.
  if (!vertical) {
    const int tabTerm =
        tabsVisible && (mixedTabs || lastTabs || (isLayoutSuperposed() && tabsPosition)) ? tabsSize
                                                                                         : 0;
    start = tabTerm + c.Dtop + c.tTop + c.kTop;
    pos = (int)view0->editorGetX(cursorTime) + c.R + c.tLeft + c.kLeft + tabsLeft;
    length = isLayoutSuperposed() ? view0->getHeight()
                                  : H - c.S - c.D - c.tTop - c.tBottom - c.kTop - c.kBottom -
                                        (tabsVisible && (mixedTabs || lastTabs) ? tabsSize : 0);
  } else {
    // The vertical layout is turned a quarter: time runs along y, so the range ruler and the
    // left-hand chrome shift pos, and the line itself extends along x.
    pos = (int)view0->editorGetY(cursorTime) + c.R + c.tLeft + c.kLeft + tabsLeft;
    start = c.S + c.Dbottom + c.tBottom + c.kBottom;
    length =
        shownSuperposed(*this, view0) ? view0->getWidth() : W - start - c.tTop - c.kTop - c.Dtop;
  }
  auto drawLine = [&](bool withBand) {
    // Chrome can use up all the room in a small container, which leaves no line to draw.
    if (length < 1)
      return;
    // The band is centred on the one-pixel line: size 5 at position 140 fills 138 to 142, with the
    // line on 140. A size of 0 still gives one pixel.
    const int b = juce::jmax(1, cursorSize);
    if (withBand) {
      g.setColour(band);
      if (!vertical)
        g.fillRect(pos - b / 2, start, b, length);
      else
        g.fillRect(start, pos - b / 2, length, b);
    }
    g.setColour(line);
    if (!vertical)
      g.fillRect(pos, start, 1, length);
    else
      g.fillRect(start, pos, length, 1);
  };
  // Shape 0 is a time line with no value point, so the foremost view's value axis is not needed.
  if (cursorShape == 0) {
    drawLine(true);
    return;
  }
  if (front->getWidth() <= 0 || front->getHeight() <= 0)
    return;
  double px, py;
  if (!vertical) {
    px = front->editorGetX(cursorTime) + c.R + c.tLeft + c.kLeft;
    py = front->editorGetY(cursorValue) + front->getY() +
         (isLayoutSuperposed() ? c.Dtop + c.tTop + c.kTop : 0);
  } else {
    px = front->editorGetX(cursorValue) + front->getX() +
         (isLayoutSuperposed() ? c.S + c.Dbottom + c.tBottom + c.kBottom : 0);
    py = front->editorGetY(cursorTime) + c.R + c.tLeft + c.kLeft + front->getY();
  }
  // The box is centred on the point with whole-number halves, so a width of 9 starts 4 pixels to
  // the left.
  const juce::Rectangle<float> circle((float)(px - (int)cursorBoxWidth / 2),
                                      (float)(py - (int)cursorBoxHeight / 2), (float)cursorBoxWidth,
                                      (float)cursorBoxHeight);
  g.setColour(cursorPointFillColor);
  g.fillEllipse(circle);
  g.setColour(cursorPointOutlineColor);
  g.drawEllipse(circle, 1.0f);
  // Shape 1 adds a line through the value across the foremost view and a time line without its
  // band; the remaining shapes stop at the circle.
  if (cursorShape != 1)
    return;
  g.setColour(line);
  if (!vertical)
    g.fillRect(c.R + c.tLeft + c.kLeft, (int)py, front->getWidth(), 1);
  else
    g.fillRect((int)px, c.R + c.tLeft + c.kLeft + front->getY(), 1, front->getHeight());
  drawLine(false);
}

bool EditorContainer::isMouseOnCursor(int x, int y, juce::Component *view)
{
  if (editors.isEmpty() || editors[0] == nullptr || view == nullptr)
    return false;
  DrelEditor *view0 = editors[0];
  const ContainerChrome c = ContainerChrome::of(*this);
  const bool superposedView = shownSuperposed(*this, dynamic_cast<DrelEditor *>(view));
  juce::Rectangle<int> r;
  if (cursorShape == 0) {
    if (!isVertical()) {
      // Half the cursor size is taken off so that the area surrounds the line. For size 4 and a
      // line at 100 it runs from 98 to 102, one pixel more than the size.
      const int left = view->getX() + (int)view0->editorGetX(cursorTime) - cursorSize / 2;
      const int top = superposedView ? view->getY() : 0;
      r = juce::Rectangle<int>::leftTopRightBottom(left, top, left + cursorSize + 1,
                                                   getHeight() - c.S);
    } else {
      const int top = view->getY() + (int)view0->editorGetY(cursorTime) - cursorSize / 2;
      r = {c.S, top, superposedView ? view->getWidth() : getWidth() - c.S, cursorSize + 1};
    }
  } else {
    // Falls back to view 0 when foremost is out of range, whereas paintCursor draws nothing then.
    DrelEditor *front = foremost >= 0 && foremost < editors.size() ? editors[foremost] : view0;
    if (front == nullptr)
      return false;
    const double t = isVertical() ? view0->editorGetY(cursorTime) : view0->editorGetX(cursorTime);
    const double v = isVertical() ? front->editorGetX(cursorValue) : front->editorGetY(cursorValue);
    // Time and value swap axes in the vertical layout.
    const double cx = isVertical() ? v : t, cy = isVertical() ? t : v;
    r = {(int)(cx - cursorBoxWidth / 2), (int)(cy - cursorBoxHeight / 2), (int)cursorBoxWidth,
         (int)cursorBoxHeight};
  }
  return r.contains(x, y);
}
