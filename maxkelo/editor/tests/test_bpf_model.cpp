// The "bpf" view's model: shapes, extent, value range, grid steps,
// configuration strings and its creation through the container.
#include <cmath>
#include <limits>

#include "bpf_fixture.h"
#include "keloeditor/container/editor_container.h"

using namespace bpftest;

TEST_F(BpfFixture, ShapesMapByNameAndUnknownNamesChangeNothing)
{
  BpfEditor &e = editor(track({0, 100}, {1, 2}));
  EXPECT_EQ(e.getShape(), "bpf");
  EXPECT_TRUE(e.setShape("fixedsteps"));
  EXPECT_EQ(e.getShapeIndex(), 6);
  EXPECT_EQ(e.getShape(), "fixedsteps");
  EXPECT_FALSE(e.setShape("square"));
  EXPECT_EQ(e.getShapeIndex(), 6);
  EXPECT_FALSE(e.setShape("fixedsteps"));
  const char *names[] = {"bpf",      "lines",       "peaks",      "steps",
                         "envelope", "envelopebpf", "fixedsteps", "linesteps"};
  for (int i = 0; i < 8; ++i) {
    e.setShape(names[i]);
    EXPECT_EQ(e.getShapeIndex(), i);
    EXPECT_EQ(e.getShape(), names[i]);
  }
}

TEST_F(BpfFixture, ExtentAndValueRange)
{
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> times;
    std::vector<float> values;
    double length, start, lo, hi;
  } cases[] = {
      {{0, 100, 200}, {3, 3, 3}, 200, 0, 3, 4},         // equal values: v .. v + 1
      {{0, 100, 250, inf}, {1, 5, 2, 0}, 250, 0, 0, 5}, // last finite time
      {{-40, 10, 60}, {-2, 7, 1}, 60, -40, -2, 7},      // a negative start
      {{0, 50, 100}, {NAN, 4, -1}, 100, 0, -1, 4},      // NaN values left out
      {{}, {}, 1, 0, 0, 1},                             // empty track
      {{-10, -5}, {1, 2}, 1, -10, 1, 2},                // no positive time
      {{1e40, 1e40}, {1, 2}, 1, 0, 1, 2},               // no finite time
  };
  for (const Case &c : cases) {
    BpfEditor &e = editor(track(c.times, c.values));
    double length, start, lo, hi;
    e.getOriginalLength(&length, &start);
    e.getViewBounds(&lo, &hi);
    EXPECT_EQ(length, c.length) << c.times.size();
    EXPECT_EQ(start, c.start) << c.times.size();
    EXPECT_EQ(lo, c.lo) << c.times.size();
    EXPECT_EQ(hi, c.hi) << c.times.size();
  }
}

TEST_F(BpfFixture, GridStepsFollowTheRange)
{
  BpfEditor &e = editor(track({0, 100}, {0, 1}));
  const struct {
    double range, step;
  } cases[] = {{0.5, 0.10000000149011612}, {3, 0.2}, {7, 1}, {40, 2}, {0, 1},
               {1, 0.10000000149011612}};
  for (auto c : cases) {
    e.setViewBounds(0.0, c.range);
    double s, sub;
    int every, subdivisions;
    e.getRangeValueSteps(&s, &every, &sub, &subdivisions);
    EXPECT_EQ(s, c.step) << c.range;
  }
}

TEST_F(BpfFixture, ConfigurationStrings)
{
  BpfEditor &e = editor(track({0, 100}, {0, 1}));
  const juce::String compact = e.getConfigAsString(), whole = e.getWholeConfigAsString();
  // A new view writes none of its defaults: no shape, thickness or pointdiam
  // clause, while every other basic clause stays as the base writes it (the
  // view writes its shape clause itself).
  const juce::String basic = e.getBasicConfigAsString();
  EXPECT_FALSE(basic.contains("shape")) << basic;
  EXPECT_EQ(compact, "interface bpf, " + basic);
  EXPECT_FALSE(compact.contains("shape")) << compact;
  EXPECT_FALSE(compact.contains("thickness")) << compact;
  EXPECT_FALSE(compact.contains("pointdiam")) << compact;
  EXPECT_TRUE(whole.startsWith("interface bpf, ")) << whole;
  EXPECT_TRUE(whole.endsWith(", shape bpf, thickness 1, pointdiam 5")) << whole;

  e.setShape("linesteps");
  e.setLineThickness(3);
  e.setPointDiameter(7.5);
  EXPECT_TRUE(e.getConfigAsString().endsWith(", shape linesteps, thickness 3, pointdiam 7.5"))
      << e.getConfigAsString();
  // One shape clause, not the base's and the view's both.
  const juce::String changed = e.getConfigAsString();
  EXPECT_EQ(changed.indexOf(", shape "), changed.lastIndexOf(", shape ")) << changed;
  // Read back by the parser into a fresh view.
  BpfEditor &f = editor(track({0, 100}, {0, 1}));
  f.setConfigByString(e.getConfigAsString());
  EXPECT_EQ(f.getShape(), "linesteps");
  EXPECT_EQ(f.getDataOnset(), 0);
}

TEST_F(BpfFixture, TheContainerCreatesTheBpfKind)
{
  KeLoTrackSt *t = track({0, 100, 200}, {1, 2, 3});
  rig::RecordingListener listener;
  EditorContainer c(&listener);
  std::unique_ptr<DrelEditor> e(c.createEditor(t, nullptr, bpfTable()));
  ASSERT_NE(e, nullptr);
  auto *bpf = dynamic_cast<BpfEditor *>(e.get());
  ASSERT_NE(bpf, nullptr);
  EXPECT_EQ(bpf->getViewName(), "bpf");
  EXPECT_EQ(bpf->getSize(t), 3);
  EXPECT_FALSE(bpf->isEmpty());
}

TEST_F(BpfFixture, AnObjectChangeRefitsTheRangeWithAutobounds)
{
  KeLoTrackSt *t = track({0, 100}, {1, 2});
  BpfEditor &e = editor(t);
  EXPECT_TRUE(e.setViewAutoBounds(DrelTypes::autobounds_minmax));
  EXPECT_FALSE(e.setViewAutoBounds(DrelTypes::autobounds_minmax));
  t->mxData[1] = 9.0f;
  e.objectChanged(DrelTypes::change_values, true);
  double lo, hi;
  e.getViewBounds(&lo, &hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 9.0);
}

TEST_F(BpfFixture, TheValueRulerTicksEveryStepAndEndsFarFromZero)
{
  BpfEditor &e = editor(track({0, 100}, {0, 7}), 100, 100);
  e.setViewBounds(0.0, 7.0);
  e.createAndDrawRangeRulerBackground();
  const juce::Image &ruler = e.getRangeRulerImage();
  ASSERT_EQ(ruler.getWidth(), container.rangeRulerSize);
  ASSERT_EQ(ruler.getHeight(), 100);
  // Ticks from x = size - size / 5 to the edge at y = 100 - 100 v / 7.
  for (int v = 1; v <= 6; ++v) {
    const int y = (int)(100.0 - 100.0 * v / 7.0);
    EXPECT_LT(ruler.getPixelAt(28, y).getBrightness(), 0.5f) << v;
  }
  EXPECT_GT(ruler.getPixelAt(28, 7).getBrightness(), 0.5f);
  // Views far from zero, where the value no longer advances by a step.
  for (double lo : {1e12, -1e30, 3e300}) {
    e.setViewBounds(lo, lo + 3.0);
    e.createAndDrawRangeRulerBackground();
    EXPECT_TRUE(e.getRangeRulerImage().isValid()) << lo;
  }
  // Far above the content and beyond the int range of lo / step, the ticks
  // still fall at lo + 1 and lo + 2.
  e.setViewBounds(1e12, 1e12 + 3.0);
  e.createAndDrawRangeRulerBackground();
  for (int v = 1; v <= 2; ++v) {
    const int y = (int)(100.0 - 100.0 * v / 3.0);
    EXPECT_LT(e.getRangeRulerImage().getPixelAt(28, y).getBrightness(), 0.5f) << v;
  }
}
