// "kelo.scroll" driven by the mouse through the layer: the tool bar and its
// interface cells, the sonogram chosen from it, the edit tool's pencil, the
// rulers and a drag on the domain ruler.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scroll_box.h"

namespace {

// A 600 x 200 box: a 598 x 198 container, the tool bar 30 px at its bottom
// (cells 24 px square, tools from x 3, interfaces from x 211, 25 px apart).
struct ScrollMouse : scrolltest::ScrollBox {
  void SetUp() override
  {
    ScrollBox::SetUp();
    open("0 0 600 200");
  }
  // The cell has pixels of its icon, unlike the tool bar's white.
  static bool cellDrawn(const tavotest::Image &img, int left)
  {
    for (int yy = 171; yy < 195; ++yy)
      for (int xx = left; xx < left + 24; ++xx)
        if (img.at(xx, yy)[0] < 200)
          return true;
    return false;
  }
  // The darkest row of column px inside the view (rows 1 .. bottom).
  static int waveRow(const tavotest::Image &img, int px, int bottom)
  {
    int best = -1, darkest = 256;
    for (int yy = 1; yy < bottom; ++yy)
      if (img.at(px, yy)[0] < darkest) {
        darkest = img.at(px, yy)[0];
        best = yy;
      }
    return best;
  }
  // HSV hue in [0, 1) (as Python's colorsys computes it).
  static double hueOf(const tavotest::Rgba &p)
  {
    const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
    const double mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    if (mx == mn)
      return 0.0;
    const double d = mx - mn;
    double h = mx == r ? (g - b) / d : mx == g ? 2.0 + (b - r) / d : 4.0 + (r - g) / d;
    h /= 6.0;
    return h < 0.0 ? h + 1.0 : h;
  }
};

} // namespace

TEST_F(ScrollMouse, TheToolBarOffersTheReachableInterfacesAndTheSonogram)
{
  for (int i = 0; i < 256; ++i)
    send("list " + std::to_string(i / 255.0) + " " + std::to_string(i / 255.0) + " " +
         std::to_string(i / 255.0));
  send("toolbar visible 1");
  const tavotest::Image bar = paint("bar.png");
  // wave, multiwave, matrix, pixels, scatterplot, sonogram, traces, info,
  // summary: nine cells, none after them.
  for (int i = 0; i < 9; ++i)
    EXPECT_TRUE(cellDrawn(bar, 211 + 25 * i)) << i;
  EXPECT_FALSE(cellDrawn(bar, 211 + 25 * 9));
  // Sonogram: the lowest depth (the oldest frames) violet, the highest red.
  click(211 + 25 * 5 + 12, 183);
  const tavotest::Image sono = paint("sono.png");
  auto hue = [&](int px, int py) { return hueOf(sono.at(px, py)); };
  EXPECT_NEAR(hue(3, 80), 0.78, 0.03);
  EXPECT_NEAR(hue(590, 80), 0.0, 0.03);
  EXPECT_GT(hue(150, 80), hue(450, 80));
}

TEST_F(ScrollMouse, TheEditToolsPencilChangesTheRing)
{
  send("0.");
  send("toolbar visible 1");
  const tavotest::Image before = paint("before.png");
  const int flat = waveRow(before, 200, 168);
  click(15, 183); // the edit tool
  // A command stroke from low left to high right.
  mouse(maxapi_host::Mouse_event::down, 100, 150, 1);
  mouse(maxapi_host::Mouse_event::drag, 200, 100, 1);
  mouse(maxapi_host::Mouse_event::drag, 300, 30, 1);
  mouse(maxapi_host::Mouse_event::up, 300, 30, 1);
  const tavotest::Image after = paint("after.png");
  const int left = waveRow(after, 120, 168), middle = waveRow(after, 200, 168),
            right = waveRow(after, 280, 168);
  EXPECT_GT(left, flat + 10);
  EXPECT_LT(right, flat - 10);
  EXPECT_LT(middle, left);
  EXPECT_GT(middle, right);
  EXPECT_NEAR(waveRow(after, 450, 168), flat, 1);
}

TEST_F(ScrollMouse, RulersAndADragOnTheDomainRuler)
{
  send("0.5");
  const tavotest::Image plain = paint("plain.png");
  send("domainruler 1");
  send("rangeruler 1");
  const tavotest::Image rulers = paint("rulers.png");
  // The domain ruler along the top (15 px), the range ruler on the left
  // (30 px): tick marks and labels where the plain view was blank.
  int domainTicks = 0, rangeMarks = 0;
  for (int px = 31; px < 590; ++px)
    domainTicks += rulers.at(px, 13)[0] < 128 && plain.at(px, 13)[0] > 200;
  for (int py = 16; py < 190; ++py)
    for (int px = 1; px < 29; ++px)
      rangeMarks += rulers.at(px, py)[0] < 128 && plain.at(px, py)[0] > 200;
  EXPECT_GT(domainTicks, 10);
  EXPECT_GT(rangeMarks, 5);
  // A drag across the domain ruler zooms in, one along it scrolls: each time
  // the ticks move.
  mouse(maxapi_host::Mouse_event::down, 300, 7);
  mouse(maxapi_host::Mouse_event::drag, 300, 40);
  mouse(maxapi_host::Mouse_event::drag, 300, 80);
  mouse(maxapi_host::Mouse_event::up, 300, 80);
  const tavotest::Image zoomed = paint("zoomed.png");
  int changed = 0;
  for (int px = 31; px < 590; ++px)
    changed += (zoomed.at(px, 13)[0] < 128) != (rulers.at(px, 13)[0] < 128);
  EXPECT_GT(changed, 4);
  mouse(maxapi_host::Mouse_event::down, 300, 7);
  mouse(maxapi_host::Mouse_event::drag, 350, 7);
  mouse(maxapi_host::Mouse_event::drag, 400, 7);
  mouse(maxapi_host::Mouse_event::up, 400, 7);
  const tavotest::Image dragged = paint("dragged.png");
  int moved = 0;
  for (int px = 31; px < 590; ++px)
    moved += (dragged.at(px, 13)[0] < 128) != (zoomed.at(px, 13)[0] < 128);
  EXPECT_GT(moved, 4);
  // A move to the same point as the last one is dropped (no crash, nothing
  // forwarded twice).
  mouse(maxapi_host::Mouse_event::move, 100, 100);
  mouse(maxapi_host::Mouse_event::move, 100, 100);
}
