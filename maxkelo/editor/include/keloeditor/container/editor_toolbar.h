// EditorToolbar: the container's row of tool cells and interface cells. A
// click picks a tool or switches the current editor to an interface; a row
// longer than the bar can be dragged; hovering a cell shows its name in an
// EditorTooltip beside the bar.
#ifndef KELOEDITOR_CONTAINER_EDITOR_TOOLBAR_H
#define KELOEDITOR_CONTAINER_EDITOR_TOOLBAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/container/drel_component.h"
#include "keloeditor/container/editor_chrome_owner.h"

class DrelEditor;

class EditorTooltip : public juce::Component {
public:
  EditorTooltip();
  void paint(juce::Graphics &g) override;

  juce::String text;
  juce::Colour textColor{juce::Colours::white};
  juce::Colour backgroundColor{juce::Colours::black};
  juce::Font font;
  bool vertical = false;
};

class EditorToolbar : public DrelComponent, public EditorContainerListener {
public:
  static constexpr int maxInterfaces = 256;

  EditorToolbar(EditorChromeOwner *container, bool withTools);
  ~EditorToolbar() override;

  void updateToEditor(DrelEditor *editor);
  void setToolbarBackgroundColor(juce::Colour c);

  void containerChanged(bool force) override;
  void containerNoRepaint(bool noRepaint) override;

  void paint(juce::Graphics &g) override;
  void resized() override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseMove(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;

  // The name of the hovered cell; empty for none.
  juce::String getTooltip();
  juce::String getTooltip(int cell);
  juce::Image getImageForInterface(const char *name);
  // The image index of an interface name (3, the matrix, when none fits).
  static int getInterfaceImageIndex(const juce::String &name);
  int getCurrentInterfaceIndex();
  // The cell under a point; -1 for none.
  int getImageSelectedIndex(int x, int y);
  void showTooltip();
  // The length of the whole row of cells.
  int getRowLength();
  // The bounds of a cell in the bar, with the row shifted by the offset.
  juce::Rectangle<int> getCellBounds(int cell);

  EditorTooltip *getTooltipComponent() const { return tooltip.get(); }
  int getInterfaceCount() const { return interfaceCount; }
  juce::String getInterfaceName(int i) const;
  juce::String getCurrentInterface() const { return currentInterface; }
  int getHoveredIndex() const { return hoveredIndex; }
  bool isOverflowing() const { return overflow; }
  bool isScrollDragEnabled() const { return scrollDragEnabled; }
  int getScrollOffset() const { return scrollOffset; }
  bool hasTools() const { return withTools; }
  bool isMouseInside() const { return mouseInside; }
  juce::Colour getToolbarBackgroundColor() const { return backgroundColor; }
  DrelEditor *getToolbarEditor() const { return currentEditor; }

private:
  // Cells run along x (else along y); backward: from the far end.
  bool alongX();
  bool backward();
  int thickness();
  int barLength();
  int cellStart(int cell);
  void renderOffscreen();
  void computeOverflow();

  EditorChromeOwner *container;
  juce::Colour backgroundColor;
  DrelEditor *currentEditor = nullptr;
  void *currentObject = nullptr;
  juce::Component *tooltipParent = nullptr;
  int interfaceCount = 0;
  const char *interfaceNames[maxInterfaces] = {};
  const char *interfaceLabels[maxInterfaces] = {};
  juce::String currentInterface;
  bool mouseInside = false;
  int hoveredIndex = -1;
  juce::Image offscreen;
  std::unique_ptr<EditorTooltip> tooltip;
  bool withTools;
  bool overflow = false;
  bool scrollDragEnabled = false;
  int scrollOffset = 0, savedScrollOffset = 0;
  bool noRepaint = false;
};

EditorToolbar *createEditorToolbar(EditorChromeOwner *container, bool withTools);

#endif
