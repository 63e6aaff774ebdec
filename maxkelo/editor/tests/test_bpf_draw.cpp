// The shapes of the "bpf" view, painted to PNG files and read back: points
// and lines, runs at one time, labels of non-finite values, selection rings,
// steps, peaks, line steps and envelopes.
#include <cmath>

#include "bpf_fixture.h"

using namespace bpftest;

namespace {
int darkCount(const juce::Image &img, juce::Rectangle<int> r)
{
  int n = 0;
  for (int y = r.getY(); y < r.getBottom(); ++y)
    for (int x = r.getX(); x < r.getRight(); ++x)
      n += img.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
  return n;
}

bool samePicture(const juce::Image &a, const juce::Image &b)
{
  if (a.getBounds() != b.getBounds())
    return false;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
        return false;
  return true;
}
} // namespace

TEST_F(BpfFixture, CrowdedPointsLoseTheirDiscs)
{
  // 100 pixels: 30 visible points leave 3 pixels each, less than 5 - 1.
  for (int n : {30, 25}) {
    std::vector<double> t;
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
      t.push_back(i * (100.0 / n));
      v.push_back(50);
    }
    BpfEditor &e = square(track(t, v));
    const juce::Image img = shot(e, n == 30 ? "bpf_crowded" : "bpf_uncrowded");
    EXPECT_EQ(e.arePointsCrowded(), n == 30);
    // A disc reaches two rows above the line; a line alone does not.
    EXPECT_EQ(dark(img, (int)t[10], 48), n != 30) << n;
  }
}

TEST_F(BpfFixture, ARunOfThreePairsAtOneTimeIsOneBar)
{
  // Tags 10, 10, 10, 10, 60: one bar at x 10 over the run, no discs on it.
  {
    BpfEditor &e = square(track({10, 10, 10, 10, 60}, {10, 50, 30, 70, 20}));
    const juce::Image img = shot(e, "bpf_run_bar");
    EXPECT_TRUE(dark(img, 10, 60));
    EXPECT_TRUE(dark(img, 10, 85));
    EXPECT_TRUE(white(img, 12, 90)) << "no disc at point 0";
    EXPECT_TRUE(white(img, 12, 50)) << "no disc at point 1";
    EXPECT_TRUE(dark(img, 12, 30)) << "point 3 starts its pair with a disc";
  }
  // Tags 10, 10, 10, 60: pair by pair, each with its disc.
  {
    BpfEditor &e = square(track({10, 10, 10, 60}, {10, 50, 70, 20}));
    const juce::Image img = shot(e, "bpf_run_pairs");
    EXPECT_TRUE(dark(img, 12, 90));
    EXPECT_TRUE(dark(img, 12, 50));
  }
}

TEST_F(BpfFixture, ANaNValueIsLabelledAndItsLinesMeetThreePixelsBelowTheTop)
{
  const juce::Image nan = shot(square(track({20, 50, 80}, {50, NAN, 50}), "lines"), "bpf_nan");
  // The lines from (20, 50) and to (80, 50) meet at (50, 3).
  EXPECT_TRUE(dark(nan, 35, 26) || dark(nan, 35, 27));
  EXPECT_TRUE(dark(nan, 65, 26) || dark(nan, 65, 27));
  EXPECT_TRUE(dark(nan, 50, 3) || dark(nan, 50, 4));
  // "NaN" at x = 50 - 5 with its baseline at font height + 4.
  const juce::Rectangle<int> label(45, 5, 22, 10);
  EXPECT_GT(darkCount(nan, label), 10);
  const juce::Image finite = shot(square(track({20, 50, 80}, {50, 40, 50}), "lines"), "bpf_finite");
  EXPECT_EQ(darkCount(finite, label), 0);
}

TEST_F(BpfFixture, NonFiniteLabelsReadNaNInfAndMinusInf)
{
  const double inf = INFINITY;
  const struct {
    double value;
    const char *text;
    int dx;
  } cases[] = {{NAN, "NaN", 5}, {inf, "inf", 5}, {-inf, "-inf", 7}};
  for (auto c : cases) {
    BpfEditor &e = square(track({50}, {0}));
    juce::Image drawn(juce::Image::ARGB, 100, 40, true), expected(juce::Image::ARGB, 100, 40, true);
    {
      juce::Graphics g(drawn);
      e.drawNanOrInfText(g, c.value, 30, 20, false);
    }
    {
      juce::Graphics g(expected);
      g.setFont(DrelUtilities::editorFont(10.0f, juce::Font::italic));
      g.setColour(juce::Colours::black);
      g.drawSingleLineText(c.text, 30 - c.dx, 20);
    }
    EXPECT_TRUE(samePicture(drawn, expected)) << c.text;
  }
}

TEST_F(BpfFixture, ASelectedPointGetsARingOfDiameterPlusFour)
{
  KeLoTrackSt *t = track({50}, {50});
  BpfEditor &plain = square(t);
  const juce::Image a = shot(plain, "bpf_unselected");
  BpfEditor &ringed = square(t);
  ringed.setSelection({0}, false);
  const juce::Image b = shot(ringed, "bpf_selected");
  // Disc (48, 48, 5, 5); ring (46, 46, 9, 9): its top row passes y 46.
  EXPECT_TRUE(dark(a, 50, 50));
  EXPECT_TRUE(white(a, 50, 46));
  EXPECT_FALSE(white(b, 50, 46));
  EXPECT_TRUE(white(b, 50, 43));
}

TEST_F(BpfFixture, StepsReachTheFarEdgeAndCollapseRuns)
{
  {
    const juce::Image img = shot(square(track({30}, {60}), "steps"), "bpf_steps_one");
    EXPECT_TRUE(dark(img, 90, 70));
    EXPECT_TRUE(dark(img, 31, 45));
    EXPECT_TRUE(white(img, 20, 70));
    EXPECT_TRUE(white(img, 90, 30));
  }
  {
    // Four points at time 20, then one at 60; values -30 40 10 5, then 25;
    // bounds -50 .. 50 (zero at y 50).
    const juce::Image img =
        shot(square(track({20, 20, 20, 20, 60}, {-30, 40, 10, 5, 25}), "steps", -50, 50),
             "bpf_steps_run");
    for (int y : {12, 30, 60, 78})
      EXPECT_TRUE(dark(img, 20, y)) << y; // one line from 40 down to -30
    EXPECT_TRUE(white(img, 22, 15));
    EXPECT_TRUE(white(img, 22, 75));
    EXPECT_TRUE(dark(img, 40, 47)); // the fourth's bar, value 5
    EXPECT_TRUE(white(img, 40, 40));
    EXPECT_TRUE(dark(img, 80, 35)); // the last bar, value 25
  }
  // "fixedsteps" draws as "steps".
  KeLoTrackSt *t = track({0, 20, 45, 45, 70}, {10, 80, 30, 60, 40});
  EXPECT_TRUE(samePicture(shot(square(t, "steps"), "bpf_steps"),
                          shot(square(t, "fixedsteps"), "bpf_fixedsteps")));
}

TEST_F(BpfFixture, PeaksHangFromTheZeroLine)
{
  const juce::Image img = shot(square(track({40, 60}, {-30, 0}), "peaks", -50, 50), "bpf_peaks");
  EXPECT_TRUE(dark(img, 40, 70));
  EXPECT_TRUE(dark(img, 40, 78));
  EXPECT_TRUE(white(img, 40, 30));
  // A value of 0 leaves only the zero line there.
  EXPECT_EQ(img.getPixelAt(60, 50), img.getPixelAt(30, 50));
  EXPECT_TRUE(white(img, 60, 49));
  EXPECT_TRUE(white(img, 60, 51));
}

TEST_F(BpfFixture, LineStepsOfZeroAndOfOnePixel)
{
  // Point 0 (value 0): nothing. Point 1 at 40, 0.5 pixel before point 2:
  // its stem alone, without a highlight though selected.
  KeLoTrackSt *t = track({20, 40, 40.5, 80}, {0, 30, 0, 0});
  BpfEditor &e = square(t, "linesteps", -50, 50);
  e.setSelection({1}, false);
  const juce::Image img = shot(e, "bpf_linesteps");
  EXPECT_EQ(img.getPixelAt(20, 40), img.getPixelAt(10, 40));
  EXPECT_EQ(img.getPixelAt(30, 45), img.getPixelAt(10, 45));
  EXPECT_TRUE(dark(img, 40, 30));  // the stem from 20 to 50
  EXPECT_TRUE(white(img, 38, 30)); // no highlight around it
  EXPECT_TRUE(white(img, 42, 30));
}

TEST_F(BpfFixture, EnvelopesFillToTheLowEdge)
{
  for (float v : {-30.0f, 30.0f}) {
    BpfEditor &e = square(track({20, 80}, {v, v}), "envelope", -50, 50);
    const juce::Image img = shot(e, v < 0 ? "bpf_envelope_neg" : "bpf_envelope_pos");
    const juce::Colour fill = e.getEnvelopeColor();
    EXPECT_NE(img.getPixelAt(50, 95), juce::Colours::white) << v;
    EXPECT_LT(std::abs(img.getPixelAt(50, 95).getBrightness() -
                       juce::Colours::white.overlaidWith(fill).getBrightness()),
              0.02f);
    EXPECT_TRUE(white(img, 50, 10)) << v;
    EXPECT_TRUE(white(img, 10, 95)) << v;
  }
  // One point with "envelopebpf": its disc alone.
  const juce::Image one = shot(square(track({50}, {50}), "envelopebpf"), "bpf_envelopebpf_one");
  EXPECT_TRUE(dark(one, 50, 50));
  EXPECT_EQ(darkCount(one, {2, 2, 96, 96}), darkCount(one, {46, 46, 9, 9}));
}

TEST_F(BpfFixture, EveryShapeDrawsInBothOrientationsWithNonFiniteData)
{
  const char *shapes[] = {"bpf",      "lines",       "peaks",      "steps",
                          "envelope", "envelopebpf", "fixedsteps", "linesteps"};
  const double inf = INFINITY;
  for (bool vertical : {false, true})
    for (const char *s : shapes)
      for (int thickness : {1, 3}) {
        container.vertical = vertical;
        KeLoTrackSt *t = track({10, 10, 10, 10, 30, 50, 60, inf, 90},
                               {20, NAN, 60, 80, (float)inf, -40, 30, 10, (float)-inf});
        BpfEditor &e = square(t, s, -50, 100);
        e.setLineThickness(thickness);
        e.setSelection({0, 4, 5, 8}, false);
        const juce::Image img =
            shot(e, (juce::String("bpf_all_") + s + (vertical ? "_v" : "_h")).toRawUTF8());
        EXPECT_GT(darkCount(img, {2, 2, 96, 96}), 0) << s << vertical;
      }
}
