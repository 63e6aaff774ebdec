// EditorTextField: the single-line text entry that editors open over a cell.
// It lives in an editor drawn into an off-screen image, so it tells its
// DrelEditorListener which cursor to show and asks it to refresh when the
// caret blinks, and draws caret, selection and outline as if it had the
// keyboard focus. Its focus follows the owner's focusGained / focusLost calls.
// Edits reach the owner through EditorTextFieldListener, as command messages.
#ifndef KELOEDITOR_BASE_EDITOR_TEXT_FIELD_H
#define KELOEDITOR_BASE_EDITOR_TEXT_FIELD_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class DrelEditorListener;
class EditorTextField;

class EditorTextFieldListener {
public:
  virtual ~EditorTextFieldListener() = default;
  virtual void textEditorTextChanged(EditorTextField &field) = 0;
  virtual void textEditorReturnKeyPressed(EditorTextField &field) = 0;
  virtual void textEditorEscapeKeyPressed(EditorTextField &field) = 0;
  virtual void textEditorFocusLost(EditorTextField &field) = 0;
};

class EditorTextField : public juce::Component {
public:
  enum {
    textChangedMessage = 0x10003001,
    returnKeyMessage = 0x10003002,
    escapeKeyMessage = 0x10003003,
    focusLostMessage = 0x10003004
  };

  EditorTextField(DrelEditorListener *listener, const juce::String &name);
  ~EditorTextField() override;

  virtual void returnPressed();
  virtual void escapePressed();

  void addListener(EditorTextFieldListener *l);
  void removeListener(EditorTextFieldListener *l);
  void setSelectAllWhenFocused(bool b) { selectAllWhenFocused = b; }
  void setFont(const juce::Font &font);
  const juce::Font &getFont() const { return currentFont; }
  void setText(const juce::String &text, bool sendChangeMessage);
  juce::String getText() const { return text; }

  // Editing primitives.
  void insertTextAtCursor(juce::String text);
  void paste();
  void moveCaret(int index);
  void moveCursorTo(int index, bool extend);
  int getCaretPosition() const { return caretPosition; }
  // The caret's rectangle in the field's pixels (one pixel around it).
  juce::Rectangle<int> getCaretRectangle() const { return caretRectangle(); }
  juce::Range<int> getHighlightedRegion() const { return {selectionStart, selectionEnd}; }
  juce::String getHighlightedText() const;
  int indexAtPosition(float x, float y) const;
  int findWordBreakBefore(int index) const;
  int findWordBreakAfter(int index) const;
  void scrollToMakeSureCursorIsVisible();
  juce::UndoManager &getUndoManager() { return undoManager; }

  // One step of the caret timer (run every 380 ms while it blinks).
  void timerCallbackInt();
  bool isCaretTimerRunning() const { return caretTimer.isTimerRunning(); }
  bool getCaretFlashState() const { return caretFlashState; }
  bool getWasFocused() const { return wasFocused; }
  int getViewX() const { return viewX; }

  // The process-local clipboard: without a display there is no system one.
  static void setClipboardText(const juce::String &text);
  static juce::String getClipboardText();

  void paint(juce::Graphics &g) override;
  void paintOverChildren(juce::Graphics &g) override;
  void resized() override;
  void colourChanged() override;
  void enablementChanged() override;
  void visibilityChanged() override;
  void mouseEnter(const juce::MouseEvent &e) override;
  void mouseExit(const juce::MouseEvent &e) override;
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &e) override;
  void mouseUp(const juce::MouseEvent &e) override;
  void mouseDoubleClick(const juce::MouseEvent &e) override;
  bool keyPressed(const juce::KeyPress &key) override;
  bool keyStateChanged(bool isKeyDown) override;
  void focusGained(juce::Component::FocusChangeType cause) override;
  void focusLost(juce::Component::FocusChangeType cause) override;
  void handleCommandMessage(int commandId) override;

  // A run of the text in one font and one colour.
  struct Section {
    juce::String text;
    juce::Font font;
    juce::Colour colour;
  };
  // The runs, in order; neighbours never share both font and colour.
  const std::vector<Section> &getSections() const { return sections; }

  // Undo steps (also used by the undo actions): text inserted in a font and
  // colour, and a range removed (returning its runs, so that the undo puts
  // them back as they were).
  void insertRaw(const juce::String &t, int index, int caretAfter, const juce::Font &font,
                 juce::Colour colour);
  std::vector<Section> removeRaw(juce::Range<int> range, int caretAfter);
  void reinsert(int index, const std::vector<Section> &runs, int caretAfter);

protected:
  // The clock of the typing pauses that close an undo step.
  virtual juce::uint32 currentMillis() const;

private:
  struct CaretTimer : juce::Timer {
    explicit CaretTimer(EditorTextField &f) : field(f) {}
    void timerCallback() override { field.timerCallbackInt(); }
    EditorTextField &field;
  };

  void newTransaction();
  void removeSelection(int caretAfter);
  void copySelection();
  void deleteSelection();
  void selectRange(int start, int end, int caret);
  juce::Rectangle<int> caretRectangle() const;
  float xOfIndex(int index) const;
  // The height of the line: the tallest run's font, the current font for
  // an empty text.
  float lineHeight() const;
  float lineAscent() const;
  // Splits the run that holds index so that a run starts there; the index
  // of that run (sections.size() at the end).
  size_t splitAt(int index);
  void coalesceSections();
  void updateCaretPosition();
  int textLeft() const;
  int textTop() const;
  void postChange() { postCommandMessage(textChangedMessage); }

  DrelEditorListener *editorListener;
  juce::BorderSize<int> borderSize{1, 1, 1, 3};
  bool caretVisible = true, selectAllWhenFocused = false, wasFocused = false,
       caretFlashState = true, keepCaretOnScreen = true;
  // Focus as the owner gives it: the caret timer runs only meanwhile.
  bool hasFieldFocus = false;
  juce::UndoManager undoManager{30000, 30};
  float caretX = 0.0f, caretY = 0.0f, caretHeight = 0.0f;
  int selectionStart = 0, selectionEnd = 0;
  int leftIndent = 4, topIndent = 4;
  juce::uint32 lastTransactionTime = 0;
  juce::Font currentFont{14.0f};
  // The whole text, and the same text as runs of one font and colour.
  juce::String text;
  std::vector<Section> sections;
  int caretPosition = 0;
  int dragType = 0; // 0 none, 1 start, 2 end
  int viewX = 0;
  std::vector<EditorTextFieldListener *> listeners; // sorted by address
  CaretTimer caretTimer{*this};
};

#endif
