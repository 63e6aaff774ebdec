/*
 * Helpers for editing a wave view: they convert a selection between frame numbers, lists and
 * times, start a selection drag, report changes to the listener, handle command letters and draw
 * the status line. They keep no state of their own; selection, cursor and listener come from the
 * caller. A selection is a pair of frames, and equal ends mean that nothing is selected.
 */
#include "keloeditor/wave/wave_editing.h"

#include <cmath>

#include "keloeditor/wave/wave_shapes.h"
#include "kelodata/keloFrameTime.h"

namespace WaveEditing {

juce::Array<int> selectionOf(int start, int end)
{
  if (start == end)
    return {};
  return {start, end};
}

void setSelection(int &start, int &end, const juce::Array<int> &list, bool pair)
{
  // A pair list is read as start and end; otherwise the outermost items count, so 3, 4, 9 selects
  // 3 to 9. A list that is too short leaves the selection as it was.
  if (pair && list.size() >= 2) {
    start = list[0];
    end = list[1];
  } else if (!pair && list.size() >= 1) {
    start = list.getFirst();
    end = list.getLast();
  }
}

juce::Range<double> selectionBounds(int start, int end, double step, double offset)
{
  // With step 10 and offset 5, frames 2 to 6 give the times 25 to 65.
  const double x = start * step + offset;
  return {x, x + std::abs(end - start) * step};
}

void setSelectionBounds(int &start, int &end, int &pasteCursor, double time, double duration,
                        double step, double offset)
{
  // Guards the division below; a step of 10 ms becomes a rate of 100 frames per second.
  const double s = step == 0.0 ? 1.0 : step;
  // A frame's own time is that frame, at either end.
  start = WaveShapes::toPixel(keloFrameTime_floor(time, offset, 1000.0 / s));
  end = WaveShapes::toPixel(keloFrameTime_ceil(time + duration, offset, 1000.0 / s));
  if (duration <= 0.0)
    pasteCursor = start;
}

void startDrag(Drag d, int f, bool extend)
{
  d.extends = false;
  d.pasteCursor = f;
  if (!extend) {
    d.start = d.end = f;
    // State 2 means that the end follows the drag, state 0 that the start does.
    d.state = 2;
  } else if (d.start == d.end) {
    d.start = d.end = f;
    d.state = 0;
    d.pasteCursor = -1;
  } else {
    d.extends = true;
    // Moves the nearer end. In a selection from 10 to 20, frame 13 moves the start, while 15, at
    // equal distance, moves the end.
    if (f < d.start || (f <= d.end && f - d.start < d.end - f)) {
      d.start = f;
      d.state = 0;
    } else {
      d.end = f;
      d.state = 2;
    }
  }
}

void reportChange(DrelContainer *container, juce::Component *view, std::initializer_list<int> ints)
{
  if (container == nullptr || container->isDrelListenerMuted())
    return;
  DrelEditorListener *l = container->getDrelListener();
  if (l == nullptr)
    return;
  EditorAtom atoms[8];
  atoms[0].kind = 2;
  atoms[0].text = "set";
  int n = 1;
  for (int v : ints) {
    // "set" takes the first atom, so at most seven integers are sent and the rest are dropped.
    if (n == 8)
      break;
    atoms[n].kind = 1;
    atoms[n++].intValue = v;
  }
  l->outputChangedValues(container->getIndexOfView(view), n, atoms);
}

bool letterKey(const juce::KeyPress &key, DrelEditor &editor, const LetterKeys &actions)
{
  using DrelUtilities::Modifiers;
  const juce::ModifierKeys mods = key.getModifiers();
  const bool command = Modifiers::isCommandDown(mods), alt = Modifiers::isAltDown(mods);
  DrelEditorListener *listener = editor.getListener();
  DrelContainer *container = editor.getContainer();
  const int viewIndex = container != nullptr ? container->getIndexOfView(&editor) : -1;
  const int letter = juce::CharacterFunctions::toLowerCase((juce::juce_wchar)key.getKeyCode());
  switch (letter) {
  case 'a':
    if (command) {
      actions.selectAll();
      if (listener != nullptr)
        listener->doAction("refresh");
    }
    // The letters handled here count as consumed even without the command key.
    return true;
  case 'c':
  case 'x':
    if (command && listener != nullptr) {
      const juce::Range<double> r = editor.getSelectionBounds();
      listener->copyFromView(viewIndex, r.getStart(), r.getLength(), letter == 'x');
    }
    return true;
  case 'v':
    if (command && listener != nullptr) {
      const int before = actions.frames();
      const juce::Range<double> r = editor.getSelectionBounds();
      listener->pasteToView(viewIndex, r.getStart(), r.getLength(), Modifiers::isShiftDown(mods));
      // The view is adjusted only if the paste changed the number of frames and there were frames
      // before it.
      if (before != 0 && actions.frames() != before)
        actions.keepDomain();
    }
    return true;
  case 'b':
    if (command && alt && listener != nullptr)
      listener->pasteAddBuffer();
    return true;
  case 't':
    if (command && alt && listener != nullptr)
      listener->pasteAddTrack();
    return true;
  default:
    return false;
  }
}

void drawStatus(juce::Graphics &g, const juce::Font &font, juce::Colour colour, int width,
                const juce::String &text, bool lasso, const juce::Path &lassoPath)
{
  g.setFont(font);
  g.setColour(colour);
  if (text.isNotEmpty()) {
    g.drawText(text, juce::Rectangle<int>(2, 2, width - 4, 10), juce::Justification::centredLeft,
               true);
  } else if (lasso) {
    // A faint fill under an opaque outline; a text, when there is one, takes the place of the
    // lasso.
    g.setOpacity(0.3f);
    g.fillPath(lassoPath);
    g.setOpacity(1.0f);
    g.strokePath(lassoPath, juce::PathStrokeType(1.0f));
  }
}

} // namespace WaveEditing
