// A bpf or multibpf view on time-tagged test tracks made with the container
// data library and shown through the installed tables, in a fake container
// with a recording owner.
#ifndef KELOEDITOR_TESTS_BPF_FIXTURE_H
#define KELOEDITOR_TESTS_BPF_FIXTURE_H

#include <initializer_list>
#include <memory>
#include <vector>

#include "fixture.h"
#include "keloeditor/bpf/bpf_editor.h"
#include "keloeditor/bpf/multibpf_editor.h"
#include "rig/editor_rig.h"

namespace bpftest {

inline juce::Array<int> array(std::initializer_list<int> v)
{
  juce::Array<int> a;
  for (int i : v)
    a.add(i);
  return a;
}

// The atoms of a change list after its name, ints and doubles alike.
inline std::vector<double> numbers(const std::vector<EditorAtom> &list)
{
  std::vector<double> v;
  for (size_t i = 1; i < list.size(); ++i)
    v.push_back(list[i].kind == 1 ? list[i].intValue : list[i].value);
  return v;
}

// The reports of "set", "add" and "delete" lists, atom by atom.
struct ChangeRecorder : rig::RecordingListener {
  std::vector<std::vector<EditorAtom>> lists;
  void outputChangedValues(int, int count, EditorAtom *atoms) override
  {
    lists.emplace_back(atoms, atoms + count);
  }
};

// A fake container that builds bpf editors (for the inner editor).
struct BpfContainer : rig::FakeContainer {
  DrelEditor *createEditor(void *object, void *data, _drel_guiInterface *table) override
  {
    ++created;
    return table != nullptr ? createBpfEditor(object, data, table, this, drelListener) : nullptr;
  }
  int created = 0;
};

struct BpfFixture : ikelotest::Tables {
  BpfContainer container;
  ChangeRecorder owner;
  std::vector<KeLoTrackSt *> tracks;
  std::vector<std::unique_ptr<DrelEditor>> editors;

  void SetUp() override
  {
    rig::initJuce();
    container.drelListener = &owner;
    container.domainMin = 0.0;
    container.domainMax = 1000.0;
  }
  void TearDown() override
  {
    editors.clear();
    for (KeLoTrackSt *t : tracks)
      keloTrack_release(t);
  }

  // A one-column track with the given times and values.
  KeLoTrackSt *track(const std::vector<double> &times, const std::vector<float> &values,
                     int cols = 1)
  {
    KeLoTrackSt *t = ikelotest::makeTrack({4096, 1, cols, 0, true}, (int)times.size(), values);
    for (size_t i = 0; i < times.size(); ++i)
      t->timeTags[i] = times[i];
    tracks.push_back(t);
    return t;
  }
  std::vector<double> times(KeLoTrackSt *t)
  {
    std::vector<double> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(keloTrack_getTimeTag(t, i));
    return v;
  }
  std::vector<float> values(KeLoTrackSt *t, int cols = 1, int col = 0)
  {
    std::vector<float> v;
    for (int i = 0; i < t->size; ++i)
      v.push_back(t->mxData[(size_t)i * cols + col]);
    return v;
  }

  // The view painted, written as a PNG file and read back.
  juce::Image shot(juce::Component &c, const char *name)
  {
    const juce::File f = rig::outputFolder().getChildFile(juce::String(name) + ".png");
    EXPECT_TRUE(rig::writePng(rig::render(c), f));
    return rig::readPng(f);
  }
  static bool dark(const juce::Image &img, int x, int y)
  {
    return img.getPixelAt(x, y).getBrightness() < 0.5f;
  }
  static bool white(const juce::Image &img, int x, int y)
  {
    const juce::Colour c = img.getPixelAt(x, y);
    return c.getRed() == 255 && c.getGreen() == 255 && c.getBlue() == 255;
  }

  _drel_guiInterface *bpfTable() { return ikelo_get_gui_interface(gensym("bpf")); }

  // A 100 by 100 view of times 0 to 100 and values lo to hi: time t at
  // x = t, value v at y = 100 * (hi - v) / (hi - lo).
  BpfEditor &square(KeLoTrackSt *t, const char *shape = "bpf", double lo = 0.0, double hi = 100.0)
  {
    container.domainMin = 0.0;
    container.domainMax = 100.0;
    BpfEditor &e = editor(t, 100, 100);
    e.setShape(shape);
    e.setViewBounds(lo, hi);
    e.markStale();
    return e;
  }

  _drel_guiInterface *multiTable() { return ikelo_get_gui_interface(gensym("multibpf")); }

  // A track of `cols` columns: frame i at times[i] with values
  // values[i * cols .. i * cols + cols - 1].
  MultibpfEditor &multi(KeLoTrackSt *t, int w = 100, int h = 100)
  {
    auto *e = static_cast<MultibpfEditor *>(
        createMultibpfEditor(t, nullptr, multiTable(), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    container.views.add(e);
    return *e;
  }

  BpfEditor &editor(KeLoTrackSt *t, int w = 1000, int h = 100)
  {
    auto *e = static_cast<BpfEditor *>(createBpfEditor(t, nullptr, bpfTable(), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, w, h);
    container.views.add(e);
    return *e;
  }
};

} // namespace bpftest

#endif
