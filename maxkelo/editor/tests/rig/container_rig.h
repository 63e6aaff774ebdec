// Test rig of the editor container: an editor kind whose class name routes
// it to the tools and that records the operations the tools call, an owner
// that records report kinds and atoms, and a fixture holding a container.
#ifndef KELOEDITOR_TESTS_RIG_CONTAINER_RIG_H
#define KELOEDITOR_TESTS_RIG_CONTAINER_RIG_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keloeditor/container/editor_container.h"
#include "rig/editor_rig.h"

namespace rig {

// Records "name a b ..." for every tool-driven operation.
class RecordingWaveEditor : public TestEditor {
public:
  using TestEditor::TestEditor;
  std::vector<std::string> ops;
  bool onData = false;
  bool positionChanges = false;
  int objectChanges = 0, mappings = 0;

  void op(const std::string &s) { ops.push_back(s); }
  int count(const std::string &prefix) const
  {
    int n = 0;
    for (const auto &o : ops)
      n += o.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  static std::string args(std::initializer_list<int> v)
  {
    std::string s;
    for (int i : v)
      s += " " + std::to_string(i);
    return s;
  }

  using TestEditor::objectChanged;
  void objectChanged(DrelTypes::change_type, bool) override { ++objectChanges; }
  bool clickOnData(int x, int y) override
  {
    op("clickOnData" + args({x, y}));
    return onData;
  }
  void addToLocation(int x, int y, bool shift) override
  {
    op("addToLocation" + args({x, y, shift}));
  }
  void commandAltInteraction(int x, int y, bool shift) override
  {
    op("commandAltInteraction" + args({x, y, shift}));
  }
  void startDragging(int x, int y, int dx, int dy, bool shift, bool alt) override
  {
    op("startDragging" + args({x, y, dx, dy, shift, alt}));
    selecting = true;
  }
  void setSelectionRect(int x, int y, int dx, int dy) override
  {
    op("setSelectionRect" + args({x + dx, y + dy}));
  }
  void endSelecting() override
  {
    op("endSelecting");
    selecting = false;
  }
  void doubleClick(int x, int y, bool, bool) override { op("doubleClick" + args({x, y})); }
  void mouseExitFromEditor(int, int, bool) override { op("mouseExitFromEditor"); }
  bool changePosition(int, int, bool) override { return positionChanges; }
  double editorGetInvX(double x) override
  {
    ++mappings;
    return TestEditor::editorGetInvX(x);
  }
};

// Records report kinds and the texts and numbers of atom messages.
class ReportingListener : public RecordingListener {
public:
  void outputMouse(DrelTypes::mouse_interaction kind, double, double) override
  {
    calls.push_back("outputMouse " + std::to_string((int)kind));
  }
  void outputAtoms(int n, EditorAtom *atoms) override
  {
    std::string s = "outputAtoms";
    for (int i = 0; i < n; ++i)
      s += " " + (atoms[i].kind == 2   ? atoms[i].text.toStdString()
                  : atoms[i].kind == 1 ? std::to_string(atoms[i].intValue)
                                       : juce::String(atoms[i].value).toStdString());
    calls.push_back(s);
    atomCounts.push_back(n);
  }
  void domainChanged(double min, double max) override
  {
    calls.push_back("domainChanged");
    lastDomain = {min, max};
  }
  std::vector<int> atomCounts;
  std::pair<double, double> lastDomain{0.0, 0.0};
};

// A container with views over buffers of a BufferSet; views are owned by
// the container once added.
class ContainerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    initJuce();
    container = std::make_unique<EditorContainer>(&listener);
  }
  void TearDown() override { container.reset(); }

  // n views over buffers of the given lengths (start 0), in the layout.
  std::vector<RecordingWaveEditor *> makeViews(int n, DrelTypes::layout_type layout,
                                               std::vector<double> lengths = {})
  {
    set.buffers.resize((size_t)n);
    for (int i = 0; i < n; ++i)
      set.buffers[(size_t)i].length = i < (int)lengths.size() ? lengths[(size_t)i] : 100.0;
    std::vector<RecordingWaveEditor *> views;
    juce::Array<DrelEditor *> list;
    for (int i = 0; i < n; ++i) {
      auto *v = new RecordingWaveEditor(&set.buffers[(size_t)i], &set, &listener, container.get());
      views.push_back(v);
      list.add(v);
    }
    container->setLayout(layout, {});
    container->createMultiEditor(list, false);
    return views;
  }
  // Hides every widget around the views.
  void bareChrome()
  {
    container->setRangeRulerVisible(false);
    container->setDomainRulerVisible(false);
    container->setDomainScrollbarVisible(false);
    container->setToolbarVisible(DrelTypes::toolbar_hidden);
  }

  BufferSet set;
  ReportingListener listener;
  std::unique_ptr<EditorContainer> container;
};

inline juce::ModifierKeys mods(int flags)
{
  return juce::ModifierKeys(flags);
}

} // namespace rig

#endif
