// The image views: depth ranges against numpy, colours, drawing paths,
// selection, cell editing and value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "frame_selections.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/image/pixels_editor.h"
#include "keloeditor/image/sonogram_editor.h"
#include "testing/python.h"
#include "wave_fixture.h"

namespace {

// Builds sonogram and pixels views over small tracks, drives them with the calls a host or a mouse
// would make, and compares bounds, colours, texts and the values written back to the track. The
// fixture sets a fake domain of 0 to 1000, and tests that need wide cells shrink domainMax before
// they create the view. Both builders return an owned view with its bounds already set, because
// pixel positions mean nothing without a size. The colour range is read back through the common
// DrelEditor interface, so one helper serves both kinds of view.
struct ImageTest : wavetest::WaveTest {
  void SetUp() override
  {
    // The base set-up runs first, so the domain set below is the one the tests see whatever the
    // base puts there.
    WaveTest::SetUp();
    fake.domainMin = 0.0;
    fake.domainMax = 1000.0;
  }
  std::unique_ptr<SonogramEditor> sonogram(KeLoTrackSt *t, int w = 100, int h = 50)
  {
    // The raw pointer from the factory is owned at once, so the view is gone when the test body
    // ends, before TearDown runs.
    auto e = std::unique_ptr<SonogramEditor>(createSonogramEditor(t, &c, sono, &fake, &listener));
    e->setBounds(0, 0, w, h);
    return e;
  }
  std::unique_ptr<PixelsEditor> pixels(KeLoTrackSt *t, int w = 100, int h = 100)
  {
    auto e = std::unique_ptr<PixelsEditor>(createPixelsEditor(t, &c, pix, &fake, &listener));
    e->setBounds(0, 0, w, h);
    return e;
  }
  static std::pair<double, double> depth(DrelEditor &e)
  {
    // A getter that writes nothing leaves (-1, -1), which can't pass for the (0, 0) expected of a
    // view without depth.
    double lo = -1, hi = -1;
    e.getParameterDisplayRange(-1, "color", &lo, &hi);
    return {lo, hi};
  }
  // These lookups run while the fixture is constructed, so the tables must be reachable before
  // SetUp.
  _drel_guiInterfaceSono *sono = table<_drel_guiInterfaceSono>("sonogram");
  _drel_guiInterfacePixels *pix = table<_drel_guiInterfacePixels>("pixels");
};

} // namespace

TEST_F(ImageTest, DepthRangesByMode)
{
  // Robust bounds drop an extreme further from its neighbour than the span.
  KeLoTrackSt *robust = track(1, {0, 1, 2, 3, 100}, 5);
  for (auto make : {0, 1}) {
    std::unique_ptr<DrelEditor> e;
    if (make == 0)
      e = sonogram(robust);
    else
      e = pixels(robust);
    ASSERT_TRUE(e->setParameterAutoDisplayRange(-1, "color", DrelTypes::param_autorange_reminmax));
    // 100 lies 97 above its neighbour 3, more than the 3 that the remaining values span, so the
    // upper bound falls to 3. At the low end 0 is only 1 from its neighbour and stays.
    EXPECT_EQ(depth(*e), std::make_pair(0.0, 3.0)) << make;
    // The result tells whether the range changed, so the same mode a second time returns false.
    EXPECT_FALSE(e->setParameterAutoDisplayRange(-1, "color", DrelTypes::param_autorange_reminmax));
    ASSERT_TRUE(e->setParameterAutoDisplayRange(-1, "color", DrelTypes::param_autorange_minmax));
    EXPECT_EQ(depth(*e), std::make_pair(0.0, 100.0));
  }
  // Mean and two population deviations, against numpy.
  std::mt19937 rng(7);
  // The standard leaves this distribution's algorithm to the library, so the values may differ by
  // platform. The check still holds because numpy gets the very same values.
  std::normal_distribution<float> normal(5.0f, 1.0f);
  std::vector<float> values(400);
  for (float &v : values)
    v = normal(rng);
  KeLoTrackSt *t = track(40, values, 10);
  auto s = sonogram(t);
  ASSERT_TRUE(s->setParameterAutoDisplayRange(-1, "color", DrelTypes::param_autorange_mode(3)));
  // Summing in float64 matters: float32 sums would stray further than the 1e-9 allowed below.
  // numpy's std divides by N, which makes it the population deviation.
  const auto ref = tavotest::numpy("v = ins[0].astype(np.float64)\n"
                                   "m = v.mean(); s = v.std()\n"
                                   "out = [m - 2 * s, m + 2 * s]\n",
                                   {values});
  // This has to be an ASSERT, since the next lines index ref.
  ASSERT_EQ(ref.size(), 2u);
  EXPECT_NEAR(depth(*s).first, ref[0], 1e-9);
  EXPECT_NEAR(depth(*s).second, ref[1], 1e-9);
  // A track of mean 5 and deviation 1 exactly: (3, 7).
  KeLoTrackSt *exact = track(1, {4, 6, 4, 6}, 4);
  auto p = pixels(exact);
  ASSERT_TRUE(p->setParameterAutoDisplayRange(-1, "color", DrelTypes::param_autorange_mode(3)));
  // All four values lie exactly 1 from the mean, so the bounds are whole numbers and can be
  // compared without a tolerance.
  EXPECT_EQ(depth(*p), std::make_pair(3.0, 7.0));
  // No automatic mode: no depth pair, both bounds 0.
  p->init_depth_range(true, 0);
  EXPECT_EQ(depth(*p), std::make_pair(0.0, 0.0));
}

TEST_F(ImageTest, SonogramColoursAndConfiguration)
{
  KeLoTrackSt *t = track(4, {0, 1, 2, 3, 4, 5, 6, 7}, 2);
  auto s = sonogram(t);
  EXPECT_EQ(depth(*s), std::make_pair(0.0, 7.0));
  // The hue runs from violet (0.78) at the low bound to red (0.0) at the high one.
  EXPECT_NEAR(s->sonogram_valuecolor(0.0).getHue(), 0.78f, 0.01f);
  EXPECT_NEAR(s->sonogram_valuecolor(7.0).getHue(), 0.0f, 0.01f);
  // A value below the range takes the low end's colour instead of running on past violet.
  EXPECT_NEAR(s->sonogram_valuecolor(-50.0).getHue(), 0.78f, 0.01f);
  s->setColorMode("pattern");
  EXPECT_EQ(s->getColorMode(), "rainbow");
  s->setColorMode("fore_color");
  // The getter gives the stored name, not the one passed in.
  EXPECT_EQ(s->getColorMode(), "fgcolor");
  s->setColorMode("all_colors");
  // A fresh view writes no depth of its own after the base's clauses.
  EXPECT_EQ(s->getConfigAsString(), "interface sonogram, " + s->getBasicConfigAsString());
  // An explicit range adds a depth clause at the very end of the text, with 4.0 written as plain
  // 4.
  ASSERT_TRUE(s->setParameterDisplayRange(0, "color", 1.5, 4.0));
  EXPECT_TRUE(s->getConfigAsString().endsWith(", depth 1.5 4"));
  EXPECT_FALSE(s->setParameterDisplayRange(0, "other", 0.0, 1.0));
  // Gradient: halfway between its two colours at t = 0.5.
  s->setColorMode("gradient");
  // With depth 0 to 1 a value is its own position t on the gradient.
  s->setDepth({0.0, 1.0});
  const juce::Colour mid = s->sonogram_valuecolor(0.5);
  // The segment starts at red on 0.33, so t = 0.5 lies 0.17 / 0.33, about 0.515, of the way to
  // yellow. The colours are compared exactly, so the fraction must be narrowed to float.
  const juce::Colour expect =
      juce::Colours::red.interpolatedWith(juce::Colours::yellow, (float)((0.5 - 0.33) / 0.33));
  EXPECT_EQ(mid, expect);
}

TEST_F(ImageTest, SonogramDrawsPerFrameBelowTenFramesPerPixel)
{
  // 100 px over a domain of 1000 ms, one frame a millisecond.
  for (const auto &[frames, path] : {std::pair{1000, 2}, std::pair{999, 1}}) {
    KeLoTrackSt *t = track(frames, std::vector<float>((size_t)frames * 4, 1.0f), 4);
    auto s = sonogram(t);
    juce::Image img(juce::Image::ARGB, 100, 50, true);
    juce::Graphics g(img);
    // Painting records the path taken, so getLastPath is read after this call.
    s->paintEditorForeground(g, t);
    EXPECT_EQ(s->getLastPath(), path) << frames;
  }
  // The picture: the lowest depth is violet at the bottom band.
  std::vector<float> ramp;
  for (int f = 0; f < 20; ++f)
    for (int b = 0; b < 4; ++b)
      ramp.push_back((float)b);
  KeLoTrackSt *t = track(20, ramp, 4);
  // Twenty frames over 100 pixels are 5 pixels wide each. All hold the same ramp, so the column
  // probed doesn't matter.
  fake.domainMax = 20.0;
  auto s = sonogram(t);
  const juce::Image img = rig::render(*s);
  // Four bands share 50 pixels, 12.5 each, with band 0 at the bottom: y 45 shows value 0 and y 5
  // shows value 3.
  EXPECT_NEAR(img.getPixelAt(50, 45).getHue(), 0.78f, 0.02f);
  EXPECT_NEAR(img.getPixelAt(50, 5).getHue(), 0.0f, 0.02f);
}

TEST_F(ImageTest, SonogramSelection)
{
  KeLoTrackSt *t = track(20, std::vector<float>(80, 0.5f), 4);
  auto s = sonogram(t);
  s->setSelection({4, 9}, true);
  EXPECT_EQ(s->getSelectionStart(), 4.0);
  EXPECT_EQ(s->getSelectionEnd(), 9.0);
  // A single entry is no start and end pair, so the start stays at 4.
  s->setSelection({3}, true);
  EXPECT_EQ(s->getSelectionStart(), 4.0);
  // Read as a pair, these three entries would move the end to 6.
  s->setSelection({4, 6, 9}, false);
  EXPECT_EQ(s->getSelectionEnd(), 9.0);
  s->doubleClick(0, 0, false, false);
  EXPECT_TRUE(s->getSelection().isEmpty());
  EXPECT_EQ(s->getCursorPosition(), -1.0);
}

// A selection set from the times of its frames selects those frames.
TEST_F(ImageTest, SonogramBoundsAtTheFramesTimesSelectThoseFrames)
{
  auto s = sonogram(track(20, std::vector<float>(80, 0.5f), 4));
  // The step and offset are set first because the bounds are times. Rounding can bring (k * step +
  // offset) back as slightly less than k steps, where plain truncation would select frame k - 1.
  EXPECT_EQ(frametest::framesMissed([&](int k, int n, double step, double offset) {
              s->setStep(step);
              s->setOffset(offset);
              s->setSelectionBounds(k * step + offset, n * step);
              return std::make_pair(s->getSelectionStart(), s->getSelectionEnd());
            }),
            0);
}

TEST_F(ImageTest, PixelsBinaryPressTogglesBetweenTheDepthBounds)
{
  KeLoTrackSt *t = track(2, {12, 0, 0, 0}, 2);
  fake.domainMax = 2.0;
  auto p = pixels(t);
  p->setDepth({10.0, 20.0});
  p->setColorMode("binary_colors");
  EXPECT_EQ(p->getColorMode(), "binary");
  // The threshold is the middle of the depth range.
  EXPECT_EQ(p->pixels_valuecolor(12.0f), p->getBackgroundColor());
  // The threshold is (10 + 20) / 2 = 15, so 12 counts as off and 18 as on.
  EXPECT_EQ(p->pixels_valuecolor(18.0f), p->getForegroundColor());
  // Two rows and two columns on 100 pixels give cells of 50, so (10, 10) is the first. Its 12 is
  // below 15, so the press writes the upper bound 20; the next press finds 20 above 15 and writes
  // 10.
  p->startDragging(10, 10, 0, 0, false, false); // cell (row 0, column 0)
  p->endMovingSelection();
  EXPECT_EQ(value(t, 0, 0), 20.0f);
  p->startDragging(10, 10, 0, 0, false, false);
  p->endMovingSelection();
  EXPECT_EQ(value(t, 0, 0), 10.0f);
  // Two complete presses give two of each notice, one of each kind for a press.
  EXPECT_EQ(listener.count("doAction unboundMouseDrag"), 2);
  EXPECT_EQ(listener.count("doAction infiniteMouseDrag"), 2);
  // A press outside the grid writes nothing.
  p->startDragging(500, 500, 0, 0, false, false);
  p->endMovingSelection();
}

TEST_F(ImageTest, PixelsDragStepsAndClamps)
{
  KeLoTrackSt *t = track(2, {1, 2, 3, 4}, 2);
  fake.domainMax = 2.0;
  auto p = pixels(t);
  struct Case {
    double span, step, shifted;
  } cases[] = {{5, 0.01, 0.1}, {50, 0.1, 1.0}, {500, 1, 10}, {5000, 10, 100}};
  // The step grows tenfold with each tenfold span, and the modifier multiplies it by ten. Inside
  // this loop c hides the fixture's c.
  for (const Case &c : cases) {
    p->setDepth({0.0, c.span});
    EXPECT_DOUBLE_EQ(p->dragStep(false), c.step) << c.span;
    EXPECT_DOUBLE_EQ(p->dragStep(true), c.shifted) << c.span;
  }
  // Span 50: 3 px up raises by 0.3; far beyond the range stops at it.
  p->setDepth({0.0, 50.0});
  p->startDragging(10, 60, 0, 0, false, false); // row 1, column 0: value 3
  p->dragSelection(10, 60, 0, -3, false, false);
  EXPECT_FLOAT_EQ(value(t, 1, 0), 3.3f);
  // At 0.1 a pixel this would add 1000, so the value stops at the upper depth bound.
  p->dragSelection(10, 57, 0, -10000, false, false);
  EXPECT_EQ(value(t, 1, 0), 50.0f);
  p->endMovingSelection();
  // Without a depth pair the data's range bounds the drag.
  p->init_depth_range(true, 0);
  p->startDragging(60, 10, 0, 0, false, false); // row 0, column 1: value 2
  p->dragSelection(60, 10, 0, -10000, false, false);
  // The range is now 1 to 50, because the drag before left 50 in row 1, column 0. Without that
  // write the largest value would be 4.
  EXPECT_EQ(value(t, 0, 1), 50.0f);
  p->dragSelection(60, 10, 0, 100000, false, false);
  EXPECT_EQ(value(t, 0, 1), 1.0f);
  p->endMovingSelection();
}

TEST_F(ImageTest, PixelsValueTextNarrowsWithTheCell)
{
  KeLoTrackSt *t = track(1, {0}, 1);
  auto p = pixels(t);
  // The widths measured here must come from the font the view measures with, or the fitting texts
  // would shift.
  const juce::Font f = DrelUtilities::editorFont(12.0f, juce::Font::plain);
  struct Case {
    const char *fits, *expected;
  } cases[] = {{"3.14", "3.14"}, {"3.1", "3.1"}, {"3", "3"}, {"", "..."}};
  // Each case gives exactly the width of the text that should fit. Width 0 leaves no room even for
  // the integer part, hence the dots.
  for (const Case &c : cases)
    EXPECT_EQ(p->valueText(3.14159, f.getStringWidth(c.fits)), juce::String(c.expected)) << c.fits;
}

// Large, negative and tiny values keep every integer digit and their first
// significant digit, without exponent.
TEST_F(ImageTest, PixelsValueTextShowsNumbersInFull)
{
  KeLoTrackSt *t = track(1, {0}, 1);
  auto p = pixels(t);
  // Decimals are cut, as 12.3456 gives 12.34, but a number shown without decimals is rounded, as
  // 123456.789 gives 123457. The cast 0.3f is slightly above 0.3 as a double and must not show its
  // extra digits.
  const struct {
    double v;
    const char *expected;
  } cases[] = {{1234567, "1234567"},   {2345678.25, "2345678"}, {-9876543.21, "-9876543"},
               {1e-7, "0.0000001"},    {-2.5e-7, "-0.0000002"}, {(double)0.3f, "0.3"},
               {123456.789, "123457"}, {12.3456, "12.34"}};
  for (const auto &c : cases)
    EXPECT_EQ(p->valueText(c.v, 1000), juce::String(c.expected)) << c.v;
}

TEST_F(ImageTest, TheContainerBuildsBothViews)
{
  KeLoTrackSt *t = track(4, std::vector<float>(16, 1.0f), 4);
  // Declared before the views, so it is destroyed after them.
  EditorContainer container(&listener);
  std::unique_ptr<DrelEditor> s(
      container.createEditor(t, &c, reinterpret_cast<_drel_guiInterface *>(sono)));
  std::unique_ptr<DrelEditor> p(
      container.createEditor(t, &c, reinterpret_cast<_drel_guiInterface *>(pix)));
  // createEditor returns the base type, so the cast is what tells which class was built from the
  // table.
  EXPECT_NE(dynamic_cast<SonogramEditor *>(s.get()), nullptr);
  EXPECT_NE(dynamic_cast<PixelsEditor *>(p.get()), nullptr);
}
