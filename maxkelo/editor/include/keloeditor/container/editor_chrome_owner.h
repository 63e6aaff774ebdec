// EditorChromeOwner: what the chrome widgets (domain scroll bar, range
// ruler, tool bar, index chooser) ask of their editor container. The editor
// container implements it beside its other interfaces; the widgets are
// created with the container and reach it through this interface only.
#ifndef KELOEDITOR_CONTAINER_EDITOR_CHROME_OWNER_H
#define KELOEDITOR_CONTAINER_EDITOR_CHROME_OWNER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/base/drel_types.h"

class DrelEditor;
class EditorTabbedContainer;

class EditorChromeOwner {
public:
  virtual ~EditorChromeOwner() = default;

  // The container itself: parent of the tool bar's tooltip and reference of
  // the widgets' positions.
  virtual juce::Component *getContainerComponent() = 0;

  // Layout and views.
  virtual bool isVertical() = 0;
  virtual bool isLayoutSuperposed() = 0;
  virtual bool isLayoutJuxtaposed() = 0;
  virtual bool isLayoutMixedSuperposed() = 0;
  virtual bool isLayoutEditorForBuffers() = 0;
  virtual int getNumEditors() = 0;
  virtual juce::Component *getEditorComponent(int index) = 0;
  virtual int getForemost() = 0;
  virtual int getIndexOfView(juce::Component *view) = 0;
  virtual void setForemost(DrelEditor *editor) = 0;
  // The foremost view's inner editor when it has one, else the foremost
  // view; null without views.
  virtual DrelEditor *getCurrentEditor() = 0;
  virtual juce::Component *getMixedSuperposedComponent() = 0;
  // The holder of the buffer instances in the editor-for-buffers layout.
  virtual juce::Component *getEditorForBuffersComponent() = 0;
  // The tab bar with the views as tabs; null when there is none.
  virtual EditorTabbedContainer *getTabbedContainer() = 0;
  virtual bool areTabsVisible() = 0;
  virtual bool isDomainRulerOnTop() = 0;
  virtual juce::Colour getBackgroundColor() = 0;

  // Refresh and the owner.
  virtual void containerRefresh(int viewIndex, bool views, bool chrome) = 0;
  virtual void refresh() = 0;
  virtual DrelEditorListener *getDrelListener() = 0;
  virtual bool isDrelListenerMuted() = 0;
  virtual void addEditorContainerListener(EditorContainerListener *listener) = 0;

  // Domain.
  virtual double getRange() = 0;
  virtual double getRangeMin() = 0;
  virtual double getRangeMax() = 0;
  virtual double getVisibleMin() = 0;
  virtual double getVisibleMax() = 0;
  virtual void setZooming(bool zooming, bool alsoValues) = 0;

  // Value ranges of the views.
  virtual int getAlignViewBounds() = 0;
  virtual void setViewBoundsNoAlign(int index, double min, double max, bool single) = 0;
  virtual void setViewBoundsToContent(int index) = 0;
  virtual void setViewVTransposition(int index, double transposition) = 0;

  // Tools and the tool bar.
  virtual juce::Image getToolImage(DrelTypes::tool_name tool) = 0;
  virtual juce::Image getInterfaceImage(DrelTypes::interface_name name) = 0;
  virtual void setTool(DrelTypes::tool_name tool) = 0;
  virtual DrelTypes::tool_name getCurrentTool() = 0;
  virtual DrelTypes::position_type getToolbarPosition() = 0;
  virtual DrelTypes::toolbar_visibility getToolbarVisible() = 0;
  // The tool bar of visibility 2 is collapsed while the mouse is away.
  virtual bool isToolbarCollapsed() = 0;
  virtual void setToolbarCollapsed(bool collapsed) = 0;

  // Index chooser. The chooser owns the views it hands over; the container
  // shows them and never deletes them.
  virtual void setBuffersSummaryVisible(juce::Component *view, bool visible) = 0;
  virtual void setBuffersInfoVisible(juce::Component *view, bool visible) = 0;
  virtual void appendNewIndex() = 0;
};

#endif
