// Tracks and containers made with the container data library, and the
// installed tables, for the interface tests.
#ifndef KELOEDITOR_TESTS_FIXTURE_H
#define KELOEDITOR_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "kelocore/keloContainerTracks.h"
#include "kelodata/keloContainer.h"
#include "keloeditor/interface/ikelo_common.h"
#include "keloeditor/interface/ikelo_registry.h"
#include "keloeditor/interface/ikelo_symbols.h"

namespace ikelotest {

struct TrackSpec {
  int capacity = 200;
  int rows = 1;
  int cols = 1;
  int nonNumType = 0;
  bool timeTagged = false;
  bool varRows = false;
  int ringSize = 0;
};

// A track with `size` committed frames, one reference held by the caller; time tags 0, 100, 200, ... when it has
// them; values element by element from `values` (zeros after).
inline KeLoTrackSt *makeTrack(const TrackSpec &s, int size = 1,
                              const std::vector<float> &values = {})
{
  KeLoTrackSt *t = s.ringSize > 0
                       ? keloTrack_createEmptyRing(s.capacity, s.ringSize, s.rows, s.cols,
                                                   s.nonNumType, s.timeTagged, s.varRows)
                       : keloTrack_createEmpty(s.capacity, s.rows, s.cols, s.nonNumType,
                                               s.timeTagged, s.varRows);
  keloTrack_retain(t); // the test's reference
  keloTrack_setSize(t, size);
  keloTrack_changedSilently(t);
  if (t->timeTags)
    for (int i = 0; i < size; ++i)
      t->timeTags[i] = 100.0 * i;
  long n = (long)s.rows * s.cols;
  if (t->mxData)
    for (size_t k = 0; k < values.size() && (long)k < (long)size * n; ++k)
      t->mxData[k] = values[k];
  return t;
}

inline void setTimes(KeLoTrackSt *t, std::initializer_list<double> times)
{
  int i = 0;
  for (double v : times)
    t->timeTags[i++] = v;
}

// Every table installed once for the test program.
struct Tables : ::testing::Test {
  static void SetUpTestSuite() { ikelo_install_interfaces(); }

  template <class Record> static Record *table(const char *name)
  {
    return reinterpret_cast<Record *>(ikelo_get_gui_interface(gensym(name)));
  }
};

// A container of `buffers` buffers, released after the test.
struct ContainerTest : Tables {
  KeLoContainerSt c;
  void SetUp() override { ASSERT_EQ(keloContainer_init(&c), 0); }
  void TearDown() override
  {
    ikelo_forget_container(&c);
    keloContainer_deinit(&c);
  }

  // Adds the track under the name; the container takes the test's reference.
  int add(KeLoTrackSt *t, const char *name, int buffer = 0)
  {
    int i = keloContainer_addTrack(&c, buffer, t, gensym(name));
    keloTrack_release(t);
    return i;
  }
  void columns(int track, std::initializer_list<const char *> names)
  {
    std::vector<t_symbol *> s;
    for (const char *n : names)
      s.push_back(gensym(n));
    keloContainer_setTrackMxColNames(&c, track, s.data(), (int)s.size());
  }
};

} // namespace ikelotest

#endif
