// Marker and score views on time-tagged test tracks of a real container
// (their column names come from it), shown through the installed "markers"
// and "score" tables in a fake editor container that builds the matrix
// views of inspectors with the registered factory, and a recording owner.
#ifndef KELOEDITOR_TESTS_EVENTS_FIXTURE_H
#define KELOEDITOR_TESTS_EVENTS_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "bpf_fixture.h"
#include "fixture.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/events/markers_editor.h"
#include "keloeditor/events/score_editor.h"
#include "rig/editor_rig.h"

namespace eventstest {

using bpftest::array;
using bpftest::ChangeRecorder;
using bpftest::numbers;

inline std::string name(const std::vector<EditorAtom> &list, size_t i = 0)
{
  return i < list.size() ? list[i].text.toStdString() : std::string();
}

// Makes the editors of the tables it is given, as the editor container
// would.
struct KindContainer : rig::FakeContainer {
  DrelEditor *createEditor(void *object, void *data, _drel_guiInterface *table) override
  {
    if (table == nullptr || table->interface_name == nullptr)
      return nullptr;
    const int kind = EditorContainer::editorKindForName(table->interface_name);
    EditorFactory f =
        kind >= 0 ? EditorContainer::getEditorFactory((DrelTypes::interface_name)kind) : nullptr;
    return f != nullptr ? f(object, data, table, this, drelListener) : nullptr;
  }
};

struct EventsFixture : ikelotest::ContainerTest {
  KindContainer container;
  ChangeRecorder owner;
  std::vector<std::unique_ptr<DrelEditor>> editors;

  void SetUp() override
  {
    ikelotest::ContainerTest::SetUp();
    rig::initJuce();
    container.drelListener = &owner;
    container.domainMin = 0.0;
    container.domainMax = 1000.0;
  }
  void TearDown() override
  {
    editors.clear();
    ikelotest::ContainerTest::TearDown();
  }

  // A track of `cols` named columns, one frame per time, values frame by
  // frame; added to the container.
  KeLoTrackSt *track(const std::vector<double> &times, std::initializer_list<const char *> cols,
                     const std::vector<float> &values = {})
  {
    const int n = (int)cols.size() > 0 ? (int)cols.size() : 1;
    KeLoTrackSt *t = ikelotest::makeTrack({4096, 1, n, 0, true}, (int)times.size(), values);
    for (size_t i = 0; i < times.size(); ++i)
      t->timeTags[i] = times[i];
    const int index = add(t, ("t" + std::to_string(trackCount++)).c_str());
    if (cols.size() > 0)
      columns(index, cols);
    return t;
  }
  std::vector<double> times(KeLoTrackSt *t)
  {
    std::vector<double> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(keloTrack_getTimeTag(t, i));
    return v;
  }
  float value(KeLoTrackSt *t, int frame, int col)
  {
    return keloTrack_getMatrixElement(t, frame, 0, col);
  }

  MarkersEditor &markers(KeLoTrackSt *t, int w = 1000, int h = 100)
  {
    auto *e = static_cast<MarkersEditor *>(
        createMarkersEditor(t, &c, ikelo_get_gui_interface(gensym("markers")), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    container.views.add(e);
    return *e;
  }
  ScoreEditor &score(KeLoTrackSt *t, int w = 1000, int h = 140)
  {
    auto *e = static_cast<ScoreEditor *>(
        createScoreEditor(t, &c, ikelo_get_gui_interface(gensym("score")), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    container.views.add(e);
    return *e;
  }

  juce::Image shot(juce::Component &comp, const char *file)
  {
    const juce::File f = rig::outputFolder().getChildFile(juce::String(file) + ".png");
    EXPECT_TRUE(rig::writePng(rig::render(comp), f));
    return rig::readPng(f);
  }

  int trackCount = 0;
};

} // namespace eventstest

#endif
