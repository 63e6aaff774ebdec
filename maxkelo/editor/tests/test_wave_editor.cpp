// WaveEditor on container tracks: value range, data changes, configuration,
// the pencil, the keys and the painted layers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "frame_selections.h"
#include "keloeditor/wave/wave_editor.h"
#include "keloeditor/wave/wave_editing.h"
#include "wave_fixture.h"

using wavetest::WaveTest;

namespace {

// Gives n evenly spaced values with both a and b included: ramp(11, -2, 5) rises by 0.7 per frame.
// A single value is a itself, which avoids dividing by n - 1 = 0.
std::vector<float> ramp(int n, float a, float b)
{
  std::vector<float> v((size_t)n);
  for (int i = 0; i < n; ++i)
    v[(size_t)i] = n > 1 ? a + (b - a) * i / (n - 1) : a;
  return v;
}

// Builds editors directly on tracks, without a container. At this size with a view of -1 to 1,
// pixel x is frame x and pixel y is the value 1 - y / 50, which the numbers in the tests rely on.
struct Editor : WaveTest {
  // An editor of 100 x 100 pixels over a domain of 0 to 100 ms (one pixel
  // per frame at 1000 Hz).
  std::unique_ptr<WaveEditor> show(KeLoTrackSt *t, _drelGuiInterfaceWave *table = nullptr)
  {
    auto e = std::make_unique<WaveEditor>(t, &c, table != nullptr ? table : wave, &fake, &listener);
    e->setBounds(0, 0, 100, 100);
    // The fake container lists just the editor shown last. It holds a plain pointer, so the caller
    // has to keep the returned editor alive while it is in use.
    fake.views.clear();
    fake.views.add(e.get());
    return e;
  }
  static void bounds(WaveEditor &e, double *min, double *max) { e.getViewBounds(min, max); }
};

} // namespace

TEST_F(Editor, ValueRangeFromTheData)
{
  // A constant track has no extent of its own, so it gets one unit on either side: 3 gives 2 to 4.
  // In the outlier case 100 and -100 are dropped and 1 to 3 remains.
  struct Case {
    std::vector<float> values;
    DrelTypes::autobounds_mode mode;
    double min, max;
  } cases[] = {
      {std::vector<float>(10, 3.0f), DrelTypes::autobounds_minmax, 2.0, 4.0},
      {ramp(11, -2.0f, 5.0f), DrelTypes::autobounds_minmax, -2.0, 5.0},
      // One outlier at each end is dropped.
      {{100.0f, -100.0f, 1.0f, 2.0f, 1.5f, 3.0f}, DrelTypes::autobounds_reminmax, 1.0, 3.0},
      {{-1.0f, 1.0f}, DrelTypes::autobounds_minmax, -1.0, 1.0},
  };
  for (const Case &k : cases) {
    auto e = show(track((int)k.values.size(), k.values));
    e->setViewAutoBounds(k.mode);
    double mn = 0, mx = 0;
    bounds(*e, &mn, &mx);
    EXPECT_DOUBLE_EQ(mn, k.min) << k.values.size();
    EXPECT_DOUBLE_EQ(mx, k.max) << k.values.size();
  }
  // The first view spans at least -1 to 1; the content then gives v - 1 .. v + 1.
  auto e = show(track(10, std::vector<float>(10, 3.0f)));
  double mn = 0, mx = 0;
  bounds(*e, &mn, &mx);
  // The minimum comes from the default -1 to 1 and the maximum from the content's 2 to 4.
  EXPECT_EQ(mn, -1.0);
  EXPECT_EQ(mx, 4.0);
  e->setViewBoundsToContent();
  bounds(*e, &mn, &mx);
  EXPECT_EQ(mn, 2.0);
  EXPECT_EQ(mx, 4.0);
  // An empty track keeps -1 .. 1.
  auto empty = show(track(0, {}));
  EXPECT_TRUE(empty->isEmpty());
  bounds(*empty, &mn, &mx);
  EXPECT_EQ(mn, -1.0);
  EXPECT_EQ(mx, 1.0);
}

TEST_F(Editor, IncrementalChangesOnlyWidenTheBounds)
{
  KeLoTrackSt *t = track(50, ramp(50, -0.5f, 0.5f));
  auto e = show(t);
  e->setViewAutoBounds(DrelTypes::autobounds_minmax);
  double mn = 0, mx = 0;
  bounds(*e, &mn, &mx);
  ASSERT_FLOAT_EQ((float)mn, -0.5f);
  ASSERT_FLOAT_EQ((float)mx, 0.5f);
  // The table changes the track without telling the editor, so the test reports the first changed
  // frame and the number of frames by hand.
  wave->append(t, &c, 0, 5, 2.0, 2.0);
  e->objectChanged(DrelTypes::change_values, 50, 5);
  bounds(*e, &mn, &mx);
  EXPECT_FLOAT_EQ((float)mn, -0.5f);
  EXPECT_FLOAT_EQ((float)mx, 2.0f);
  wave->append(t, &c, 0, 5, 0.0, 0.0);
  e->objectChanged(DrelTypes::change_values, 55, 5);
  bounds(*e, &mn, &mx);
  EXPECT_FLOAT_EQ((float)mx, 2.0f) << "never narrows";
  EXPECT_FALSE(e->getZoomCache().zoomCacheValid) << "reads scan until the timer rebuilds";

  // After a degenerate range the first update replaces the bounds.
  KeLoTrackSt *flat = track(10, std::vector<float>(10, 0.0f));
  auto f = show(flat);
  f->setViewAutoBounds(DrelTypes::autobounds_minmax);
  // Ten zeros have no extent, so their bounds are a placeholder and not a measured range. The new
  // frames 10 to 13 hold 3 to 4 and must set the bounds alone; widening would have kept the old
  // minimum below 3.
  wave->append(flat, &c, 0, 4, 3.0, 3.0);
  wave->interpolate(flat, &c, 0, 10, 13, 3.0, 4.0);
  f->objectChanged(DrelTypes::change_values, 10, 4);
  bounds(*f, &mn, &mx);
  EXPECT_FLOAT_EQ((float)mn, 3.0f);
  EXPECT_FLOAT_EQ((float)mx, 4.0f);
}

TEST_F(Editor, ShapesConfigurationAndLength)
{
  auto e = show(track(11, ramp(11, 0, 1)));
  EXPECT_EQ(e->getConfigAsString(), "interface wave, " + e->getBasicConfigAsString());
  double length = 0, start = 0;
  e->getOriginalLength(&length, &start);
  // Lines run from the first frame to the last, so 11 frames at 1 ms span 10 ms. Steps also give
  // the last frame its width, hence 11 below.
  EXPECT_EQ(length, 10.0);
  EXPECT_TRUE(e->setShape("steps"));
  // The return value tells whether the shape changed: false for the shape already in use, and also
  // for an unknown name, which leaves the old one in place.
  EXPECT_FALSE(e->setShape("steps"));
  EXPECT_FALSE(e->setShape("bars"));
  EXPECT_EQ(e->getShape(), "steps");
  e->getOriginalLength(&length, &start);
  EXPECT_EQ(length, 11.0) << "steps cover one more frame";
  EXPECT_TRUE(e->setShape("lines"));
  e->getOriginalLength(&length, &start);
  EXPECT_EQ(length, 10.0);
  e->setShape("zeropeaks");
  e->setLineThickness(3);
  // The short configuration names settings that differ from their defaults, so showmeans appears
  // once it is off. The whole configuration lists them even at their defaults, as the last check
  // shows.
  EXPECT_TRUE(e->getConfigAsString().endsWith(", shape zeropeaks, thickness 3"));
  e->setDrawMean(false);
  EXPECT_TRUE(e->getConfigAsString().endsWith(", thickness 3, showmeans 0"));
  EXPECT_TRUE(e->getWholeConfigAsString().endsWith(", shape zeropeaks, thickness 3, showmeans 0"));
  e->setDefaultConfig();
  EXPECT_EQ(e->getShape(), "lines");
  // A reset keeps the track's rate: 500 Hz is a step of 2 ms.
  KeLoTrackSt *slow = track(5, std::vector<float>(5, 0.0f));
  // The rate is set before the editor is built, so that the step is 1000 / 500 = 2 ms from the
  // start.
  slow->sampleRate = 500.0;
  auto s = show(slow);
  EXPECT_EQ(s->getStep(), 2.0);
  s->setDefaultConfig();
  EXPECT_EQ(s->getStep(), 2.0);
  EXPECT_TRUE(e->getWholeConfigAsString().endsWith(", shape lines, thickness 1, showmeans 1"));
}

TEST_F(Editor, PencilOnAnEmptyTrackAppendsARamp)
{
  KeLoTrackSt *t = track(0, {});
  auto e = show(t);
  // Pixel 40 is 40 ms, frame (int)(40 / 1 + 0.5) + 1 = 41 frames; y 25 is 0.5.
  e->addToLocation(40, 25, false);
  // Frames 0 to 40 are created, and the gap before the click is filled by a straight rise from 0
  // to the clicked value.
  ASSERT_EQ(t->size, 41);
  for (int i = 0; i <= 40; ++i)
    EXPECT_NEAR(value(t, i), 0.5 * i / 40.0, 1e-6) << i;
}

TEST_F(Editor, PencilStrokesWriteRampsClampedToTheView)
{
  KeLoTrackSt *a = track(101, std::vector<float>(101, 0.0f));
  KeLoTrackSt *b = track(101, std::vector<float>(101, 0.0f));
  auto ea = show(a);
  ea->addToLocation(20, 75, false);
  // The last two arguments are the offset from the press, so this stroke runs from (20, 75) to
  // (40, 25), or from -0.5 to 0.5. The second editor draws the same line from right to left. Both
  // must report the lower frame first and store the same ramp.
  ea->dragWithCommand(20, 75, 20, -50);
  EXPECT_EQ(listener.changes.back(), "set 20 40");
  auto eb = show(b);
  eb->addToLocation(40, 25, false);
  eb->dragWithCommand(40, 25, -20, 50);
  EXPECT_EQ(listener.changes.back(), "set 20 40");
  for (int i = 20; i <= 40; ++i) {
    EXPECT_FLOAT_EQ(value(a, i), value(b, i)) << i;
    EXPECT_NEAR(value(b, i), -0.5 + (i - 20) / 20.0, 1e-6) << i;
  }
  // A value drawn above the view's maximum is stored as the maximum.
  ea->addToLocation(60, -50, false);
  EXPECT_FLOAT_EQ(value(a, 60), 1.0f);
}

TEST_F(Editor, StrokePastTheEndAppendsWithoutReport)
{
  KeLoTrackSt *t = track(51, std::vector<float>(51, 0.0f));
  auto e = show(t);
  e->addToLocation(40, 50, false);
  // Drops whatever the click reported, so that the check below sees the drag alone.
  listener.changes.clear();
  e->dragWithCommand(40, 50, 30, -25);
  // (70 - 51) / 1 + 0.5 -> 19, + 1 frames ramping from the last value.
  EXPECT_EQ(t->size, 71);
  EXPECT_TRUE(listener.changes.empty());
}

namespace {
// The table holds plain function pointers, which cannot carry state, so the spy keeps what it saw
// and the function it forwards to in globals. realIncrement must be set before the spy is called.
int incrementTo = -1;
void (*realIncrement)(void *, void *, int, int, int, double) = nullptr;
void recordIncrement(void *o, void *d, int c, int from, int to, double v)
{
  incrementTo = to;
  realIncrement(o, d, c, from, to, v);
}
} // namespace

TEST_F(Editor, CommandArrowsAddPixelValuesToTheSelection)
{
  KeLoTrackSt *t = track(30, std::vector<float>(30, 0.0f));
  // The spy is a copy, so the shared table keeps its own increment. It is declared before the
  // editor that uses it and so outlives it.
  _drelGuiInterfaceWave spy = *wave;
  realIncrement = wave->increment;
  spy.increment = recordIncrement;
  auto e = show(t, &spy);
  e->setSelection({10, 20}, true);
  // Command + shift + up: 5 pixels of a 100-pixel view of -1 .. 1 is 0.1.
  EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand | rig::modShift)));
  // The selection's end is exclusive: frames 10 to 19 change and frame 20 keeps its zero.
  for (int i = 0; i < 30; ++i)
    EXPECT_NEAR(value(t, i), i >= 10 && i < 20 ? 0.1 : 0.0, 1e-6) << i;
  EXPECT_EQ(listener.changes.back(), "set 10 20");
  // After select-all the table is asked up to the last frame, not frame N.
  EXPECT_TRUE(e->keyPressed(rig::key('a', rig::modCommand)));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({0, 30}));
  EXPECT_TRUE(e->keyPressed(rig::key(juce::KeyPress::downKey, rig::modCommand)));
  // The table's range includes its last frame while the selection's does not, so an end of 30 has
  // to be passed as 29. The listener is still told 0 to 30.
  EXPECT_EQ(incrementTo, 29);
  // Without shift the step is one pixel, 2 / 100 = 0.02.
  EXPECT_NEAR(value(t, 0), -0.02, 1e-6);
  EXPECT_EQ(listener.changes.back(), "set 0 30");
}

TEST_F(Editor, ArrowKeysMoveTheSelectionEdges)
{
  auto e = show(track(101, std::vector<float>(101, 0.0f)));
  e->setSelection({98, 100}, true);
  e->keyPressed(rig::key(juce::KeyPress::rightKey));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({98, 100})) << "the end stays at N - 1";
  EXPECT_TRUE(e->isArrowKeyDown());
  ASSERT_NE(e->getArrowKeysTimer(), nullptr);
  EXPECT_TRUE(e->getArrowKeysTimer()->isTimerRunning());
  // Calling the timer by hand stands for the pause after the last arrow key. It clears the key
  // state and sends a single refresh, so the key press itself sent none.
  e->getArrowKeysTimer()->timerCallback();
  EXPECT_FALSE(e->isArrowKeyDown());
  EXPECT_EQ(listener.count("doAction refresh"), 1);

  e->setSelection({0, 10}, true);
  // Alt moves both edges together. At frame 0 the start cannot go left, so the end must stay too,
  // or the selection would shrink.
  e->keyPressed(rig::key(juce::KeyPress::leftKey, rig::modAlt));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({0, 10})) << "alt+left at 0 keeps both";
  // Shift moves the end by 5 frames, to 15. Alt then shifts both edges by 1, and control with left
  // takes the end back by 1, so each check depends on the one before.
  e->keyPressed(rig::key(juce::KeyPress::rightKey, rig::modShift));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({0, 15}));
  e->keyPressed(rig::key(juce::KeyPress::rightKey, rig::modAlt));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({1, 16}));
  e->keyPressed(rig::key(juce::KeyPress::leftKey, rig::modCtrl));
  EXPECT_EQ(e->getSelection(), juce::Array<int>({1, 15}));
  // Listed letters are used with any modifiers, others are not.
  EXPECT_TRUE(e->keyPressed(rig::key('a')));
  EXPECT_FALSE(e->keyPressed(rig::key('q', rig::modCommand)));
  EXPECT_TRUE(e->keyPressed(rig::key('c', rig::modCommand)));
  EXPECT_EQ(listener.count("copyFromView"), 1);
}

TEST_F(Editor, SelectionDragTurnsAtItsAnchor)
{
  auto e = show(track(101, std::vector<float>(101, 0.0f)));
  e->startDragging(50, 10, 0, 0, false, false);
  e->setSelectionRect(50, 10, 10, 0);
  EXPECT_EQ(e->getSelection(), juce::Array<int>({50, 60}));
  // Each offset counts from the press at 50 and not from the previous call, so after 5, -10 and
  // -20 the start is 50 - 20 = 30. The drag crosses the anchor on the way, which swaps the edge
  // that moves.
  e->setSelectionRect(50, 10, 5, 0);
  e->setSelectionRect(50, 10, -10, 0);
  e->setSelectionRect(50, 10, -20, 0);
  EXPECT_EQ(e->getSelection()[0], 30) << "the moving edge became the start";
  e->endSelecting();
  EXPECT_FALSE(e->isSelecting());
  // A click without movement leaves an empty selection and the paste cursor.
  e->startDragging(70, 10, 0, 0, false, false);
  e->endSelecting();
  EXPECT_TRUE(e->getSelection().isEmpty());
  EXPECT_EQ(e->getPasteCursorIndex(), 70);
  // A start of 12.5 ms with no length lies inside frame 12, so that one frame is selected as 12 to
  // 13 and the paste cursor goes to its start.
  e->setSelectionBounds(12.5, 0.0);
  EXPECT_EQ(e->getSelectionStart(), 12);
  EXPECT_EQ(e->getSelectionEnd(), 13);
  EXPECT_EQ(e->getPasteCursorIndex(), 12);
}

// A selection set from the times of its frames selects those frames.
TEST(WaveSelection, BoundsAtTheFramesTimesSelectThoseFrames)
{
  // Turns frames k to k + n into times and back again. A rounding error in the product of frame
  // and step must not move an edge to the neighbouring frame. The second call takes a start and a
  // length, not an end.
  EXPECT_EQ(frametest::framesMissed(
                [](int k, int n, double step, double offset) {
                  const juce::Range<double> r =
                      WaveEditing::selectionBounds(k, k + n, step, offset);
                  int start = -1, end = -1, paste = -1;
                  WaveEditing::setSelectionBounds(start, end, paste, r.getStart(), r.getLength(),
                                                  step, offset);
                  return std::make_pair((double)start, (double)end);
                },
                1 << 24), // the frames a wave selection holds
            0);
}

TEST_F(Editor, AnotherColumnInvalidatesTheCache)
{
  // Two columns are interleaved: even indices hold column 0, a constant, and odd ones hold column
  // 1, a sine, so a cache of one column would be wrong for the other.
  std::vector<float> v(400);
  for (int i = 0; i < 200; ++i) {
    v[(size_t)(2 * i)] = 0.1f;
    v[(size_t)(2 * i + 1)] = (float)std::sin(i * 0.1);
  }
  auto e = show(track(200, v, 2));
  // A full change rebuilds the cache at once, which gives the test a valid one to invalidate.
  e->objectChanged(DrelTypes::change_all, true);
  EXPECT_TRUE(e->getZoomCache().zoomCacheValid);
  e->setDataOnset(1);
  EXPECT_EQ(e->getDataOnset(), 1);
  EXPECT_FALSE(e->getZoomCache().zoomCacheValid) << "the cache held column 0";
  e->objectChanged(DrelTypes::change_all, true);
  EXPECT_TRUE(e->getZoomCache().zoomCacheValid);
}

TEST(WaveEditorGrid, StepsForRanges)
{
  // The steps follow the size of the range: 37 gives 2 and 400 gives 20. An empty range gets a
  // step of 1, since there is nothing to derive one from. The tolerance is relative, so it suits
  // small steps as well as large ones.
  struct Case {
    double range, step;
  } cases[] = {{37.0, 2.0}, {80.0, 10.0}, {0.05, 0.01}, {0.0, 1.0}, {1.0, 0.1}, {400.0, 20.0}};
  for (const Case &k : cases)
    EXPECT_NEAR(WaveEditor::gridStep(k.range), k.step, 1e-6 * k.step) << k.range; // float steps
}

TEST_F(Editor, PaintedLayers)
{
  // A wave at 0.8 over 101 frames, a selection of frames 20 to 40.
  KeLoTrackSt *t = track(101, std::vector<float>(101, 0.8f));
  auto e = show(t);
  e->setSelection({20, 40}, true);
  const juce::Image image = rig::render(*e);
  ASSERT_TRUE(rig::writePng(image, rig::outputFolder().getChildFile("wave_layers.png")));
  const juce::Image back = rig::readPng(rig::outputFolder().getChildFile("wave_layers.png"));
  // With a view of -1 to 1 the wave lies near row 10 and the zero line near row 50, far enough
  // apart to be probed separately. Column 70 is outside the selection, so its tint does not affect
  // these checks.
  const int waveY = (int)e->editorGetY(0.8), zeroY = (int)e->editorGetY(0.0);
  ASSERT_GT(zeroY - waveY, 10);
  // The line may fall on either of two rows, so the darker one counts.
  EXPECT_LT(juce::jmin(back.getPixelAt(70, waveY - 1).getBrightness(),
                       back.getPixelAt(70, waveY).getBrightness()),
            0.8f)
      << "the wave";
  // The zero line, faint on white.
  const juce::Colour zero = back.getPixelAt(70, zeroY), plain = back.getPixelAt(70, zeroY + 10);
  EXPECT_LT(zero.getBrightness(), plain.getBrightness());
  // The selection tints its frames only.
  EXPECT_NE(back.getPixelAt(30, zeroY + 10), plain);
  EXPECT_EQ(back.getPixelAt(45, zeroY + 10), plain);
}

TEST_F(Editor, AResizedViewIsDrawnAgainNotOnlyScaled)
{
  KeLoTrackSt *t = track(101, ramp(101, -0.9f, 0.9f));
  auto e = show(t);
  (void)rig::render(*e);
  e->setBounds(0, 0, 100, 160);
  (void)rig::render(*e); // may only scale the old image
  // The second render after the resize must be a real redraw, so it is the one that gets compared.
  const juce::Image resized = rig::render(*e);
  // This editor gets its final size before its first render, so it has no older image to scale and
  // serves as the reference for a pixel by pixel comparison.
  auto fresh = show(t);
  fresh->setBounds(0, 0, 100, 160);
  const juce::Image direct = rig::render(*fresh);
  int differing = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 100; ++x)
      differing += resized.getPixelAt(x, y) != direct.getPixelAt(x, y) ? 1 : 0;
  EXPECT_EQ(differing, 0);
}
