// ViewScrollBar: the scroll bar that editors put inside their own view. It
// shows a shown range inside a total range, in the editor's own units, and
// tells its listeners the new start when the user moves it with the thumb,
// the track, the arrow buttons, the wheel or the keys.
#ifndef KELOEDITOR_BASE_VIEW_SCROLL_BAR_H
#define KELOEDITOR_BASE_VIEW_SCROLL_BAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class DrelEditor;
class ViewScrollBar;

class ViewScrollBarListener {
public:
  virtual ~ViewScrollBarListener() = default;
  virtual void scrollBarMoved(ViewScrollBar *bar, double newShownStart) = 0;
};

class ViewScrollBarButtonListener {
public:
  virtual ~ViewScrollBarButtonListener() = default;
  virtual void viewScrollbarButtonClicked(juce::Component *button) = 0;
};

// An arrow button: direction 0 up, 1 right, 2 down, 3 left.
class ViewScrollBarButton : public juce::Component, private juce::Timer {
public:
  ViewScrollBarButton(int direction, ViewScrollBar *owner);
  ~ViewScrollBarButton() override;
  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  // The repeat step of a held press (the timer's callback).
  void timerCallback() override;

  int getDirection() const { return direction; }
  bool isPressed() const { return pressed; }
  int getRepeatInterval() const { return repeatInterval; }
  int getTimerPeriod() const { return isTimerRunning() ? getTimerInterval() : 0; }

private:
  int direction;
  bool pressed = false;
  int repeatInterval = 100;
  ViewScrollBar *owner;
};

class ViewScrollBar : public juce::Component,
                      private juce::Timer,
                      public ViewScrollBarButtonListener {
public:
  ViewScrollBar(DrelEditor *editor, bool vertical, bool withButtons);
  ~ViewScrollBar() override;

  void setButtonVisibility(bool visible);
  void setRangeLimits(double start, double end);
  void setCurrentRange(double start, double length);
  void setCurrentRangeStart(double start);
  void setSingleStepSize(double step) { stepSize = step; }
  void moveScrollbarInSteps(int steps);
  void addListener(ViewScrollBarListener *l);
  void removeListener(ViewScrollBarListener *l);
  void updateThumbPosition();
  void drawScrollbar(juce::Graphics &g, ViewScrollBar &bar, int x, int y, int width, int height,
                     bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown);
  void viewScrollbarButtonClicked(juce::Component *) override {}

  void paint(juce::Graphics &g) override;
  void resized() override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
  bool keyPressed(const juce::KeyPress &key) override;
  // The repeat step of a held track press (the timer's callback).
  void timerCallback() override;

  DrelEditor *getEditor() const { return editor; }
  double getRangeStart() const { return rangeStart; }
  double getRangeEnd() const { return rangeEnd; }
  double getShownStart() const { return shownStart; }
  double getShownLength() const { return shownLength; }
  int getThumbPos() const { return thumbPos; }
  int getThumbLength() const { return thumbLength; }
  int getThumbTrackStart() const { return thumbTrackStart; }
  int getThumbTrackLength() const { return thumbTrackLength; }
  bool isDraggingThumb() const { return draggingThumb; }
  int getRepeatInterval() const { return repeatInterval; }
  int getTimerPeriod() const { return isTimerRunning() ? getTimerInterval() : 0; }
  ViewScrollBarButton *getStartButton() const { return startButton.get(); }
  ViewScrollBarButton *getEndButton() const { return endButton.get(); }

private:
  void applyRange(double start, double length);
  int along(const juce::MouseEvent &e) const { return vertical ? e.y : e.x; }

  DrelEditor *editor;
  double rangeStart = 0.0, rangeEnd = 1.0;
  double shownStart = 0.0, shownLength = 0.1;
  double stepSize = 0.1;
  double dragOriginStart = 0.0;
  int thumbTrackStart = 0, thumbTrackLength = 0;
  int thumbPos = 0, thumbLength = 0;
  int dragOriginPos = 0, lastPos = 0;
  bool vertical;
  bool draggingThumb = false;
  bool trackHeld = false;
  int repeatInterval = 100;
  std::unique_ptr<ViewScrollBarButton> startButton, endButton;
  std::vector<ViewScrollBarListener *> listeners; // sorted by address
};

#endif
