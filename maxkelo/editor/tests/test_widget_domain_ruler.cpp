// EditorDomainRuler: tick steps and units, time texts, the rendered picture
// and the drag gestures, against a fake owner.
#include <gtest/gtest.h>

#include <memory>

#include "keloeditor/base/drel_utilities.h"
#include "keloeditor/container/editor_domain_ruler.h"
#include "rig/editor_rig.h"
#include "widgets/fake_owner.h"

namespace {

using widgettest::picture;

// Also keeps the last cursor the listener was told of.
class CursorListener : public rig::RecordingListener {
public:
  // No standard cursor has the value -1, so it means that none has been reported yet.
  int lastCursor = -1;
  void cursorChanged(juce::MouseCursor::StandardCursorType c) override
  {
    // The base class keeps the record that count("cursorChanged") reads; without this call the
    // cursor would be remembered but not counted.
    rig::RecordingListener::cursorChanged(c);
    lastCursor = (int)c;
  }
};

// Holds a fake owner in place of the container. The ruler takes its domain, orientation, side and
// background from that owner, so a test sets the owner's fields, has the ruler made or told of the
// change, and reads the result from the ruler. Going the other way, a drag on the ruler shows up
// as calls recorded by the owner and by the listener.
class DomainRulerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    rig::initJuce();
    owner.listener = &listener;
  }

  // Gives the caller a ruler of w x h pixels over [min, max]. The domain is written to the owner
  // before the ruler is created. The ruler works against the fixture's owner, so it must not
  // outlive the test.
  std::unique_ptr<EditorDomainRuler> make(int w, int h, double min, double max,
                                          DrelTypes::time_unit_type unit = DrelTypes::time_unit_ms)
  {
    owner.domainMin = min;
    owner.domainMax = max;
    std::unique_ptr<EditorDomainRuler> r(createEditorDomainRuler(&owner));
    r->setDomainRulerTimeUnit(unit);
    r->setBounds(0, 0, w, h);
    return r;
  }

  widgettest::FakeOwner owner;
  CursorListener listener;
};

TEST_F(DomainRulerTest, AutomaticUnitFollowsTheSpanAndTheEnd)
{
  // Units are 0 for ms, 1 for seconds and 2 for minutes. The span decides first: 10000 is still ms
  // and 10001 is seconds. The end can then move the result one unit up: [0, 100000] is seconds by
  // its span and minutes by its end, while [1000000, 1000500] goes from ms to seconds.
  const struct {
    double min, max;
    int unit;
  } cases[] = {
      {0, 10000, 0},     {0, 10001, 1},         {0, 99999, 1},       {0, 600001, 2},
      {95000, 99000, 0}, {96000, 100000, 1}, // an end of 100000 moves ms to s and s to min
      {0, 100000, 2},    {1000000, 1000500, 1}, {-20000, -15000, 1}, {5000000, 6000000, 2},
  };
  for (const auto &c : cases) {
    auto r = make(500, 20, c.min, c.max, DrelTypes::time_unit_automatic);
    EXPECT_EQ(r->getAutoTimeUnit(), c.unit) << c.min << " " << c.max;
    // With the automatic setting, the labels use the very unit that was chosen.
    EXPECT_EQ(r->getLabelUnit(), c.unit) << c.min << " " << c.max;
  }
}

TEST_F(DomainRulerTest, TickStepIsAPowerOfTenOrAFifthOfOne)
{
  // The step is chosen in the ruler's own unit: 600000 ms are 10 minutes and get a step of one
  // minute, 60000 ms. A span of 300 takes a fifth of 100, which is 20. The last row breaks the
  // pattern: 0.03 has the same leading digit as 300 but gets 0.01, not 0.002.
  const struct {
    double min, max;
    DrelTypes::time_unit_type unit;
    double step;
  } cases[] = {
      {0, 1000, DrelTypes::time_unit_ms, 100},
      {0, 300, DrelTypes::time_unit_ms, 20},
      {0, 0.5, DrelTypes::time_unit_ms, 0.1},
      {0, 1, DrelTypes::time_unit_ms, 0.1},
      {0, 1.5, DrelTypes::time_unit_ms, 0.2},
      {0, 30000, DrelTypes::time_unit_seconds, 2000},
      {0, 600000, DrelTypes::time_unit_minutes, 60000},
      {0, 0.03, DrelTypes::time_unit_ms, 0.01},
  };
  for (const auto &c : cases) {
    auto r = make(500, 20, c.min, c.max, c.unit);
    // The steps run from 0.01 to 60000, so the tolerance is a fraction of the step.
    EXPECT_NEAR(r->getTickStep(), c.step, c.step * 1e-6) << c.max;
  }
}

TEST_F(DomainRulerTest, DegenerateDomainsGiveOneMillisecond)
{
  // An empty span, spans too large for a float though finite as doubles, and a NaN end. Each must
  // still give a usable step, the ms unit and a valid picture.
  const struct {
    double min, max;
  } cases[] = {{5, 5}, {0, 1e39}, {-1e39, 0}, {0, std::nan("")}};
  for (const auto &c : cases) {
    auto r = make(500, 20, c.min, c.max, DrelTypes::time_unit_automatic);
    // NaN compares unequal to everything, so its row takes the else branch. An empty span is
    // treated like [0, 1], whose step is 0.1.
    if (c.min == c.max) // a zero span counts as one millisecond
      EXPECT_NEAR(r->getTickStep(), 0.1, 1e-6);
    else
      EXPECT_EQ(r->getTickStep(), 1.0) << c.max;
    EXPECT_EQ(r->getAutoTimeUnit(), 0);
    EXPECT_TRUE(r->getOffscreen().isValid());
  }
}

TEST_F(DomainRulerTest, TimeTexts)
{
  // Minutes read as minutes:seconds:milliseconds, with zero parts left out: 61005 is 1 min, 1 s
  // and 5 ms, "1:01:005", and 60250 has no whole second, so "1:250". Seconds take two digits and
  // milliseconds three, which keeps the two apart. A negative time shows its minutes only. Seconds
  // are cut after four decimals, not rounded: 1.23456789 gives "1.2345".
  const struct {
    double ms;
    DrelTypes::time_unit_type unit;
    const char *text;
  } cases[] = {
      {0, DrelTypes::time_unit_minutes, "0"},
      {61000, DrelTypes::time_unit_minutes, "1:01"},
      {61005, DrelTypes::time_unit_minutes, "1:01:005"},
      {65250, DrelTypes::time_unit_minutes, "1:05:250"},
      {60250, DrelTypes::time_unit_minutes, "1:250"},
      {125000, DrelTypes::time_unit_minutes, "2:05"},
      {-61000, DrelTypes::time_unit_minutes, "-1"},
      {1500, DrelTypes::time_unit_seconds, "1.5"},
      {1234.56789, DrelTypes::time_unit_seconds, "1.2345"},
      // Large values keep every integer digit, never an exponent.
      {1.5e9, DrelTypes::time_unit_ms, "1500000000"},
      {2.5e12, DrelTypes::time_unit_seconds, "2500000000"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DrelUtilities::getFormattedTimeString(c.ms, c.unit, -1), c.text) << c.ms;
}

TEST_F(DomainRulerTest, LabelsSkipStepsWhenTheyDoNotFit)
{
  // 1000 ms over 100 px: a step of 100 ms is 10 px, and "1000" in a 16 px
  // font is wider than 2 and at most 4 steps.
  auto r = make(100, 20, 0, 1000);
  EXPECT_EQ(r->getLabelSkip(), 4);
  // The ticks start one step before the domain, at -100, and every fourth one has a label: -100,
  // 300, 700. So 0 has none here, and the list holds a label from outside the domain.
  const juce::StringArray labels = r->getTickLabels();
  ASSERT_GE(labels.size(), 3);
  EXPECT_EQ(labels[0], "-100");
  EXPECT_EQ(labels[1], "300");
  EXPECT_EQ(labels[2], "700");
  // Over 500 px the same step takes 50 px, enough for a label at each tick.
  auto wide = make(500, 20, 0, 1000);
  EXPECT_EQ(wide->getLabelSkip(), 1);
}

TEST_F(DomainRulerTest, ATinyAccumulatedTickTimeReadsZero)
{
  // From -0.7 by steps of 0.1 the tick times pass near 0 without reaching it.
  auto r = make(500, 20, -0.7, 0.3);
  ASSERT_NEAR(r->getTickStep(), 0.1, 1e-6);
  EXPECT_TRUE(r->getTickLabels().contains("0"));
  EXPECT_FALSE(r->getTickLabels().contains("-0"));
  for (const auto &l : r->getTickLabels())
    EXPECT_FALSE(l.containsChar('e')) << l;
}

TEST_F(DomainRulerTest, LargeTimesAreLabelledWithEveryDigit)
{
  // Both expected labels lie in the middle of the domain. In the second row 2.5e12 ms are
  // 2500000000 s and the span is 1000 s, so the label 500 s in ends in 500.
  const struct {
    double min, max;
    DrelTypes::time_unit_type unit;
    const char *label;
  } cases[] = {
      {1.5e9, 1.5e9 + 1000, DrelTypes::time_unit_ms, "1500000500"},
      {2.5e12, 2.5e12 + 1e6, DrelTypes::time_unit_seconds, "2500000500"},
  };
  for (const auto &c : cases) {
    auto r = make(500, 20, c.min, c.max, c.unit);
    const juce::StringArray labels = r->getTickLabels();
    ASSERT_FALSE(labels.isEmpty()) << c.label;
    EXPECT_TRUE(labels.contains(c.label)) << labels.joinIntoString(" ");
    // The steps are whole numbers in both units, so a decimal point would be as wrong as an
    // exponent.
    for (const auto &l : labels)
      EXPECT_FALSE(l.containsAnyOf("e.")) << l;
  }
}

// Every label drawn stands whole along the ruler: one whose tick lies too
// near either end is left out, in both orientations and on both sides.
TEST_F(DomainRulerTest, NoLabelIsDrawnInPart)
{
  // The domains put a tick close to an end on purpose. In [0, 1010] the tick at 1000 falls at 1000
  // * 500 / 1010, about 495 px, only 5 px before the end; in [-5, 1000] the tick at 0 is about 2.5
  // px after the start. The row at 1e6 does the same with seven-digit labels.
  const struct {
    bool vertical, onTop;
    double min, max;
  } cases[] = {
      {false, true, 0, 1010},         {false, false, 0, 1010}, {false, true, -5, 1000},
      {true, true, 0, 1010},          {true, false, 0, 1010},  {true, false, -5, 1000},
      {false, true, 1e6, 1e6 + 1010},
  };
  for (const auto &c : cases) {
    owner.vertical = c.vertical;
    owner.rulerOnTop = c.onTop;
    const int length = 500, thickness = 20;
    const int W = c.vertical ? thickness : length, H = c.vertical ? length : thickness;
    auto r = make(W, H, c.min, c.max);
    // drawTicks runs on a Graphics that collects each text with its box, so the placement is
    // checked without reading pixels.
    const std::vector<rig::DrawnText> texts =
        rig::drawnTextBoxes(W, H, [&](juce::Graphics &g) { r->drawTicks(g, W, H); });
    const juce::String what = juce::String(c.vertical ? "vertical" : "horizontal") +
                              (c.onTop ? " on top [" : " [") + juce::String(c.min) + ", " +
                              juce::String(c.max) + "]";
    // The labels besides the unit: whole numbers of the domain.
    int labels = 0;
    for (const rig::DrawnText &t : texts) {
      const juce::Range<float> along = c.vertical
                                           ? juce::Range<float>(t.box.getY(), t.box.getBottom())
                                           : juce::Range<float>(t.box.getX(), t.box.getRight());
      // Half a pixel of slack at each end allows for fractional text boxes.
      EXPECT_GE(along.getStart(), -0.5f) << t.text << " in " << what;
      EXPECT_LE(along.getEnd(), length + 0.5f) << t.text << " in " << what;
      // The unit's text has letters and is passed over, as is a number with a minus sign; what
      // remains must name a time inside the domain.
      if (t.text.containsOnly("0123456789")) {
        ++labels;
        const double v = t.text.getDoubleValue();
        EXPECT_TRUE(v >= c.min && v <= c.max) << t.text << " in " << what;
      }
    }
    // Without a least number of labels, a ruler that drew none would pass the checks above.
    EXPECT_GE(labels, 3) << what;
  }
  owner.vertical = false;
  owner.rulerOnTop = true;
}

TEST_F(DomainRulerTest, PictureOnTop)
{
  auto r = make(500, 20, 0, 1000);
  const juce::Image img = picture(*r, "domain_ruler_top.png");
  ASSERT_EQ(img.getWidth(), 500);
  const juce::Colour black = juce::Colours::black;
  const auto is = [&img](int x, int y, juce::Colour c) {
    return img.getPixelAt(x, y).getARGB() == c.getARGB();
  };
  // 1000 ms over 500 px with a step of 100 ms puts a major tick every 50 px. It is 5 px long, rows
  // 15 to 19, and row 14 must be clear.
  for (int x = 0; x < 500; x += 50) {
    for (int y = 15; y <= 19; ++y)
      EXPECT_TRUE(is(x, y, black)) << x << " " << y;
    EXPECT_FALSE(is(x, 14, black)) << x;
  }
  // Nine minor ticks stand between two major ones, 5 px or 10 ms apart, and are one row shorter.
  // The pixel beside a tick is not black: ticks are one pixel wide.
  for (int x = 5; x < 500; x += 50) {
    for (int j = 0; j < 9; ++j) {
      const int mx = x + 5 * j;
      EXPECT_FALSE(is(mx, 15, black)) << mx;
      for (int y = 16; y <= 19; ++y)
        EXPECT_TRUE(is(mx, y, black)) << mx << " " << y;
    }
    EXPECT_FALSE(is(x + 1, 19, black)) << x;
  }
  // Ink in the label above x = 100 and in the unit corner.
  const auto ink = [&img](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (img.getPixelAt(x, y).getBrightness() < 0.5f)
          ++n;
    return n;
  };
  EXPECT_GT(ink(85, 0, 115, 14), 10);
  EXPECT_GT(ink(0, 0, 12, 7), 3);
  // This unit measures in ms like the one before but writes no unit text: the corner must be empty
  // while the major ticks stay where they were.
  r->setDomainRulerTimeUnit(DrelTypes::time_unit_ms_unlabelled);
  const juce::Image bare = picture(*r, "domain_ruler_no_unit.png");
  int unitInk = 0;
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 7; ++y)
      if (bare.getPixelAt(x, y).getBrightness() < 0.5f)
        ++unitInk;
  EXPECT_EQ(unitInk, 0);
  for (int x = 0; x < 500; x += 50)
    EXPECT_EQ(bare.getPixelAt(x, 17).getARGB(), black.getARGB());
}

TEST_F(DomainRulerTest, PictureVerticalOnTheLeft)
{
  owner.vertical = true;
  auto r = make(20, 500, 0, 1000);
  EXPECT_NEAR(r->getTickStep(), 100.0, 1e-9);
  const juce::Image img = picture(*r, "domain_ruler_vertical.png");
  const juce::Colour black = juce::Colours::black;
  // Major ticks are 4 px here, columns 2 to 5, starting right beside the edge line. The loop
  // begins at 50 and leaves out the tick at the very top.
  for (int y = 50; y < 500; y += 50) {
    for (int x = 2; x <= 5; ++x)
      EXPECT_EQ(img.getPixelAt(x, y).getARGB(), black.getARGB()) << x << " " << y;
    // Minor ticks 3 px long, every 5 px.
    for (int x = 2; x <= 4; ++x)
      EXPECT_EQ(img.getPixelAt(x, y + 5).getARGB(), black.getARGB()) << x << " " << y;
    EXPECT_NE(img.getPixelAt(5, y + 5).getARGB(), black.getARGB()) << y;
  }
  // The edge line at x = 1 in the background's contrast.
  EXPECT_EQ(img.getPixelAt(1, 27).getARGB(), juce::Colours::white.contrasting(0.1f).getARGB());
}

TEST_F(DomainRulerTest, ColoursAndSides)
{
  owner.background = juce::Colours::darkblue;
  auto r = make(500, 20, 0, 1000);
  juce::Image img = picture(*r, "domain_ruler_dark.png");
  // With no colours set, the ruler takes the owner's background and derives its foreground from
  // it.
  const juce::Colour fg = juce::Colours::darkblue.contrasting(0.5f);
  EXPECT_EQ(img.getPixelAt(50, 17).getARGB(), fg.getARGB());
  // A point between two major ticks and above the minor ones, where only background shows.
  EXPECT_EQ(img.getPixelAt(25, 10).getARGB(), juce::Colours::darkblue.getARGB());
  // Colours set on the ruler itself win over those taken from the owner.
  r->setDomainRulerForegroundColor(juce::Colours::red);
  r->setDomainRulerBackgroundColor(juce::Colours::yellow);
  img = picture(*r, "domain_ruler_coloured.png");
  EXPECT_EQ(img.getPixelAt(50, 17).getARGB(), juce::Colours::red.getARGB());
  EXPECT_EQ(img.getPixelAt(25, 10).getARGB(), juce::Colours::yellow.getARGB());
  // Below the views, ticks hang from the top edge.
  owner.rulerOnTop = false;
  // The new side is picked up with false too, though the domain has not moved.
  r->containerChanged(false);
  img = picture(*r, "domain_ruler_bottom.png");
  EXPECT_EQ(img.getPixelAt(50, 1).getARGB(), juce::Colours::red.getARGB());
  EXPECT_EQ(img.getPixelAt(27, 18).getARGB(), juce::Colours::yellow.getARGB());
}

TEST_F(DomainRulerTest, ChangesRecomputeOnlyWhenTheDomainMoved)
{
  auto r = make(500, 20, 0, 1000);
  const double step = r->getTickStep();
  // Since none of the values that the ruler compares has changed, the step stays at 100 even
  // though the domain is now [0, 300].
  owner.domainMax = 300; // the container's zoom, transposition and end are unchanged
  r->containerChanged(false);
  EXPECT_EQ(r->getTickStep(), step);
  // The changed zoom is what makes the ruler read the domain again: a span of 300 gives the step
  // 20.
  owner.zoom = 1000.0 / 300.0;
  r->containerChanged(false);
  EXPECT_NEAR(r->getTickStep(), 20.0, 1e-9);
  owner.domainMax = 1000;
  // Passing true forces the recomputation: the zoom is the same as in the last call, yet the step
  // returns to 100.
  r->containerChanged(true);
  EXPECT_NEAR(r->getTickStep(), 100.0, 1e-9);
}

TEST_F(DomainRulerTest, DragAcrossZoomsAndAlongScrolls)
{
  auto r = make(500, 20, 0, 1000);
  r->mouseDown(rig::mouse(*r, 100, 10));
  EXPECT_EQ(listener.count("doAction unboundMouseDrag"), 1);
  // Mostly across: zoom about the press point; on top, down is positive.
  r->mouseDrag(rig::mouse(*r, 101, 14, rig::modLeft, 1, 100, 10, true));
  EXPECT_TRUE(r->isZoomDrag());
  EXPECT_EQ(owner.count("setZooming 1 0"), 1);
  EXPECT_EQ(owner.count("incrementXZoomFixedPoint 4 100"), 1);
  // The amount counts from the previous drag event, and Shift multiplies it by ten: from 14 to 16
  // is 2 px, hence 20. Counted from the press it would be 60.
  r->mouseDrag(rig::mouse(*r, 101, 16, rig::modLeft | rig::modShift, 1, 100, 10, true));
  EXPECT_EQ(owner.count("incrementXZoomFixedPoint 20 100"), 1);
  // Along by 6 or more: scroll by the pixel distance.
  r->mouseDrag(rig::mouse(*r, 91, 16, rig::modLeft, 1, 100, 10, true));
  EXPECT_FALSE(r->isZoomDrag());
  EXPECT_EQ(owner.count("setZooming 0 0"), 1);
  EXPECT_NEAR(owner.domainMin, 20.0, 1e-9); // 10 px back is 20 ms forward
  // The horizontal scroll may pass the content's end at 1000; the vertical one in the next test is
  // held there.
  EXPECT_NEAR(owner.domainMax, 1020.0, 1e-9);
  EXPECT_NEAR(owner.transposition, -20.0, 1e-9);
  EXPECT_GE(listener.count("outputRange"), 3);
  // A hidden cursor before the release shows that the release restores the normal one, both on the
  // ruler and for the listener.
  r->setMouseCursor(juce::MouseCursor::NoCursor);
  r->mouseUp(rig::mouse(*r, 91, 16));
  EXPECT_EQ(listener.count("doAction infiniteMouseDrag"), 1);
  EXPECT_EQ(listener.count("cursorChanged"), 1);
  EXPECT_EQ(listener.lastCursor, (int)juce::MouseCursor::NormalCursor);
  EXPECT_EQ(r->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
  EXPECT_EQ(owner.count("refresh"), 2);
}

TEST_F(DomainRulerTest, VerticalScrollStopsAtTheContent)
{
  owner.vertical = true;
  // Dragging up moves forward. The first row would reach [600, 1100] and is held at [500, 1000];
  // the second would reach [-100, 400] and is held at [0, 500]. The visible span stays 500 in
  // every row.
  const struct {
    double min, max;
    int dy;
    double newMin, newMax;
  } cases[] = {
      {400, 900, -200, 500, 1000}, // past the end: held at the end
      {100, 600, 200, 0, 500},     // past the start: held at the start
      {100, 600, -100, 200, 700},  // inside: moved by the distance
  };
  for (const auto &c : cases) {
    auto r = make(20, 500, c.min, c.max); // 1 px per ms
    // The owner is shared by all rows, so its calls are cleared to count the refresh of this drag
    // alone.
    owner.calls.clear();
    r->mouseDown(rig::mouse(*r, 10, 250));
    r->mouseDrag(rig::mouse(*r, 10, (float)(250 + c.dy), rig::modLeft, 1, 10, 250, true));
    EXPECT_FALSE(r->isZoomDrag());
    EXPECT_NEAR(owner.domainMin, c.newMin, 1e-9) << c.min << " " << c.dy;
    EXPECT_NEAR(owner.domainMax, c.newMax, 1e-9) << c.min << " " << c.dy;
    // The transposition is the negated start of the visible domain and has to follow every scroll.
    EXPECT_NEAR(owner.transposition, -c.newMin, 1e-9);
    EXPECT_EQ(owner.count("containerRefresh -1 1 1"), 1);
    r->mouseUp(rig::mouse(*r, 10, 250));
  }
}

TEST_F(DomainRulerTest, DoubleClickAsksForTheDefaultZoom)
{
  auto r = make(500, 20, 0, 1000);
  r->mouseDoubleClick(rig::mouse(*r, 10, 10, rig::modLeft | rig::modAlt, 2));
  r->mouseDoubleClick(rig::mouse(*r, 10, 10, rig::modLeft, 2));
  // Alt is passed on as 1, a plain double click as 0, and each tells the listener once.
  EXPECT_EQ(owner.count("setDefaultZoom 1"), 1);
  EXPECT_EQ(owner.count("setDefaultZoom 0"), 1);
  EXPECT_EQ(listener.count("outputRange"), 2);
  // With the owner muted, a further double click sends no outputRange, so the count stays at 2.
  owner.muted = true;
  r->mouseDoubleClick(rig::mouse(*r, 10, 10, rig::modLeft, 2));
  EXPECT_EQ(listener.count("outputRange"), 2);
}

} // namespace
