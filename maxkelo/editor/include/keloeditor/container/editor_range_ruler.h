// EditorRangeRuler: the value ruler of the container. Each editor renders its
// own value scale into its range-ruler image; the ruler places those images
// beside their editors, separated by lines, and scrolls or zooms the value
// range of the editor under the mouse (or of all editors) when dragged.
#ifndef KELOEDITOR_CONTAINER_EDITOR_RANGE_RULER_H
#define KELOEDITOR_CONTAINER_EDITOR_RANGE_RULER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/container/drel_component.h"
#include "keloeditor/container/editor_chrome_owner.h"

class DrelEditor;

class EditorRangeRuler : public DrelComponent, public EditorContainerListener {
public:
  explicit EditorRangeRuler(EditorChromeOwner *container);

  void containerChanged(bool force) override;
  void containerNoRepaint(bool noRepaint) override;

  // The editor whose value scale is under a point of the ruler; null for none.
  DrelEditor *getEditorByPosition(int x, int y);
  void scrollEditorRange(DrelEditor *editor, int viewIndex, int delta, bool single);
  // The editors whose scales the ruler shows, in order.
  juce::Array<DrelEditor *> getShownEditors();

  void paint(juce::Graphics &g) override;
  void resized() override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;

  DrelEditor *getPressedEditor() const { return editor; }
  int getViewIndex() const { return viewIndex; }
  bool isZoomDrag() const { return zoomDrag; }

private:
  // An editor's bounds in the ruler's coordinates.
  juce::Rectangle<int> boundsInRuler(juce::Component *c);
  DrelEditor *editorAt(int index);
  void tellListener(int viewIndex, const char *property);

  EditorChromeOwner *container;
  DrelEditor *editor = nullptr;
  int viewIndex = -1;
  bool zoomDrag = false;
  int lastDragX = 0, lastDragY = 0;
  int mouseDownX = 0, mouseDownY = 0;
  bool dragModeChosen = false;
  bool noRepaint = false;
};

EditorRangeRuler *createRangeRuler(EditorChromeOwner *container);

#endif
