// MarkersEditor::MarkersInspector: the markers of a marker view shown as a
// table (a matrix editor on the same track, made by the view's container)
// in the lower part of the view, under a thin bar that resizes it. The
// table's row selection and the view's marker selection follow each other.
#ifndef KELOEDITOR_EVENTS_MARKERS_INSPECTOR_H
#define KELOEDITOR_EVENTS_MARKERS_INSPECTOR_H

#include <memory>

#include "keloeditor/events/markers_editor.h"

class MarkersEditor::MarkersInspector : public juce::Component, public DrelEditorSelectionListener {
public:
  // The bar above the table: dragging it sets the table's share of the
  // view's height; a double click hides the inspector.
  class InspectorToolbar : public juce::Component {
  public:
    explicit InspectorToolbar(MarkersInspector *inspector) : inspector(inspector) {}
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    int getPressY() const { return pressY; }

  private:
    MarkersInspector *inspector;
    int pressY = 0;
  };

  MarkersInspector(DrelEditor *inspectorEditor, MarkersEditor *markersEditor);
  ~MarkersInspector() override;

  void resized() override;
  void selectionByIndexChanged(int count, juce::Array<int> indexes) override;
  void selectionByEventChanged(int, juce::Array<void *>) override {}
  void replaceObject(void *object);
  void objectChanged(DrelTypes::change_type change, bool lock);

  DrelEditor *getInspectorEditor() const { return inspectorEditor.get(); }
  InspectorToolbar *getToolbar() const { return toolbar.get(); }
  MarkersEditor *getMarkersEditor() const { return markersEditor; }

private:
  MarkersEditor *markersEditor;
  std::unique_ptr<DrelEditor> inspectorEditor;
  std::unique_ptr<InspectorToolbar> toolbar;

  JUCE_DECLARE_NON_COPYABLE(MarkersInspector)
};

#endif
