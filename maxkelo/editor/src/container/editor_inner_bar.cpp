// The header bar of an inner editor.
#include "keloeditor/container/editor_inner_bar.h"

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/interface/ikelo_tables.h"

// Draws a bevelled header with the inner editor's interface name on the left and previous, next
// and close glyphs on the right, and turns presses on them into calls on the outer editor. The
// glyphs in paint() and the zones in mouseDown() are computed separately from the same width and
// height, so a change to one layout affects the other. The pressed flags set in mouseDown() select
// a highlight until mouseUp() clears them.
EditorInnerBar *createEditorInnerBar(DrelEditor *editor, DrelEditor *innerEditor)
{
  return new EditorInnerBar(editor, innerEditor);
}

EditorInnerBar::EditorInnerBar(DrelEditor *e, DrelEditor *inner)
    : editor(e),
      font(DrelUtilities::editorFont(10.0f, juce::Font::italic)),
      innerEditor(inner)
{}

void EditorInnerBar::paint(juce::Graphics &g)
{
  const int W = getWidth(), H = getHeight();
  const juce::Colour light = juce::Colours::lightgrey;
  g.fillAll(light);
  g.setColour(juce::Colours::darkgrey);
  g.drawRect(1, 1, W - 2, H - 2, 1);
  g.setColour(light.brighter(0.3f));
  g.drawVerticalLine(2, 2.0f, (float)(H - 2));
  g.drawHorizontalLine(2, 2.0f, (float)(W - 2));
  g.setColour(light.darker(0.3f));
  g.drawHorizontalLine(H - 3, 2.0f, (float)(W - 2));
  g.drawVerticalLine(W - 3, 2.0f, (float)(H - 2));

  g.setColour(juce::Colours::darkgrey);
  g.drawLine((float)(W - H + 4), 4.0f, (float)(W - 5), (float)(H - 5), 2.0f);
  g.drawLine((float)(W - H + 4), (float)(H - 5), (float)(W - 5), 4.0f, 2.0f);
  const float m = (float)((H - 5) / 2 + 2);
  // The highlight goes down before the arrow, so that the arrow stays visible on it.
  if (nextPressed) {
    g.setColour(light.darker(0.1f));
    g.fillRect(W - H - 11, 2, H - 6, H - 4);
  }
  g.setColour(juce::Colours::darkgrey);
  g.drawLine((float)(W - H - 8), 4.0f, (float)(W - H - 4), m, 2.0f);
  g.drawLine((float)(W - H - 4), m, (float)(W - H - 8), (float)(H - 5), 2.0f);
  if (previousPressed) {
    g.setColour(light.darker(0.1f));
    g.fillRect(W - 2 * H - 10, 2, H - 6, H - 4);
  }
  g.setColour(juce::Colours::darkgrey);
  g.drawLine((float)(W - 2 * H - 4), 4.0f, (float)(W - 3 * H + 8), m, 2.0f);
  g.drawLine((float)(W - 3 * H + 8), m, (float)(W - 2 * H - 4), (float)(H - 5), 2.0f);

  juce::String name;
  // A null anywhere along this chain leaves the name empty.
  if (innerEditor != nullptr)
    if (_drel_guiInterface *t = innerEditor->getInterface())
      if (t->interface_name != nullptr)
        name = juce::String::fromUTF8(t->interface_name);
  g.setColour(juce::Colours::black);
  g.setFont(font);
  g.drawSingleLineText(name, 3, H - 5, juce::Justification::left);
}

void EditorInnerBar::mouseDown(const juce::MouseEvent &e)
{
  const int W = getWidth(), H = getHeight();
  const int x = e.x, y = e.y;
  // Closing or stepping may delete this bar with its inner editor.
  const juce::Component::SafePointer<EditorInnerBar> self(this);
  // For a bar 200 wide and 20 high, close covers x 184 to 196, next 160 to 176 and previous 144 to
  // 160; at 160 next wins because it is tested first.
  if (y >= 4 && y <= H - 4 && editor != nullptr) {
    if (x >= W - H + 4 && x <= W - 4) {
      editor->closeInnerEditor();
    } else if (x >= W - 2 * H && x <= W - H - 4) {
      // Set before the call, as the members may be gone when it returns.
      nextPressed = true;
      editor->showNext();
    } else if (x >= W - 3 * H + 4 && x <= W - 2 * H) {
      previousPressed = true;
      editor->showPrevious();
    }
  }
  if (self != nullptr)
    repaint();
}

void EditorInnerBar::mouseUp(const juce::MouseEvent &)
{
  nextPressed = previousPressed = false;
  repaint();
}
