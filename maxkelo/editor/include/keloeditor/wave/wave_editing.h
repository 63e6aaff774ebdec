// What the two waveform editors share in selecting frames and reporting
// their edits: the frame interval, its domain bounds, the start of a
// selection drag, the change report, the clipboard and selection letter
// keys and the status text of paint.
#ifndef KELOEDITOR_WAVE_WAVE_EDITING_H
#define KELOEDITOR_WAVE_WAVE_EDITING_H

#include <functional>
#include <initializer_list>

#include "keloeditor/base/drel_editor.h"

namespace WaveEditing {

// The selection as a list: empty when start equals end.
juce::Array<int> selectionOf(int start, int end);
// With pair and two entries, the first two; else the first and last.
void setSelection(int &start, int &end, const juce::Array<int> &list, bool pair);
juce::Range<double> selectionBounds(int start, int end, double step, double offset);
// A duration of 0 or less also moves the paste cursor to the start.
void setSelectionBounds(int &start, int &end, int &pasteCursor, double time, double duration,
                        double step, double offset);

// The state of a selection drag.
struct Drag {
  int &start, &end, &state, &pasteCursor;
  bool &extends;
};
// A drag pressed on frame f: a new selection, or with extend the nearer edge
// of the current one.
void startDrag(Drag d, int f, bool extend);

// "set" and the integers, to the container's owner unless it is muted.
void reportChange(DrelContainer *container, juce::Component *view, std::initializer_list<int> ints);

// The letter keys both editors use: command + a, c, x, v; command + alt +
// b, t. True for those letters whatever the modifiers.
struct LetterKeys {
  std::function<void()> selectAll;
  std::function<int()> frames;
  std::function<void()> keepDomain;
};
bool letterKey(const juce::KeyPress &key, DrelEditor &editor, const LetterKeys &actions);

// The status text of paint at the top left, or the lasso when there is none.
void drawStatus(juce::Graphics &g, const juce::Font &font, juce::Colour colour, int width,
                const juce::String &text, bool lasso, const juce::Path &lassoPath);

} // namespace WaveEditing

#endif
