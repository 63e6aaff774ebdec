// The "multibpf" view's model and geometry: shown columns, colour modes,
// shared and per-column bounds, bands, the value mapping, stepping the
// bounds, names, and the columns a smaller track no longer has.
#include <cmath>

#include "bpf_fixture.h"

using namespace bpftest;

namespace {
// Frames at times 0, 100, ... of `cols` columns, column c of frame i
// holding c * 10 + i.
std::vector<float> grid(int frames, int cols)
{
  // Stored frame by frame: grid(3, 4) gives column 2 the values 20, 21, 22, and the whole grid
  // runs from 0 to 32.
  std::vector<float> v;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < cols; ++c)
      v.push_back((float)(c * 10 + i));
  return v;
}

std::vector<double> frameTimes(int frames)
{
  std::vector<double> t;
  for (int i = 0; i < frames; ++i)
    t.push_back(100.0 * i);
  return t;
}

// The installed multibpf table, with every call that names a column the
// object lacks counted before it is passed on.
struct ColumnSpy {
  // Static because the table entries are plain function pointers, and a lambda converts to one
  // only if it captures nothing. The state is thus shared, and a new spy takes it over and
  // restarts the count.
  static inline const _drel_guiInterfaceMultibpf *real = nullptr;
  static inline int strays = 0;
  _drel_guiInterfaceMultibpf table{};

  // Counts without blocking: the call still goes on to the real table. The column count is asked
  // of the object in the call, so after a replacement the new track's own width applies.
  static void check(void *o, void *d, int c)
  {
    if (c < 0 || c >= real->get_bpf_num(o, d))
      ++strays;
  }
  // The argument must be a multibpf table, since the cast is unchecked, and it must outlive the
  // spy, which forwards to it.
  explicit ColumnSpy(_drel_guiInterface *installed)
  {
    real = reinterpret_cast<const _drel_guiInterfaceMultibpf *>(installed);
    strays = 0;
    // The full copy keeps the entries that are not wrapped below working as installed.
    table = *real;
    table.get_point = [](void *o, void *d, int c, int i, double *t, double *v) {
      check(o, d, c);
      real->get_point(o, d, c, i, t, v);
    };
    table.insert_point = [](void *o, void *d, int c, double t, double v) {
      check(o, d, c);
      return real->insert_point(o, d, c, t, v);
    };
    table.set_point = [](void *o, void *d, int c, int i, double t, double v) {
      check(o, d, c);
      real->set_point(o, d, c, i, t, v);
    };
    table.get_bpf_name = [](void *o, void *d, int c) {
      check(o, d, c);
      return real->get_bpf_name(o, d, c);
    };
    table.get_min_max_mean = [](void *o, void *d, int c, int s, int n, double *lo, double *hi,
                                double *mean) {
      check(o, d, c);
      real->get_min_max_mean(o, d, c, s, n, lo, hi, mean);
    };
  }
  // Points into the spy itself, so it is valid no longer than the spy.
  _drel_guiInterface *get() { return reinterpret_cast<_drel_guiInterface *>(&table); }
};
} // namespace

// Checks the defaults of a fresh view, with no bounds, columns or colours set beforehand.
TEST_F(BpfFixture, ANewMultiViewShowsEveryColumn)
{
  MultibpfEditor &e = multi(track(frameTimes(3), grid(3, 4), 4));
  EXPECT_EQ(e.getVisibleColumnIndexes(), array({0, 1, 2, 3}));
  EXPECT_EQ(e.getColorMode(), "fgcolor");
  EXPECT_EQ(e.getShape(), "bpf");
  EXPECT_EQ(e.getViewLayout(), "juxtaposed");
  EXPECT_TRUE(e.isMultiView());
  EXPECT_EQ(e.getConfigAsString(), "interface multibpf, " + e.getBasicConfigAsString());
  // Each column fitted to its own values, the shared pair to all of them.
  double lo, hi;
  e.getColumnBounds(2, &lo, &hi);
  EXPECT_EQ(lo, 20.0);
  EXPECT_EQ(hi, 22.0);
  e.getViewBounds(&lo, &hi);
  EXPECT_EQ(lo, 0.0);
  // The highest value is in the last column and last frame: 3 * 10 + 2 = 32.
  EXPECT_EQ(hi, 32.0);
}

TEST_F(BpfFixture, VisibleColumnsDropRepeatsAndNonColumns)
{
  MultibpfEditor &e = multi(track(frameTimes(3), grid(3, 4), 4));
  // The first 3 and the 1 are kept in the order given. The second 3 is a repeat, and 7 and -1 are
  // not among columns 0 to 3.
  e.setVisibleColumnIndexes(false, array({3, 1, 3, 7, -1}));
  EXPECT_EQ(e.getVisibleColumnIndexes(), array({3, 1}));
  EXPECT_EQ(e.getVisibleIndexesAsString(), "3 1");
  // Column 3 heads the new list and is now the foremost.
  EXPECT_EQ(e.getViewForemost(), 3);
  EXPECT_TRUE(e.getConfigAsString().contains(", visibleindices 3 1"));
  // No valid column remains in this list, so the earlier choice stays instead of an empty view.
  e.setVisibleColumnIndexes(false, array({9}));
  EXPECT_EQ(e.getVisibleColumnIndexes(), array({3, 1}));
  EXPECT_FALSE(e.getAllColumns());
}

TEST_F(BpfFixture, ListsOfPairsGiveEveryColumnItsBounds)
{
  MultibpfEditor &e = multi(track(frameTimes(3), grid(3, 3), 3));
  juce::Array<double> pairs;
  pairs.add(0.0);
  pairs.add(1.0);
  // The third number has no partner and is dropped, which leaves the single pair 0 and 1 to be
  // repeated for the three columns.
  pairs.add(5.0);
  EXPECT_TRUE(e.setViewBounds(pairs));
  for (int c = 0; c < 3; ++c) {
    double lo, hi;
    e.getColumnUserBounds(c, &lo, &hi);
    EXPECT_EQ(lo, 0.0) << c;
    EXPECT_EQ(hi, 1.0) << c;
    // The bounds set by the user are also the ones in effect, in place of those fitted to the
    // values.
    e.getColumnBounds(c, &lo, &hi);
    EXPECT_EQ(hi, 1.0) << c;
  }
  EXPECT_TRUE(e.hasMultiViewBounds());
  juce::Array<double> expected;
  for (int c = 0; c < 3; ++c) {
    expected.add(0.0);
    expected.add(1.0);
  }
  EXPECT_EQ(e.getViewBounds(), expected);
  // No pair: the shared pair everywhere.
  EXPECT_TRUE(e.setViewBounds(0.5, 2.0));
  // The result tells whether anything changed, so the same pair a second time gives false.
  EXPECT_FALSE(e.setViewBounds(0.5, 2.0));
  EXPECT_FALSE(e.hasMultiViewBounds());
  // Even an empty list switches to bounds per column; each column starts from the shared 0.5 and
  // 2.0 set just before.
  e.setViewBounds(juce::Array<double>());
  double lo, hi;
  e.getColumnUserBounds(1, &lo, &hi);
  EXPECT_EQ(lo, 0.5);
  EXPECT_EQ(hi, 2.0);
  EXPECT_TRUE(e.hasMultiViewBounds());
}

// A column whose values are all 4 reports 4 and 4, while the shared pair is widened by one to 4
// and 5 so that it has a span.
TEST_F(BpfFixture, EqualValuesKeepTheirColumnBoundsEqual)
{
  MultibpfEditor &e = multi(track(frameTimes(3), {4, 4, 4, 4, 4, 4}, 2));
  double lo, hi;
  e.getColumnBounds(1, &lo, &hi);
  EXPECT_EQ(lo, 4.0);
  EXPECT_EQ(hi, 4.0);
  e.getViewBounds(&lo, &hi);
  EXPECT_EQ(lo, 4.0);
  EXPECT_EQ(hi, 5.0);
}

TEST_F(BpfFixture, ColumnColoursByMode)
{
  KeLoTrackSt *t4 = track(frameTimes(2), grid(2, 4), 4);
  MultibpfEditor &e = multi(t4);
  e.setColorMode("rainbow");
  // Four columns divide the colour circle evenly: hue 1 - c / 4.
  const float hues[] = {1.0f, 0.75f, 0.5f, 0.25f};
  for (int c = 0; c < 4; ++c) {
    const juce::Colour col = e.getBpfColor(t4, c);
    const float h = col.getHue();
    // Hue is circular and red may be read back as 0 instead of 1, so for column 0 a small hue is
    // raised by one before comparing. The tolerances allow for 8-bit channels, whose steps are
    // about 0.004.
    EXPECT_NEAR(c == 0 ? (h < 0.5f ? h + 1.0f : h) : h, hues[c], 0.01f) << c;
    EXPECT_NEAR(col.getSaturation(), 1.0f, 0.01f);
    EXPECT_NEAR(col.getBrightness(), 1.0f, 0.01f);
    EXPECT_NEAR(col.getFloatAlpha(), 0.9f, 0.01f);
  }
  e.setViewOpacity(0.5f);
  // The view's opacity multiplies the alpha, 0.9 * 0.5 = 0.45, but leaves the foremost column at
  // full strength.
  EXPECT_NEAR(e.getBpfColor(t4, 2).getFloatAlpha(), 0.45f, 0.01f);
  EXPECT_NEAR(e.getBpfColor(t4, 0).getFloatAlpha(), 0.9f, 0.01f); // the foremost column
  e.setViewOpacity(1.0f);

  e.setColorMode("pattern");
  juce::Array<juce::Colour> colours;
  colours.add(juce::Colours::red);
  colours.add(juce::Colours::green);
  colours.add(juce::Colours::blue);
  e.setColorPattern(colours, juce::StringArray({"red", "green", "blue"}));
  KeLoTrackSt *t6 = track(frameTimes(2), grid(2, 6), 6);
  MultibpfEditor &p = multi(t6);
  p.setColorMode("pattern");
  p.setColorPattern(colours, juce::StringArray({"red", "green", "blue"}));
  // The pattern repeats when there are more columns than colours: 4 % 3 = 1 picks the second,
  // green.
  EXPECT_EQ(p.getBpfColor(t6, 4), juce::Colours::green);

  KeLoTrackSt *t10 = track(frameTimes(2), grid(2, 10), 10);
  MultibpfEditor &f = multi(t10);
  f.setColorMode("foreshades");
  // The last of ten columns is faint but still has some alpha.
  EXPECT_NEAR(f.getBpfColor(t10, 9).getFloatAlpha(), 0.19f, 0.005f);
  EXPECT_EQ(f.getColorMode(), "foreshades");
  KeLoTrackSt *t2 = track(frameTimes(2), grid(2, 2), 2);
  MultibpfEditor &w = multi(t2);
  w.setColorMode("foreshades");
  juce::Array<double> weights;
  weights.add(1.0);
  weights.add(0.01);
  w.setWeights(weights);
  EXPECT_NEAR(w.getBpfColor(t2, 1).getFloatAlpha(), 0.03f, 0.005f);
  // An unknown mode name is ignored and the mode set before remains.
  w.setColorMode("square");
  EXPECT_EQ(w.getColorMode(), "foreshades");
}

// In a vertical view the bands divide the width and run from right to left, so position 0 has the
// highest x.
TEST_F(BpfFixture, BandsOfAVerticalView)
{
  container.vertical = true;
  MultibpfEditor &e = multi(track(frameTimes(2), grid(2, 3), 3), 300, 100);
  const int starts[] = {200, 100, 0};
  for (int i = 0; i < 3; ++i) {
    int start, size;
    e.getBpfPixelRange(i, &start, &size);
    EXPECT_EQ(start, starts[i]);
    EXPECT_EQ(size, 100);
  }
  EXPECT_EQ(e.getBandPositionByMouse(250, 50), 0);
  EXPECT_EQ(e.getBandPositionByMouse(10, 50), 2);
  // Positions outside the view go to the nearest band: left of it the last, right of it the first.
  EXPECT_EQ(e.getBandPositionByMouse(-40, 50), 2);
  EXPECT_EQ(e.getBandPositionByMouse(900, 50), 0);

  // A width that three does not divide shows two roundings. getBpfPixelRange() cuts the exact
  // edges, 66.67 and 33.33, to 66 and 33. getBpfBounds() steps by the whole size of 33 from the
  // right: 100 - 33 = 67, then 34 and 1.
  MultibpfEditor &narrow = multi(track(frameTimes(2), grid(2, 3), 3), 100, 100);
  const int floating[] = {66, 33, 0}, integer[] = {67, 34, 1};
  for (int i = 0; i < 3; ++i) {
    int start, size;
    narrow.getBpfPixelRange(i, &start, &size);
    EXPECT_EQ(start, floating[i]);
    EXPECT_EQ(size, 33);
    double lo, r;
    // tracks.back() is the track made last, the one this view shows. The two value outputs are not
    // looked at.
    narrow.getBpfBounds(tracks.back(), i, &lo, &r, &start, &size);
    EXPECT_EQ(start, integer[i]);
    EXPECT_EQ(size, 33);
  }
}

// Counted from the top, both calls agree: the exact edges 33.33 and 66.67 are cut to 33 and 66,
// the same as whole steps of 33.
TEST_F(BpfFixture, BandsOfAHorizontalView)
{
  MultibpfEditor &e = multi(track(frameTimes(2), grid(2, 3), 3), 100, 100);
  for (int i = 0; i < 3; ++i) {
    int start, size;
    e.getBpfPixelRange(i, &start, &size);
    EXPECT_EQ(start, 33 * i);
    EXPECT_EQ(size, 33);
    double lo, r;
    e.getBpfBounds(tracks.back(), i, &lo, &r, &start, &size);
    EXPECT_EQ(start, 33 * i);
    EXPECT_EQ(size, 33);
  }
  EXPECT_EQ(e.getBandPositionByMouse(50, 10), 0);
  EXPECT_EQ(e.getBandPositionByMouse(50, 90), 2);
  // Row 50 lies in the middle band, rows 33 to 65; with every column shown in order, band and
  // column numbers match.
  EXPECT_EQ(e.getColumnByMouse(50, 50), 1);
}

TEST_F(BpfFixture, ValueMappingAndBoundSteps)
{
  MultibpfEditor &e = multi(track(frameTimes(2), {0, 1}, 1), 100, 100);
  e.setViewBounds(0.0, 1.0);
  // Pixels count downwards and values upwards, so the low bound is at the bottom edge.
  EXPECT_EQ(e.editorGetY(0.0), 100.0);
  EXPECT_EQ(e.editorGetY(0.5), 50.0);
  EXPECT_EQ(e.editorGetY(1.0), 0.0);
  // Pixel 25 of 100 is a quarter of the way down from the high bound: 1 - 0.25 = 0.75.
  EXPECT_DOUBLE_EQ(e.editorGetInvYInRange(25, 0, 1, 0, 100), 0.75);
  EXPECT_FALSE(e.incrementViewBounds(0));
  // Ten pixels of a 100-pixel band are a tenth of the span, 0.1, added at both ends.
  EXPECT_TRUE(e.incrementViewBounds(10));
  double lo, hi;
  e.getViewBounds(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, -0.1);
  EXPECT_DOUBLE_EQ(hi, 1.1);
  e.setViewBounds(0.0, 1.0);
  // Scrolling moves both ends by that same 0.1 in one direction, so the span stays 1.
  EXPECT_TRUE(e.scrollViewBounds(10));
  e.getViewBounds(&lo, &hi);
  EXPECT_DOUBLE_EQ(lo, -0.1);
  EXPECT_DOUBLE_EQ(hi, 0.9);
  // Three columns in 300 pixels, one shared pair: every column the same.
  MultibpfEditor &three = multi(track(frameTimes(2), grid(2, 3), 3), 100, 300);
  three.setViewBounds(0.0, 1.0);
  // The step is measured against one band, 10 / 100 = 0.1. Against the whole view it would be 10 /
  // 300, about 0.033.
  three.incrementViewBounds(10);
  for (int c = 0; c < 3; ++c) {
    three.getColumnBounds(c, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, -0.1) << c;
    EXPECT_DOUBLE_EQ(hi, 1.1) << c;
  }
}

TEST_F(BpfFixture, NamesShrinkToTheirBand)
{
  MultibpfEditor &e = multi(track(frameTimes(2), grid(2, 2), 2));
  // The font is as high as the band, but at least 1 and at most 10 pixels.
  EXPECT_EQ(e.namesFontForBand(6).getHeight(), 6.0f);
  EXPECT_EQ(e.namesFontForBand(0).getHeight(), 1.0f);
  EXPECT_EQ(e.namesFontForBand(40).getHeight(), 10.0f);
  // Drawn in a 6-pixel band: the name stays inside it.
  juce::Image img(juce::Image::ARGB, 100, 20, true);
  {
    juce::Graphics g(img);
    // The band starts at row 7 and is 6 high, rows 7 to 12. The image has spare rows on both sides
    // so that ink outside the band can be seen.
    e.drawBpfNames(g, tracks.back(), 1, juce::Colours::black, 7, 6);
  }
  // Pixels at most half opaque are left out, so the faint edges of the letters do not count.
  int inside = 0, outside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x)
      if (img.getPixelAt(x, y).getAlpha() > 128)
        (y >= 7 && y < 13 ? inside : outside)++;
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

// The shown columns are 3 and 1, and the new track has just 0 and 1. Column 3 must drop out of the
// list and stop being foremost before anything is drawn or edited.
TEST_F(BpfFixture, ColumnsTheNewTrackLacksNeverReachTheTable)
{
  KeLoTrackSt *wide = track(frameTimes(3), grid(3, 4), 4);
  MultibpfEditor &e = multi(wide);
  e.setVisibleColumnIndexes(false, array({3, 1}));
  KeLoTrackSt *narrow = track(frameTimes(3), grid(3, 2), 2);
  // The spy is made before the replacement, so the view receives the counting table together with
  // the narrower track.
  ColumnSpy spy(multiTable());
  e.replaceObject(narrow, spy.get(), true);
  EXPECT_EQ(e.getNumShownColumns(), 1);
  EXPECT_EQ(e.getViewForemost(), 1);
  // Drawing with names on reaches the table through several of its entries, and the shapes take
  // different ways to their values.
  for (const char *shape : {"steps", "bpf", "envelope", "peaks"}) {
    e.setShape(shape);
    e.setDrawNames(true);
    e.markStale();
    const juce::Image img = shot(e, "multibpf_fewer_columns");
    EXPECT_EQ(img.getWidth(), 100);
  }
  double t, v;
  int found = -1;
  EXPECT_EQ(e.multibpfGetPointAt(narrow, -1, 500, 500, &found, &t, &v), -1);
  // Presses, keys and bounds over the whole view.
  e.editorSelectAll();
  // A press may grab a point or start a selection, so both endings are called to leave nothing
  // pending for the next row.
  for (int y = 0; y < 100; y += 10) {
    e.startDragging(50, y, 0, 0, false, false);
    e.endMovingSelection();
    e.endSelecting();
  }
  e.keyPressed(rig::key(juce::KeyPress::upKey, rig::modCommand));
  e.keyPressed(rig::key(juce::KeyPress::downKey));
  e.setViewBoundsToContent();
  e.incrementViewBounds(10);
  e.createAndDrawRangeRulerBackground();
  // One count covers everything since the spy was made: the replacement, the drawing, the presses,
  // the keys and the bounds.
  EXPECT_EQ(ColumnSpy::strays, 0);
}

TEST_F(BpfFixture, EveryShapeDrawsInsideItsBand)
{
  // Two columns juxtaposed in 100 pixels: band 0 is y 0 .. 49, band 1 y 50 .. 99.
  const char *shapes[] = {"bpf",      "lines",       "peaks",      "steps",
                          "envelope", "envelopebpf", "fixedsteps", "linesteps"};
  for (const char *s : shapes) {
    // Column 0 rises from 1 to 3 and column 1 is flat at 0. The ink is looked for in the band of
    // column 0.
    KeLoTrackSt *t = track({10, 50, 90}, {1, 0, 2, 0, 3, 0}, 2);
    MultibpfEditor &e = multi(t);
    e.setShape(s);
    e.markStale();
    const juce::Image img = shot(e, (juce::String("multibpf_") + s).toRawUTF8());
    int dark = 0;
    // Stays 2 pixels away from the edges of the band and the view, so a line along an edge cannot
    // pass for the shape.
    for (int y = 2; y < 48; ++y)
      for (int x = 2; x < 98; ++x)
        dark += img.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT(dark, 0) << s;
  }
}

TEST_F(BpfFixture, EveryMultiShapeDrawsInBothOrientationsAndLayouts)
{
  const char *shapes[] = {"bpf",      "lines",       "peaks",      "steps",
                          "envelope", "envelopebpf", "fixedsteps", "linesteps"};
  // Two orientations, two layouts and eight shapes make 32 views, each on a track of its own.
  for (bool vertical : {false, true})
    for (const char *layout : {"juxtaposed", "superposed"})
      for (const char *s : shapes) {
        container.vertical = vertical;
        container.domainMax = 100;
        // Column 0 mixes in NAN, both infinities and a negative value, and four frames share time
        // 10, so gaps of zero width and values without a position go through every shape.
        KeLoTrackSt *t =
            track({10, 10, 10, 10, 30, 50, 60, 90},
                  {20, 1, NAN, 2, 60, 3, 80, 4, INFINITY, 5, -40, 6, 30, 7, -INFINITY, 8}, 2);
        MultibpfEditor &e = multi(t);
        e.setShape(s);
        e.setViewLayout(layout);
        e.setDrawNames(true);
        // Frames 4 and 7 hold the infinities in column 0, so the drawing of selected points meets
        // them as well.
        e.setSelection(array({0, 4, 7}), false);
        e.markStale();
        const juce::Image img = shot(
            e, (juce::String("multibpf_all_") + s + layout + (vertical ? "_v" : "_h")).toRawUTF8());
        int dark = 0;
        for (int y = 2; y < 98; ++y)
          for (int x = 2; x < 98; ++x)
            dark += img.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
        EXPECT_GT(dark, 0) << s << layout << vertical;
        // The value ruler draws too.
        e.createAndDrawRangeRulerBackground();
        EXPECT_TRUE(e.getRangeRulerImage().isValid());
      }
}

// Superposed columns share the whole view, so the mouse position cannot tell them apart and the
// foremost, column 5 with values 50 to 52, has to answer for any height.
TEST_F(BpfFixture, SuperposedViewsMapEveryPositionToTheForemostColumn)
{
  KeLoTrackSt *t = track(frameTimes(3), grid(3, 6), 6);
  MultibpfEditor &e = multi(t);
  e.setViewLayout("superposed");
  e.setVisibleColumnIndexes(false, array({2, 5}));
  e.setViewForemost(5);
  for (int y : {5, 50, 95}) {
    double lo, hi;
    e.getMultiViewValueRangeByMouse(50, y, &lo, &hi);
    EXPECT_EQ(lo, 50.0) << y;
    EXPECT_EQ(hi, 52.0) << y;
    e.setViewForemostByMouse(50, y);
    EXPECT_EQ(e.getViewForemost(), 5);
    int start, size;
    e.getMultiViewPixelRangeByMouse(50, y, &start, &size);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(size, 100);
  }
  // Juxtaposed: the band under the mouse chooses.
  e.setViewLayout("juxtaposed");
  // Two shown columns now split the height at y 50: row 80 is in the second band, column 5, and
  // row 10 in the first, column 2. The foremost is 5 already, so the second press is the one that
  // shows a change.
  e.setViewForemostByMouse(50, 80);
  EXPECT_EQ(e.getViewForemost(), 5);
  e.setViewForemostByMouse(50, 10);
  EXPECT_EQ(e.getViewForemost(), 2);
}
