// "kelo.scroll" through its tool bar: every view it offers chosen, painted,
// scrolled by a drag along the domain ruler (the views along the domain
// move with it) and chosen again; the summary
// view, whose thumbnails come from a hidden copy of the container, chosen in
// the default box.
#include <gtest/gtest.h>

#include <string>

#include "scroll_box.h"

namespace {

// A 600 x 160 box with the domain ruler: a 598 x 158 container, the ruler
// along the top 15 rows, the view below it down to row 128, the tool bar
// along the bottom 30 (interface cells from x 211, 25 px apart, centre y 143).
constexpr int rulerHeight = 15, viewBottom = 128, barY = 143;

struct ScrollToolbar : scrolltest::ScrollBox {
  void choose(int cell)
  {
    const int cx = 211 + 25 * cell + 12;
    mouse(maxapi_host::Mouse_event::move, cx, barY);
    click(cx, barY);
    mouse(maxapi_host::Mouse_event::move, 500, 100);
    mouse(maxapi_host::Mouse_event::leave, 500, 100);
  }
  void dragRuler(int from, int to)
  {
    mouse(maxapi_host::Mouse_event::down, from, 7);
    mouse(maxapi_host::Mouse_event::drag, (from + to) / 2, 7);
    mouse(maxapi_host::Mouse_event::drag, to, 7);
    mouse(maxapi_host::Mouse_event::up, to, 7);
  }
  // Pixels of the view area that differ between two pictures.
  static long moved(const tavotest::Image &a, const tavotest::Image &b)
  {
    long n = 0;
    for (int yy = rulerHeight + 1; yy < viewBottom; ++yy)
      for (int xx = 1; xx < a.width - 1; ++xx)
        n += a.at(xx, yy) != b.at(xx, yy);
    return n;
  }
  // Pixels of the view area (inside the box's border) that are not white.
  static long drawn(const tavotest::Image &img)
  {
    long n = 0;
    for (int yy = rulerHeight + 1; yy < viewBottom; ++yy)
      for (int xx = 1; xx < img.width - 1; ++xx)
        n += img.at(xx, yy)[0] < 200 || img.at(xx, yy)[1] < 200 || img.at(xx, yy)[2] < 200;
    return n;
  }
};

} // namespace

TEST_F(ScrollToolbar, EveryViewIsChosenPaintedScrolledAndChosenAgain)
{
  open("0 0 600 160");
  send("domainruler 1");
  // Three columns of ramps over the whole ring; each drag moves the visible
  // domain 50 pixels later, the ring's end 50 pixels in from the right.
  for (int i = 0; i < 256; ++i)
    send("list " + std::to_string(i / 255.0) + " " + std::to_string(1.0 - i / 255.0) + " " +
         std::to_string((i % 32) / 31.0));
  send("toolbar visible 1");
  const struct {
    int cell;
    const char *name;
    bool alongDomain;
  } views[] = {{0, "wave", true},   {1, "multiwave", true},    {2, "matrix", false},
               {3, "pixels", true}, {4, "scatterplot", false}, {5, "sonogram", true},
               {6, "traces", true}, {7, "info", false},        {8, "summary", false}};
  for (const auto &v : views) {
    SCOPED_TRACE(v.name);
    choose(v.cell);
    const tavotest::Image shown = paint(std::string(v.name) + ".png");
    EXPECT_GT(drawn(shown), 100);
    dragRuler(300, 250);
    const tavotest::Image scrolled = paint(std::string(v.name) + "-scrolled.png");
    EXPECT_GT(drawn(scrolled), 100);
    // The views along the domain move with the ruler; the tables stay.
    if (v.alongDomain) {
      EXPECT_GT(moved(shown, scrolled), 1000);
    }
    choose(v.cell);
    const tavotest::Image again = paint(std::string(v.name) + "-again.png");
    EXPECT_GT(drawn(again), 100);
  }
}

// The summary view shows one row per buffer with its thumbnail, drawn by a
// hidden copy of the container whose own view is a summary view again: it
// must not make a copy of its own.
TEST_F(ScrollToolbar, TheSummaryViewOfTheDefaultBoxPaintsItsRow)
{
  view = maxapi_host::host_view(true);
  maxapi_host::view_set(view, "zoomfactor", 1.0, nullptr);
  x = make("kelo.scroll");
  ASSERT_NE(x, nullptr);
  send("list 1 2 3");
  send("list 4 5 6");
  send("list 7 8 9");
  send("toolbar visible 1");
  maxapi_host::advance(300);
  // The 254-pixel tool bar scrolls its cells left; the summary cell is then
  // the last one, at x 248.
  mouse(maxapi_host::Mouse_event::down, 207, 111);
  mouse(maxapi_host::Mouse_event::drag, 32, 111);
  mouse(maxapi_host::Mouse_event::up, 32, 111);
  click(248, 111);
  maxapi_host::advance(400);
  const tavotest::Image img = paint("summary.png");
  // The row of buffer 1 below the column header: its number in the row
  // header and the grid line under it.
  EXPECT_TRUE(tavotest::regionNonEmpty(img, 1, 32, 28, 28, {255, 255, 255, 255}));
}
