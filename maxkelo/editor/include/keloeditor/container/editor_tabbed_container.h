// EditorTabbedContainer: the container's views as tabs: a tab bar along one
// side and, in the remaining area, the current tab's content on the tab's
// colour, framed by an optional outline.
#ifndef KELOEDITOR_CONTAINER_EDITOR_TABBED_CONTAINER_H
#define KELOEDITOR_CONTAINER_EDITOR_TABBED_CONTAINER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "keloeditor/container/editor_tabbed_button_bar.h"

class EditorTabbedContainer;

class EditorTabCompButtonBar : public EditorTabbedButtonBar {
public:
  EditorTabCompButtonBar(TabbedContainerOwner *owner, Orientation o,
                         EditorTabbedContainer *container);
  void currentTabChanged(int index, const juce::String &name) override;
  void popupMenuClickOnTab(int index, const juce::String &name) override;
  EditorTabBarButton *createTabButton(const juce::String &name, int index) override;

private:
  EditorTabbedContainer *container;
};

class EditorTabbedContainer : public juce::Component {
public:
  // The property that marks a content the container deletes on removal.
  static const juce::Identifier deleteComponentId;

  EditorTabbedContainer(TabbedContainerOwner *owner, EditorTabbedButtonBar::Orientation o);
  ~EditorTabbedContainer() override;

  virtual void currentTabChanged(int index, const juce::String &name);
  virtual void popupMenuClickOnTab(int index, const juce::String &name);
  virtual EditorTabBarButton *createTabButton(const juce::String &name, int index);

  void addTab(const juce::String &name, const juce::Colour &colour, juce::Component *content,
              bool deleteWhenNotNeeded, int insertIndex = -1, bool sendChange = true);
  void removeTab(int index, bool sendChange);
  void setTabName(int index, const juce::String &name);
  int getNumTabs() const;
  int getCurrentTabIndex() const;
  void setCurrentTabIndex(int index);
  juce::Component *getTabContentComponent(int index) const;
  int getIndexOfTabContentComponent(juce::Component *c) const;
  bool isSelected(juce::Component *c) const { return c != nullptr && c == panelComponent; }
  void setOrientation(EditorTabbedButtonBar::Orientation o);
  void setTabBarDepth(int depth);
  int getTabBarDepth() const { return tabDepth; }
  void setOutline(const juce::Colour &colour, int thickness);
  juce::Colour getOutlineColour() const { return outlineColour; }
  int getOutlineThickness() const { return outlineThickness; }
  void setIndent(int indent) { edgeIndent = indent; }
  int getIndent() const { return edgeIndent; }
  void backgroundChanged(int index, juce::Colour colour);
  void refresh();
  EditorTabbedButtonBar &getTabbedButtonBar() const { return *tabs; }
  juce::Component *getPanelComponent() const { return panelComponent; }
  // The area beside the tab bar.
  juce::Rectangle<int> getContentArea() const;
  // The part of the component that paint covers with an opaque colour
  // (empty when the current tab's colour is not opaque).
  juce::Rectangle<int> getOpaqueArea() const;

  void paint(juce::Graphics &g) override;
  void resized() override;

private:
  std::unique_ptr<EditorTabCompButtonBar> tabs;
  juce::Array<juce::Component *> contentComponents;
  juce::Component *panelComponent = nullptr;
  int tabDepth = 30;
  juce::Colour outlineColour{juce::Colours::grey};
  int outlineThickness = 1;
  int edgeIndent = 0;
  TabbedContainerOwner *owner;
};

#endif
