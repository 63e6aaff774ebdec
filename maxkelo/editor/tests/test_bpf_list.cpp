// The "bpf" and "multibpf" views on tables in the list form: every shape
// paints what the vector form paints, but for the runs at one time (drawn
// pair by pair) and the envelope's fill (left out); edits give the same
// track contents; empty, short, unordered, non-finite and endless lists are
// drawn without harm.
#include <cmath>
#include <functional>

#include "bpf_fixture.h"
#include "list_tables.h"

using namespace bpftest;
using listtest::iterationCalls;

namespace {

// The match is exact, with no tolerance for rounding or antialiasing. The bounds are compared
// first because the loops run over the size of the first picture only: a larger second picture
// would otherwise have pixels that are never looked at.
bool samePicture(const juce::Image &a, const juce::Image &b)
{
  if (a.getBounds() != b.getBounds())
    return false;
  int n = 0;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      n += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
  return n == 0;
}

// The columns (along x) in which two pictures differ.
std::vector<int> differingColumns(const juce::Image &a, const juce::Image &b)
{
  // The columns come out in ascending order and the break lets a column in only once. The tests
  // rely on both: front() is the leftmost difference, back() the rightmost, and size() the number
  // of columns touched.
  std::vector<int> columns;
  for (int x = 0; x < a.getWidth(); ++x)
    for (int y = 0; y < a.getHeight(); ++y)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) {
        columns.push_back(x);
        break;
      }
  return columns;
}

struct BpfList : BpfFixture {
  // Googletest builds a new fixture for each test, so each one starts with an unchanged table. A
  // test that needs another entry copies this table and changes the copy.
  _drel_guiInterfaceBpf listTable = listtest::bpfListTable();
  // No view is foremost: its frame would tell the first view from the next.
  void SetUp() override
  {
    // This override hides the base's SetUp, so it has to be called by hand.
    BpfFixture::SetUp();
    container.foremost = -1;
  }

  // A 100 by 100 view of the track through the list table, set up as
  // `square` sets up the vector view.
  BpfEditor &listSquare(KeLoTrackSt *t, const char *shape = "bpf", double lo = 0.0,
                        double hi = 100.0)
  {
    // The container is shared by the views of a test, and some tests narrow its domain between
    // views. Setting 0 .. 100 here again means that a caller who wants another range has to set it
    // after this call. With 100 pixels of width, one unit of time is one pixel.
    container.domainMin = 0.0;
    container.domainMax = 100.0;
    auto *e = static_cast<BpfEditor *>(createBpfEditor(
        t, nullptr, reinterpret_cast<_drel_guiInterface *>(&listTable), &container, &owner));
    editors.emplace_back(e);
    e->setBounds(0, 0, 100, 100);
    container.views.add(e);
    e->setShape(shape);
    // With the default bounds and a height of 100, a value v lies at y = 100 - v, so value 10 is
    // at y 90. The pixel checks below are worked out from this.
    e->setViewBounds(lo, hi);
    e->markStale();
    return *e;
  }
  // Index 0 or false means the vector form, 1 or true the list form. The tests that compare use
  // this index for their pairs of results, so a failing pair reads as vector, then list.
  BpfEditor &view(bool list, KeLoTrackSt *t, const char *shape = "bpf")
  {
    return list ? listSquare(t, shape) : square(t, shape);
  }
};

// The times are 15 apart, so the range 22 .. 78 used below cuts between points: 35, 50 and 65 are
// inside, 20 and 80 just outside, and the segments that reach them cross the edges.
const std::vector<double> someTimes{5, 20, 35, 50, 65, 80, 95};
// The NAN belongs to the point at time 50, inside both ranges, so the shapes also have to agree on
// how they treat a missing value between two good ones.
const std::vector<float> someValues{10, 80, 30, NAN, 60, 20, 70};

} // namespace

TEST_F(BpfList, EveryShapePaintsTheVectorFormsPixels)
{
  // The cases mix whole and partial ranges, both orientations and two thicknesses. A partial range
  // makes the list form find its first point by walking, which a whole range would not test.
  const struct {
    const char *shape;
    bool vertical;
    double from, to;
    int thickness;
  } cases[] = {
      {"bpf", false, 0, 100, 1},        {"bpf", true, 0, 100, 1},
      {"bpf", false, 22, 78, 1},        {"bpf", false, 0, 100, 3},
      {"lines", false, 0, 100, 3},      {"lines", true, 22, 78, 1},
      {"peaks", false, 0, 100, 1},      {"peaks", true, 22, 78, 1},
      {"steps", false, 0, 100, 1},      {"steps", true, 22, 78, 1},
      {"fixedsteps", false, 22, 78, 1}, {"linesteps", false, 0, 100, 1},
      {"linesteps", true, 22, 78, 1},
  };
  for (const auto &c : cases) {
    juce::Image pictures[2];
    for (int list = 0; list < 2; ++list) {
      container.vertical = c.vertical;
      // Each form gets its own track with the same contents, so nothing that one view does to its
      // track can reach the other.
      KeLoTrackSt *t = track(someTimes, someValues);
      BpfEditor &e = view(list == 1, t, c.shape);
      e.setLineThickness(c.thickness);
      // A selection is left out for linesteps because the two forms highlight it in different
      // colours, and the pictures could then never be equal. For the other shapes points 1 and 4
      // are selected; with 22 .. 78 point 1, at time 20, is off the view.
      if (std::string(c.shape) != "linesteps")
        e.setSelection(array({1, 4}), false);
      // The range is set after the view is made, since making the view puts the domain back to 0
      // .. 100. The view then has to be marked stale again, as its earlier mark came before this
      // change.
      container.domainMin = c.from;
      container.domainMax = c.to;
      e.markStale();
      // The counter runs on through the whole test, so only its growth matters. Equal pictures
      // alone would not show that the list entries were used, hence the separate check.
      const int before = iterationCalls();
      pictures[list] = shot(e, list ? "bpf_list_shape" : "bpf_vector_shape");
      if (list == 1) {
        EXPECT_GT(iterationCalls(), before) << c.shape << ": the list was walked";
      }
    }
    EXPECT_TRUE(samePicture(pictures[0], pictures[1]))
        << c.shape << (c.vertical ? " vertical " : " horizontal ") << c.from << " .. " << c.to;
    container.vertical = false;
  }
}

TEST_F(BpfList, RunsAtOneTimeAreDrawnPairByPair)
{
  // Tags 10, 10, 10, 10, 60: the vector form draws one bar without discs on
  // the run; the list form draws every pair with its disc.
  const juce::Image vec =
      shot(square(track({10, 10, 10, 10, 60}, {10, 50, 30, 70, 20})), "bpf_run");
  const juce::Image list =
      shot(listSquare(track({10, 10, 10, 10, 60}, {10, 50, 30, 70, 20})), "bpf_list_run");
  // Both spots are two pixels to the right of the run at x 10, level with the values 10 and 50. A
  // disc of the default diameter 5 covers them, while a bar one pixel wide does not.
  EXPECT_TRUE(white(vec, 12, 90));
  EXPECT_TRUE(white(vec, 12, 50));
  EXPECT_TRUE(dark(list, 12, 90)) << "the disc of point 0";
  EXPECT_TRUE(dark(list, 12, 50)) << "the disc of point 1";
}

TEST_F(BpfList, EnvelopesKeepTheirLinesAndLoseTheirFill)
{
  for (const char *shape : {"envelope", "envelopebpf"}) {
    const juce::Image vec = shot(square(track({10, 50, 90}, {50, 50, 50}), shape), "bpf_env");
    const juce::Image list =
        shot(listSquare(track({10, 50, 90}, {50, 50, 50}), shape), "bpf_list_env");
    // The flat line at value 50 lies at y 50, so (30, 80) is well below it and between the points
    // at 10 and 50, where only a fill can colour it.
    EXPECT_FALSE(white(vec, 30, 80)) << shape << ": filled under the line";
    EXPECT_TRUE(white(list, 30, 80)) << shape << ": no fill";
    // The line runs along y 50, the border between rows 49 and 50, so a mark in either row counts.
    EXPECT_TRUE(!white(list, 30, 49) || !white(list, 30, 50)) << shape << ": the line";
  }
  // With points: the discs of the list form are those of the vector form.
  const juce::Image vec =
      shot(square(track({10, 50, 90}, {50, 50, 50}), "envelopebpf"), "bpf_env_points");
  const juce::Image list =
      shot(listSquare(track({10, 50, 90}, {50, 50, 50}), "envelopebpf"), "bpf_list_env_points");
  // Row 48 is two pixels above the line, so only a disc can darken it.
  for (int x : {10, 50, 90})
    EXPECT_EQ(dark(vec, x, 48), dark(list, x, 48)) << x;
  // Without this check the loop would also pass if neither form drew any discs.
  EXPECT_TRUE(dark(list, 50, 48));
}

TEST_F(BpfList, LineStepsHighlightInTheLightRulerColour)
{
  // The same bars; the highlights in different colours.
  juce::Image plain[2], selected[2];
  // This fills a grid of four pictures, form by selection. Every picture comes from a new view on
  // a new track, so a selection does not carry over into the next one.
  for (int list = 0; list < 2; ++list) {
    for (int sel = 0; sel < 2; ++sel) {
      BpfEditor &e = view(list == 1, track({10, 40, 70}, {50, 60, 40}), "linesteps");
      if (sel == 1)
        e.setSelection(array({1}), false);
      (sel ? selected : plain)[list] = shot(e, "bpf_linesteps_highlight");
    }
  }
  EXPECT_TRUE(samePicture(plain[0], plain[1]));
  // This shows that the list form highlights at all. Without it the last check would also hold if
  // only the vector form reacted to the selection.
  EXPECT_FALSE(samePicture(plain[1], selected[1]));
  EXPECT_FALSE(samePicture(selected[0], selected[1]));
}

TEST_F(BpfList, ScrolledLineStepsHighlightTheSelectedPointsBar)
{
  // Over 22 .. 78 the walk starts at point 1; point 3 (50 .. 65) is
  // selected: its bar, at x 50 .. 76, is highlighted in both forms.
  for (int list = 0; list < 2; ++list) {
    // The two pictures differ in the selection alone, so their differing columns are just where
    // the highlight was painted.
    juce::Image pictures[2];
    for (int sel = 0; sel < 2; ++sel) {
      // Point 3 has the value NAN, so the test also holds that a bar is highlighted when its point
      // has no finite value.
      BpfEditor &e = view(list == 1, track(someTimes, someValues), "linesteps");
      if (sel == 1)
        e.setSelection(array({3}), false);
      container.domainMin = 22.0;
      container.domainMax = 78.0;
      e.markStale();
      pictures[sel] = shot(e, "bpf_linesteps_scrolled");
    }
    const std::vector<int> columns = differingColumns(pictures[0], pictures[1]);
    ASSERT_FALSE(columns.empty()) << list;
    // The range of 56 units fills 100 pixels: time 50 is at 28 / 56 * 100 = 50 and time 65 at
    // about 76.8. The limits leave two pixels on the left and one on the right. An index counted
    // from the first point walked would pick 65 .. 80 instead and run past 78.
    EXPECT_GE(columns.front(), 48) << list;
    EXPECT_LE(columns.back(), 78) << list;
    // The bar is about 27 columns wide, so this rejects a highlight that is only a sliver or an
    // outline.
    EXPECT_GE(columns.size(), 20u) << list;
  }
}

TEST_F(BpfList, DomainAndValueBoundsComeFromTheList)
{
  // The cases are a negative start, a non-finite time and value in the very first point, and times
  // out of order, where neither the first nor the last point can be taken for the limit.
  const struct {
    std::vector<double> times;
    std::vector<float> values;
  } cases[] = {
      {{-5, 10, 40}, {3, -2, 7}},
      {{INFINITY, -3, 40}, {NAN, 4, 4}},
      {{30, 10, 20}, {1, 9, 5}},
  };
  for (const auto &c : cases) {
    double length[2], start[2], lo[2], hi[2];
    for (int list = 0; list < 2; ++list) {
      KeLoTrackSt *t = track(c.times, c.values);
      BpfEditor &e = view(list == 1, t);
      int before = iterationCalls();
      e.initOriginalLength(true, t, &length[list], &start[list]);
      if (list == 1) {
        EXPECT_GT(iterationCalls(), before) << "the domain start from the list";
      }
      // The count is taken anew, so that the walk for the domain cannot pass for the walk for the
      // values.
      before = iterationCalls();
      e.init_v_range(true, t, &lo[list], &hi[list]);
      if (list == 1) {
        EXPECT_GT(iterationCalls(), before) << "the value range from the list";
      }
    }
    // The numbers have to be equal to the bit pattern's value, and since NAN is unequal to itself,
    // a NAN from both forms would fail here too.
    EXPECT_EQ(length[0], length[1]);
    EXPECT_EQ(start[0], start[1]);
    EXPECT_EQ(lo[0], lo[1]);
    EXPECT_EQ(hi[0], hi[1]);
  }
}

TEST_F(BpfList, EditsGiveTheVectorFormsTrackContents)
{
  using Gesture = std::function<void(BpfEditor &)>;
  const struct {
    const char *name;
    Gesture gesture;
  } cases[] = {
      {"drag",
       [](BpfEditor &e) {
         // The pixel (35, 70) is point 2: time 35, and value 30 at y 100 - 30. The drag then goes
         // six pixels to the right and twelve up.
         e.startDragging(35, 70, 0, 0, false, false);
         e.dragSelection(35, 70, 6, -12, false, false);
         e.endMovingSelection();
       }},
      {"delete",
       [](BpfEditor &e) {
         e.setSelection(array({1, 3}), false);
         e.keyPressed(rig::key(juce::KeyPress::deleteKey));
       }},
      {"add", [](BpfEditor &e) { e.addToLocation(42, 25, false); }},
      {"range",
       [](BpfEditor &e) {
         // The gesture starts at y 5, above all the points, so it takes hold of none. The
         // rectangle spans x 15 .. 55 and so covers the times 20, 35 and 50, though its height is
         // 0.
         e.startDragging(15, 5, 0, 0, false, false);
         e.setSelectionRect(15, 5, 40, 0);
         e.endSelecting();
       }},
      {"arrows",
       [](BpfEditor &e) {
         e.setSelection(array({2}), false);
         e.keyPressed(rig::key(juce::KeyPress::upKey));
       }},
  };
  for (const auto &c : cases) {
    std::vector<double> times[2];
    std::vector<float> values[2];
    juce::Array<int> selection[2];
    size_t reports[2];
    for (int list = 0; list < 2; ++list) {
      // The owner is shared by both turns; clearing its lists makes the count below that of one
      // form's gesture alone.
      owner.lists.clear();
      KeLoTrackSt *t = track({10, 20, 35, 50, 80}, {40, 60, 30, 70, 50});
      BpfEditor &e = view(list == 1, t);
      shot(e, "bpf_list_edit");
      c.gesture(e);
      // The local arrays hide the fixture's methods of the same names, so this-> is needed to
      // reach them.
      times[list] = this->times(t);
      values[list] = this->values(t);
      selection[list] = e.getSelection();
      // Only the number of reports is compared, not what they hold.
      reports[list] = owner.lists.size();
    }
    EXPECT_EQ(times[0], times[1]) << c.name;
    EXPECT_EQ(values[0], values[1]) << c.name;
    EXPECT_EQ(selection[0], selection[1]) << c.name;
    EXPECT_EQ(reports[0], reports[1]) << c.name;
  }
}

TEST_F(BpfList, BadListsAreDrawnWithoutHarm)
{
  const struct {
    const char *name;
    std::vector<double> times;
    std::vector<float> values;
  } cases[] = {
      {"empty", {}, {}},
      {"one point", {50}, {50}},
      {"out of order", {50, 10, 90, 30}, {20, 80, 40, 60}},
      {"non-finite times", {10, INFINITY, 50, NAN, 90}, {20, 30, 40, 50, 60}},
      {"non-finite values", {10, 30, 50, 70}, {NAN, INFINITY, -INFINITY, 40}},
  };
  // Every bad list meets every shape, as each shape has its own way through the points. For most
  // of them, getting through the drawing is itself the test.
  for (const auto &c : cases)
    for (const char *shape :
         {"bpf", "lines", "peaks", "steps", "envelope", "envelopebpf", "fixedsteps", "linesteps"}) {
      KeLoTrackSt *t = track(c.times, c.values);
      BpfEditor &e = listSquare(t, shape);
      const juce::Image img = shot(e, "bpf_list_bad");
      // Drawing must not add or drop points. The number is compared rather than the times, since a
      // NAN time would never equal itself.
      EXPECT_EQ((int)this->times(t).size(), (int)c.times.size()) << c.name << " " << shape;
      if (std::string(c.name) == "one point" && std::string(shape) == "bpf") {
        // A single point has no pair to be drawn with, so its disc has to come from the step after
        // the last pair. Time 50 and value 50 give the pixel (50, 50).
        EXPECT_TRUE(dark(img, 50, 50)) << "the final point's disc";
      }
    }
  // A list that leads back to itself ends after the table's size.
  _drel_guiInterfaceBpf looping = listTable;
  looping.get_next_point = listtest::loopingNext;
  KeLoTrackSt *t = track({10, 50, 90}, {20, 50, 80});
  // The view is made by hand here because listSquare hands out the fixture's own table.
  auto *e = static_cast<BpfEditor *>(createBpfEditor(
      t, nullptr, reinterpret_cast<_drel_guiInterface *>(&looping), &container, &owner));
  editors.emplace_back(e);
  e->setBounds(0, 0, 100, 100);
  container.views.add(e);
  e->setViewBounds(0, 100);
  e->markStale();
  const int before = iterationCalls();
  shot(*e, "bpf_list_looping");
  // The track has three points, so 100 calls are ample for a walk that stops. A walk without an
  // end would hang above and never get here.
  EXPECT_LT(iterationCalls() - before, 100);
}

// ------------------------------------------------------------------ multibpf

namespace {
struct MultiList : BpfFixture {
  _drel_guiInterfaceMultibpf listTable = listtest::multibpfListTable();
  void SetUp() override
  {
    BpfFixture::SetUp();
    container.foremost = -1;
  }

  // Two columns juxtaposed in a 100 by 200 view with bounds 0 .. 100.
  MultibpfEditor &view(bool list, KeLoTrackSt *t, const char *shape)
  {
    // As in BpfList, the domain is reset for each view, so tests set a narrower range afterwards.
    container.domainMin = 0;
    container.domainMax = 100;
    _drel_guiInterface *table =
        list ? reinterpret_cast<_drel_guiInterface *>(&listTable) : multiTable();
    auto *e =
        static_cast<MultibpfEditor *>(createMultibpfEditor(t, nullptr, table, &container, &owner));
    editors.emplace_back(e);
    // Each column gets 100 of the 200 pixels of height, column 0 above column 1. A value v is at y
    // 100 - v in the upper half and at 200 - v in the lower.
    e->setBounds(0, 0, 100, 200);
    container.views.add(e);
    e->setShape(shape);
    juce::Array<double> pairs;
    // The array holds one pair of lower and upper bound for each column, in turn.
    pairs.addArray({0.0, 100.0, 0.0, 100.0});
    e->setViewBounds(pairs);
    e->markStale();
    return *e;
  }
};

const std::vector<double> multiTimes{5, 20, 35, 50, 65, 80, 95};
// The values are interleaved, two for each time: point 0 has 10 and 90. The NAN is the first value
// of point 3, whose second value is 40, so one column has a gap where the other goes on.
const std::vector<float> multiValues{10, 90, 80, 20, 30, 60, NAN, 40, 60, 30, 20, 70, 70, 10};
} // namespace

TEST_F(MultiList, EveryShapePaintsTheVectorFormsPixels)
{
  const struct {
    const char *shape;
    bool vertical;
    double from, to;
  } cases[] = {
      {"bpf", false, 0, 100},   {"bpf", true, 22, 78},        {"lines", false, 22, 78},
      {"peaks", false, 0, 100}, {"peaks", true, 22, 78},      {"steps", false, 22, 78},
      {"steps", true, 0, 100},  {"linesteps", false, 0, 100}, {"linesteps", true, 22, 78},
  };
  for (const auto &c : cases) {
    juce::Image pictures[2];
    for (int list = 0; list < 2; ++list) {
      container.vertical = c.vertical;
      MultibpfEditor &e = view(list == 1, track(multiTimes, multiValues, 2), c.shape);
      // As with the single view, linesteps highlights differ in colour between the forms, so no
      // selection is made for it. Point 2, at time 35, is inside both ranges.
      if (std::string(c.shape) != "linesteps")
        e.setSelection(array({2}), false);
      container.domainMin = c.from;
      container.domainMax = c.to;
      e.markStale();
      const int before = iterationCalls();
      pictures[list] = shot(e, list ? "multibpf_list_shape" : "multibpf_vector_shape");
      if (list == 1) {
        EXPECT_GT(iterationCalls(), before) << c.shape;
      }
    }
    EXPECT_TRUE(samePicture(pictures[0], pictures[1]))
        << c.shape << (c.vertical ? " vertical " : " horizontal ") << c.from << " .. " << c.to;
    container.vertical = false;
  }
}

TEST_F(MultiList, RunsAndEnvelopeFillsAreLeftOut)
{
  // Times within one pixel column: the vector form draws one bar at x 10,
  // the list form every pair with its disc.
  const std::vector<float> run{10, 10, 90, 90, 30, 30, 70, 70, 50, 50};
  const juce::Image vec =
      shot(view(false, track({10, 10.2, 10.4, 10.6, 60}, run, 2), "bpf"), "multibpf_run");
  const juce::Image list =
      shot(view(true, track({10, 10.2, 10.4, 10.6, 60}, run, 2), "bpf"), "multibpf_list_run");
  // Point 1 has the value 90, at y 10 in the upper half. At x 13 the vector form's bar has ended,
  // while x 12 in the list picture is still inside the disc.
  EXPECT_TRUE(white(vec, 13, 10));
  EXPECT_TRUE(dark(list, 12, 10)) << "the disc of point 1";
  // Envelopes: lines alike, no fill below them.
  const std::vector<float> flat{50, 50, 50, 50, 50, 50};
  const juce::Image venv =
      shot(view(false, track({10, 50, 90}, flat, 2), "envelope"), "multibpf_env");
  const juce::Image lenv =
      shot(view(true, track({10, 50, 90}, flat, 2), "envelope"), "multibpf_list_env");
  // In the upper half the line is at y 50, so (30, 80) is below it and would show the fill.
  EXPECT_FALSE(white(venv, 30, 80));
  EXPECT_TRUE(white(lenv, 30, 80));
  EXPECT_TRUE(!white(lenv, 30, 49) || !white(lenv, 30, 50)) << "the line";
}

TEST_F(MultiList, ScrolledLineStepsHighlightTheSelectedPointsBar)
{
  // Over 22 .. 78 the walk starts at point 1; point 3 (50 .. 65) is
  // selected: its bars, at x 50 .. 76, are highlighted in both forms.
  for (int list = 0; list < 2; ++list) {
    juce::Image pictures[2];
    for (int sel = 0; sel < 2; ++sel) {
      MultibpfEditor &e = view(list == 1, track(multiTimes, multiValues, 2), "linesteps");
      if (sel == 1)
        e.setSelection(array({3}), false);
      container.domainMin = 22.0;
      container.domainMax = 78.0;
      e.markStale();
      pictures[sel] = shot(e, "multibpf_linesteps_scrolled");
    }
    const std::vector<int> columns = differingColumns(pictures[0], pictures[1]);
    ASSERT_FALSE(columns.empty()) << list;
    // The places are worked out as for the single view, because the width and the range are the
    // same. The columns are collected over the whole height, both halves together.
    EXPECT_GE(columns.front(), 48) << list;
    EXPECT_LE(columns.back(), 78) << list;
    EXPECT_GE(columns.size(), 20u) << list;
  }
}

TEST_F(MultiList, EditsGiveTheVectorFormsTrackContents)
{
  using Gesture = std::function<void(MultibpfEditor &)>;
  const struct {
    const char *name;
    Gesture gesture;
  } cases[] = {
      {"drag",
       [](MultibpfEditor &e) {
         // The pixel (35, 170) is point 2 in the lower half: its second value is 30, at y 200 -
         // 30.
         e.startDragging(35, 170, 0, 0, false, false);
         e.dragSelection(35, 170, 5, -10, false, false);
         e.endMovingSelection();
       }},
      {"delete",
       [](MultibpfEditor &e) {
         e.setSelection(array({1, 3}), false);
         // Here the backspace key deletes, where the single view's test uses the delete key.
         e.keyPressed(rig::key(juce::KeyPress::backspaceKey));
       }},
      {"add", [](MultibpfEditor &e) { e.addToLocation(42, 25, false); }},
  };
  for (const auto &c : cases) {
    std::vector<double> times[2];
    std::vector<float> first[2], second[2];
    for (int list = 0; list < 2; ++list) {
      KeLoTrackSt *t = track({10, 20, 35, 50, 80}, {40, 60, 30, 70, 50, 30, 70, 50, 20, 10}, 2);
      MultibpfEditor &e = view(list == 1, t, "bpf");
      shot(e, "multibpf_list_edit");
      c.gesture(e);
      times[list] = this->times(t);
      // The two columns are read apart, so a failure tells which of them went wrong.
      first[list] = values(t, 2, 0);
      second[list] = values(t, 2, 1);
    }
    EXPECT_EQ(times[0], times[1]) << c.name;
    EXPECT_EQ(first[0], first[1]) << c.name;
    EXPECT_EQ(second[0], second[1]) << c.name;
  }
}

TEST_F(MultiList, BadListsAreDrawnWithoutHarm)
{
  const struct {
    std::vector<double> times;
    std::vector<float> values;
  } cases[] = {
      {{}, {}},
      {{50}, {50, 50}},
      {{50, 10, 90}, {20, 80, 40, 60, 10, 10}},
      {{10, INFINITY, NAN}, {20, 30, NAN, INFINITY, -INFINITY, 40}},
  };
  for (const auto &c : cases)
    for (const char *shape : {"bpf", "peaks", "steps", "envelopebpf", "linesteps"}) {
      KeLoTrackSt *t = track(c.times, c.values, 2);
      shot(view(true, t, shape), "multibpf_list_bad");
      // As above, only the number of points is compared, because of the NAN time.
      EXPECT_EQ(this->times(t).size(), c.times.size());
    }
  // One point: its disc, as the vector form draws a column of one.
  const juce::Image one = shot(view(true, track({50}, {50, 50}, 2), "bpf"), "multibpf_list_one");
  // Value 50 of the second column lies at y 200 - 50.
  EXPECT_TRUE(dark(one, 50, 150));
  _drel_guiInterfaceMultibpf looping = listTable;
  looping.get_next_point = listtest::loopingNext;
  KeLoTrackSt *t = track({10, 50, 90}, {20, 50, 80, 20, 50, 80}, 2);
  auto *e = static_cast<MultibpfEditor *>(createMultibpfEditor(
      t, nullptr, reinterpret_cast<_drel_guiInterface *>(&looping), &container, &owner));
  editors.emplace_back(e);
  e->setBounds(0, 0, 100, 200);
  container.views.add(e);
  e->markStale();
  const int before = iterationCalls();
  shot(*e, "multibpf_list_looping");
  // The limit is twice that of the single view, which leaves room for a separate walk for each of
  // the two columns.
  EXPECT_LT(iterationCalls() - before, 200);
}
