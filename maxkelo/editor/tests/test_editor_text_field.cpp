// EditorTextField: editing, undo transactions, selection by clicks, keys,
// messages, the caret timer and the outline.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "keloeditor/base/editor_text_field.h"
#include "rig/editor_rig.h"
#include "testing/wait.h"

namespace {

struct FieldRecorder : EditorTextFieldListener {
  std::vector<std::string> events;
  void textEditorTextChanged(EditorTextField &f) override
  {
    events.push_back("changed " + f.getText().toStdString());
  }
  void textEditorReturnKeyPressed(EditorTextField &) override { events.push_back("return"); }
  void textEditorEscapeKeyPressed(EditorTextField &) override { events.push_back("escape"); }
  void textEditorFocusLost(EditorTextField &) override { events.push_back("focuslost"); }
};

// Delivers the posted command messages, and those they post in turn: the
// queue is first in, first out, so they are delivered once a marker posted
// after them is, and a second that marker posts.
void deliver()
{
  auto seen = std::make_shared<std::atomic<int>>(0);
  juce::MessageManager::callAsync([seen] {
    ++*seen;
    juce::MessageManager::callAsync([seen] { ++*seen; });
  });
  EXPECT_TRUE(tavotest::waitUntil([&] {
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return *seen == 2;
  })) << "the message loop delivers";
}

// A field on a clock the test sets: the typing pauses that close an undo step
// are what the test makes them, however long the machine takes meanwhile.
struct ClockedField : EditorTextField {
  using EditorTextField::EditorTextField;
  juce::uint32 currentMillis() const override { return now; }
  juce::uint32 now = 1000;
};

class EditorTextFieldTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    field = std::make_unique<ClockedField>(&owner, "");
    field->setBounds(0, 0, 200, 24);
    field->setVisible(true);
    field->addListener(&recorder);
    deliver();
  }

  void type(const char *s)
  {
    for (const char *c = s; *c != 0; ++c)
      ASSERT_TRUE(field->keyPressed(rig::key(*c, 0, (juce::juce_wchar)*c)));
  }

  // The x of the middle of character i.
  float xOf(int i)
  {
    const juce::Font &f = field->getFont();
    const juce::String t = field->getText();
    const float a = f.getStringWidthFloat(t.substring(0, i));
    const float b = f.getStringWidthFloat(t.substring(0, i + 1));
    return 1.0f + 4.0f + (a + b) * 0.5f;
  }

  rig::RecordingListener owner;
  FieldRecorder recorder;
  std::unique_ptr<ClockedField> field;
};

TEST_F(EditorTextFieldTest, PastedLineBreaksBecomeSpaces)
{
  field->focusGained(juce::Component::focusChangedDirectly);
  EditorTextField::setClipboardText("a\r\nb\nc");
  EXPECT_TRUE(field->keyPressed(rig::key('v', rig::modCommand, 'v')));
  EXPECT_EQ(field->getText(), "a  b c");
  EXPECT_EQ(field->getCaretPosition(), 6);
  deliver();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"changed a  b c"}));
}

TEST_F(EditorTextFieldTest, AQuickBurstOfTypingUndoesAsOneStep)
{
  field->focusGained(juce::Component::focusChangedDirectly);
  type("a");
  field->timerCallbackInt();
  type("b");
  field->timerCallbackInt();
  type("c");
  EXPECT_EQ(field->getText(), "abc");
  EXPECT_TRUE(field->keyPressed(rig::key('z', rig::modCommand, 'z')));
  EXPECT_EQ(field->getText(), "");
  deliver();
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back(), "changed ");

  // A pause of more than 200 ms, seen at a tick, closes the step.
  type("d");
  field->now += 260;
  field->timerCallbackInt();
  type("e");
  EXPECT_TRUE(field->keyPressed(rig::key('z', rig::modCommand, 'z')));
  EXPECT_EQ(field->getText(), "d");
  EXPECT_TRUE(field->keyPressed(rig::key('y', rig::modCommand, 'y')));
  EXPECT_EQ(field->getText(), "de");
  // Command+shift+z is no redo key.
  EXPECT_TRUE(field->keyPressed(rig::key('z', rig::modCommand, 'z')));
  EXPECT_TRUE(field->keyPressed(rig::key('z', rig::modCommand | rig::modShift, 'Z')));
  EXPECT_EQ(field->getText(), "d");
}

TEST_F(EditorTextFieldTest, ClicksSelectDigitsLineOrAll)
{
  field->setText("12.5 x", false);
  const struct {
    int charIndex, clicks, start, end;
  } cases[] = {{0, 2, 0, 2}, {1, 2, 0, 2}, {3, 2, 3, 4}, {0, 3, 0, 6}, {3, 4, 0, 6}};
  for (const auto &c : cases) {
    field->mouseDoubleClick(rig::mouse(*field, xOf(c.charIndex), 12, rig::modLeft, c.clicks));
    EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(c.start, c.end))
        << c.charIndex << " " << c.clicks;
    EXPECT_EQ(field->getCaretPosition(), c.start);
  }
}

TEST_F(EditorTextFieldTest, SetTextOfTheSameTextPostsNothingAndClearsUndo)
{
  field->focusGained(juce::Component::focusChangedDirectly);
  type("ab");
  field->moveCursorTo(1, false);
  deliver();
  recorder.events.clear();
  ASSERT_TRUE(field->getUndoManager().canUndo());
  field->setText("ab", true);
  deliver();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_FALSE(field->getUndoManager().canUndo());
  EXPECT_EQ(field->getCaretPosition(), 1);

  field->setText("xyz", true); // caret not at the end: keeps its index
  deliver();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"changed xyz"}));
  EXPECT_EQ(field->getCaretPosition(), 1);
  field->moveCursorTo(3, false);
  field->setText("longer", false); // at the end: stays at the end
  EXPECT_EQ(field->getCaretPosition(), 6);
}

TEST_F(EditorTextFieldTest, KeysAndMessages)
{
  field->setText("one two", false);
  field->focusGained(juce::Component::focusChangedDirectly);
  field->moveCursorTo(7, false);

  EXPECT_TRUE(field->keyPressed(rig::key(juce::KeyPress::leftKey, rig::modCtrl)));
  EXPECT_EQ(field->getCaretPosition(), 4);
  EXPECT_TRUE(field->keyPressed(rig::key(juce::KeyPress::homeKey, rig::modShift)));
  EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 4));
  EXPECT_FALSE(field->keyPressed(rig::key(juce::KeyPress::pageUpKey)));
  EXPECT_FALSE(field->keyPressed(rig::key(juce::KeyPress::pageDownKey)));

  // Shift+delete cuts.
  EXPECT_TRUE(field->keyPressed(rig::key(juce::KeyPress::deleteKey, rig::modShift)));
  EXPECT_EQ(field->getText(), "two");
  EXPECT_EQ(EditorTextField::getClipboardText(), "one ");
  deliver();
  recorder.events.clear();

  // Return posts only its message; escape collapses the selection.
  EXPECT_TRUE(field->keyPressed(rig::key(juce::KeyPress::returnKey)));
  EXPECT_TRUE(field->keyPressed(rig::key('a', rig::modCommand, 'a')));
  EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 3));
  EXPECT_TRUE(field->keyPressed(rig::key(juce::KeyPress::escapeKey, rig::modAlt)));
  EXPECT_TRUE(field->getHighlightedRegion().isEmpty());
  field->focusLost(juce::Component::focusChangedDirectly);
  deliver();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"return", "escape"}));
  EXPECT_EQ(field->getText(), "two");

  // Backspace at 0 removes nothing but still reports a change.
  recorder.events.clear();
  field->moveCursorTo(0, false);
  EXPECT_TRUE(field->keyPressed(rig::key(juce::KeyPress::backspaceKey)));
  EXPECT_EQ(field->getText(), "two");
  deliver();
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"changed two"}));
  EXPECT_TRUE(field->keyStateChanged(true));
}

TEST_F(EditorTextFieldTest, FirstPressOnASelectAllFieldOnlyFocuses)
{
  field->setText("hello", false);
  field->setSelectAllWhenFocused(true);
  field->focusGained(juce::Component::focusChangedDirectly);
  EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 5));
  EXPECT_EQ(field->getCaretPosition(), 5);
  field->mouseDown(rig::mouse(*field, xOf(1), 12));
  EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 5));
  field->mouseUp(rig::mouse(*field, xOf(1), 12));
  EXPECT_TRUE(field->getWasFocused());
  field->mouseDown(rig::mouse(*field, 5.0f, 12));
  EXPECT_EQ(field->getCaretPosition(), 0);
  EXPECT_TRUE(field->getHighlightedRegion().isEmpty());
}

TEST_F(EditorTextFieldTest, CaretTimerAsksForRefreshOnlyWhileFocused)
{
  // Never focused: a caret move starts the timer, the first tick stops it.
  field->setText("abc", false);
  field->moveCaret(1);
  EXPECT_TRUE(field->isCaretTimerRunning());
  field->timerCallbackInt();
  EXPECT_FALSE(field->isCaretTimerRunning());
  EXPECT_EQ(owner.count("doAction refresh"), 0);

  field->focusGained(juce::Component::focusChangedDirectly);
  EXPECT_TRUE(field->isCaretTimerRunning());
  field->timerCallbackInt(); // flash off
  field->timerCallbackInt(); // flash on
  EXPECT_EQ(owner.count("doAction refresh"), 2);
  EXPECT_TRUE(field->getCaretFlashState());

  field->setVisible(false);
  EXPECT_FALSE(field->isCaretTimerRunning());
  field->setVisible(true);
  field->focusLost(juce::Component::focusChangedDirectly);
  EXPECT_FALSE(field->isCaretTimerRunning());
  EXPECT_FALSE(field->getCaretFlashState());

  field->mouseEnter(rig::mouse(*field, 1, 1));
  field->mouseExit(rig::mouse(*field, 1, 1));
  EXPECT_EQ(owner.count("cursorChanged"), 2);
}

TEST_F(EditorTextFieldTest, DisabledFieldDrawsNoOutline)
{
  field->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
  field->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::red);
  field->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
  field->setColour(juce::CaretComponent::caretColourId, juce::Colours::black);
  const juce::Image enabled = rig::render(*field);
  EXPECT_EQ(enabled.getPixelAt(100, 0), juce::Colours::red);
  EXPECT_EQ(enabled.getPixelAt(199, 12), juce::Colours::red);
  ASSERT_TRUE(rig::writePng(enabled, rig::outputFolder().getChildFile("text_field.png")));
  field->setEnabled(false);
  EXPECT_EQ(owner.count("cursorChanged"), 1);
  const juce::Image disabled = rig::render(*field);
  EXPECT_EQ(disabled.getPixelAt(100, 0), juce::Colours::white);
  EXPECT_EQ(disabled.getPixelAt(199, 12), juce::Colours::white);
}

} // namespace

namespace {

// setFont sets the font of the text inserted from then on: the field keeps
// runs of one font and colour, split and joined as text comes and goes, and
// the undo steps put the runs back as they were.
TEST_F(EditorTextFieldTest, FontsApplyToTheTextInsertedAfterThemThroughUndoAndRedo)
{
  const juce::Font small(12.0f), large(30.0f, juce::Font::bold);
  auto runs = [&] {
    std::string r;
    for (const EditorTextField::Section &k : field->getSections())
      r += "[" + k.text.toStdString() + (k.font == large ? " L]" : k.font == small ? " s]" : " ?]");
    return r;
  };
  auto step = [&](int caret, const char *t) {
    field->getUndoManager().beginNewTransaction();
    field->moveCursorTo(caret, false);
    field->insertTextAtCursor(t);
  };
  field->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
  field->setColour(juce::TextEditor::textColourId, juce::Colours::black);
  field->setFont(small);
  field->setText("abc", false);
  field->setFont(large);
  step(3, "XY");
  EXPECT_EQ(runs(), "[abc s][XY L]");
  field->setFont(small);
  step(1, "Z");
  EXPECT_EQ(runs(), "[aZbc s][XY L]");
  // The caret after both runs: each run measured in its own font.
  field->moveCursorTo(6, false);
  const juce::Rectangle<int> caret = field->getCaretRectangle();
  const float expected =
      1.0f + 4.0f + small.getStringWidthFloat("aZbc") + large.getStringWidthFloat("XY");
  EXPECT_NEAR(caret.getX() + 1, expected, 1.0);
  // A removal across the two runs, then its undo and the undo of the "Z".
  field->getUndoManager().beginNewTransaction();
  field->moveCursorTo(2, false);
  field->moveCursorTo(5, true);
  field->insertTextAtCursor({});
  EXPECT_EQ(field->getText(), "aZY");
  EXPECT_EQ(runs(), "[aZ s][Y L]");
  ASSERT_TRUE(field->getUndoManager().undo());
  EXPECT_EQ(runs(), "[aZbc s][XY L]");
  ASSERT_TRUE(field->getUndoManager().undo());
  EXPECT_EQ(runs(), "[abc s][XY L]");
  ASSERT_TRUE(field->getUndoManager().redo());
  EXPECT_EQ(runs(), "[aZbc s][XY L]");
  ASSERT_TRUE(field->getUndoManager().redo());
  EXPECT_EQ(runs(), "[aZ s][Y L]");
  // Painted: the large run's letter is taller than the small run's.
  field->setBounds(0, 0, 200, 44);
  const juce::Image img = rig::render(*field);
  auto inkRows = [&](float from, float to) {
    int rows = 0;
    for (int y = 3; y < img.getHeight() - 3; ++y) {
      bool ink = false;
      for (int x = (int)from; x < (int)to; ++x)
        ink = ink || img.getPixelAt(x, y).getBrightness() < 0.5f;
      rows += ink;
    }
    return rows;
  };
  const float left = 1.0f + 4.0f, aZ = small.getStringWidthFloat("aZ");
  const int smallRows = inkRows(left, left + aZ - 1.0f);
  const int largeRows = inkRows(left + aZ + 1.0f, left + aZ + large.getStringWidthFloat("Y"));
  EXPECT_GT(smallRows, 4);
  EXPECT_GT(largeRows, smallRows * 3 / 2);
}

TEST(EditorTextFieldClock, TypingPausesOfMoreThan200MsCloseTheUndoStep)
{
  rig::initJuce();
  rig::RecordingListener owner;
  // (pause before the second key, pause before the third key, text left
  // by one undo)
  const struct {
    juce::uint32 first, second;
    const char *afterUndo;
  } cases[] = {{0, 0, ""},    {100, 100, ""}, {200, 0, ""},    {0, 200, ""},
               {201, 0, "a"}, {0, 201, "ab"}, {250, 250, "ab"}};
  for (const auto &c : cases) {
    ClockedField field(&owner, "");
    field.setBounds(0, 0, 200, 24);
    field.setVisible(true);
    field.focusGained(juce::Component::focusChangedDirectly);
    const char *keys = "abc";
    const juce::uint32 pauses[] = {0, c.first, c.second};
    for (int i = 0; i < 3; ++i) {
      field.now += pauses[i];
      field.timerCallbackInt();
      ASSERT_TRUE(field.keyPressed(rig::key(keys[i], 0, (juce::juce_wchar)keys[i])));
    }
    EXPECT_EQ(field.getText(), "abc");
    EXPECT_TRUE(field.keyPressed(rig::key('z', rig::modCommand, 'z')));
    EXPECT_EQ(field.getText(), c.afterUndo) << c.first << " " << c.second;
  }
}

} // namespace
