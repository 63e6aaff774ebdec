// The sonogram view on an event track: a table whose is_vector answers 0,
// walked through its event entries. Columns as on the vector form, the last
// event out to the range's end, (position, value) rows, selections snapped
// to events, and harmless empty, short and unordered tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "keloeditor/image/sonogram_editor.h"
#include "wave_fixture.h"

namespace {

int &nextCalls()
{
  static int calls = 0;
  return calls;
}

_drel_guiInterfaceSono *installed()
{
  return reinterpret_cast<_drel_guiInterfaceSono *>(ikelo_get_gui_interface(gensym("sonogram")));
}

int eventForm(void *, void *)
{
  return 0;
}

int countedNext(void *o, void *d, long h, double *t, double *dur, int *bins, int *rows,
                float **values)
{
  ++nextCalls();
  return installed()->get_next(o, d, h, t, dur, bins, rows, values);
}

// Frames of four values read as two rows of (position, value).
int pairsByTime(void *o, void *d, double *t, double *dur, int *bins, int *rows, double at,
                float **values, int *index)
{
  const int h = installed()->get_by_time(o, d, t, dur, bins, rows, at, values, index);
  *bins = 2;
  *rows = 2;
  return h;
}
int pairsNext(void *o, void *d, long h, double *t, double *dur, int *bins, int *rows,
              float **values)
{
  const int n = installed()->get_next(o, d, h, t, dur, bins, rows, values);
  *bins = 2;
  *rows = 2;
  return n;
}
int pairsPrev(void *o, void *d, long h, double *t, double *dur, int *bins, int *rows,
              float **values)
{
  const int p = installed()->get_prev(o, d, h, t, dur, bins, rows, values);
  *bins = 2;
  *rows = 2;
  return p;
}

struct SonogramEvents : wavetest::WaveTest {
  _drel_guiInterfaceSono events = *installed();
  void SetUp() override
  {
    WaveTest::SetUp();
    events.is_vector = eventForm;
    events.get_next = countedNext;
    fake.domainMin = 0.0;
    fake.domainMax = 1000.0;
  }
  KeLoTrackSt *tagged(const std::vector<double> &times, const std::vector<float> &values,
                      int columns)
  {
    KeLoTrackSt *t = ikelotest::makeTrack({4096, 1, columns, 0, true}, (int)times.size(), values);
    for (size_t i = 0; i < times.size(); ++i)
      t->timeTags[i] = times[i];
    add(t, ("e" + std::to_string(++tracks)).c_str());
    return t;
  }
  std::unique_ptr<SonogramEditor> view(KeLoTrackSt *t, _drel_guiInterfaceSono *table)
  {
    auto e = std::unique_ptr<SonogramEditor>(createSonogramEditor(t, &c, table, &fake, &listener));
    e->setBounds(0, 0, 100, 50);
    return e;
  }
  static bool samePicture(const juce::Image &a, const juce::Image &b)
  {
    for (int y = 0; y < a.getHeight(); ++y)
      for (int x = 0; x < a.getWidth(); ++x)
        if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
          return false;
    return a.getBounds() == b.getBounds();
  }
};

std::vector<float> ramp(int frames, int bins)
{
  std::vector<float> v;
  for (int f = 0; f < frames; ++f)
    for (int b = 0; b < bins; ++b)
      v.push_back((float)(b + f));
  return v;
}

} // namespace

TEST_F(SonogramEvents, EventsPaintTheColumnsOfTheVectorForm)
{
  // Frames every 250 ms to 750 over 0 .. 1000: the last frame ends at 1000
  // in both forms.
  for (bool vertical : {false, true}) {
    fake.vertical = vertical;
    KeLoTrackSt *t = tagged({0, 250, 500, 750}, ramp(4, 4), 4);
    auto v = view(t, installed());
    auto e = view(t, &events);
    const int before = nextCalls();
    const juce::Image a = rig::render(*v), b = rig::render(*e);
    EXPECT_GT(nextCalls(), before) << "the events were walked";
    EXPECT_TRUE(samePicture(a, b)) << (vertical ? "vertical" : "horizontal");
  }
  fake.vertical = false;
  // Scrolled: only the events in view and the one before them.
  fake.domainMin = 300.0;
  fake.domainMax = 800.0;
  KeLoTrackSt *t = tagged({0, 250, 500, 750, 900}, ramp(5, 4), 4);
  EXPECT_TRUE(samePicture(rig::render(*view(t, installed())), rig::render(*view(t, &events))));
}

TEST_F(SonogramEvents, TheLastEventReachesTheEndOfTheRange)
{
  // Frames at 0 and 200: the vector form ends the last at 400 (its mean
  // duration), the event form at the range's end, 1000.
  KeLoTrackSt *t = tagged({0, 200}, ramp(2, 4), 4);
  const juce::Image a = rig::render(*view(t, installed()));
  const juce::Image b = rig::render(*view(t, &events));
  EXPECT_EQ(a.getPixelAt(30, 25), b.getPixelAt(30, 25));
  EXPECT_NE(a.getPixelAt(70, 25), b.getPixelAt(70, 25));
  EXPECT_EQ(b.getPixelAt(70, 25), b.getPixelAt(30, 25));
}

TEST_F(SonogramEvents, RowsOfPositionAndValueAreLinesAtTheirPositions)
{
  _drel_guiInterfaceSono pairs = events;
  pairs.get_by_time = pairsByTime;
  pairs.get_next = pairsNext;
  pairs.get_prev = pairsPrev;
  // Two events, each of rows (position 1, value 0) and (position 3, value
  // 10); bins 0 .. 4 over 50 pixels: position p at
  // y = 50 - (trunc(12.5 p + 0.5) + 1), 36 for 1 and 11 for 3.
  KeLoTrackSt *t = tagged({0, 500}, {1, 0, 3, 10, 1, 0, 3, 10}, 4);
  auto e = view(t, &pairs);
  e->setViewBounds(0.0, 4.0);
  e->setDepth({0.0, 10.0});
  e->markStale();
  const juce::Image img = rig::render(*e);
  const juce::Colour low = e->sonogram_valuecolor(0.0), high = e->sonogram_valuecolor(10.0);
  EXPECT_EQ(img.getPixelAt(20, 36), low);
  EXPECT_EQ(img.getPixelAt(80, 11), high);
  EXPECT_NE(img.getPixelAt(20, 30), low);
  EXPECT_NE(img.getPixelAt(20, 30), high);
  // A row shorter than a pair is not read.
  auto narrow = view(t, &events);
  juce::Image scratch(juce::Image::ARGB, 100, 50, true);
  juce::Graphics g(scratch);
  const float one[1] = {2.0f};
  narrow->spectro_draw_bidimensional_fmat(g, 0, 100, 1, 1, one);
  EXPECT_EQ(scratch.getPixelAt(50, 25).getAlpha(), 0);
}

TEST_F(SonogramEvents, SelectionsSnapToEvents)
{
  KeLoTrackSt *t = tagged({0, 250, 500, 750}, ramp(4, 4), 4);
  auto e = view(t, &events);
  // A drag from 300 to 600 ms covers events 1 and 2 whole.
  e->startDragging(30, 10, 0, 0, false, false);
  e->setSelectionRect(30, 10, 30, 0);
  e->endSelecting();
  EXPECT_EQ(e->getSelectionStart(), 250.0);
  EXPECT_EQ(e->getSelectionEnd(), 750.0);
  EXPECT_EQ(e->getSelection(), (juce::Array<int>{1, 2}));
  EXPECT_EQ(e->getSelectionBounds(), juce::Range<double>(250.0, 750.0));
  double time, duration;
  int index;
  EXPECT_EQ(e->trackGetEventAt(t, 100, &time, &duration, &index), 0);
  EXPECT_EQ(time, 0.0);
  EXPECT_EQ(index, 0);
  e->trackGetEventAt(t, 760, &time, &duration, &index);
  EXPECT_EQ(index, 3);
  // Snapping by event: the event at a time, and the one after it.
  EXPECT_EQ(e->getPreviousEventTime(250.0), 250.0);
  EXPECT_EQ(e->getPreviousEventTime(600.0), 500.0);
  EXPECT_EQ(e->getNextEventTime(600.0), 750.0);
  EXPECT_EQ(e->getNextEventTime(750.0), 750.0) << "no event after the last";
  // Before the first event: the first one.
  KeLoTrackSt *late = tagged({200, 400}, ramp(2, 4), 4);
  auto l = view(late, &events);
  l->trackGetEventAt(late, 50, &time, &duration, &index);
  EXPECT_EQ(time, 200.0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(l->getNextEventTime(50.0), 400.0) << "the event at 50 is the first";
}

TEST_F(SonogramEvents, EmptyShortAndUnorderedTracksAreHarmless)
{
  const struct {
    std::vector<double> times;
  } cases[] = {{{}}, {{400}}, {{600, 100, 300}}, {{NAN, 100, INFINITY}}};
  for (const auto &c : cases) {
    KeLoTrackSt *t = tagged(c.times, ramp((int)c.times.size(), 4), 4);
    auto e = view(t, &events);
    rig::render(*e);
    e->startDragging(20, 10, 0, 0, false, false);
    e->setSelectionRect(20, 10, 40, 0);
    e->endSelecting();
    e->getSelection();
    EXPECT_EQ(t->size, (int)c.times.size());
  }
  // Values that are not numbers, in columns and in (position, value) rows.
  KeLoTrackSt *odd = tagged({0, 500}, {NAN, INFINITY, -INFINITY, 1, 2, NAN, 3, INFINITY}, 4);
  rig::render(*view(odd, &events));
  _drel_guiInterfaceSono pairs = events;
  pairs.get_by_time = pairsByTime;
  pairs.get_next = pairsNext;
  pairs.get_prev = pairsPrev;
  rig::render(*view(odd, &pairs));
  // One event fills the view from its time to the range's end.
  KeLoTrackSt *one = tagged({400}, ramp(1, 4), 4);
  const juce::Image img = rig::render(*view(one, &events));
  EXPECT_EQ(img.getPixelAt(90, 25), img.getPixelAt(50, 25));
  EXPECT_NE(img.getPixelAt(90, 25), img.getPixelAt(20, 25));
}
