// A fake editor container for the chrome widget tests: every interface the
// widgets reach, state set directly by the tests, calls recorded as text.
#ifndef KELOEDITOR_TESTS_WIDGETS_FAKE_OWNER_H
#define KELOEDITOR_TESTS_WIDGETS_FAKE_OWNER_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "keloeditor/base/drel_editor.h"
#include "keloeditor/container/editor_chrome_owner.h"
#include "rig/editor_rig.h"

namespace widgettest {

// A component's picture, written as PNG into the probes folder and read
// back through the PNG decoder.
inline juce::Image picture(juce::Component &c, const char *name)
{
  // A failed write is reported by EXPECT_TRUE but does not stop the function, so readPng then
  // works on whatever the file holds. Callers need a different name for each picture they want to
  // keep.
  const juce::File f = rig::outputFolder().getChildFile(name);
  EXPECT_TRUE(rig::writePng(rig::render(c), f));
  return rig::readPng(f);
}

// Stands in for the container behind the toolbar, ruler, scroll, resizer and tab widgets. Queries
// answer from public fields that a test sets directly. Commands append a line of text to calls,
// change a field, or do both, and a few do nothing; a test must know which, because a command that
// is merely recorded leaves the matching query unchanged. Being a Component itself, the fake also
// serves as the parent of the widgets, and it owns none of the objects its pointer fields refer
// to.
class FakeOwner : public juce::Component,
                  public EditorChromeOwner,
                  public EditorDomainRulerOwner,
                  public ScrollZoomListener,
                  public EditorResizerListener,
                  public TabbedContainerOwner {
public:
  std::vector<std::string> calls;
  // Matches the start of each record, so "setTool" counts the calls for all tools and "setTool 2"
  // those whose text begins that way; "setTool 2" would also match a record "setTool 21".
  int count(const std::string &prefix) const
  {
    int n = 0;
    for (const auto &c : calls)
      if (c.rfind(prefix, 0) == 0)
        ++n;
    return n;
  }
  void record(const std::string &s) { calls.push_back(s); }

  // Null until a test sets it, and getDrelListener passes that null on.
  rig::RecordingListener *listener = nullptr;
  bool muted = false;
  bool vertical = false;
  DrelTypes::layout_type layout = DrelTypes::layout_juxtaposed;
  // Pointers to components owned elsewhere. The index in this array is the view number used in the
  // records and queries.
  juce::Array<juce::Component *> views;
  int foremost = 0;
  juce::Colour background = juce::Colours::white;
  bool rulerOnTop = true;
  // The visible range, shared by getVisibleMin and getVisibleMax for the chrome widgets and
  // getDomainMin and getDomainMax for the ruler, so a change made through one interface shows in
  // the other.
  double domainMin = 0.0, domainMax = 1000.0;
  // The full range that can be scrolled through; getRange is the difference, 1000 by default.
  // Nothing here keeps the visible range inside it.
  double hMin = 0.0, rangeMax = 1000.0;
  double zoom = 1.0, transposition = 0.0;
  int alignViewBounds = 0;
  bool tabsVisible = false;
  EditorTabbedContainer *tabbed = nullptr;
  juce::Component *mixedComponent = nullptr;
  juce::Component *buffersComponent = nullptr;
  // Null images unless a test assigns them.
  juce::Image toolImage, interfaceImage;
  // Grows with each getInterfaceImage call; a test that counts requests has to clear it first.
  std::vector<int> interfaceImagesAsked;
  DrelTypes::tool_name currentTool = DrelTypes::tool_edit;
  DrelTypes::position_type toolbarPosition = DrelTypes::position_top;
  DrelTypes::toolbar_visibility toolbarVisible = DrelTypes::toolbar_visible;
  bool toolbarCollapsed = false;
  DrelEditor *currentEditor = nullptr;
  juce::Array<EditorContainerListener *> containerListeners;
  int barPosition = 100;
  // Four views, all shown. JUCE arrays return a default value for an index out of range, so asking
  // for view 4 gives false.
  juce::Array<bool> viewVisible{true, true, true, true};
  juce::Array<juce::Colour> viewColours;
  bool mixedVisible = true;
  // -1 matches no real tab, so by default no tab is the mixed superposed one.
  int mixedTab = -1;
  float opacity = 0.5f;

  // EditorChromeOwner and the shared queries.
  juce::Component *getContainerComponent() override { return this; }
  bool isVertical() override { return vertical; }
  // The four layout queries compare one field, so at most one of them is true at a time.
  bool isLayoutSuperposed() override { return layout == DrelTypes::layout_superposed; }
  bool isLayoutJuxtaposed() override { return layout == DrelTypes::layout_juxtaposed; }
  bool isLayoutMixedSuperposed() override { return layout == DrelTypes::layout_mixed_superposed; }
  bool isLayoutEditorForBuffers() override
  {
    return layout == DrelTypes::layout_editor_for_buffers;
  }
  int getNumEditors() override { return views.size(); }
  // An index out of range yields nullptr, as JUCE arrays return a default element.
  juce::Component *getEditorComponent(int i) override { return views[i]; }
  int getForemost() override { return foremost; }
  int getIndexOfView(juce::Component *v) override { return views.indexOf(v); }
  void setForemost(DrelEditor *e) override
  {
    // An editor that is not in views is recorded as -1. The foremost field stays as it was, so
    // getForemost still gives the value the test set.
    record("setForemost " + std::to_string(views.indexOf(e)));
  }
  DrelEditor *getCurrentEditor() override { return currentEditor; }
  juce::Component *getMixedSuperposedComponent() override { return mixedComponent; }
  juce::Component *getEditorForBuffersComponent() override { return buffersComponent; }
  EditorTabbedContainer *getTabbedContainer() override { return tabbed; }
  bool areTabsVisible() override { return tabsVisible; }
  bool isDomainRulerOnTop() override { return rulerOnTop; }
  juce::Colour getBackgroundColor() override { return background; }
  void containerRefresh(int view, bool a, bool b) override
  {
    // std::to_string turns a bool into 0 or 1, so a record reads "containerRefresh 2 1 0".
    record("containerRefresh " + std::to_string(view) + " " + std::to_string(a) + " " +
           std::to_string(b));
  }
  void refresh() override { record("refresh"); }
  DrelEditorListener *getDrelListener() override { return listener; }
  bool isDrelListenerMuted() override { return muted; }
  void addEditorContainerListener(EditorContainerListener *l) override
  {
    // Added without a check for duplicates, so a widget that registers twice shows up as a size of
    // 2. The fake calls none of these listeners; tests call the widget's own callbacks.
    containerListeners.add(l);
  }
  double getRange() override { return rangeMax - hMin; }
  double getRangeMin() override { return hMin; }
  double getRangeMax() override { return rangeMax; }
  double getVisibleMin() override { return domainMin; }
  double getVisibleMax() override { return domainMax; }
  void setZooming(bool z, bool v) override
  {
    record("setZooming " + std::to_string(z) + " " + std::to_string(v));
  }
  int getAlignViewBounds() override { return alignViewBounds; }
  void setViewBoundsNoAlign(int index, double min, double max, bool single) override
  {
    // The bounds are left out of the record, since they can be read from the editor that receives
    // them.
    record("setViewBoundsNoAlign " + std::to_string(index) + " " + std::to_string(single));
    // views may hold plain components, for which the cast gives null and the call ends with the
    // record.
    if (auto *e = dynamic_cast<DrelEditor *>(views[index]))
      e->setViewBounds(min, max);
  }
  void setViewBoundsToContent(int index) override
  {
    record("setViewBoundsToContent " + std::to_string(index));
  }
  void setViewVTransposition(int index, double t) override
  {
    // The cast drops the fraction: a transposition of 2.7 is recorded as 2.
    record("setViewVTransposition " + std::to_string(index) + " " + std::to_string((int)t));
  }
  juce::Image getToolImage(DrelTypes::tool_name) override { return toolImage; }
  juce::Image getInterfaceImage(DrelTypes::interface_name n) override
  {
    // Keeps the requested value as a number, as the returned image is the same for all names.
    interfaceImagesAsked.push_back((int)n);
    return interfaceImage;
  }
  void setTool(DrelTypes::tool_name t) override
  {
    // Recorded even when the tool is already current, so a test can count repeated requests; the
    // field then makes getCurrentTool follow.
    record("setTool " + std::to_string((int)t));
    currentTool = t;
  }
  DrelTypes::tool_name getCurrentTool() override { return currentTool; }
  DrelTypes::position_type getToolbarPosition() override { return toolbarPosition; }
  DrelTypes::toolbar_visibility getToolbarVisible() override { return toolbarVisible; }
  bool isToolbarCollapsed() override { return toolbarCollapsed; }
  void setToolbarCollapsed(bool c) override { toolbarCollapsed = c; }
  void setBuffersSummaryVisible(juce::Component *, bool v) override
  {
    record("setBuffersSummaryVisible " + std::to_string(v));
  }
  void setBuffersInfoVisible(juce::Component *, bool v) override
  {
    record("setBuffersInfoVisible " + std::to_string(v));
  }
  void appendNewIndex() override { record("appendNewIndex"); }

  // EditorDomainRulerOwner.
  double getTransposition() override { return transposition; }
  double setTransposition(double t) override
  {
    // Accepts the value without limits and returns it as the one in force.
    transposition = t;
    return t;
  }
  double getZoom() override { return zoom; }
  void setZoom(double z) override { zoom = z; }
  void incrementXZoomFixedPoint(int steps, int pixel) override
  {
    // Recorded without touching the visible range, unlike incrementXZoom below, which narrows it.
    record("incrementXZoomFixedPoint " + std::to_string(steps) + " " + std::to_string(pixel));
  }
  double getHMin() override { return hMin; }
  double getDomainMin() override { return domainMin; }
  double getDomainMax() override { return domainMax; }
  // The absolute value keeps the range positive when the bounds are reversed: 800 to 200 gives
  // 600.
  double getDomainRange() override { return std::abs(domainMax - domainMin); }
  void setDomainBounds(double min, double max) override
  {
    // The values are not in the text; a test reads them from domainMin and domainMax.
    record("setDomainBounds");
    domainMin = min;
    domainMax = max;
  }
  bool setDefaultZoom(bool alsoValues) override
  {
    // Reports success without changing zoom or bounds.
    record("setDefaultZoom " + std::to_string(alsoValues));
    return true;
  }

  // ScrollZoomListener.
  void scrollBarMoved(double start, bool fromScrollbar) override
  {
    // Rounded to the nearest whole number, so small floating-point errors in the start do not
    // change the text: 249.9999 is recorded as 250.
    record("scrollBarMoved " + std::to_string((int)std::lround(start)) + " " +
           std::to_string(fromScrollbar));
    // Taken before domainMin is overwritten, or the width would be lost. From 0 to 1000, a start
    // of 250 gives 250 to 1250, with no limit at rangeMax.
    const double span = domainMax - domainMin;
    domainMin = start;
    domainMax = start + span;
  }
  void ZoomChanged(double) override {}
  void incrementXZoom(int steps) override
  {
    record("incrementXZoom " + std::to_string(steps));
    // Halve the visible span per 100 steps, keeping the start.
    const double span = (domainMax - domainMin) / (1.0 + steps / 100.0);
    domainMax = domainMin + span;
  }
  void incrementXTransposition(int) override {}

  // EditorResizerListener.
  int getBarCurrentPosition(EditorResizerBar *) override { return barPosition; }
  void setBarPosition(EditorResizerBar *, int p) override
  {
    // barPosition is left alone, so getBarCurrentPosition returns the test's value throughout a
    // drag.
    record("setBarPosition " + std::to_string(p));
  }
  void endResizing(EditorResizerBar *) override { record("endResizing"); }
  void cursorChanged(juce::MouseCursor::StandardCursorType t) override
  {
    record("cursorChanged " + std::to_string((int)t));
  }
  void resizerDoubleClicked(EditorResizerBar *) override { record("resizerDoubleClicked"); }

  // TabbedContainerOwner.
  bool isViewVisible(int view) override { return viewVisible[view]; }
  void setViewVisible(int view, bool v) override
  {
    record("setViewVisible " + std::to_string(view) + " " + std::to_string(v));
    // Stored as well as recorded, so the next isViewVisible call gives the new state.
    viewVisible.set(view, v);
  }
  void setSoloView(int view) override { record("setSoloView " + std::to_string(view)); }
  juce::Colour getViewForegroundColor(int view) override
  {
    // The range check gives opaque black for a view without a colour; the array's own default
    // would be a transparent colour.
    return view >= 0 && view < viewColours.size() ? viewColours[view] : juce::Colours::black;
  }
  float getOpacity() override { return opacity; }
  // Records the view but not the value, and getOpacity keeps returning the field.
  void setOpacity(int view, float) override { record("setOpacity " + std::to_string(view)); }
  void currentTabChanged(int tab) override { record("currentTabChanged " + std::to_string(tab)); }
  void outputViewAtoms(int view, int count, EditorAtom *atoms) override
  {
    std::string s = "outputViewAtoms " + std::to_string(view);
    // An atom of kind 2 adds its text and other kinds their intValue, each after a space: view 1
    // with the number 7 and the text "solo" gives "outputViewAtoms 1 7 solo".
    for (int i = 0; i < count; ++i)
      s += " " +
           (atoms[i].kind == 2 ? atoms[i].text.toStdString() : std::to_string(atoms[i].intValue));
    record(s);
  }
  void removeTab(int tab) override { record("removeTab " + std::to_string(tab)); }
  void appendNewTab() override { record("appendNewTab"); }
  // Tabs and views share their numbers here, so a tab index can be used directly with viewVisible
  // and viewColours.
  int getViewIndexForTabIndex(int tab) override { return tab; }
  bool isMixedSuperposedTabIndex(int tab) override { return tab == mixedTab; }
  bool getMixedSuperposedComponentVisible() override { return mixedVisible; }
  void setMixedSuperposedComponentVisible(bool v) override
  {
    record("setMixedSuperposedComponentVisible " + std::to_string(v));
    mixedVisible = v;
  }
};

} // namespace widgettest

#endif
