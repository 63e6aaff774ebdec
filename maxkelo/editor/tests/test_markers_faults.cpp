// Marker view edge cases: a listed deletion naming a marker twice, and a
// move of two selected markers that share one time.
#include "events_fixture.h"

using namespace eventstest;

namespace {

struct MarkersFaults : EventsFixture {};

TEST_F(MarkersFaults, DeleteViewValuesNamingAMarkerTwiceTakesOnlyTheListed)
{
  KeLoTrackSt *t = track({0, 100, 200, 300, 400}, {"a"});
  MarkersEditor &e = markers(t);
  EditorAtom atoms[3];
  const int listed[3] = {2, 0, 2};
  for (int k = 0; k < 3; ++k) {
    atoms[k].kind = 1;
    atoms[k].intValue = listed[k];
  }
  e.deleteViewValues(3, atoms);
  EXPECT_EQ(times(t), (std::vector<double>{100, 300, 400}));
}

TEST_F(MarkersFaults, MarkersMovedOntoOneTimeStaySelected)
{
  // Two selected markers at one time move together, later and
  // earlier; the third marker is not selected and keeps its value 9.
  struct Case {
    std::vector<double> times;
    int first, delta, still;
  } cases[] = {{{0, 0, 500}, 0, 100, 2}, {{0, 100, 100}, 1, -50, 0}};
  for (const Case &k : cases) {
    std::vector<float> values = {1, 1, 1};
    values[(size_t)(k.first == 0 ? 2 : 0)] = 9;
    KeLoTrackSt *t = track(k.times, {"a"}, values);
    MarkersEditor &e = markers(t);
    e.markerIndexSelect(k.first);
    e.markerIndexSelect(k.first + 1);
    _drel_guiInterface *tb = e.getInterface();
    tb->retain_data(t, &c);
    e.markersMoveSelection(k.delta);
    tb->release_data(t, &c);
    ASSERT_EQ(t->size, 3) << k.delta;
    EXPECT_EQ(value(t, k.still, 0), 9.0f) << k.delta << ": the unselected marker stays";
    juce::Array<int> s = e.getSelection();
    s.sort();
    EXPECT_EQ(s, k.still == 2 ? array({0, 1}) : array({1, 2})) << k.delta;
    editors.clear();
  }
}

} // namespace
