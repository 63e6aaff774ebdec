// The value labels of every view with a value ruler or value panels, read
// back from the glyphs drawn: large, negative and tiny values are shown with
// every integer digit, never cut to six significant digits or written with
// an exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "container_views.h"
#include "keloeditor/container/editor_container.h"
#include "rig/editor_rig.h"

namespace {

struct Kind {
  const char *name;
  DrelTypes::interface_name kind;
  int rows, cols;
  bool timed;
  std::vector<const char *> columns;
};

const Kind kinds[] = {
    {"wave", DrelTypes::interface_wave, 1, 1, false, {}},
    {"multiwave", DrelTypes::interface_multiwave, 1, 2, false, {}},
    {"bpf", DrelTypes::interface_bpf, 1, 1, true, {}},
    {"multibpf", DrelTypes::interface_multibpf, 1, 2, true, {}},
    {"spline", DrelTypes::interface_spline, 5, 5, true, {}},
    {"sonogram", DrelTypes::interface_sonogram, 1, 16, false, {}},
    {"traces", DrelTypes::interface_traces, 1, 1, false, {"value"}},
    {"scatterplot", DrelTypes::interface_scatterplot, 1, 2, false, {"x", "y"}},
};

struct ValueLabels : ikelotest::ContainerViewsTest {
  void SetUp() override
  {
    ikelotest::ContainerViewsTest::SetUp();
    fake.rangeRulerSize = 150;
  }

  // A track whose every element runs from lo to hi over its frames.
  KeLoTrackSt *track(const Kind &k, double lo, double hi)
  {
    const int frames = 8;
    return addTrack(k.rows, k.cols, k.timed, frames,
                    ikelotest::ramp(frames, k.rows * k.cols, lo, hi), k.columns);
  }
  DrelEditor &view(const Kind &k, KeLoTrackSt *t) { return addView(k.name, k.kind, t, 300, 200); }
};

// Ranges and the labels of their ends, in full: every integer digit, the
// fraction to its first significant digit, no exponent.
const struct Range {
  double lo, hi;
  const char *loText, *hiText;
} ranges[] = {
    {1234567, 2345678, "1234567", "2345678"},
    {-9876543.21, 2345678, "-9876543", "2345678"},
    {1e-7, 5e-7, "0.0000001", "0.0000005"},
};

TEST_F(ValueLabels, LargeNegativeAndTinyValuesAreLabelledInFull)
{
  for (const Kind &k : kinds)
    for (const Range &r : ranges) {
      // The sonogram's ruler labels whole values only.
      const bool sonogram = k.kind == DrelTypes::interface_sonogram;
      if (sonogram && std::fabs(r.hi) < 1.0)
        continue;
      DrelEditor &e = view(k, track(k, r.lo, r.hi));
      e.setViewBounds(r.lo, r.hi);
      const juce::StringArray texts = rig::drawnTexts(
          fake.rangeRulerSize, 200, [&](juce::Graphics &g) { e.drawInfoBackground(g); });
      const juce::String all = juce::String(k.name) + ": " + texts.joinIntoString(" | ");
      ASSERT_GE(texts.size(), 2) << all;
      if (!sonogram) {
        EXPECT_TRUE(texts.contains(r.loText)) << r.loText << " in " << all;
        EXPECT_TRUE(texts.contains(r.hiText)) << r.hiText << " in " << all;
      }
      // Every label is a number of the range (or 0), without exponent.
      const double span = r.hi - r.lo;
      for (const juce::String &t : texts) {
        EXPECT_FALSE(t.containsAnyOf("eE")) << all;
        const double v = DrelUtilities::readNumber(t);
        EXPECT_TRUE(v == 0.0 || (v >= r.lo - span && v <= r.hi + span)) << t << " in " << all;
      }
    }
}

} // namespace
