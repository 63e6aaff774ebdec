// EditorDomainRuler: the time ruler along the container's domain axis. It
// labels the visible times with ticks, shows the time unit in its corner and
// scrolls or zooms the shared domain when dragged. It renders into a cached
// image when the domain, its size, its colours or its unit change.
#ifndef KELOEDITOR_CONTAINER_EDITOR_DOMAIN_RULER_H
#define KELOEDITOR_CONTAINER_EDITOR_DOMAIN_RULER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/base/drel_types.h"
#include "keloeditor/container/drel_component.h"

class EditorDomainRuler : public DrelComponent, public EditorContainerListener {
public:
  explicit EditorDomainRuler(EditorDomainRulerOwner *owner);

  void setDomainRulerForegroundColor(juce::Colour c);
  void setDomainRulerBackgroundColor(juce::Colour c);
  void setDomainRulerTimeUnit(DrelTypes::time_unit_type unit);

  void containerChanged(bool force) override;
  void containerNoRepaint(bool noRepaint) override;

  void resized() override;
  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;

  double getTickStep() const { return tickStep; }
  int getAutoTimeUnit() const { return autoTimeUnit; }
  DrelTypes::time_unit_type getTimeUnit() const { return timeUnit; }
  // The unit the labels are written in.
  DrelTypes::time_unit_type getLabelUnit() const;
  // Every how many steps a label is written, for the current size.
  int getLabelSkip();
  bool isZoomDrag() const { return zoomDrag; }
  bool isNoRepaint() const { return noRepaint; }
  const juce::Image &getOffscreen() const { return offscreen; }
  // The labels of the last rendering, in drawing order.
  const juce::StringArray &getTickLabels() const { return tickLabels; }
  // The ticks, their labels and the unit of a ruler of W by H, as the
  // rendering draws them into its image.
  void drawTicks(juce::Graphics &g, int W, int H);

private:
  void computeTickStep();
  void renderOffscreen();
  void drawUnitLabel(juce::Graphics &g, int W, int H, juce::Colour colour);
  int labelWidth(const juce::String &text) const;
  juce::Colour tickColour();
  int length() const;
  double pixelsPerMs();
  void changed();
  void tellListener(const std::function<void(DrelEditorListener &)> &call);

  EditorDomainRulerOwner *owner;
  juce::Colour backgroundColor, foregroundColor;
  bool foregroundColorSet = false, backgroundColorSet = false;
  float lastZoom = 1.0f, lastTransposition = 0.0f, lastRangeMax = 0.0f;
  double tickStep = 1.0;
  DrelTypes::time_unit_type timeUnit = DrelTypes::time_unit_ms;
  int autoTimeUnit = 0;
  bool zoomDrag = false;
  int lastDragX = 0, lastDragY = 0;
  int mouseDownX = 0, mouseDownY = 0;
  bool dragModeChosen = false;
  bool rulerOnTop = true;
  bool noRepaint = false;
  juce::Image offscreen;
  juce::Font rulerFont, unitFont;
  juce::StringArray tickLabels;
};

EditorDomainRuler *createEditorDomainRuler(EditorDomainRulerOwner *owner);

#endif
