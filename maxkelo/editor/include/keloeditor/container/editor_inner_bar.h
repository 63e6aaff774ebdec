// EditorInnerBar: the header above an inner editor, with its interface name
// and the previous, next and close buttons.
#ifndef KELOEDITOR_CONTAINER_EDITOR_INNER_BAR_H
#define KELOEDITOR_CONTAINER_EDITOR_INNER_BAR_H

#include <juce_gui_basics/juce_gui_basics.h>

class DrelEditor;

class EditorInnerBar : public juce::Component {
public:
  EditorInnerBar(DrelEditor *editor, DrelEditor *innerEditor);

  void paint(juce::Graphics &g) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;

  DrelEditor *getEditor() const { return editor; }
  DrelEditor *getInnerEditor() const { return innerEditor; }
  bool isNextPressed() const { return nextPressed; }
  bool isPreviousPressed() const { return previousPressed; }

private:
  DrelEditor *editor;
  juce::Font font;
  DrelEditor *innerEditor;
  bool nextPressed = false, previousPressed = false;
};

// The caller owns the bar and places it above the inner editor.
EditorInnerBar *createEditorInnerBar(DrelEditor *editor, DrelEditor *innerEditor);

#endif
