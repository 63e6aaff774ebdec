// KeLoScrollEditorContainer: the component between one "kelo.scroll" object
// and the editor container that draws it. It owns the container, is its
// listener and applies the scroll view's default configuration; of the
// container's reports it keeps errors, actions, cursors and interface
// changes.
#ifndef KELOEDITOR_SCROLL_SCROLL_VIEW_H
#define KELOEDITOR_SCROLL_SCROLL_VIEW_H

#include <memory>

#include "ext.h"
#include "keloeditor/container/editor_container.h"

struct keloscroll_st;

class KeLoScrollEditorContainer : public juce::Component, public DrelEditorListener {
public:
  explicit KeLoScrollEditorContainer(keloscroll_st *owner);
  ~KeLoScrollEditorContainer() override;

  void resized() override;
  void setDefaultEditorConfig();
  // The tracks the views show, last view first; at most `capacity`.
  void getAllTracks(int *count, void **tracks, int capacity);
  // Replaces a view by an editor of another interface; false (the view
  // kept) when no editor could be made for it.
  bool changeEditorInterfaceDelayed(juce::Component *view, void *track, void *data,
                                    juce::String newInterface, juce::String oldInterface);
  EditorContainer *getEditorContainer() const { return container.get(); }

  void viewIndexChanged(int) override {}
  void outputObject(void *) override {}
  void listenObject(void *, bool) override {}
  void outputProperty(int, juce::String) override {}
  void outputEditorSelection(juce::Component *, juce::Rectangle<double>, juce::String) override {}
  void outputChangedValues(int, int, EditorAtom *) override {}
  void outputAtoms(int, EditorAtom *) override {}
  void outputViewAtoms(int, int, EditorAtom *) override {}
  void outputMouse(DrelTypes::mouse_interaction, double, double) override {}
  void outputRange() override {}
  void outputCursor(double, double, double, DrelTypes::mouse_interaction) override {}
  void postError(juce::String text) override;
  void doAction(juce::String action) override;
  void cursorChanged(juce::MouseCursor::StandardCursorType type) override;
  void cursorVisibleChanged(bool) override {}
  void changeEditorInterface(juce::Component *editor, void *track, void *data,
                             juce::String newInterface, juce::String oldInterface) override;
  void changeSnapshotEditorInterface(int, juce::String, juce::String) override {}
  bool hasAudioBuffer() override { return false; }
  void removeView(int) override {}
  void appendNewView() override {}
  void appendNewIndex() override {}
  bool canAppendNewView() override { return false; }
  bool canAppendNewIndex() override { return false; }
  void copyFromView(int, double, double, bool) override {}
  void pasteToView(int, double, double, bool) override {}
  void pasteAddBuffer() override {}
  void pasteAddTrack() override {}
  void domainChanged(double, double) override {}
  void toolChanged(DrelTypes::tool_name) override {}
  int getNumIndexes() override { return 1; }
  int getCurrentIndex() override { return 0; }

private:
  keloscroll_st *owner;
  std::unique_ptr<EditorContainer> container;
};

namespace DrelEditorMaxUtils {
t_symbol *getSymbolFromString(const juce::String &text);
}

#endif
