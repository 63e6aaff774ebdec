// EditorResizerBar: the draggable split bar between two juxtaposed views; it
// reports its drags to its listener, which moves the split.
#ifndef KELOEDITOR_CONTAINER_EDITOR_RESIZER_BAR_H
#define KELOEDITOR_CONTAINER_EDITOR_RESIZER_BAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "keloeditor/base/drel_interfaces.h"

// Mouse handlers, one axis flag and a few drawing flags make up the bar, and the two views it
// separates are held only as pointers. The axis flag selects the resize cursor and can be changed
// later through setOrientation.
class EditorResizerBar : public juce::Component {
public:
  EditorResizerBar(EditorResizerListener *listener, juce::Component *first, juce::Component *second,
                   bool alongX);

  void setOrientation(bool alongX);
  void setColor(bool transparent, juce::Colour c);

  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;

  juce::Component *getFirstComponent() const { return firstComponent; }
  juce::Component *getSecondComponent() const { return secondComponent; }
  bool isAlongX() const { return alongX; }
  bool isActive() const { return active; }
  bool isTransparent() const { return transparent; }
  juce::Colour getColor() const { return color; }
  // Stores the flag only and asks for no repaint.
  void setHighlightWhenActive(bool h) { highlightWhenActive = h; }

private:
  // alongX is the direction of the drag: true gives the left-right cursor, as for views side by
  // side.
  juce::MouseCursor::StandardCursorType resizeCursor() const
  {
    return alongX ? juce::MouseCursor::LeftRightResizeCursor
                  : juce::MouseCursor::UpDownResizeCursor;
  }

  // Not deleted with the bar, since the implicit destructor leaves raw pointers alone.
  EditorResizerListener *listener;
  juce::Component *firstComponent, *secondComponent;
  int dragStartPosition = 0;
  bool alongX;
  bool highlightWhenActive = true;
  bool transparent = true;
  bool active = false;
  // ARGB order: alpha 0x19 is 25 of 255, so this blue is about 10% opaque.
  juce::Colour color{0x190000FFu};
};

#endif
