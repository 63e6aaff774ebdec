// The scatter-plot model (nodes, connections, per-buffer models), its
// parameters with their configuration clauses and the value mapping.
#include "scatter_fixture.h"
#include "testing/python.h"

using namespace scattertest;
using P = ScatterplotEditor::Parameter;

// Builds small tracks, opens editors on them and checks the nodes, connections and parameter
// settings that result. A parameter takes its value from a bound column or, without one, from its
// default. Colours, markers and font styles are scaled from a data range, or from the column's
// bounds if none is set, onto a display range. The setters tell by their result whether something
// changed, so several tests repeat a call and expect false. A configuration string must carry the
// settings from one editor to another.
TEST_F(ScatterFixture, EveryFrameIsANodeFoundByItsFrameIndex)
{
  // Frame i holds 2i + 1 and 2i + 2, so no value occurs twice and a swapped column or frame would
  // show: frame 3 is 7 and 8.
  KeLoTrackSt *t = points({"a", "b"}, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
  ScatterplotEditor &e = editor(t);
  ASSERT_EQ(e.getNodes().size(), 5);
  for (int i = 0; i < 5; ++i) {
    ScatterplotEditor::Node *n = e.nodeByIndex(i);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n, e.getNodes()[i]);
    EXPECT_EQ(n->index, i);
    EXPECT_EQ(n->x, 2 * i + 1) << "x falls back to column 0";
    EXPECT_EQ(n->y, 2 * i + 2) << "y falls back to column 1";
    EXPECT_TRUE(n->active);
  }
  // The first index past the last node gives null, not the nearest node.
  EXPECT_EQ(e.nodeByIndex(5), nullptr);
}

TEST_F(ScatterFixture, AnglesAreTheirAbsoluteValues)
{
  // Both angles are exact in binary, so the widened floats can be compared for equality.
  ScatterplotEditor &e = editor(points({"x", "y", "angle"}, {{1, 1, -1.5f}, {2, 2, 0.25f}}));
  EXPECT_EQ(e.getNodes()[0]->angle, 1.5);
  EXPECT_EQ(e.getNodes()[1]->angle, 0.25);
}

TEST_F(ScatterFixture, WidthFromTheDefaultTheFixedWidthOrTheWidthColumn)
{
  struct Case {
    std::initializer_list<const char *> names;
    std::vector<float> frame;
    double width;
    bool fixed;
  };
  // The last case decides the priority: with both columns bound, width wins with 3 over the fixed
  // 7, and the view no longer counts as using a fixed width.
  const Case cases[] = {
      {{"x", "y"}, {1, 2}, 0.0, false},
      {{"x", "y", "fixedwidth"}, {1, 2, 7}, 7.0, true},
      {{"x", "y", "width", "fixedwidth"}, {1, 2, 3, 7}, 3.0, false},
  };
  int k = 0;
  for (const Case &c : cases) {
    ScatterplotEditor &e = editor(points(c.names, {c.frame}));
    ASSERT_EQ(e.getNodes().size(), 1);
    EXPECT_EQ(e.getNodes()[0]->width, c.width) << "case " << k;
    EXPECT_EQ(e.usesFixedWidth(), c.fixed) << "case " << k;
    ++k;
  }
}

TEST_F(ScatterFixture, OnlyTheFillColourBoundLeavesTheDefaultEdgeAtItsOpacityDefault)
{
  KeLoTrackSt *t =
      points({"x", "y", "fillcolor"}, {{1, 1, 0}, {2, 2, 2.5}, {3, 3, 5}, {4, 4, 7.5}, {5, 5, 10}});
  ScatterplotEditor &e = editor(t);
  // No edge column is bound, so the edge stays black and takes its alpha from this default, while
  // the fill follows its column.
  ASSERT_TRUE(e.setParameterDefault("edgeopacity", 0.5));
  ASSERT_EQ(e.getNodes().size(), 5);
  std::vector<float> values;
  for (ScatterplotEditor::Node *n : e.getNodes()) {
    EXPECT_EQ(n->edgeColor.withAlpha(1.0f), juce::Colours::black);
    // A colour channel has 8 bits, so 0.5 cannot be stored exactly; one step of 1/255 is allowed.
    EXPECT_NEAR(n->edgeColor.getFloatAlpha(), 0.5f, 1.0f / 255.0f);
    values.push_back(column(t, n->index, 2));
  }
  // Fill hues over the column's bounds 0 .. 10, the highest value red.
  const std::vector<double> rgb = tavotest::numpy(R"(
import colorsys
out = [c for v in ins[0] for c in colorsys.hsv_to_rgb((10 - v) * 0.7799999713897705 / 10, 1, 1)]
)",
                                                  {values});
  // The script returns red, green and blue for each of the five values in turn, so node i starts
  // at 3 * i. The hue falls from about 0.78 at value 0 through 0.39 at 5 to 0 at 10.
  ASSERT_EQ(rgb.size(), 15u);
  for (int i = 0; i < 5; ++i) {
    const juce::Colour f = e.getNodes()[i]->fillColor;
    EXPECT_NEAR(f.getRed(), rgb[3 * i] * 255.0, 1.0) << i;
    EXPECT_NEAR(f.getGreen(), rgb[3 * i + 1] * 255.0, 1.0) << i;
    EXPECT_NEAR(f.getBlue(), rgb[3 * i + 2] * 255.0, 1.0) << i;
    EXPECT_FLOAT_EQ(f.getFloatAlpha(), 1.0f) << "the fill-opacity default";
  }
}

TEST_F(ScatterFixture, ConnectionsOnlyForALinkedGraphTrack)
{
  KeLoTrackSt *nodes =
      points({"x", "y", "connectionthickness"}, {{10, 10}, {20, 20}, {30, 30}, {40, 40}}, 0,
             keloNonNumericGraphNodeType);
  // Each frame has two values, thickness then weight: 1 and 5, 2 and 6, 3 and 7. The symbols set
  // below give each connection its name, source and target.
  KeLoTrackSt *links =
      ikelotest::makeTrack({128, 1, 2, keloNonNumericGraphConnectionType}, 3, {1, 5, 2, 6, 3, 7});
  const char *texts[3] = {"a 0 1", "b 0 2", "c 2 2"};
  for (int i = 0; i < 3; ++i)
    keloTrack_setNonNumericSymbol(links, i, gensym(texts[i]));
  const int li = add(links, "links");
  columns(li, {"connectionthickness", "connectionweight"});

  ScatterplotEditor &e = editor(nodes);
  EXPECT_TRUE(e.getHasConnections());
  EXPECT_EQ(e.getConnections().size(), 0) << "no linked view";
  // The connection parameter binds to a column of the linked track. Until one is linked it stays
  // at -1, even though the node track was given a column name that matches.
  EXPECT_EQ(e.getParameterColumnIndexes()[P::p_connectionthickness], -1);
  e.setLinkedViewName("links");
  EXPECT_EQ(e.getLinkedViewIndex(), li);
  ASSERT_EQ(e.getConnections().size(), 3);
  EXPECT_EQ(e.getParameterColumnIndexes()[P::p_connectionthickness], 0);
  // A node lists the connections that start at it. Connection b ends at node 2, but node 2 counts
  // only its own loop c.
  EXPECT_EQ(e.getNodes()[0]->connections.size(), 2);
  EXPECT_EQ(e.getNodes()[2]->connections.size(), 1);
  EXPECT_EQ(e.getNodes()[2]->connections[0]->target, 2) << "a loop";
  // The sum does not depend on the order of the two connections.
  EXPECT_EQ(e.getConnections()[0]->weight + e.getConnections()[1]->weight, 5 + 6);
  // The index -1 removes the link, and the connections go with it.
  e.setLinkedViewIndex(-1);
  EXPECT_EQ(e.getConnections().size(), 0);

  // Linking has no effect here because the track was not created with the graph node type.
  ScatterplotEditor &plain = editor(points({"x", "y"}, {{1, 1}, {2, 2}}));
  plain.setLinkedViewIndex(li);
  EXPECT_FALSE(plain.getHasConnections());
  EXPECT_EQ(plain.getConnections().size(), 0);
}

TEST_F(ScatterFixture, AllBuffersOfThreeBuildFourModels)
{
  // The buffers must exist before tracks are placed in them.
  ASSERT_EQ(keloContainer_setNumBuffers(&c, 3), 3);
  KeLoTrackSt *own = points({"x", "y"}, {{1, 1}, {2, 2}});
  KeLoTrackSt *b1 = points({"x", "y"}, {{3, 3}}, 1);
  KeLoTrackSt *b2 = points({"x", "y"}, {{4, 4}, {5, 5}, {6, 6}}, 2);
  ScatterplotEditor &e = editor(own);
  // The models per buffer are built on demand: none exist until the view is first asked to show
  // every buffer.
  EXPECT_EQ(e.getNumBufferModels(), 0);
  ASSERT_TRUE(e.setAllBuffersVisible(true));
  EXPECT_EQ(e.getNumBufferModels(), 3);
  ASSERT_EQ(e.getShownBufferObjects().size(), 3);
  EXPECT_EQ(e.getShownBufferObjects()[0], own);
  EXPECT_EQ(e.getShownBufferObjects()[1], b1);
  EXPECT_EQ(e.getShownBufferObjects()[2], b2);
  // The tracks have 2, 1 and 3 frames, so a model taken from the wrong buffer would show by its
  // size.
  EXPECT_EQ(e.getBufferModel(b2)->nodes.size(), 3);
  EXPECT_EQ(e.getBufferModel(b2)->nodes[0]->bufferIndex, 2);
  // With three buffer models present, getNodes still returns the editor's own model, which is the
  // fourth.
  EXPECT_EQ(e.getNodes().size(), 2) << "the own model";
  ASSERT_TRUE(e.setAllBuffersVisible(false));
  EXPECT_EQ(e.getNumBufferModels(), 3) << "kept";
}

TEST_F(ScatterFixture, ASelectedFrameBeyondTheNodesIsNotSelected)
{
  ScatterplotEditor &e = editor(points({"x", "y"}, {{1, 1}, {2, 2}}));
  // Two nodes have the indexes 0 and 1, so 2 is the first one out of range. It and 7 are dropped
  // without affecting the valid 1.
  e.setSelection(array({1, 2, 7}), false);
  EXPECT_EQ(e.getSelection(), array({1}));
}

// ---------------------------------------------------------------- parameters

TEST_F(ScatterFixture, AnEmptyNamesListUnbindsEveryParameterOnce)
{
  ScatterplotEditor &e = editor(points({"x", "y", "width"}, {{1, 1, 2}}));
  // The first call changes the bindings and returns true; the same call below finds nothing left
  // to change.
  ASSERT_TRUE(e.setParameterColumnNames({}, {}));
  for (int p = 0; p < ScatterplotEditor::numListed; ++p) {
    EXPECT_EQ(e.getParameterColumnNames()[p], "-") << p;
    EXPECT_EQ(e.getParameterColumnIndexes()[p], -1) << p;
  }
  EXPECT_FALSE(e.setParameterColumnNames({}, {}));
  // The value 2 came from the column; once unbound, the width is the default 0.
  EXPECT_EQ(e.getNodes()[0]->width, 0.0) << "rebuilt without the width column";
}

TEST_F(ScatterFixture, ANumberBeyondTheColumnsIsTheLastColumn)
{
  ScatterplotEditor &e = editor(points({"a", "b", "c", "d", "e"}, {{1, 2, 3, 4, 5}}));
  // With five columns the highest index is 4, so 7 becomes 4 and x reads the value 5. The binding
  // is by number, so the name remains "-".
  ASSERT_TRUE(e.setParameterColumn("x", 7, ""));
  EXPECT_EQ(e.getParameterColumnIndexes()[P::p_x], 4);
  EXPECT_EQ(e.getParameterColumnNames()[P::p_x], "-");
  EXPECT_EQ(e.getNodes()[0]->x, 5);
  // The request is compared after limiting: 7 was already stored as 4, so asking for 4 is no
  // change.
  EXPECT_FALSE(e.setParameterColumn("x", 4, ""));
  EXPECT_FALSE(e.setParameterColumn("active", 1, "")) << "takes part in no list";
}

TEST_F(ScatterFixture, DisplayRangesOfSizesStartAtZero)
{
  ScatterplotEditor &e = editor(points({"x", "y"}, {{1, 1}}));
  // Both ends are negative, which a size cannot show. The stored range is 0 to 1, so it starts at
  // zero and still has a span.
  ASSERT_TRUE(e.setParameterDisplayRange(-1, "width", -2, -5));
  // The start value -9 would reveal an output that was never written.
  double min = -9, max = -9;
  ASSERT_TRUE(e.getParameterDisplayRange(-1, "width", &min, &max));
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 1.0);
  // The same input leads to the same corrected range, so the call reports no change even though -2
  // and -5 were never stored.
  EXPECT_FALSE(e.setParameterDisplayRange(-1, "width", -2, -5)) << "the same range";
  ASSERT_TRUE(e.setParameterDataRange(-1, "angle", 0, 2));
  EXPECT_FALSE(e.setParameterDataRange(-1, "angle", 0, 2));
  EXPECT_TRUE(e.settings(P::p_angle).dataOn);
  EXPECT_FALSE(e.setParameterDataRange(-1, "nosuch", 0, 2));
}

TEST_F(ScatterFixture, AFreshConfigurationIsTheBasicOneAndADisplayRangeOfType)
{
  ScatterplotEditor &plain = editor(points({"a", "b"}, {{1, 1}}));
  EXPECT_EQ(plain.getConfigAsString(), "interface scatterplot, " + plain.getBasicConfigAsString());
  // A bound type column adds a display range clause by itself, without a setter having been
  // called.
  ScatterplotEditor &typed = editor(points({"x", "y", "type"}, {{1, 1, 3}, {2, 2, 5}}));
  EXPECT_EQ(typed.getConfigAsString(), "interface scatterplot, " + typed.getBasicConfigAsString() +
                                           ", paramdisplayrange type 0 13");
  ScatterplotEditor &fixed = editor(points({"x", "y"}, {{1, 1}}));
  ASSERT_TRUE(fixed.setParameterDefault("fixedheight", 6));
  // A changed default is written as a clause of its own at the end of the basic part.
  EXPECT_TRUE(fixed.getBasicConfigAsString().endsWith(", paramdefault fixedheight 6"));
}

TEST_F(ScatterFixture, AWrittenConfigurationRestoresEveryRangeAndDefault)
{
  const std::initializer_list<const char *> names = {"x",
                                                     "y",
                                                     "width",
                                                     "height",
                                                     "fixedwidth",
                                                     "fixedheight",
                                                     "angle",
                                                     "edgecolor",
                                                     "edgeopacity",
                                                     "fillcolor",
                                                     "fillopacity",
                                                     "type",
                                                     "labelcolor",
                                                     "labelopacity",
                                                     "labelfontsize",
                                                     "labelfontstyle",
                                                     "labelposition",
                                                     "labelxoffset",
                                                     "labelyoffset"};
  std::vector<std::vector<float>> frames;
  // Every column gets the same values 1, 3, 5 and 7, so differences between parameters come from
  // the settings below.
  for (int i = 0; i < 4; ++i)
    frames.push_back(std::vector<float>(names.size(), (float)(i * 2 + 1)));
  KeLoTrackSt *t = points(names, frames);
  ScatterplotEditor &a = editor(t);
  // The calls use each kind of setting: display range, data range, automatic range, default and
  // column binding. A kind missing from the written string would show as a difference in b.
  ASSERT_TRUE(a.setParameterDisplayRange(-1, "width", 1, 9));
  ASSERT_TRUE(a.setParameterDisplayRange(-1, "fillcolor", 0.25, 0.5));
  ASSERT_TRUE(a.setParameterDataRange(-1, "labelfontsize", 2, 40));
  ASSERT_TRUE(a.setParameterDataRange(-1, "type", 1, 3));
  ASSERT_TRUE(
      a.setParameterAutoDisplayRange(-1, "labelposition", DrelTypes::param_autorange_minmax));
  ASSERT_TRUE(a.setParameterDefault("fixedwidth", 6));
  ASSERT_TRUE(a.setParameterDefault("labelopacity", 0.25));
  // Column 3 is the height column, not the angle's own at 6, so the string has to carry the
  // binding; matching by name would restore the wrong one.
  ASSERT_TRUE(a.setParameterColumn("angle", 3, ""));
  const juce::String config = a.getConfigAsString();

  // The second editor opens the same track, so bounds and column indexes can agree.
  ScatterplotEditor &b = editor(t);
  b.setConfigByString(config);
  for (int p = 0; p < ScatterplotEditor::numListed; ++p) {
    const ScatterplotEditor::Settings &x = a.settings((P)p), &y = b.settings((P)p);
    // The checks run once per parameter, and the trace names the one that failed.
    SCOPED_TRACE(x.name.toStdString());
    EXPECT_EQ(y.column, x.column);
    EXPECT_EQ(y.index, x.index);
    EXPECT_EQ(y.dataOn, x.dataOn);
    EXPECT_EQ(y.dataMin, x.dataMin);
    EXPECT_EQ(y.dataMax, x.dataMax);
    EXPECT_EQ(y.displayOn, x.displayOn);
    EXPECT_EQ(y.displayMin, x.displayMin);
    EXPECT_EQ(y.displayMax, x.displayMax);
    EXPECT_EQ(y.autoMode, x.autoMode);
    EXPECT_EQ(y.value, x.value);
  }
  // Writing the restored settings again must give the same text, which also covers what the loop
  // does not compare.
  EXPECT_EQ(b.getConfigAsString(), config);
}

TEST_F(ScatterFixture, TheLinkedViewIsRestoredFromTheConfiguration)
{
  KeLoTrackSt *nodes = points({"x", "y"}, {{10, 10}, {20, 20}}, 0, keloNonNumericGraphNodeType);
  KeLoTrackSt *links = ikelotest::makeTrack({128, 1, 1, keloNonNumericGraphConnectionType}, 1);
  keloTrack_setNonNumericSymbol(links, 0, gensym("a 0 1"));
  add(links, "links");
  ScatterplotEditor &a = editor(nodes);
  a.setLinkedViewName("links");
  ASSERT_EQ(a.getConnections().size(), 1);
  ScatterplotEditor &b = editor(nodes);
  // The link is never set on b directly, so its connection can come only from the name in the
  // string.
  b.setConfigByString(a.getConfigAsString());
  EXPECT_EQ(b.getLinkedViewName(), "links");
  EXPECT_EQ(b.getConnections().size(), 1);
  ScatterplotEditor &whole = editor(nodes);
  whole.setConfigByString(a.getWholeConfigAsString());
  EXPECT_EQ(whole.getConnections().size(), 1);
}

// ------------------------------------------------------------------ mapping

TEST_F(ScatterFixture, EqualValuesWidenTheBoundsExceptForTheAngle)
{
  ScatterplotEditor &e =
      editor(points({"x", "y", "fixedwidth", "angle"}, {{1, 1, 5, 5}, {2, 2, 5, 5}}));
  // The second pass shows that a recalculation starts from the column again. Widening the stored
  // bounds once more would turn 4.5 and 5.5 into 4 and 6.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(e.settings(P::p_fixedwidth).boundsMin, 4.5);
    EXPECT_EQ(e.settings(P::p_fixedwidth).boundsMax, 5.5);
    EXPECT_EQ(e.settings(P::p_angle).boundsMin, 5.0);
    EXPECT_EQ(e.settings(P::p_angle).boundsMax, 5.0);
    e.updateParameterRange(P::p_fixedwidth);
    e.updateParameterRange(P::p_angle);
  }
}

TEST_F(ScatterFixture, AnAutomaticFixedWidthRangeStartsAtZero)
{
  struct Case {
    float lo, hi;
    double min, max;
  };
  // The lower end -3 is raised to 0 in both cases. In the second the upper end -1 is below 0 too,
  // and the range becomes 0 to 1 so that it keeps a span.
  for (const Case &c : {Case{-3, 10, 0, 10}, Case{-3, -1, 0, 1}}) {
    ScatterplotEditor &e = editor(points({"x", "y", "fixedwidth"}, {{1, 1, c.lo}, {2, 2, c.hi}}));
    ASSERT_TRUE(
        e.setParameterAutoDisplayRange(-1, "fixedwidth", DrelTypes::param_autorange_minmax));
    double min = -9, max = -9;
    e.getParameterDisplayRange(-1, "fixedwidth", &min, &max);
    EXPECT_EQ(min, c.min) << c.hi;
    EXPECT_EQ(max, c.max) << c.hi;
  }
}

TEST_F(ScatterFixture, ValueRulerSteps)
{
  ScatterplotEditor &e = editor(points({"x", "y"}, {{1, 1}}));
  struct Case {
    double lo, hi, step;
  };
  // The last step differs from 0.01 by about 3e-10. EXPECT_EQ compares exactly, so the literal
  // must not be shortened.
  for (const Case &c : {Case{-5, 20, 2}, Case{0, 50, 10}, Case{0, 0.05, 0.010000000298023226}}) {
    e.setViewBounds(c.lo, c.hi);
    double main = 0, minor = 0;
    int every = 0, sub = 0;
    e.getRangeValueSteps(&main, &every, &minor, &sub);
    EXPECT_EQ(main, c.step) << c.hi;
  }
  // With a 10-pixel font a step of 40 pixels labels every step, 8 pixels
  // every second, 4 pixels every fourth, 2 pixels every sixth.
  ScatterplotEditor &low = editor(points({"x", "y"}, {{1, 1}}), 100, 50);
  struct Labels {
    ScatterplotEditor *view;
    double range;
    int every;
  };
  // The pixel step is step / range * height: 2 / 25 * 100 = 8 and 2 / 49 * 100, about 4. The
  // 50-pixel view halves the latter to about 2, which is why each case names its view.
  for (const Labels &l :
       {Labels{&e, 0.25, 1}, Labels{&e, 25, 2}, Labels{&e, 49, 4}, Labels{&low, 49, 6}}) {
    l.view->setViewBounds(0, l.range);
    double main = 0, minor = 0;
    int every = 0, sub = 0;
    l.view->getRangeValueSteps(&main, &every, &minor, &sub);
    EXPECT_EQ(every, l.every) << l.range;
  }
}

TEST_F(ScatterFixture, LabelFontStyles)
{
  // Bounds 0 .. 3 onto the display range 0 .. 3: the values as they are.
  ScatterplotEditor &e =
      editor(points({"x", "y", "labelfontstyle"}, {{1, 1, 0}, {2, 2, 2}, {3, 3, 3}, {4, 4, 2.9f}}));
  // The value is cut, not rounded: 2.9 is still italic. Code 3 means underlined, whose flag in
  // JUCE is 4, so the codes cannot be used as style flags directly.
  const int expected[4] = {juce::Font::plain, juce::Font::italic, juce::Font::underlined,
                           juce::Font::italic};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(e.getNodes()[i]->labelFont.getStyleFlags(), expected[i]) << i;
  // Bounds 0 .. 1: 0.5 becomes 1.5, bold.
  ScatterplotEditor &f =
      editor(points({"x", "y", "labelfontstyle"}, {{1, 1, 0}, {2, 2, 1}, {3, 3, 0.5f}}));
  EXPECT_EQ(f.getNodes()[2]->labelFont.getStyleFlags(), (int)juce::Font::bold);
  // The refresh takes another route than the build and must arrive at the same style.
  f.updateFontsInScatterplotModel();
  EXPECT_EQ(f.getNodes()[2]->labelFont.getStyleFlags(), (int)juce::Font::bold);
}

TEST_F(ScatterFixture, TheScaleRuleStartsAtTheLowerBound)
{
  // Types 1 .. 13 onto the display range 0 .. 13: 13 stays a drawn marker.
  ScatterplotEditor &e = editor(points({"x", "y", "type"}, {{1, 1, 1}, {2, 2, 13}}));
  // The rule is (v - 1) / 12 * 13, which gives 0 and 13. Without subtracting the lower bound, 13
  // would become 13 / 12 * 13, about 14.1, and marker 14 draws nothing.
  EXPECT_EQ(e.getNodes()[0]->markerType, 0);
  EXPECT_EQ(e.getNodes()[1]->markerType, 13);
  // A zero span maps to the low end: no division by zero, a hue at 0.78.
  ScatterplotEditor &z = editor(points({"x", "y", "fillcolor"}, {{1, 1, 4}}));
  // The zero span has to be set explicitly, because the bounds of equal values are widened, as the
  // test on equal values shows.
  z.setParameterDataRange(-1, "fillcolor", 4, 4);
  const juce::Colour fill = z.getNodes()[0]->fillColor;
  EXPECT_NEAR(fill.getHue(), 0.78f, 0.01f);
  EXPECT_FALSE(std::isnan(fill.getHue()));
}

TEST_F(ScatterFixture, AZeroDataSpanMapsAnOpacityToTheLowEndOfItsDisplayRange)
{
  // Data range 0.5 .. 0.5 shown over 0.2 .. 0.8: no division by zero, the low end.
  struct Case {
    const char *name;
    // A pointer to member lets one loop read a different colour of the node in each case.
    juce::Colour ScatterplotEditor::Node::*colour;
  };
  const Case cases[] = {{"fillopacity", &ScatterplotEditor::Node::fillColor},
                        {"edgeopacity", &ScatterplotEditor::Node::edgeColor},
                        {"labelopacity", &ScatterplotEditor::Node::labelColor}};
  for (const Case &c : cases) {
    ScatterplotEditor &e = editor(points({"x", "y", c.name}, {{1, 1, 0.5}, {2, 2, 0.5}}));
    // Both ranges are needed: the data range makes the span zero, and the display range puts the
    // expected result at 0.2, apart from the data value 0.5.
    ASSERT_TRUE(e.setParameterDataRange(-1, c.name, 0.5, 0.5)) << c.name;
    ASSERT_TRUE(e.setParameterDisplayRange(-1, c.name, 0.2, 0.8)) << c.name;
    e.updateColorsInScatterplotModel();
    for (const auto *n : e.getNodes())
      EXPECT_NEAR(((*n).*(c.colour)).getFloatAlpha(), 0.2f, 0.005f) << c.name;
  }
}

TEST_F(ScatterFixture, AColourRefreshMeansTheHueAlphaWithTheOpacityDefault)
{
  ScatterplotEditor &e = editor(points({"x", "y", "edgecolor"}, {{1, 1, 0}, {2, 2, 1}}));
  ASSERT_TRUE(e.setParameterDefault("edgeopacity", 0.5));
  // With a colour column bound, the refresh gives an alpha of 0.7, so the default 0.5 is not taken
  // over unchanged. The second editor has no such column and keeps 0.5.
  e.updateColorsInScatterplotModel();
  EXPECT_NEAR(e.getNodes()[0]->edgeColor.getFloatAlpha(), 0.7f, 0.005f);
  ScatterplotEditor &plain = editor(points({"x", "y"}, {{1, 1}}));
  ASSERT_TRUE(plain.setParameterDefault("edgeopacity", 0.5));
  plain.updateColorsInScatterplotModel();
  EXPECT_NEAR(plain.getNodes()[0]->edgeColor.getFloatAlpha(), 0.5f, 0.005f);
}
