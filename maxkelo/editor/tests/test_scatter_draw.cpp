// The scatter-plot view painted, written as PNG files and read back: node
// boxes, markers, labels, loops and dashed connections.
#include "scatter_fixture.h"

using namespace scattertest;

namespace {
bool samePicture(const juce::Image &a, const juce::Image &b)
{
  if (a.getBounds() != b.getBounds())
    return false;
  for (int y = 0; y < a.getHeight(); ++y)
    for (int x = 0; x < a.getWidth(); ++x)
      if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
        return false;
  return true;
}
} // namespace

TEST_F(ScatterFixture, ANodeWithoutSizeIsOnePixelAndAFixedSizeIsItsBox)
{
  // Centre (50, 50): a 0 x 0 node is the 1 x 1 box at (49, 49).
  const juce::Image dot = shot(editor(points({"x", "y"}, {{50, 50}})), "scatter_dot");
  EXPECT_FALSE(white(dot, 49, 49));
  EXPECT_EQ(inked(dot, {0, 0, 100, 100}), inked(dot, {47, 47, 5, 5})) << "nothing beyond";
  EXPECT_TRUE(white(dot, 52, 49));
  EXPECT_TRUE(white(dot, 46, 49));
  // A fixed size of 10: the box (45, 45, 10, 10).
  const juce::Image box = shot(
      editor(points({"x", "y", "fixedwidth", "fixedheight"}, {{50, 50, 10, 10}})), "scatter_box");
  EXPECT_FALSE(white(box, 45, 50));
  EXPECT_FALSE(white(box, 54, 50));
  EXPECT_FALSE(white(box, 50, 45));
  EXPECT_TRUE(white(box, 43, 50));
  EXPECT_TRUE(white(box, 57, 50));
}

TEST_F(ScatterFixture, MarkerSixIsASquareOutlineAndFourteenIsNothing)
{
  ScatterplotEditor &square = editor(points({"x", "y"}, {{50, 50}}));
  ASSERT_TRUE(square.setParameterDefault("type", 6));
  ASSERT_EQ(square.getNodes()[0]->markerType, 6);
  const juce::Image img = shot(square, "scatter_marker6");
  // The outline of the 6 x 6 rectangle at (47, 47).
  for (int k = 47; k <= 52; ++k) {
    EXPECT_FALSE(white(img, 47, k)) << k;
    EXPECT_FALSE(white(img, 52, k)) << k;
    EXPECT_FALSE(white(img, k, 47)) << k;
    EXPECT_FALSE(white(img, k, 52)) << k;
  }
  EXPECT_TRUE(white(img, 48, 51)) << "hollow";
  EXPECT_TRUE(white(img, 46, 50));
  EXPECT_TRUE(white(img, 53, 50));

  ScatterplotEditor &none = editor(points({"x", "y"}, {{50, 50}}));
  ASSERT_TRUE(none.setParameterDefault("type", 14));
  const juce::Image blank = shot(none, "scatter_marker14");
  EXPECT_EQ(inked(blank, {0, 0, 100, 100}), inked(blank, {47, 47, 5, 5})) << "the node alone";
}

TEST_F(ScatterFixture, LabelCodeNineIsCentredLikeCodeZero)
{
  auto picture = [this](double code, const char *name) {
    ScatterplotEditor &e = editor(points({"x", "y", "labeltext"}, {{50, 50, 7}}));
    e.setParameterDefault("labelposition", code);
    return shot(e, name);
  };
  const juce::Image zero = picture(0, "scatter_label0");
  const juce::Image nine = picture(9, "scatter_label9");
  const juce::Image above = picture(1, "scatter_label1");
  EXPECT_GT(inked(zero, {40, 40, 20, 20}), 10);
  EXPECT_TRUE(samePicture(zero, nine));
  EXPECT_FALSE(samePicture(zero, above));
}

TEST_F(ScatterFixture, ANodeOutsideIsNotDrawnButItsLabelIs)
{
  // The node at x 150 lies beyond the 100-pixel view; its label, moved 100
  // to the left, lands in the middle.
  ScatterplotEditor &e =
      editor(points({"x", "y", "labeltext", "labelxoffset"}, {{150, 50, 7, -100}}));
  const juce::Image img = shot(e, "scatter_outside_label");
  EXPECT_GT(inked(img, {40, 40, 20, 20}), 10);
  ScatterplotEditor &bare = editor(points({"x", "y"}, {{150, 50}}));
  EXPECT_EQ(inked(shot(bare, "scatter_outside"), {0, 0, 100, 100}), 0);
}

namespace {
struct Graph : ScatterFixture {
  // Node track (x, y, fixedwidth) and a connection track (style) linked to
  // it; `links` as "name from to".
  ScatterplotEditor &graph(const std::vector<std::vector<float>> &frames,
                           std::initializer_list<const char *> links,
                           std::vector<float> styles = {})
  {
    KeLoTrackSt *nodes = points({"x", "y", "fixedwidth"}, frames, 0, keloNonNumericGraphNodeType);
    KeLoTrackSt *l = ikelotest::makeTrack({128, 1, 1, keloNonNumericGraphConnectionType},
                                          (int)links.size(), styles);
    int i = 0;
    for (const char *text : links)
      keloTrack_setNonNumericSymbol(l, i++, gensym(text));
    const int index = add(l, "links");
    columns(index, {"connectionstyle"});
    ScatterplotEditor &e = editor(nodes);
    e.setLinkedViewName("links");
    e.markStale();
    return e;
  }
};
} // namespace

TEST_F(Graph, ALoopOnASmallNodeIsASevenPixelArcUpLeft)
{
  ScatterplotEditor &e = graph({{50, 50, 4}}, {"a 0 0"});
  ASSERT_EQ(e.getConnections().size(), 1);
  const juce::Image img = shot(e, "scatter_loop");
  // The arc of the box (42, 42, 7, 7): its left and top sides.
  EXPECT_FALSE(white(img, 42, 45));
  EXPECT_FALSE(white(img, 45, 42));
  EXPECT_TRUE(white(img, 40, 45));
  EXPECT_TRUE(white(img, 45, 40));
  EXPECT_TRUE(white(img, 45, 45)) << "the arc is hollow";
}

TEST_F(Graph, StyleTwoIsDashedTwoOnFourOffWithAnArrowAtTheTarget)
{
  ScatterplotEditor &dashed = graph({{10, 50, 1}, {90, 50, 1}}, {"a 0 1"}, {2});
  ASSERT_EQ(dashed.getConnections()[0]->style, 2);
  const juce::Image img = shot(dashed, "scatter_style2");
  // Dashes from x 10: on 10..12, 16..18, 22..24; off 12..16, 18..22.
  EXPECT_FALSE(white(img, 11, 49));
  EXPECT_TRUE(white(img, 14, 49));
  EXPECT_FALSE(white(img, 17, 49));
  EXPECT_TRUE(white(img, 20, 49));
  EXPECT_FALSE(white(img, 23, 49));
  // The short arrow over the last pixels: its head is 5 wide.
  EXPECT_FALSE(white(img, 85, 48));
  EXPECT_FALSE(white(img, 85, 50));

  const juce::Image solid =
      shot(graph({{10, 50, 1}, {90, 50, 1}}, {"a 0 1"}, {0}), "scatter_style0");
  EXPECT_FALSE(white(solid, 14, 49)) << "style 0 is one arrow over the whole line";
  EXPECT_FALSE(white(solid, 20, 49));
}
