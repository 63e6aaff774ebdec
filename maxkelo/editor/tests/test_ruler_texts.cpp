// The texts of every value ruler, read back with the boxes their glyphs
// cover: on a narrow and on a wide ruler, over small, large, tiny and huge
// bounds, each text stands whole inside the ruler, a complete number or
// "...", and the texts at the two ends are the view's bounds.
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
  bool endTexts;
  std::vector<const char *> columns;
};

// One value panel each: the multi-column views show one column.
const Kind kinds[] = {
    {"wave", DrelTypes::interface_wave, 1, 1, false, true, {}},
    {"multiwave", DrelTypes::interface_multiwave, 1, 1, false, true, {}},
    {"bpf", DrelTypes::interface_bpf, 1, 1, true, true, {}},
    {"multibpf", DrelTypes::interface_multibpf, 1, 1, true, true, {}},
    {"spline", DrelTypes::interface_spline, 5, 5, true, true, {}},
    {"sonogram", DrelTypes::interface_sonogram, 1, 16, false, false, {}},
    {"traces", DrelTypes::interface_traces, 1, 1, false, true, {"value"}},
    {"scatterplot", DrelTypes::interface_scatterplot, 1, 2, false, true, {"x", "y"}},
};

struct RulerTexts : ikelotest::ContainerViewsTest {
  KeLoTrackSt *track(const Kind &k, double lo, double hi)
  {
    const int frames = 8;
    return addTrack(k.rows, k.cols, k.timed, frames,
                    ikelotest::ramp(frames, k.rows * k.cols, lo, hi), k.columns);
  }
  DrelEditor &view(const Kind &k, KeLoTrackSt *t) { return addView(k.name, k.kind, t, 300, 200); }
};

// A number as the labels write it: a sign, digits, a point and decimals; no
// exponent, no digits cut behind an ellipsis.
bool isNumberText(const juce::String &t)
{
  int i = t.startsWithChar('-') ? 1 : 0;
  int digits = 0, points = 0;
  for (; i < t.length(); ++i) {
    if (juce::CharacterFunctions::isDigit(t[i]))
      ++digits;
    else if (t[i] == '.' && points++ == 0)
      continue;
    else
      return false;
  }
  return digits > 0;
}

const struct Bounds {
  double lo, hi;
  bool fitsWide; // both ends are shown in full on the wide ruler
} boundsCases[] = {
    {-1.0, 1.0, true},
    {1234567.0, 2345678.0, true},
    {-1e-7, 1e-7, true},
    {-1e300, 1e300, false},
};

TEST_F(RulerTexts, EveryTextStandsWholeInsideTheRuler)
{
  for (const bool vertical : {false, true})
    for (const int R : {30, 150})
      for (const Kind &k : kinds)
        for (const Bounds &b : boundsCases) {
          // The sonogram's ruler labels whole values only.
          if (k.kind == DrelTypes::interface_sonogram && std::fabs(b.hi) < 1.0)
            continue;
          fake.rangeRulerSize = R;
          fake.vertical = vertical;
          DrelEditor &e = view(k, track(k, b.lo, b.hi));
          e.setViewBounds(b.lo, b.hi);
          // The ruler runs along the value axis: beside a horizontal view,
          // above a vertical one.
          const std::vector<rig::DrawnText> texts =
              rig::drawnTextBoxes(vertical ? e.getWidth() : R, vertical ? R : e.getHeight(),
                                  [&](juce::Graphics &g) { e.drawInfoBackground(g); });
          // Across the ruler, and along it towards the upper bound.
          auto across = [&](const rig::DrawnText &t) {
            return vertical ? juce::Range<float>(t.box.getY(), t.box.getBottom())
                            : juce::Range<float>(t.box.getX(), t.box.getRight());
          };
          auto along = [&](const rig::DrawnText &t) {
            return vertical ? t.box.getCentreX() : -t.box.getCentreY();
          };
          juce::String all = juce::String(k.name) + (vertical ? " vertical" : "") + " R " +
                             juce::String(R) + " [" + juce::String(b.lo) + ", " +
                             juce::String(b.hi) + "]:";
          for (const rig::DrawnText &t : texts)
            all << " " << t.text << " (" << across(t).getStart() << ".." << across(t).getEnd()
                << ")";
          ASSERT_GE(texts.size(), 2u) << all;
          const double span = b.hi - b.lo;
          for (const rig::DrawnText &t : texts) {
            EXPECT_TRUE(t.text == "..." || isNumberText(t.text)) << t.text << " in " << all;
            EXPECT_GE(across(t).getStart(), -0.5f) << t.text << " in " << all;
            EXPECT_LE(across(t).getEnd(), R + 0.5f) << t.text << " in " << all;
            if (t.text == "...")
              continue;
            const double v = DrelUtilities::readNumber(t.text);
            EXPECT_TRUE(v != 0.0 || t.text == "0") << t.text << " in " << all;
            EXPECT_TRUE(v >= b.lo - span && v <= b.hi + span) << t.text << " in " << all;
          }
          if (!k.endTexts)
            continue;
          // The two outermost texts are the bounds: the upper one towards the
          // top, and, across a vertical view, either way.
          const rig::DrawnText *first = &texts.front(), *last = &texts.front();
          for (const rig::DrawnText &t : texts) {
            if (along(t) < along(*first))
              first = &t;
            if (along(t) > along(*last))
              last = &t;
          }
          for (const rig::DrawnText *end : {first, last}) {
            if (R == 150 && b.fitsWide) {
              EXPECT_NE(end->text, "...") << all;
            }
            if (R == 30 && std::fabs(b.hi) > 1000.0) {
              EXPECT_EQ(end->text, "...") << all;
            }
            if (end->text == "...")
              continue;
            const double v = DrelUtilities::readNumber(end->text);
            const double bound = end == last ? b.hi : b.lo;
            if (vertical && std::fabs(v - bound) > 1e-6 * std::fabs(bound)) {
              EXPECT_NEAR(v, end == last ? b.lo : b.hi, 1e-6 * std::fabs(bound))
                  << end->text << " in " << all;
            } else {
              EXPECT_NEAR(v, bound, 1e-6 * std::fabs(bound)) << end->text << " in " << all;
            }
          }
        }
  fake.vertical = false;
}

// In a container the ruler widens to show the bounds of its view whole, up
// to a quarter of the box, and narrows again when they are short: a text
// wider still is "...".
TEST_F(RulerTexts, TheContainersRulerWidensToItsWidestBoundText)
{
  const struct {
    double lo, hi;
    bool wide, capped;
  } cases[] = {
      {-1.0, 1.0, false, false},
      {1234567.0, 2345678.0, true, false},
      {-1.0, 1.0, false, false},
      {-1e300, 1e300, true, true},
  };
  const int box = 400, cap = box / 4;
  for (const Kind &k : kinds) {
    if (!k.endTexts)
      continue;
    auto container = std::make_unique<EditorContainer>(&listener);
    container->setBounds(0, 0, box, 200);
    KeLoTrackSt *t = track(k, -1.0, 1.0);
    DrelEditor *e = container->createEditor(t, &c, ikelo_get_gui_interface(gensym(k.name)));
    ASSERT_NE(e, nullptr) << k.name;
    container->createMultiEditor({e}, true);
    container->alignEditors(false, false);
    for (const auto &b : cases) {
      container->setViewBounds(0, b.lo, b.hi);
      const int R = container->getRangeRulerSize();
      const juce::String what = juce::String(k.name) + " [" + juce::String(b.lo) + ", " +
                                juce::String(b.hi) + "] R " + juce::String(R);
      if (!b.wide)
        EXPECT_EQ(R, 30) << what;
      else if (b.capped)
        EXPECT_EQ(R, cap) << what;
      else
        EXPECT_TRUE(R > 30 && R < cap) << what;
      // The views leave the ruler its room.
      EXPECT_GE(container->getLocalPoint(e, juce::Point<int>()).x, R) << what;
      const std::vector<rig::DrawnText> texts = rig::drawnTextBoxes(
          R, e->getHeight(), [&](juce::Graphics &g) { e->drawInfoBackground(g); });
      ASSERT_GE(texts.size(), 2u) << what;
      const rig::DrawnText *top = &texts.front(), *bottom = &texts.front();
      for (const rig::DrawnText &d : texts) {
        EXPECT_LE(d.box.getRight(), R + 0.5f) << d.text << ": " << what;
        if (d.box.getY() < top->box.getY())
          top = &d;
        if (d.box.getBottom() > bottom->box.getBottom())
          bottom = &d;
      }
      const struct {
        const rig::DrawnText *text;
        double bound;
      } ends[] = {{top, b.hi}, {bottom, b.lo}};
      for (const auto &end : ends) {
        if (b.capped) {
          EXPECT_EQ(end.text->text, "...") << what;
          continue;
        }
        EXPECT_TRUE(isNumberText(end.text->text)) << end.text->text << ": " << what;
        EXPECT_NEAR(DrelUtilities::readNumber(end.text->text), end.bound,
                    1e-6 * std::fabs(end.bound))
            << end.text->text << ": " << what;
      }
    }
    container.reset();
  }
}

// Bounds that follow the data: a change of the data to seven-digit values
// widens the container's ruler and one back to short values narrows it;
// each time every view's ruler image is drawn again at the new size before
// the ruler paints it.
TEST_F(RulerTexts, BoundsThatFollowTheDataRefitTheRulerAndItsImages)
{
  const struct {
    double lo, hi;
    bool wide;
  } steps[] = {{1234567.0, 2345678.0, true}, {-1.0, 1.0, false}};
  for (const Kind &k : kinds) {
    if (!k.endTexts)
      continue;
    auto container = std::make_unique<EditorContainer>(&listener);
    container->setBounds(0, 0, 400, 200);
    KeLoTrackSt *t = track(k, -1.0, 1.0);
    DrelEditor *e = container->createEditor(t, &c, ikelo_get_gui_interface(gensym(k.name)));
    ASSERT_NE(e, nullptr) << k.name;
    container->createMultiEditor({e}, true);
    container->alignEditors(false, false);
    container->setViewAutoBounds(0, DrelTypes::autobounds_minmax);
    container->objectChanged(-1, DrelTypes::change_all);
    ASSERT_EQ(container->getRangeRulerSize(), 30) << k.name;
    const long n = (long)k.rows * k.cols;
    for (const auto &step : steps) {
      for (long i = 0; i < 8 * n; ++i)
        t->mxData[i] = (float)(step.lo + (step.hi - step.lo) * (double)(i / n) / 7.0);
      container->objectChanged(-1, DrelTypes::change_values);
      const int R = container->getRangeRulerSize();
      const juce::String what = juce::String(k.name) + " [" + juce::String(step.lo) + ", " +
                                juce::String(step.hi) + "] R " + juce::String(R);
      if (step.wide)
        EXPECT_GT(R, 30) << what;
      else
        EXPECT_EQ(R, 30) << what;
      EXPECT_EQ(e->getInnermostEditor()->getRangeRulerImage().getWidth(), R) << what;
    }
  }
}

} // namespace
