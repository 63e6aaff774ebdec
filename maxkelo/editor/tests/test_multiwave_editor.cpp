// MultiwaveEditor on container tracks: shown columns, colours, bounds and
// bands, coordinates, data changes, editing, the inner editor and the
// painted bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "keloeditor/wave/multiwave_editor.h"
#include "keloeditor/wave/wave_editor.h"
#include "keloeditor/wave/wave_factories.h"
#include "testing/python.h"
#include "wave_fixture.h"

using wavetest::WaveTest;

namespace {

// A container that builds inner editors with the real factories.
struct BuildingContainer : rig::FakeContainer {
  DrelEditor *createEditor(void *track, void *data, _drel_guiInterface *table) override
  {
    return waveEditorFactory(track, data, table, this, drelListener);
  }
};

struct Multi : WaveTest {
  void SetUp() override
  {
    WaveTest::SetUp();
    building.drelListener = &listener;
    building.foremost = -1; // no foremost frame around the views
    building.domainMin = 0.0;
    building.domainMax = 100.0;
  }
  // Frames of `columns` columns, column c holding `value(c, i)`.
  template <class F> KeLoTrackSt *columnsTrack(int frames, int columns, F value, int ring = 0)
  {
    std::vector<float> v((size_t)frames * (size_t)columns);
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < columns; ++c)
        v[(size_t)i * (size_t)columns + (size_t)c] = value(c, i);
    return track(frames, v, columns, 4096, ring);
  }
  std::unique_ptr<MultiwaveEditor> show(KeLoTrackSt *t, int w = 100, int h = 100,
                                        _drelGuiInterfaceMultiwave *table = nullptr)
  {
    auto e = std::make_unique<MultiwaveEditor>(t, &c, table != nullptr ? table : multi, &building,
                                               &listener);
    e->setBounds(0, 0, w, h);
    building.views.clear();
    building.views.add(e.get());
    return e;
  }
  juce::Image paint(MultiwaveEditor &e)
  {
    e.objectChanged(DrelTypes::change_all, true);
    return rig::render(e);
  }
  static bool ink(const juce::Image &im, int x, int y)
  {
    return im.getPixelAt(x, y).getBrightness() < 0.9f;
  }
  BuildingContainer building;
};

juce::Array<int> shown(MultiwaveEditor &e)
{
  return e.getVisibleColumnIndexes();
}

// The view painted into its own image (bands written straight into it) and
// drawn again through a Graphics of another image (bands filled as paths):
// the largest channel difference, the pixels that differ, and the inked
// pixels of each.
struct FillComparison {
  int width = 0, height = 0, worst = 0, differing = 0, inkedDirect = 0, inkedPath = 0;
};

FillComparison compareWithPathFill(MultiwaveEditor &e)
{
  e.objectChanged(DrelTypes::change_all, true);
  (void)rig::render(e);
  const juce::Image &direct = e.getBackgroundImage();
  FillComparison r;
  r.width = direct.getWidth();
  r.height = direct.getHeight();
  juce::Image path(juce::Image::ARGB, r.width, r.height, true);
  {
    juce::Graphics g(path);
    e.exportAsPostScript(g);
  }
  const juce::Image::BitmapData a(direct, juce::Image::BitmapData::readOnly);
  const juce::Image::BitmapData b(path, juce::Image::BitmapData::readOnly);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const juce::uint8 *p = a.getPixelPointer(x, y), *q = b.getPixelPointer(x, y);
      int d = 0;
      for (int ch = 0; ch < 4; ++ch)
        d = std::max(d, std::abs((int)p[ch] - (int)q[ch]));
      r.worst = std::max(r.worst, d);
      r.differing += d > 0 ? 1 : 0;
      r.inkedDirect += p[3] > 0 ? 1 : 0;
      r.inkedPath += q[3] > 0 ? 1 : 0;
    }
  return r;
}

} // namespace

TEST_F(Multi, ShownColumns)
{
  struct Case {
    int columns;
    juce::Array<int> expected;
  } cases[] = {{4, {2}}, {6, {5, 2}}};
  for (const Case &k : cases) {
    auto e = show(columnsTrack(5, k.columns, [](int, int) { return 0.0f; }));
    e->setVisibleColumnIndexes(false, {5, 2, 2, -1});
    EXPECT_EQ(shown(*e), k.expected) << k.columns;
    EXPECT_FALSE(e->areAllColumnsVisible());
    // A list without a valid entry leaves the shown columns.
    e->setVisibleColumnIndexes(false, {9, -3});
    EXPECT_EQ(shown(*e), k.expected);
    e->setDefaultConfig();
    EXPECT_EQ(shown(*e).size(), k.columns);
    EXPECT_EQ(e->getStep(), 1.0) << "the track's 1000 Hz";
    EXPECT_EQ(e->getVisibleIndexesAsString(), k.columns == 4 ? "0 1 2 3" : "0 1 2 3 4 5");
  }
  // A reset keeps the track's rate: 500 Hz is a step of 2 ms.
  KeLoTrackSt *slow = columnsTrack(5, 2, [](int, int) { return 0.0f; });
  slow->sampleRate = 500.0;
  auto s = show(slow);
  EXPECT_EQ(s->getStep(), 2.0);
  s->setDefaultConfig();
  EXPECT_EQ(s->getStep(), 2.0);
}

TEST_F(Multi, ForeshadeAlphas)
{
  KeLoTrackSt *t = columnsTrack(5, 4, [](int, int) { return 0.0f; });
  auto e = show(t);
  e->setColorMode("foreshades");
  const float expected[] = {1.0f, 0.775f, 0.55f, 0.325f};
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(e->getWaveColor(t, i).getFloatAlpha(), expected[i], 0.005f) << i;
  e->setWeights({0.0, 1.0});
  EXPECT_NEAR(e->getWaveColor(t, 0).getFloatAlpha(), 0.03f, 0.005f);
  EXPECT_NEAR(e->getWaveColor(t, 1).getFloatAlpha(), 1.0f, 0.005f);
  EXPECT_NEAR(e->getWaveColor(t, 3).getFloatAlpha(), 0.03f, 0.005f);
  EXPECT_EQ(e->getColorMode(), "foreshades");
  e->setColorMode("nonsense");
  EXPECT_EQ(e->getColorMode(), "foreshades");
  // Superposed, every wave but the foremost takes the view opacity.
  e->setColorMode("fgcolor");
  e->setViewLayout("superposed");
  e->setViewOpacity(0.5f);
  e->setViewForemost(2);
  EXPECT_FLOAT_EQ(e->getWaveColor(t, 2).getFloatAlpha(), 1.0f);
  EXPECT_NEAR(e->getWaveColor(t, 0).getFloatAlpha(), 0.5f, 0.005f);
}

TEST_F(Multi, RainbowHuesOnThePaintedBands)
{
  // Four columns at 0.5 in (-1, 1) drawn as steps: solid bars from the value
  // to each band's bottom; their hue read back by Python's colorsys.
  KeLoTrackSt *t = columnsTrack(101, 4, [](int, int) { return 0.5f; });
  auto e = show(t, 101, 200);
  e->setColorMode("rainbow");
  e->setShape("steps");
  EXPECT_NEAR(e->getWaveColor(t, 1).getFloatAlpha(), 0.9f, 0.002f);
  const juce::Image im = paint(*e);
  std::vector<float> rgb;
  for (int p = 0; p < 4; ++p) {
    const juce::Colour c = im.getPixelAt(50, p * 50 + 40);
    rgb.insert(rgb.end(), {(float)c.getRed(), (float)c.getGreen(), (float)c.getBlue()});
  }
  const std::vector<double> hues =
      tavotest::numpy("import colorsys\n"
                      "out = [colorsys.rgb_to_hsv(*(c / 255.0))[0] for c in ins[0].reshape(-1, 3)]",
                      {rgb});
  ASSERT_EQ(hues.size(), 4u);
  const double expected[] = {1.0, 0.75, 0.5, 0.25};
  for (int p = 0; p < 4; ++p) {
    const double h = std::fmod(hues[(size_t)p] - expected[p] + 1.5, 1.0) - 0.5;
    EXPECT_NEAR(h, 0.0, 0.01) << p;
  }
}

TEST_F(Multi, EmptyTrack)
{
  auto e = show(columnsTrack(0, 3, [](int, int) { return 0.0f; }));
  EXPECT_TRUE(e->isEmpty());
  double length = 0, start = 0, mn = 0, mx = 0;
  e->getOriginalLength(&length, &start);
  EXPECT_EQ(length, 1.0);
  e->getViewBounds(&mn, &mx);
  EXPECT_EQ(mn, -1.0);
  EXPECT_EQ(mx, 1.0);
  e->objectChanged(DrelTypes::change_all, true);
  (void)rig::render(*e);
}

TEST_F(Multi, BandsAndCoordinates)
{
  KeLoTrackSt *t = columnsTrack(101, 2, [](int, int) { return 0.0f; });
  auto e = show(t);
  int start = 0, size = 0;
  e->getWavePixelRange(0, &start, &size);
  EXPECT_EQ(juce::Point<int>(start, size), juce::Point<int>(0, 50));
  e->getWavePixelRange(1, &start, &size);
  EXPECT_EQ(juce::Point<int>(start, size), juce::Point<int>(50, 50));
  EXPECT_EQ(e->editorGetY(0.0), 25.0);
  e->setViewForemost(1);
  EXPECT_EQ(e->editorGetY(0.0), 75.0);
  EXPECT_EQ(e->getWaveIndexAtPoint(10, 60), 1);
  EXPECT_EQ(e->getWaveIndexAtPoint(10, 20), 0);

  building.vertical = true;
  KeLoTrackSt *three = columnsTrack(101, 3, [](int, int) { return 0.0f; });
  auto v = show(three, 90, 100);
  v->getWavePixelRange(0, &start, &size);
  EXPECT_EQ(juce::Point<int>(start, size), juce::Point<int>(60, 30));
  EXPECT_EQ(v->getWaveIndexAtPoint(10, 50), 2);
}

TEST_F(Multi, ValueZoomAndScroll)
{
  KeLoTrackSt *t = columnsTrack(11, 1, [](int, int) { return 0.5f; });
  auto e = show(t);
  const DrelUtilities::MinMaxMeanValues &b = e->getColumnViewBounds();
  e->setViewBounds({0.0, 1.0});
  EXPECT_TRUE(e->incrementViewBounds(10));
  EXPECT_NEAR(b.minValues[0], -0.1, 1e-12);
  EXPECT_NEAR(b.maxValues[0], 1.1, 1e-12);
  e->setViewBounds({0.0, 1.0});
  EXPECT_TRUE(e->scrollViewBounds(10));
  EXPECT_NEAR(b.minValues[0], -0.1, 1e-12);
  EXPECT_NEAR(b.maxValues[0], 0.9, 1e-12);
  EXPECT_TRUE(e->setViewBounds(-2.0, 2.0));
  EXPECT_FALSE(e->setViewBounds(-2.0, 2.0));
}

TEST_F(Multi, ConstantTrackBounds)
{
  auto e = show(columnsTrack(20, 2, [](int, int) { return 4.0f; }));
  e->setViewBoundsToContent();
  double mn = 0, mx = 0;
  e->getViewBounds(&mn, &mx);
  EXPECT_EQ(mn, 3.0);
  EXPECT_EQ(mx, 5.0);
}

TEST_F(Multi, IncrementalBoundsWidenAndModesThatComputeNothingLeaveThem)
{
  KeLoTrackSt *t =
      columnsTrack(20, 2, [](int c, int i) { return (float)(c + 1) * (i % 3) * 0.1f; });
  auto e = show(t);
  e->setViewAutoBounds(DrelTypes::autobounds_minmax);
  multi->append(t, &c, 0, 2, 5.0, 5.0);
  e->objectChanged(DrelTypes::change_values, 20, 2);
  double mn = 0, mx = 0;
  e->getViewBounds(&mn, &mx);
  EXPECT_FLOAT_EQ((float)mx, 5.0f);
  EXPECT_FLOAT_EQ((float)e->getViewBounds()[1], 5.0f) << "column 0 widened";
  multi->append(t, &c, 0, 2, 1.0, 1.0);
  e->objectChanged(DrelTypes::change_values, 22, 2);
  e->getViewBounds(&mn, &mx);
  EXPECT_FLOAT_EQ((float)mx, 5.0f) << "never narrows";

  // Mean-and-deviation bounds compute no column here: the bounds stay.
  KeLoTrackSt *flat = columnsTrack(10, 1, [](int, int) { return 0.0f; });
  auto f = show(flat);
  f->setViewAutoBounds(DrelTypes::autobounds_meanstddev);
  double a = 0, b = 0;
  f->getViewBounds(&a, &b);
  multi->append(flat, &c, 0, 3, 7.0, 7.0);
  f->objectChanged(DrelTypes::change_values, 10, 3);
  f->getViewBounds(&mn, &mx);
  EXPECT_EQ(mn, a);
  EXPECT_EQ(mx, b);
  EXPECT_LT(std::fabs(mx), 1000.0);

  // Min-max bounds of a track without frames compute no column either.
  auto g = show(columnsTrack(0, 2, [](int, int) { return 0.0f; }));
  g->setViewAutoBounds(DrelTypes::autobounds_minmax);
  g->getViewBounds(&a, &b);
  g->objectChanged(DrelTypes::change_values, 0, 0);
  g->getViewBounds(&mn, &mx);
  EXPECT_EQ(mn, a);
  EXPECT_EQ(mx, b);
  EXPECT_LT(std::fabs(mx), 1000.0);
}

namespace {
int multiIncrementTo = -1;
void (*multiRealIncrement)(void *, void *, int, int, int, double) = nullptr;
void recordMultiIncrement(void *o, void *d, int c, int from, int to, double v)
{
  multiIncrementTo = to;
  multiRealIncrement(o, d, c, from, to, v);
}
} // namespace

TEST_F(Multi, KeysEditTheForemostWave)
{
  KeLoTrackSt *t = columnsTrack(40, 2, [](int, int) { return 0.0f; });
  _drelGuiInterfaceMultiwave spy = *multi;
  multiRealIncrement = multi->increment;
  spy.increment = recordMultiIncrement;
  auto e = show(t, 100, 100, &spy);
  e->setViewBounds(-1.0, 1.0);
  // Down arrow makes the next wave foremost; command + up adds a pixel's
  // value to it over the selection (bands of 50 pixels over 2).
  EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::downKey)));
  EXPECT_EQ(e->getForemostIndex(), 1);
  EXPECT_TRUE(e->keyPressed(rig::key('a', rig::modCommand)));
  EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand | rig::modShift)));
  EXPECT_EQ(multiIncrementTo, 39) << "select-all ends before frame N";
  EXPECT_NEAR(value(t, 0, 1), 5 * 2.0 / 50, 1e-6);
  EXPECT_NEAR(value(t, 39, 1), 5 * 2.0 / 50, 1e-6);
  EXPECT_EQ(value(t, 0, 0), 0.0f);
  EXPECT_EQ(listener.changes.back(), "set 1 0 40");
  // Right arrow at the last frame keeps the end at N - 1.
  e->setSelection({30, 39}, true);
  e->keyPressed(rig::key(juce::KeyPress::rightKey));
  EXPECT_EQ(e->getSelectionEnd(), 39);
  EXPECT_TRUE(e->isArrowKeyDown());
  e->setSelection({0, 5}, true);
  e->keyPressed(rig::key(juce::KeyPress::leftKey, rig::modAlt));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({0, 5}));
  for (int k = 0; k < 4; ++k)
    e->keyPressed(rig::key(juce::KeyPress::leftKey, rig::modCtrl));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({0, 1})) << "never shorter than a frame";
  EXPECT_FALSE(e->keyPressed(rig::key('q')));
}

TEST_F(Multi, PencilOnAnEmptyTrackAndPastTheEnd)
{
  KeLoTrackSt *t = columnsTrack(0, 2, [](int, int) { return 0.0f; });
  auto e = show(t);
  // Band of column 1 is y 50 to 100 over (-1, 1): y 62.5 is 0.5.
  e->addToLocation(30, 62, false);
  EXPECT_EQ(e->getForemostIndex(), 1);
  ASSERT_EQ(t->size, 31);
  const double v = value(t, 30, 1);
  EXPECT_NEAR(v, -1.0 + (100 - 62) / 25.0, 1e-6);
  EXPECT_NEAR(value(t, 15, 1), v / 2, 1e-6);
  EXPECT_EQ(value(t, 15, 0), 0.0f);
  // Inside the data: a ramp, clamped to the view, reported.
  e->addToLocation(10, 55, false);
  e->dragWithCommand(10, 55, 10, 55);
  EXPECT_EQ(listener.changes.back(), "set 1 10 20");
  EXPECT_FLOAT_EQ(value(t, 20, 1), -1.0f) << "below the view's minimum";
  // Past the last frame: frames are appended.
  e->dragWithCommand(20, 95, 20, 0);
  EXPECT_EQ(t->size, 41);
}

TEST_F(Multi, CommandDoubleClickOpensAnInnerEditor)
{
  KeLoTrackSt *t = columnsTrack(50, 3, [](int c, int i) { return (float)(c * 0.1 + i * 0.01); });
  auto e = show(t, 100, 90);
  e->doubleClick(10, 50, false, false);
  EXPECT_EQ(e->getInnerEditor(), nullptr);
  e->doubleClick(10, 50, true, false);
  DrelEditor *inner = e->getInnerEditor();
  ASSERT_NE(inner, nullptr);
  auto *wave = dynamic_cast<WaveEditor *>(inner);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->getDataOnset(), 1);
  ASSERT_NE(e->getInnerEditorHeader(), nullptr);
  EXPECT_EQ(e->getInnerEditorHeader()->getBounds(), juce::Rectangle<int>(0, 0, 100, 15));
  EXPECT_EQ(inner->getBounds(), juce::Rectangle<int>(0, 15, 100, 75));
  EXPECT_EQ(inner->getParentEditor(), e.get());
  // Data changes go to the inner editor while it is open.
  e->objectChanged(DrelTypes::change_values, true);
  e->closeInnerEditor();
  EXPECT_EQ(e->getInnerEditor(), nullptr);
  EXPECT_EQ(e->getInnerEditorHeader(), nullptr);
}

TEST_F(Multi, PaintedBandsFramesAndZeroLines)
{
  // Four bands; columns 1 and 2 straddle 0, columns 0 and 3 do not.
  KeLoTrackSt *t = columnsTrack(
      101, 4, [](int c, int i) { return c == 1 || c == 2 ? (float)std::sin(i * 0.3) : 2.0f; });
  auto e = show(t, 101, 200);
  e->setViewAutoBounds(DrelTypes::autobounds_minmax);
  const juce::Image im = paint(*e);
  ASSERT_TRUE(rig::writePng(im, rig::outputFolder().getChildFile("multiwave_bands.png")));
  const juce::Image back = rig::readPng(rig::outputFolder().getChildFile("multiwave_bands.png"));
  // Frames: the top row of bands 1 and 3 is tinted, of 0 and 2 not.
  const juce::Colour white = juce::Colours::white;
  EXPECT_EQ(back.getPixelAt(3, 0), white);
  EXPECT_NE(back.getPixelAt(3, 50), white);
  EXPECT_EQ(back.getPixelAt(3, 100), white);
  EXPECT_NE(back.getPixelAt(3, 150), white);
  // Zero lines only in the bands whose bounds straddle 0; at x 5 the sine
  // is near its maximum, so the zero row shows the line alone.
  const juce::Array<double> b = e->getViewBounds();
  for (int p = 0; p < 4; ++p) {
    const double lo = b[2 * p], hi = b[2 * p + 1];
    const bool straddles = lo < 0 && hi > 0;
    ASSERT_EQ(straddles, p == 1 || p == 2) << p;
    if (straddles) {
      EXPECT_NE(back.getPixelAt(5, 50 * p + (int)(50 - 50 * (0 - lo) / (hi - lo) + 0.5)), white)
          << p;
    }
  }
  EXPECT_EQ(back.getPixelAt(5, 25), white);
  EXPECT_EQ(back.getPixelAt(5, 175), white);
}

TEST_F(Multi, ProgressVeilsTheUnprocessedPart)
{
  KeLoTrackSt *t = columnsTrack(100, 1, [](int, int) { return 0.0f; });
  auto e = show(t);
  building.domainMax = 100.0;
  e->setProgressMode(0);
  e->setProgress(0.5);
  const juce::Image im = paint(*e);
  const juce::Colour veil = im.getPixelAt(75, 10), clear = im.getPixelAt(25, 10);
  EXPECT_EQ(clear, juce::Colours::white);
  EXPECT_NE(veil, juce::Colours::white);
  const juce::Colour expected =
      juce::Colours::white.overlaidWith(e->getProgressColor().withAlpha(0.7f));
  EXPECT_NEAR(veil.getRed(), expected.getRed(), 2);
  EXPECT_NEAR(veil.getGreen(), expected.getGreen(), 2);
  EXPECT_NEAR(veil.getBlue(), expected.getBlue(), 2);
  EXPECT_EQ(im.getPixelAt(49, 10), juce::Colours::white);
  EXPECT_NE(im.getPixelAt(51, 10), juce::Colours::white);
}

TEST_F(Multi, MirroredViewsDrawAtEveryZoom)
{
  for (const char *shape : {"lines", "points", "steps", "envelope", "peaks"})
    for (int frames : {51, 1001}) { // per-frame drawing, then the pixel-column walk
      SCOPED_TRACE(shape);
      KeLoTrackSt *t =
          columnsTrack(frames, 1, [frames](int, int i) { return i < frames / 4 ? 0.9f : -0.9f; });
      auto e = show(t);
      building.domainMax = frames - 1;
      e->setViewBounds(-1.0, 1.0);
      e->setShape(shape);
      e->setInversed(true);
      const juce::Image im = paint(*e);
      // Bars at 0.5 frames per pixel may leave every other pixel column empty.
      auto near = [&im](int x, int y) {
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy)
            if (ink(im, x + dx, y + dy))
              return true;
        return false;
      };
      // The first quarter of the frames lies at the far (right) end.
      EXPECT_TRUE(near(90, 5)) << frames;
      EXPECT_TRUE(near(30, 95)) << frames;
      EXPECT_FALSE(ink(im, 30, 5)) << frames;
    }
}

TEST_F(Multi, RingTrackDrawsTheOldestFrameFirst)
{
  // A ring keeping 150 of 190 written frames in 170 storage frames: frame 0
  // is written frame 40, the only high one.
  KeLoTrackSt *t = track(0, {}, 1, 150, 20);
  std::vector<float> written(190, -0.9f);
  written[40] = 0.9f;
  keloTrack_ringAppend(t, nullptr, written.data(), 1, 190, 0);
  keloTrack_changedSilently(t);
  ASSERT_EQ(t->size, 150);
  int head = 0, storage = 0, ring = 0;
  double off = 0;
  multi->get_ring(t, &c, &head, &storage, &ring, &off);
  ASSERT_GT(head, 0) << "the ring wrapped";
  building.domainMax = 149.0;
  auto e = show(t, 150, 100);
  e->setViewBounds(-1.0, 1.0);
  e->setShape("steps");
  const juce::Image im = paint(*e);
  EXPECT_TRUE(ink(im, 0, 10));
  EXPECT_FALSE(ink(im, 1, 10));
  EXPECT_FALSE(ink(im, 50, 10));
  EXPECT_TRUE(ink(im, 50, 98));
}

TEST_F(Multi, Configuration)
{
  auto e = show(columnsTrack(5, 3, [](int, int) { return 0.0f; }));
  EXPECT_EQ(e->getConfigAsString(), "interface multiwave, " + e->getBasicConfigAsString());
  e->setShape("peaks");
  e->setViewLayout("superposed");
  e->setDrawNames(true);
  e->setVisibleColumnIndexes(false, {2, 0});
  EXPECT_TRUE(e->getConfigAsString().endsWith(
      ", shape peaks, layout superposed, showcolnames 1, visibleindices 2 0"));
  EXPECT_TRUE(e->getWholeConfigAsString().contains(", colormode fgcolor, showcolnames 1"));
  EXPECT_FALSE(e->setShape("peaks"));
  EXPECT_TRUE(e->setShape("bogus"));
  EXPECT_EQ(e->getShape(), "lines");
}

TEST_F(Multi, AResizedViewIsDrawnAgainNotOnlyScaled)
{
  KeLoTrackSt *t =
      columnsTrack(101, 2, [](int c, int i) { return (c ? -0.009f : 0.009f) * (float)(i - 50); });
  auto e = show(t);
  e->setViewBounds(-1.0, 1.0);
  (void)paint(*e);
  e->setBounds(0, 0, 100, 160);
  (void)rig::render(*e); // may only scale the old image
  const juce::Image resized = rig::render(*e);
  auto fresh = show(t, 100, 160);
  fresh->setViewBounds(-1.0, 1.0);
  const juce::Image direct = paint(*fresh);
  int differing = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 100; ++x)
      differing += resized.getPixelAt(x, y) != direct.getPixelAt(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

TEST_F(Multi, SteadyRefreshesRedrawIntoTheSameImage)
{
  // Refreshes of a view whose size stays: the background image is drawn
  // again in place, never copied or made anew.
  KeLoTrackSt *t = columnsTrack(300, 3, [](int c, int i) { return 0.3f * (float)((i + c) % 7); });
  auto e = show(t, 120, 90);
  (void)paint(*e);
  const juce::Image::BitmapData first(e->getBackgroundImage(), juce::Image::BitmapData::readOnly);
  for (int k = 0; k < 3; ++k) {
    (void)paint(*e);
    const juce::Image::BitmapData now(e->getBackgroundImage(), juce::Image::BitmapData::readOnly);
    EXPECT_EQ(now.data, first.data) << k;
  }
  // A resize of 3 pixels or more stretches the old pixels once, then draws anew.
  e->setBounds(0, 0, 160, 90);
  (void)rig::render(*e);
  const juce::Image again = rig::render(*e);
  EXPECT_EQ(e->getBackgroundImage().getWidth(), 160);
  EXPECT_EQ(again.getWidth(), 160);
}

TEST_F(Multi, ARedrawnStackedViewKeepsNothingOfItsOldWaves)
{
  // A stacked view's image is transparent but for its waves; drawn again
  // over other values, and drawn over a coloured ground, it matches a view
  // that drew those values first.
  building.layout = DrelTypes::layout_superposed;
  auto values = [](float a) {
    return [a](int c, int i) { return a * (float)std::sin(0.07 * (i + 13 * c)); };
  };
  auto over = [](DrelEditor &e) {
    juce::Image im(juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    im.clear(im.getBounds(), juce::Colours::yellow);
    juce::Graphics g(im);
    e.paintEntireComponent(g, true);
    return im;
  };
  KeLoTrackSt *t = columnsTrack(400, 3, values(0.9f));
  auto e = show(t, 200, 150);
  e->setViewBounds(-1.0, 1.0);
  (void)paint(*e);
  (void)over(*e);
  KeLoTrackSt *u = columnsTrack(400, 3, values(-0.3f));
  std::copy(u->mxData, u->mxData + 400 * 3, t->mxData);
  e->objectChanged(DrelTypes::change_all, true);
  const juce::Image redrawn = over(*e);
  auto fresh = show(u, 200, 150);
  fresh->setViewBounds(-1.0, 1.0);
  fresh->objectChanged(DrelTypes::change_all, true);
  const juce::Image direct = over(*fresh);
  int differing = 0, inked = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x) {
      differing += redrawn.getPixelAt(x, y) != direct.getPixelAt(x, y) ? 1 : 0;
      inked += direct.getPixelAt(x, y) != juce::Colours::yellow ? 1 : 0;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 200);
}

TEST_F(Multi, BandFillsWrittenIntoTheViewImageMatchTheirPathFill)
{
  // Zoomed out (several frames per pixel) a band is a min/max span per pixel
  // column, written straight into the view's image across a horizontal view;
  // drawn through a Graphics of another image, the same view fills it as a
  // path. The two agree to a few levels, in both orientations, opaque or not.
  const struct {
    bool vertical;
    int frames;
    juce::Colour colour;
  } cases[] = {
      {false, 1000, juce::Colours::darkblue},
      {false, 700, juce::Colours::orange.withAlpha(0.55f)},
      {true, 1000, juce::Colours::darkgreen},
      {true, 900, juce::Colours::purple.withAlpha(0.7f)},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << k.vertical << " " << k.frames);
    building.vertical = k.vertical;
    building.domainMax = k.frames - 1.0;
    KeLoTrackSt *t = columnsTrack(k.frames, 3, [](int c, int i) {
      return (float)(0.6 * std::sin(0.013 * i * (c + 1)) + 0.3 * ((i * 7 + c) % 11) / 11.0);
    });
    auto e = show(t, 150, 120);
    ASSERT_TRUE(e->setForegroundColor(k.colour));
    const FillComparison r = compareWithPathFill(*e);
    ASSERT_EQ(r.width, 150);
    ASSERT_EQ(r.height, 120);
    const int worst = r.worst, differing = r.differing, inked = r.inkedPath;
    EXPECT_LE(worst, 4);
    EXPECT_LT(differing, 150 * 120 / 10);
    EXPECT_GT(inked, 150 * 120 / 5);
  }
}

TEST_F(Multi, BandFillsOverHostileValuesStayInsideTheirBands)
{
  // A ring whose frames hold NaN, infinities and values far beyond the
  // bounds: written straight into the view's image, the bands stay inside
  // the image (the sanitizers check the writes) and agree with their path
  // fill, which skips the same frames.
  const float nan = std::numeric_limits<float>::quiet_NaN(),
              inf = std::numeric_limits<float>::infinity();
  const float hostile[] = {nan, inf, -inf, 1e30f, -1e30f, 3e38f, -3e38f};
  const struct {
    int frames, ring;
    juce::Colour colour;
  } cases[] = {
      {1000, 0, juce::Colours::darkblue},
      {1200, 1500, juce::Colours::orange.withAlpha(0.55f)},
      {120, 200, juce::Colours::darkgreen},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << k.frames << " " << k.ring);
    building.vertical = false;
    building.domainMax = k.frames - 1.0;
    KeLoTrackSt *t = columnsTrack(
        k.frames, 3,
        [&](int c, int i) {
          if ((i + 5 * c) % 13 == 0)
            return hostile[(size_t)(i / 13 + c) % 7];
          return (float)(0.6 * std::sin(0.013 * i * (c + 1)));
        },
        k.ring);
    auto e = show(t, 150, 120);
    ASSERT_TRUE(e->setForegroundColor(k.colour));
    const FillComparison r = compareWithPathFill(*e);
    ASSERT_EQ(r.width, 150);
    ASSERT_EQ(r.height, 120);
    const int worst = r.worst, differing = r.differing, inked = r.inkedDirect;
    EXPECT_LE(worst, 4);
    EXPECT_LT(differing, 150 * 120 / 10);
    EXPECT_GT(inked, 150 * 120 / 10);
  }
}
