// Views built by the container's factories on container tracks, hosted by
// the rig's fake container, for the tests that read back every view kind.
#ifndef KELOEDITOR_TESTS_CONTAINER_VIEWS_H
#define KELOEDITOR_TESTS_CONTAINER_VIEWS_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "keloeditor/container/editor_container.h"
#include "rig/editor_rig.h"

namespace ikelotest {

// Values for a track of n elements a frame whose every element runs from lo
// to hi over the frames.
inline std::vector<float> ramp(int frames, int n, double lo, double hi)
{
  std::vector<float> values((size_t)(frames * n));
  for (int f = 0; f < frames; ++f)
    for (int i = 0; i < n; ++i)
      values[(size_t)(f * n + i)] = (float)(lo + (hi - lo) * f / (frames - 1));
  return values;
}

struct ContainerViewsTest : ContainerTest {
  rig::FakeContainer fake;
  rig::RecordingListener listener;
  std::vector<std::unique_ptr<DrelEditor>> editors;
  int tracks = 0;

  void SetUp() override
  {
    ContainerTest::SetUp();
    rig::initJuce();
  }
  void TearDown() override
  {
    editors.clear();
    ContainerTest::TearDown();
  }

  // Adds a track of the values under a fresh name, with the column names
  // when there are any.
  KeLoTrackSt *addTrack(int rows, int cols, bool timed, int frames,
                        const std::vector<float> &values, const std::vector<const char *> &columns)
  {
    KeLoTrackSt *t = makeTrack({256, rows, cols, 0, timed}, frames, values);
    const int index = add(t, ("t" + std::to_string(tracks++)).c_str());
    std::vector<t_symbol *> names;
    for (const char *n : columns)
      names.push_back(gensym(n));
    if (!names.empty())
      keloContainer_setTrackMxColNames(&c, index, names.data(), (int)names.size());
    return t;
  }

  // A fresh view of the kind on the track, as the container builds it.
  DrelEditor &addView(const char *name, DrelTypes::interface_name kind, KeLoTrackSt *t, int width,
                      int height)
  {
    EditorFactory f = EditorContainer::getEditorFactory(kind);
    EXPECT_NE(f, nullptr) << name;
    DrelEditor *e = f(t, &c, ikelo_get_gui_interface(gensym(name)), &fake, &listener);
    EXPECT_NE(e, nullptr) << name;
    editors.emplace_back(e);
    e->setBounds(0, 0, width, height);
    fake.views.add(e);
    return *e;
  }
};

} // namespace ikelotest

#endif
