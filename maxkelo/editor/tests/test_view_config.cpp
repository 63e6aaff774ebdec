// The configuration strings of every view kind, built by the container's
// factories on container tracks: numbers read back at double precision, and
// each clause is written once, so that a string read and written again is
// the same string.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "container_views.h"
#include "keloeditor/container/editor_container.h"
#include "keloeditor/image/sonogram_editor.h"
#include "rig/editor_rig.h"
#include "testing/run.h"

namespace {

using DrelTypes::interface_name;

struct Kind {
  const char *name;
  interface_name kind;
  // The track the view shows: rows, columns, time-tagged, column names.
  int rows, cols;
  bool timed;
  std::vector<const char *> columns;
};

const Kind kinds[] = {
    {"wave", DrelTypes::interface_wave, 1, 1, false, {}},
    {"multiwave", DrelTypes::interface_multiwave, 1, 3, false, {}},
    {"bpf", DrelTypes::interface_bpf, 1, 1, true, {}},
    {"multibpf", DrelTypes::interface_multibpf, 1, 3, true, {}},
    {"spline", DrelTypes::interface_spline, 5, 5, true, {}},
    {"markers", DrelTypes::interface_markers, 1, 2, true, {"label", "color"}},
    {"score", DrelTypes::interface_score, 1, 2, true, {"pitch", "duration"}},
    {"sonogram", DrelTypes::interface_sonogram, 1, 16, false, {}},
    {"pixels", DrelTypes::interface_pixels, 4, 4, false, {}},
    {"traces", DrelTypes::interface_traces, 3, 2, false, {"value", "thickness"}},
    {"scatterplot", DrelTypes::interface_scatterplot, 1, 2, false, {"x", "y"}},
};

struct ViewConfig : ikelotest::ContainerViewsTest {
  KeLoTrackSt *track(const Kind &k)
  {
    const int frames = 8;
    std::vector<float> values((size_t)(frames * k.rows * k.cols));
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = (float)(i % 7) + 0.5f;
    return addTrack(k.rows, k.cols, k.timed, frames, values, k.columns);
  }

  // A fresh view of the kind on the track, as the container builds it.
  DrelEditor &view(const Kind &k, KeLoTrackSt *t) { return addView(k.name, k.kind, t, 200, 100); }
};

// The keyword of each clause, with its sub-keyword for the clauses that
// have one.
juce::StringArray keysOf(const juce::String &config)
{
  juce::StringArray clauses, keys;
  clauses.addTokens(config, ",", "");
  for (auto clause : clauses) {
    juce::StringArray words;
    words.addTokens(clause.trim(), " ", "");
    if (words.isEmpty())
      continue;
    const bool sub = words[0] == "header" || words[0] == "grid" || words[0] == "highlight" ||
                     words[0] == "scrollbars" || words[0] == "toolbar";
    keys.add(sub && words.size() > 1 ? words[0] + " " + words[1] : words[0]);
  }
  return keys;
}

// The first repeated keyword, or "".
juce::String repeatedKey(const juce::String &config)
{
  const juce::StringArray keys = keysOf(config);
  for (int i = 0; i < keys.size(); ++i)
    if (keys.indexOf(keys[i], false, i + 1) > i)
      return keys[i];
  return {};
}

TEST_F(ViewConfig, NumbersThatAFloatCannotHoldReadBackUnchanged)
{
  const struct {
    double boundsMin, boundsMax, depthLow, depthHigh, progress;
  } values[] = {
      {-1234567.891, 0.30000000000000004, 1e-300, 1e300, 0.30000000000000004},
      {1e-300, 1e300, -1234567.891, 0.30000000000000004, -1234567.891},
  };
  juce::StringArray depths;
  for (const Kind &k : kinds)
    for (const auto &v : values) {
      KeLoTrackSt *t = track(k);
      DrelEditor &a = view(k, t);
      a.setViewBounds(v.boundsMin, v.boundsMax);
      a.setDepth({v.depthLow, v.depthHigh});
      a.setProgress(v.progress);
      for (bool whole : {false, true}) {
        const juce::String first = whole ? a.getWholeConfigAsString() : a.getConfigAsString();
        DrelEditor &b = view(k, t);
        b.setConfigByString(first);
        double lo = 0.0, hi = 0.0;
        b.getViewBounds(&lo, &hi);
        EXPECT_EQ(lo, v.boundsMin) << k.name << " " << first;
        EXPECT_EQ(hi, v.boundsMax) << k.name << " " << first;
        // A view keeps a depth pair when it has columns to colour.
        const juce::Array<double> lows = a.getDepthMinima(), highs = a.getDepthMaxima();
        if (!lows.isEmpty()) {
          EXPECT_EQ(lows[0], v.depthLow) << k.name;
          EXPECT_EQ(highs[0], v.depthHigh) << k.name;
          depths.addIfNotAlreadyThere(k.name);
        }
        EXPECT_EQ(b.getDepthMinima(), lows) << k.name << " " << first;
        EXPECT_EQ(b.getDepthMaxima(), highs) << k.name << " " << first;
        EXPECT_EQ(b.getProgress(), v.progress) << k.name << " " << first;
        const juce::String second = whole ? b.getWholeConfigAsString() : b.getConfigAsString();
        EXPECT_EQ(second, first) << k.name;
      }
    }
  // The image views and the traces colour by their depth.
  for (const char *name : {"sonogram", "pixels", "traces"})
    EXPECT_TRUE(depths.contains(name)) << name;
}

TEST_F(ViewConfig, EachClauseIsWrittenOnceAndARestoreWritesTheSameString)
{
  std::vector<Kind> all(std::begin(kinds), std::end(kinds));
  all.push_back({"matrix", DrelTypes::interface_matrix, 3, 3, false, {}});
  for (const Kind &k : all) {
    KeLoTrackSt *t = track(k);
    DrelEditor &fresh = view(k, t);
    DrelEditor &changed = view(k, t);
    // Settings that the kinds and the basic writer both know about.
    changed.setLineThickness(3);
    changed.setFontSize(12);
    changed.setFontStyle(juce::Font::bold);
    changed.setViewBounds(-2.5, 7.25);
    for (DrelEditor *e : {&fresh, &changed})
      for (bool whole : {false, true}) {
        const juce::String first = whole ? e->getWholeConfigAsString() : e->getConfigAsString();
        EXPECT_EQ(repeatedKey(first), "") << k.name << " " << first;
        // Read into the view it came from: nothing new is written.
        e->setConfigByString(first);
        const juce::String second = whole ? e->getWholeConfigAsString() : e->getConfigAsString();
        EXPECT_EQ(second, first) << k.name;
        e->setConfigByString(second);
        EXPECT_EQ(whole ? e->getWholeConfigAsString() : e->getConfigAsString(), first) << k.name;
      }
    const juce::String thick = changed.getConfigAsString();
    EXPECT_TRUE(keysOf(thick).contains("thickness")) << k.name << " " << thick;
    EXPECT_TRUE(keysOf(thick).contains("fontsize")) << k.name << " " << thick;
  }
}

// The ranges and defaults of the views' parameters are numbers of the
// strings too: written with every digit, read back at double precision and
// written again the same.
TEST_F(ViewConfig, ParameterRangesAndDefaultsReadBackUnchanged)
{
  const double lo = -1234567.891, hi = 0.30000000000000004, tiny = 1e-300, huge = 1e300;
  const struct {
    const char *kind;
    std::function<void(DrelEditor &)> set;
    std::vector<const char *> digits;
  } cases[] = {
      {"markers",
       [&](DrelEditor &e) {
         EXPECT_TRUE(e.setParameterDisplayRange(-1, "color", lo, hi));
         EXPECT_TRUE(e.setParameterDataRange(-1, "color", tiny, huge));
       },
       {"paramdisplayrange color -1234567.891 0.30000000000000004",
        "paramdatarange color 1e-300 1e+300"}},
      {"traces",
       [&](DrelEditor &e) { EXPECT_TRUE(e.setParameterDisplayRange(-1, "thickness", lo, hi)); },
       {"thickness -1234567.891 0.30000000000000004"}},
      {"scatterplot",
       [&](DrelEditor &e) {
         EXPECT_TRUE(e.setParameterDefault("angle", hi));
         EXPECT_TRUE(e.setParameterDefault("labelxoffset", lo));
       },
       {"paramdefault angle 0.30000000000000004 labelxoffset -1234567.891"}},
  };
  for (const auto &c : cases) {
    const Kind *k = nullptr;
    for (const Kind &each : kinds)
      if (juce::String(each.name) == c.kind)
        k = &each;
    ASSERT_NE(k, nullptr) << c.kind;
    KeLoTrackSt *t = track(*k);
    DrelEditor &a = view(*k, t);
    c.set(a);
    const juce::String first = a.getConfigAsString();
    for (const char *digits : c.digits)
      EXPECT_TRUE(first.contains(digits)) << digits << " in " << first;
    DrelEditor &b = view(*k, t);
    b.setConfigByString(first);
    EXPECT_EQ(b.getConfigAsString(), first) << c.kind;
    const juce::String whole = a.getWholeConfigAsString();
    DrelEditor &w = view(*k, t);
    w.setConfigByString(whole);
    EXPECT_EQ(w.getWholeConfigAsString(), whole) << c.kind;
  }
}

// Settings that the kinds' writers save: a view made fresh reads the string
// of a changed one and writes it again the same, so a saved and reopened
// patcher keeps them. A kind that does not write a setting skips its case.
TEST_F(ViewConfig, EverySettingAViewWritesIsReadIntoAFreshView)
{
  using Set = std::function<void(DrelEditor &)>;
  const juce::Colour envelope = juce::Colour((juce::uint8)10, 20, 30, 0.5f);
  const juce::Colour stave = juce::Colour((juce::uint8)200, 100, 50, 0.75f);
  const struct {
    const char *key;
    Set set;
  } settings[] = {
      {"thickness", [](DrelEditor &e) { e.setLineThickness(3); }},
      {"fontsize", [](DrelEditor &e) { e.setFontSize(14); }},
      {"fontstyle",
       [](DrelEditor &e) {
         e.setFontStyle((juce::Font::FontStyleFlags)(juce::Font::bold | juce::Font::italic));
       }},
      {"hidenotforemost", [](DrelEditor &e) { e.setHideWhenNotForemost(true); }},
      {"envelopecolor", [&](DrelEditor &e) { e.setEnvelopeColor(envelope); }},
      {"colorpattern",
       [](DrelEditor &e) {
         e.setColorPattern({juce::Colours::red, juce::Colours::blue}, {"red", "blue"});
       }},
      {"fgcolorgradient", [](DrelEditor &e) { e.setForegroundColorGradient(true); }},
      {"pointdiam", [](DrelEditor &e) { e.setPointDiameter(7.3000000000000007); }},
      {"showmean", [](DrelEditor &e) { e.setDrawMean(false); }},
      {"showmeans", [](DrelEditor &e) { e.setDrawMean(false); }},
      {"showcolnames", [](DrelEditor &e) { e.setDrawNames(true); }},
      {"foremost", [](DrelEditor &e) { e.setViewForemost(2); }},
      {"visibleindices",
       [](DrelEditor &e) {
         e.setVisibleColumnIndexes(false, {2, 0});
       }},
      {"stavecolor", [&](DrelEditor &e) { e.setStaveColor(stave); }},
      {"inset", [](DrelEditor &e) { e.setInset(7); }},
      // A shape that some kinds fit their bounds to.
      {"shape", [](DrelEditor &e) { e.setShape("staves"); }},
      {"grid visible", [](DrelEditor &e) { e.setGridVisible(false); }},
      {"scrollbars visible", [](DrelEditor &e) { e.setScrollbarsVisible(false); }},
      {"toolbar visible", [](DrelEditor &e) { e.setToolbarVisible(DrelTypes::toolbar_visible); }},
  };
  std::vector<Kind> all(std::begin(kinds), std::end(kinds));
  all.push_back({"matrix", DrelTypes::interface_matrix, 3, 3, false, {}});
  juce::StringArray written;
  for (const Kind &k : all) {
    // Each setting alone, then all of them with bounds on one view.
    for (int i = 0; i <= (int)std::size(settings); ++i) {
      KeLoTrackSt *t = track(k);
      DrelEditor &a = view(k, t);
      const bool together = i == (int)std::size(settings);
      if (together) {
        for (const auto &each : settings)
          each.set(a);
        a.setViewBounds(-1234567.891, 0.30000000000000004);
      } else {
        settings[i].set(a);
      }
      for (bool whole : {false, true}) {
        const juce::String first = whole ? a.getWholeConfigAsString() : a.getConfigAsString();
        if (!together && !keysOf(first).contains(settings[i].key))
          continue;
        if (!together && !whole)
          written.addIfNotAlreadyThere(settings[i].key);
        DrelEditor &b = view(k, t);
        b.setConfigByString(first);
        const juce::String second = whole ? b.getWholeConfigAsString() : b.getConfigAsString();
        EXPECT_EQ(second, first) << k.name << " " << (together ? "all settings" : settings[i].key);
      }
    }
  }
  // Every setting of the table is written by some kind when it is changed.
  for (const auto &each : settings)
    EXPECT_TRUE(written.contains(each.key)) << each.key;
}

} // namespace

// Runs the test in a child, so that a sanitizer's report, which does not
// stop the program, fails it; the case drawn before the first report, which
// the child prints as "bounds ...", is shown.
void drawnInAChild(const char *test)
{
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  tavotest::RunOptions o;
  o.env.push_back("VIEWCONFIG_DRAWING_CHILD=1");
  o.mergeStderr = true;
  // A drawing that does not end is stopped.
  const tavotest::RunResult r =
      tavotest::run({"/usr/bin/timeout", "-s", "KILL", tavotest::hangText(), self,
                     std::string("--gtest_filter=") + test},
                    o);
  EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() < 400 ? 0 : r.out.size() - 400);
  const size_t at = r.out.find("runtime error:");
  std::string report;
  if (at != std::string::npos) {
    const size_t from = r.out.rfind("bounds ", at);
    report = r.out.substr(from == std::string::npos ? at : from, 400);
  }
  EXPECT_EQ(at, std::string::npos) << report;
}

const double extremePairs[][2] = {
    {1e308, 1e308},    {-1e308, -1e308}, {-1e308, 1e308}, {1e15, 1e15 + 2},
    {0, 1e-300},       {5, 5},           {1e30, -1e30},   {-2147483648.0, -2147483648.0},
    {1e9, 1e9 + 1e-6}, {-3e38, 3e38}};

// Bounds of any size, however far from the data, zero wide or reversed, are
// drawn by every kind in both orientations without an int overflow.
TEST_F(ViewConfig, BoundsOfAnySizeAreDrawnWithoutOverflow)
{
  if (std::getenv("VIEWCONFIG_DRAWING_CHILD") == nullptr) {
    drawnInAChild("ViewConfig.BoundsOfAnySizeAreDrawnWithoutOverflow");
    return;
  }
  std::vector<Kind> all(std::begin(kinds), std::end(kinds));
  all.push_back({"matrix", DrelTypes::interface_matrix, 3, 3, false, {}});
  for (bool vertical : {false, true})
    for (const Kind &k : all)
      for (const auto &p : extremePairs) {
        std::fprintf(stderr, "bounds %.17g %.17g, %s%s\n", p[0], p[1], k.name,
                     vertical ? " vertical" : "");
        fake.vertical = vertical;
        // A region and a time grid drawn over the view too.
        fake.domainGrid = true;
        fake.regionVisible = true;
        fake.regionStart = -p[1];
        fake.regionEnd = -p[0];
        KeLoTrackSt *t = track(k);
        DrelEditor &a = view(k, t);
        a.setViewBounds(p[0], p[1]);
        EXPECT_TRUE(rig::render(a).isValid()) << k.name;
        fake.views.clear();
        editors.clear();
      }
}

// The sonogram's frames, cursor and selection, drawn under a domain of any
// size and once it is back (with the selection's frames and the times of the
// frames around its ends), and the pixels view's edit field, drawn
// across rows at bounds of any size, in both orientations, without an int
// overflow.
TEST_F(ViewConfig, CursorSelectionAndEditFieldAtAnyBoundsAreDrawnWithoutOverflow)
{
  if (std::getenv("VIEWCONFIG_DRAWING_CHILD") == nullptr) {
    drawnInAChild("ViewConfig.CursorSelectionAndEditFieldAtAnyBoundsAreDrawnWithoutOverflow");
    return;
  }
  const Kind &sonogram = kinds[7], &pixels = kinds[8];
  ASSERT_STREQ(sonogram.name, "sonogram");
  ASSERT_STREQ(pixels.name, "pixels");
  // Sampled frames, and frames at time tags.
  Kind tagged = sonogram;
  tagged.timed = true;
  for (bool vertical : {false, true})
    for (const auto &p : extremePairs) {
      fake.vertical = vertical;
      for (int run = 0; run < 4; ++run) {
        const bool selection = run % 2 == 1;
        const Kind &k = run < 2 ? sonogram : tagged;
        std::fprintf(stderr, "bounds %.17g %.17g, sonogram%s %s%s\n", p[0], p[1],
                     k.timed ? " tagged" : "", selection ? "selection" : "cursor",
                     vertical ? " vertical" : "");
        DrelEditor &s = view(k, track(k));
        // A press puts the cursor there; a selection hides it.
        fake.domainMin = p[0];
        fake.domainMax = p[1];
        s.startDragging(50, 50, 0, 0, false, false);
        if (selection)
          s.setSelectionBounds(p[0], p[1] - p[0]);
        // The selection's frames and the neighbouring frames' times.
        s.getSelection();
        auto *sono = dynamic_cast<SonogramEditor *>(&s);
        ASSERT_NE(sono, nullptr);
        for (double t : {p[0], p[1]}) {
          sono->getPreviousEventTime(t);
          sono->getNextEventTime(t);
        }
        // The frames' columns under that domain.
        EXPECT_TRUE(rig::render(s).isValid());
        fake.domainMin = 0.0;
        fake.domainMax = 1000.0;
        EXPECT_TRUE(rig::render(s).isValid());
        fake.views.clear();
        editors.clear();
      }

      std::fprintf(stderr, "bounds %.17g %.17g, pixels edit field%s\n", p[0], p[1],
                   vertical ? " vertical" : "");
      // A press on the first pixel opens its edit field.
      fake.domainMin = 0.0;
      fake.domainMax = 1.0;
      DrelEditor &e = view(pixels, track(pixels));
      e.setViewBounds(0.0, 4.0);
      e.startDragging(10, vertical ? 10 : 90, 0, 0, false, false);
      e.setViewBounds(p[0], p[1]);
      EXPECT_TRUE(rig::render(e).isValid());
      fake.views.clear();
      editors.clear();
    }
  fake.domainMin = 0.0;
  fake.domainMax = 1000.0;
}
