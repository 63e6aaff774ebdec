// DrelComponent: the common base of the editor container's chrome widgets.
#ifndef KELOEDITOR_CONTAINER_DREL_COMPONENT_H
#define KELOEDITOR_CONTAINER_DREL_COMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

class DrelComponent : public juce::Component {
public:
  // Set by the tool bar's hover handlers when the container should repaint;
  // the container's mouse dispatch reads it after calling the tool bar.
  bool repaintFlag = false;
};

#endif
