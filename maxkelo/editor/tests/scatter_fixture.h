// Scatter-plot and traces views on test tracks of a container made with the
// container data library and shown through the installed tables, in a fake
// container with a recording owner. A 100 by 100 view of the domain 0 to 100
// and values 0 to 100 maps x to the pixel x and y to the pixel 100 - y.
#ifndef KELOEDITOR_TESTS_SCATTER_FIXTURE_H
#define KELOEDITOR_TESTS_SCATTER_FIXTURE_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "kelocore/keloGraph.h"
#include "keloeditor/scatter/scatterplot_editor.h"
#include "keloeditor/scatter/traces_editor.h"
#include "rig/editor_rig.h"

namespace scattertest {

inline juce::Array<int> array(std::initializer_list<int> v)
{
  juce::Array<int> a;
  for (int i : v)
    a.add(i);
  return a;
}

// The reports, atom by atom.
struct Reports : rig::RecordingListener {
  std::vector<std::vector<EditorAtom>> lists;
  void outputChangedValues(int, int count, EditorAtom *atoms) override
  {
    lists.emplace_back(atoms, atoms + count);
  }
  // One list as text: symbols as they are, ints as ints, floats with %g.
  static std::string text(const std::vector<EditorAtom> &list)
  {
    std::string s;
    for (const EditorAtom &a : list) {
      if (!s.empty())
        s += " ";
      if (a.kind == 2)
        s += a.text.toStdString();
      else if (a.kind == 1)
        s += std::to_string(a.intValue);
      else
        s += juce::String::formatted("%g", a.value).toStdString();
    }
    return s;
  }
};

struct ScatterContainer : rig::FakeContainer {
  double toolInterval = 0.0;
  double getToolInterval() override { return toolInterval; }
};

struct ScatterFixture : ikelotest::ContainerTest {
  ScatterContainer view;
  Reports owner;
  std::vector<std::unique_ptr<DrelEditor>> editors;

  void SetUp() override
  {
    ikelotest::ContainerTest::SetUp();
    keloGraph_registerTypes();
    rig::initJuce();
    view.drelListener = &owner;
    view.domainMin = 0.0;
    view.domainMax = 100.0;
    view.foremost = -1; // no foremost frame in the pictures
  }
  void TearDown() override
  {
    editors.clear();
    ikelotest::ContainerTest::TearDown();
  }

  // A track of buffer `buffer` with the named columns, one frame per row of
  // `frames`; the container owns it.
  KeLoTrackSt *points(std::initializer_list<const char *> names,
                      const std::vector<std::vector<float>> &frames, int buffer = 0,
                      int nonNumType = 0, bool timeTagged = false)
  {
    const int cols = (int)names.size();
    std::vector<float> values;
    for (const auto &f : frames)
      for (int k = 0; k < cols; ++k)
        values.push_back(k < (int)f.size() ? f[(size_t)k] : 0.0f);
    KeLoTrackSt *t =
        ikelotest::makeTrack({1024, 1, cols, nonNumType, timeTagged}, (int)frames.size(), values);
    const int index = add(t, "points", buffer);
    if (buffer == 0)
      columns(index, names);
    return t;
  }

  _drel_guiInterface *scatterTable() { return ikelo_get_gui_interface(gensym("scatterplot")); }
  _drel_guiInterface *tracesTable() { return ikelo_get_gui_interface(gensym("traces")); }

  ScatterplotEditor &editor(KeLoTrackSt *t, int w = 100, int h = 100)
  {
    auto *e = static_cast<ScatterplotEditor *>(
        createScatterplotEditor(t, &c, scatterTable(), &view, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    view.views.add(e);
    e->setViewBounds(0.0, 100.0);
    e->markStale();
    return *e;
  }

  TracesEditor &traces(KeLoTrackSt *t, int w = 100, int h = 100)
  {
    auto *e = static_cast<TracesEditor *>(createTracesEditor(t, &c, tracesTable(), &view, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    view.views.add(e);
    e->setViewBounds(0.0, 100.0);
    e->markStale();
    return *e;
  }

  // The view painted, written as a PNG file and read back.
  static juce::Image shot(juce::Component &comp, const char *name)
  {
    const juce::File f = rig::outputFolder().getChildFile(juce::String(name) + ".png");
    EXPECT_TRUE(rig::writePng(rig::render(comp), f));
    return rig::readPng(f);
  }
  static bool white(const juce::Image &img, int x, int y)
  {
    const juce::Colour p = img.getPixelAt(x, y);
    return p.getRed() == 255 && p.getGreen() == 255 && p.getBlue() == 255;
  }
  static int inked(const juce::Image &img, juce::Rectangle<int> r)
  {
    int n = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
      for (int x = r.getX(); x < r.getRight(); ++x)
        n += white(img, x, y) ? 0 : 1;
    return n;
  }
  static float column(KeLoTrackSt *t, int frame, int col)
  {
    return t->mxData[(size_t)frame * t->mxCols + col];
  }
};

} // namespace scattertest

#endif
