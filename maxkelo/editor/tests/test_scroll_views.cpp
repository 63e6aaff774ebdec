// "kelo.scroll" switched from its tool bar to the scatter-plot and traces
// views: the nodes, the lines and a drag on a line, as the box paints them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "scroll_box.h"

namespace {

// A 600 x 160 box: a 598 x 158 container whose view fills the top 128 rows
// (box pixels are container pixels); the tool bar lies along the bottom 30
// (tools from x 3, interface cells from x 211, 25 px apart, centre y 143).
constexpr int viewWidth = 598, viewHeight = 128, barY = 143;
constexpr int scatterplotCell = 4, tracesCell = 6;

struct ScrollViews : scrolltest::ScrollBox {
  void SetUp() override
  {
    ScrollBox::SetUp();
    open("0 0 600 160");
  }
  // The box painted (as it is on screen before any click), a click on an
  // interface cell of the tool bar, then the mouse leaves the box (so that
  // the cell's tooltip is gone from the picture).
  void chooseInterface(int cell)
  {
    paint("before.png");
    mouse(maxapi_host::Mouse_event::enter, 211 + 25 * cell + 12, barY);
    mouse(maxapi_host::Mouse_event::move, 211 + 25 * cell + 12, barY);
    click(211 + 25 * cell + 12, barY);
    mouse(maxapi_host::Mouse_event::move, 500, 100);
    mouse(maxapi_host::Mouse_event::leave, 500, 100);
    maxapi_host::advance(200);
  }
  // Rows of column px inside the view (border rows left out) whose pixel is
  // not the white background.
  static std::vector<int> markedRows(const tavotest::Image &img, int px, int below = 230)
  {
    std::vector<int> rows;
    for (int yy = 1; yy < viewHeight; ++yy)
      if (img.at(px, yy)[3] == 255 && img.at(px, yy)[1] < below)
        rows.push_back(yy);
    return rows;
  }
};

} // namespace

// Four points repeat over the 300 frames, so the ring's last 256 hold all of
// them: x (column 0) spans 0 ... 1 across the view, y (column 1) 0 ... 1 up
// its height. A node lies at (598 x, 128 - 128 y); the view paints it as a
// dark dot of 3 x 3 pixels and nothing else.
TEST_F(ScrollViews, TheScatterPlotPaintsEachNodeWhereColumnsZeroAndOnePlaceIt)
{
  const double points[4][2] = {{0.0, 0.0}, {1.0, 1.0}, {0.25, 0.75}, {0.6, 0.3}};
  for (int i = 0; i < 300; ++i)
    send("list " + std::to_string(points[i % 4][0]) + " " + std::to_string(points[i % 4][1]) +
         " 0.5");
  send("toolbar visible 1");
  chooseInterface(scatterplotCell);
  auto centre = [](double px, double py) {
    return std::pair<double, double>{viewWidth * px, viewHeight - viewHeight * py};
  };
  // Each inner node: the darkest pixel near it is black and its centre lies
  // within a pixel of the closed form.
  auto nodeAt = [](const tavotest::Image &img, std::pair<double, double> c) {
    int bx = -1, by = -1, darkest = 256;
    for (int yy = (int)c.second - 4; yy <= (int)c.second + 4; ++yy)
      for (int xx = (int)c.first - 4; xx <= (int)c.first + 4; ++xx)
        if (img.at(xx, yy)[0] < darkest) {
          darkest = img.at(xx, yy)[0];
          bx = xx;
          by = yy;
        }
    return darkest < 50 && std::fabs(bx + 0.5 - c.first) <= 1.0 &&
           std::fabs(by + 0.5 - c.second) <= 1.0;
  };
  // Every dark pixel of the view belongs to a node.
  auto onlyNodes = [](const tavotest::Image &img,
                      const std::vector<std::pair<double, double>> &centres) {
    int stray = 0;
    for (int yy = 1; yy < viewHeight; ++yy)
      for (int xx = 1; xx < viewWidth; ++xx) {
        if (img.at(xx, yy)[3] != 255 || img.at(xx, yy)[0] >= 128)
          continue;
        bool near = false;
        for (const auto &c : centres)
          near = near ||
                 (std::fabs(xx + 0.5 - c.first) <= 3.0 && std::fabs(yy + 0.5 - c.second) <= 3.0);
        stray += !near;
      }
    return stray;
  };
  std::vector<std::pair<double, double>> centres;
  for (const auto &p : points)
    centres.push_back(centre(p[0], p[1]));
  const tavotest::Image plot = paint("scatterplot.png");
  EXPECT_TRUE(nodeAt(plot, centres[2]));
  EXPECT_TRUE(nodeAt(plot, centres[3]));
  EXPECT_EQ(onlyNodes(plot, centres), 0);
  // A further frame inside the extent adds its node; the others stay.
  send("list 0.4 0.5 0.5");
  const tavotest::Image more = paint("more.png");
  centres.push_back(centre(0.4, 0.5));
  EXPECT_TRUE(nodeAt(more, centres[4]));
  EXPECT_FALSE(nodeAt(plot, centres[4]));
  EXPECT_TRUE(nodeAt(more, centres[2]));
  EXPECT_TRUE(nodeAt(more, centres[3]));
  EXPECT_EQ(onlyNodes(more, centres), 0);
}

// Column 0 rises as i / 299 over frames i = 0 ... 299; the ring keeps the
// last 256 (i = 44 ... 299) across the view, 10 ms apart, with the value
// bounds of the data: the line runs from the bottom-left corner to the
// top-right one, y(px) = 128 - 128 px / 598.
TEST_F(ScrollViews, TheTracesViewPaintsTheColumnZeroLineAndADragOnItChangesTheRing)
{
  for (int i = 0; i < 300; ++i)
    send("list " + std::to_string(i / 299.0) + " 0.5 0.25");
  send("toolbar visible 1");
  chooseInterface(tracesCell);
  auto lineY = [](double px) { return viewHeight - viewHeight * px / viewWidth; };
  auto onLine = [&](const tavotest::Image &img, int px) {
    const std::vector<int> rows = markedRows(img, px);
    bool all = !rows.empty();
    for (int r : rows)
      all = all && std::fabs(r + 0.5 - lineY(px)) <= 2.0;
    return all;
  };
  const tavotest::Image line = paint("traces.png");
  for (int px : {50, 150, 250, 350, 450, 550})
    EXPECT_TRUE(onLine(line, px)) << px;
  // With the edit tool, a press on the line at frame 127 (x 300) and a drag
  // 30 px up raise that frame's value to the one of row 34.
  click(15, barY);
  mouse(maxapi_host::Mouse_event::move, 300, 64);
  mouse(maxapi_host::Mouse_event::down, 300, 64);
  mouse(maxapi_host::Mouse_event::drag, 300, 50);
  mouse(maxapi_host::Mouse_event::drag, 300, 34);
  mouse(maxapi_host::Mouse_event::up, 300, 34);
  // A peak at the frame's pixel (127 x 598 / 255 = 297.8) reaching row 34.
  auto peak = [](const tavotest::Image &img, int from, int to) {
    for (int px = from; px <= to; ++px)
      for (int yy = 33; yy <= 37; ++yy)
        if (img.at(px, yy)[1] < 100)
          return true;
    return false;
  };
  const tavotest::Image dragged = paint("dragged.png");
  EXPECT_FALSE(peak(line, 293, 302));
  EXPECT_TRUE(peak(dragged, 296, 299));
  for (int px : {150, 450})
    EXPECT_TRUE(onLine(dragged, px)) << px;
  // The ring holds the new value: one more frame moves the peak one frame
  // (2.35 px) to the left.
  send("list 1 0.5 0.25");
  const tavotest::Image later = paint("later.png");
  EXPECT_TRUE(peak(later, 293, 296));
  EXPECT_FALSE(peak(later, 298, 302));
  for (int px : {150, 450})
    EXPECT_TRUE(onLine(later, px)) << px;
}
