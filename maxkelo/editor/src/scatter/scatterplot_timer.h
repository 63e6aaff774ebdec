// The draw-mode timer of the scatter-plot view: a juce::Timer, so every step
// runs on the message thread.
#ifndef KELOEDITOR_SRC_SCATTER_SCATTERPLOT_TIMER_H
#define KELOEDITOR_SRC_SCATTER_SCATTERPLOT_TIMER_H

#include "keloeditor/scatter/scatterplot_editor.h"

class ScatterplotEditor::DrawingTimer : public juce::Timer {
public:
  explicit DrawingTimer(ScatterplotEditor *e) : editor(e) {}
  void timerCallback() override { editor->drawingTimerCallback(); }

private:
  ScatterplotEditor *editor;
};

#endif
