// EditorDomainScrollbar: the container's scroll bar along the domain axis.
// Its total range is the container's content range and its thumb the visible
// range. Dragging the thumb scrolls the domain, with Command held dragging
// zooms, and a Command double click restores the default zoom. It reports to
// its scroll-and-zoom listener, the container.
#ifndef KELOEDITOR_CONTAINER_EDITOR_DOMAIN_SCROLLBAR_H
#define KELOEDITOR_CONTAINER_EDITOR_DOMAIN_SCROLLBAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/container/drel_component.h"
#include "keloeditor/container/editor_chrome_owner.h"

class EditorDomainScrollbar : public DrelComponent, private juce::Timer {
public:
  // The container is the first and only listener when it is also a
  // ScrollZoomListener.
  EditorDomainScrollbar(EditorChromeOwner *container, bool vertical);
  ~EditorDomainScrollbar() override;

  void setRangeLimits(double start, double end);
  void update();
  void updateCurrentRange(bool notify);
  void updateToListeners(bool useVisible, bool notify);
  void setOrientation(bool vertical);
  void setScrollbarColor(bool useContainerColor, juce::Colour c);
  // One step of a held track press.
  void onseStepScroll();

  void paint(juce::Graphics &g) override;
  void resized() override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
  // The repeat of a held track press.
  void timerCallback() override;

  double getRangeStart() const { return rangeStart; }
  double getRangeEnd() const { return rangeEnd; }
  double getShownStart() const { return shownStart; }
  double getShownLength() const { return shownLength; }
  int getThumbPos() const { return thumbPos; }
  int getThumbLength() const { return thumbLength; }
  int getThumbTrackStart() const { return thumbTrackStart; }
  int getThumbTrackLength() const { return thumbTrackLength; }
  bool isVertical() const { return vertical; }
  bool isDraggingThumb() const { return draggingThumb; }
  bool isZoomDrag() const { return zoomDrag; }
  int getRepeatInterval() const { return repeatInterval; }
  int getTimerPeriod() const { return isTimerRunning() ? getTimerInterval() : 0; }
  juce::Colour getScrollbarColor() const { return scrollbarColor; }
  bool getUseContainerColor() const { return useContainerColor; }

private:
  // Applies the constraint; true when start or length changed.
  bool constrain(double start, double length);
  void tellListeners();
  void outputRange();
  void updateThumbPosition();
  int along(const juce::MouseEvent &e) const { return vertical ? e.y : e.x; }
  int thickness() const { return juce::jmin(getWidth(), getHeight()); }

  EditorChromeOwner *container;
  double rangeStart = 0.0, rangeEnd = 1.0;
  double shownStart = 0.0, shownLength = 0.0;
  double stepSize = 0.1;
  double dragOriginStart = 0.0;
  int thumbTrackStart = 0, thumbTrackLength = 0, thumbPos = 0, thumbLength = 0;
  int dragOriginPos = 0, lastPos = 0;
  bool vertical;
  bool draggingThumb = false;
  juce::Array<ScrollZoomListener *> listeners;
  bool zoomDrag = false;
  int lastZoomDistance = 0;
  bool zoomAcross = false, zoomAxisChosen = false;
  juce::Colour scrollbarColor;
  bool useContainerColor = false;
  int repeatInterval = 400;
  bool held = false;
};

EditorDomainScrollbar *createEditorDomainScrollbar(EditorChromeOwner *container, bool vertical);

#endif
