/*
 * Implements a single-line text field that keeps its content twice, as a plain string and as runs
 * with their own font and colour. Edits by key or paste become undoable actions, and these change
 * both forms together through insertRaw, removeRaw and reinsert. The mouse and key handlers turn
 * input into caret and selection moves and open new undo transactions. Layout adds up the widths
 * of the runs and shifts them by viewX, which hit testing and painting share. Return and escape
 * are posted as messages and reach the listeners through handleCommandMessage, while a timer
 * blinks the caret and separates undo steps.
 */
#include "keloeditor/base/editor_text_field.h"

#include <algorithm>

#include "keloeditor/base/drel_interfaces.h"
#include "keloeditor/base/drel_utilities.h"

namespace {
using Modifiers = DrelUtilities::Modifiers;

// Milliseconds between two calls of the caret timer.
constexpr int caretPeriod = 380;
// Milliseconds without a new transaction or typed character after which the timer starts a new
// undo step.
constexpr juce::uint32 transactionPause = 200;
// The most characters a word search walks, which bounds its cost in a long text.
constexpr int wordBreakReach = 512;

// One text shared by all fields of the program, created on first use. Copy and paste here do not
// go through the system clipboard.
juce::String &clipboard()
{
  static juce::String text;
  return text;
}

// Splits characters into blanks (0), letters and digits (2) and the rest (1). The word search
// stops where the class changes, so "foo+=bar" falls into "foo", "+=" and "bar".
int category(juce::juce_wchar c)
{
  if (juce::CharacterFunctions::isLetterOrDigit(c))
    return 2;
  return juce::CharacterFunctions::isWhitespace(c) ? 0 : 1;
}

// Text inserted in the font and colour it was typed in.
class InsertAction : public juce::UndoableAction {
public:
  InsertAction(EditorTextField &f, const juce::String &t, int i, int before, int after,
               const juce::Font &fo, juce::Colour c)
      : field(f),
        text(t),
        index(i),
        caretBefore(before),
        caretAfter(after),
        font(fo),
        colour(c)
  {}
  // Also runs on a redo, which is why the text, position, font and colour are kept in the action
  // rather than read from the field.
  bool perform() override
  {
    field.insertRaw(text, index, caretAfter, font, colour);
    return true;
  }
  bool undo() override
  {
    // Removes by position and length, so the field must hold the text as perform left it. The undo
    // manager ensures this by undoing in reverse order.
    field.removeRaw({index, index + text.length()}, caretBefore);
    return true;
  }
  // The undo manager adds these sizes up to limit its history; the 16 gives even a short action
  // some weight.
  int getSizeInUnits() override { return text.length() + 16; }

private:
  EditorTextField &field;
  juce::String text;
  int index, caretBefore, caretAfter;
  juce::Font font;
  juce::Colour colour;
};

// A range removed; its runs are kept so that the undo restores their fonts
// and colours.
class RemoveAction : public juce::UndoableAction {
public:
  RemoveAction(EditorTextField &f, juce::Range<int> r, int before, int after)
      : field(f),
        range(r),
        caretBefore(before),
        caretAfter(after)
  {}
  bool perform() override
  {
    // The runs are captured anew on a redo as well, so undo puts back what the latest removal took
    // out.
    removed = field.removeRaw(range, caretAfter);
    return true;
  }
  bool undo() override
  {
    field.reinsert(range.getStart(), removed, caretBefore);
    return true;
  }
  int getSizeInUnits() override { return 16 + range.getLength(); }

private:
  EditorTextField &field;
  juce::Range<int> range;
  int caretBefore, caretAfter;
  std::vector<EditorTextField::Section> removed;
};
} // namespace

// The listener may be null and is tested before it is used. It is separate from the list filled by
// addListener.
EditorTextField::EditorTextField(DrelEditorListener *listener, const juce::String &name)
    : juce::Component(name),
      editorListener(listener)
{
  setOpaque(true);
  setMouseCursor(juce::MouseCursor::IBeamCursor);
  setWantsKeyboardFocus(true);
  caretHeight = currentFont.getHeight();
}

EditorTextField::~EditorTextField()
{
  editorListener = nullptr;
  caretTimer.stopTimer();
}

void EditorTextField::setClipboardText(const juce::String &t)
{
  clipboard() = t;
}
juce::String EditorTextField::getClipboardText()
{
  return clipboard();
}

void EditorTextField::addListener(EditorTextFieldListener *l)
{
  if (l == nullptr)
    return;
  // The list is kept sorted by address and free of duplicates. removeListener and
  // handleCommandMessage rely on that order for their binary searches.
  auto it = std::lower_bound(listeners.begin(), listeners.end(), l);
  if (it == listeners.end() || *it != l)
    listeners.insert(it, l);
}

void EditorTextField::removeListener(EditorTextFieldListener *l)
{
  auto it = std::lower_bound(listeners.begin(), listeners.end(), l);
  if (it != listeners.end() && *it == l)
    listeners.erase(it);
}

// Runs already in the text keep their fonts. The new font serves text inserted from now on, the
// caret height and the line height of an empty field.
void EditorTextField::setFont(const juce::Font &font)
{
  currentFont = font;
  scrollToMakeSureCursorIsVisible();
}

void EditorTextField::setText(const juce::String &newText, bool sendChangeMessage)
{
  if (newText != text) {
    // A caret at the end stays at the end, otherwise it keeps its index as far as the new text
    // allows. Going from "abc" to "hello", a caret at 3 moves to 5 and a caret at 1 stays at 1.
    const bool atEnd = caretPosition >= text.length();
    const int oldCaret = caretPosition;
    text = newText;
    sections.clear();
    if (text.isNotEmpty())
      sections.push_back({text, currentFont, findColour(juce::TextEditor::textColourId)});
    caretPosition = atEnd ? text.length() : juce::jlimit(0, text.length(), oldCaret);
    selectionStart = selectionEnd = caretPosition;
    dragType = 0;
    if (sendChangeMessage)
      postChange();
    repaint();
  }
  scrollToMakeSureCursorIsVisible();
  // The recorded actions refer to positions in the former text, so they must not be replayed on
  // the new one. The history goes even when the text is unchanged.
  undoManager.clearUndoHistory();
}

juce::String EditorTextField::getHighlightedText() const
{
  return text.substring(selectionStart, selectionEnd);
}

// Makes a run begin exactly at index and returns that run's number. With the runs "abc" and "def",
// index 4 gives "abc", "d", "ef" and returns 2. An index at or beyond the end returns the number
// of runs, which suits an insertion at the end.
size_t EditorTextField::splitAt(int index)
{
  int start = 0;
  for (size_t k = 0; k < sections.size(); ++k) {
    const int length = sections[k].text.length();
    if (index == start)
      return k;
    if (index < start + length) {
      // The tail is a full copy, so both halves keep the font and colour. It is taken before the
      // run is shortened, or its text would be lost.
      Section tail = sections[k];
      tail.text = sections[k].text.substring(index - start);
      sections[k].text = sections[k].text.substring(0, index - start);
      sections.insert(sections.begin() + (std::ptrdiff_t)k + 1, tail);
      return k + 1;
    }
    start += length;
  }
  return sections.size();
}

// Restores the rule that no run is empty and that neighbours differ in font or colour. After an
// erase k stays, because the next run has moved into its place.
void EditorTextField::coalesceSections()
{
  for (size_t k = 0; k < sections.size();) {
    if (sections[k].text.isEmpty()) {
      sections.erase(sections.begin() + (std::ptrdiff_t)k);
    } else if (k > 0 && sections[k - 1].font == sections[k].font &&
               sections[k - 1].colour == sections[k].colour) {
      sections[k - 1].text += sections[k].text;
      sections.erase(sections.begin() + (std::ptrdiff_t)k);
    } else {
      ++k;
    }
  }
}

// Puts the text into the string and into the runs at the same index, so the joined runs always
// equal the string. It records no undo step; InsertAction calls it for that purpose.
void EditorTextField::insertRaw(const juce::String &t, int index, int caretAfter,
                                const juce::Font &font, juce::Colour colour)
{
  index = juce::jlimit(0, text.length(), index);
  text = text.substring(0, index) + t + text.substring(index);
  const size_t k = splitAt(index);
  sections.insert(sections.begin() + (std::ptrdiff_t)k, Section{t, font, colour});
  coalesceSections();
  caretPosition = juce::jlimit(0, text.length(), caretAfter);
  selectionStart = selectionEnd = caretPosition;
  dragType = 0;
  scrollToMakeSureCursorIsVisible();
  repaint();
}

std::vector<EditorTextField::Section> EditorTextField::removeRaw(juce::Range<int> range,
                                                                 int caretAfter)
{
  range = range.getIntersectionWith({0, text.length()});
  text = text.substring(0, range.getStart()) + text.substring(range.getEnd());
  // The start is split first, since that may add a run and shift the later ones. Splitting at the
  // end afterwards leaves the number of the first run valid.
  const size_t first = splitAt(range.getStart());
  const size_t last = splitAt(range.getEnd());
  // Copied before the erase, as RemoveAction needs these runs to undo the removal.
  std::vector<Section> removed(sections.begin() + (std::ptrdiff_t)first,
                               sections.begin() + (std::ptrdiff_t)last);
  sections.erase(sections.begin() + (std::ptrdiff_t)first, sections.begin() + (std::ptrdiff_t)last);
  coalesceSections();
  caretPosition = juce::jlimit(0, text.length(), caretAfter);
  selectionStart = selectionEnd = caretPosition;
  dragType = 0;
  scrollToMakeSureCursorIsVisible();
  repaint();
  return removed;
}

// The counterpart of removeRaw: it puts back several runs at once with their own fonts and
// colours, then merges them with equal neighbours, so that the list looks as it did before the
// removal.
void EditorTextField::reinsert(int index, const std::vector<Section> &runs, int caretAfter)
{
  index = juce::jlimit(0, text.length(), index);
  juce::String inserted;
  for (const Section &r : runs)
    inserted += r.text;
  text = text.substring(0, index) + inserted + text.substring(index);
  const size_t k = splitAt(index);
  sections.insert(sections.begin() + (std::ptrdiff_t)k, runs.begin(), runs.end());
  coalesceSections();
  caretPosition = juce::jlimit(0, text.length(), caretAfter);
  selectionStart = selectionEnd = caretPosition;
  dragType = 0;
  scrollToMakeSureCursorIsVisible();
  repaint();
}

juce::uint32 EditorTextField::currentMillis() const
{
  return juce::Time::getApproximateMillisecondCounter();
}

// Actions performed after this call form a new undo step. Noting the time also delays the next
// step that the timer would open.
void EditorTextField::newTransaction()
{
  lastTransactionTime = currentMillis();
  undoManager.beginNewTransaction();
}

void EditorTextField::removeSelection(int caretAfter)
{
  if (selectionStart >= selectionEnd)
    return;
  const juce::Range<int> r(selectionStart, selectionEnd);
  // The undo manager takes ownership of the action and performs it at once, so the selection is
  // already collapsed when this returns.
  undoManager.perform(new RemoveAction(*this, r, caretPosition, caretAfter));
}

void EditorTextField::insertTextAtCursor(juce::String t)
{
  // The field has a single line, so line breaks become blanks; a carriage return with a line feed
  // gives two.
  t = t.replaceCharacter('\r', ' ').replaceCharacter('\n', ' ');
  // Both positions are saved first because the removal changes them. Replacing a selection records
  // two actions, and undoing the insertion restores the caret from caretBefore.
  const int start = selectionStart;
  const int caretBefore = caretPosition;
  removeSelection(t.isNotEmpty() ? start + t.length() - 1 : start);
  if (t.isNotEmpty())
    undoManager.perform(new InsertAction(*this, t, start, caretBefore, start + t.length(),
                                         currentFont, findColour(juce::TextEditor::textColourId)));
  postChange();
}

void EditorTextField::paste()
{
  const juce::String t = getClipboardText();
  if (t.isNotEmpty())
    insertTextAtCursor(t);
}

void EditorTextField::copySelection()
{
  const juce::String t = getHighlightedText();
  // An empty selection leaves the clipboard as it was.
  if (t.isNotEmpty())
    setClipboardText(t);
}

void EditorTextField::deleteSelection()
{
  // The removal records the caret as the place to return to on undo, so it goes to the end of the
  // selection first. Backspace after "abc" selects 2 to 3 and deletes it; undo brings back the "c"
  // with the caret at 3.
  moveCaret(selectionEnd);
  insertTextAtCursor({});
}

void EditorTextField::selectRange(int start, int end, int caret)
{
  selectionStart = juce::jlimit(0, text.length(), start);
  selectionEnd = juce::jlimit(0, text.length(), end);
  caretPosition = juce::jlimit(0, text.length(), caret);
  dragType = 0;
  scrollToMakeSureCursorIsVisible();
  repaint();
}

void EditorTextField::moveCaret(int index)
{
  index = juce::jlimit(0, text.length(), index);
  if (index == caretPosition)
    return;
  // The old place is marked for repainting before the caret moves and the new one after scrolling,
  // or a stale caret could remain. Restarting the timer keeps the caret lit for a full period
  // after a move.
  repaint(caretRectangle());
  caretFlashState = true;
  caretPosition = index;
  caretTimer.startTimer(caretPeriod);
  scrollToMakeSureCursorIsVisible();
  repaint(caretRectangle());
}

// Moves the caret and, with extend, one end of the selection. dragType remembers which end: 1 for
// the start, 2 for the end and 0 for undecided.
void EditorTextField::moveCursorTo(int newPosition, bool extend)
{
  newPosition = juce::jlimit(0, text.length(), newPosition);
  if (extend) {
    if (dragType == 0) {
      // For an existing selection the end moves if the target lies beyond the start or the caret
      // sits at the end. An empty selection has no preferred side, so there the direction of the
      // move decides.
      dragType = newPosition > selectionStart || caretPosition == selectionEnd ? 2 : 1;
      if (selectionStart == selectionEnd)
        dragType = newPosition >= selectionStart ? 2 : 1;
    }
    if (dragType == 1) {
      selectionStart = newPosition;
      if (selectionStart > selectionEnd) {
        std::swap(selectionStart, selectionEnd);
        dragType = 2;
      }
    } else {
      selectionEnd = newPosition;
      // When the moving end passes the fixed one they swap roles. With 3 to 6 selected and its end
      // dragged to 1, the selection becomes 1 to 3 and the start is the moving end from then on.
      if (selectionEnd < selectionStart) {
        std::swap(selectionStart, selectionEnd);
        dragType = 1;
      }
    }
    moveCaret(newPosition);
    // moveCaret repaints just the caret, or nothing if it stayed in place, so the changed
    // highlight needs a repaint of its own.
    repaint();
  } else {
    dragType = 0;
    moveCaret(newPosition);
    selectionStart = selectionEnd = caretPosition;
    repaint();
  }
}

// ---------------------------------------------------------------- layout

int EditorTextField::textLeft() const
{
  return borderSize.getLeft() + leftIndent - viewX;
}

int EditorTextField::textTop() const
{
  // The single line is centred: the view starts half the free height above
  // the text holder (the line and its top indent).
  const int line = juce::roundToInt(lineHeight());
  const int viewY = -(getHeight() - (line + topIndent) - topIndent) / 2;
  // With a height of 30, a line of 14 and a topIndent of 4, viewY is -4 and the text starts at 8,
  // leaving 8 pixels above and below. The border is the least distance when the field is too low.
  return juce::jmax(borderSize.getTop(), topIndent - viewY);
}

// Gives the distance from the start of the text, without scrolling. Each run is measured in its
// own font, so the widths have to be added run by run.
float EditorTextField::xOfIndex(int index) const
{
  float x = 0.0f;
  int left = juce::jlimit(0, text.length(), index);
  for (const Section &r : sections) {
    if (left <= 0)
      break;
    const int n = juce::jmin(left, r.text.length());
    x += r.font.getStringWidthFloat(r.text.substring(0, n));
    left -= n;
  }
  return x;
}

// The tallest run sets the line height; an empty field uses the current font, so the caret has a
// place before anything is typed.
float EditorTextField::lineHeight() const
{
  float h = sections.empty() ? currentFont.getHeight() : 0.0f;
  for (const Section &r : sections)
    h = juce::jmax(h, r.font.getHeight());
  return h;
}

float EditorTextField::lineAscent() const
{
  float a = sections.empty() ? currentFont.getAscent() : 0.0f;
  for (const Section &r : sections)
    a = juce::jmax(a, r.font.getAscent());
  return a;
}

// Finds the caret position nearest to x, changing over at the middle of each character. With
// boundaries at 0, 10 and 18, x 4 gives 0 and x 6 gives 1. The vertical position has no influence
// on a single line.
int EditorTextField::indexAtPosition(float x, float) const
{
  if (x <= 0.0f)
    return 0;
  float previous = 0.0f;
  for (int i = 1; i <= text.length(); ++i) {
    const float right = xOfIndex(i);
    if (x < (previous + right) * 0.5f)
      return i - 1;
    previous = right;
  }
  return text.length();
}

void EditorTextField::updateCaretPosition()
{
  caretHeight = currentFont.getHeight();
  caretX = xOfIndex(caretPosition);
  caretY = 0.0f;
}

// Covers the 2 pixel caret with one extra pixel on every side, so that a caret painted at a
// fractional position is erased completely.
juce::Rectangle<int> EditorTextField::caretRectangle() const
{
  return {textLeft() + juce::roundToInt(caretX) - 1, textTop() + juce::roundToInt(caretY) - 1, 4,
          juce::roundToInt(caretHeight) + 2};
}

void EditorTextField::scrollToMakeSureCursorIsVisible()
{
  // The stored caret position is refreshed even when scrolling is off, since painting uses it.
  updateCaretPosition();
  if (!keepCaretOnScreen)
    return;
  const int visibleWidth = getWidth() - borderSize.getLeftAndRight();
  const int x = juce::roundToInt(caretX) + leftIndent - viewX;
  // A caret near the left edge is brought to a fifth of the width, which shows some text before
  // it. At a width of 200, a caret left of 10 jumps to 40. Near the right edge the view moves just
  // enough to leave 10 pixels.
  if (x < juce::jmax(1, getWidth() / 20))
    viewX = juce::roundToInt(caretX) + leftIndent - getWidth() / 5;
  else if (x > juce::jmax(0, visibleWidth - 10))
    viewX = juce::roundToInt(caretX) + leftIndent + 10 - visibleWidth;
  const int holderWidth = juce::roundToInt(xOfIndex(text.length())) + leftIndent + 2;
  // Keeps the view from scrolling before the text or more than 8 pixels past its holder. A text
  // that fits ends up with viewX 0.
  viewX = juce::jlimit(0, juce::jmax(0, holderWidth + 8 - visibleWidth), viewX);
}

// Skips blanks, then one group of equal category, then the blanks behind it, so the caret lands on
// the next word. In "ab  cd" it goes from 0 to 4.
int EditorTextField::findWordBreakAfter(int position) const
{
  const int total = text.length();
  const int end = juce::jmin(total, position + wordBreakReach);
  int i = juce::jlimit(0, total, position);
  while (i < end && juce::CharacterFunctions::isWhitespace(text[i]))
    ++i;
  if (i < end) {
    const int type = category(text[i]);
    while (i < end && category(text[i]) == type)
      ++i;
  }
  while (i < end && juce::CharacterFunctions::isWhitespace(text[i]))
    ++i;
  return i;
}

// Goes back over blanks and then one group, landing on the start of a word: in "ab  cd" it goes
// from 4 to 0.
int EditorTextField::findWordBreakBefore(int position) const
{
  if (position <= 0)
    return 0;
  const int start = juce::jmax(0, position - wordBreakReach);
  int i = juce::jmin(position, text.length());
  while (i > start && juce::CharacterFunctions::isWhitespace(text[i - 1]))
    --i;
  if (i > start) {
    const int type = category(text[i - 1]);
    while (i > start && category(text[i - 1]) == type)
      --i;
  }
  return i;
}

// ---------------------------------------------------------------- timer

void EditorTextField::timerCallbackInt()
{
  // A field without the focus, or hidden, stops blinking and stops asking
  // its owner to redraw.
  if (!hasFieldFocus || !isVisible()) {
    caretTimer.stopTimer();
    caretFlashState = false;
    return;
  }
  // A lit caret goes dark on each call, but a dark one lights up only while no modal component
  // blocks the field.
  const bool newState = caretFlashState ? false : !isCurrentlyBlockedByAnotherModalComponent();
  if (newState != caretFlashState) {
    caretFlashState = newState;
    // From now on the field counts as focused for the mouse handlers, so a click places the caret
    // instead of leaving the whole text selected.
    if (newState)
      wasFocused = true;
    if (caretVisible) {
      if (!findColour(juce::CaretComponent::caretColourId).isTransparent())
        repaint(caretRectangle());
      if (editorListener != nullptr)
        editorListener->doAction("refresh");
    }
  }
  // Characters typed in quick succession share one undo step, because keyPressed renews the time
  // after each of them; a pause longer than transactionPause ends the step.
  if (currentMillis() > lastTransactionTime + transactionPause)
    newTransaction();
}

void EditorTextField::visibilityChanged()
{
  // Showing the field again does not restart the blinking; gaining the focus, moving the caret or
  // releasing the mouse does.
  if (!isVisible())
    caretTimer.stopTimer();
}

// ---------------------------------------------------------------- mouse

void EditorTextField::mouseEnter(const juce::MouseEvent &)
{
  setMouseCursor(juce::MouseCursor::IBeamCursor);
  if (editorListener != nullptr)
    editorListener->cursorChanged(juce::MouseCursor::IBeamCursor);
}

void EditorTextField::mouseExit(const juce::MouseEvent &)
{
  setMouseCursor(juce::MouseCursor::NormalCursor);
  if (editorListener != nullptr)
    editorListener->cursorChanged(juce::MouseCursor::NormalCursor);
}

void EditorTextField::enablementChanged()
{
  setMouseCursor(juce::MouseCursor::IBeamCursor);
  if (editorListener != nullptr)
    editorListener->cursorChanged(juce::MouseCursor::IBeamCursor);
  // The outline is drawn for an enabled field only, so the change has to be repainted.
  repaint();
}

void EditorTextField::mouseDown(const juce::MouseEvent &e)
{
  // Repeats the drag events every 100 ms while the button is held, so the selection keeps growing
  // and scrolling when the mouse rests outside the field.
  beginDragAutoRepeat(100);
  newTransaction();
  // With selectAllWhenFocused, the click that brings the focus must not undo the selection made by
  // focusGained.
  if (wasFocused || !selectAllWhenFocused)
    moveCursorTo(indexAtPosition((float)(e.x - textLeft()), (float)(e.y - textTop())),
                 Modifiers::isShiftDown(e.mods));
}

void EditorTextField::mouseDrag(const juce::MouseEvent &e)
{
  if (wasFocused || !selectAllWhenFocused)
    moveCursorTo(indexAtPosition((float)(e.x - textLeft()), (float)(e.y - textTop())), true);
}

void EditorTextField::mouseUp(const juce::MouseEvent &e)
{
  newTransaction();
  if (hasFieldFocus)
    caretTimer.startTimer(caretPeriod);
  if (wasFocused || !selectAllWhenFocused) {
    const int index = indexAtPosition((float)(e.x - textLeft()), (float)(e.y - textTop()));
    // The caret moves; the selection stays as the press and the drag made it.
    const juce::Range<int> sel(selectionStart, selectionEnd);
    moveCaret(index);
    selectionStart = sel.getStart();
    selectionEnd = sel.getEnd();
  }
  // Set last, so the press, drag and release of the focusing click are all treated alike and the
  // next click places the caret.
  wasFocused = true;
}

void EditorTextField::mouseDoubleClick(const juce::MouseEvent &e)
{
  const int index = indexAtPosition((float)(e.x - textLeft()), (float)(e.y - textTop()));
  int start = index, end = index;
  const int clicks = e.getNumberOfClicks();
  // Two clicks select the word, three the line and four or more the whole text. In "foo bar" a
  // double click inside "bar" selects 4 to 7.
  if (clicks < 4) {
    const int total = text.length();
    while (end < total && juce::CharacterFunctions::isLetterOrDigit(text[end]))
      ++end;
    while (start > 0 && juce::CharacterFunctions::isLetterOrDigit(text[start - 1]))
      --start;
    if (clicks == 3) {
      while (end < total && text[end] != '\r' && text[end] != '\n')
        ++end;
      while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n')
        --start;
    }
  } else {
    start = 0;
    end = text.length();
  }
  selectRange(start, end, start);
}

// ---------------------------------------------------------------- keys

bool EditorTextField::keyPressed(const juce::KeyPress &key)
{
  const juce::ModifierKeys m = key.getModifiers();
  const bool wordStep = Modifiers::isCtrlDown(m) || Modifiers::isAltDown(m);
  const bool extend = Modifiers::isShiftDown(m);
  const bool command = Modifiers::isCommandDown(m);
  const int code = key.getKeyCode();
  const int letter = (int)juce::CharacterFunctions::toLowerCase((juce::juce_wchar)code);

  if (code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey) {
    newTransaction();
    moveCursorTo(wordStep ? findWordBreakBefore(caretPosition) : caretPosition - 1, extend);
  } else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::downKey) {
    newTransaction();
    moveCursorTo(wordStep ? findWordBreakAfter(caretPosition) : caretPosition + 1, extend);
  } else if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey) {
    // The page keys are refused, so a parent component can use them for scrolling.
    return false;
  } else if (code == juce::KeyPress::homeKey) {
    newTransaction();
    moveCursorTo(0, extend);
  } else if (code == juce::KeyPress::endKey) {
    newTransaction();
    moveCursorTo(text.length(), extend);
  } else if (code == juce::KeyPress::backspaceKey) {
    // Backspace first widens the selection, back to the word break with ctrl or alt, or by one
    // character if nothing is selected. Neither this key nor delete opens a transaction, so a
    // deletion can share an undo step with the typing before it.
    if (wordStep)
      moveCursorTo(findWordBreakBefore(caretPosition), true);
    else if (selectionStart == selectionEnd && selectionStart > 0)
      selectionStart = selectionStart - 1;
    deleteSelection();
  } else if (code == juce::KeyPress::deleteKey) {
    // Shift with delete cuts, to go with ctrl and insert for copying and shift and insert for
    // pasting.
    if (extend)
      copySelection();
    if (selectionStart == selectionEnd && selectionEnd < text.length())
      selectionEnd = selectionEnd + 1;
    deleteSelection();
  } else if ((command && letter == 'c') ||
             (Modifiers::isCtrlDown(m) && code == juce::KeyPress::insertKey)) {
    newTransaction();
    copySelection();
  } else if (command && letter == 'x') {
    newTransaction();
    copySelection();
    deleteSelection();
  } else if ((command && letter == 'v') || (extend && code == juce::KeyPress::insertKey)) {
    newTransaction();
    paste();
  } else if (command && (letter == 'z' || letter == 'y')) {
    newTransaction();
    if (extend)
      return true; // command+shift+z is no redo key
    const bool done = letter == 'z' ? undoManager.undo() : undoManager.redo();
    // Nothing is reported to the listeners if there was nothing to undo or redo.
    if (done) {
      scrollToMakeSureCursorIsVisible();
      repaint();
      postChange();
    }
  } else if (command && letter == 'a') {
    newTransaction();
    selectRange(0, text.length(), 0);
  } else if (code == juce::KeyPress::returnKey && m.withoutMouseButtons().getRawFlags() == 0) {
    newTransaction();
    returnPressed();
  } else if (code == juce::KeyPress::escapeKey) {
    newTransaction();
    // Moving to the same place without extending drops the selection and leaves the caret where it
    // is.
    moveCursorTo(caretPosition, false);
    escapePressed();
  } else if (key.getTextCharacter() >= ' ') {
    insertTextAtCursor(juce::String::charToString(key.getTextCharacter()));
    lastTransactionTime = currentMillis();
  } else {
    return false;
  }
  return true;
}

// Key state changes are reported as used, so they do not travel on to the parent components.
bool EditorTextField::keyStateChanged(bool)
{
  return true;
}

void EditorTextField::returnPressed()
{
  // Posted rather than called, so the listeners run later from the message loop and not in the
  // middle of the key handling.
  postCommandMessage(returnKeyMessage);
}
void EditorTextField::escapePressed()
{
  postCommandMessage(escapeKeyMessage);
}

// ---------------------------------------------------------------- focus

void EditorTextField::focusGained(juce::Component::FocusChangeType)
{
  newTransaction();
  hasFieldFocus = true;
  caretFlashState = true;
  if (selectAllWhenFocused) {
    // Going to the start and extending to the end selects everything and leaves the caret at the
    // end.
    moveCursorTo(0, false);
    moveCursorTo(text.length(), true);
  }
  repaint();
  if (caretVisible)
    caretTimer.startTimer(caretPeriod);
}

void EditorTextField::focusLost(juce::Component::FocusChangeType)
{
  newTransaction();
  hasFieldFocus = false;
  // The next focusing click can then select the whole text again.
  wasFocused = false;
  caretTimer.stopTimer();
  caretFlashState = false;
  repaint();
}

void EditorTextField::handleCommandMessage(int commandId)
{
  // A listener may delete the field or change the list during a call. The loop therefore walks a
  // copy, stops once the field is gone, and skips listeners that have been removed meanwhile.
  juce::Component::SafePointer<EditorTextField> alive(this);
  const std::vector<EditorTextFieldListener *> snapshot = listeners;
  for (auto it = snapshot.rbegin(); it != snapshot.rend() && alive != nullptr; ++it) {
    if (!std::binary_search(listeners.begin(), listeners.end(), *it))
      continue;
    switch (commandId) {
    case textChangedMessage:
      (*it)->textEditorTextChanged(*this);
      break;
    case returnKeyMessage:
      (*it)->textEditorReturnKeyPressed(*this);
      break;
    case escapeKeyMessage:
      (*it)->textEditorEscapeKeyPressed(*this);
      break;
    case focusLostMessage:
      (*it)->textEditorFocusLost(*this);
      break;
    default:
      return;
    }
  }
}

// ---------------------------------------------------------------- painting

void EditorTextField::paint(juce::Graphics &g)
{
  g.fillAll(findColour(juce::TextEditor::backgroundColourId));
  juce::Graphics::ScopedSaveState save(g);
  g.reduceClipRegion(borderSize.subtractedFrom(getLocalBounds()));
  const int left = textLeft(), top = textTop();
  const int line = juce::roundToInt(lineHeight());
  if (selectionStart < selectionEnd) {
    const float x0 = xOfIndex(selectionStart), x1 = xOfIndex(selectionEnd);
    g.setColour(findColour(juce::TextEditor::highlightColourId).withAlpha(1.0f));
    g.fillRect(juce::Rectangle<float>((float)left + x0, (float)top, x1 - x0, (float)line));
  }
  // Each run in its font and colour, its selected part in the highlighted
  // text colour; the runs share the line's baseline.
  const int baseline = top + juce::roundToInt(lineAscent());
  const juce::Colour selectedColour = findColour(juce::TextEditor::highlightedTextColourId);
  int start = 0;
  for (const Section &r : sections) {
    const int end = start + r.text.length();
    g.setFont(r.font);
    // Splits the run at the selection bounds. A run from 0 to 10 with 3 to 6 selected gives 0 to
    // 3, 3 to 6 and 6 to 10; parts that come out empty or reversed are skipped.
    const struct {
      int from, to;
      juce::Colour colour;
    } parts[] = {{start, juce::jmin(end, selectionStart), r.colour},
                 {juce::jmax(start, selectionStart), juce::jmin(end, selectionEnd), selectedColour},
                 {juce::jmax(start, selectionEnd), end, r.colour}};
    for (const auto &p : parts) {
      if (p.to <= p.from)
        continue;
      g.setColour(p.colour);
      // Each part is placed by its distance from the start of the text, so rounding errors do not
      // add up from part to part.
      g.drawSingleLineText(text.substring(p.from, p.to), left + juce::roundToInt(xOfIndex(p.from)),
                           baseline);
    }
    start = end;
  }
}

void EditorTextField::paintOverChildren(juce::Graphics &g)
{
  // The caret comes before the test for an enabled field, so it does not depend on that state; the
  // outline and the bevel do.
  if (caretFlashState && caretVisible) {
    g.setColour(findColour(juce::CaretComponent::caretColourId));
    g.fillRect(juce::Rectangle<float>((float)textLeft() + caretX, (float)textTop() + caretY, 2.0f,
                                      caretHeight));
  }
  if (!isEnabled())
    return;
  const int w = getWidth(), h = getHeight();
  g.setColour(findColour(juce::TextEditor::focusedOutlineColourId));
  g.drawRect(0, 0, w, h, 2);
  g.setOpacity(1.0f);
  const juce::Colour shadow =
      findColour(juce::TextEditor::shadowColourId).withMultipliedAlpha(0.75f);
  juce::LookAndFeel_V2::drawBevel(g, 0, 0, w, h + 2, 4, shadow, shadow, true, true);
}

void EditorTextField::resized()
{
  scrollToMakeSureCursorIsVisible();
}

void EditorTextField::colourChanged()
{
  // A translucent background needs the parent painted behind it, which happens only if the field
  // is not marked opaque.
  setOpaque(findColour(juce::TextEditor::backgroundColourId).isOpaque());
  repaint();
}
