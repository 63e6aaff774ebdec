// The split bar between juxtaposed views.
#include "keloeditor/container/editor_resizer_bar.h"

// Turns pointer movement on the bar into calls on a listener; nothing here moves the bar itself or
// the components it separates. mouseDown() records the position that mouseDrag() offsets, and
// mouseUp() ends the resize. The active flag, set by hovering and dragging, changes how paint()
// fills the bar.
EditorResizerBar::EditorResizerBar(EditorResizerListener *l, juce::Component *first,
                                   juce::Component *second, bool x)
    : listener(l),
      firstComponent(first),
      secondComponent(second),
      alongX(x)
{
  setRepaintsOnMouseActivity(true);
  setMouseCursor(resizeCursor());
}

void EditorResizerBar::setOrientation(bool x)
{
  alongX = x;
  setMouseCursor(resizeCursor());
}

void EditorResizerBar::setColor(bool t, juce::Colour c)
{
  transparent = t;
  color = c;
}

void EditorResizerBar::paint(juce::Graphics &g)
{
  const int W = getWidth(), H = getHeight();
  // An opaque bar becomes a little more see-through while active; a transparent one is tinted only
  // if highlightWhenActive is set.
  if (!transparent)
    g.fillAll(color.withAlpha(active ? 0.8f : 0.95f));
  else if (active && highlightWhenActive)
    g.fillAll(juce::Colour(0x190000FFu));
  g.setColour(color.brighter(0.2f));
  g.fillRect(0, 0, W, 1);
  g.fillRect(0, 0, 1, H);
  g.setColour(color.darker(0.2f));
  g.fillRect(W, 0, 1, H);
  g.fillRect(0, H - 1, W, 1);
}

void EditorResizerBar::mouseEnter(const juce::MouseEvent &)
{
  active = true;
  if (listener != nullptr)
    listener->cursorChanged(resizeCursor());
  repaint();
}

void EditorResizerBar::mouseExit(const juce::MouseEvent &)
{
  active = false;
  if (listener != nullptr)
    listener->cursorChanged(juce::MouseCursor::NormalCursor);
  repaint();
}

void EditorResizerBar::mouseDown(const juce::MouseEvent &)
{
  active = true;
  if (listener != nullptr)
    dragStartPosition = listener->getBarCurrentPosition(this);
}

void EditorResizerBar::mouseDrag(const juce::MouseEvent &e)
{
  active = true;
  // Distance is measured from the press, so it is added to the recorded start and not to the
  // latest position: from 120, travel of 15 and then 20 gives 135 and then 140.
  if (listener != nullptr)
    listener->setBarPosition(this, dragStartPosition + (alongX ? e.getDistanceFromDragStartX()
                                                               : e.getDistanceFromDragStartY()));
}

void EditorResizerBar::mouseUp(const juce::MouseEvent &)
{
  if (listener != nullptr)
    listener->endResizing(this);
}

void EditorResizerBar::mouseDoubleClick(const juce::MouseEvent &)
{
  if (listener != nullptr)
    listener->resizerDoubleClicked(this);
}
