// "kelo.scroll" through the layer and maxhost: the painted box, its
// attributes, its messages, the preset state and the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ext.h"
#include "ext_obex.h"
#include "maxapi_host.h"
#include "maxapi_host_state.h"
#include "maxapi_layer.h"
#include "testing/layer.h"
#include "testing/png.h"
#include "testing/run.h"
#include "testing/tempdir.h"
#include "scroll/kelo_scroll.h"

namespace {

struct Scroll : tavotest::LayerTest {
  void SetUp() override
  {
    LayerTest::SetUp();
    maxapi_host::view_set(maxapi_host::host_view(true), "zoomfactor", 1.0, nullptr);
  }
  t_object *make(const std::string &args = "")
  {
    t_object *x = LayerTest::make("kelo.scroll", args);
    EXPECT_NE(x, nullptr);
    return x;
  }
  void send(t_object *x, const std::string &m) { ASSERT_TRUE(maxapi_host::send(x, 0, m)) << m; }
  tavotest::Image paint(t_object *x, const std::string &name = "s.png")
  {
    const std::string file = folder.path() + "/" + name;
    int w = 0, h = 0;
    std::string why;
    EXPECT_TRUE(maxapi_host::paint_box(x, maxapi_host::host_view(true), file, &w, &h, &why)) << why;
    maxapi_host::run_pending();
    tavotest::Image img;
    EXPECT_TRUE(tavotest::readPng(file, &img, &why)) << why;
    return img;
  }
  std::vector<double> attr(t_object *x, const char *name)
  {
    long ac = 0;
    t_atom *av = nullptr;
    std::vector<double> v;
    if (object_attr_getvalueof(x, gensym(name), &ac, &av) == MAX_ERR_NONE)
      for (long i = 0; i < ac; ++i)
        v.push_back(atom_getfloat(av + i));
    sysmem_freeptr(av);
    return v;
  }
  std::string attrSym(t_object *x, const char *name)
  {
    return object_attr_getsym(x, gensym(name))->s_name;
  }
  // Rows (of the 126 inside) where column x has a pixel darker than 160.
  static std::vector<int> darkRows(const tavotest::Image &img, int x)
  {
    std::vector<int> rows;
    for (int y = 1; y < 126; ++y) {
      const auto p = img.at(x, y);
      if (p[0] < 160 && p[3] == 255)
        rows.push_back(y);
    }
    return rows;
  }
  static bool hasRowNear(const std::vector<int> &rows, double y, double tolerance)
  {
    for (int r : rows)
      if (std::fabs(r - y) <= tolerance)
        return true;
    return false;
  }
  tavotest::TempFolder folder;
};

} // namespace

TEST_F(Scroll, ThreeListsDrawThreeJuxtaposedBands)
{
  t_object *x = make();
  for (int i = 0; i < 3; ++i)
    send(x, "list 0.5 -0.5 1");
  maxapi_host::advance(200);
  const tavotest::Image img = paint(x);
  ASSERT_EQ(img.width, 256);
  ASSERT_EQ(img.height, 128);
  // Inside: opaque neutral pixels only (white background, grey and black
  // wave pixels); outside the 254 x 126 of the view: the 50 % grey ring only.
  int white = 0;
  for (int y = 1; y < 126; ++y)
    for (int px = 1; px < 254; ++px) {
      const auto p = img.at(px, y);
      ASSERT_EQ(p[3], 255) << px << "," << y;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << px << "," << y;
      white += p[0] == 255;
    }
  EXPECT_GT(white, 253 * 125 * 9 / 10);
  for (int y = 1; y < 127; ++y) {
    EXPECT_EQ(img.at(254, y)[3], 0) << y;
    EXPECT_EQ(img.at(255, y), (tavotest::Rgba{128, 128, 128, 128})) << y;
  }
  for (int px = 1; px < 255; ++px) {
    EXPECT_EQ(img.at(px, 126)[3], 0) << px;
    EXPECT_EQ(img.at(px, 127), (tavotest::Rgba{128, 128, 128, 128})) << px;
  }
  // Bands of 126 / 3 = 42 rows with bounds (-1, 1): the zero history at each
  // band's middle, the three new frames at the value's row.
  const double band = 126.0 / 3.0;
  const double values[3] = {0.5, -0.5, 1.0};
  const std::vector<int> history = darkRows(img, 100), latest = darkRows(img, 253);
  for (int b = 0; b < 3; ++b) {
    EXPECT_TRUE(hasRowNear(history, b * band + band / 2, 1.0)) << b;
    EXPECT_TRUE(hasRowNear(latest, b * band + band * (1.0 - values[b]) / 2.0, 1.5)) << b;
  }
  std::string why;
  ASSERT_TRUE(maxapi_host::view_set(maxapi_host::host_view(true), "zoomfactor", 2.0, &why)) << why;
  const tavotest::Image zoomed = paint(x, "z.png");
  EXPECT_EQ(zoomed.width, 512);
  EXPECT_EQ(zoomed.height, 256);
}

// The value ruler widens to show seven-digit bounds whole, set or following
// the data: its upper text reaches past the default 30 pixels and ends
// before the ruler's edge (the first column inked all the way down).
TEST_F(Scroll, TheValueRulerWidensToShowItsBoundsWhole)
{
  const struct {
    const char *what;
    std::vector<std::string> messages;
  } cases[] = {
      {"bounds", {"rangeruler 1", "bounds 1234567 2345678", "list 1300000", "list 2000000"}},
      {"autobounds",
       {"autobounds 1", "rangeruler 1", "list 1300000", "list 2000000", "list 1700000"}},
  };
  for (const auto &c : cases) {
    t_object *x = make();
    for (const std::string &m : c.messages)
      send(x, m);
    maxapi_host::advance(200);
    const tavotest::Image img = paint(x, std::string(c.what) + ".png");
    int edge = -1;
    for (int px = 1; px < 128 && edge < 0; ++px) {
      int inked = 0;
      for (int y = 20; y < 108; ++y)
        inked += img.at(px, y)[0] < 250;
      if (inked == 88)
        edge = px;
    }
    int right = -1;
    for (int y = 1; y < 12; ++y)
      for (int px = 1; px < edge; ++px)
        if (img.at(px, y)[0] < 160)
          right = std::max(right, px);
    EXPECT_GT(edge, 30) << c.what;
    EXPECT_GT(right, 30) << c.what << ": the text, edge at " << edge;
    EXPECT_LT(right, edge - 1) << c.what << ": the text within the ruler";
  }
}

TEST_F(Scroll, AttributesAreClampedAndApplied)
{
  t_object *x = make();
  struct Case {
    const char *message, *attribute;
    std::vector<double> expected;
  } cases[] = {
      {"length 100", "length", {128}},
      {"length 256", "length", {256}},
      {"autoupdate 10", "autoupdate", {40}},
      {"autoupdate -5", "autoupdate", {40}},
      {"autoupdate 0", "autoupdate", {0}},
      {"sampleperiod 0.5", "sampleperiod", {1}},
      {"bounds 1 -1", "bounds", {-1, 1}},
      {"bounds 1", "bounds", {-1, 1}},
      {"fgcolor 255 0 0 1", "fgcolor", {1, 0, 0, 1}},
      {"fgcolor 1. 0 0 5", "fgcolor", {1, 0, 0, 1}},
      {"fgcolor nosuchcolour", "fgcolor", {0, 0, 0, 1}},
      {"fgcolor 1 2", "fgcolor", {0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    send(x, c.message);
    EXPECT_EQ(attr(x, c.attribute), c.expected) << c.message;
  }
  send(x, "colormode rainbow");
  EXPECT_EQ(attrSym(x, "colormode"), "rainbow");
  send(x, "shape 3");
  EXPECT_EQ(attrSym(x, "colormode"), "rainbow");
}

TEST_F(Scroll, ALongerRingInsertsZeroFramesAtTheOldEnd)
{
  t_object *x = make();
  for (int i = 0; i < 256; ++i)
    send(x, "list " + std::to_string(i % 2 ? 0.5 : 0.25));
  send(x, "length 300");
  maxapi_host::advance(200);
  const tavotest::Image img = paint(x);
  // 44 zero frames at the left, then the history alternating 0.25 / 0.5:
  // zero is the middle row (63), the alternation lies above it.
  const std::vector<int> left = darkRows(img, 10), right = darkRows(img, 200);
  EXPECT_TRUE(hasRowNear(left, 63, 1.0));
  for (int r : right)
    EXPECT_LT(r, 60);
  EXPECT_FALSE(right.empty());
}

TEST_F(Scroll, ColoursPaintTheWaves)
{
  struct Case {
    const char *message;
    int red;
  } cases[] = {{"fgcolor 255 0 0 1", 255}, {"fgcolor 1. 0 0 1", 255}, {"fgcolor foo", 0}};
  for (const Case &c : cases) {
    t_object *x = make();
    send(x, c.message);
    send(x, "list 0.5");
    maxapi_host::advance(200);
    const tavotest::Image img = paint(x);
    // The zero history lies through the middle row: its darkest pixel has
    // the colour's hue.
    tavotest::Rgba darkest{255, 255, 255, 255};
    for (int y = 55; y < 72; ++y) {
      const auto p = img.at(100, y);
      if (p[1] + p[2] < darkest[1] + darkest[2])
        darkest = p;
    }
    // An anti-aliased line: the pixel is the colour blended with white.
    const bool found = darkest[3] == 255 && darkest[1] == darkest[2] && darkest[1] < 200 &&
                       (c.red == 255 ? darkest[0] > darkest[1] + 80 : darkest[0] == darkest[1]);
    EXPECT_TRUE(found) << c.message;
    drop(x);
  }
}

TEST_F(Scroll, AFloatAfterListsReturnsToOneColumnAndClearFlattens)
{
  t_object *x = make();
  send(x, "list 0.5 0.5 0.5");
  send(x, "0.5");
  send(x, "0.5");
  maxapi_host::advance(200);
  tavotest::Image img = paint(x);
  // One band: the latest frames at row 126 * 0.25, no band middles at 21.
  EXPECT_TRUE(hasRowNear(darkRows(img, 253), 31.5, 1.5));
  EXPECT_FALSE(hasRowNear(darkRows(img, 100), 21, 1.0));
  send(x, "clear");
  maxapi_host::advance(200);
  img = paint(x, "cleared.png");
  const std::vector<int> rows = darkRows(img, 253);
  ASSERT_FALSE(rows.empty());
  for (int r : rows)
    EXPECT_NEAR(r, 63, 1);
}

TEST_F(Scroll, TheMatrixViewShowsRowHeadersOnly)
{
  t_object *x = make();
  send(x, "list 1 2 3");
  send(x, "matrix 1");
  maxapi_host::advance(200);
  tavotest::Image img = paint(x);
  // Row header on the left in (220, 220, 220); no column header on top: the
  // first row's cells begin at the top.
  EXPECT_EQ(img.at(25, 60), (tavotest::Rgba{220, 220, 220, 255}));
  EXPECT_EQ(img.at(110, 10), (tavotest::Rgba{255, 255, 255, 255}));
  bool grid = false;
  for (int px = 40; px < 250 && !grid; ++px)
    grid = img.at(px, 30) == tavotest::Rgba{240, 240, 240, 255};
  EXPECT_TRUE(grid);
  send(x, "matrix 0");
  maxapi_host::advance(200);
  img = paint(x, "waves.png");
  EXPECT_NE(img.at(25, 60), (tavotest::Rgba{220, 220, 220, 255}));
}

TEST_F(Scroll, PresetWritesTwentyThreeAtomsAndSetRestores)
{
  t_object *x = make();
  t_object *presets = maxapi_host::preset_store({x});
  ASSERT_NE(presets, nullptr);
  long ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(binbuf_getatoms(presets, &ac, &av), MAX_ERR_NONE);
  // One entry, ended by the binbuf's separator.
  long entry = 0;
  while (entry < ac && atom_gettype(av + entry) != A_SEMI)
    ++entry;
  EXPECT_EQ(entry, 23);
  EXPECT_EQ(atom_getsym(av + 2), gensym("set"));
  EXPECT_EQ(atom_getsym(av + 22), gensym("juxtaposed"));
  send(x, "length 512");
  send(x, "layout superposed");
  EXPECT_EQ(maxapi_host::preset_recall(presets), 1);
  EXPECT_EQ(attr(x, "length"), std::vector<double>{256});
  EXPECT_EQ(attrSym(x, "layout"), "juxtaposed");
  object_free(presets);
  // A "set" ending in "superposed" switches the layout, outside the pattern.
  send(x, "set 256 0 -1 1 120 0 0 0 1 1 1 1 1 fgcolor lines 0 10 0 0 red superposed");
  EXPECT_EQ(attrSym(x, "layout"), "superposed");
  EXPECT_EQ(attr(x, "colorpattern").size(), 1u);
  // Too short: an error, nothing changed.
  send(x, "set 300 1");
  EXPECT_EQ(attr(x, "length"), std::vector<double>{256});
  EXPECT_TRUE(tavotest::countConsole("at least 19", maxapi_host::Console_kind::error) > 0);
}

TEST_F(Scroll, OversizedListsAndLengthsAreRefused)
{
  t_object *x = make();
  send(x, "length 1000000000");
  EXPECT_EQ(attr(x, "length"), std::vector<double>{256});
  std::vector<t_atom> atoms(40000);
  for (auto &a : atoms)
    atom_setfloat(&a, 0.5);
  maxapi_host::send(x, 0, gensym("list"), (long)atoms.size(), atoms.data());
  EXPECT_TRUE(tavotest::countConsole("too long", maxapi_host::Console_kind::error) > 0);
  send(x, "list 0.5 0.5");
  maxapi_host::advance(200);
  paint(x); // still draws
}

TEST_F(Scroll, SteadyRefreshesKeepThePixelsUnderTheSurface)
{
  t_object *x = make();
  send(x, "list 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8");
  maxapi_host::advance(200);
  paint(x);
  auto *s = reinterpret_cast<keloscroll_st *>(x);
  ASSERT_NE(s->surface, nullptr);
  t_jsurface *surface = s->surface;
  unsigned char *pixels = s->surface_pixels;
  for (int i = 0; i < 6; ++i) {
    send(x, "list 0.8 0.7 0.6 0.5 0.4 0.3 0.2 " + std::to_string(i / 10.0));
    maxapi_host::advance(200);
    paint(x);
    EXPECT_EQ(s->surface, surface) << i;
    EXPECT_EQ(s->surface_pixels, pixels) << i;
  }
  // A new size makes a new image and a new surface over it.
  send(x, "patching_rect 0 0 300 100");
  const tavotest::Image img = paint(x);
  EXPECT_EQ(img.width, 300);
  EXPECT_NE(s->surface, nullptr);
  EXPECT_NE(s->surface_pixels, pixels);
}

TEST_F(Scroll, AMoveToTheLastPointIsDropped)
{
  t_object *x = make();
  paint(x);
  auto *s = reinterpret_cast<keloscroll_st *>(x);
  t_object *view = maxapi_host::host_view(true);
  maxapi_host::box_mouse(x, view, maxapi_host::Mouse_event::move, 40.7, 30.2, 0);
  EXPECT_EQ(s->last_mouse_x, 40.0);
  EXPECT_EQ(s->last_mouse_y, 30.0);
  maxapi_host::box_mouse(x, view, maxapi_host::Mouse_event::move, 40.2, 30.9, 0);
  EXPECT_EQ(s->last_mouse_x, 40.0);
  maxapi_host::box_mouse(x, view, maxapi_host::Mouse_event::leave, 41, 31, 0);
  EXPECT_EQ(s->last_mouse_x, -1.0);
  EXPECT_EQ(s->last_mouse_y, -1.0);
}

// The ring's 256 frames span the 254 pixels of the view: frame i lies at
// x = i * 254 / 255 (its domain position over the visible domain), the
// newest on the last pixel, 253. Values map to y = 126 (1 - v) / 2.
TEST_F(Scroll, TheNewestFramesAreDrawnUpToTheRightEdge)
{
  t_object *x = make();
  send(x, "0");
  send(x, "0.9");
  maxapi_host::advance(200);
  auto rowOf = [](double v) { return 126.0 * (1.0 - v) / 2.0; };
  auto column = [](double frame) { return frame * 254.0 / 255.0; };
  const tavotest::Image one = paint(x, "one.png");
  EXPECT_TRUE(hasRowNear(darkRows(one, 253), rowOf(0.9), 1.5));
  EXPECT_FALSE(hasRowNear(darkRows(one, 240), rowOf(0.9), 10.0));
  // Blocks of four frames: 0.9, -0.9, 0.5, the last ending at frame 255.
  const double values[3] = {0.9, -0.9, 0.5};
  for (double v : values)
    for (int k = 0; k < 4; ++k)
      send(x, std::to_string(v));
  maxapi_host::advance(200);
  const tavotest::Image blocks = paint(x, "blocks.png");
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const int first = 244 + 4 * b;
    // The pixels inside the block (away from the steep strokes to the next
    // block) hold its value and no other block's.
    const int last = (int)column(first + 3) - (b < 2 ? 1 : 0);
    for (int px = (int)std::ceil(column(first)) + 1; px <= last && px < 254; ++px) {
      const std::vector<int> rows = darkRows(blocks, px);
      EXPECT_TRUE(hasRowNear(rows, rowOf(values[b]), 1.5)) << px;
      for (int o = 0; o < 3; ++o) {
        if (o != b) {
          EXPECT_FALSE(hasRowNear(rows, rowOf(values[o]), 1.5)) << px << " " << o;
        }
      }
    }
  }
  // The newest frame on the last pixel.
  EXPECT_TRUE(hasRowNear(darkRows(blocks, 253), rowOf(0.5), 1.5));
}

TEST_F(Scroll, ARefreshOverOldPixelsPaintsWhatAFreshBoxPaints)
{
  // The image is repainted in place: nothing of the earlier waves may stay,
  // over an opaque background or a translucent one.
  for (const char *bg : {"bgcolor 1 1 1 1", "bgcolor 1 1 0.5 0.5"}) {
    SCOPED_TRACE(bg);
    auto history = [&](t_object *x, int frames) {
      send(x, bg);
      for (int i = 0; i < frames; ++i)
        send(x, "list " + std::to_string(0.9 * std::sin(0.2 * i)) + " " +
                    std::to_string(0.5 * std::cos(0.05 * i)));
      maxapi_host::advance(200);
    };
    t_object *x = make();
    history(x, 40);
    (void)paint(x, "early.png");
    for (int i = 0; i < 3; ++i) {
      send(x, "list -0.7 0.7");
      maxapi_host::advance(200);
    }
    const tavotest::Image late = paint(x, "late.png");
    t_object *y = make();
    history(y, 40);
    for (int i = 0; i < 3; ++i)
      send(y, "list -0.7 0.7");
    maxapi_host::advance(200);
    const tavotest::Image fresh = paint(y, "fresh.png");
    ASSERT_EQ(late.width, fresh.width);
    ASSERT_EQ(late.height, fresh.height);
    int differing = 0;
    for (int py = 0; py < late.height; ++py)
      for (int px = 0; px < late.width; ++px)
        differing += late.at(px, py) != fresh.at(px, py) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    drop(x);
    drop(y);
  }
}

// A zoom set while no paint has attached the box to the view reaches it at
// its first paint, as a patcher opened with a saved zoom does: the whole
// image is drawn, not its top-left quarter. A box too large to draw is
// refused with its own size and the zoom it was to be drawn at.
TEST_F(Scroll, AZoomSetBeforeTheFirstPaintDrawsTheWholeImage)
{
  tavotest::TempFolder dir;
  const std::string png = dir.file("z.png");
  const tavotest::RunResult r =
      tavotest::runMaxhostScript("obj view kelo.scroll @patching_rect 0 0 300 100 @length 50\n"
                                 "send view list 0.5 -0.5\n"
                                 "send view list 0.5 -0.5\n"
                                 "view zoom 2\n"
                                 "paint view " +
                                 png +
                                 "\n"
                                 "obj wide kelo.scroll @patching_rect 0 0 20000 100\n");
  const tavotest::Image img = [&] {
    tavotest::Image i;
    std::string why;
    EXPECT_TRUE(tavotest::readPng(png, &i, &why)) << why << r.out;
    return i;
  }();
  ASSERT_EQ(img.width, 600) << r.out;
  ASSERT_EQ(img.height, 200);
  // The view fills the box less its 1-pixel frame, 2 image pixels a side.
  int clear = 0;
  for (int py = 0; py < 196; ++py)
    for (int px = 0; px < 596; ++px)
      clear += img.at(px, py)[3] < 255 ? 1 : 0;
  EXPECT_EQ(clear, 0) << r.out;
  // Made in the zoomed view, a box 40000 pixels wide there is refused.
  int refusals = 0;
  for (const std::string &l : tavotest::lines(r.out))
    if (l.find("larger than the view can draw") != std::string::npos) {
      ++refusals;
      EXPECT_NE(l.find("a box of 20000 x 100 pixels"), std::string::npos) << l;
      EXPECT_NE(l.find("at zoom 2)"), std::string::npos) << l;
    }
  EXPECT_EQ(refusals, 1) << r.out;
}
